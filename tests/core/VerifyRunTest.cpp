#include "CoreTestSupport.h"

#include "core/HostEntry.h"
#include "core/VerifyRun.h"
#include "support/ChildProcess.h"

#include <csignal>
#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace velocitor::coretest {
namespace {

class VerifyRunTest : public HostDatabaseTest {
protected:
    std::string BackupFile() const { return folder + "/hosts.verify-backup"; }
    bool BackupExists() const { return std::filesystem::exists(BackupFile()); }

    // Verifies every entry with the answers given (a name without one gets "0.0.0.0");
    // returns the names in the order verified and the percentages.
    std::vector<std::string> VerifyAll(const std::map<std::string, std::string>& answers,
                                       std::vector<int>* percents = nullptr) {
        std::vector<std::string> order;
        while (run.NextEntryIndex() != -1) {
            EXPECT_EQ(ReadHosts(), Lines(HeaderItems)) << "header only during the run";
            const VerifyRun::Entry entry = run.TakeNextEntry();
            EXPECT_EQ(db.Hosts().ListIndex(), entry.index);
            order.push_back(entry.name);
            const auto answer = answers.find(entry.name);
            const std::string actual = answer == answers.end() ? "0.0.0.0" : answer->second;
            outcomes.push_back(run.Record(entry, actual));
            if (percents != nullptr) {
                percents->push_back(VerifyPercent(entry.index, db.Hosts().ListCount()));
            }
        }
        return order;
    }

    VerifyRun run{db};
    std::vector<VerifyOutcome> outcomes;
};

// The header lines are skipped by their text, so an entry that sorts among the first three
// items is verified too; every entry is carried into the new database in the order verified.
TEST_F(VerifyRunTest, VerifiesEveryEntryAndWritesTheNewDatabase) {
    const std::string old = Lines({HeaderItems[0], HeaderItems[1], "1.1.1.1 beta", HeaderItems[2],
                                   "2.2.2.2 alpha", "9.9.9.9 gone", "nospace"});
    WriteHosts(old);
    db.LoadHostDatabase();
    ASSERT_TRUE(run.Start());
    EXPECT_TRUE(run.Running());
    EXPECT_EQ(ReadWhole(BackupFile()), old);

    std::vector<int> percents;
    EXPECT_EQ(
        VerifyAll({{"beta", "5.5.5.5"}, {"alpha", "2.2.2.2"}, {"nospace", "7.7.7.7"}}, &percents),
        (std::vector<std::string>{"beta", "alpha", "gone", "nospace"}));
    EXPECT_EQ(outcomes, (std::vector<VerifyOutcome>{VerifyOutcome::Fixed, VerifyOutcome::Correct,
                                                    VerifyOutcome::Failed, VerifyOutcome::Fixed}));
    EXPECT_EQ(percents, (std::vector<int>{42, 71, 85, 100}));

    ASSERT_TRUE(run.Finish());
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(ReadHosts(), Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2], "5.5.5.5 beta",
                                  "2.2.2.2 alpha", "0.0.0.0 gone", "7.7.7.7 nospace"}));
    EXPECT_FALSE(BackupExists());
    EXPECT_EQ(run.LstOutput.ListCount(), 0);
    EXPECT_EQ(db.Hosts().ListCount(), 7) << "the new database is read back";
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(VerifyRunRules, ClassifiesAndPlacesTheBar) {
    EXPECT_EQ(ClassifyVerified("1.2.3.4", "1.2.3.4"), VerifyOutcome::Correct);
    EXPECT_EQ(ClassifyVerified("1.2.3.4", "5.6.7.8"), VerifyOutcome::Fixed);
    EXPECT_EQ(ClassifyVerified("", "5.6.7.8"), VerifyOutcome::Fixed);
    EXPECT_EQ(ClassifyVerified("1.2.3.4", "0.0.0.0"), VerifyOutcome::Failed);
    EXPECT_EQ(ClassifyVerified("0.0.0.0", "0.0.0.0"), VerifyOutcome::Failed);
    EXPECT_EQ(ClassifyVerified("", ""), VerifyOutcome::Failed);
    EXPECT_EQ(VerifyPercent(32766, 32767), 100);
    EXPECT_EQ(VerifyPercent(3, 32767), 0);
    EXPECT_EQ(VerifyPercent(0, 0), 0);
    EXPECT_EQ(PercentBarLeftTwips(100), 5400);
}

