#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

// Text files are read line by line (CR LF, LF or a lone CR ends a line; the end is not kept;
// a final line end starts no further line) and written with CR LF after each line.
// ForEachLine calls onLine with each line in turn; SplitLines collects them.
template <typename OnLine> void ForEachLine(std::string_view text, OnLine&& onLine) {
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
        onLine(std::string_view(p, static_cast<std::size_t>(stop - p)));
        if (stop == end) {
            break;
        }
        p = (cr != nullptr && cr + 1 < end && cr[1] == '\n') ? cr + 2 : stop + 1;
    }
}
std::vector<std::string_view> SplitLines(std::string_view text);

// True when the line, written with CR LF, is read back as this one line: it is not empty and
// holds no CR or LF (a pasted name can hold one, and would add a line of its own).
bool ReadsBackAsOneLine(std::string_view line);

// The lines as file content, each followed by CR LF. Skip leaves out the lines that would not
// read back as themselves: empty ones, and ones holding CR or LF.
enum class EmptyLines { Keep, Skip };
std::string JoinCrLf(const std::vector<std::string>& lines, EmptyLines empty = EmptyLines::Keep);
// Appends the lines to content as JoinCrLf does. With Skip, the indices of the lines left out
// go to skipped (ascending) when it is given.
void AppendCrLf(std::string& content, const std::vector<std::string>& lines,
                EmptyLines empty = EmptyLines::Keep, std::vector<std::size_t>* skipped = nullptr);
// The same, except that the lines replace what content holds from start on.
void WriteCrLfFrom(std::string& content, std::size_t start, const std::vector<std::string>& lines,
                   EmptyLines empty = EmptyLines::Keep,
                   std::vector<std::size_t>* skipped = nullptr);

} // namespace velocitor
