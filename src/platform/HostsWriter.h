#pragma once

#include <string>
#include <string_view>

namespace velocitor {

// The one place where the bytes of the hosts file reach the disk: every save, the verify
// run's header-only file and its new database go through here.
class IHostsWriter {
public:
    virtual ~IHostsWriter() = default;
    // Replaces the file at nativePath with content in one step: afterwards it holds either
    // the old or the new content, never a part. Empty on success, else why not.
    virtual std::string ReplaceHostsFile(const std::string& nativePath,
                                         std::string_view content) = 0;
};

} // namespace velocitor
