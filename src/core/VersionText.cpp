/*
 * Builds version texts and orders them by their bytes, so numbers inside a version are not
 * compared by value.
 */
#include "core/VersionText.h"

#include "Version.h"

#include <algorithm>

namespace velocitor {

VersionText::VersionText(int major, int minor)
    : text_(std::to_string(major) + "." + std::to_string(minor)) {}

VersionText VersionText::Program() {
    return VersionText(VersionMajor, VersionMinor);
}

std::strong_ordering VersionText::operator<=>(const VersionText& other) const {
    return CompareOrdinal(text_, other.text_);
}

std::strong_ordering CompareOrdinal(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Plain char may be signed, which would sort bytes from 0x80 up before the ASCII letters.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x <=> y;
        }
    }
    // Reached when one text begins with the other, or both are equal.
    return a.size() <=> b.size();
}

std::string ProgramNameAndVersion(const VersionText& version) {
    return "Velocitor " + version.Text();
}

} // namespace velocitor
