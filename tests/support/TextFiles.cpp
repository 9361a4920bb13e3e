/*
 * Moves bytes between files and strings, and converts between line lists and CR LF text; LinesOf
 * undoes Lines as long as no line holds a CR LF itself.
 */
#include "support/TextFiles.h"

#include <fstream>
#include <sstream>

namespace velocitor {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWhole(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

std::vector<std::string> LinesOf(const std::string& crLfText) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Empty lines are kept: "a\r\n\r\nb" gives "a" and "", and b is left out for want of a line
    // end.
    for (std::size_t end; (end = crLfText.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(crLfText.substr(start, end - start));
    }
    return lines;
}

} // namespace velocitor
