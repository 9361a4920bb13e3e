/*
 * Runs MatchesWildcard over a table of names and patterns, and prints the pair of a row that
 * fails.
 */
#include "text/Wildcard.h"

#include <gtest/gtest.h>

namespace velocitor {
namespace {

TEST(MatchesWildcard, MatchesAsWindowsDoes) {
    // The rows fix the edge cases: "*" may match nothing, "?" needs exactly one character, and
    // "*.*" accepts a name without a dot.
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"Example.url", "*.url", true}, {"EXAMPLE.URL", "*.url", true},
        {"a.url.txt", "*.url", false},  {"url", "*.url", false},
        {".url", "*.url", true},        {"x.urls", "*.url", false},
        {"noext", "*.*", true},         {"a.b.c", "*.*", true},
        {"abc", "a?c", true},           {"ac", "a?c", false},
        {"aXbXc", "a*b*c", true},       {"aXbX", "a*b*c", false},
        {"anything", "*", true},        {"", "*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
}

} // namespace
} // namespace velocitor
