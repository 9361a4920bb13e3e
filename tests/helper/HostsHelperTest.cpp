// The real helper on a real /etc/hosts: each run is inside a mount namespace of its own in which
// /etc is an overlay whose upper layer is the test's folder (tests/support/
// system-hosts-namespace), so that the machine's own file is never touched.

#include "support/DebianHosts.h"
#include "support/SystemHostsNamespace.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace velocitor {
namespace {

const std::string Helper = VELOCITOR_HOSTS_HELPER;

// Gives the names in a folder, to show that a run left no file behind. A folder that cannot be
// opened gives an empty set, which no test here expects, so it shows as a failure.
std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(dir);
    }
    return names;
}

const std::string Block = "# BEGIN Velocitor\n"
                          "10.0.0.1 alpha.example\n"
                          "# END Velocitor\n";

// Each test prepares /etc/hosts in the upper layer through ns_, runs the helper inside the
// namespace and then looks at the same folder from outside. The machine's own file is read before
// and after every test, also one that failed or was skipped, to show that the runs stayed apart
// from it.
class HostsHelperTest : public testing::Test {
protected:
    void SetUp() override { machineHosts_ = ReadFileBytes("/etc/hosts"); }
    void TearDown() override {
        EXPECT_EQ(ReadFileBytes("/etc/hosts"), machineHosts_)
            << "the machine's own /etc/hosts changed";
    }

    std::string Etc(const std::string& name = "") const { return ns_.EtcFile(name); }
    // options are for the program that sets up the namespace; the helper itself is started without
    // arguments, because it refuses any.
    ProgramRun RunHelper(const std::string& input, const std::vector<std::string>& options = {}) {
        return ns_.Run(options, {Helper}, input);
    }

    SystemHostsNamespace ns_;
    std::string machineHosts_;
};

// The exit codes expected here are 0 for done, also when nothing had to change, 2 for a list
// refused as a whole and 3 for a hosts file that cannot be taken as it is. Further below, 4 stands
// for a file that could not be written.
struct HelperCase {
    const char* what;
    std::string before;
    std::string input;
    int exitCode;
    std::optional<std::string> after; // none: byte for byte as before
    std::string out;
};

TEST_F(HostsHelperTest, EditsTheBlockOfEtcHosts) {
    const std::vector<HelperCase> cases = {
        {"Debian's file, no block yet: every line kept, the block added at its end", DebianHosts,
         "set www.example.org 93.184.216.34\nset gone.example 10.1.1.1\ndelete gone.example\n"
         "end\n",
         0, DebianHosts + "# BEGIN Velocitor\n93.184.216.34 www.example.org\n# END Velocitor\n",
         "entry 93.184.216.34 www.example.org\n"},
        {"a stored name changed, another added, an administrator's line after the block kept",
         DebianHosts + Block + "192.168.1.10 nas\n",
         "set alpha.example 10.0.0.9\nset bravo.example 0.0.0.0\nend\n", 0,
         DebianHosts + "# BEGIN Velocitor\n0.0.0.0 bravo.example\n10.0.0.9 alpha.example\n"
                       "# END Velocitor\n192.168.1.10 nas\n",
         "entry 0.0.0.0 bravo.example\nentry 10.0.0.9 alpha.example\n"},
        {"a name outside the block is told and not added; so is a missing delete",
         DebianHosts + Block, "set host 10.0.0.2\ndelete nas\nend\n", 0, std::nullopt,
         "outside host\nmissing nas\nentry 10.0.0.1 alpha.example\n"},
        {"switched off: the entry kept behind its mark; a name not stored is missing",
         DebianHosts + Block, "disable alpha.example\ndisable nas\nend\n", 0,
         DebianHosts + "# BEGIN Velocitor\n#off# 10.0.0.1 alpha.example\n# END Velocitor\n",
         "missing nas\nentry #off# 10.0.0.1 alpha.example\n"},
        {"switched on again, with its address",
         DebianHosts + "# BEGIN Velocitor\n#off# 10.0.0.1 alpha.example\n# END Velocitor\n",
         "enable alpha.example\nend\n", 0, DebianHosts + Block, "entry 10.0.0.1 alpha.example\n"},
        {"a CR LF file keeps CR LF", "127.0.0.1 localhost\r\n", "set a.example 10.0.0.3\nend\n", 0,
         "127.0.0.1 localhost\r\n# BEGIN Velocitor\r\n10.0.0.3 a.example\r\n# END Velocitor\r\n",
         "entry 10.0.0.3 a.example\n"},
        {"a bad address after a good edit: the whole list refused", DebianHosts + Block,
         "set good.example 10.0.0.4\nset bad.example 10.0.0.256\nend\n", 2, std::nullopt, ""},
        {"a control character in a name", DebianHosts, "set a\x1b.example 10.0.0.5\nend\n", 2,
         std::nullopt, ""},
        {"a line that is no edit", DebianHosts, "append 10.0.0.6 a.example\nend\n", 2, std::nullopt,
         ""},
        {"an input cut short", DebianHosts, "set a.example 10.0.0.7", 2, std::nullopt, ""},
        {"an input cut at a line end, before its end line", DebianHosts + Block,
         "delete alpha.example\nset a.example 10.0.0.7\n", 2, std::nullopt, ""},
        {"a damaged block: the file is not read as ours",
         DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n",
         "set a.example 10.0.0.8\nend\n", 3, std::nullopt, ""},
    };
    for (const HelperCase& c : cases) {
        SCOPED_TRACE(c.what);
        ns_.WriteHosts(c.before);
        const ProgramRun run = RunHelper(c.input);
        SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(ns_.Hosts(), c.after.value_or(c.before));
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err.empty(), c.exitCode == 0) << run.err;
        EXPECT_EQ(FolderEntries(Etc()), std::set<std::string>{"hosts"}) << "a file left in /etc";
    }
}

