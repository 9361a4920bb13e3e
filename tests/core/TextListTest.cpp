#include "core/TextList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velocitor {
namespace {

struct SortCase {
    const char* name;
    std::vector<std::string> added;
    std::vector<std::string> expected;
};
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

class SortedOrder : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortedOrder, OneByOneAndInBulkGiveTheSameOrder) {
    const SortCase& c = GetParam();
    TextList single(true);
    for (const auto& item : c.added) {
        ASSERT_TRUE(single.AddItem(item));
    }
    EXPECT_EQ(single.Items(), c.expected);

    TextList bulk(true);
    EXPECT_EQ(bulk.AddItems(c.added), c.added.size());
    EXPECT_EQ(bulk.Items(), c.expected);

    // Bulk onto a list that already holds the first half.
    TextList mixed(true);
    const std::size_t half = c.added.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
        mixed.AddItem(c.added[i]);
    }
    const std::vector<std::string> rest(c.added.begin() + static_cast<long>(half), c.added.end());
    mixed.AddItems(rest);
    EXPECT_EQ(mixed.Items(), c.expected);

    // With the cursor on each item of the first half, it ends where adding one by one leaves it.
    for (int16_t cursor = 0; cursor < static_cast<int16_t>(half); ++cursor) {
        TextList oneByOne(true);
        TextList inBulk(true);
        for (std::size_t i = 0; i < half; ++i) {
            oneByOne.AddItem(c.added[i]);
            inBulk.AddItem(c.added[i]);
        }
        oneByOne.SetListIndex(cursor);
        inBulk.SetListIndex(cursor);
        for (const auto& item : rest) {
            oneByOne.AddItem(item);
        }
        inBulk.AddItems(rest);
        EXPECT_EQ(inBulk.Items(), c.expected);
        EXPECT_EQ(inBulk.ListIndex(), oneByOne.ListIndex()) << "cursor " << cursor;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortedOrder,
    ::testing::Values(
        SortCase{"HashBeforeDigits",
                 {"127.0.0.1 localhost", "# You may", "1.2.3.4 a", "# Velocitor"},
                 {"# Velocitor", "# You may", "1.2.3.4 a", "127.0.0.1 localhost"}},
        SortCase{"AddressesAsText",
                 {"13.1.1.1 c", "127.0.0.1 localhost", "100.1.1.1 b", "10.1.1.1 a", "2.2.2.2 d"},
                 {"10.1.1.1 a", "100.1.1.1 b", "127.0.0.1 localhost", "13.1.1.1 c", "2.2.2.2 d"}},
        SortCase{"IgnoresCase", {"b", "C", "a", "B2"}, {"a", "b", "B2", "C"}},
        SortCase{"EqualItemsKeepAddOrder",
                 {"x ALPHA", "y", "X alpha", "x Alpha", "a"},
                 {"a", "x ALPHA", "X alpha", "x Alpha", "y"}},
        SortCase{"EqualsOfTheCursorItem",
                 {"m", "b", "y", "M", "a", "m", "z", "B", "n"},
                 {"a", "b", "B", "m", "M", "m", "n", "y", "z"}},
        SortCase{"PrefixFirst", {"abc", "ab", "ABCD", "a"}, {"a", "ab", "abc", "ABCD"}},
        // Case folding is ASCII only: bytes above 127 compare by value, after all of ASCII.
        SortCase{"HighBytesAfterAscii",
                 {"\xc3\xa9t\xc3\xa9", "zeta", "Zz"},
                 {"zeta", "Zz", "\xc3\xa9t\xc3\xa9"}},
        SortCase{"UnderscoreBetweenUpperAndLower",
                 // Folding to lower case puts "_" (95) before letters (97..).
                 {"ab", "a_", "aB", "A["},
                 {"A[", "a_", "ab", "aB"}},
        // The bulk sort orders by the first eight bytes first: items alike there, and items
        // that end within them, must still come out as one by one.
        SortCase{"AlikeInTheFirstEightBytes",
                 {"10.0.0.1 beta", "10.0.0.1 Alpha", "10.0.0.10 a", "10.0.0.1", "10.0.0.1 ALPHA",
                  "10.0.0.1 alphA.example", "10.0.0.1 alpha"},
                 {"10.0.0.1", "10.0.0.1 Alpha", "10.0.0.1 ALPHA", "10.0.0.1 alpha",
                  "10.0.0.1 alphA.example", "10.0.0.1 beta", "10.0.0.10 a"}},
        SortCase{"ZeroBytesWithinTheFirstEight",
                 {std::string("a\0b", 3), "A", std::string("a\0", 2), "a"},
                 {"A", "a", std::string("a\0", 2), std::string("a\0b", 3)}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

// Thousands of items, many equal but for letter case (whose order shows the stability), in
// bulk against a plain stable sort: the bulk sort at a file's scale.
TEST(TextList, BulkSortOfAFileMatchesAStableSort) {
    std::mt19937 random(7);
    std::vector<std::string> items;
    for (int i = 0; i < 5000; ++i) {
        std::string item = std::to_string(random() % 40) + "." + std::to_string(random() % 3) +
                           " host" + std::to_string(random() % 50);
        for (char& c : item) {
            if (random() % 2 == 0) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        items.push_back(item);
    }
    std::vector<std::string> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return CompareNoCase(a, b) < 0; });
    TextList list(true);
    ASSERT_EQ(list.AddItems(items), items.size());
    EXPECT_EQ(list.Items(), expected);
}

// A replaced item lands where RemoveItem then AddItem put it, the cursor too: every place of
// the old item, new items that sort before, after and among equals (letter case differing),
// with the cursor before, on and after each place, in sorted and unsorted lists.
TEST(TextList, ReplacingAnItemIsRemovingItAndAddingTheNewOne) {
    const std::vector<std::string> items = {"a", "B", "b", "b", "c", "C", "d", "f"};
    for (const bool sorted : {true, false}) {
        for (const char* added : {"0", "a", "A", "b", "bb", "C", "e", "F", "z"}) {
            for (int16_t index = 0; index < static_cast<int16_t>(items.size()); ++index) {
                for (int16_t cursor = -1; cursor < static_cast<int16_t>(items.size()); ++cursor) {
                    TextList expected(sorted);
                    expected.AddItems(items);
                    TextList replaced(sorted);
                    replaced.AddItems(items);
                    expected.SetListIndex(cursor);
                    replaced.SetListIndex(cursor);
                    expected.RemoveItem(index);
                    expected.AddItem(added);
                    replaced.ReplaceItem(index, added);
                    const std::string what = std::string(added) + " at " + std::to_string(index) +
                                             ", cursor " + std::to_string(cursor);
                    ASSERT_EQ(replaced.Items(), expected.Items()) << what;
                    ASSERT_EQ(replaced.ListIndex(), expected.ListIndex()) << what;
                }
            }
        }
    }
    TextList list(true);
    EXPECT_THROW(list.ReplaceItem(0, "a"), std::out_of_range);
}

TEST(TextList, UnsortedListKeepsAddOrder) {
    TextList list(false);
    list.AddItems({"b", "a"});
    list.AddItem("C");
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"b", "a", "C"}));
}

