#pragma once

#include "platform/SystemHostsEditor.h"

#include <string>
#include <vector>

namespace velocitor {

class IFileSystem;

// The system's hosts file edited in place by a program that may write it (run by its
// owner): the same block rules as the hosts helper, applied to the file as it is now, and an
// atomic write. Every line outside the block stays as it is.
class BlockHostsEditor : public ISystemHostsEditor {
public:
    BlockHostsEditor(IFileSystem& fileSystem, std::string nativePath)
        : fileSystem_(fileSystem), nativePath_(std::move(nativePath)) {}
    SystemEditResult Apply(const std::vector<HostEdit>& edits) override;

private:
    IFileSystem& fileSystem_;
    std::string nativePath_;
};

// The text of a failed edit of the system's hosts file, for the stop box.
std::string SystemEditFailureText(const std::string& hostsFile, const SystemEditResult& result);

} // namespace velocitor
