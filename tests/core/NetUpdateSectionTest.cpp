#include "core/NetUpdateSection.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velocitor {
namespace {

const std::string W = "C:\\WINDOWS";
const std::string P = "Z:\\usr\\lib\\velocitor";
const std::string Rem = "REM Added by Velocitor NetUpdate";
const std::string Del =
    "if exist C:\\WINDOWS\\temp\\Velocitor.exe del Z:\\usr\\lib\\velocitor\\Velocitor.exe";
const std::string Move = "if exist C:\\WINDOWS\\temp\\Velocitor.exe move "
                         "C:\\WINDOWS\\temp\\Velocitor.exe Z:\\usr\\lib\\velocitor";
const std::string End = "REM End of NetUpdate Section.";

struct SectionCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
};
void PrintTo(const SectionCase& c, std::ostream* os) {
    *os << c.name;
}

class SectionInsert : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SectionInsert, GoesInFrontOfTheLastLineWithTheEndLineAfterIt) {
    EXPECT_EQ(InsertNetUpdateSection(GetParam().before, W, P), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SectionInsert,
    ::testing::Values(
        SectionCase{"ThreeLines", {"A", "B", "C"}, {"A", "B", Rem, Del, Move, "C", End}},
        SectionCase{"OneLine", {"@echo off"}, {Rem, Del, Move, "@echo off", End}},
        // No lines at all (a missing or empty file): the section and the end line.
        SectionCase{"NoLines", {}, {Rem, Del, Move, End}},
        SectionCase{
            "EmptyLinesKeepTheirPlaces", {"", "A", "", ""}, {"", "A", "", Rem, Del, Move, "", End}},
        // A second update: the new section goes in front of the earlier end line.
        SectionCase{"SecondSection",
                    {"A", Rem, Del, Move, "B", End},
                    {"A", Rem, Del, Move, "B", Rem, Del, Move, End, End}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SectionInsert, PathsAreWrittenAsTheyAre) {
    const auto lines =
        InsertNetUpdateSection({"A"}, "Z:\\home\\me\\My Windows", "C:\\Program Files\\Velo");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "if exist Z:\\home\\me\\My Windows\\temp\\Velocitor.exe del "
                        "C:\\Program Files\\Velo\\Velocitor.exe");
    EXPECT_EQ(lines[2], "if exist Z:\\home\\me\\My Windows\\temp\\Velocitor.exe move "
                        "Z:\\home\\me\\My Windows\\temp\\Velocitor.exe C:\\Program Files\\Velo");
}

} // namespace
} // namespace velocitor
