#include "support/ScriptedMessageBox.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace velocitor {
namespace {

TEST(ScriptedMessageBoxTest, RecordsBoxesAndAnswersInOrder) {
    ScriptedMessageBox boxes;
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    std::vector<std::string> seenByHook;
    boxes.OnShow([&](const ScriptedMessageBox::Box& box) { seenByHook.push_back(box.text); });

    EXPECT_EQ(boxes.Show("first", Mb::YesNo + Mb::Question, ""), MbResult::Yes);
    EXPECT_EQ(boxes.Show("second", Mb::OkOnly, "T"), MbResult::Ok);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::YesNo + Mb::Question);
    EXPECT_EQ(boxes.Boxes()[1].title, "T");
    EXPECT_EQ(seenByHook, (std::vector<std::string>{"first", "second"}));
}

TEST(ScriptedMessageBoxTest, UnexpectedOrMissingBoxFailsTheTest) {
    int answer = 0;
    // The macro catches the failure raised inside the block, so that this test passes only if it
    // was reported.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedMessageBox boxes;
            answer = boxes.Show("surprise", Mb::YesNo, "");
        },
        "unexpected message box: \"surprise\"");
    // Even without a queued answer Show returns, here with No.
    EXPECT_EQ(answer, MbResult::No);
    // The unused answer is reported when boxes is destroyed, so its whole life lies inside the
    // block.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedMessageBox boxes;
            boxes.Answer(MbResult::Ok);
        },
        "never used");
}

} // namespace
} // namespace velocitor
