#pragma once

#include "platform/BlockedWait.h"
#include "platform/SystemHostsEditor.h"

#include <memory>
#include <string>

namespace velocitor {

// Whether nativePath names the system's hosts file: the path itself, a link to it, or the
// file that a link at the system's path leads to.
bool IsSystemHostsFile(const std::string& nativePath, const std::string& systemPath = "/etc/hosts");

// The editor of the system's hosts file: in process for a user who may write the file and its
// folder (root), else the hosts helper at helperPath through pkexec.
std::unique_ptr<ISystemHostsEditor> MakeSystemHostsEditor(const std::string& nativePath,
                                                          const std::string& helperPath,
                                                          IBlockedWait& blockedWait);

} // namespace velocitor
