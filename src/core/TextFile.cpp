#include "core/TextFile.h"

#include <cstring>

namespace velocitor {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 24 + 1);
    const char* const end = text.data() + text.size();
    const char* p = text.data();
    // memchr runs over long lines (a bookmark file's icon data) far faster than a loop of
    // compares. The next LF is kept between lines, so that a file of lone CRs is not searched
    // to its end again for every line.
    const char* lf = nullptr;
    while (p < end) {
        if (lf == nullptr || lf < p) {
            lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (lf == nullptr) {
                lf = end;
            }
        }
        const auto* cr =
            static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(lf - p)));
        const char* stop = cr != nullptr ? cr : lf;
        lines.emplace_back(p, static_cast<std::size_t>(stop - p));
        if (stop == end) {
            break;
        }
        p = (cr != nullptr && cr + 1 < end && cr[1] == '\n') ? cr + 2 : stop + 1;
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
