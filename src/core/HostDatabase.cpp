#include "core/HostDatabase.h"

#include "core/BlockHostsEditor.h"
#include "core/HostEntry.h"
#include "core/TextFile.h"
#include "core/WindowsDir.h"
#include "helper/HostsBlock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "platform/Resolver.h"
#include "text/TextCase.h"

#include <cassert>
#include <cstring>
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

} // namespace

std::string FileHostsWriter::ReplaceHostsFile(const std::string& nativePath,
                                              std::string_view content) {
    return fileSystem_.WriteFileAtomically(nativePath, content);
}

HostDatabase::HostDatabase(IFileSystem& fileSystem, const IPathMapper& paths,
                           IMessageBox& messageBox, IResolver& resolver)
    : fileSystem_(fileSystem), paths_(paths), messageBox_(messageBox), resolver_(resolver),
      fileWriter_(fileSystem), writer_(fileWriter_) {}

HostDatabase::HostDatabase(IFileSystem& fileSystem, const IPathMapper& paths,
                           IMessageBox& messageBox, IResolver& resolver, IHostsWriter& writer)
    : fileSystem_(fileSystem), paths_(paths), messageBox_(messageBox), resolver_(resolver),
      fileWriter_(fileSystem), writer_(writer) {}

ChangeOutcome HostDatabase::Change(const std::vector<HostEdit>& edits) {
    ChangeOutcome outcome;
    if (heldByVerifyRun_) {
        // The run rebuilds the file from the list as it was at its start: a change now would
        // be lost, or would move the entries under the run's cursor.
        messageBox_.Show("Velocitor is verifying all servers. The database was not changed: "
                         "try again when the verification has ended.",
                         Mb::OkOnly | Mb::Exclamation, "");
        outcome.refused = true;
        return outcome;
    }
    if (systemEditor_ != nullptr) {
        // The helper applies the edits to the file as it is at the moment of the write.
        for (const HostEdit& edit : edits) {
            if (edit.kind == HostEdit::Kind::Delete && FindHostEntry(edit.name) == -1) {
                outcome.notFound.push_back(edit.name);
            }
        }
        outcome.saved = ApplySystemEdits(edits);
        outcome.refused = !outcome.saved;
        return outcome;
    }
    // Read again at the moment of the write: a line that another program wrote while a
    // lookup waited or a box was up is kept.
    if (!ReadyForChange()) {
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
        if (!ApplyEdit(edit, outcome)) {
            outcome.notAdded = 1;
        }
    }
    outcome.saved = SaveHostDatabase();
    return outcome;
}

bool HostDatabase::ApplyEdit(const HostEdit& edit, ChangeOutcome& outcome) {
    const int16_t index = FindHostEntry(edit.name);
    // The content to save follows the edit when it is the content of the list as it is. An
    // edit that changes the list without it moves the list's version on, and the save joins
    // the lines afresh.
    const bool follow = saveTextVersion_ == LstHosts.Version();
    bool followed = false;
    if (edit.kind == HostEdit::Kind::Delete) {
        if (index == -1) {
            outcome.notFound.push_back(edit.name);
            return true;
        }
        if (follow) {
            EraseSavedLine(index);
        }
        LstHosts.RemoveItem(index);
        followed = follow;
    } else {
        std::string line = MakeHostEntry(edit.address, edit.name);
        // A line that would not read back as itself is left out by the save.
        followed = follow && ReadsBackAsOneLine(line);
        int16_t at = -1;
        if (index != -1) {
            if (followed) {
                EraseSavedLine(index);
            }
            at = LstHosts.ReplaceItem(index, std::move(line));
        } else if ((at = LstHosts.PlaceItem(std::move(line))) == -1) {
            return false; // full: nothing changed
        }
        if (followed) {
            InsertSavedLine(at);
        }
    }
    if (followed) {
        saveTextVersion_ = LstHosts.Version();
    }
    return true;
}

namespace {

// Where the line of the item at index starts in the content that saving items gives.
std::size_t SavedOffset(const std::vector<std::string>& items, int16_t index) {
    std::size_t offset = 0;
    for (int16_t i = 0; i < index; ++i) {
        offset += items[static_cast<std::size_t>(i)].size() + 2;
    }
    return offset;
}

} // namespace

