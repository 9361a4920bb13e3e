#include "core/HostDatabase.h"

#include "core/HostEntry.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "platform/Resolver.h"

#include <cctype>
#include <exception>
#include <string_view>
#include <utility>

namespace velocitor {

namespace {

constexpr const char* RecoverTitle = "Create New Database?";
constexpr const char* RecoverText =
    "Velocitor has detected an irregular line while loading the database. This could be caused "
    "by using another program to edit it or your computer has corrupted the file."
    "\n\n"
    "You may be able to continue by pressing No. If Velocitor crashes, answer Yes to correct "
    "the problem."
    "\n\n"
    "Create new Database?";

// Splits at CR LF, LF or a lone CR. A final line end does not start another line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 24 + 1);
    std::size_t start = 0;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < size) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

} // namespace

HostDatabase::HostDatabase(IFileSystem& fileSystem, const IPathMapper& paths,
                           IMessageBox& messageBox, IResolver& resolver)
    : fileSystem_(fileSystem), paths_(paths), messageBox_(messageBox), resolver_(resolver) {}

std::string HostDatabase::GetWindowsDir() const {
    // GetWindowsDirectoryA fills a buffer of 255 characters.
    std::string dir = paths_.GetWindowsDirectoryA();
    if (dir.size() > 255) {
        dir.resize(255);
    }
    return dir;
}

std::string HostDatabase::HostsFilePath() const {
    return GetWindowsDir() + "\\hosts.";
}

std::string HostDatabase::HostsBackupPath() const {
    return GetWindowsDir() + "\\hosts.verify-backup";
}

std::string HostDatabase::WriteHostsFile(const std::vector<std::string>& lines) {
    std::string content;
    for (const std::string& line : lines) {
        if (!line.empty()) {
            content.append(line);
            content.append("\r\n");
        }
    }
    return fileSystem_.WriteFileAtomically(paths_.ToNative(HostsFilePath()), content);
}

std::string HostDatabase::BackupHostsFile() {
    std::optional<std::string> content = fileSystem_.ReadFile(paths_.ToNative(HostsFilePath()));
    if (!content) {
        content.emplace();
        for (const std::string& item : LstHosts.Items()) {
            if (!item.empty()) {
                content->append(item).append("\r\n");
            }
        }
        for (const std::string& line : unloadedLines_) {
            content->append(line).append("\r\n");
        }
    }
    return fileSystem_.WriteFileAtomically(paths_.ToNative(HostsBackupPath()), *content);
}

std::string HostDatabase::RemoveHostsBackup() {
    return fileSystem_.DeleteFile(paths_.ToNative(HostsBackupPath()));
}

std::string HostDatabase::PutBackHostsBackup() {
    const std::optional<std::string> backup =
        fileSystem_.ReadFile(paths_.ToNative(HostsBackupPath()));
    if (!backup) {
        return "the copy cannot be read";
    }
    std::string reason = fileSystem_.WriteFileAtomically(paths_.ToNative(HostsFilePath()), *backup);
    if (reason.empty()) {
        RemoveHostsBackup();
    }
    return reason;
}

bool HostDatabase::RestoreHostsBackup() {
    const std::string backupPath = HostsBackupPath();
    if (!fileSystem_.FileExists(paths_.ToNative(backupPath))) {
        return false;
    }
    const std::optional<std::string> current =
        fileSystem_.ReadFile(paths_.ToNative(HostsFilePath()));
    bool headerOnly = true;
    if (current) {
        for (std::string_view line : SplitLines(*current)) {
            if (!line.empty() && !IsHeaderLine(line)) {
                headerOnly = false;
                break;
            }
        }
    }
    if (!headerOnly) {
        // The run wrote its database and ended before it could remove the copy.
        RemoveHostsBackup();
        return false;
    }

    std::string reason = PutBackHostsBackup();
    if (!reason.empty()) {
        reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
        messageBox_.Show("Velocitor was stopped while it verified all servers, and could not "
                         "put the database back from its copy " +
                             backupPath + "\n\n" + reason +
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

void HostDatabase::LoadHostDatabase() {
    LstHosts.Clear();
    unloadedLines_.clear();

    const std::optional<std::string> content =
        fileSystem_.ReadFile(paths_.ToNative(HostsFilePath()));
    if (!content) {
        RecoverHostDatabase();
        return;
    }

    const std::vector<std::string_view> lines = SplitLines(*content);
    std::size_t firstEmpty = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            firstEmpty = i;
            break;
        }
    }

    std::vector<std::string> toLoad;
    toLoad.reserve(firstEmpty);
    for (std::size_t i = 0; i < firstEmpty; ++i) {
        toLoad.emplace_back(lines[i]);
    }
    const std::size_t loaded = LstHosts.AddItems(std::move(toLoad));
    // What did not fit stays in the file: remember it, in file order.
    for (std::size_t i = loaded; i < firstEmpty; ++i) {
        unloadedLines_.emplace_back(lines[i]);
    }
    for (std::size_t i = firstEmpty; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            unloadedLines_.emplace_back(lines[i]);
        }
    }

    if (firstEmpty < lines.size()) {
        RecoverHostDatabase();
    }
    if (!unloadedLines_.empty()) {
        TellAboutUnloadedLines();
    }
}

