/*
 * Carries one program update through a single FTP session: connect, fetch the note, compare
 * versions, ask, download, verify, then edit autoexec.bat. Go keeps the order; a helper that fails
 * shows its own box and returns false, so Go just leaves. Return and CloseBox act while Go waits
 * inside a client call: they set stopped_, which is tested after connecting and after the
 * downloads, before the result is judged, so a stopped run shows no failure box. The executable
 * gets its final name only once its signature has passed.
 */
#include "core/NetUpdateRun.h"

#include "core/NetUpdateSection.h"
#include "core/TextFile.h"
#include "core/VersionText.h"
#include "core/WindowsDir.h"
#include "platform/FileSystem.h"
#include "platform/FtpClient.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "platform/SignatureVerifier.h"

#include <optional>
#include <string_view>
#include <utility>

namespace velocitor {

namespace {

constexpr const char* NoteName = "updates.txt";

// The pieces are copied into strings, because the callers' text is a local that is gone before the
// lines are used.
std::vector<std::string> Lines(std::string_view text) {
    const auto views = SplitLines(text);
    return std::vector<std::string>(views.begin(), views.end());
}

} // namespace

// Services holds references, so the objects behind them must outlive this one.
NetUpdateRun::NetUpdateRun(Services services, std::string server, std::string programFolder,
                           std::string programVersion)
    : s_(services), server_(std::move(server)), programFolder_(std::move(programFolder)),
      programVersion_(std::move(programVersion)) {}

// Calling an empty std::function throws, so a run without a listener skips the text.
void NetUpdateRun::SetStatus(const std::string& text) {
    if (onStatus) {
        onStatus(text);
    }
}

// Only shows the box; the caller must still return to end the run.
void NetUpdateRun::Fail(const std::string& text) {
    s_.messageBox.Show(text, Mb::OkOnly + Mb::Exclamation, ProgramTitle);
}

void NetUpdateRun::Go() {
    // A second Go while the first still waits is ignored, so two runs never share the session or
    // update_.
    if (running_) {
        return;
    }
    running_ = true;
    // Clears what an earlier stopped run left, or this one would end right after connecting.
    stopped_ = false;
    // The destructor clears running_ on every way out of Go, an exception included; otherwise no
    // later Go would start.
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{running_};

    SetStatus("Connecting to Server...");
    const std::string connected = s_.ftp.Connect();
    if (Stopped()) {
        return;
    }
    if (!connected.empty()) {
        Fail("Could not connect to the update server " + server_ + ": " + connected + ".");
        return;
    }

    SetStatus("Looking for Updates...");
    std::vector<std::string> note;
    if (!FetchNote(note)) {
        return;
    }

    SetStatus("Checking Version Numbers...");
    // From here update_[0] is the offered version, update_[1] the words after "This update will"
    // and update_[2] the remote file name.
    update_ = std::move(note);
    if (update_.empty()) {
        Fail(std::string("The update note ") + NoteName + " on the update server " + server_ +
             " is empty.");
        return;
    }
    // Compared as text: "4.3" is newer than "4.22", "4.100" is not.
    if (!(VersionText(update_[0]) > VersionText(programVersion_))) {
        s_.messageBox.Show("No Updates Available...", Mb::OkOnly, ProgramTitle);
        return;
    }
    // Tested only after the version: with program 4.22, a note of the single line "4.22" ends as
    // no update, while a single "4.3" is reported as incomplete.
    if (update_.size() < 3) {
        Fail(std::string("The update note ") + NoteName + " on the update server " + server_ +
             " offers version " + update_[0] +
             " but has fewer than three lines, so it names no file to download.");
        return;
    }
    const std::string question = "Update Available!\n\nThis update will " + update_[1] +
                                 "\n\nDo you want to download it now?";
    if (s_.messageBox.Show(question, Mb::YesNo + Mb::DefaultButton1, ProgramTitle) !=
        MbResult::Yes) {
        return;
    }

    SetStatus("Downloading Update. (Approx 500Kb)");
    // One value serves both the download and the section, so the batch lines look in the folder
    // where the file was saved.
    const std::string windowsDir = GetWindowsDir(s_.paths);
    if (!FetchAndVerify(update_[2], windowsDir)) {
        return;
    }
    AddSection(windowsDir);
}

// Fills lines and returns true only on success; otherwise lines is left as it was, and the user
// has been told unless the run was stopped.
bool NetUpdateRun::FetchNote(std::vector<std::string>& lines) {
    // A private folder of its own: a user's updates.txt is never touched, and a program
    // folder that the user may not write does not matter.
    const auto folder = s_.fileSystem.MakePrivateTempFolder();
    if (!folder) {
        Fail(std::string("The update note ") + NoteName +
             " could not be fetched: no temporary folder could be made.");
        return false;
    }
    const std::string local = *folder + "/" + NoteName;
    const std::string reason = s_.ftp.GetFile(NoteName, local);
    // The content is read into memory first, so the file and then its folder can go before any
    // outcome is judged, and no return below has to clean up.
    const auto content = reason.empty() ? s_.fileSystem.ReadFile(local) : std::nullopt;
    s_.fileSystem.DeleteFile(local);
    s_.fileSystem.RemoveFolder(*folder);
    if (Stopped()) {
        return false;
    }
    if (!reason.empty()) {
        Fail(std::string("Could not download ") + NoteName + " from the update server " + server_ +
             ": " + reason + ".");
        return false;
    }
    if (!content) {
        Fail(std::string("The downloaded update note ") + NoteName + " could not be read.");
        return false;
    }
    lines = Lines(*content);
    return true;
}

// True means that the verified executable lies in the temp folder under its final name. Messages
// use the Windows path, file calls the native one.
bool NetUpdateRun::FetchAndVerify(const std::string& remoteName, const std::string& windowsDir) {
    const std::string tempFolder = windowsDir + "\\temp";
    const std::string nativeFolder = s_.paths.ToNative(tempFolder);
    if (const std::string reason = s_.fileSystem.CreateFolder(nativeFolder); !reason.empty()) {
        Fail("The folder " + tempFolder + " could not be made: " + reason + ".");
        return false;
    }
    // Under a name of its own until the signature is checked.
    const std::string unverified = nativeFolder + "/Velocitor.exe.unverified";
    const std::string reason = s_.ftp.GetFile(remoteName, unverified);
    // A stopped transfer may leave part of the file behind, so it is deleted here.
    if (Stopped()) {
        s_.fileSystem.DeleteFile(unverified);
        return false;
    }
    if (!reason.empty()) {
        Fail("Could not download " + remoteName + " from the update server " + server_ + ": " +
             reason + ".");
        return false;
    }

    // Stays empty when the folder, the download or the read fails. None of these is reported by
    // itself: without a signature the update fails verification below.
    std::optional<std::string> signature;
    if (const auto folder = s_.fileSystem.MakePrivateTempFolder()) {
        const std::string local = *folder + "/Velocitor.exe.minisig";
        if (s_.ftp.GetFile(remoteName + ".minisig", local).empty()) {
            signature = s_.fileSystem.ReadFile(local);
        }
        s_.fileSystem.DeleteFile(local);
        s_.fileSystem.RemoveFolder(*folder);
    }
    // Tested before the signature is judged, or an aborted signature download would be shown as a
    // failed verification.
    if (Stopped()) {
        s_.fileSystem.DeleteFile(unverified);
        return false;
    }
    // Looked at before it is judged: one that is gone or larger than what a file read takes
    // is refused for that reason, not as a forgery.
    const std::optional<FileStamp> stamp = s_.fileSystem.StampOf(unverified);
    // A file of exactly MaxReadSize still passes. The message below spells the limit out as 64 MB,
    // so the two must change together.
    if (!stamp || stamp->size > static_cast<long long>(IFileSystem::MaxReadSize)) {
        s_.fileSystem.DeleteFile(unverified);
        s_.ftp.Disconnect();
        const std::string reason = !stamp ? "it is gone" : "it is larger than 64 MB";
        s_.messageBox.Show("The downloaded update " + remoteName +
                               " could not be checked: " + reason + ". It was deleted.",
                           Mb::OkOnly + Mb::Critical, "Update Failed");
        return false;
    }
    // The signature is tested first because the call dereferences it; an empty result from
    // VerifyFile means that the file passed.
    if (!signature || !s_.verifier.VerifyFile(unverified, *signature).empty()) {
        s_.fileSystem.DeleteFile(unverified);
        s_.ftp.Disconnect();
        s_.messageBox.Show("The downloaded update failed verification and was deleted.",
                           Mb::OkOnly + Mb::Critical, "Update Failed");
        return false;
    }

    const std::string final = tempFolder + "\\Velocitor.exe";
    // The section tests for and moves exactly this name, so a file that has not been verified must
    // not get it.
    if (const std::string moved = s_.fileSystem.RenameFile(unverified, s_.paths.ToNative(final));
        !moved.empty()) {
        s_.fileSystem.DeleteFile(unverified);
        Fail("The verified update could not be saved as " + final + ": " + moved + ".");
        return false;
    }
    return true;
}

void NetUpdateRun::AddSection(const std::string& windowsDir) {
    const std::string autoexec = "c:\\autoexec.bat";
    const std::string native = s_.paths.ToNative(autoexec);
    // Without the section nothing would ever put the update in place: it goes too.
    const auto failWithoutSection = [&](const std::string& text) {
        s_.fileSystem.DeleteFile(s_.paths.ToNative(windowsDir + "\\temp\\Velocitor.exe"));
        Fail(text + "\n\nThe downloaded update was deleted, as nothing would put it in place.");
    };
    // Stays empty when there is no autoexec.bat; the section then makes up the whole new file.
    std::vector<std::string> lines;
    // A missing file is made; one that is there must be read.
    if (s_.fileSystem.FileExists(native)) {
        const auto content = s_.fileSystem.ReadFile(native);
        if (!content) {
            failWithoutSection(autoexec + " could not be read.");
            return;
        }
        lines = Lines(*content);
    }
    // The note's lines are replaced here, so nothing after this point may use them.
    update_ = InsertNetUpdateSection(std::move(lines), windowsDir, programFolder_);
    if (const std::string reason = s_.fileSystem.WriteFileAtomically(native, JoinCrLf(update_));
        !reason.empty()) {
        failWithoutSection(autoexec + " could not be written: " + reason + ".");
        return;
    }

    // Reached only once the section is written. Either button just ends the run; the batch lines
    // do their work when autoexec.bat next runs.
    SetStatus("Disconnecting...");
    s_.ftp.Disconnect();
    s_.messageBox.Show("Your system must be Restarted for the update to take effect.",
                       Mb::OkCancel + Mb::Information, "System must be restarted");
}

void NetUpdateRun::Return() {
    if (s_.ftp.State() == 1) {
        SetStatus("Aborting Operation");
        s_.ftp.Abort();
        SetStatus("Disconnecting");
        s_.ftp.Disconnect();
    }
    // Go sees the flag once its waiting call returns. With no run there is nothing to stop, and
    // the flag stays clear.
    if (running_) {
        stopped_ = true;
    }
}

// Go itself deletes its temporary files after the aborted call returns.
void NetUpdateRun::CloseBox() {
    if (running_) {
        s_.ftp.Abort();
        stopped_ = true;
    }
}

} // namespace velocitor
