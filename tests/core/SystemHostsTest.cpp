#include "CoreTestSupport.h"

#include "core/SystemHostsBlock.h"
#include "core/VerifyRun.h"
#include "platform/LockedHostsEditor.h"
#include "support/DebianHosts.h"

#include <sys/stat.h>

namespace velocitor::coretest {
namespace {

// The system's hosts file as a user who may write it edits it (the hosts helper's own edit, in
// process): Velocitor's entries live in their own block; every other line is the
// administrator's and stays byte for byte.
class SystemHostsTest : public HostDatabaseTest {
protected:
    SystemHostsTest()
        : editor(HostsFile(), NoBlockedWait()), system(fs, paths, boxes, editor, HostsFile()),
          sys(system, boxes, resolver) {}
    LockedHostsEditor editor;
    SystemHostsBlock system;
    HostDatabase sys;
};

const std::string Admin = DebianHosts + "192.168.1.10 nas\n";

std::string LfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

std::string WithBlock(const std::string& lines) {
    return Admin + "# BEGIN Velocitor\n" + lines + "# END Velocitor\n";
}

TEST_F(SystemHostsTest, DebiansLayoutIsReadWithoutAPromptAndEveryLineOutsideTheBlockIsKept) {
    WriteHosts(Admin);
    sys.LoadHostDatabase();
    EXPECT_TRUE(boxes.Boxes().empty()) << "no \"Create New Database?\" for a blank line";
    EXPECT_EQ(sys.Hosts().ListCount(), 0);

    ASSERT_TRUE(sys.Change({HostEdit::Set("www.example.com", "93.184.216.34")}).saved);
    EXPECT_EQ(ReadHosts(), WithBlock("93.184.216.34 www.example.com\n"));
    EXPECT_EQ(sys.Hosts().Items(), std::vector<std::string>{"93.184.216.34 www.example.com"});

    ASSERT_TRUE(sys.Change({HostEdit::Set("www.example.com", "93.184.216.35"),
                            HostEdit::Set("cdn.example.net", "198.51.100.4")})
                    .saved);
    EXPECT_EQ(ReadHosts(),
              WithBlock("198.51.100.4 cdn.example.net\n93.184.216.35 www.example.com\n"));
    EXPECT_EQ(sys.Hosts().Items(), (std::vector<std::string>{"198.51.100.4 cdn.example.net",
                                                             "93.184.216.35 www.example.com"}));

    const ChangeOutcome deleted =
        sys.Change({HostEdit::Delete("www.example.com"), HostEdit::Delete("nas")});
    EXPECT_TRUE(deleted.saved);
    EXPECT_EQ(deleted.notFound, std::vector<std::string>{"nas"});
    EXPECT_EQ(ReadHosts(), WithBlock("198.51.100.4 cdn.example.net\n"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Names match exactly in the block, as in the program's own database, and what is stored is
// judged from the file at the moment of the write, not from the list as last loaded: another
// program changed the block after the load.
TEST_F(SystemHostsTest, EditsMatchTheBlockAsTheFileHoldsItAtTheWriteLetterCaseCounting) {
    struct Case {
        const char* what;
        std::string changedMeanwhile; // the block's lines after the load
        HostEdit edit;
        std::string after; // the block's lines
        std::vector<std::string> notFound;
    };
    const std::vector<Case> cases = {
        {"a delete in other letter case finds nothing and deletes nothing",
         "10.0.0.1 alpha.test\n",
         HostEdit::Delete("ALPHA.TEST"),
         "10.0.0.1 alpha.test\n",
         {"ALPHA.TEST"}},
        {"an add in other letter case is a name of its own",
         "10.0.0.2 beta.test\n",
         HostEdit::Set("BETA.TEST", "10.0.0.3"),
         "10.0.0.2 beta.test\n10.0.0.3 BETA.TEST\n",
         {}},
        {"a name another program added is found and deleted",
         "10.0.0.1 alpha.test\n10.0.0.4 gamma.test\n",
         HostEdit::Delete("gamma.test"),
         "10.0.0.1 alpha.test\n",
         {}},
        {"a name another program removed is not found",
         "",
         HostEdit::Delete("alpha.test"),
         "",
         {"alpha.test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHosts(WithBlock("10.0.0.1 alpha.test\n"));
        sys.LoadHostDatabase();
        WriteHosts(WithBlock(c.changedMeanwhile));
        const ChangeOutcome outcome = sys.Change({c.edit});
        EXPECT_TRUE(outcome.saved);
        EXPECT_EQ(outcome.notFound, c.notFound);
        EXPECT_EQ(ReadHosts(), WithBlock(c.after));
        EXPECT_EQ(LfLines(sys.Hosts().Items()), c.after) << "the list shows the block as written";
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A name that the file sets outside the block (the resolver's way: letter case aside, a final
// dot the same host) is not stored again, and the user is told in plain words.
TEST_F(SystemHostsTest, ANameSetElsewhereIsToldAndNotAdded) {
    WriteHosts(Admin);
    sys.LoadHostDatabase();
    boxes.Answer(MbResult::Ok);
    ChangeOutcome outcome = sys.Change({HostEdit::Set("nas.", "10.0.0.9")});
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.outside, std::vector<std::string>{"nas."});
    EXPECT_EQ(ReadHosts(), Admin);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "nas. is already set elsewhere in " + HostsFile() + ", so Velocitor did not add it.");
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Information);

    boxes.Answer(MbResult::Ok);
    outcome = sys.Change({HostEdit::Set("NAS", "10.0.0.9"), HostEdit::Set("new.test", "10.0.0.8"),
                          HostEdit::Set("host", "10.0.0.7")});
    EXPECT_EQ(ReadHosts(), WithBlock("10.0.0.8 new.test\n"));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, "These names are already set elsewhere in " + HostsFile() +
                                         ", so Velocitor did not add them:\n\nNAS\nhost");
}

// No file at all is an empty block: nothing asks to create a database, and the first name
// stored creates the file with the block alone.
TEST_F(SystemHostsTest, AMissingFileIsAnEmptyBlockThatTheFirstNameCreates) {
    sys.LoadHostDatabase();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(sys.ReadFailure(), "");
    EXPECT_EQ(sys.Change({HostEdit::Delete("a.test")}).notFound,
              std::vector<std::string>{"a.test"});
    EXPECT_FALSE(std::filesystem::exists(HostsFile()));
    ASSERT_TRUE(sys.Change({HostEdit::Set("a.test", "10.0.0.1")}).saved);
    EXPECT_EQ(ReadHosts(), "# BEGIN Velocitor\n10.0.0.1 a.test\n# END Velocitor\n");
    struct stat info {};
    ASSERT_EQ(stat(HostsFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A verify run on the system's file never empties it, never touches the administrator's
// lines, and applies its results in one step at the end, to the names still stored then.
TEST_F(SystemHostsTest, AVerifyRunKeepsEveryLineAndFixesOnlyTheNamesStillStored) {
    const std::string before = WithBlock("10.0.0.1 a.example\n10.0.0.2 b.example\n"
                                         "10.0.0.3 c.example\n");
    WriteHosts(before);
    sys.LoadHostDatabase();
    VerifyRun run{sys};
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(ReadHosts(), before) << "the file keeps every line while the run goes";
    std::vector<std::string> names;
    while (run.NextEntryIndex() != -1) {
        const VerifyRun::Entry entry = run.TakeNextEntry();
        names.push_back(entry.name);
        run.Record(entry, entry.name == "a.example" ? "10.0.0.11" : "0.0.0.0");
        EXPECT_EQ(ReadHosts(), before);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.example", "b.example", "c.example"}));
    // Meanwhile another window deleted c.example.
    WriteHosts(WithBlock("10.0.0.1 a.example\n10.0.0.2 b.example\n"));
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(ReadHosts(), WithBlock("0.0.0.0 b.example\n10.0.0.11 a.example\n"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/hosts.verify-backup"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Each way a change can fail: one stop box says that the file was not changed and why, in a
// sentence of its own, nothing is claimed stored, and the list stays as it was. The first
// refusal also tells how to use Velocitor's own file instead; a later one does not again.
TEST_F(SystemHostsTest, AFailedChangeSaysWhyAndChangesNothing) {
    struct Scripted : ISystemHostsEditor {
        SystemEditResult answer;
        SystemEditResult Apply(const std::vector<HostEdit>&) override { return answer; }
    } scripted;
    SystemHostsBlock store(fs, paths, boxes, scripted, HostsFile());
    HostDatabase db(store, boxes, resolver);
    WriteHosts(WithBlock("10.0.0.1 a.test\n"));
    db.LoadHostDatabase();
    const std::string head = "The system's hosts file " + HostsFile() + " was not changed.\n\n";
    const std::vector<std::pair<SystemEditResult, std::string>> cases = {
        {{SystemEditStatus::NotAuthorized, "", {}, {}, {}},
         "The change was not authorized.\n\nTo use Velocitor without changing the system's file, "
         "give it a hosts file of its own: start it with --hosts-file 'C:\\WINDOWS\\hosts' (the "
         "menu's \"Velocitor's Own Hosts File\"), or set HostsFile=C:\\WINDOWS\\hosts in its "
         "settings. The system does not look names up in that file."},
        {{SystemEditStatus::Dismissed, "", {}, {}, {}}, "The authentication was dismissed."},
        {{SystemEditStatus::NoAgent, "", {}, {}, {}},
         "No authentication agent is running, so nobody could be asked for the password."},
        {{SystemEditStatus::NoPkexec, "pkexec is not installed", {}, {}, {}},
         "Velocitor needs pkexec to change this file, and pkexec is not installed."},
        {{SystemEditStatus::NoHelper,
          "The hosts helper /x cannot be run: No such file",
          {},
          {},
          {}},
         "The hosts helper /x cannot be run: No such file."},
        {{SystemEditStatus::Refused, "\"a b\" cannot be a host name", {}, {}, {}},
         "The change was refused. \"a b\" cannot be a host name."},
        {{SystemEditStatus::Unreadable, "cannot open /etc/hosts: Permission denied", {}, {}, {}},
         "The file could not be read. Cannot open /etc/hosts: Permission denied."},
        {{SystemEditStatus::WriteFailed,
          "Cannot replace /etc/hosts: Read-only file system",
          {},
          {},
          {}},
         "The file could not be written. Cannot replace /etc/hosts: Read-only file system."},
        {{SystemEditStatus::NotAuthorized, "", {}, {}, {}}, "The change was not authorized."},
    };
    for (const auto& [answer, why] : cases) {
        SCOPED_TRACE(why);
        scripted.answer = answer;
        boxes.Answer(MbResult::Ok);
        const std::size_t shown = boxes.Boxes().size();
        const ChangeOutcome outcome = db.Change({HostEdit::Set("b.test", "10.0.0.2")});
        EXPECT_FALSE(outcome.saved);
        ASSERT_EQ(boxes.Boxes().size(), shown + 1);
        EXPECT_EQ(boxes.Boxes().back().text, head + why);
        EXPECT_EQ(boxes.Boxes().back().flags, Mb::OkOnly | Mb::Critical);
        EXPECT_EQ(db.Hosts().Items(), std::vector<std::string>{"10.0.0.1 a.test"});
    }
}

} // namespace
} // namespace velocitor::coretest
