#include "core/PrivateHostsFile.h"

#include "core/HostEntry.h"
#include "core/TextFile.h"
#include "core/WindowsDir.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "text/HostText.h"
#include "text/TextCase.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <unordered_map>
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

// Where the line of the item at index starts in the content that saving items gives.
std::size_t SavedOffset(const TextList& list, int16_t index) {
    std::size_t offset = 0;
    for (int16_t i = 0; i < index; ++i) {
        offset += list.View(i).size() + 2;
    }
    return offset;
}

// CompareNoCase(a, b) <= 0, told from the first eight bytes where they differ, letter case
// folded: the load checks the order of every line of a full file with it.
bool NotBelow(std::string_view a, std::string_view b) {
    if (a.size() >= 8 && b.size() >= 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data(), 8);
        std::memcpy(&y, b.data(), 8);
        if (x != y) {
            // Eight bytes at a time: 'A' .. 'Z' gain 0x20, every other byte stays.
            constexpr std::uint64_t ones = 0x0101010101010101u;
            const auto fold = [](std::uint64_t v) {
                const std::uint64_t low = v & (ones * 0x7f);
                const std::uint64_t upper =
                    (low + ones * (0x80 - 'A')) & ~(low + ones * (0x80 - 'Z' - 1)) & ~v;
                return v | ((upper & (ones * 0x80)) >> 2);
            };
            x = fold(x);
            y = fold(y);
            if (x != y) {
                if constexpr (std::endian::native == std::endian::little) {
                    x = __builtin_bswap64(x);
                    y = __builtin_bswap64(y);
                }
                return x < y;
            }
        }
    }
    return CompareNoCase(a, b) <= 0;
}

// The name of an entry of Velocitor's, switched on or off; empty for any other line.
std::string_view EntryName(std::string_view line) {
    const HostLine parsed = ParseHostLine(line);
    return parsed.kind == HostLineKind::Entry || parsed.kind == HostLineKind::OffEntry
               ? parsed.name
               : std::string_view();
}

// What putting a dead run's copy back writes: the copy's lines, then the lines written to the
// file since the run emptied it (any line besides the copy's and the header lines). A newer
// entry wins over the copy's entry of the same name, so that no name gets two lines.
std::string PutBackContent(const std::string& copy, const std::string& current) {
    std::vector<std::string_view> copyLines;
    std::unordered_map<std::string_view, int> inCopy;
    ForEachLine(copy, [&](std::string_view line) {
        if (!line.empty()) {
            copyLines.push_back(line);
            ++inCopy[line];
        }
    });
    std::vector<std::string_view> added;
    std::unordered_map<std::string_view, bool> addedNames;
    ForEachLine(current, [&](std::string_view line) {
        if (line.empty() || IsHeaderLine(line)) {
            return;
        }
        const auto found = inCopy.find(line);
        if (found != inCopy.end() && found->second > 0) {
            --found->second;
            return;
        }
        added.push_back(line);
        if (const std::string_view name = EntryName(line); !name.empty()) {
            addedNames[name] = true;
        }
    });
    std::string content;
    content.reserve(copy.size() + current.size());
    const auto append = [&content](std::string_view line) {
        content.append(line);
        content.append("\r\n");
    };
    for (const std::string_view line : copyLines) {
        const std::string_view name = EntryName(line);
        if (name.empty() || addedNames.count(name) == 0) {
            append(line);
        }
    }
    for (const std::string_view line : added) {
        append(line);
    }
    return content;
}

} // namespace

