#pragma once

#include <string>
#include <string_view>

namespace velocitor {

class IFileSystem;

// The licence label's caption from the licence file's content: each line (without its line
// end) followed by one line feed, so an empty line stays an empty line.
std::string LicenseCaption(std::string_view content);

// The licence file read through the file system: its caption, or, when the file is missing
// or cannot be read, one line that names the file (shownName) and the reason.
std::string LoadLicenseCaption(IFileSystem& fileSystem, const std::string& nativePath,
                               const std::string& shownName);

} // namespace velocitor
