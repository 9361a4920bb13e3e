/*
 * Turns a batch of host edits into one rewrite of the hosts file: every edit is checked first,
 * then the file is read, edited in memory and written back. A stage that fails returns at once
 * with its own status and reason, from which SystemEditFailureText builds the message for the
 * user.
 */
#include "core/BlockHostsEditor.h"

#include "helper/HostsBlock.h"
#include "platform/FileSystem.h"

#include <utility>

namespace velocitor {

SystemEditResult BlockHostsEditor::Apply(const std::vector<HostEdit>& edits) {
    std::vector<BlockEdit> blockEdits;
    blockEdits.reserve(edits.size());
    for (const HostEdit& edit : edits) {
        const bool set = edit.kind == HostEdit::Kind::Set;
        // One bad edit refuses the whole batch before the file is read. The address is checked for
        // Set alone.
        if (!IsBlockHostName(edit.name) || (set && !IsBlockAddress(edit.address))) {
            return {SystemEditStatus::Refused, {}, "\"" + edit.name + "\" is not a host name"};
        }
        blockEdits.push_back(
            {set ? BlockEdit::Kind::Set : BlockEdit::Kind::Delete, edit.name, edit.address});
    }
    const FileRead read = fileSystem_.ReadWholeFile(nativePath_);
    // Only Failed ends the edit here; any other status goes on with read.content.
    if (read.status == FileRead::Status::Failed) {
        return {SystemEditStatus::Unreadable, {}, read.reason};
    }
    const BlockEditResult result = ApplyBlockEdits(read.content, blockEdits);
    if (!result.error.empty()) {
        return {SystemEditStatus::Unreadable, {}, result.error};
    }
    // Edits that change nothing leave the file unwritten, yet the status is still Written.
    if (result.changed) {
        const std::string reason = fileSystem_.WriteFileAtomically(nativePath_, result.content);
        if (!reason.empty()) {
            return {SystemEditStatus::WriteFailed, {}, reason};
        }
    }
    return {SystemEditStatus::Written, result.outside, {}};
}

// For failed edits only: the text says that the file was not changed, whatever the status.
std::string SystemEditFailureText(const std::string& hostsFile, const SystemEditResult& result) {
    std::string why;
    switch (result.status) {
    case SystemEditStatus::NotAuthorized:
        why = "The change was not authorized: the authentication was refused or dismissed.";
        break;
    case SystemEditStatus::NoPkexec:
        why = "pkexec, which Velocitor needs to change the system's hosts file, is not "
              "installed.";
        break;
    case SystemEditStatus::Refused:
        why = "The change was refused: " + result.reason + ".";
        break;
    case SystemEditStatus::Unreadable:
        why = "The file could not be read: " + result.reason + ".";
        break;
    case SystemEditStatus::WriteFailed:
        why = "The file could not be written: " + result.reason + ".";
        break;
    case SystemEditStatus::Failed:
    case SystemEditStatus::Written:
        // Without a reason, a fixed sentence is used, else the text would end in a lone full stop.
        why = result.reason.empty() ? std::string("The change failed.") : result.reason + ".";
        break;
    }
    return "The system's hosts file " + hostsFile + " was not changed.\n\n" + why;
}

} // namespace velocitor
