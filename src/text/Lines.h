#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velocitor {

// The first CR or LF from p on, or end. A line of a hosts file is short: sixteen bytes are
// looked at a time, with the compiler's vector type; past the first 64, two memchr scans (a
// bookmark file's icon data runs to thousands of bytes) are faster; nextLf is theirs to keep
// between the lines of one text (null at its start).
inline const char* FindLineEnd(const char* p, const char* end, const char*& nextLf) {
    if constexpr (std::endian::native == std::endian::little) {
        using Bytes = signed char __attribute__((vector_size(16)));
        const Bytes cr = Bytes{} + '\r';
        const Bytes lf = Bytes{} + '\n';
        for (int block = 0; block < 4 && end - p >= 16; ++block, p += 16) {
            Bytes bytes;
            std::memcpy(&bytes, p, sizeof bytes);
            const Bytes hits = (bytes == cr) | (bytes == lf);
            std::uint64_t halves[2];
            std::memcpy(halves, &hits, sizeof halves);
            if (halves[0] != 0) {
                return p + (__builtin_ctzll(halves[0]) >> 3);
            }
            if (halves[1] != 0) {
                return p + 8 + (__builtin_ctzll(halves[1]) >> 3);
            }
        }
        if (end - p < 16) {
            while (p < end && *p != '\r' && *p != '\n') {
                ++p;
            }
            return p;
        }
    }
    // The next LF is kept between lines, so that a file of lone CRs is not searched to its end
    // again for every line.
    if (nextLf == nullptr || nextLf < p) {
        nextLf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (nextLf == nullptr) {
            nextLf = end;
        }
    }
    const auto* cr =
        static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(nextLf - p)));
    return cr != nullptr ? cr : nextLf;
}

// Text files are read line by line (CR LF, LF or a lone CR ends a line; the end is not kept;
// a final line end starts no further line) and written with CR LF after each line.
// ForEachLine calls onLine with each line in turn.
template <typename OnLine> void ForEachLine(std::string_view text, OnLine&& onLine) {
    const char* const end = text.data() + text.size();
    const char* p = text.data();
    const char* nextLf = nullptr;
    while (p < end) {
        const char* stop = FindLineEnd(p, end, nextLf);
        onLine(std::string_view(p, static_cast<std::size_t>(stop - p)));
        if (stop == end) {
            break;
        }
        p = (*stop == '\r' && stop + 1 < end && stop[1] == '\n') ? stop + 2 : stop + 1;
    }
}

} // namespace velocitor
