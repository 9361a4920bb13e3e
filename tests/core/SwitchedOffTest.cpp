// Entries switched off and on again, on the program's own database and on the system's file:
// an off entry keeps its address in a line that no resolver reads; every reader of the
// database knows it for what it is.

#include "CoreTestSupport.h"

#include "core/HostEntry.h"
#include "core/ImportRules.h"
#include "core/SystemHostsBlock.h"
#include "core/VerifyRun.h"
#include "platform/LockedHostsEditor.h"
#include "support/DebianHosts.h"

namespace velocitor::coretest {
namespace {

// Header, an off entry, an entry, a name with a space as the window stores it, and another
// program's comment whose text looks like a name.
const std::vector<std::string> Entries = {
    "#off# 192.0.2.2 beta.example",
    "192.0.2.1 alpha.example",
    "10.0.0.1 two words",
    "# a note",
};

std::string Database(const std::vector<std::string>& entries) {
    TextList sorted(true);
    sorted.AddItems(std::vector<std::string>(HeaderItems.begin(), HeaderItems.end()));
    sorted.AddItems(entries);
    return Lines(sorted.Items());
}

struct SwitchCase {
    const char* what;
    std::vector<HostEdit> edits;
    std::vector<std::string> after; // the lines after the header
    std::vector<std::string> notFound = {};
};

const std::vector<SwitchCase> PrivateCases = {
    {"off: the entry as it was behind the mark",
     {HostEdit::Disable("alpha.example")},
     {"#off# 192.0.2.2 beta.example", "#off# 192.0.2.1 alpha.example", "10.0.0.1 two words",
      "# a note"}},
    {"on again with the address it had",
     {HostEdit::Enable("beta.example")},
     {"192.0.2.2 beta.example", "192.0.2.1 alpha.example", "10.0.0.1 two words", "# a note"}},
    {"a name with a space, as the window stores it",
     {HostEdit::Disable("two words")},
     {"#off# 192.0.2.2 beta.example", "192.0.2.1 alpha.example", "#off# 10.0.0.1 two words",
      "# a note"}},
    {"off when off and on when on change nothing",
     {HostEdit::Disable("beta.example"), HostEdit::Enable("alpha.example")},
     Entries},
    {"another program's comment is never switched; a name not stored is not found",
     {HostEdit::Disable("a note"), HostEdit::Enable("a note"), HostEdit::Disable("gone.example")},
     Entries,
     {"a note", "a note", "gone.example"}},
    {"a Go's set stores an off name switched on with the address found",
     {HostEdit::Set("beta.example", "198.51.100.9")},
     {"198.51.100.9 beta.example", "192.0.2.1 alpha.example", "10.0.0.1 two words", "# a note"}},
    {"a replace leaves an off entry as it is",
     {HostEdit::Replace("beta.example", "198.51.100.9"),
      HostEdit::Replace("alpha.example", "198.51.100.8")},
     {"#off# 192.0.2.2 beta.example", "198.51.100.8 alpha.example", "10.0.0.1 two words",
      "# a note"}},
    {"a delete deletes an off entry",
     {HostEdit::Delete("beta.example")},
     {"192.0.2.1 alpha.example", "10.0.0.1 two words", "# a note"}},
};

TEST_F(HostDatabaseTest, EntriesSwitchOffAndOnInTheProgramsOwnFile) {
    for (const SwitchCase& c : PrivateCases) {
        SCOPED_TRACE(c.what);
        WriteHosts(Database(Entries));
        db.LoadHostDatabase();
        const ChangeOutcome outcome = db.Change(c.edits);
        EXPECT_TRUE(outcome.saved);
        EXPECT_EQ(outcome.notFound, c.notFound);
        EXPECT_EQ(ReadHosts(), Database(c.after));
        ExpectListIsTheFileReadBack();
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Every entry of the name switches, as the block does it.
TEST_F(HostDatabaseTest, EveryEntryOfTheNameSwitches) {
    WriteHosts(Database({"10.0.0.1 twice.example", "10.0.0.2 twice.example"}));
    db.LoadHostDatabase();
    ASSERT_TRUE(db.Change({HostEdit::Disable("twice.example")}).saved);
    EXPECT_EQ(ReadHosts(),
              Database({"#off# 10.0.0.1 twice.example", "#off# 10.0.0.2 twice.example"}));
    ASSERT_TRUE(db.Change({HostEdit::Enable("twice.example")}).saved);
    EXPECT_EQ(ReadHosts(), Database({"10.0.0.1 twice.example", "10.0.0.2 twice.example"}));
}

// Verify All leaves an off entry as it is: not looked up, not counted, carried over in its
// place.
TEST_F(HostDatabaseTest, AVerifyRunPassesOverOffEntries) {
    WriteHosts(Database({"#off# 192.0.2.2 beta.example", "192.0.2.1 alpha.example"}));
    db.LoadHostDatabase();
    VerifyRun run(db);
    ASSERT_TRUE(run.Start());
    std::vector<std::string> verified;
    while (run.NextEntryIndex() != -1) {
        const VerifyRun::Entry entry = run.TakeNextEntry();
        verified.push_back(entry.name);
        run.Record(entry, "198.51.100.1");
    }
    EXPECT_EQ(verified, std::vector<std::string>{"alpha.example"});
    ASSERT_TRUE(run.Finish());
    // The run writes the header, then its lines in the list's order.
    EXPECT_EQ(ReadHosts(), Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2],
                                  "#off# 192.0.2.2 beta.example", "198.51.100.1 alpha.example"}));
}

// An import does not add an off name again; the names it finds are judged as FindHostEntry
// finds them.
TEST_F(HostDatabaseTest, AnImportKnowsOffNames) {
    WriteHosts(Database(Entries));
    db.LoadHostDatabase();
    const StoredHostNames stored(db.Hosts());
    for (const char* name : {"beta.example", "alpha.example", "two words", "a note"}) {
        EXPECT_TRUE(stored.Contains(name)) << name;
        EXPECT_NE(db.FindHostEntry(name), -1) << name;
    }
    for (const char* name : {"192.0.2.2 beta.example", "#off#", "localhost"}) {
        EXPECT_FALSE(stored.Contains(name)) << name;
        EXPECT_EQ(db.FindHostEntry(name), -1) << name;
    }
}

// The system's file: the block holds the off form, the list shows it, and resolvers see a
// comment.
class SystemSwitchTest : public HostDatabaseTest {
protected:
    SystemSwitchTest()
        : editor(HostsFile(), NoBlockedWait()), system(fs, paths, boxes, editor, HostsFile()),
          sys(system, boxes, resolver) {}
    LockedHostsEditor editor;
    SystemHostsBlock system;
    HostDatabase sys;
};

TEST_F(SystemSwitchTest, TheBlockHoldsTheOffForm) {
    WriteHosts(DebianHosts + "# BEGIN Velocitor\n# note\n"
                             "192.0.2.1 alpha.example\n# END Velocitor\n");
    sys.LoadHostDatabase();
    EXPECT_EQ(sys.Hosts().Items(), std::vector<std::string>{"192.0.2.1 alpha.example"});

    const ChangeOutcome off = sys.Change({HostEdit::Disable("alpha.example")});
    EXPECT_TRUE(off.saved);
    EXPECT_EQ(ReadHosts(), DebianHosts + "# BEGIN Velocitor\n# note\n"
                                         "#off# 192.0.2.1 alpha.example\n# END Velocitor\n");
    // Listed as an entry still, switched off; the note is not.
    EXPECT_EQ(sys.Hosts().Items(), std::vector<std::string>{"#off# 192.0.2.1 alpha.example"});

    const ChangeOutcome missing =
        sys.Change({HostEdit::Enable("alpha.example"), HostEdit::Enable("note")});
    EXPECT_TRUE(missing.saved);
    EXPECT_EQ(missing.notFound, std::vector<std::string>{"note"});
    EXPECT_EQ(ReadHosts(), DebianHosts + "# BEGIN Velocitor\n# note\n"
                                         "192.0.2.1 alpha.example\n# END Velocitor\n");
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Switched on again where the administrator has since set the name: not made, and said so in
// the words for switching on.
TEST_F(SystemSwitchTest, OnAgainIsRefusedForANameSetElsewhere) {
    WriteHosts(DebianHosts + "10.1.1.1 alpha.example\n# BEGIN Velocitor\n"
                             "#off# 192.0.2.1 alpha.example\n# END Velocitor\n");
    sys.LoadHostDatabase();
    boxes.Answer(MbResult::Ok);
    const ChangeOutcome outcome = sys.Change({HostEdit::Enable("alpha.example")});
    EXPECT_EQ(outcome.outside, std::vector<std::string>{"alpha.example"});
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "alpha.example is already set elsewhere in " + HostsFile() +
                                         ", so Velocitor did not switch it on.");
}

// The end of a verify run replaces only what it verified: an entry switched off meanwhile
// stays off.
TEST_F(SystemSwitchTest, AVerifyRunLeavesAnEntrySwitchedOffMeanwhile) {
    WriteHosts(DebianHosts + "# BEGIN Velocitor\n192.0.2.1 alpha.example\n"
                             "192.0.2.2 beta.example\n# END Velocitor\n");
    sys.LoadHostDatabase();
    VerifyRun run(sys);
    ASSERT_TRUE(run.Start());
    while (run.NextEntryIndex() != -1) {
        run.Record(run.TakeNextEntry(), "198.51.100.1");
    }
    // Another window of the same file switches beta off while the run goes.
    LockedHostsEditor otherEditor(HostsFile(), NoBlockedWait());
    SystemHostsBlock otherStore(fs, paths, boxes, otherEditor, HostsFile());
    HostDatabase other(otherStore, boxes, resolver);
    other.LoadHostDatabase();
    ASSERT_TRUE(other.Change({HostEdit::Disable("beta.example")}).saved);
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(ReadHosts(), DebianHosts + "# BEGIN Velocitor\n#off# 192.0.2.2 beta.example\n"
                                         "198.51.100.1 alpha.example\n# END Velocitor\n");
}

} // namespace
} // namespace velocitor::coretest
