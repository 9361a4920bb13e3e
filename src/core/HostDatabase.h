#pragma once

// The module HostActions lives here: the procedures that every window uses on the host
// database (LoadHostDatabase, SaveHostDatabase, FindHostEntry, RecoverHostDatabase,
// ResolveHost) are members of the class that holds the database. Its other two procedures
// live where they are used: GetWindowsDir is a free function (core/WindowsDir.h), and
// EnableMainControls, which only the Go action calls, is a member of FrmMain.

#include "core/TextList.h"
#include "platform/FileSystem.h"
#include "platform/HostsWriter.h"
#include "platform/Resolver.h"
#include "platform/SystemHostsEditor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velocitor {

class IMessageBox;
class IPathMapper;
class VerifyRun;

// The hosts writer of a private database: the atomic file write.
class FileHostsWriter : public IHostsWriter {
public:
    explicit FileHostsWriter(IFileSystem& fileSystem) : fileSystem_(fileSystem) {}
    std::string ReplaceHostsFile(const std::string& nativePath, std::string_view content) override;

private:
    IFileSystem& fileSystem_;
};

// What a change did. The user has been told about every failure already.
struct ChangeOutcome {
    // The change is in the file.
    bool saved = false;
    // The change was not tried: the file could not be read, or a verify run holds the
    // database.
    bool refused = false;
    // Names of Delete edits that were not stored.
    std::vector<std::string> notFound;
    // Set edits left out because the database was full: the first that found it full and
    // every Set after it.
    std::size_t notAdded = 0;
};

// The host database: the hosts file in the Windows directory and its in-memory copy
// LstHosts (sorted, one line per item, items 0-2 taken as the header).
//
// Every change goes through Change(): at the moment of the write the file is read again if
// another program wrote it since, the edits are applied to what is stored then, and the list
// is saved through the hosts writer. No caller changes the list or saves it by hand.
class HostDatabase {
public:
    HostDatabase(IFileSystem& fileSystem, const IPathMapper& paths, IMessageBox& messageBox,
                 IResolver& resolver);
    HostDatabase(IFileSystem& fileSystem, const IPathMapper& paths, IMessageBox& messageBox,
                 IResolver& resolver, IHostsWriter& writer);
    HostDatabase(const HostDatabase&) = delete;
    HostDatabase& operator=(const HostDatabase&) = delete;

    // Another hosts file than the Windows directory's "hosts." (a Windows or native path).
    void SetHostsFile(std::string path) { hostsFile_ = std::move(path); }
    // The system's hosts file: Velocitor keeps its entries in its own marked block there, and
    // every change goes through editor as one step (the block rules, under the file's lock).
    // The list holds the block's entries; the other lines are the administrator's.
    void UseSystemLayout(ISystemHostsEditor& editor) { systemEditor_ = &editor; }
    bool SystemLayout() const { return systemEditor_ != nullptr; }
    // Applies edits to the system's file through its editor and reads the file again; the
    // user is told about a failure and about names that stand outside the block.
    bool ApplySystemEdits(const std::vector<HostEdit>& edits);

    // The database as loaded: read it, never change it.
    const TextList& Hosts() const { return LstHosts; }

    // The one way to change the database: see the class comment.
    ChangeOutcome Change(const std::vector<HostEdit>& edits);
    // Whether name is stored now (the file read again first if another program wrote it).
    // False too when the file cannot be read (the user has been told).
    bool Holds(const std::string& name);
    // The list as stored now, for callers that judge many names against it; nullptr when the
    // file cannot be read (the user has been told).
    const TextList* Current();

