#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

// The lines of c:\autoexec.bat with the NetUpdate section added. windowsDir (W) and
// programDir (P) are Windows paths without a trailing backslash, inserted as they are.
// The first three section lines go in front of the file's last line and the end line after
// it: A, B, C becomes A, B, REM..., if exist...del, if exist...move, C, REM End.... A file
// with no lines becomes the three section lines and the end line. Earlier sections stay.
std::vector<std::string> InsertNetUpdateSection(std::vector<std::string> lines,
                                                std::string_view windowsDir,
                                                std::string_view programDir);

} // namespace velocitor
