#include "CoreTestSupport.h"

#include "core/BlockHostsEditor.h"
#include "core/VerifyRun.h"
#include "support/DebianHosts.h"

namespace velocitor::coretest {
namespace {

// The system's hosts file as a user who may write it edits it: Velocitor's entries live in
// their own block; every other line is the administrator's and stays byte for byte.
class SystemHostsTest : public HostDatabaseTest {
protected:
    SystemHostsTest() : editor(fs, folder + "/hosts") {
        db.SetHostsFile(folder + "/hosts");
        db.UseSystemLayout(editor);
    }
    BlockHostsEditor editor;
};

const std::string Admin = DebianHosts + "192.168.1.10 nas\n";

TEST_F(SystemHostsTest, DebiansLayoutIsReadWithoutAPromptAndEveryLineOutsideTheBlockIsKept) {
    WriteHosts(Admin);
    db.LoadHostDatabase();
    EXPECT_TRUE(boxes.Boxes().empty()) << "no \"Create New Database?\" for a blank line";
    EXPECT_EQ(db.Hosts().ListCount(), 0);

    ASSERT_TRUE(db.Change({HostEdit::Set("www.example.com", "93.184.216.34")}).saved);
    EXPECT_EQ(ReadHosts(),
              Admin + "# BEGIN Velocitor\n93.184.216.34 www.example.com\n# END Velocitor\n");
    EXPECT_EQ(db.Hosts().Items(), std::vector<std::string>{"93.184.216.34 www.example.com"});

    ASSERT_TRUE(db.Change({HostEdit::Set("www.example.com", "93.184.216.35"),
                           HostEdit::Set("cdn.example.net", "198.51.100.4")})
                    .saved);
    EXPECT_EQ(ReadHosts(), Admin + "# BEGIN Velocitor\n198.51.100.4 cdn.example.net\n"
                                   "93.184.216.35 www.example.com\n# END Velocitor\n");

    const ChangeOutcome deleted =
        db.Change({HostEdit::Delete("www.example.com"), HostEdit::Delete("nas")});
    EXPECT_TRUE(deleted.saved);
    EXPECT_EQ(deleted.notFound, std::vector<std::string>{"nas"});
    EXPECT_EQ(ReadHosts(),
              Admin + "# BEGIN Velocitor\n198.51.100.4 cdn.example.net\n# END Velocitor\n");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(SystemHostsTest, ANameThatStandsOutsideTheBlockIsToldAndNotDuplicated) {
    WriteHosts(Admin);
    db.LoadHostDatabase();
    boxes.Answer(MbResult::Ok);
    EXPECT_TRUE(db.Change({HostEdit::Set("nas", "10.0.0.9")}).saved);
    EXPECT_EQ(ReadHosts(), Admin);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("nas"), std::string::npos);
}

// A verify run on the system's file never empties it, never touches the administrator's
// lines, and applies its results in one step at the end.
TEST_F(SystemHostsTest, AVerifyRunKeepsEveryLineAndChangesOnlyTheBlock) {
    const std::string before = Admin + "# BEGIN Velocitor\n10.0.0.1 a.example\n"
                                       "10.0.0.2 b.example\n# END Velocitor\n";
    WriteHosts(before);
    db.LoadHostDatabase();
    VerifyRun run{db, fs, paths, boxes};
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(ReadHosts(), before) << "the file keeps every line while the run goes";
    std::vector<std::string> names;
    while (run.NextEntryIndex() != -1) {
        const VerifyRun::Entry entry = run.TakeNextEntry();
        names.push_back(entry.name);
        run.Record(entry, entry.name == "a.example" ? "10.0.0.11" : "0.0.0.0");
        EXPECT_EQ(ReadHosts(), before);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.example", "b.example"}));
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(ReadHosts(), Admin + "# BEGIN Velocitor\n0.0.0.0 b.example\n"
                                   "10.0.0.11 a.example\n# END Velocitor\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/hosts.verify-backup"));
}

// A refused authorization: one stop box says the file was not changed and why, nothing is
// claimed stored, and the list shows what the file holds.
TEST_F(SystemHostsTest, ARefusedAuthorizationChangesNothingAndSaysSo) {
    struct Refusing : ISystemHostsEditor {
        SystemEditResult Apply(const std::vector<HostEdit>&) override {
            return {SystemEditStatus::NotAuthorized, {}, "Not authorized"};
        }
    } refusing;
    db.UseSystemLayout(refusing);
    WriteHosts(Admin);
    db.LoadHostDatabase();
    boxes.Answer(MbResult::Ok);
    const ChangeOutcome outcome = db.Change({HostEdit::Set("www.example.com", "93.184.216.34")});
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(ReadHosts(), Admin);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "The system's hosts file " + folder +
                  "/hosts was not changed.\n\nThe change was not authorized: the "
                  "authentication was refused or dismissed.");
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Critical);
    EXPECT_EQ(db.Hosts().ListCount(), 0);
}

} // namespace
} // namespace velocitor::coretest
