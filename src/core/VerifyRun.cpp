#include "core/VerifyRun.h"

#include "core/HostDatabase.h"
#include "core/HostEntry.h"
#include "core/LookupFailure.h"
#include "core/TextFile.h"
#include "core/WindowsDir.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "text/TextCase.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

namespace velocitor {

int16_t VerifyPercent(int16_t index, int16_t count) {
    if (count <= 0) {
        return 0;
    }
    const double fraction = (static_cast<double>(index) + 1.0) / static_cast<double>(count);
    return static_cast<int16_t>(std::trunc(fraction * 100.0));
}

int PercentBarLeftTwips(int16_t percent) {
    return percent * 5400 / 100;
}

VerifyOutcome ClassifyVerified(const std::string& stored, const std::string& actual) {
    if (LookupFailed(LookupCaller::VerifyAllRun, actual, {})) {
        return VerifyOutcome::Failed;
    }
    return actual == stored ? VerifyOutcome::Correct : VerifyOutcome::Fixed;
}

namespace {

bool IsDottedQuad(std::string_view text) {
    int parts = 0;
    std::size_t at = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) {
            return false;
        }
        if (++parts == 4) {
            return at == text.size();
        }
        if (at >= text.size() || text[at] != '.') {
            return false;
        }
        ++at;
    }
}

bool HasBlank(std::string_view text) {
    return text.find_first_of(" \t") != std::string_view::npos;
}

} // namespace

bool IsOwnEntryForm(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        // A name alone: an entry whose address part is empty.
        return !line.empty() && line.front() != '#' && !HasBlank(line);
    }
    const std::string_view address = line.substr(0, space);
    const std::string_view name = line.substr(space + 1);
    return (address.empty() || IsDottedQuad(address)) && !name.empty() && !HasBlank(name);
}

VerifyRun::VerifyRun(HostDatabase& database, IFileSystem& fileSystem, const IPathMapper& paths,
                     IMessageBox& messageBox)
    : database_(database), fileSystem_(fileSystem), paths_(paths), messageBox_(messageBox) {}

VerifyRun::~VerifyRun() {
    if (running_) {
        Stop();
    }
}

std::string VerifyRun::BackupPath() const {
    return GetWindowsDir(paths_) + "\\hosts.verify-backup";
}

std::string VerifyRun::WriteHostsFile(const std::vector<std::string>& lines) {
    return database_.ReplaceFile(lines);
}

std::string VerifyRun::MakeBackup() {
    if (!database_.ReadFailure().empty()) {
        return "the database could not be read (" + database_.ReadFailure() + ")";
    }
    FileRead read = fileSystem_.ReadWholeFile(paths_.ToNative(database_.HostsFilePath()));
    if (read.status == FileRead::Status::Failed) {
        return "the database cannot be read (" + read.reason + ")";
    }
    std::string content = std::move(read.content);
    if (read.status == FileRead::Status::Missing) {
        // No file: the database in memory is all there is.
        content = JoinCrLf(database_.LstHosts.Items(), EmptyLines::Skip);
        AppendCrLf(content, database_.UnloadedLines());
    }
    return fileSystem_.WriteFileAtomically(paths_.ToNative(BackupPath()), content);
}

std::string VerifyRun::RemoveBackup() {
    return fileSystem_.DeleteFile(paths_.ToNative(BackupPath()));
}

std::string VerifyRun::PutBackBackup() {
    const FileRead backup = fileSystem_.ReadWholeFile(paths_.ToNative(BackupPath()));
    if (!backup.Ok()) {
        return "the copy cannot be read (" +
               (backup.reason.empty() ? std::string("it does not exist") : backup.reason) + ")";
    }
    std::string reason = database_.writer_.ReplaceHostsFile(
        paths_.ToNative(database_.HostsFilePath()), backup.content);
    if (reason.empty()) {
        RemoveBackup();
    }
    return reason;
}

