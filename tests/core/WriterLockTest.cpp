#include "CoreTestSupport.h"

#include "core/HostsCommand.h"
#include "core/VerifyRun.h"
#include "support/ChildProcess.h"
#include "support/LockHolder.h"
#include "support/ScriptedBlockedWait.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>

namespace velocitor::coretest {
namespace {

using Clock = std::chrono::steady_clock;

// What shows whether a file was replaced or changed.
std::string Fingerprint(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
           std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

class WriterLockTest : public HostDatabaseTest {
protected:
    std::string LockFile() const { return folder + "/hosts.write-lock"; }
    std::string BackupFile() const { return folder + "/hosts.verify-backup"; }
    std::string Database(const std::vector<std::string>& entries) const {
        std::vector<std::string> lines = HeaderItems;
        lines.insert(lines.end(), entries.begin(), entries.end());
        return Lines(lines);
    }
    // A command on the default hosts file, as the command line runs it; its standard error
    // goes to err.
    int Command(HostsCommand::Kind kind, IResolver& commandResolver, std::string& out,
                std::string& err) {
        std::ostringstream outText;
        std::ostringstream errText;
        ConsoleMessageBox console(errText);
        OwnDatabase command(fs, paths, console, commandResolver);
        HostsCommand what;
        what.kind = kind;
        const int status = RunHostsCommand(what, command.db, console,
                                           !std::filesystem::exists(HostsFile()), outText, errText);
        out = outText.str();
        err = errText.str();
        return status;
    }
    // A verify run of the window in a process that is killed in its middle: the file holds
    // the header lines, the copy the old database.
    void KillARunInItsMiddle() {
        EXPECT_EQ(RunInChild([&]() -> std::string {
                      ScriptedMessageBox childBoxes;
                      OwnDatabase child(fs, paths, childBoxes, resolver);
                      child.db.LoadHostDatabase();
                      VerifyRun run(child.db);
                      if (!run.Start()) {
                          return "the run did not start";
                      }
                      raise(SIGKILL);
                      return "not killed";
                  }),
                  "killed by signal 9");
    }
};

// Another process holds the file (a window's verify run, whose copy is there, or another
// writer): a change waits for it, yielding, as long as the wait allows, then says which and
// changes nothing. One that lets go within the wait is waited for.
TEST_F(WriterLockTest, AChangeWaitsForAnotherWriterThenSaysSoAndChangesNothing) {
    const std::string old = Database({"192.0.2.1 a.test"});
    for (const bool run : {true, false}) {
        SCOPED_TRACE(run ? "a verify run" : "another writer");
        WriteHosts(old);
        db.LoadHostDatabase();
        // The copy of the run, made after the load: a load with the lock free would take it
        // for a dead run's.
        if (run) {
            WriteWhole(BackupFile(), old);
            chmod(BackupFile().c_str(), 0644);
        }
        const std::size_t shown = boxes.Boxes().size();
        LockHolder holder(LockFile());
        ASSERT_TRUE(holder.Held());
        ScriptedBlockedWait busy;
        LockWait wait;
        wait.timeoutMs = 400;
        wait.blockedWait = &busy;
        db.SetLockWait(wait);
        boxes.Answer(MbResult::Ok);
        const auto before = Clock::now();
        const ChangeOutcome outcome = db.Change({HostEdit::Set("b.test", "192.0.2.2")});
        const auto waited = Clock::now() - before;
        EXPECT_TRUE(outcome.refused);
        EXPECT_FALSE(outcome.saved);
        EXPECT_GE(waited, std::chrono::milliseconds(400));
        EXPECT_GT(busy.Yields(), 5) << "the wait yields to the windows";
        ASSERT_EQ(boxes.Boxes().size(), shown + 1);
        EXPECT_NE(boxes.Boxes()[shown].text.find(run ? "is verifying all servers of the database "
                                                       "C:\\WINDOWS\\hosts."
                                                     : "Another Velocitor is using the database "
                                                       "C:\\WINDOWS\\hosts."),
                  std::string::npos)
            << boxes.Boxes()[shown].text;
        EXPECT_EQ(ReadHosts(), old);
        EXPECT_EQ(std::filesystem::exists(BackupFile()), run) << "a live run's copy stays";
        holder.LetGo();
        std::filesystem::remove(BackupFile());
    }

    // Let go of within the wait: the change goes through.
    LockHolder brief(LockFile(), 300);
    ASSERT_TRUE(brief.Held());
    LockWait wait;
    db.SetLockWait(wait);
    EXPECT_TRUE(db.Change({HostEdit::Set("b.test", "192.0.2.2")}).saved);
    EXPECT_EQ(ReadHosts(), Database({"192.0.2.1 a.test", "192.0.2.2 b.test"}));
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

// The process of a verify run was killed: the next command finds the copy with the lock
// free, puts the database back before it reads (keeping what was written to the file since,
// and the newer line of a name), says so in one line, and goes on.
TEST_F(WriterLockTest, ACommandPutsBackTheCopyOfAKilledRunBeforeItReads) {
    WriteHosts(Database({"192.0.2.1 a.test", "192.0.2.2 b.test", "192.0.2.3 c.test"}));
    KillARunInItsMiddle();
    ASSERT_EQ(ReadHosts(), Header);
    ASSERT_TRUE(std::filesystem::exists(BackupFile()));
    // Another program wrote meanwhile: a new line, and b.test anew.
    WriteWhole(HostsFile(), Header + Lines({"192.0.2.9 other.test", "192.0.2.22 b.test"}));

    std::string out;
    std::string err;
    ScriptedResolver none = Unused();
    EXPECT_EQ(Command(HostsCommand::Kind::List, none, out, err), CommandDone) << err;
    EXPECT_EQ(out, "192.0.2.1 a.test\n192.0.2.22 b.test\n192.0.2.3 c.test\n192.0.2.9 other.test\n");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("put back"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(BackupFile()));
    EXPECT_EQ(LinesOf(ReadHosts()).size(), 7u);
}

// A copy that anyone but the hosts file's owner (or root) may have put there or changed is
// never read: named once, left as it is, the database used as it is; no verify run starts
// while it is there (nor writes through it), and the commands go on.
TEST_F(WriterLockTest, ACopyThatIsNotToBeTrustedIsNamedAndLeftAlone) {
    const std::string planted = Database({"6.6.6.6 bank.test"});
    const std::string elsewhere = temp.Path() + "/elsewhere";
    const struct {
        const char* name;
        std::function<void(const std::string& copy)> make;
        const char* reason;
        bool needsRoot;
    } cases[] = {
        {"another user's",
         [&](const std::string& copy) {
             WriteWhole(copy, planted);
             chmod(copy.c_str(), 0644);
             ASSERT_EQ(chown(copy.c_str(), NobodyId, NobodyId), 0);
         },
         "it belongs to another user", true},
        {"writable by others",
         [&](const std::string& copy) {
             WriteWhole(copy, planted);
             chmod(copy.c_str(), 0666);
         },
         "other users may write it", false},
        {"writable by its group",
         [&](const std::string& copy) {
             WriteWhole(copy, planted);
             chmod(copy.c_str(), 0620);
         },
         "other users may write it", false},
        {"a link",
         [&](const std::string& copy) {
             WriteWhole(elsewhere, planted);
             chmod(elsewhere.c_str(), 0644);
             std::filesystem::create_symlink(elsewhere, copy);
         },
         "it is a symbolic link", false},
        {"a FIFO", [&](const std::string& copy) { ASSERT_EQ(mkfifo(copy.c_str(), 0600), 0); },
         "it is not a regular file", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0) {
            continue;
        }
        std::filesystem::remove(BackupFile());
        std::filesystem::remove(elsewhere);
        WriteHosts(Header);
        c.make(BackupFile());
        const std::string copyBefore = Fingerprint(BackupFile());
        const std::string elsewhereBefore = Fingerprint(elsewhere);

        ScriptedMessageBox windowBoxes;
        OwnDatabase window(fs, paths, windowBoxes, resolver);
        windowBoxes.Answer(MbResult::Ok);
        window.db.LoadHostDatabase();
        window.db.LoadHostDatabase();
        ASSERT_EQ(windowBoxes.Boxes().size(), 1u) << "told once";
        const std::string& told = windowBoxes.Boxes()[0].text;
        EXPECT_NE(told.find("C:\\WINDOWS\\hosts.verify-backup"), std::string::npos) << told;
        EXPECT_NE(told.find(c.reason), std::string::npos) << told;
        EXPECT_EQ(window.db.Hosts().Items(), HeaderItems);

        VerifyRun run(window.db);
        windowBoxes.Answer(MbResult::Ok);
        EXPECT_FALSE(run.Start());
        ASSERT_EQ(windowBoxes.Boxes().size(), 2u);
        EXPECT_NE(windowBoxes.Boxes()[1].text.find("not a copy that Velocitor can trust"),
                  std::string::npos)
            << windowBoxes.Boxes()[1].text;

        std::string out;
        std::string err;
        ScriptedResolver none = Unused();
        EXPECT_EQ(Command(HostsCommand::Kind::List, none, out, err), CommandDone) << err;
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("C:\\WINDOWS\\hosts.verify-backup"), std::string::npos) << err;

        EXPECT_EQ(ReadHosts(), Header);
        EXPECT_EQ(Fingerprint(BackupFile()), copyBefore);
        EXPECT_EQ(Fingerprint(elsewhere), elsewhereBefore);
        EXPECT_EQ(ReadWhole(elsewhere), std::filesystem::exists(elsewhere) ? planted : "");
    }
}

// verify looks every name up first, with the file whole all the while, then writes what
// changed in one step to the file as it is then: a name another writer deleted meanwhile stays
// deleted, a name added meanwhile stays, and no name gets two lines.
TEST_F(WriterLockTest, VerifyLooksUpFirstAndWritesOnceOnTheFileAsItIsThen) {
    const std::string old =
        Database({"192.0.2.1 a.test", "192.0.2.2 b.test", "192.0.2.3 c.test", "192.0.2.4 d.test"});
    WriteHosts(old);
    ScriptedResolver dns(
        {{"a.test", "192.0.2.1"}, {"b.test", "192.0.2.20"}, {"d.test", "192.0.2.40"}});
    std::vector<std::string> seen;
    dns.OnLookup([&](const std::string& name) {
        seen.push_back(ReadHosts() == old ? "whole" : "changed");
        if (name == "a.test") {
            ScriptedMessageBox otherBoxes;
            OwnDatabase other(fs, paths, otherBoxes, resolver);
            other.db.LoadHostDatabase();
            EXPECT_TRUE(
                other.db
                    .Change({HostEdit::Delete("d.test"), HostEdit::Set("b.test", "192.0.2.99"),
                             HostEdit::Set("e.test", "192.0.2.5")})
                    .saved);
        }
    });
    std::string out;
    std::string err;
    EXPECT_EQ(Command(HostsCommand::Kind::Verify, dns, out, err), CommandSomeFailed) << err;
    EXPECT_EQ(seen, (std::vector<std::string>{"whole", "changed", "changed", "changed"}));
    EXPECT_EQ(out, "Correct Servers: 1\nFixed Servers: 2\nErrors: 1\n");
    TextList expected(true);
    expected.AddItems(std::vector<std::string>(HeaderItems.begin(), HeaderItems.end()));
    expected.AddItems(
        {"192.0.2.1 a.test", "192.0.2.20 b.test", "0.0.0.0 c.test", "192.0.2.5 e.test"});
    EXPECT_EQ(ReadHosts(), Lines(expected.Items()));
    EXPECT_FALSE(std::filesystem::exists(BackupFile()));
}

// No DNS server answers at all: nothing could be checked, every address is kept, the file is
// not even written, and the status says so apart from "some failed"; one server answering
// makes it "some failed" again.
TEST_F(WriterLockTest, VerifyWithoutAnyAnswerKeepsTheFileAndSaysNothingCouldBeChecked) {
    const std::string old = Database({"192.0.2.1 a.test", "192.0.2.2 b.test"});
    WriteHosts(old);
    const std::string before = Fingerprint(HostsFile());
    ScriptedResolver silent;
    silent.SetSilent(true);
    std::string out;
    std::string err;
    EXPECT_EQ(Command(HostsCommand::Kind::Verify, silent, out, err), CommandNothingChecked) << err;
    EXPECT_NE(err.find("velocitor: 2 servers could not be checked"), std::string::npos) << err;
    EXPECT_NE(out.find("Errors: 2\n"), std::string::npos) << out;
    EXPECT_EQ(Fingerprint(HostsFile()), before);
    EXPECT_EQ(ReadHosts(), old);

    silent.SetRecord("b.test", "192.0.2.22");
    EXPECT_EQ(Command(HostsCommand::Kind::Verify, silent, out, err), CommandSomeFailed) << err;
    EXPECT_EQ(ReadHosts(), Database({"192.0.2.1 a.test", "192.0.2.22 b.test"}));
}

} // namespace
} // namespace velocitor::coretest