void HostDatabase::TellAboutUnloadedLines() {
    if (toldAboutUnloadedLines_) {
        return;
    }
    toldAboutUnloadedLines_ = true;
    const std::size_t count = unloadedLines_.size();
    messageBox_.Show("The database " + HostsFilePath() + " holds " + std::to_string(count) +
                         (count == 1 ? " line that is not shown" : " lines that are not shown") +
                         ". Velocitor keeps them in the file whenever it saves the database.",
                     Mb::OkOnly | Mb::Information, "");
}

void HostDatabase::RecoverHostDatabase() {
    // The file was read whole and is already closed.
    const int answer =
        messageBox_.Show(RecoverText, Mb::YesNo | Mb::Question | Mb::DefaultButton1, RecoverTitle);
    if (answer != MbResult::Yes) {
        return;
    }
    // A new database: what was not loaded goes with the rest of the old file.
    unloadedLines_.clear();
    LstHosts.Clear();
    for (const char* header : HeaderLines) {
        LstHosts.AddItem(header);
    }
    recovering_ = true;
    SaveHostDatabase();
    recovering_ = false;
}

bool HostDatabase::SaveHostDatabase() {
    std::string content;
    std::size_t size = 0;
    for (const std::string& item : LstHosts.Items()) {
        size += item.size() + 2;
    }
    for (const std::string& line : unloadedLines_) {
        size += line.size() + 2;
    }
    content.reserve(size);

    const int16_t count = LstHosts.ListCount();
    for (int16_t i = 0; i < count; ++i) {
        LstHosts.SetListIndex(i);
        const std::string& item = LstHosts.List(i);
        if (!item.empty()) {
            content.append(item);
            content.append("\r\n");
        }
    }
    for (const std::string& line : unloadedLines_) {
        content.append(line);
        content.append("\r\n");
    }

    const std::string path = HostsFilePath();
    const std::string reason = fileSystem_.WriteFileAtomically(paths_.ToNative(path), content);
    if (!reason.empty()) {
        std::string why = reason;
        why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
        messageBox_.Show("Velocitor could not save the database to the file " + path + "\n\n" +
                             why + ".\n\nThe file was not changed.",
                         Mb::OkOnly | Mb::Critical, "");
        if (!recovering_) {
            // Show what is stored, not what failed to be stored.
            LoadHostDatabase();
        }
        return false;
    }
    LoadHostDatabase();
    return true;
}

int16_t HostDatabase::FindHostEntry(const std::string& name) {
    const int16_t count = LstHosts.ListCount();
    if (count < 3) {
        LstHosts.SetListIndex(-1);
        return -1;
    }
    LstHosts.SetListIndex(2);
    if (count == 3) {
        return -1;
    }
    for (;;) {
        const int16_t index = static_cast<int16_t>(LstHosts.ListIndex() + 1);
        LstHosts.SetListIndex(index);
        if (HostNamePart(LstHosts.List(index)) == name) {
            return index;
        }
        if (index == count - 1) {
            return -1;
        }
    }
}

std::string HostDatabase::ResolveHost(const std::string& name) {
    // A step that fails is skipped; a failed read gives an empty text.
    try {
        resolver_.SetHostAddress("0.0.0.0");
    } catch (const std::exception&) {
    }
    try {
        resolver_.SetHostName(name);
    } catch (const std::exception&) {
    }
    try {
        resolver_.Lookup();
    } catch (const std::exception&) {
    }
    try {
        return resolver_.HostAddress();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace velocitor
