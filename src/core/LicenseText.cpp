/*
 * Turns a license file into text for display, with a limit on its size. LoadLicense reads the file
 * and hands the content to LicensePage, which keeps whole lines within a byte limit and a line
 * limit; when the read fails, a sentence with the reason takes the text's place. LicenseCaption
 * joins the lines in the same way but without limits.
 */
#include "core/LicenseText.h"

#include "core/TextFile.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <vector>

namespace velocitor {

std::string LicenseCaption(std::string_view content) {
    std::string caption;
    // One byte more, for the line feed added after a last line that has none.
    caption.reserve(content.size() + 1);
    for (std::string_view line : SplitLines(content)) {
        caption.append(line).push_back('\n');
    }
    return caption;
}

LicenseText LicensePage(std::string_view content) {
    LicenseText page;
    std::string_view start = content;
    if (content.size() > LicensePageBytes) {
        // The rest of a huge file is never looked at; a line cut in its middle goes with it.
        page.leftOut = true;
        start = content.substr(0, LicensePageBytes);
        const std::size_t end = start.find_last_of("\r\n");
        // The last line break is kept and the partial line after it dropped: with a limit of 10,
        // "abcd\nefghijk" leaves "abcd\n". Without a break in range, nothing is shown.
        start = end == std::string_view::npos ? std::string_view() : start.substr(0, end + 1);
    }
    const std::vector<std::string_view> lines = SplitLines(start);
    const std::size_t kept = std::min(lines.size(), LicensePageLines);
    page.leftOut = page.leftOut || kept < lines.size();
    for (std::size_t i = 0; i < kept; ++i) {
        page.caption.append(lines[i]).push_back('\n');
    }
    return page;
}

LicenseText LoadLicense(IFileSystem& fileSystem, const std::string& nativePath,
                        const std::string& shownName) {
    const FileRead read = fileSystem.ReadWholeFile(nativePath);
    if (read.Ok()) {
        return LicensePage(read.content);
    }
    std::string reason = read.reason;
    if (read.status == FileRead::Status::Missing) {
        reason = "it does not exist";
    } else if (const auto attributes = fileSystem.GetAttr(nativePath);
               attributes && (*attributes & FileAttr::Directory) != 0) {
        reason = "it is a folder, not a file";
    }
    return {"The license file " + shownName + " cannot be shown: " + reason + ".\n", false};
}

} // namespace velocitor