// Stopped early: what was verified so far, then the entries not yet verified, and the copy
// goes.
TEST_F(VerifyRunTest, StopKeepsTheEntriesNotYetVerified) {
    WriteHosts(Lines(
        {HeaderItems[0], HeaderItems[1], HeaderItems[2], "1.1.1.1 a", "2.2.2.2 b", "3.3.3.3 c"}));
    db.LoadHostDatabase();
    ASSERT_TRUE(run.Start());
    run.Record(run.TakeNextEntry(), "4.4.4.4");
    run.Stop();
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(ReadHosts(), Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2], "4.4.4.4 a",
                                  "2.2.2.2 b", "3.3.3.3 c"}));
    EXPECT_FALSE(BackupExists());
}

// A full list of entries without the header: the new database holds three lines more than
// LstOutput can; the lines beyond it follow in the file, none lost.
TEST_F(VerifyRunTest, LinesBeyondTheOutputListAreKept) {
    std::vector<std::string> entries;
    for (int i = 0; i < TextList::MaxItems; ++i) {
        entries.push_back("10.0.0.1 host" + std::to_string(100000 + i));
    }
    WriteHosts(Lines(entries));
    db.LoadHostDatabase();
    ASSERT_EQ(db.Hosts().ListCount(), TextList::MaxItems);
    ASSERT_TRUE(run.Start());
    while (run.NextEntryIndex() != -1) {
        const VerifyRun::Entry entry = run.TakeNextEntry();
        run.Record(entry, entry.stored);
    }
    EXPECT_EQ(run.LstOutput.ListCount(), TextList::MaxItems);
    boxes.Answer(MbResult::Ok); // the read-back shows all it can and says so
    ASSERT_TRUE(run.Finish());
    const std::vector<std::string> written = LinesOf(ReadHosts());
    ASSERT_EQ(written.size(), entries.size() + 3);
    EXPECT_EQ(written.back(), entries.back());
}

// Only lines in the program's own entry form are verified; every other line is carried over
// unchanged, in its place among the output, and is not counted.
TEST_F(VerifyRunTest, OtherProgramsLinesAreCarriedOverUnchanged) {
    const std::vector<std::string> others = {
        "# keep this comment",
        "192.168.1.10\tnas",
        "127.0.1.1\tmyhost.example.org\tmyhost",
        "::1 localhost ip6-localhost",
        "fe80::1 router",
        "10.0.0.1 two names",
        "1.2.3.4  leading.space",
        "1.2.3.4 ",
        "\xEF\xBB\xBF"
        "1.2.3.4 bom.example",
        "256.1.1.1 bad.octet",
        "1.2.3 short.address",
        "#solo",
    };
    // name -> answer
    const std::map<std::string, std::string> entries = {{"alpha", "5.5.5.5"},
                                                        {"empty.address", "6.6.6.6"},
                                                        {"failed", "0.0.0.0"},
                                                        {"nospace", "7.7.7.7"}};
    std::vector<std::string> lines = HeaderItems;
    lines.insert(lines.end(), others.begin(), others.end());
    lines.insert(lines.end(), {"1.2.3.4 alpha", " empty.address", "0.0.0.0 failed", "nospace"});
    WriteHosts(Lines(lines));
    db.LoadHostDatabase();
    const std::vector<std::string> loaded = db.Hosts().Items();
    ASSERT_TRUE(run.Start());
    std::vector<std::string> verified = VerifyAll(entries);
    std::sort(verified.begin(), verified.end());
    EXPECT_EQ(verified, (std::vector<std::string>{"alpha", "empty.address", "failed", "nospace"}));
    EXPECT_EQ(outcomes.size(), 4u) << "only the entries are counted";
    ASSERT_TRUE(run.Finish());

    // The file: the header, then every other line in the list's order, entries renewed.
    std::vector<std::string> expected = HeaderItems;
    for (const std::string& item : loaded) {
        if (std::find(HeaderItems.begin(), HeaderItems.end(), item) != HeaderItems.end()) {
            continue;
        }
        const std::size_t space = item.find(' ');
        const std::string name = space == std::string::npos ? item : item.substr(space + 1);
        const auto entry = entries.find(name);
        const bool isOther = std::find(others.begin(), others.end(), item) != others.end();
        expected.push_back(isOther || entry == entries.end() ? item : entry->second + " " + name);
    }
    EXPECT_EQ(LinesOf(ReadHosts()), expected);
    for (const std::string& other : others) {
        EXPECT_NE(ReadHosts().find(other + "\r\n"), std::string::npos) << other;
    }
}

