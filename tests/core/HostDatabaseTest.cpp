/*
 * Exercises loading, searching, saving and address lookup of the hosts database against a real
 * file in a fresh folder. LoadHostDatabase fills a sorted list from the file, and lines it does
 * not take in stay with the store. Saving writes the list and then those lines, and leaves list
 * and store as a fresh load of the file would. A test queues its answers in boxes before the call
 * that shows them and checks the boxes afterwards in the order shown. The save tests alter the
 * list directly through List(db).
 */
#include "CoreTestSupport.h"

#include "core/HostEntry.h"
#include "core/TextFile.h"
#include "core/WindowsDir.h"

#include <sys/stat.h>

#include <optional>
#include <stdexcept>

namespace velocitor::coretest {
namespace {

const std::string RecoverText =
    "Velocitor has detected an irregular line while loading the database. This could be caused "
    "by using another program to edit it or your computer has corrupted the file.\n\n"
    "You may be able to continue by pressing No. If Velocitor crashes, answer Yes to correct "
    "the problem.\n\n"
    "Create new Database?";

// Compares text, buttons and title together, so each test that meets the prompt pins the whole
// box.
void ExpectRecoveryPrompt(const ScriptedMessageBox::Box& box) {
    EXPECT_EQ(box.text, RecoverText);
    EXPECT_EQ(box.flags, Mb::YesNo | Mb::Question | Mb::DefaultButton1);
    EXPECT_EQ(box.title, "Create New Database?");
}

TEST_F(HostDatabaseTest, HostsFileIsInTheWindowsDirectory) {
    EXPECT_EQ(GetWindowsDir(paths), "C:\\WINDOWS");
    // In DOS naming the closing dot stands for an empty extension. On disk the file is plain
    // hosts, the name the fixture reads and writes.
    EXPECT_EQ(db.HostsFilePath(), "C:\\WINDOWS\\hosts.");
}

// The fresh folder has no hosts file yet, and a missing file brings up the same prompt as an
// irregular one. localhost is not found afterwards although its line is in the list, because the
// header's own lines are not entries.
TEST_F(HostDatabaseTest, FirstStartYesCreatesTheHeader) {
    boxes.Answer(MbResult::Yes);
    db.LoadHostDatabase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    ExpectRecoveryPrompt(boxes.Boxes()[0]);
    EXPECT_EQ(ReadHosts(), Lines(HeaderItems));
    EXPECT_EQ(db.Hosts().Items(), HeaderItems);
    EXPECT_EQ(db.Hosts().ListIndex(), -1);
    EXPECT_EQ(db.FindHostEntry("localhost"), -1);
}

TEST_F(HostDatabaseTest, FirstStartNoLeavesNothing) {
    boxes.Answer(MbResult::No);
    db.LoadHostDatabase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    ExpectRecoveryPrompt(boxes.Boxes()[0]);
    EXPECT_EQ(db.Hosts().ListCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(HostsFile()));
    EXPECT_EQ(db.FindHostEntry("localhost"), -1);
    // The search has run by now. With no item to stop on, it leaves the cursor at -1.
    EXPECT_EQ(db.Hosts().ListIndex(), -1);
}

// One file content and what loading makes of it. Lines are taken up to the first empty one;
// irregular says that such a line was met, and whatever follows it belongs in kept, which a case
// may omit when nothing does.
struct LineEndCase {
    const char* name;
    std::string content;
    std::vector<std::string> loaded; // after No when irregular
    bool irregular;
    std::vector<std::string> kept = {}; // not loaded, kept for the next save
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// its messages in place of the struct's raw bytes.
void PrintTo(const LineEndCase& c, std::ostream* os) {
    *os << c.name;
}

class LineEnds : public HostDatabaseTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEnds, SplitIntoLines) {
    const LineEndCase& c = GetParam();
    WriteHosts(c.content);
    // Answers are queued in the order the boxes come up: the recovery prompt first, then the note
    // about kept lines. An empty line at the very end brings up the prompt alone, since nothing
    // follows it.
    if (c.irregular) {
        boxes.Answer(MbResult::No);
    }
    if (!c.kept.empty()) {
        boxes.Answer(MbResult::Ok);
    }
    db.LoadHostDatabase();
    EXPECT_EQ(db.Hosts().Items(), c.loaded);
    EXPECT_EQ(store.UnloadedLines(), c.kept);
    ASSERT_EQ(boxes.Boxes().size(), (c.irregular ? 1u : 0u) + (c.kept.empty() ? 0u : 1u));
    if (c.irregular) {
        ExpectRecoveryPrompt(boxes.Boxes()[0]);
    }
    EXPECT_EQ(ReadHosts(), c.content) << "loading never changes the file";
}

// CR, LF and CR LF each end a line, and a CR directly before an LF forms one end with it. In
// CrThenCrLf the first CR ends "a" and the CR LF after it ends an empty line, so loading stops
// there and "b" is kept. In LfCr the two characters stand the other way round and make two ends,
// again with an empty line between them. An empty file has no line at all and brings up no prompt,
// unlike a missing file.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEnds,
    ::testing::Values(LineEndCase{"CrLf", "a\r\nb\r\n", {"a", "b"}, false},
                      LineEndCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}, false},
                      LineEndCase{"Lf", "a\nb\n", {"a", "b"}, false},
                      LineEndCase{"LoneCr", "a\rb\r", {"a", "b"}, false},
                      LineEndCase{"Mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}, false},
                      LineEndCase{"EmptyFile", "", {}, false},
                      LineEndCase{"SpacesOnlyLineIsNotEmpty", "a\r\n \r\n", {" ", "a"}, false},
                      LineEndCase{"TwoCrLfAtEnd", "a\r\n\r\n", {"a"}, true},
                      LineEndCase{"TwoLfAtEnd", "a\n\n", {"a"}, true},
                      LineEndCase{"CrThenCrLf", "a\r\r\nb\r\n", {"a"}, true, {"b"}},
                      LineEndCase{"LfCr", "a\n\rb", {"a"}, true, {"b"}},
                      LineEndCase{"EmptyFirstLine", "\r\na\r\n", {}, true, {"a"}},
                      LineEndCase{
                          "MiddleLineEmpty", "one\r\n\r\nthree\r\n", {"one"}, true, {"three"}}),
    [](const ::testing::TestParamInfo<LineEndCase>& info) { return info.param.name; });