bool VerifyRun::Start() {
    // The run rebuilds the file from the list: the list must be what is stored now.
    if (!database_.ReadyForChange()) {
        return false;
    }
    if (database_.SystemLayout()) {
        // The system's file is never emptied: the run's results are applied in one step at
        // its end, and until then the file keeps every line.
        Begin({});
        return true;
    }
    // An earlier run's copy holds the only full database when that run could not write its
    // result: it goes back first, as at start-up, and is never overwritten.
    if (fileSystem_.FileExists(paths_.ToNative(BackupPath()))) {
        const bool putBack = RestoreBackup();
        if (fileSystem_.FileExists(paths_.ToNative(BackupPath()))) {
            messageBox_.Show("Velocitor could not start the verification: the copy of the "
                             "database that an earlier verification left in the file " +
                                 BackupPath() +
                                 " could not be put back.\n\nThe copy is kept; the database was "
                                 "not changed.",
                             Mb::OkOnly | Mb::Critical, "");
            return false;
        }
        if (putBack) {
            database_.LoadHostDatabase();
            if (!database_.ReadFailure().empty()) {
                return false;
            }
        }
    }
    // The old database is copied first, so that the hosts file may hold only the header
    // lines for the run's length without anything being lost if the run never ends.
    const std::string backupReason = MakeBackup();
    if (!backupReason.empty()) {
        messageBox_.Show("Velocitor could not keep a copy of the database in the file " +
                             BackupPath() + "\n\n" + Capitalised(backupReason) +
                             ".\n\nThe verification was not started; the database was not "
                             "changed.",
                         Mb::OkOnly | Mb::Critical, "");
        return false;
    }
    // Replacing the file in one step stands for deleting it and creating it anew.
    const std::string reason =
        WriteHostsFile(std::vector<std::string>(HeaderLines.begin(), HeaderLines.end()));
    if (!reason.empty()) {
        RemoveBackup();
        messageBox_.Show("Velocitor could not write the file " + database_.HostsFilePath() +
                             "\n\n" + Capitalised(reason) +
                             ".\n\nThe verification was not started; the database was not "
                             "changed.",
                         Mb::OkOnly | Mb::Critical, "");
        return false;
    }
    Begin(std::vector<std::string>(HeaderLines.begin(), HeaderLines.end()));
    return true;
}

void VerifyRun::Begin(std::vector<std::string> firstLines) {
    running_ = true;
    taken_ = false;
    // Until the run ends nothing else reloads or changes the list it walks.
    database_.heldByVerifyRun_ = true;
    unchecked_ = 0;
    LstOutput.Clear();
    overflow_.clear();
    LstOutput.AddItems(std::move(firstLines));
    // The cursor stands before the first item: the header lines are skipped by their text,
    // so an entry that sorts among them is verified too.
    headers_ = HeaderPlaces(database_.LstHosts.Items());
    database_.LstHosts.SetListIndex(-1);
}

int16_t VerifyRun::NextEntryIndex() const {
    const TextList& hosts = database_.LstHosts;
    for (int i = hosts.ListIndex() + 1; i < hosts.ListCount(); ++i) {
        if (!headers_.IsHeader(static_cast<std::size_t>(i)) &&
            IsOwnEntryForm(hosts.List(static_cast<int16_t>(i)))) {
            return static_cast<int16_t>(i);
        }
    }
    return -1;
}

void VerifyRun::CarryOver(std::string line) {
    if (!LstOutput.AddItem(line)) {
        overflow_.push_back(std::move(line));
    }
}

VerifyRun::Entry VerifyRun::TakeNextEntry() {
    TextList& hosts = database_.LstHosts;
    Entry entry;
    entry.index = NextEntryIndex();
    for (int i = hosts.ListIndex() + 1; i < entry.index; ++i) {
        if (!headers_.IsHeader(static_cast<std::size_t>(i))) {
            CarryOver(hosts.List(static_cast<int16_t>(i)));
        }
    }
    hosts.SetListIndex(entry.index);
    taken_ = true;
    const std::string& line = hosts.List(entry.index);
    entry.name = HostNamePart(line);
    entry.stored = AddressPart(line);
    return entry;
}

VerifyOutcome VerifyRun::Record(const Entry& entry, const std::string& actual, bool noAnswer) {
    taken_ = false;
    if (noAnswer && LookupFailed(LookupCaller::VerifyAllRun, actual, {})) {
        // Nobody said the name is gone: without a server the entry keeps what it had.
        ++unchecked_;
        CarryOver(MakeHostEntry(entry.stored, entry.name));
        return VerifyOutcome::Unchecked;
    }
    CarryOver(MakeHostEntry(actual, entry.name));
    return ClassifyVerified(entry.stored, actual);
}

bool VerifyRun::Finish() {
    running_ = false;
    database_.heldByVerifyRun_ = false;
    return database_.SystemLayout() ? ApplyToSystemFile() : WriteNewDatabase();
}

void VerifyRun::Stop() {
    running_ = false;
    database_.heldByVerifyRun_ = false;
    if (database_.SystemLayout()) {
        ApplyToSystemFile();
    } else {
        WriteNewDatabase();
    }
}

