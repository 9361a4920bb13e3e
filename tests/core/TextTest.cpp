#include "core/HostEntry.h"
#include "core/LookupFailure.h"
#include "core/TextFile.h"
#include "core/VersionText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velocitor {
namespace {

TEST(VersionText, ProgramVersionAndTip) {
    EXPECT_EQ(VersionText::Program().Text(), "4.22");
    EXPECT_EQ(ProgramNameAndVersion(VersionText::Program()), "Velocitor 4.22");
    // Plain decimal, no leading zeros: 4.5 stays 4.5, not 4.05 or 4.50.
    EXPECT_EQ(VersionText(4, 5).Text(), "4.5");
    EXPECT_EQ(VersionText(10, 0).Text(), "10.0");
}

// Versions compare as text, by character code: not as numbers.
TEST(VersionText, ComparesOrdinally) {
    const VersionText current("4.22");
    const struct {
        const char* other;
        bool greater;
    } cases[] = {
        {"4.22", false}, {"4.3", true},   {"4.100", false}, {"10.0", false},
        {"4.2", false},  {"4.22a", true}, {"4.22A", true},  {"5", true},
        {"", false},     {"\xE9", true}, // a byte above 127 is greater, not negative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(VersionText(c.other) > current, c.greater);
    }
    EXPECT_TRUE(VersionText("4.22a") > VersionText("4.22A")) << "letter case counts";
    EXPECT_EQ(VersionText("4.22"), current);
}

// What each caller of ResolveHost takes as a failed lookup.
TEST(LookupFailed, EachCallerHasItsOwnTest) {
    const std::string name = "www.example";
    const struct {
        LookupCaller caller;
        bool empty, zero, sameAsName, address;
    } cases[] = {
        {LookupCaller::AddModify, false, false, false, false},
        {LookupCaller::SiteListVerify, true, true, false, false},
        {LookupCaller::VerifyAllRun, true, true, false, false},
        {LookupCaller::BookmarkImport, false, true, true, false},
        {LookupCaller::FavoritesImport, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.caller));
        EXPECT_EQ(LookupFailed(c.caller, "", name), c.empty);
        EXPECT_EQ(LookupFailed(c.caller, "0.0.0.0", name), c.zero);
        EXPECT_EQ(LookupFailed(c.caller, name, name), c.sameAsName);
        EXPECT_EQ(LookupFailed(c.caller, "192.0.2.1", name), c.address);
    }
}

