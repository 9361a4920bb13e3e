#include "CoreTestSupport.h"

#include "core/HostEntry.h"
#include "core/ImportRules.h"
#include "core/ImportRun.h"
#include "core/VerifyRun.h"

namespace velocitor::coretest {
namespace {

const std::vector<std::string> Stored = {HeaderItems[0], HeaderItems[1], HeaderItems[2],
                                         "192.0.2.1 alpha.example", "192.0.2.2 beta.example"};

// Each kind of change, applied to the file as it is: what the file holds after it, and what
// the outcome says.
TEST_F(HostDatabaseTest, EachKindOfChangeIsAppliedToTheFileAndSaved) {
    const struct {
        const char* name;
        std::vector<HostEdit> edits;
        std::vector<std::string> after; // the entries after the header
        std::vector<std::string> notFound;
    } cases[] = {
        {"set a new name",
         {HostEdit::Set("gamma.example", "192.0.2.3")},
         {"192.0.2.1 alpha.example", "192.0.2.2 beta.example", "192.0.2.3 gamma.example"},
         {}},
        {"set a stored name replaces its entry",
         {HostEdit::Set("alpha.example", "198.51.100.7")},
         {"192.0.2.2 beta.example", "198.51.100.7 alpha.example"},
         {}},
        {"delete a stored name",
         {HostEdit::Delete("beta.example")},
         {"192.0.2.1 alpha.example"},
         {}},
        {"delete a name that is not stored",
         {HostEdit::Delete("nothere.example")},
         {"192.0.2.1 alpha.example", "192.0.2.2 beta.example"},
         {"nothere.example"}},
        {"a batch",
         {HostEdit::Set("c.example", "10.0.0.3"), HostEdit::Set("alpha.example", "10.0.0.1"),
          HostEdit::Delete("beta.example")},
         {"10.0.0.1 alpha.example", "10.0.0.3 c.example"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHosts(Lines(Stored));
        db.LoadHostDatabase();
        const ChangeOutcome outcome = db.Change(c.edits);
        EXPECT_TRUE(outcome.saved);
        EXPECT_FALSE(outcome.refused);
        EXPECT_EQ(outcome.notFound, c.notFound);
        TextList expected(true);
        expected.AddItems(std::vector<std::string>(HeaderItems.begin(), HeaderItems.end()));
        expected.AddItems(c.after);
        EXPECT_EQ(ReadHosts(), Lines(expected.Items()));
        ExpectListIsTheFileReadBack();
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The re-read happens when the change is written, not before the lookup that precedes it: a
// line another program writes while the lookup waits is kept.
// Change after change on one database, the content to save carried from one to the next:
// after each, the file holds the list's lines and then the lines not loaded, and reads back as
// the list. The changes add, move (a new address sorts elsewhere), keep (the same line),
// delete and miss names, and bring a line that cannot be stored; on a full list, room that a
// delete frees takes in a line that was not loaded.
// A change edits the file's own content only where that is what saving the list writes:
// whatever the file's line ends and order, the file after a change is the list's lines with
// CR LF.
TEST_F(HostDatabaseTest, AChangeWritesTheListWhateverTheFileLineEnds) {
    const std::string header =
        std::string(HeaderItems[0]) + "\r\n" + HeaderItems[1] + "\r\n" + HeaderItems[2] + "\r\n";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"as the program writes it",
         header + "192.0.2.1 alpha.example\r\n192.0.2.2 beta.example\r\n"},
        {"the last line without its end",
         header + "192.0.2.1 alpha.example\r\n192.0.2.2 beta.example"},
        {"LF ends", header + "192.0.2.1 alpha.example\n192.0.2.2 beta.example\n"},
        {"CR ends", header + "192.0.2.1 alpha.example\r192.0.2.2 beta.example\r"},
        {"out of order", header + "192.0.2.2 beta.example\r\n192.0.2.1 alpha.example\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHosts(c.content);
        db.LoadHostDatabase();
        ASSERT_TRUE(db.Change({HostEdit::Set("alpha.example", "198.51.100.7")}).saved);
        EXPECT_EQ(ReadHosts(), header + "192.0.2.2 beta.example\r\n198.51.100.7 alpha.example\r\n");
        // And a second change edits what the first wrote.
        ASSERT_TRUE(db.Change({HostEdit::Delete("beta.example")}).saved);
        EXPECT_EQ(ReadHosts(), header + "198.51.100.7 alpha.example\r\n");
        ExpectListIsTheFileReadBack();
    }
}

TEST_F(HostDatabaseTest, ChangeAfterChangeWritesWhatTheListHolds) {
    const struct {
        std::size_t entries;
        int rounds;
    } sizes[] = {{20, 150}, {TextList::MaxItems, 25}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.entries);
        std::vector<std::string> lines = HeaderItems;
        for (std::size_t i = 0; i < size.entries; ++i) {
            lines.push_back("10." + std::to_string(i % 200) + ".0.1 host" + std::to_string(i) +
                            ".example");
        }
        WriteHosts(Lines(lines));
        const bool full = lines.size() > static_cast<std::size_t>(TextList::MaxItems);
        if (full) {
            boxes.Answer(MbResult::Ok); // the lines that are not shown
        }
        db.LoadHostDatabase();
        std::uint32_t state = 99;
        const auto next = [&state] { return (state = state * 1103515245U + 12345U) >> 16; };
        for (int round = 0; round < size.rounds; ++round) {
            SCOPED_TRACE(round);
            const std::size_t pick =
                full && round % 3 == 0 ? next() % 40 : next() % (size.entries + 10);
            const std::string name = "host" + std::to_string(pick) + ".example";
            const std::string address = std::to_string(next() % 250) + ".1.2.3";
            std::vector<HostEdit> edits;
            switch (full && round % 3 == 0 ? 0 : next() % 5) {
            case 0:
                edits = {HostEdit::Delete(name)};
                break;
            case 1:
                edits = {HostEdit::Set(name, address), HostEdit::Delete(name + "x")};
                break;
            case 2:
                edits = {HostEdit::Set(name, "10.0.0.1"), HostEdit::Set(name, "10.0.0.1")};
                break;
            case 3:
                edits = {HostEdit::Set(round % 7 == 3 ? name + "\nbroken" : name, address)};
                break;
            default:
                edits = {HostEdit::Set(name, address), HostEdit::Delete(name)};
                break;
            }
            const std::vector<std::string> unloadedBefore = store.UnloadedLines();
            ASSERT_TRUE(db.Change(edits).saved);
            if (store.UnloadedLines() == unloadedBefore) {
                std::vector<std::string> written = db.Hosts().Items();
                written.insert(written.end(), unloadedBefore.begin(), unloadedBefore.end());
                ASSERT_EQ(ReadHosts(), Lines(written));
            }
            ExpectListIsTheFileReadBack();
            ASSERT_FALSE(HasFailure());
        }
        if (full) {
            EXPECT_LT(store.UnloadedLines().size(), 3U) << "a freed place took in a line";
        }
    }
}

TEST_F(HostDatabaseTest, ALineWrittenWhileTheLookupWaitsIsKept) {
    WriteHosts(Lines(Stored));
    db.LoadHostDatabase();
    resolver = ScriptedResolver{{"gamma.example", "192.0.2.3"}};
    resolver.OnLookup(
        [&](const std::string&) { WriteHosts(ReadHosts() + "203.0.113.5 other.example\r\n"); });
    const std::string address = db.ResolveHost("gamma.example");
    ASSERT_EQ(address, "192.0.2.3");
    ASSERT_TRUE(db.Change({HostEdit::Set("gamma.example", address)}).saved);
    const std::string saved = ReadHosts();
    EXPECT_NE(saved.find("203.0.113.5 other.example\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("192.0.2.3 gamma.example\r\n"), std::string::npos) << saved;
}

TEST_F(HostDatabaseTest, AFullDatabaseCountsTheNamesLeftOutAndSavesWhatFits) {
    std::vector<std::string> lines(HeaderItems.begin(), HeaderItems.end());
    for (int i = 0; lines.size() < static_cast<std::size_t>(TextList::MaxItems) - 1; ++i) {
        lines.push_back("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + " h" +
                        std::to_string(i));
    }
    WriteHosts(Lines(lines));
    db.LoadHostDatabase();
    const ChangeOutcome outcome =
        db.Change({HostEdit::Set("one.example", "192.0.2.1"), HostEdit::Set("two", "192.0.2.2"),
                   HostEdit::Set("three", "192.0.2.3")});
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.notAdded, 2u);
    EXPECT_NE(db.FindHostEntry("one.example"), -1);
    EXPECT_EQ(db.FindHostEntry("two"), -1);
}

// While a verify run holds the database, nothing else reloads or changes it: a change is
// refused with a box, and the run still writes a whole database at its end.
TEST_F(HostDatabaseTest, AVerifyRunOwnsTheDatabaseUntilItEnds) {
    WriteHosts(Lines(Stored));
    db.LoadHostDatabase();
    VerifyRun run{db};
    ASSERT_TRUE(run.Start());

    boxes.Answer(MbResult::Ok);
    const ChangeOutcome outcome = db.Change({HostEdit::Set("gamma.example", "192.0.2.3")});
    EXPECT_TRUE(outcome.refused);
    EXPECT_FALSE(outcome.saved);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("verifying all servers"), std::string::npos);
    // The header-only file of the run is not taken for the database.
    ASSERT_NE(db.Current(), nullptr);
    EXPECT_EQ(db.Current()->Items(), Stored);

    while (run.NextEntryIndex() != -1) {
        const VerifyRun::Entry entry = run.TakeNextEntry();
        run.Record(entry, entry.stored);
    }
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(ReadHosts(), Lines(Stored));
    EXPECT_TRUE(db.Change({HostEdit::Set("gamma.example", "192.0.2.3")}).saved);
}

// A lookup that no server answered keeps the stored address and counts as not checked; a
// name the server says does not exist still becomes 0.0.0.0.
TEST_F(HostDatabaseTest, AVerifyRunWithoutAnAnswerKeepsTheStoredAddress) {
    WriteHosts(Lines(Stored));
    db.LoadHostDatabase();
    VerifyRun run{db};
    ASSERT_TRUE(run.Start());
    std::vector<VerifyOutcome> outcomes;
    const VerifyRun::Entry alpha = run.TakeNextEntry();
    outcomes.push_back(run.Record(alpha, "0.0.0.0", /*noAnswer=*/true));
    const VerifyRun::Entry beta = run.TakeNextEntry();
    outcomes.push_back(run.Record(beta, "0.0.0.0", /*noAnswer=*/false));
    EXPECT_EQ(outcomes,
              (std::vector<VerifyOutcome>{VerifyOutcome::Unchecked, VerifyOutcome::Failed}));
    EXPECT_EQ(run.Unchecked(), 1);
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(ReadHosts(), Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2],
                                  "192.0.2.1 alpha.example", "0.0.0.0 beta.example"}));
}

// Ended by a signal or a lost display: the run writes the database back without a box.
TEST_F(HostDatabaseTest, AVerifyRunStoppedQuietlyWritesTheWholeDatabaseBack) {
    WriteHosts(Lines(Stored));
    db.LoadHostDatabase();
    VerifyRun run{db};
    ASSERT_TRUE(run.Start());
    const VerifyRun::Entry alpha = run.TakeNextEntry();
    run.Record(alpha, "198.51.100.1");
    EXPECT_TRUE(run.StopQuietly());
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(ReadHosts(), Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2],
                                  "198.51.100.1 alpha.example", "192.0.2.2 beta.example"}));
    EXPECT_FALSE(std::filesystem::exists(folder + "/hosts.verify-backup"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A crafted bookmark's host text with a space would store a second, attacker's name in the
// same entry: it is passed over without a lookup, and the other names are stored.
TEST_F(HostDatabaseTest, AnImportStoresHostNamesOnly) {
    WriteHosts(Lines(Stored));
    db.LoadHostDatabase();
    resolver = ScriptedResolver{{"www.bank.test x.attacker.test", "192.0.2.200"},
                                {"good.example", "192.0.2.10"}};
    TextList domains(false);
    ImportWording wording{LookupCaller::BookmarkImport,
                          [](int16_t) { return std::string("Add?"); },
                          "Add Servers Now?",
                          "declined",
                          "done",
                          "Done"};
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    EXPECT_TRUE(FinishImport(db, boxes, {"www.bank.test x.attacker.test", "good.example"}, domains,
                             wording, {}));
    EXPECT_EQ(resolver.Lookups(), std::vector<std::string>{"good.example"});
    const std::string saved = ReadHosts();
    EXPECT_EQ(saved.find("attacker"), std::string::npos) << saved;
    EXPECT_NE(saved.find("192.0.2.10 good.example\r\n"), std::string::npos) << saved;
}

TEST(IsImportableHostName, TakesHostNamesOnly) {
    const struct {
        std::string host;
        bool importable;
    } cases[] = {
        {"www.example.org", true},
        {"xn--bcher-kva.example", true},
        {"my_host-1.example", true},
        {"", false},
        {"www.bank.test x.attacker.test", false},
        {std::string("www.bank.test\0evil", 18), false},
        {"tab\there", false},
        {"line\nbreak", false},
        {"user@host", false},
        {"a<b", false},
        {"\xc2\x85next", false}, // C1 next line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsImportableHostName(c.host), c.importable) << c.host;
    }
}

} // namespace
} // namespace velocitor::coretest