bool VerifyRun::ApplyToSystemFile() {
    // Only what the run verified changes; the entries not reached keep their lines.
    std::vector<HostEdit> edits;
    std::vector<std::string> lines = LstOutput.Items();
    lines.insert(lines.end(), overflow_.begin(), overflow_.end());
    for (const std::string& line : lines) {
        if (IsOwnEntryForm(line)) {
            edits.push_back(
                HostEdit::Set(std::string(HostNamePart(line)), std::string(AddressPart(line))));
        }
    }
    LstOutput.Clear();
    overflow_.clear();
    return database_.ApplySystemEdits(edits);
}

bool VerifyRun::StopQuietly() {
    if (!running_) {
        return true;
    }
    running_ = false;
    database_.heldByVerifyRun_ = false;
    if (database_.SystemLayout()) {
        // Nothing was taken out of the system's file: it is whole as it is.
        return true;
    }
    const std::string reason = WriteHostsFile(NewDatabaseLines());
    if (!reason.empty()) {
        // The copy stays: the next start puts it back.
        return false;
    }
    RemoveBackup();
    return true;
}

std::vector<std::string> VerifyRun::NewDatabaseLines() const {
    std::vector<std::string> lines = LstOutput.Items();
    lines.insert(lines.end(), overflow_.begin(), overflow_.end());
    // After the cursor: at the finish the other programs' lines that follow the last entry,
    // when stopped early also the entries not yet verified.
    const TextList& hosts = database_.LstHosts;
    // Stopped while the entry under the cursor was being looked up: it keeps its line.
    const int first = taken_ ? hosts.ListIndex() : hosts.ListIndex() + 1;
    for (int i = first; i < hosts.ListCount(); ++i) {
        if (!headers_.IsHeader(static_cast<std::size_t>(i))) {
            lines.push_back(hosts.List(static_cast<int16_t>(i)));
        }
    }
    // Lines of the file that were never loaded are kept, as every save keeps them.
    const std::vector<std::string>& unloaded = database_.UnloadedLines();
    lines.insert(lines.end(), unloaded.begin(), unloaded.end());
    return lines;
}

bool VerifyRun::WriteNewDatabase() {
    const std::string reason = WriteHostsFile(NewDatabaseLines());
    if (!reason.empty()) {
        ReportFailedWrite(reason);
        return false;
    }
    RemoveBackup();
    LstOutput.Clear();
    overflow_.clear();
    database_.LoadHostDatabase();
    return true;
}

void VerifyRun::ReportFailedWrite(const std::string& reason) {
    const std::string putBack = PutBackBackup();
    std::string text = "Velocitor could not write the new database to the file " +
                       database_.HostsFilePath() + "\n\n" + Capitalised(reason) + ".\n\n";
    if (putBack.empty()) {
        text += "The database was left as it was before the verification.";
    } else {
        text += "The database as it was before the verification is kept in the file " +
                BackupPath() + "; Velocitor puts it back at its next start.";
    }
    messageBox_.Show(text, Mb::OkOnly | Mb::Critical, "");
    // LstHosts still holds the old database: a later save writes it whole.
    LstOutput.Clear();
    overflow_.clear();
}

bool VerifyRun::RestoreBackup() {
    if (database_.SystemLayout()) {
        // A run on the system's file never leaves a copy to put back.
        return false;
    }
    const std::string backupPath = BackupPath();
    // A copy whose save was killed is not the copy: its temporary file goes.
    fileSystem_.RemoveLeftoverTempFiles(paths_.ToNative(backupPath));
    if (!fileSystem_.FileExists(paths_.ToNative(backupPath))) {
        return false;
    }
    const FileRead current = fileSystem_.ReadWholeFile(paths_.ToNative(database_.HostsFilePath()));
    if (current.status == FileRead::Status::Failed) {
        // What the file holds is unknown: neither it nor the copy is touched, and the load
        // that follows tells why.
        return false;
    }
    bool headerOnly = true;
    if (current.Ok()) {
        for (std::string_view line : SplitLines(current.content)) {
            if (!line.empty() && !IsHeaderLine(line)) {
                headerOnly = false;
                break;
            }
        }
    }
    if (!headerOnly) {
        // The run wrote its database and ended before it could remove the copy.
        RemoveBackup();
        return false;
    }

    const std::string reason = PutBackBackup();
    if (!reason.empty()) {
        messageBox_.Show("Velocitor was stopped while it verified all servers, and could not "
                         "put the database back from its copy " +
                             backupPath + "\n\n" + Capitalised(reason) +
                             ".\n\nThe copy is kept; Velocitor tries again at its next start.",
                         Mb::OkOnly | Mb::Critical, "");
        return false;
    }
    messageBox_.Show("Velocitor was stopped while it verified all servers. The database has "
                     "been put back as it was before the verification, from its copy " +
                         backupPath + ".",
                     Mb::OkOnly | Mb::Information, "");
    return true;
}

} // namespace velocitor
