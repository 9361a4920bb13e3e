#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velocitor {

class IFileSystem;

// The most of the licence file that the About box lays out: a page of text (the label shows
// some sixty lines). A longer file is cut here, and the box says that the rest was left out.
inline constexpr std::size_t LicensePageLines = 120;
inline constexpr std::size_t LicensePageBytes = 16 * 1024;
// The last line of a cut licence.
inline constexpr std::string_view LicenseLeftOutNote =
    "(The rest of the license file is left out.)";

// The licence label's caption from the licence file's content: each line (without its line
// end) followed by one line feed, so an empty line stays an empty line.
std::string LicenseCaption(std::string_view content);

struct LicenseText {
    std::string caption;  // at most a page; a cut one without the note
    bool leftOut = false; // the file goes on beyond the page
};

// The first page of the content as a caption.
LicenseText LicensePage(std::string_view content);

// The licence file read through the file system: its first page, or, when the file is
// missing or cannot be read, one line that names the file (shownName) and the reason.
LicenseText LoadLicense(IFileSystem& fileSystem, const std::string& nativePath,
                        const std::string& shownName);

} // namespace velocitor
