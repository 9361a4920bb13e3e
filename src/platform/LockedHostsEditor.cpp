#include "platform/LockedHostsEditor.h"

#include "hostsblock/HostsBlock.h"
#include "hostsblock/HostsFileEdit.h"

#include <chrono>
#include <thread>
#include <utility>

namespace velocitor {

SystemEditResult LockedHostsEditor::Apply(const std::vector<HostEdit>& edits) {
    SystemEditResult result;
    if (std::string refusal = CheckBlockEdits(edits); !refusal.empty()) {
        result.status = SystemEditStatus::Refused;
        result.reason = std::move(refusal);
        return result;
    }
    // Another writer holding the lock keeps the window painted while it waits.
    const auto pause = [this] {
        blockedWait_.Yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    HostsFileEdit edit = EditHostsFile(nativePath_, edits, pause, indexFolder_);
    switch (edit.code) {
    case HelperWritten:
        result.status = SystemEditStatus::Written;
        break;
    case HelperUnreadable:
        result.status = SystemEditStatus::Unreadable;
        break;
    default:
        result.status = SystemEditStatus::WriteFailed;
        break;
    }
    result.reason = std::move(edit.reason);
    result.outside = std::move(edit.block.outside);
    result.missing = std::move(edit.block.missing);
    result.lines = std::move(edit.block.lines);
    return result;
}

} // namespace velocitor