void HostDatabase::EraseSavedLine(int16_t index) {
    const std::vector<std::string>& items = LstHosts.Items();
    saveText_.erase(SavedOffset(items, index), items[static_cast<std::size_t>(index)].size() + 2);
}

void HostDatabase::InsertSavedLine(int16_t index) {
    const std::vector<std::string>& items = LstHosts.Items();
    const std::string& line = items[static_cast<std::size_t>(index)];
    const std::size_t offset = SavedOffset(items, index);
    saveText_.insert(offset, line.size() + 2, '\n');
    std::memcpy(saveText_.data() + offset, line.data(), line.size());
    saveText_[offset + line.size()] = '\r';
}

bool HostDatabase::Holds(const std::string& name) {
    return Current() != nullptr && FindHostEntry(name) != -1;
}

const TextList* HostDatabase::Current() {
    if (heldByVerifyRun_ || ReadyForChange()) {
        return &LstHosts;
    }
    return nullptr;
}

std::string HostDatabase::ReplaceFile(const std::vector<std::string>& lines) {
    return writer_.ReplaceHostsFile(paths_.ToNative(HostsFilePath()),
                                    JoinCrLf(lines, EmptyLines::Skip));
}

std::string HostDatabase::HostsFilePath() const {
    return hostsFile_.empty() ? GetWindowsDir(paths_) + "\\hosts." : hostsFile_;
}

void HostDatabase::RemoveLeftoverTempFiles() {
    fileSystem_.RemoveLeftoverTempFiles(paths_.ToNative(HostsFilePath()));
}

bool HostDatabase::ApplySystemEdits(const std::vector<HostEdit>& edits) {
    std::vector<HostEdit> sent;
    sent.reserve(edits.size());
    for (const HostEdit& edit : edits) {
        HostEdit one = edit;
        // A name that did not resolve is stored as the private database stores it.
        if (one.kind == HostEdit::Kind::Set && one.address.empty()) {
            one.address = "0.0.0.0";
        }
        sent.push_back(std::move(one));
    }
    SystemEditResult result{SystemEditStatus::Written, {}, {}};
    if (!sent.empty()) {
        result = systemEditor_->Apply(sent);
    }
    const bool written = result.status == SystemEditStatus::Written;
    if (!written) {
        messageBox_.Show(SystemEditFailureText(HostsFilePath(), result), Mb::OkOnly | Mb::Critical,
                         "");
    } else if (!result.outside.empty()) {
        std::string names;
        for (const std::string& name : result.outside) {
            names += "\n" + name;
        }
        messageBox_.Show("These names stand in " + HostsFilePath() +
                             " outside the part that Velocitor keeps, and were not added "
                             "again:\n" +
                             names,
                         Mb::OkOnly | Mb::Information, "");
    }
    // The window shows what the file holds now.
    LoadHostDatabase();
    return written;
}

void HostDatabase::LoadSystemFile() {
    const FileRead read = fileSystem_.ReadWholeFile(paths_.ToNative(HostsFilePath()));
    loadedStamp_.reset();
    std::string failure;
    HostsBlock block;
    if (read.status == FileRead::Status::Failed) {
        failure = read.reason;
    } else if (read.Ok()) {
        loadedStamp_ = read.stamp;
        block = ReadHostsBlock(read.content);
        failure = block.error;
    }
    if (!failure.empty()) {
        readFailure_ = failure;
        messageBox_.Show("Velocitor could not read the database " + HostsFilePath() + "\n\n" +
                             Capitalised(failure) +
                             ".\n\nVelocitor does not change the file until it can read it.",
                         Mb::OkOnly | Mb::Critical, "");
        return;
    }
    readFailure_.clear();
    // Only the block's entries are Velocitor's: blank lines, comments and the administrator's
    // lines elsewhere are not irregular here, and nothing asks to create a new database.
    std::vector<std::string> entries;
    for (std::string& line : block.lines) {
        if (!line.empty() && line.front() != '#') {
            entries.push_back(std::move(line));
        }
    }
    LstHosts.AddItems(std::move(entries));
}