TEST(TextList, CursorFollowsItsItem) {
    TextList list(true);
    list.AddItems({"b", "d", "f"});
    EXPECT_EQ(list.ListIndex(), -1);
    list.SetListIndex(1); // "d"
    list.AddItem("a");
    EXPECT_EQ(list.ListIndex(), 2);
    list.AddItem("e");
    EXPECT_EQ(list.ListIndex(), 2);
    list.AddItems({"c", "c2", "z"});
    EXPECT_EQ(list.List(list.ListIndex()), "d");
    list.RemoveItem(0);
    EXPECT_EQ(list.List(list.ListIndex()), "d");
    list.RemoveItem(list.ListIndex());
    EXPECT_EQ(list.ListIndex(), -1);
    list.SetListIndex(2);
    list.Clear();
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.ListCount(), 0);
}

TEST(TextList, BadIndicesThrow) {
    TextList list(true);
    EXPECT_THROW(list.SetListIndex(0), std::out_of_range);
    list.AddItem("a");
    EXPECT_NO_THROW(list.SetListIndex(0));
    EXPECT_NO_THROW(list.SetListIndex(-1));
    EXPECT_THROW(list.SetListIndex(1), std::out_of_range);
    EXPECT_THROW(list.SetListIndex(-2), std::out_of_range);
    EXPECT_THROW(list.List(1), std::out_of_range);
    EXPECT_THROW(list.RemoveItem(-1), std::out_of_range);
}

TEST(TextList, HoldsAtMost32767Items) {
    std::vector<std::string> items;
    for (int i = 0; i < 32770; ++i) {
        items.push_back("item " + std::to_string(32770 - i));
    }
    TextList list(true);
    EXPECT_EQ(list.AddItems(items), 32767u);
    EXPECT_EQ(list.ListCount(), 32767);
    EXPECT_FALSE(list.AddItem("another"));
    EXPECT_EQ(list.AddItems({"more"}), 0u);
    EXPECT_EQ(list.ListCount(), TextList::MaxItems);
    // The items that made it in are the first ones offered.
    EXPECT_EQ(list.List(0), "item 10");
    list.SetListIndex(32766);
    EXPECT_EQ(list.ListIndex(), 32766);
}

// A list holding the items packed in the text of a file as the program writes it.
std::string WrittenText(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += item + "\r\n";
    }
    return text;
}

void AdoptWritten(TextList& list, const std::vector<std::string>& sortedItems) {
    std::string text;
    std::vector<TextList::Span> spans;
    for (const std::string& item : sortedItems) {
        spans.push_back(
            {static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(item.size())});
        text += item + "\r\n";
    }
    list.AdoptLines(text, spans);
}

