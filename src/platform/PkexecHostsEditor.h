#pragma once

#include "platform/BlockedWait.h"
#include "platform/SystemHostsEditor.h"

#include <optional>
#include <string>

namespace velocitor {

// Changes the system's hosts file through the hosts helper, run as root by pkexec once polkit
// allowed it (the action names the helper by its absolute path). The edits go to the helper's
// standard input; no shell is involved. Edits that the helper would refuse are refused here,
// and edits that would change nothing are answered here from the file (readable by everyone),
// before anyone is asked to authenticate. While blockedWait is active, it waits in slices and
// yields between them.
class PkexecHostsEditor : public ISystemHostsEditor {
public:
    // pkexec is looked up with FindPkexec() at each call.
    PkexecHostsEditor(std::string helperPath, IBlockedWait& blockedWait);
    // pkexec at the given path; NoPkexec when it is not there. hostsPath: the file the helper
    // edits, read here to judge a change.
    PkexecHostsEditor(std::string helperPath, std::string pkexecPath, IBlockedWait& blockedWait,
                      std::string hostsPath = "/etc/hosts");

    SystemEditResult Apply(const std::vector<HostEdit>& edits) override;

private:
    std::string helperPath_;
    std::string hostsPath_; // the file the helper edits, read here to judge a change
    std::optional<std::string> pkexecPath_;
    IBlockedWait& blockedWait_;
};

// The first executable pkexec on PATH, else /usr/bin/pkexec when it is executable; empty when
// there is none.
std::string FindPkexec();

} // namespace velocitor