void HostDatabase::LoadHostDatabase() {
    saveTextVersion_ = NoSaveText;
    if (systemEditor_ != nullptr) {
        LstHosts.Clear();
        unloadedLines_.clear();
        LoadSystemFile();
        return;
    }
    // The list's room and the buffer of the last read are used again.
    std::vector<std::string> toLoad = LstHosts.TakeItems();
    unloadedLines_.clear();

    FileRead& read = loadRead_;
    fileSystem_.ReadWholeFile(paths_.ToNative(HostsFilePath()), read);
    loadedStamp_.reset();
    if (read.Ok()) {
        loadedStamp_ = read.stamp;
    }
    if (read.status == FileRead::Status::Failed) {
        // Only a file that is not there is a new database; any other failure keeps the file
        // as it is until it can be read whole.
        readFailure_ = read.reason;
        messageBox_.Show("Velocitor could not read the database " + HostsFilePath() + "\n\n" +
                             Capitalised(read.reason) +
                             ".\n\nVelocitor does not change the file until it can read it.",
                         Mb::OkOnly | Mb::Critical, "");
        return;
    }
    readFailure_.clear();
    if (read.status == FileRead::Status::Missing) {
        // After Yes the file was just written: asking again would only repeat the question.
        if (!recovering_) {
            RecoverHostDatabase();
        }
        return;
    }

    // One pass over the file: the lines before the first empty one make the list, as many as
    // fit; the lines that do not fit, and those after the empty one, stay in the file as
    // lines not loaded, in file order.
    toLoad.reserve(std::min<std::size_t>(read.content.size() / 24 + 1, TextList::MaxItems));
    bool sawEmpty = false;
    // Whether the lines come in the list's order, as the program writes them: told here, where
    // each line and the one before it are still at hand, not in a second pass over the list.
    bool inOrder = true;
    std::string_view previous;
    ForEachLine(read.content, [&](std::string_view line) {
        if (!sawEmpty && line.empty()) {
            sawEmpty = true;
        } else if (sawEmpty || toLoad.size() == static_cast<std::size_t>(TextList::MaxItems)) {
            if (!line.empty()) {
                unloadedLines_.emplace_back(line);
            }
        } else {
            inOrder = inOrder && (toLoad.empty() || CompareNoCase(previous, line) <= 0);
            previous = line;
            toLoad.emplace_back(line);
        }
    });
    // The list was cleared above: every line collected fits.
    LstHosts.AddItems(std::move(toLoad),
                      inOrder ? TextList::Order::Ascending : TextList::Order::Unknown);

    if (sawEmpty) {
        RecoverHostDatabase();
    }
    if (!unloadedLines_.empty()) {
        TellAboutUnloadedLines();
    }
}

