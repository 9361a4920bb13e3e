#pragma once

#include "platform/BlockedWait.h"
#include "platform/SystemHostsEditor.h"

#include <string>
#include <vector>

namespace velocitor {

// The system's hosts file edited in process by a program that may write it (run by root):
// the hosts helper's own edit, under the same lock, with the same rules and words. With an
// indexFolder (the system's file), the block's index there follows each edit, as the helper
// writes it.
class LockedHostsEditor : public ISystemHostsEditor {
public:
    LockedHostsEditor(std::string nativePath, IBlockedWait& blockedWait,
                      std::string indexFolder = {})
        : nativePath_(std::move(nativePath)), blockedWait_(blockedWait),
          indexFolder_(std::move(indexFolder)) {}
    SystemEditResult Apply(const std::vector<HostEdit>& edits) override;

private:
    std::string nativePath_;
    IBlockedWait& blockedWait_;
    std::string indexFolder_;
};

} // namespace velocitor