// options are for the namespace's program, as in RunHelper; command holds the helper with the
// environment it is to see. The severity follows the outcome: a notice for a run that did its work
// or found none, a warning for input or arguments refused, an error for a hosts file not read or
// not written.
struct LogCase {
    const char* what;
    std::string before;
    std::vector<std::string> command; // the helper's, its environment set by env
    std::string input;
    std::vector<std::string> options;
    int severity;
    std::string message;
};

std::string ManyNames(int count) {
    std::string input;
    for (int i = 0; i < count; ++i) {
        input += "set n" + std::to_string(i) + ".example 10.0.0." + std::to_string(i % 256) + "\n";
    }
    return input + "end\n";
}

// Each run leaves exactly one line in the system log, in authpriv: who (pkexec's caller, else
// the real user), the edits (the first three of a long list), and what came of them. A refused
// list is told by the parser's reason, never by its bytes.
TEST_F(HostsHelperTest, LogsEachRunInOneLine) {
    // pkexec gives the caller's user id in PKEXEC_UID; env plays that part here, since the helper
    // is started directly.
    const std::vector<std::string> asUser{"env", "PKEXEC_UID=1000", Helper};
    const std::string damaged = DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n";
    // A long list is told by its first three edits and the number of the rest, 500 - 3 = 497. The
    // replace that gives alpha.example the address it already has counts as an edit but changes
    // nothing. The last row puts a line break into PKEXEC_UID: the value must not reach the log,
    // where it could pass for a line of its own.
    const std::vector<LogCase> cases = {
        {"a change written",
         DebianHosts,
         asUser,
         "set www.example.org 93.184.216.34\nset gone.example 10.1.1.1\ndelete gone.example\n"
         "end\n",
         {},
         LOG_NOTICE,
         "uid 1000: 3 edits (set www.example.org 93.184.216.34, set gone.example 10.1.1.1, "
         "delete gone.example): written"},
        {"nothing to change, a name outside the block, a delete of a name not stored",
         DebianHosts + Block,
         asUser,
         "set host 10.0.0.2\ndelete nas\nreplace alpha.example 10.0.0.1\nend\n",
         {},
         LOG_NOTICE,
         "uid 1000: 3 edits (set host 10.0.0.2, delete nas, replace alpha.example 10.0.0.1): "
         "nothing to change, 1 name stands outside the block, 1 name to delete was not stored"},
        {"a long list: the first three and a count",
         DebianHosts,
         asUser,
         ManyNames(500),
         {},
         LOG_NOTICE,
         "uid 1000: 500 edits (set n0.example 10.0.0.0, set n1.example 10.0.0.1, set n2.example "
         "10.0.0.2 and 497 more): written"},
        {"a control character in a name: the reason, not the bytes",
         DebianHosts,
         asUser,
         "delete a.example\nset a\x1b[2J.example 10.0.0.5\nend\n",
         {},
         LOG_WARNING,
         "uid 1000: refused: Line 2: the name is empty, too long or holds a character that a "
         "host name cannot have"},
        {"a list cut short",
         DebianHosts,
         asUser,
         "set a.example 10.0.0.7\n",
         {},
         LOG_WARNING,
         "uid 1000: refused: The list has no end line: it may have been cut"},
        {"an argument",
         DebianHosts,
         {"env", "PKEXEC_UID=1000", Helper, "/tmp/other-hosts"},
         "set a.example 10.0.0.1\nend\n",
         {},
         LOG_WARNING,
         "uid 1000: refused: It takes no arguments; it reads its edits on standard input"},
        {"a damaged block",
         damaged,
         asUser,
         "set a.example 10.0.0.8\nend\n",
         {},
         LOG_ERR,
         "uid 1000: 1 edit (set a.example 10.0.0.8): not read: The Velocitor part of /etc/hosts "
         "is damaged. The lines \"# BEGIN Velocitor\" and \"# END Velocitor\" are missing, "
         "repeated or out of order"},
        {"a read-only /etc",
         DebianHosts,
         asUser,
         "set a.example 10.0.0.9\nend\n",
         {"--read-only-etc"},
         LOG_ERR,
         "uid 1000: 1 edit (set a.example 10.0.0.9): not written: Cannot create a file in /etc: "
         "Read-only file system"},
        {"run by root directly",
         DebianHosts,
         {"env", "-u", "PKEXEC_UID", Helper},
         "delete nas\nend\n",
         {},
         LOG_NOTICE,
         "uid 0 (not through pkexec): 1 edit (delete nas): nothing to change, 1 name to delete "
         "was not stored"},
        {"a PKEXEC_UID that is no number",
         DebianHosts,
         {"env", "PKEXEC_UID=1000\nforged line", Helper},
         "delete nas\nend\n",
         {},
         LOG_NOTICE,
         "uid 0 (PKEXEC_UID is not a number): 1 edit (delete nas): nothing to change, 1 name to "
         "delete was not stored"},
    };
    // One socket serves all rows, so Take has to hand over each run's messages and leave none for
    // the next; the count of one depends on it.
    SystemLogSocket log;
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.what);
        ns_.WriteHosts(c.before);
        std::vector<std::string> options{"--log", log.Path()};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const ProgramRun run = ns_.Run(options, c.command, c.input);
        SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
        const std::vector<std::string> datagrams = log.Take();
        ASSERT_EQ(datagrams.size(), 1u) << "exit " << run.exitCode << ": " << run.err;
        const SyslogLine line = ParseSyslogLine(datagrams.front());
        // The constant holds the facility shifted left by three bits, above the severity: 80 >> 3
        // gives 10, the plain number.
        EXPECT_EQ(line.facility, LOG_AUTHPRIV >> 3) << datagrams.front();
        EXPECT_EQ(line.severity, c.severity) << datagrams.front();
        EXPECT_EQ(line.tag, "velocitor-hosts-helper") << datagrams.front();
        EXPECT_EQ(line.message, c.message);
    }
}

