#pragma once

#include <string>
#include <vector>

namespace velocitor {

// The text and file helpers every test uses.

// The whole file as bytes; "" when it cannot be read.
std::string ReadWhole(const std::string& path);
// Writes the bytes as given, replacing the file.
void WriteWhole(const std::string& path, const std::string& content);

// File text: each line followed by CR LF.
std::string Lines(const std::vector<std::string>& lines);
// The lines of a CR LF text (a missing final line end drops the last piece).
std::vector<std::string> LinesOf(const std::string& crLfText);

// The three lines every saved hosts file starts with, written out here so that the tests do
// not take them from the code under test: as items, and as file text.
inline const std::vector<std::string> HeaderItems = {
    "# Velocitor IP Database. DO NOT MODIFY!",
    "# You may cause Velocitor to fail parsing this file!",
    "127.0.0.1 localhost",
};
inline const std::string Header = "# Velocitor IP Database. DO NOT MODIFY!\r\n"
                                  "# You may cause Velocitor to fail parsing this file!\r\n"
                                  "127.0.0.1 localhost\r\n";

} // namespace velocitor
