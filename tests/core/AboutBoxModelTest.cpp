/*
 * Checks the two models behind the about box without opening a window: the position of a strip
 * that scrolls in twips, and the license text made ready to show. The scroll tests call Tick by
 * hand, so the position depends on the number of calls and not on a clock. The license tests go
 * from line-end conversion through loading a file to cutting a long text down to one page, and the
 * page test builds its expected captions with the conversion checked before it.
 */
#include "core/AboutScroll.h"
#include "core/LicenseText.h"
#include "platform/PosixFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace velocitor {

TEST(AboutScroll, OnePassTakes1114TicksThenStartsAgainFromBelow) {
    AboutScroll scroll;
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(scroll.Top(), 3195);
        // The start position counts as a step: 1113 ticks of 20 twips lead from 3195 to -19065,
        // and the 1114th goes back to 3195 instead of on to -19085.
        for (int k = 1; k < 1114; ++k) {
            scroll.Tick();
            ASSERT_EQ(scroll.Top(), 3195 - 20 * k) << "tick " << k;
        }
        EXPECT_EQ(scroll.Top(), -19065);
        scroll.Tick();
    }
    EXPECT_EQ(scroll.Top(), 3195);
}

TEST(AboutScroll, PausedStripGoesOnFromWhereItStopped) {
    AboutScroll scroll;
    EXPECT_TRUE(scroll.Running());
    for (int k = 0; k < 7; ++k) {
        scroll.Tick();
    }
    scroll.ToggleRunning();
    EXPECT_FALSE(scroll.Running());
    // Seven ticks: 3195 - 7 * 20 = 3055. Toggling must leave the position alone, so the next tick
    // gives 3035.
    EXPECT_EQ(scroll.Top(), 3055);
    scroll.ToggleRunning();
    EXPECT_TRUE(scroll.Running());
    scroll.Tick();
    EXPECT_EQ(scroll.Top(), 3035);
    scroll.Stop();
    EXPECT_FALSE(scroll.Running());
}

TEST(AboutScroll, DrawnAtWholePixels) {
    AboutScroll scroll;
    EXPECT_EQ(scroll.TopPixels(15), 213);
    scroll.Tick(); // 3175 twips: 211.67 pixels
    EXPECT_EQ(scroll.TopPixels(15), 212);
    // One tick is already done, so these 1112 make 1113, the lowest position before the restart.
    for (int k = 1; k < 1113; ++k) {
        scroll.Tick();
    }
    EXPECT_EQ(scroll.TopPixels(15), -1271); // -19065 twips
    EXPECT_EQ(scroll.TopPixels(12), -1589); // at 120 dpi: -1588.75
}

TEST(LicenseCaption, EachLineFollowedByOneLineFeed) {
    const struct {
        const char* content;
        const char* caption;
    } cases[] = {
        {"A\r\n\r\nB\r\n", "A\n\nB\n"},
        {"A\n\nB", "A\n\nB\n"}, // LF line ends, no line end after the last line
        {"", ""},
        {"\r\n", "\n"},
        {"A\rB\r\n", "A\nB\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LicenseCaption(c.content), c.caption) << c.content;
    }
}

TEST(LicenseCaption, AMissingFileGivesOneLineNamingIt) {
    TempDir dir;
    PosixFileSystem fileSystem;
    const LicenseText missing =
        LoadLicense(fileSystem, dir.File("license.txt"), "/opt/velocitor/license.txt");
    EXPECT_EQ(missing.caption,
              "The license file /opt/velocitor/license.txt cannot be shown: it does not exist.\n");
    // A missing file is not a shortened one, so the flag stays false.
    EXPECT_FALSE(missing.leftOut);
    dir.Write("license.txt", "MIT License\n");
    EXPECT_EQ(LoadLicense(fileSystem, dir.File("license.txt"), "x").caption, "MIT License\n");
}

// A page of lines and bytes is kept whole; beyond it the file is cut at a line end.
TEST(LicenseCaption, APageAtMostAndWhetherMoreWasLeftOut) {
    const auto lines = [](std::size_t count, const std::string& line) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += line + "\r\n";
        }
        return text;
    };
    const std::string longLine(1000, 'x');
    const struct {
        std::string content;
        std::string caption;
        bool leftOut;
    } cases[] = {
        {lines(LicensePageLines, "a"), LicenseCaption(lines(LicensePageLines, "a")), false},
        {lines(LicensePageLines + 1, "a"), LicenseCaption(lines(LicensePageLines, "a")), true},
        {lines(16, longLine), LicenseCaption(lines(16, longLine)), false},
        {lines(17, longLine), LicenseCaption(lines(16, longLine)), true},
        {std::string(LicensePageBytes + 1, 'x'), "", true},
    };
    for (const auto& c : cases) {
        const LicenseText page = LicensePage(c.content);
        EXPECT_EQ(page.caption, c.caption) << c.content.size();
        EXPECT_EQ(page.leftOut, c.leftOut) << c.content.size();
    }
}

} // namespace velocitor
