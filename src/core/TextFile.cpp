#include "core/TextFile.h"

#include <cstring>

namespace velocitor {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 24 + 1);
    std::size_t start = 0;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < size) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

bool ReadsBackAsOneLine(std::string_view line) {
    // Two memchr scans: find_first_of tests each byte against the set, many times slower.
    return !line.empty() && std::memchr(line.data(), '\n', line.size()) == nullptr &&
           std::memchr(line.data(), '\r', line.size()) == nullptr;
}

void AppendCrLf(std::string& content, const std::vector<std::string>& lines, EmptyLines empty) {
    std::size_t size = content.size();
    for (const std::string& line : lines) {
        size += line.size() + 2;
    }
    content.reserve(size);
    for (const std::string& line : lines) {
        if (empty == EmptyLines::Skip && !ReadsBackAsOneLine(line)) {
            continue;
        }
        content.append(line);
        content.append("\r\n");
    }
}

std::string JoinCrLf(const std::vector<std::string>& lines, EmptyLines empty) {
    std::string content;
    AppendCrLf(content, lines, empty);
    return content;
}

} // namespace velocitor
