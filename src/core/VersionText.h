#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace velocitor {

// A version as text: major, ".", minor, in decimal without leading zeros ("4.22"), or the
// text an update note gives. Versions compare as text, by character code with letter case
// counting, a prefix before the longer text: "4.3" > "4.22", "4.100" < "4.22", "4.2" < "4.22".
class VersionText {
public:
    explicit VersionText(std::string text) : text_(std::move(text)) {}
    VersionText(int major, int minor);
    // The program's own version, from the project's version.
    static VersionText Program();

    const std::string& Text() const { return text_; }

    std::strong_ordering operator<=>(const VersionText& other) const;
    bool operator==(const VersionText& other) const { return text_ == other.text_; }

private:
    std::string text_;
};

// Ordinal comparison of two texts: byte by byte as unsigned character codes.
std::strong_ordering CompareOrdinal(std::string_view a, std::string_view b);

// "Velocitor " followed by the version text: the notification icon's tip and the About
// caption.
std::string ProgramNameAndVersion(const VersionText& version);

} // namespace velocitor
