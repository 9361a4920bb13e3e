/*
 * Opens a page twice with a browser that cannot start and checks that each try ends in one message
 * box, records no launch and leaves nothing on drive C:.
 */
#include "help/WebPageFixture.h"

namespace velocitor {

// HTML files are associated with a browser that cannot be started.
TEST_F(WebPageTest, ABrowserThatCannotStartIsToldAndTheLinkWorksAgain) {
    // Boxes pile up, so the count equals the number of tries.
    for (int click = 1; click <= 2; ++click) {
        boxes.Answer(MbResult::Ok);
        opener.OpenWebPage("http://www.example.org/");
        ASSERT_EQ(boxes.Boxes().size(), static_cast<std::size_t>(click));
        const auto& box = boxes.Boxes().back();
        EXPECT_EQ(box.text, "Web Page not Opened");
        EXPECT_EQ(box.flags, Mb::OkOnly | Mb::Exclamation);
        EXPECT_EQ(box.title, "URL Failed");
        EXPECT_TRUE(DriveCFiles().empty());
    }
    EXPECT_TRUE(InstalledBrowser().Launches().empty());
}

} // namespace velocitor