// After a run whose final write failed, the copy holds the only full database: a new Start
// puts it back first and never overwrites it; while it cannot be put back, Start is refused.
TEST_F(VerifyRunTest, StartNeverOverwritesALeftCopy) {
    const std::string full =
        Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2], "1.1.1.1 alpha", "2.2.2.2 beta"});
    WriteHosts(full);
    db.LoadHostDatabase();
    ASSERT_TRUE(run.Start());
    VerifyAll({{"alpha", "1.1.1.1"}, {"beta", "2.2.2.2"}});
    chmod(HostsFile().c_str(), 0444); // the final write and the put-back both fail
    boxes.Answer(MbResult::Ok);
    EXPECT_FALSE(run.Finish());
    ASSERT_EQ(ReadHosts(), Header);
    ASSERT_EQ(ReadWhole(BackupFile()), full);

    // Still read-only: the copy cannot go back, so no run starts and the copy stays.
    boxes.Answer(MbResult::Ok);
    EXPECT_FALSE(run.Start());
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(ReadWhole(BackupFile()), full);
    EXPECT_EQ(ReadHosts(), Header);

    chmod(HostsFile().c_str(), 0644);
    boxes.Answer(MbResult::Ok); // the database was put back
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(ReadWhole(BackupFile()), full) << "the copy holds the full database";
    EXPECT_EQ(VerifyAll({{"alpha", "1.1.1.1"}, {"beta", "2.2.2.2"}}),
              (std::vector<std::string>{"alpha", "beta"}));
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(ReadHosts(), full);
}

// A finish that could not be written leaves the copy as the only whole database. The next
// change puts it back first, its own line going in beside the old entries, and a restart then
// finds everything and no copy.
TEST_F(VerifyRunTest, ACopyLeftByARefusedFinishIsPutBackBeforeTheNextChange) {
    std::vector<std::string> entries;
    for (int i = 0; i < 10; ++i) {
        entries.push_back("10.0.0." + std::to_string(i) + " n" + std::to_string(i) + ".test");
    }
    std::vector<std::string> lines = HeaderItems;
    lines.insert(lines.end(), entries.begin(), entries.end());
    WriteHosts(Lines(lines));
    db.LoadHostDatabase();
    ASSERT_TRUE(run.Start());
    VerifyAll({});
    chmod(HostsFile().c_str(), 0444);
    boxes.Answer(MbResult::Ok);
    EXPECT_FALSE(run.Finish());
    ASSERT_EQ(ReadHosts(), Header);
    chmod(HostsFile().c_str(), 0644);

    boxes.Answer(MbResult::Ok); // the database was put back
    EXPECT_TRUE(db.Change({HostEdit::Set("new.test", "10.9.9.9")}).saved);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_NE(boxes.Boxes()[1].text.find("put back"), std::string::npos);
    EXPECT_FALSE(BackupExists());
    lines.push_back("10.9.9.9 new.test");
    TextList expected(true);
    expected.AddItems(lines);
    EXPECT_EQ(ReadHosts(), Lines(expected.Items()));

    OwnDatabase restarted(fs, paths, boxes, resolver);
    restarted.db.LoadHostDatabase();
    EXPECT_EQ(restarted.db.Hosts().Items(), expected.Items());
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

// A line another program added after the load is in the copy and in the new database.
TEST_F(VerifyRunTest, StartReadsAChangedFileAgain) {
    WriteHosts(Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2], "1.1.1.1 alpha"}));
    db.LoadHostDatabase();
    std::ofstream(HostsFile(), std::ios::app | std::ios::binary) << "2.2.2.2 other\r\n";
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(VerifyAll({{"alpha", "1.1.1.1"}, {"other", "2.2.2.2"}}),
              (std::vector<std::string>{"alpha", "other"}));
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(ReadHosts(), Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2], "1.1.1.1 alpha",
                                  "2.2.2.2 other"}));
}