TEST(TextFile, SplitsEveryLineEndAndWritesCrLf) {
    const std::vector<std::string_view> split = SplitLines("a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_EQ(split, (std::vector<std::string_view>{"a", "b", "c", "d", "", "e"}));
    EXPECT_TRUE(SplitLines("").empty());
    EXPECT_EQ(SplitLines("x\r\n").size(), 1u) << "a final line end starts no line";

    EXPECT_EQ(JoinCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(JoinCrLf({"a", "", "b"}, EmptyLines::Skip), "a\r\nb\r\n");
    std::string content = "x\r\n";
    AppendCrLf(content, {"y"});
    EXPECT_EQ(content, "x\r\ny\r\n");
}

// Lines that would not read back as themselves are left out, and their places told, whether
// they are only empty ones or hold a CR or LF anywhere; what the content held before stays.
TEST(TextFile, AppendWithSkipLeavesOutAndNamesWhatWouldNotReadBack) {
    const struct {
        std::vector<std::string> lines;
        std::string appended;
        std::vector<std::size_t> skipped;
    } cases[] = {
        {{"a", "b"}, "a\r\nb\r\n", {}},          {{"", "a", "", "b"}, "a\r\nb\r\n", {0, 2}},
        {{"a", "b\nc", "d"}, "a\r\nd\r\n", {1}}, {{"a\r", "", "b", "c\r\nd"}, "b\r\n", {0, 1, 3}},
        {{"\r\n", "x"}, "x\r\n", {0}},
    };
    for (const auto& c : cases) {
        std::string content = "kept\r\n";
        std::vector<std::size_t> skipped;
        AppendCrLf(content, c.lines, EmptyLines::Skip, &skipped);
        EXPECT_EQ(content, "kept\r\n" + c.appended) << c.appended;
        EXPECT_EQ(skipped, c.skipped) << c.appended;
    }
}

// The lines are copied first and what was copied is searched once for CR and LF, sixteen
// bytes at a time, in rounds: a line end in any line of a long list, in a full block or in the
// last few bytes, sends the lines through the check one by one; bytes near CR and LF do not.
TEST(TextFile, ALineEndInAnyLineOfALongListIsLeftOut) {
    const std::vector<std::string> clean(3000, std::string("abcdefghijklm\x8d\x0b"));
    const std::string cleanText = JoinCrLf(clean);
    std::string content;
    std::vector<std::size_t> skipped;
    AppendCrLf(content, clean, EmptyLines::Skip, &skipped);
    EXPECT_EQ(content, cleanText);
    EXPECT_TRUE(skipped.empty());
    for (const std::size_t at : {std::size_t{0}, std::size_t{255}, std::size_t{1500},
                                 std::size_t{2998}, std::size_t{2999}}) {
        for (const char end : {'\r', '\n'}) {
            std::vector<std::string> lines = clean;
            lines[at][at % 15] = end;
            std::vector<std::size_t> leftOut;
            std::string written;
            AppendCrLf(written, lines, EmptyLines::Skip, &leftOut);
            EXPECT_EQ(leftOut, std::vector<std::size_t>{at}) << at;
            EXPECT_EQ(written.size(), cleanText.size() - 17) << at;
        }
    }
}

// A kept buffer is written over from the given place: what it held before that place stays,
// and nothing of its old end is left behind, longer or shorter.
TEST(TextFile, WritingFromAPlaceReplacesTheRestOfTheBuffer) {
    for (const std::string& before :
         {std::string("kept\r\n") + std::string(500, 'x'), std::string("kept\r\n")}) {
        std::string content = before;
        std::vector<std::size_t> skipped;
        WriteCrLfFrom(content, 6, {"a", "", "b"}, EmptyLines::Skip, &skipped);
        EXPECT_EQ(content, "kept\r\na\r\nb\r\n");
        EXPECT_EQ(skipped, std::vector<std::size_t>{1});
    }
}

// The check runs eight bytes at a time on short lines and by memchr on long ones: a CR or LF
// at any place of any length is found, and the bytes that differ from them by one bit only
// (the high bit, or a neighbour) are not taken for them.
TEST(TextFile, LineEndAnywhereInALineIsFound) {
    for (std::size_t length = 1; length <= 80; ++length) {
        for (const char near : {'\x8a', '\x8d', '\x0b', '\x0c', '\x0e', '\x09', '\x2a'}) {
            const std::string line(length, near);
            EXPECT_TRUE(ReadsBackAsOneLine(line)) << length << " " << int(near);
        }
        for (std::size_t at = 0; at < length; ++at) {
            for (const char end : {'\r', '\n'}) {
                std::string line(length, 'x');
                line[at] = end;
                EXPECT_FALSE(ReadsBackAsOneLine(line)) << length << " " << at << " " << int(end);
            }
        }
    }
    EXPECT_FALSE(ReadsBackAsOneLine(""));
}

TEST(TextFile, SplitsRunsOfMixedLineEnds) {
    const struct {
        std::string text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"a\nb", {"a", "b"}}, {"a\rb\r", {"a", "b"}},
        {"\n\n", {"", ""}},   {"a\r\rb\n\rc", {"a", "", "b", "", "c"}},
        {"\r\n\r", {"", ""}}, {std::string(70000, 'x') + "\r\ny", {std::string_view(), "y"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string_view> expected = c.lines;
        if (c.text.size() > 1000) {
            expected[0] = std::string_view(c.text).substr(0, 70000);
        }
        EXPECT_EQ(SplitLines(c.text), expected) << c.text.substr(0, 20);
    }
}

// Lines are looked for sixteen bytes at a time, then by memchr past their first 64 bytes: a
// line end at any place, in any mix, splits as a byte-by-byte reading does. The texts mix short
// and long lines (up to 300 bytes), lone CRs and LFs, CR LF pairs across every boundary, and
// bytes that differ from CR or LF by one bit.
TEST(TextFile, SplitsAtEveryPlaceAsAByteByByteReadingDoes) {
    const auto byteByByte = [](std::string_view text) {
        std::vector<std::string_view> lines;
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                lines.push_back(text.substr(start, i - start));
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                    ++i;
                }
                start = i + 1;
            }
        }
        if (start < text.size()) {
            lines.push_back(text.substr(start));
        }
        return lines;
    };
    std::uint32_t state = 12345;
    const auto next = [&state] { return (state = state * 1103515245U + 12345U) >> 16; };
    const char ends[][3] = {"\r\n", "\n", "\r", "\r\r", "\n\r"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        while (text.size() < 3000) {
            const std::size_t length = next() % 4 == 0 ? next() % 300 : next() % 40;
            for (std::size_t i = 0; i < length; ++i) {
                text += "ab\x8a\x8d\x0b\x0c z"[next() % 8];
            }
            text += ends[next() % 5];
        }
        text.resize(text.size() - next() % 3);
        ASSERT_EQ(SplitLines(text), byteByByte(text)) << "round " << round;
    }
}

} // namespace
TEST(HostEntry, ControlCharactersInANameAreFound) {
    const std::pair<const char*, bool> cases[] = {
        {"www.example.com", false},
        {"a name with spaces", false},
        {"\xc3\xbc.test", false},
        {"em\xe2\x80\x94"
         "dash.test",
         false},
        {"x.test\n6.6.6.6 b", true},
        {"x.test\r", true},
        {"tab\there", true},
        {"del\x7f", true},
        {"nel\xc2\x85", true},
        {"line\xe2\x80\xa8sep", true},
        {"para\xe2\x80\xa9sep", true},
    };
    for (const auto& [text, holds] : cases) {
        EXPECT_EQ(HoldsControlCharacter(text), holds) << text;
    }
}

} // namespace velocitor