// Yes gives up the old content entirely: neither the line before the gap nor the one after it
// survives, and nothing is kept for a later save.
TEST_F(HostDatabaseTest, IrregularLineYesRebuildsTheDatabase) {
    WriteHosts("one\r\n\r\nthree\r\n");
    boxes.Answer(MbResult::Yes);
    db.LoadHostDatabase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    ExpectRecoveryPrompt(boxes.Boxes()[0]);
    EXPECT_EQ(ReadHosts(), Lines(HeaderItems));
    EXPECT_EQ(db.Hosts().Items(), HeaderItems);
    EXPECT_TRUE(store.UnloadedLines().empty());
}

TEST_F(HostDatabaseTest, LoadSortsAndSaveWritesEveryLineBack) {
    const std::vector<std::string> lines = {
        "# Velocitor IP Database. DO NOT MODIFY!",
        "127.0.0.1 localhost",
        "# You may cause Velocitor to fail parsing this file!",
        "13.0.0.1 thirteen",
        "10.0.0.1\ttabbed",
        " emptyaddress",
        "0.0.0.0 Not.Resolved",
        "100.0.0.1 with inner  spaces ",
        "# another comment",
        "noSpaceAtAll",
    };
    // The file starts out with bare LF ends, while the save below ends each line with CR LF.
    std::string content;
    for (const auto& line : lines) {
        content += line + "\n";
    }
    WriteHosts(content);
    db.LoadHostDatabase();
    const std::vector<std::string> sorted = {
        " emptyaddress",
        "# another comment",
        "# Velocitor IP Database. DO NOT MODIFY!",
        "# You may cause Velocitor to fail parsing this file!",
        "0.0.0.0 Not.Resolved",
        "10.0.0.1\ttabbed",
        "100.0.0.1 with inner  spaces ",
        "127.0.0.1 localhost",
        "13.0.0.1 thirteen",
        "noSpaceAtAll",
    };
    EXPECT_EQ(db.Hosts().Items(), sorted);

    EXPECT_TRUE(Save(store, db));
    EXPECT_EQ(ReadHosts(), Lines(sorted));
    EXPECT_EQ(db.Hosts().Items(), sorted);
    EXPECT_EQ(db.Hosts().ListIndex(), -1);
    EXPECT_TRUE(boxes.Boxes().empty());
    // No temporary file may remain beside hosts after the save.
    EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(HostDatabaseTest, SaveSkipsEmptyItemsAndKeepsTheMode) {
    WriteHosts(Lines(HeaderItems));
    chmod(HostsFile().c_str(), 0640);
    db.LoadHostDatabase();
    // The two empty items sort to the front, so the cursor set to 1 rests on an item that the save
    // drops. The save has to bring it back to -1.
    List(db).AddItem("");
    List(db).AddItem("");
    List(db).AddItem("1.2.3.4 new");
    List(db).SetListIndex(1);
    EXPECT_TRUE(Save(store, db));
    // The new line lands before localhost because "1." sorts below "12".
    EXPECT_EQ(ReadHosts(), Lines({HeaderItems[0], HeaderItems[1], "1.2.3.4 new", HeaderItems[2]}));
    ExpectListIsTheFileReadBack();
    EXPECT_TRUE(boxes.Boxes().empty()) << "no empty line was written, so no prompt";
    struct stat st {};
    ASSERT_EQ(stat(HostsFile().c_str(), &st), 0);
    // The mask removes the file type, which st_mode also carries, and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(HostDatabaseTest, ItemsHoldingALineBreakAreNeverWritten) {
    // A pasted name can hold a line break: written out, it would add a line of its own.
    WriteHosts(Lines(HeaderItems));
    db.LoadHostDatabase();
    // One item for each form of line break, and one without any. An item with a break is dropped
    // whole, the part before the break included, and leaves the list as well as the file.
    for (const char* item : {"0.0.0.0 x.test\n6.6.6.6 bank.test", "0.0.0.0 y.test\r6.6.6.7 a.test",
                             "0.0.0.0 z.test\r\n6.6.6.8 b.test", "4.4.4.4 ok.test"}) {
        List(db).AddItem(item);
    }
    EXPECT_TRUE(Save(store, db));
    const std::vector<std::string> stored = {HeaderItems[0], HeaderItems[1], HeaderItems[2],
                                             "4.4.4.4 ok.test"};
    EXPECT_EQ(ReadHosts(), Lines(stored));
    EXPECT_EQ(db.Hosts().Items(), stored);
    EXPECT_TRUE(boxes.Boxes().empty());

    // The verify-all run writes its lines through the same rule.
    EXPECT_EQ(JoinCrLf({"1.1.1.1 p.test\n6.6.6.6 bank.test", "", "2.2.2.2 q", "3.3.3.3 r\r"},
                       EmptyLines::Skip),
              "2.2.2.2 q\r\n");
}

// A save puts in no header of its own, so the file stays empty.
TEST_F(HostDatabaseTest, SavingAnEmptyListWritesAnEmptyFile) {
    WriteHosts("");
    db.LoadHostDatabase();
    EXPECT_TRUE(Save(store, db));
    EXPECT_EQ(ReadHosts(), "");
    EXPECT_EQ(db.Hosts().ListCount(), 0);
    EXPECT_EQ(db.FindHostEntry("x"), -1);
}

struct FindCase {
    const char* name;
    std::vector<std::string> items; // in list order
    std::string wanted;
    // Position of the entry found, or -1. Header lines take up positions too, so with the usual
    // header in front the first entry is at 3.
    int16_t index;
    // The search moves the list's cursor: onto the entry when it finds one, onto the last item
    // when it does not, and to -1 in an empty list.
    int16_t cursorAfter;
};
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class Find : public HostDatabaseTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(Find, PassesOverTheHeaderLinesWhereverTheySort) {
    const FindCase& c = GetParam();
    // The items go straight into the sorted list, with no file involved. Should sorting move one,
    // the expected indexes would no longer fit, hence the check before the search.
    List(db).AddItems(c.items);
    ASSERT_EQ(db.Hosts().Items(), c.items) << "the case lists its items in sorted order";
    EXPECT_EQ(db.FindHostEntry(c.wanted), c.index);
    EXPECT_EQ(db.Hosts().ListIndex(), c.cursorAfter);
}

const std::vector<std::string> H = HeaderItems;
// Appends without sorting, so the extra lines must themselves sort after the localhost line, as
// those beginning with "20." or "50." do.
std::vector<std::string> With(std::vector<std::string> extra) {
    std::vector<std::string> items = H;
    items.insert(items.end(), extra.begin(), extra.end());
    return items;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Find,
    ::testing::Values(
        // The usual file: the header lines in front, results as they always were.
        FindCase{"Empty", {}, "a", -1, -1}, FindCase{"OnlyHeader", H, "localhost", -1, 2},
        FindCase{"Found", With({"20.1.2.3 alpha", "50.6.7.8 beta"}), "alpha", 3, 3},
        FindCase{"FoundLast", With({"20.1.2.3 alpha", "50.6.7.8 beta"}), "beta", 4, 4},
        FindCase{"NotFoundCursorOnLast", With({"20.1.2.3 alpha", "50.6.7.8 beta"}), "c", -1, 4},
        FindCase{"CaseSensitive", With({"20.1.2.3 alpha"}), "Alpha", -1, 3},
        FindCase{"NoTrimming", With({"20.1.2.3 alpha"}), "alpha ", -1, 3},
        FindCase{"TwoSpacesMeanLeadingSpace", With({"20.1.2.3  alpha"}), "alpha", -1, 3},
        FindCase{"TwoSpacesFoundWithTheSpace", With({"20.1.2.3  alpha"}), " alpha", 3, 3},
        FindCase{"LowerIndexOfTwo", With({"20.1.1.1 same", "20.2.2.2 same"}), "same", 3, 3},
        // Entries whose address sorts before "127." stand before the localhost line.
        FindCase{"TenBeforeLocalhost", {H[0], H[1], "10.0.0.1 ten", H[2]}, "ten", 2, 2},
        FindCase{"SeveralBeforeLocalhost",
                 {H[0], H[1], "1.1.1.1 one", "104.18.1.1 cdn", "126.3.3.3 aws", H[2], "8.8.8.8 b"},
                 "aws",
                 4,
                 4},
        FindCase{"EntryAfterLocalhostStillFound",
                 {H[0], H[1], "104.18.1.1 cdn", H[2], "8.8.8.8 b"},
                 "b",
                 4,
                 4},
        // A line with an empty address sorts first, before the header.
        FindCase{"EmptyAddress", {" bare", H[0], H[1], H[2]}, "bare", 0, 0},
        // No header at all: every line is an entry.
        FindCase{"NoHeaderFirst", {"1.1.1.1 a", "2.2.2.2 b"}, "a", 0, 0},
        FindCase{"NoHeaderLast", {"1.1.1.1 a", "2.2.2.2 b", "3.3.3.3 c"}, "c", 2, 2},
        FindCase{"NoHeaderMissing", {"1.1.1.1 a", "2.2.2.2 b"}, "x", -1, 1},
        // The name is all that follows the first space, spaces included.
        FindCase{"NameHoldingASpace", {"1.1.1.1 a b"}, "a b", 0, 0},
        FindCase{"TailAfterASecondSpaceIsNoName", {"1.1.1.1 a b"}, "b", -1, 0},
        FindCase{"LineWithoutASpaceIsAllName", {"1.1.1.1 a", "bare"}, "bare", 1, 1},
        FindCase{"LineEqualToANameWithASpace", {"a b"}, "a b", -1, 0},
        // Header lines out of place, or only some of them.
        FindCase{"OnlyLocalhostLine", {"10.0.0.1 ten", H[2], "20.0.0.1 twenty"}, "ten", 0, 0},
        FindCase{"CommentsBetweenHeaderLines",
                 {"# a note", H[0], H[1], "# zzz", H[2], "5.5.5.5 five"},
                 "zzz",
                 3,
                 3},
        // The header's own localhost line is never an entry, so it cannot be deleted.
        FindCase{
            "LocalhostLineIsNotAnEntry", {H[0], H[1], "10.0.0.1 ten", H[2]}, "localhost", -1, 3},
        FindCase{"LocalhostEntryOfItsOwn",
                 {H[0], H[1], H[2], "127.0.0.1 localhost", "localhost"},
                 "localhost",
                 3,
                 3},
        FindCase{"LineWithoutSpace", With({"localhost"}), "localhost", 3, 3},
        // A second copy of a header text is an entry like any other line.
        FindCase{"DuplicateHeaderCopyIsAnEntry",
                 {H[0], H[0], H[1], H[2]},
                 "Velocitor IP Database. DO NOT MODIFY!",
                 1,
                 1}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return info.param.name; });

TEST_F(HostDatabaseTest, AfterNoTheLinesThatWereNotLoadedAreKept) {
    const std::string content = Lines(HeaderItems) + "\r\n2.2.2.2 late\r\n\r\n1.1.1.1 later\r\n";
    WriteHosts(content);
    boxes.Answer(MbResult::No);
    boxes.Answer(MbResult::Ok);
    db.LoadHostDatabase();
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    ExpectRecoveryPrompt(boxes.Boxes()[0]);
    const auto& note = boxes.Boxes()[1];
    EXPECT_EQ(note.flags, Mb::OkOnly | Mb::Information);
    EXPECT_EQ(note.title, "");
    EXPECT_NE(note.text.find("C:\\WINDOWS\\hosts."), std::string::npos) << note.text;
    EXPECT_NE(note.text.find("not shown"), std::string::npos) << note.text;
    EXPECT_EQ(db.Hosts().Items(), HeaderItems);
    EXPECT_EQ(store.UnloadedLines(), (std::vector<std::string>{"2.2.2.2 late", "1.1.1.1 later"}));
    EXPECT_EQ(ReadHosts(), content);

    // A change is saved with the list's lines first and the kept lines after them; the file
    // is regular again, so reading it back shows every line.
    List(db).AddItem("3.3.3.3 new");
    EXPECT_TRUE(Save(store, db));
    EXPECT_EQ(ReadHosts(), Lines({H[0], H[1], "127.0.0.1 localhost", "3.3.3.3 new", "2.2.2.2 late",
                                  "1.1.1.1 later"}));
    // Three header lines, the new line and the two kept ones. The list has room, so the save takes
    // the kept lines in and nothing remains outside it.
    EXPECT_EQ(db.Hosts().ListCount(), 6);
    EXPECT_TRUE(store.UnloadedLines().empty());
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    ExpectListIsTheFileReadBack();
}

TEST_F(HostDatabaseTest, LinesBeyondTheListsCapacityAreKeptAndToldOnce) {
    std::vector<std::string> lines = HeaderItems;
    // With the header the file gets MaxItems + 5 lines, so five do not fit. The last two address
    // parts count up in base 256: host300 gets 10.0.1.44.
    for (int i = 0; i < TextList::MaxItems + 2; ++i) {
        lines.push_back("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
                        " host" + std::to_string(i) + ".example");
    }
    WriteHosts(Lines(lines));
    boxes.Answer(MbResult::Ok);
    db.LoadHostDatabase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Information);
    EXPECT_EQ(db.Hosts().ListCount(), TextList::MaxItems);
    // Places go to the lines in file order, whatever their sorted position, so those left out are
    // the end of the file.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(store.UnloadedLines(), tail);

    // One line out and one in keeps the list full, so none of the five kept lines can move in and
    // the total stays at MaxItems + 5.
    List(db).RemoveItem(db.FindHostEntry("host7.example"));
    List(db).AddItem("9.9.9.9 added");
    EXPECT_TRUE(Save(store, db));
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "told once";
    const std::string saved = ReadHosts();
    EXPECT_NE(saved.find("9.9.9.9 added\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("host7.example"), std::string::npos);
    for (const auto& line : tail) {
        EXPECT_NE(saved.find(line + "\r\n"), std::string::npos) << line;
    }
    // Every line of the file is either shown or kept, also after a further save.
    EXPECT_EQ(db.Hosts().ListCount() + store.UnloadedLines().size(), lines.size());
    ExpectListIsTheFileReadBack();
    // A save with nothing changed writes the same bytes again: the kept lines are neither doubled
    // nor moved.
    EXPECT_TRUE(Save(store, db));
    EXPECT_EQ(ReadHosts(), saved);
}

TEST_F(HostDatabaseTest, ResolveHostSetsAddressThenNameLooksUpAndReadsTheAddress) {
    // These two hide the fixture's members of the same names, whose resolver forbids lookups. The
    // store is still the fixture's.
    ScriptedResolver resolver({{"www.example", "192.0.2.7"}, {"broken.example", "10.0.0.1"}});
    HostDatabase db(store, boxes, resolver);

    EXPECT_EQ(db.ResolveHost("www.example"), "192.0.2.7");
    EXPECT_EQ(resolver.Calls(),
              (std::vector<std::string>{"address=0.0.0.0", "name=www.example", "lookup"}));

    // A lookup that leaves the address alone, or fails, gives the preset "0.0.0.0".
    EXPECT_EQ(db.ResolveHost("unknown.example"), "0.0.0.0");
    resolver.SetFailing(true);
    EXPECT_EQ(db.ResolveHost("broken.example"), "0.0.0.0");
    EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
} // namespace velocitor::coretest