    // Only a missing file (or an empty line) starts the recovery prompt. Any other failure to
    // read the file is told in a stop box naming the file and the reason, and leaves the
    // list empty and every save refused until a load reads the file whole.
    void LoadHostDatabase();
    // Why the last load could not read the hosts file; empty when it was read whole (or did
    // not exist).
    const std::string& ReadFailure() const { return readFailure_; }
    // The index of the first entry whose host-name part equals name exactly, or -1; the
    // header lines are passed over wherever they sort. The cursor stays on the item found, or
    // on the last item when there is none.
    int16_t FindHostEntry(const std::string& name);
    void RecoverHostDatabase();
    std::string ResolveHost(const std::string& name);
    // ResolveHost for every name, up to inFlight lookups at a time: the texts in list order.
    std::vector<std::string> ResolveHosts(const std::vector<std::string>& names, int inFlight,
                                          const IResolver::BatchProgress& progress);
    // After ResolveHost: true when no DNS server answered (time-out, refusal, server
    // failure), as opposed to an answer, "no such name" included.
    bool LastLookupGotNoAnswer() const;

    // The hosts file given, else GetWindowsDir() + "\hosts.", built anew on every call.
    std::string HostsFilePath() const;

    // At start: removes the temporary files that a save of the hosts file left beside it when
    // the program was killed during the save.
    void RemoveLeftoverTempFiles();

    // Lines of the hosts file that are not in LstHosts: those after an irregular line when
    // the user chose to go on, and those beyond the list's capacity. Every save keeps them.
    const std::vector<std::string>& UnloadedLines() const { return unloadedLines_; }

private:
    // The verify run walks the list with its cursor and writes the file at its start and end.
    friend class VerifyRun;
    // Tests of the save itself put lists into the database that no change makes.
    friend struct HostDatabaseTestAccess;

    // The file is read again when it changed on disk since it was last read (another
    // program wrote it), or when the last read failed, so that a change applies to what is
    // stored now. False when the file cannot be read: the load has told the user.
    bool ReadyForChange();
    // Writes every non-empty item (and the lines that were not loaded) and reads the file
    // back. A failed save is reported to the user, leaves the file as it was and reloads the
    // list from it; the result tells whether the save went through. Refused, with a message
    // saying why, while the last load could not read the file.
    bool SaveHostDatabase();
    // Applies one edit to the list; false when a Set found the list full.
    bool ApplyEdit(const HostEdit& edit, ChangeOutcome& outcome);
    // Replaces the hosts file with lines (CR LF, empty lines left out) through the writer.
    std::string ReplaceFile(const std::vector<std::string>& lines);
    void TellAboutUnloadedLines();
    // After a save: the list as reading the file back gives it, from the lines in hand and
    // the indices of the items that the save left out (ascending).
    void ReadBackSaved(const std::vector<std::size_t>& leftOut);
    // saveText_ without the line of the item at index, or with the line of the item now at
    // index put in its place: what saving the list gives after one edit, without joining
    // every line again.
    void EraseSavedLine(int16_t index);
    void InsertSavedLine(int16_t index);

    TextList LstHosts{true};
    IFileSystem& fileSystem_;
    const IPathMapper& paths_;
    IMessageBox& messageBox_;
    IResolver& resolver_;
    FileHostsWriter fileWriter_;
    IHostsWriter& writer_;
    // From a verify run's start to its end nothing else may reload or change the database:
    // Change() is refused with a box saying why, and Current() gives the list as it is.
    bool heldByVerifyRun_ = false;
    std::string hostsFile_;
    ISystemHostsEditor* systemEditor_ = nullptr;
    void LoadSystemFile();

    std::vector<std::string> unloadedLines_;
    std::string saveText_;
    // The list's version that saveText_ is the file content of (with the lines not loaded
    // after its lines), or NoSaveText.
    static constexpr std::uint64_t NoSaveText = ~std::uint64_t{0};
    std::uint64_t saveTextVersion_ = NoSaveText;
    // Kept between loads likewise: the file is read again before every change.
    FileRead loadRead_;
    bool toldAboutUnloadedLines_ = false;
    std::string readFailure_;
    // The file as the last load read it; nullopt when there was none.
    std::optional<FileStamp> loadedStamp_;
    // Set while RecoverHostDatabase saves: a failed save there must not read the file back,
    // which would only bring up the recovery prompt again.
    bool recovering_ = false;
};

} // namespace velocitor
