#pragma once

#include "platform/BlockedWait.h"
#include "platform/SystemHostsEditor.h"

#include <string>
#include <vector>

namespace velocitor {

// The system's hosts file edited in process by a program that may write it (run by root):
// the hosts helper's own edit, under the same lock, with the same rules and words.
class LockedHostsEditor : public ISystemHostsEditor {
public:
    LockedHostsEditor(std::string nativePath, IBlockedWait& blockedWait)
        : nativePath_(std::move(nativePath)), blockedWait_(blockedWait) {}
    SystemEditResult Apply(const std::vector<HostEdit>& edits) override;

private:
    std::string nativePath_;
    IBlockedWait& blockedWait_;
    // The file as the last edit read it: its room serves the next read.
    std::string readBuffer_;
};

} // namespace velocitor
