#include "CoreTestSupport.h"

#include "core/HostEntry.h"
#include "core/VerifyRun.h"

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
            EXPECT_EQ(db.LstHosts.ListIndex(), entry.index);
            order.push_back(entry.name);
            const auto answer = answers.find(entry.name);
            const std::string actual = answer == answers.end() ? "0.0.0.0" : answer->second;
            outcomes.push_back(run.Record(entry, actual));
            if (percents != nullptr) {
                percents->push_back(VerifyPercent(entry.index, db.LstHosts.ListCount()));
            }
        }
        return order;
    }

    VerifyRun run{db, fs, paths, boxes};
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
    EXPECT_EQ(db.LstHosts.ListCount(), 7) << "the new database is read back";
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
    ASSERT_EQ(db.LstHosts.ListCount(), TextList::MaxItems);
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

} // namespace
} // namespace velocitor::coretest