// The file's lock for as long as it lives (PrivateHostsFile::TakeLock).
class PrivateHostsFile::HeldLock {
public:
    explicit HeldLock(PrivateHostsFile& file) : file_(file), held_(file.TakeLock()) {}
    ~HeldLock() {
        if (held_) {
            file_.GiveLock();
        }
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    explicit operator bool() const { return held_; }
    // The lock stays taken beyond this scope (a verify run's, until its end).
    void Keep() { held_ = false; }

private:
    PrivateHostsFile& file_;
    bool held_;
};

PrivateHostsFile::PrivateHostsFile(IFileSystem& fileSystem, const IPathMapper& paths,
                                   IMessageBox& messageBox, std::string hostsFile)
    : fileSystem_(fileSystem), paths_(paths), messageBox_(messageBox),
      hostsFile_(std::move(hostsFile)) {}

std::string PrivateHostsFile::Path() const {
    return hostsFile_.empty() ? GetWindowsDir(paths_) + "\\hosts." : hostsFile_;
}

bool PrivateHostsFile::TakeLock() {
    const std::string hostsFile = paths_.ToNative(Path());
    if (lock_ == nullptr || (lockFile_ != hostsFile && lockDepth_ == 0)) {
        lock_ = fileSystem_.WriterLock(hostsFile);
        lockFile_ = hostsFile;
    }
    lastTakePutBack_ = false;
    switch (lock_->Take(lockWait_)) {
    case IFileLock::Taken::Again:
        // This program holds it already (its verify run): what is beside the file is its own.
        ++lockDepth_;
        return true;
    case IFileLock::Taken::First: {
        ++lockDepth_;
        const PutBack putBack = PutBackDeadRun();
        if (putBack != PutBack::Failed) {
            lastTakePutBack_ = putBack == PutBack::Done;
            return true;
        }
        GiveLock();
        return false;
    }
    case IFileLock::Taken::Held: {
        const int seconds = (lockWait_.timeoutMs + 999) / 1000;
        if (fileSystem_.NameExists(paths_.ToNative(BackupPath()))) {
            lockRefusal_ = "Velocitor is verifying all servers of it";
            messageBox_.Show("Velocitor is verifying all servers of the database " + Path() +
                                 ". Nothing was changed: try again when the verification has "
                                 "ended.",
                             Mb::OkOnly | Mb::Exclamation, "");
        } else {
            lockRefusal_ = "another Velocitor is using it";
            messageBox_.Show("Another Velocitor is using the database " + Path() +
                                 " and did not let go of it within " + std::to_string(seconds) +
                                 (seconds == 1 ? " second" : " seconds") +
                                 ". Nothing was changed: try again in a moment.",
                             Mb::OkOnly | Mb::Exclamation, "");
        }
        return false;
    }
    case IFileLock::Taken::Stopped:
        lockRefusal_ = "Velocitor was asked to end while it waited for the file";
        messageBox_.Show("Asked to end while waiting for the database " + Path() +
                             ". Nothing was changed.",
                         Mb::OkOnly | Mb::Exclamation, "");
        return false;
    case IFileLock::Taken::Failed:
        lockRefusal_ = lock_->Failure();
        messageBox_.Show("Velocitor cannot use the database " + Path() + ": " + lockRefusal_ +
                             ", and without its lock another writer could change the file at "
                             "the same time. Nothing was changed.",
                         Mb::OkOnly | Mb::Critical, "");
        return false;
    }
    return false;
}

void PrivateHostsFile::GiveLock() {
    if (lockDepth_ > 0) {
        --lockDepth_;
        lock_->Give();
    }
}

bool PrivateHostsFile::RestoreVerifyBackup() {
    const HeldLock held(*this);
    return held && lastTakePutBack_;
}

ChangeOutcome PrivateHostsFile::Change(TextList& list, const std::vector<HostEdit>& edits) {
    ChangeOutcome outcome;
    // From the read to the write nobody else writes the file.
    const HeldLock held(*this);
    if (!held) {
        outcome.refused = true;
        return outcome;
    }
    // Read again at the moment of the write: a line that another program wrote while a
    // lookup waited or a box was up is kept.
    if (!Refresh(list)) {
        outcome.refused = true;
        return outcome;
    }
    for (const HostEdit& edit : edits) {
        if (outcome.notAdded > 0) {
            // Full: what follows is left out and counted.
            if (edit.kind == HostEdit::Kind::Set) {
                ++outcome.notAdded;
            }
            continue;
        }
        if (!ApplyEdit(list, edit, outcome)) {
            outcome.notAdded = 1;
        }
    }
    outcome.saved = SaveHostDatabase(list);
    return outcome;
}

void PrivateHostsFile::SwitchEntries(TextList& list, const HostEdit& edit, ChangeOutcome& outcome) {
    const bool off = edit.kind == HostEdit::Kind::Disable;
    bool stored = false;
    std::vector<int16_t> places;
    std::vector<std::string> switched;
    for (int16_t i = FindHostEntry(list, edit.name); i != -1;
         i = FindHostEntry(list, edit.name, static_cast<int16_t>(i + 1))) {
        // Only Velocitor's entries switch: another program's line named so stays as it is.
        const HostLine line = ParseHostLine(list.View(i));
        if (line.kind != HostLineKind::Entry && line.kind != HostLineKind::OffEntry) {
            continue;
        }
        stored = true;
        if (off && line.kind == HostLineKind::Entry) {
            switched.push_back(SwitchedOffLine(line.entry));
            places.push_back(i);
        } else if (!off && line.kind == HostLineKind::OffEntry) {
            switched.emplace_back(line.entry);
            places.push_back(i);
        }
    }
    if (!stored) {
        outcome.notFound.push_back(edit.name);
        return;
    }
    // Each line leaves its place for the place of the line it becomes; the list does not grow.
    for (auto i = places.rbegin(); i != places.rend(); ++i) {
        list.RemoveItem(*i);
    }
    for (std::string& line : switched) {
        list.PlaceItem(std::move(line));
    }
}

bool PrivateHostsFile::ApplyEdit(TextList& list, const HostEdit& edit, ChangeOutcome& outcome) {
    if (edit.kind == HostEdit::Kind::Disable || edit.kind == HostEdit::Kind::Enable) {
        SwitchEntries(list, edit, outcome);
        return true;
    }
    int16_t index = FindHostEntry(list, edit.name);
    // A switched-off entry keeps its address: only one switched on gets a new one.
    while (edit.kind == HostEdit::Kind::Replace && index != -1 &&
           ParseHostLine(list.View(index)).kind == HostLineKind::OffEntry) {
        index = FindHostEntry(list, edit.name, static_cast<int16_t>(index + 1));
    }
    // The content to save follows the edit when it is the content of the list as it is. An
    // edit that changes the list without it moves the list's version on, and the save joins
    // the lines afresh.
    const bool follow = saveTextVersion_ == list.Version();
    bool followed = false;
    if (edit.kind == HostEdit::Kind::Delete) {
        if (index == -1) {
            outcome.notFound.push_back(edit.name);
            return true;
        }
        if (follow) {
            EraseSavedLine(list, index);
        }
        list.RemoveItem(index);
        followed = follow;
    } else {
        if (edit.kind == HostEdit::Kind::Replace && index == -1) {
            return true; // only a stored name gets a new address
        }
        std::string line = MakeHostEntry(edit.address, edit.name);
        // A line that would not read back as itself is left out by the save.
        followed = follow && ReadsBackAsOneLine(line);
        int16_t at = -1;
        if (index != -1) {
            if (followed) {
                EraseSavedLine(list, index);
            }
            at = list.ReplaceItem(index, std::move(line));
        } else if ((at = list.PlaceItem(std::move(line))) == -1) {
            return false; // full: nothing changed
        }
        if (followed) {
            InsertSavedLine(list, at);
        }
    }
    if (followed) {
        saveTextVersion_ = list.Version();
    }
    return true;
}

void PrivateHostsFile::EraseSavedLine(const TextList& list, int16_t index) {
    saveText_.erase(SavedOffset(list, index), list.View(index).size() + 2);
}

void PrivateHostsFile::InsertSavedLine(const TextList& list, int16_t index) {
    const std::string_view line = list.View(index);
    const std::size_t offset = SavedOffset(list, index);
    saveText_.insert(offset, line.size() + 2, '\n');
    std::memcpy(saveText_.data() + offset, line.data(), line.size());
    saveText_[offset + line.size()] = '\r';
}

std::string PrivateHostsFile::WriteLines(const std::vector<std::string>& lines) {
    return fileSystem_.WriteFileAtomically(paths_.ToNative(Path()),
                                           JoinCrLf(lines, EmptyLines::Skip));
}

void PrivateHostsFile::Load(TextList& list) {
    saveTextVersion_ = NoSaveText;
    // The list's room and the buffer of the last read are used again.
    std::vector<std::string> toLoad = list.TakeItems();
    unloadedLines_.clear();

    const HeldLock held(*this);
    if (!held) {
        // Told already: nothing of the file is shown, and nothing saved, until it is read.
        loadedStamp_.reset();
        readFailure_ = lockRefusal_;
        return;
    }

    FileRead& read = loadRead_;
    fileSystem_.ReadWholeFile(paths_.ToNative(Path()), read);
    loadedStamp_.reset();
    if (read.Ok()) {
        loadedStamp_ = read.stamp;
    }
    if (read.status == FileRead::Status::Failed) {
        // Only a file that is not there is a new database; any other failure keeps the file
        // as it is until it can be read whole.
        readFailure_ = read.reason;
        messageBox_.Show(UnreadableDatabaseText(Path(), read.reason), Mb::OkOnly | Mb::Critical,
                         "");
        return;
    }
    readFailure_.clear();
    if (read.status == FileRead::Status::Missing) {
        // After Yes the file was just written: asking again would only repeat the question.
        if (!recovering_) {
            RecoverHostDatabase(list);
        }
        return;
    }

    // One pass over the file: the lines before the first empty one make the list, as many as
    // fit; the lines that do not fit, and those after the empty one, stay in the file as
    // lines not loaded, in file order. The lines to load are told by their places in the
    // content (a content too large for those is split into strings at once).
    const bool spanned = read.content.size() <= TextList::Span::Largest;
    std::vector<TextList::Span>& spans = loadSpans_;
    spans.clear();
    const std::size_t expected =
        std::min<std::size_t>(read.content.size() / 24 + 1, TextList::MaxItems);
    if (spanned) {
        spans.reserve(expected);
    } else {
        toLoad.reserve(expected);
    }
    std::size_t loaded = 0;
    bool sawEmpty = false;
    // Whether the lines come in the list's order, as the program writes them: told here, where
    // each line and the one before it are still at hand, not in a second pass over the list.
    bool inOrder = true;
    std::string_view previous;
    // The bytes that saving the lines loaded gives, to tell whether the file is that already.
    std::size_t savedSize = 0;
    ForEachLine(read.content, [&](std::string_view line) {
        if (!sawEmpty && line.empty()) {
            sawEmpty = true;
        } else if (sawEmpty || loaded == static_cast<std::size_t>(TextList::MaxItems)) {
            if (!line.empty()) {
                unloadedLines_.emplace_back(line);
            }
        } else {
            inOrder = inOrder && (loaded == 0 || NotBelow(previous, line));
            previous = line;
            savedSize += line.size() + 2;
            ++loaded;
            if (spanned) {
                spans.push_back({static_cast<std::uint32_t>(line.data() - read.content.data()),
                                 static_cast<std::uint32_t>(line.size())});
            } else {
                toLoad.emplace_back(line);
            }
        }
    });
    // A file as the program writes it (in order, every line loaded, each ended by CR LF: no
    // other line end gives as many bytes) is what saving the list would write. The list keeps
    // its lines packed in that content, which its changes edit in place: a change of one line
    // makes no string of the others, and the save writes the content as it is. Its room is
    // swapped, not copied; the next read fills the room the list had.
    const bool asWritten =
        !sawEmpty && inOrder && unloadedLines_.empty() && savedSize == read.content.size();
    if (asWritten && spanned) {
        list.AdoptLines(read.content, spans);
    } else {
        if (spanned) {
            toLoad.reserve(spans.size());
            for (const TextList::Span& span : spans) {
                toLoad.emplace_back(read.content, span.offset, span.size);
            }
        }
        // The list was cleared above: every line collected fits.
        list.AddItems(std::move(toLoad),
                      inOrder ? TextList::Order::Ascending : TextList::Order::Unknown);
    }
    if (asWritten && !spanned) {
        // The next change edits this content in place instead of joining every line again.
        saveText_.swap(read.content);
        saveTextVersion_ = list.Version();
    }

    if (sawEmpty) {
        RecoverHostDatabase(list);
    }
    if (!unloadedLines_.empty()) {
        TellAboutUnloadedLines();
    }
}

bool PrivateHostsFile::Refresh(TextList& list) {
    if (readFailure_.empty() && fileSystem_.StampOf(paths_.ToNative(Path())) == loadedStamp_) {
        return true;
    }
    Load(list);
    return readFailure_.empty();
}

void PrivateHostsFile::TellAboutUnloadedLines() {
    if (toldAboutUnloadedLines_) {
        return;
    }
    toldAboutUnloadedLines_ = true;
    const std::size_t count = unloadedLines_.size();
    messageBox_.Show("The database " + Path() + " holds " + std::to_string(count) +
                         (count == 1 ? " line that is not shown" : " lines that are not shown") +
                         ". Velocitor keeps them in the file whenever it saves the database.",
                     Mb::OkOnly | Mb::Information, "");
}

void PrivateHostsFile::RecoverHostDatabase(TextList& list) {
    // The file was read whole and is already closed.
    const int answer =
        messageBox_.Show(RecoverText, Mb::YesNo | Mb::Question | Mb::DefaultButton1, RecoverTitle);
    if (answer != MbResult::Yes) {
        return;
    }
    // A new database: what was not loaded goes with the rest of the old file.
    unloadedLines_.clear();
    list.Clear();
    for (const char* header : HeaderLines) {
        list.AddItem(header);
    }
    recovering_ = true;
    SaveHostDatabase(list);
    recovering_ = false;
}

bool PrivateHostsFile::SaveHostDatabase(TextList& list) {
    const HeldLock held(*this);
    if (!held) {
        return false;
    }
    if (!readFailure_.empty()) {
        messageBox_.Show("Velocitor cannot save the database to the file " + Path() +
                             "\n\nThe file could not be read (" + readFailure_ +
                             "), and saving now would replace lines that Velocitor has not "
                             "read.\n\nThe file was not changed.",
                         Mb::OkOnly | Mb::Critical, "");
        // Nothing of the file was loaded: show that, not the change that was refused.
        list.Clear();
        unloadedLines_.clear();
        return false;
    }
    // The cursor walks the list as the items are written, and ends on the last.
    if (list.ListCount() > 0) {
        list.SetListIndex(static_cast<int16_t>(list.ListCount() - 1));
    }
    // The buffer is kept between saves: a full list is a megabyte, new pages at every save.
    std::vector<std::size_t> leftOut;
    // Packed items are written as the list holds them, unless lines not loaded follow them.
    const std::string* packed = unloadedLines_.empty() ? list.Written() : nullptr;
    if (packed == nullptr && saveTextVersion_ != list.Version()) {
        WriteCrLfFrom(saveText_, 0, list.Items(), EmptyLines::Skip, &leftOut);
        AppendCrLf(saveText_, unloadedLines_);
    }
#ifndef NDEBUG
    else if (packed == nullptr) {
        // What the edits made of the content is what joining the lines again gives.
        std::string joined;
        AppendCrLf(joined, list.Items(), EmptyLines::Skip);
        AppendCrLf(joined, unloadedLines_);
        assert(joined == saveText_);
    }
#endif
    saveTextVersion_ = NoSaveText;

    const std::string path = Path();
    const std::string nativePath = paths_.ToNative(path);
    const std::string reason =
        fileSystem_.WriteFileAtomically(nativePath, packed != nullptr ? *packed : saveText_);
    if (!reason.empty()) {
        messageBox_.Show("Velocitor could not save the database to the file " + path + "\n\n" +
                             Capitalised(reason) + ".\n\nThe file was not changed.",
                         Mb::OkOnly | Mb::Critical, "");
        if (!recovering_) {
            // Show what is stored, not what failed to be stored.
            Load(list);
        }
        return false;
    }
    // What was just written is what the list now shows: a later change on disk is another
    // program's, and is read again before the next change.
    readFailure_.clear();
    loadedStamp_ = fileSystem_.StampOf(nativePath);
    const std::uint64_t written = list.Version();
    ReadBackSaved(list, leftOut);
    // The list holds just the lines written, and the lines not loaded are the same: the next
    // change can edit the content instead of joining it again.
    if (packed == nullptr && leftOut.empty() && list.Version() == written) {
        saveTextVersion_ = written;
    }
    return true;
}

void PrivateHostsFile::ReadBackSaved(TextList& list, const std::vector<std::size_t>& leftOut) {
    // The file now holds the list's items that read back as one line each, in list order,
    // then the lines that were not loaded: build what Load would read from it, without
    // reading and splitting it again.
    for (auto i = leftOut.rbegin(); i != leftOut.rend(); ++i) {
        list.RemoveItem(static_cast<int16_t>(*i));
    }
    list.SetListIndex(-1);
    if (unloadedLines_.empty()) {
        return;
    }
    const std::vector<std::string> rest = std::move(unloadedLines_);
    unloadedLines_.clear();
    const std::size_t loaded = list.AddItems(rest);
    unloadedLines_.assign(rest.begin() + static_cast<std::ptrdiff_t>(loaded), rest.end());
    if (!unloadedLines_.empty()) {
        TellAboutUnloadedLines();
    }
}

// The verify run's copy.

std::string PrivateHostsFile::BackupPath() const {
    std::string path = Path();
    // "hosts." (the Windows name of "hosts") gives "hosts.verify-backup", the copy's name in
    // every version.
    if (!path.empty() && path.back() == '.') {
        path.pop_back();
    }
    return path + ".verify-backup";
}

std::string PrivateHostsFile::MakeBackup(const TextList& list) {
    if (!readFailure_.empty()) {
        return "the database could not be read (" + readFailure_ + ")";
    }
    FileRead read = fileSystem_.ReadWholeFile(paths_.ToNative(Path()));
    if (read.status == FileRead::Status::Failed) {
        return "the database cannot be read (" + read.reason + ")";
    }
    std::string content = std::move(read.content);
    if (read.status == FileRead::Status::Missing) {
        // No file: the database in memory is all there is.
        content = JoinCrLf(list.Items(), EmptyLines::Skip);
        AppendCrLf(content, unloadedLines_);
    }
    // Only a copy that nobody else can have put there is ever put back: it is written so.
    return fileSystem_.WriteTrustedFile(paths_.ToNative(BackupPath()), content);
}

std::string PrivateHostsFile::RemoveBackup() {
    return fileSystem_.DeleteFile(paths_.ToNative(BackupPath()));
}

std::string PrivateHostsFile::PutBackBackup() {
    const std::string hostsFile = paths_.ToNative(Path());
    const FileRead backup = fileSystem_.ReadTrustedFile(paths_.ToNative(BackupPath()), hostsFile);
    if (!backup.Ok()) {
        return "the copy cannot be read (" +
               (backup.reason.empty() ? std::string("it does not exist") : backup.reason) + ")";
    }
    const FileRead current = fileSystem_.ReadWholeFile(hostsFile);
    if (current.status == FileRead::Status::Failed) {
        return "the database cannot be read (" + current.reason + ")";
    }
    std::string reason = fileSystem_.WriteFileAtomically(
        hostsFile, PutBackContent(backup.content, current.Ok() ? current.content : ""));
    if (reason.empty()) {
        RemoveBackup();
    }
    return reason;
}

void PrivateHostsFile::TellUntrustedCopy(const std::string& reason) {
    const std::string backupPath = BackupPath();
    if (toldUntrustedCopy_ == backupPath) {
        return;
    }
    toldUntrustedCopy_ = backupPath;
    messageBox_.Show("The file " + backupPath +
                         ", where Velocitor keeps a copy of the database while it verifies all "
                         "servers, is not a copy that Velocitor can trust: " +
                         reason +
                         ". Velocitor leaves it where it is and does not read it; the database "
                         "is used as it is.",
                     Mb::OkOnly | Mb::Exclamation, "");
}

PrivateHostsFile::PutBack PrivateHostsFile::PutBackDeadRun() {
    const std::string hostsFile = paths_.ToNative(Path());
    const std::string backupFile = paths_.ToNative(BackupPath());
    const FileRead copy = fileSystem_.ReadTrustedFile(backupFile, hostsFile);
    if (!cleanedTempFiles_) {
        // A save killed in the middle left its temporary file. Only now, with the lock, is
        // nobody else in the middle of one. A copy's name that is not ours (a link, say)
        // leads nowhere we clean up.
        cleanedTempFiles_ = true;
        fileSystem_.RemoveLeftoverTempFiles(hostsFile);
        if (!copy.untrusted) {
            fileSystem_.RemoveLeftoverTempFiles(backupFile);
        }
    }
    if (copy.status == FileRead::Status::Missing) {
        return PutBack::Nothing;
    }
    if (copy.untrusted) {
        // Anyone may have put it there: it is no database of this user's.
        TellUntrustedCopy(copy.reason);
        return PutBack::Nothing;
    }
    const std::string backupPath = BackupPath();
    if (!copy.Ok()) {
        lockRefusal_ = "its copy " + backupPath + " cannot be read";
        messageBox_.Show("Velocitor was stopped while it verified all servers, and cannot read "
                         "the copy of the database it kept in the file " +
                             backupPath + "\n\n" + Capitalised(copy.reason) +
                             ".\n\nThe copy is kept, and the database is neither shown nor "
                             "changed until the copy can be put back.",
                         Mb::OkOnly | Mb::Critical, "");
        return PutBack::Failed;
    }
    const FileRead current = fileSystem_.ReadWholeFile(hostsFile);
    if (current.status == FileRead::Status::Failed) {
        // What the file holds is unknown: neither it nor the copy is touched, and the load
        // tells why.
        return PutBack::Nothing;
    }
    const std::string reason = fileSystem_.WriteFileAtomically(
        hostsFile, PutBackContent(copy.content, current.Ok() ? current.content : ""));
    if (!reason.empty()) {
        lockRefusal_ = "its copy " + backupPath + " could not be put back";
        messageBox_.Show("Velocitor was stopped while it verified all servers, and could not "
                         "put the database back from its copy " +
                             backupPath + "\n\n" + Capitalised(reason) +
                             ".\n\nThe copy is kept, and the database is neither shown nor "
                             "changed until the copy can be put back.",
                         Mb::OkOnly | Mb::Critical, "");
        return PutBack::Failed;
    }
    RemoveBackup();
    messageBox_.Show("Velocitor was stopped while it verified all servers. The database has "
                     "been put back as it was before the verification, from its copy " +
                         backupPath + ".",
                     Mb::OkOnly | Mb::Information, "");
    return PutBack::Done;
}

std::optional<std::vector<std::string>> PrivateHostsFile::BeginVerify(TextList& list) {
    // The run holds the file's lock from here to its end: a writer that comes meanwhile
    // waits, and knows the run is alive by it. Taking it puts back a dead run's copy first.
    HeldLock held(*this);
    if (!held || !Refresh(list)) {
        return std::nullopt;
    }
    const std::string backupFile = paths_.ToNative(BackupPath());
    if (fileSystem_.NameExists(backupFile)) {
        // Never overwritten, nor written through: another run of this program holds it, or it
        // is not a copy to trust.
        const FileRead copy = fileSystem_.ReadTrustedFile(backupFile, paths_.ToNative(Path()));
        messageBox_.Show("Velocitor could not start the verification: the file " + BackupPath() +
                             ", where it keeps a copy of the database during the verification, " +
                             (copy.untrusted
                                  ? "is not a copy that Velocitor can trust (" + copy.reason + ")"
                                  : std::string("is in use")) +
                             ".\n\nThat file is left as it is; the database was not changed.",
                         Mb::OkOnly | Mb::Critical, "");
        return std::nullopt;
    }
    // The old database is copied first, so that the hosts file may hold only the header
    // lines for the run's length without anything being lost if the run never ends.
    const std::string backupReason = MakeBackup(list);
    if (!backupReason.empty()) {
        messageBox_.Show("Velocitor could not keep a copy of the database in the file " +
                             BackupPath() + "\n\n" + Capitalised(backupReason) +
                             ".\n\nThe verification was not started; the database was not "
                             "changed.",
                         Mb::OkOnly | Mb::Critical, "");
        return std::nullopt;
    }
    // Replacing the file in one step stands for deleting it and creating it anew.
    std::vector<std::string> header(HeaderLines.begin(), HeaderLines.end());
    const std::string reason = WriteLines(header);
    if (!reason.empty()) {
        RemoveBackup();
        messageBox_.Show("Velocitor could not write the file " + Path() + "\n\n" +
                             Capitalised(reason) +
                             ".\n\nThe verification was not started; the database was not "
                             "changed.",
                         Mb::OkOnly | Mb::Critical, "");
        return std::nullopt;
    }
    verifyStamp_ = fileSystem_.StampOf(paths_.ToNative(Path()));
    held.Keep();
    return header;
}

void PrivateHostsFile::AddLinesWrittenDuringRun(std::vector<std::string>& lines) {
    if (fileSystem_.StampOf(paths_.ToNative(Path())) == verifyStamp_) {
        return;
    }
    const FileRead read = fileSystem_.ReadWholeFile(paths_.ToNative(Path()));
    if (!read.Ok()) {
        return;
    }
    // The file held the header lines the run wrote; any other line came from another program
    // meanwhile, and is kept as every change keeps it.
    std::unordered_map<std::string_view, int> written;
    for (const char* header : HeaderLines) {
        ++written[header];
    }
    for (const std::string& line : lines) {
        ++written[line];
    }
    std::vector<std::string> added;
    ForEachLine(read.content, [&](std::string_view line) {
        if (line.empty()) {
            return;
        }
        const auto found = written.find(line);
        if (found != written.end() && found->second > 0) {
            --found->second;
            return;
        }
        added.emplace_back(line);
    });
    lines.insert(lines.end(), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
}

ChangeOutcome PrivateHostsFile::EndVerify(TextList& list, const VerifyResults& results,
                                          VerifyEnd end) {
    // The lock that BeginVerify kept goes when this ends, after the copy has gone.
    struct GiveAtEnd {
        PrivateHostsFile& file;
        ~GiveAtEnd() { file.GiveLock(); }
    } giveAtEnd{*this};
    ChangeOutcome outcome;
    std::vector<std::string> lines = results.lines;
    // Lines of the file that were never loaded are kept, as every save keeps them.
    lines.insert(lines.end(), unloadedLines_.begin(), unloadedLines_.end());
    AddLinesWrittenDuringRun(lines);
    verifyStamp_.reset();
    const std::string reason = WriteLines(lines);
    if (reason.empty()) {
        RemoveBackup();
        if (end != VerifyEnd::Quietly) {
            Load(list);
        }
        outcome.saved = true;
        return outcome;
    }
    if (end == VerifyEnd::Quietly) {
        // The copy stays: the next writer to take the lock puts it back.
        return outcome;
    }
    const std::string putBack = PutBackBackup();
    std::string text = "Velocitor could not write the new database to the file " + Path() + "\n\n" +
                       Capitalised(reason) + ".\n\n";
    if (putBack.empty()) {
        text += "The database was left as it was before the verification.";
    } else {
        text += "The database as it was before the verification is kept in the file " +
                BackupPath() +
                "; Velocitor puts it back before it next reads or changes the "
                "database.";
    }
    messageBox_.Show(text, Mb::OkOnly | Mb::Critical, "");
    // The list still holds the old database: a later save writes it whole.
    return outcome;
}

} // namespace velocitor
