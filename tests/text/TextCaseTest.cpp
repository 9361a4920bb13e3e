#include "text/TextCase.h"

#include <gtest/gtest.h>

namespace velocitor {
namespace {

TEST(TextCase, FoldsAsciiLettersOnly) {
    EXPECT_EQ(CompareNoCase("ABC", "abc"), 0);
    EXPECT_LT(CompareNoCase("ab", "ABC"), 0);
    EXPECT_GT(CompareNoCase("b", "A"), 0);
    // '_' lies between the upper and lower case letters: folding decides the order.
    EXPECT_GT(CompareNoCase("A", "_"), 0);
    EXPECT_TRUE(EqualNoCase("Hosts.", "HOSTS."));
    EXPECT_FALSE(EqualNoCase("\xC9", "\xE9")) << "no letters outside ASCII";
    EXPECT_EQ(LowerCase("Paths/DriveC"), "paths/drivec");
    EXPECT_EQ(Capitalised("permission denied"), "Permission denied");
    EXPECT_EQ(Capitalised(""), "");
}

} // namespace
} // namespace velocitor