TEST_F(HostsHelperTest, TakesNoArgumentsAtAll) {
    ns_.WriteHosts(DebianHosts);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/tmp/other-hosts"}, std::vector<std::string>{"--help"}}) {
        std::vector<std::string> command{Helper};
        command.insert(command.end(), args.begin(), args.end());
        // The edits are valid, so exit code 2 comes from the argument alone; even --help is
        // refused.
        const ProgramRun run = ns_.Run({}, command, "set a.example 10.0.0.1\nend\n");
        SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(ns_.Hosts(), DebianHosts);
    }
}

TEST_F(HostsHelperTest, FollowsALinkAndKeepsModeAndOwner) {
    ns_.WriteHosts(DebianHosts);
    ASSERT_EQ(rename(Etc("hosts").c_str(), Etc("hosts.real").c_str()), 0);
    // The target is relative, so the link leads to hosts.real both in /etc inside the namespace
    // and in the test's folder outside it.
    ASSERT_EQ(symlink("hosts.real", Etc("hosts").c_str()), 0);
    // Owner, group and mode all differ from what the helper gives a file it creates, so a copy
    // that did not take them over would show.
    ASSERT_EQ(chown(Etc("hosts.real").c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(Etc("hosts.real").c_str(), 0640), 0);

    const ProgramRun run = RunHelper("set a.example 10.0.0.1\nend\n");
    SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    struct stat link {};
    ASSERT_EQ(lstat(Etc("hosts").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(ReadFileBytes(Etc("hosts.real")),
              DebianHosts + "# BEGIN Velocitor\n10.0.0.1 a.example\n# END Velocitor\n");
    struct stat real {};
    ASSERT_EQ(stat(Etc("hosts.real").c_str(), &real), 0);
    EXPECT_EQ(real.st_mode & 07777, 0640u);
    EXPECT_EQ(real.st_uid, 1234u);
    EXPECT_EQ(real.st_gid, 5678u);
    EXPECT_EQ(FolderEntries(Etc()), (std::set<std::string>{"hosts", "hosts.real"}));
}

TEST_F(HostsHelperTest, LeavesTheFileInPlaceWhenNothingChanges) {
    ns_.WriteHosts(DebianHosts + Block);
    struct stat before {};
    ASSERT_EQ(stat(Etc("hosts").c_str(), &before), 0);
    const ProgramRun run = RunHelper("set alpha.example 10.0.0.1\ndelete nas\nend\n");
    SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "missing nas\nentry 10.0.0.1 alpha.example\n");
    struct stat after {};
    ASSERT_EQ(stat(Etc("hosts").c_str(), &after), 0);
    // Writing goes through a copy renamed into place, which would give the name another inode.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was written again";
}

// A helper killed between its copy and its rename left the copy in /etc: the next run, holding
// the lock that every writer takes, removes it, also when it has nothing to write.
TEST_F(HostsHelperTest, RemovesTheCopyThatAKilledRunLeft) {
    for (const std::string input : {"set a.example 10.0.0.1\nend\n", "delete nas\nend\n"}) {
        SCOPED_TRACE(input);
        ns_.WriteHosts(DebianHosts);
        {
            std::ofstream left(Etc(".hosts.velocitor-0123456789abcdef"));
            left << DebianHosts << "# BEGIN Velocitor\n";
        }
        const ProgramRun run = RunHelper(input);
        SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(FolderEntries(Etc()), std::set<std::string>{"hosts"});
    }
}

// No /etc/hosts: a change that adds a name creates it (mode 0644, root's) with the block
// alone; one that adds nothing creates nothing.
TEST_F(HostsHelperTest, CreatesAMissingFileOnlyForANameToAdd) {
    ns_.WriteHosts(DebianHosts);
    // The file is removed from within the namespace: taking it out of the upper layer from outside
    // would only let the lower layer's file show through. exec puts the helper in place of the
    // shell, so that input, output and exit code are the helper's own.
    const std::string removeFirst = "rm -f /etc/hosts && exec \"$0\"";
    ProgramRun run = ns_.Run({}, {"bash", "-c", removeFirst, Helper}, "delete nas\nend\n");
    SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "missing nas\n");
    struct stat info {};
    ASSERT_EQ(stat(Etc("hosts").c_str(), &info), 0);
    // The overlay marks a removed file with a character device in the upper layer, so the name is
    // there for stat but is no regular file.
    EXPECT_FALSE(S_ISREG(info.st_mode)) << "a file was created for nothing";

    run = ns_.Run({}, {"bash", "-c", removeFirst, Helper}, "set a.example 10.0.0.1\nend\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ns_.Hosts(), "# BEGIN Velocitor\n10.0.0.1 a.example\n# END Velocitor\n");
    ASSERT_EQ(stat(Etc("hosts").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(FolderEntries(Etc()), std::set<std::string>{"hosts"});
}

TEST_F(HostsHelperTest, ReportsAFileItCannotRead) {
    ns_.WriteHosts("");
    // Puts a folder where the file should be, a case that opening for reading would not turn down
    // by itself.
    ASSERT_EQ(unlink(Etc("hosts").c_str()), 0);
    ASSERT_EQ(mkdir(Etc("hosts").c_str(), 0755), 0);
    const ProgramRun run = RunHelper("set a.example 10.0.0.1\nend\n");
    SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
}

TEST_F(HostsHelperTest, ReportsAnUnwritableEtcAndLeavesTheFile) {
    ns_.WriteHosts(DebianHosts + Block);
    const ProgramRun run = RunHelper("set bravo.example 10.0.0.2\nend\n", {"--read-only-etc"});
    SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
    // Code 4 and not 3: the file could be read, and only the writing failed.
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("Read-only file system"), std::string::npos) << run.err;
    EXPECT_EQ(ns_.Hosts(), DebianHosts + Block);
}

// Another program holds the lock while the helper waits for it, and adds a line meanwhile, to
// the file or to a new file that it renames over the old one: the helper reads the file that
// /etc/hosts is once the lock is its own, so the line stays.
TEST_F(HostsHelperTest, KeepsALineWrittenWhileItWaitedForTheLock) {
    // The shell takes the lock on descriptor 9 and starts the helper in the background. Such a job
    // would get /dev/null as its input, so the edits are passed on through descriptor 3. The
    // helper must not inherit 9: a flock belongs to the open file, and a copy in the helper would
    // keep held the very lock it waits for. The script tries up to 200 times, 0.05 s apart, until
    // the helper has /etc/hosts open, makes the change, closes 9 to free the lock and ends with
    // the helper's exit code.
    const std::string script = R"sh(
exec 9</etc/hosts
flock -x 9
exec 3<&0
"$0" <&3 3<&- 9<&- &
helper=$!
# The helper itself, not the child before its exec, which still holds fd 9 on the file.
waiting() {
    [[ $(readlink /proc/$helper/exe) == "$(readlink -f "$0")" ]] &&
        ls -l /proc/$helper/fd 2>/dev/null | grep -q ' /etc/hosts$'
}
for ((i = 0; i < 200; i++)); do waiting && break; sleep 0.05; done
waiting || { echo "the helper never waited for the lock" >&2; kill $helper; exit 99; }
eval "$1"
exec 9<&-
wait $helper
)sh";
    // The first write keeps the inode. The second puts a new file under the name, so a helper
    // waiting on the old one gets a lock on a file that is no longer /etc/hosts and has to open
    // the name again.
    const std::vector<std::string> meanwhile = {
        "printf '192.168.1.10 nas\\n' >>/etc/hosts",
        "{ cat /etc/hosts; printf '192.168.1.10 nas\\n'; } >/etc/hosts.new && "
        "mv /etc/hosts.new /etc/hosts",
    };
    for (const std::string& write : meanwhile) {
        SCOPED_TRACE(write);
        ns_.WriteHosts(DebianHosts + Block);
        const ProgramRun run = ns_.Run({}, {"bash", "-c", script, Helper, write},
                                       "set bravo.example 10.0.0.2\nset nas 10.0.0.3\nend\n");
        SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ns_.Hosts(), DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n"
                                             "10.0.0.2 bravo.example\n# END Velocitor\n"
                                             "192.168.1.10 nas\n");
        EXPECT_EQ(run.out,
                  "outside nas\nentry 10.0.0.1 alpha.example\nentry 10.0.0.2 bravo.example\n");
    }
}

} // namespace
} // namespace velocitor