// Another program writes to the hosts file while it holds only the header lines: its line is
// in the new database with the run's, as every change keeps such a line.
TEST_F(VerifyRunTest, ALineAnotherProgramWroteDuringTheRunIsKept) {
    WriteHosts(Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2], "1.1.1.1 alpha"}));
    db.LoadHostDatabase();
    ASSERT_TRUE(run.Start());
    const VerifyRun::Entry entry = run.TakeNextEntry();
    std::ofstream(HostsFile(), std::ios::app | std::ios::binary) << "10.7.7.7 other.writer\n";
    run.Record(entry, "1.1.1.2");
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(ReadHosts(), Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2], "1.1.1.2 alpha",
                                  "10.7.7.7 other.writer"}));
    EXPECT_NE(db.FindHostEntry("other.writer"), -1);
    EXPECT_FALSE(BackupExists());
}

// The copy belongs to its hosts file: a run on another hosts file keeps its copy beside that
// file, and the program on the default file neither takes it nor deletes it. Once the process
// of that run is killed, the next writer of that file puts the copy back.
TEST_F(VerifyRunTest, TheCopyIsKeptBesideItsOwnHostsFile) {
    std::filesystem::create_directory(temp.Path() + "/other");
    const std::string other = temp.Path() + "/other/hosts";
    const std::string full = Lines({HeaderItems[0], HeaderItems[1], HeaderItems[2], "1.1.1.1 a"});
    WriteWhole(other, full);
    EXPECT_EQ(RunInChild([&]() -> std::string {
                  OwnDatabase otherDb(fs, paths, boxes, resolver, "C:\\other\\hosts");
                  otherDb.db.LoadHostDatabase();
                  VerifyRun otherRun{otherDb.db};
                  if (!otherRun.Start()) {
                      return "the run did not start";
                  }
                  if (otherDb.store.BackupPath() != "C:\\other\\hosts.verify-backup") {
                      return "the copy is " + otherDb.store.BackupPath();
                  }
                  raise(SIGKILL);
                  return "not killed";
              }),
              "killed by signal 9");
    EXPECT_EQ(ReadWhole(other + ".verify-backup"), full);
    EXPECT_EQ(ReadWhole(other), Header);
    EXPECT_EQ(store.BackupPath(), "C:\\WINDOWS\\hosts.verify-backup");

    // The default file's program meanwhile, on a header-only file of its own.
    WriteHosts(Header);
    db.LoadHostDatabase();
    EXPECT_EQ(ReadHosts(), Header);
    EXPECT_EQ(ReadWhole(other + ".verify-backup"), full) << "another file's copy was touched";
    EXPECT_TRUE(boxes.Boxes().empty());

    OwnDatabase again(fs, paths, boxes, resolver, "C:\\other\\hosts");
    boxes.Answer(MbResult::Ok);
    again.db.LoadHostDatabase();
    EXPECT_EQ(ReadWhole(other), full);
    EXPECT_FALSE(std::filesystem::exists(other + ".verify-backup"));
    EXPECT_EQ(again.db.Hosts().ListCount(), 4);
}

} // namespace
} // namespace velocitor::coretest