bool HostDatabase::ReadyForChange() {
    if (heldByVerifyRun_) {
        // The run owns the list until it ends.
        return true;
    }
    if (readFailure_.empty() &&
        fileSystem_.StampOf(paths_.ToNative(HostsFilePath())) == loadedStamp_) {
        return true;
    }
    LoadHostDatabase();
    return readFailure_.empty();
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
    if (!readFailure_.empty()) {
        messageBox_.Show("Velocitor cannot save the database to the file " + HostsFilePath() +
                             "\n\nThe file could not be read (" + readFailure_ +
                             "), and saving now would replace lines that Velocitor has not "
                             "read.\n\nThe file was not changed.",
                         Mb::OkOnly | Mb::Critical, "");
        // Nothing of the file was loaded: show that, not the change that was refused.
        LstHosts.Clear();
        unloadedLines_.clear();
        return false;
    }
    // The cursor walks the list as the items are written, and ends on the last.
    if (LstHosts.ListCount() > 0) {
        LstHosts.SetListIndex(static_cast<int16_t>(LstHosts.ListCount() - 1));
    }
    // The buffer is kept between saves: a full list is a megabyte, new pages at every save.
    std::vector<std::size_t> leftOut;
    if (saveTextVersion_ != LstHosts.Version()) {
        WriteCrLfFrom(saveText_, 0, LstHosts.Items(), EmptyLines::Skip, &leftOut);
        AppendCrLf(saveText_, unloadedLines_);
    }
#ifndef NDEBUG
    else {
        // What the edits made of the content is what joining the lines again gives.
        std::string joined;
        AppendCrLf(joined, LstHosts.Items(), EmptyLines::Skip);
        AppendCrLf(joined, unloadedLines_);
        assert(joined == saveText_);
    }
#endif
    saveTextVersion_ = NoSaveText;

    const std::string path = HostsFilePath();
    const std::string nativePath = paths_.ToNative(path);
    const std::string reason = writer_.ReplaceHostsFile(nativePath, saveText_);
    if (!reason.empty()) {
        messageBox_.Show("Velocitor could not save the database to the file " + path + "\n\n" +
                             Capitalised(reason) + ".\n\nThe file was not changed.",
                         Mb::OkOnly | Mb::Critical, "");
        if (!recovering_) {
            // Show what is stored, not what failed to be stored.
            LoadHostDatabase();
        }
        return false;
    }
    // What was just written is what the list now shows: a later change on disk is another
    // program's, and is read again before the next change.
    readFailure_.clear();
    loadedStamp_ = fileSystem_.StampOf(nativePath);
    const std::uint64_t written = LstHosts.Version();
    ReadBackSaved(leftOut);
    // The list holds just the lines written, and the lines not loaded are the same: the next
    // change can edit the content instead of joining it again.
    if (leftOut.empty() && LstHosts.Version() == written) {
        saveTextVersion_ = written;
    }
    return true;
}

void HostDatabase::ReadBackSaved(const std::vector<std::size_t>& leftOut) {
    // The file now holds the list's items that read back as one line each, in list order,
    // then the lines that were not loaded: build what LoadHostDatabase would read from it,
    // without reading and splitting it again.
    for (auto i = leftOut.rbegin(); i != leftOut.rend(); ++i) {
        LstHosts.RemoveItem(static_cast<int16_t>(*i));
    }
    LstHosts.SetListIndex(-1);
    if (unloadedLines_.empty()) {
        return;
    }
    const std::vector<std::string> rest = std::move(unloadedLines_);
    unloadedLines_.clear();
    const std::size_t loaded = LstHosts.AddItems(rest);
    unloadedLines_.assign(rest.begin() + static_cast<std::ptrdiff_t>(loaded), rest.end());
    if (!unloadedLines_.empty()) {
        TellAboutUnloadedLines();
    }
}

namespace {

// HostNamePart(line) == name, tried from the line's end: most lines are told apart by their
// length and one byte, without a search for the space in each of a full list's lines.
bool NamesHost(std::string_view line, std::string_view name) {
    if (line.size() == name.size()) {
        // A line without a space is all name.
        return line == name && line.find(' ') == std::string_view::npos;
    }
    if (line.size() < name.size() + 1) {
        return false;
    }
    const std::size_t space = line.size() - name.size() - 1;
    return line[space] == ' ' && line.substr(space + 1) == name &&
           line.substr(0, space).find(' ') == std::string_view::npos;
}

} // namespace

int16_t HostDatabase::FindHostEntry(const std::string& name) {
    const std::vector<std::string>& items = LstHosts.Items();
    const HeaderPlaces headers(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (NamesHost(items[i], name) && !headers.IsHeader(i)) {
            LstHosts.SetListIndex(static_cast<int16_t>(i));
            return static_cast<int16_t>(i);
        }
    }
    // Not found: the cursor stays on the last item, as after a scan to the end.
    LstHosts.SetListIndex(static_cast<int16_t>(LstHosts.ListCount() - 1));
    return -1;
}

bool HostDatabase::LastLookupGotNoAnswer() const {
    return resolver_.LastLookupGotNoAnswer();
}

std::string HostDatabase::ResolveHost(const std::string& name) {
    return LookUpText(resolver_, name);
}

std::vector<std::string> HostDatabase::ResolveHosts(const std::vector<std::string>& names,
                                                    int inFlight,
                                                    const IResolver::BatchProgress& progress) {
    return resolver_.LookupMany(names, inFlight, progress);
}

} // namespace velocitor
