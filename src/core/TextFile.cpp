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
    // every edit: eight bytes at a time beat two calls.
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

namespace {

// How many bytes of the text are CR or LF, sixteen at a time (the compiler's vector type).
std::size_t CountLineEndBytes(const char* p, std::size_t n) {
    using Bytes = signed char __attribute__((vector_size(16)));
    const Bytes cr = Bytes{} + '\r';
    const Bytes lf = Bytes{} + '\n';
    std::size_t count = 0;
    while (n >= 16) {
        // Each lane counts down once per CR or LF (a compare gives -1), at most 127 blocks, so
        // that it cannot wrap; then the lanes are summed.
        Bytes lanes{};
        for (int block = 0; block < 127 && n >= 16; ++block, p += 16, n -= 16) {
            Bytes bytes;
            std::memcpy(&bytes, p, sizeof bytes);
            lanes += (bytes == cr) + (bytes == lf);
        }
        for (int lane = 0; lane < 16; ++lane) {
            count += static_cast<std::size_t>(-lanes[lane]);
        }
    }
    for (; n > 0; ++p, --n) {
        count += (*p == '\r' ? 1U : 0U) + (*p == '\n' ? 1U : 0U);
    }
    return count;
}

// Copies the lines with CR LF after each into out, which has room for all of them. With
// checkEach, a line that would not read back as one line is left out (its index goes to
// skipped); otherwise only empty lines are when skipEmpty is set. Returns the end of what
// was written and counts the lines written.
char* CopyLines(char* out, const std::vector<std::string>& lines, bool skipEmpty, bool checkEach,
                std::vector<std::size_t>* skipped, std::size_t& written) {
    written = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (checkEach ? !ReadsBackAsOneLine(line) : skipEmpty && line.empty()) {
            if (skipped != nullptr) {
                skipped->push_back(i);
            }
            continue;
        }
        std::memcpy(out, line.data(), line.size());
        out += line.size();
        *out++ = '\r';
        *out++ = '\n';
        ++written;
    }
    return out;
}

} // namespace

void WriteCrLfFrom(std::string& content, std::size_t start, const std::vector<std::string>& lines,
                   EmptyLines empty, std::vector<std::size_t>* skipped) {
    std::size_t size = start;
    for (const std::string& line : lines) {
        size += line.size() + 2;
    }
    // Copied into room made once: a save writes tens of thousands of short lines. A kept
    // buffer of about this size is only cut or grown at its end, not cleared and filled again.
    content.resize(size);
    const bool skip = empty == EmptyLines::Skip;
    const std::size_t skippedBefore = skipped != nullptr ? skipped->size() : 0;
    std::size_t written = 0;
    char* const first = content.data() + start;
    char* out = CopyLines(first, lines, skip, false, skipped, written);
    // A line that holds CR or LF is rare (a pasted name): one scan of what was written finds
    // whether there is any, far cheaper than a check of every short line. When there is, the
    // lines are written again, each checked.
    if (skip && CountLineEndBytes(first, static_cast<std::size_t>(out - first)) != 2 * written) {
        if (skipped != nullptr) {
            skipped->resize(skippedBefore);
        }
        out = CopyLines(first, lines, skip, true, skipped, written);
    }
    content.resize(static_cast<std::size_t>(out - content.data()));
}

void AppendCrLf(std::string& content, const std::vector<std::string>& lines, EmptyLines empty,
                std::vector<std::size_t>* skipped) {
    WriteCrLfFrom(content, content.size(), lines, empty, skipped);
}

std::string JoinCrLf(const std::vector<std::string>& lines, EmptyLines empty) {
    std::string content;
    AppendCrLf(content, lines, empty);
    return content;
}

} // namespace velocitor
