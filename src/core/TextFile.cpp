#include "core/TextFile.h"

#include <cstdint>
#include <cstring>

namespace velocitor {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 24 + 1);
    ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}

namespace {

// Whether any byte of the eight is CR or LF: a zero byte of x ^ pattern is one of them.
bool HoldsLineEnd(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t cr = x ^ (ones * '\r');
    const std::uint64_t lf = x ^ (ones * '\n');
    return ((((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs) != 0;
}

} // namespace

bool ReadsBackAsOneLine(std::string_view line) {
    if (line.empty()) {
        return false;
    }
    // Long lines (a bookmark file's icon data): two memchr scans; find_first_of tests each
    // byte against the set, many times slower. A host entry is short, and is checked at
    // every save: eight bytes at a time beat two calls.
    if (line.size() > 64) {
        return std::memchr(line.data(), '\n', line.size()) == nullptr &&
               std::memchr(line.data(), '\r', line.size()) == nullptr;
    }
    const char* p = line.data();
    std::size_t left = line.size();
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, p, 8);
        if (HoldsLineEnd(x)) {
            return false;
        }
    }
    for (; left > 0; ++p, --left) {
        if (*p == '\n' || *p == '\r') {
            return false;
        }
    }
    return true;
}

void AppendCrLf(std::string& content, const std::vector<std::string>& lines, EmptyLines empty,
                std::vector<std::size_t>* skipped) {
    std::size_t size = content.size();
    for (const std::string& line : lines) {
        size += line.size() + 2;
    }
    // Copied into room made once: a save writes tens of thousands of short lines.
    const std::size_t start = content.size();
    content.resize(size);
    char* out = content.data() + start;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (empty == EmptyLines::Skip && !ReadsBackAsOneLine(line)) {
            if (skipped != nullptr) {
                skipped->push_back(i);
            }
            continue;
        }
        std::memcpy(out, line.data(), line.size());
        out += line.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    content.resize(static_cast<std::size_t>(out - content.data()));
}

std::string JoinCrLf(const std::vector<std::string>& lines, EmptyLines empty) {
    std::string content;
    AppendCrLf(content, lines, empty);
    return content;
}

} // namespace velocitor
