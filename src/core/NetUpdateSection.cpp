#include "core/NetUpdateSection.h"

#include <iterator>

namespace velocitor {

std::vector<std::string> InsertNetUpdateSection(std::vector<std::string> lines,
                                                std::string_view windowsDir,
                                                std::string_view programDir) {
    const std::string w(windowsDir);
    const std::string p(programDir);
    const std::string section[] = {
        "REM Added by Velocitor NetUpdate",
        "if exist " + w + "\\temp\\Velocitor.exe del " + p + "\\Velocitor.exe",
        "if exist " + w + "\\temp\\Velocitor.exe move " + w + "\\temp\\Velocitor.exe " + p,
    };
    // In front of the last line; an empty file has none, so the section starts the file.
    const auto at = lines.empty() ? lines.end() : std::prev(lines.end());
    lines.insert(at, std::begin(section), std::end(section));
    lines.emplace_back("REM End of NetUpdate Section.");
    return lines;
}

} // namespace velocitor