// Random changes of a packed list against the same changes of a list of strings: the same
// places and cursor at every step, the same items seen through View (which keeps them
// packed), and a text that stays what saving the items writes.
TEST(TextList, PackedItemsChangeAsStringItemsDo) {
    std::mt19937 random(11);
    const auto randomItem = [&random] {
        std::string item = std::to_string(random() % 20) + " Host" + std::to_string(random() % 9);
        if (random() % 3 == 0) {
            item[item.size() - 2] = 'h'; // equal to others but for letter case
        }
        return item;
    };
    for (const bool sorted : {true, false}) {
        for (int round = 0; round < 20; ++round) {
            TextList strings(sorted);
            for (int i = 0; i < 30; ++i) {
                strings.AddItem(randomItem());
            }
            TextList packed(sorted);
            AdoptWritten(packed, strings.Items());
            for (int step = 0; step < 80; ++step) {
                const int16_t count = strings.ListCount();
                const auto index = static_cast<int16_t>(count == 0 ? 0 : random() % count);
                const std::string item = randomItem();
                const std::string what = "round " + std::to_string(round) + ", step " +
                                         std::to_string(step) + ": " + item;
                switch (count == 0 ? 1 : random() % 4) {
                case 0:
                    ASSERT_EQ(packed.ReplaceItem(index, item), strings.ReplaceItem(index, item))
                        << what;
                    break;
                case 1:
                    ASSERT_EQ(packed.PlaceItem(item), strings.PlaceItem(item)) << what;
                    break;
                case 2:
                    packed.RemoveItem(index);
                    strings.RemoveItem(index);
                    break;
                default:
                    packed.SetListIndex(static_cast<int16_t>(index - 1));
                    strings.SetListIndex(static_cast<int16_t>(index - 1));
                    break;
                }
                ASSERT_EQ(packed.ListCount(), strings.ListCount()) << what;
                ASSERT_EQ(packed.ListIndex(), strings.ListIndex()) << what;
                for (int16_t i = 0; i < strings.ListCount(); ++i) {
                    ASSERT_EQ(packed.View(i), strings.List(i)) << what << ", item " << i;
                }
                ASSERT_NE(packed.Written(), nullptr) << what;
                ASSERT_EQ(*packed.Written(), WrittenText(strings.Items())) << what;
            }
            // As strings, the items are the same.
            EXPECT_EQ(packed.Items(), strings.Items());
            EXPECT_EQ(packed.Written(), nullptr);
        }
    }
}

// Packed items become strings where the text could no longer be saved as it is, or where a
// reader needs them as strings; changes and the version go on as before.
TEST(TextList, PackedItemsBecomeStringsWhenNeeded) {
    const std::vector<std::string> items = {"a", "b", "c"};
    for (const char* item : {"", "b\rx", "b\nx"}) {
        TextList list(true);
        AdoptWritten(list, items);
        ASSERT_NE(list.Written(), nullptr);
        const std::uint64_t version = list.Version();
        EXPECT_EQ(list.ReplaceItem(1, item), std::string(item).empty() ? 0 : 1);
        EXPECT_EQ(list.Written(), nullptr) << "the text would not read back as the list";
        EXPECT_GT(list.Version(), version);
        EXPECT_EQ(list.ListCount(), 3);
    }
    TextList list(true);
    AdoptWritten(list, items);
    EXPECT_EQ(list.List(2), "c");
    EXPECT_EQ(list.Written(), nullptr);
    TextList added(true);
    AdoptWritten(added, items);
    EXPECT_EQ(added.AddItems({"B", "0"}), 2u);
    EXPECT_EQ(added.Items(), (std::vector<std::string>{"0", "a", "b", "B", "c"}));
    TextList cleared(true);
    AdoptWritten(cleared, items);
    cleared.Clear();
    EXPECT_EQ(cleared.ListCount(), 0);
    EXPECT_TRUE(cleared.Items().empty());
    TextList released(true);
    AdoptWritten(released, items);
    EXPECT_EQ(released.ReleaseItems(), items);
    EXPECT_EQ(released.ListCount(), 0);
    EXPECT_EQ(released.Written(), nullptr);
}

// A full list of packed items refuses another item, and a replace still moves one.
TEST(TextList, FullPackedListRefusesAnotherItem) {
    std::vector<std::string> items;
    for (int i = 0; i < TextList::MaxItems; ++i) {
        items.push_back("item " + std::to_string(i));
    }
    TextList sorted(true);
    sorted.AddItems(items);
    TextList list(true);
    AdoptWritten(list, sorted.Items());
    EXPECT_EQ(list.ListCount(), TextList::MaxItems);
    EXPECT_EQ(list.PlaceItem("another"), -1);
    EXPECT_EQ(list.ReplaceItem(0, "item 99999"), TextList::MaxItems - 1);
    EXPECT_EQ(list.View(TextList::MaxItems - 1), "item 99999");
    EXPECT_NE(list.Written(), nullptr);
}

} // namespace
} // namespace velocitor
