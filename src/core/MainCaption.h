#pragma once

#include <string>

namespace velocitor {

// The main window's caption: "Velocitor" on the system's hosts file; on any other, followed by
// the file as the user knows it (a Windows path without the trailing dot that only says "no
// extension", or a native path as it is), so that a user and a screen reader tell them apart.
std::string MainCaption(const std::string& hostsFile, bool systemFile);

} // namespace velocitor
