#include "core/SystemHostsBlock.h"

#include "core/HostEntry.h"
#include "hostsblock/HostsBlock.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "text/TextCase.h"

#include <algorithm>
#include <utility>

namespace velocitor {

SystemHostsBlock::SystemHostsBlock(IFileSystem& fileSystem, const IPathMapper& paths,
                                   IMessageBox& messageBox, ISystemHostsEditor& editor,
                                   std::string hostsFile)
    : fileSystem_(fileSystem), paths_(paths), messageBox_(messageBox), editor_(editor),
      hostsFile_(std::move(hostsFile)) {}

void SystemHostsBlock::Show(TextList& list, std::vector<std::string> blockLines) {
    // Only the block's entries are Velocitor's, switched on or off: a comment or any other
    // line that an administrator put there is carried along by the block rules, not shown.
    list.Clear();
    std::erase_if(blockLines, [](const std::string& line) {
        const HostLineKind kind = ParseHostLine(line).kind;
        return kind != HostLineKind::Entry && kind != HostLineKind::OffEntry;
    });
    list.AddItems(std::move(blockLines));
    list.SetListIndex(-1);
}

void SystemHostsBlock::Load(TextList& list) {
    list.Clear();
    const std::string nativePath = paths_.ToNative(hostsFile_);
    const FileRead read = fileSystem_.ReadWholeFile(nativePath);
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
    // A missing file is an empty block: the first change creates the file.
    if (!failure.empty()) {
        readFailure_ = failure;
        messageBox_.Show(UnreadableDatabaseText(hostsFile_, failure), Mb::OkOnly | Mb::Critical,
                         "");
        return;
    }
    readFailure_.clear();
    Show(list, std::move(block.lines));
}

bool SystemHostsBlock::Refresh(TextList& list) {
    // An unchanged stamp is not enough after a failure: a damaged block also leaves a stamp, so
    // the failure text forces a new read, and the stop box again if the damage is still there.
    if (readFailure_.empty() && fileSystem_.StampOf(paths_.ToNative(hostsFile_)) == loadedStamp_) {
        return true;
    }
    Load(list);
    return readFailure_.empty();
}

ChangeOutcome SystemHostsBlock::Change(TextList& list, const std::vector<HostEdit>& edits) {
    ChangeOutcome outcome;
    if (edits.empty()) {
        outcome.saved = true;
        return outcome;
    }
    // A name that did not resolve is stored as the private database stores it.
    const auto unresolved = [](const HostEdit& edit) {
        return edit.HasAddress() && edit.address.empty();
    };
    std::vector<HostEdit> patched;
    if (std::any_of(edits.begin(), edits.end(), unresolved)) {
        patched = edits;
        for (HostEdit& edit : patched) {
            if (unresolved(edit)) {
                edit.address = UnresolvedAddress;
            }
        }
    }
    // The editor reads the file at the moment of the write and hands back its block: the
    // list shows it without another read.
    SystemEditResult result = editor_.Apply(patched.empty() ? edits : patched);
    if (result.status != SystemEditStatus::Written) {
        std::string text = SystemEditFailureText(hostsFile_, result);
        // A user who may not change the system's file is shown the way out once.
        if (result.status == SystemEditStatus::NotAuthorized && !toldOwnFile_) {
            toldOwnFile_ = true;
            text += "\n\n" + OwnHostsFileText();
        }
        messageBox_.Show(text, Mb::OkOnly | Mb::Critical, "");
        outcome.refused = true;
        outcome.editRefused = result.status == SystemEditStatus::Refused;
        outcome.notAuthorized = result.status == SystemEditStatus::NotAuthorized ||
                                result.status == SystemEditStatus::Dismissed ||
                                result.status == SystemEditStatus::NoAgent;
        return outcome;
    }
    readFailure_.clear();
    loadedStamp_ = fileSystem_.StampOf(paths_.ToNative(hostsFile_));
    Show(list, std::move(result.lines));
    outcome.saved = true;
    outcome.notFound = std::move(result.missing);
    outcome.outside = std::move(result.outside);
    if (!outcome.outside.empty()) {
        const bool switchingOn = std::all_of(edits.begin(), edits.end(), [](const HostEdit& edit) {
            return edit.kind != HostEdit::Kind::Set;
        });
        messageBox_.Show(OutsideNamesText(hostsFile_, outcome.outside, switchingOn),
                         Mb::OkOnly | Mb::Information, "");
    }
    return outcome;
}

std::optional<std::vector<std::string>> SystemHostsBlock::BeginVerify(TextList& list) {
    // The run walks the block as it is now. The file keeps every line while the run goes.
    if (!Refresh(list)) {
        return std::nullopt;
    }
    return std::vector<std::string>{};
}

ChangeOutcome SystemHostsBlock::EndVerify(TextList& list, const VerifyResults& results,
                                          VerifyEnd end) {
    if (end == VerifyEnd::Quietly) {
        // Nothing was taken out of the file: it is whole as it is.
        ChangeOutcome whole;
        whole.saved = true;
        return whole;
    }
    // Only what the run verified changes, and only for names still stored: a name that
    // another window deleted meanwhile stays deleted.
    std::vector<HostEdit> edits;
    edits.reserve(results.verified.size());
    for (const std::string& verified : results.verified) {
        const HostLine line = ParseHostLine(verified);
        edits.push_back(HostEdit::Replace(std::string(line.name), std::string(line.address)));
    }
    return Change(list, edits);
}

// The reason is expected without a final full stop, which is added here: WriteFailed with "Disk
// full" ends in "The file could not be written. Disk full."
std::string SystemEditFailureText(const std::string& hostsFile, const SystemEditResult& result) {
    std::string why;
    const std::string reason = Capitalised(result.reason);
    switch (result.status) {
    case SystemEditStatus::NotAuthorized:
        why = "The change was not authorized.";
        break;
    case SystemEditStatus::Dismissed:
        why = "The authentication was dismissed.";
        break;
    case SystemEditStatus::NoAgent:
        why = "No authentication agent is running, so nobody could be asked for the password.";
        break;
    case SystemEditStatus::NoPkexec:
        why = "Velocitor needs pkexec to change this file, and pkexec is not installed.";
        break;
    case SystemEditStatus::NoHelper:
        why = reason + ".";
        break;
    case SystemEditStatus::Refused:
        why = "The change was refused. " + reason + ".";
        break;
    case SystemEditStatus::Unreadable:
        why = "The file could not be read. " + reason + ".";
        break;
    case SystemEditStatus::WriteFailed:
        why = "The file could not be written. " + reason + ".";
        break;
    case SystemEditStatus::Failed:
    case SystemEditStatus::Written:
        why = reason.empty() ? std::string("The change failed.") : reason + ".";
        break;
    }
    return "The system's hosts file " + hostsFile + " was not changed.\n\n" + why;
}

std::string OwnHostsFileText() {
    return "To use Velocitor without changing the system's file, give it a hosts file of its "
           "own: start it with --hosts-file 'C:\\WINDOWS\\hosts' (the menu's \"Velocitor's Own "
           "Hosts File\"), or set HostsFile=C:\\WINDOWS\\hosts in its settings. The system does "
           "not look names up in that file.";
}

std::string OutsideNamesText(const std::string& hostsFile, const std::vector<std::string>& names,
                             bool switchingOn) {
    if (names.size() == 1) {
        return names.front() + " is already set elsewhere in " + hostsFile +
               (switchingOn ? ", so Velocitor did not switch it on."
                            : ", so Velocitor did not add it.");
    }
    std::string text = "These names are already set elsewhere in " + hostsFile +
                       (switchingOn ? ", so Velocitor did not switch them on:\n"
                                    : ", so Velocitor did not add them:\n");
    for (const std::string& name : names) {
        text += "\n" + name;
    }
    return text;
}

} // namespace velocitor
