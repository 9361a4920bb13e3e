/*
 * Covers the case of no browser for HTML files: the opener must say so and leave no probe file,
 * and the shell must report the right result for each kind of lookup.
 */
#include "help/WebPageFixture.h"

#include <sys/stat.h>

namespace velocitor {

// Nothing is associated with HTML files.
TEST_F(WebPageTest, NoAssociatedBrowserIsToldAndTheProbeFileGoes) {
    // Both passes must end in the same message. Boxes are kept across passes, so one is expected
    // after the first and two after the second.
    for (const bool readOnlyDriveC : {false, true}) {
        SCOPED_TRACE(readOnlyDriveC ? "read-only C:" : "writable C:");
        ASSERT_EQ(chmod(settings.driveC.c_str(), readOnlyDriveC ? 0555 : 0755), 0);
        boxes.Answer(MbResult::Ok);
        opener.OpenWebPage("http://www.example.org/");
        ASSERT_EQ(boxes.Boxes().size(), readOnlyDriveC ? 2u : 1u);
        const auto& box = boxes.Boxes().back();
        EXPECT_EQ(box.text, "Could not find associated Browser");
        EXPECT_EQ(box.flags, Mb::OkOnly | Mb::Exclamation);
        EXPECT_EQ(box.title, "Browser Not Found");
        EXPECT_TRUE(DriveCFiles().empty());
    }
}

TEST_F(WebPageTest, FindExecutableResults) {
    dir.Write("drive_c/page.htm", "<html></html>\n");
    // Filled with spaces so that any write by a failing lookup shows; the same buffer serves all
    // three calls.
    std::string result(255, ' ');
    EXPECT_EQ(shell.FindExecutableA("C:\\page.htm", nullptr, result), IShell::NoAssociation);
    EXPECT_EQ(shell.FindExecutableA("C:\\missing.htm", nullptr, result), IShell::FileNotFound);
    EXPECT_EQ(shell.FindExecutableForType("text/html", result), IShell::NoAssociation);
    EXPECT_EQ(result, std::string(255, ' ')) << "the buffer is left alone";
}

} // namespace velocitor
