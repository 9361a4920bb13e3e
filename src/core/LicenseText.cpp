#include "core/LicenseText.h"

#include "core/TextFile.h"
#include "platform/FileSystem.h"

namespace velocitor {

std::string LicenseCaption(std::string_view content) {
    std::string caption;
    caption.reserve(content.size() + 1);
    for (std::string_view line : SplitLines(content)) {
        caption.append(line).push_back('\n');
    }
    return caption;
}

std::string LoadLicenseCaption(IFileSystem& fileSystem, const std::string& nativePath,
                               const std::string& shownName) {
    if (const auto content = fileSystem.ReadFile(nativePath)) {
        return LicenseCaption(*content);
    }
    const char* reason =
        fileSystem.FileExists(nativePath) ? "it cannot be read" : "it does not exist";
    return "The license file " + shownName + " cannot be shown: " + reason + ".\n";
}

} // namespace velocitor
