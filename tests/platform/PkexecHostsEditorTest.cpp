/*
 * Checks what the hosts editor reports for an edit and when it starts pkexec. Edits are judged
 * first, and a missing helper or a change without effect is answered without running pkexec. The
 * first tests give the editor small scripts as pkexec and a hosts file of their own. The stack
 * tests run the real pkexec in a namespace, where a probe running as nobody performs steps and
 * prints one line for each, and then compare that output, the log and the hosts file.
 */
#include "platform/PkexecHostsEditor.h"

#include "support/DebianHosts.h"
#include "support/SystemHostsNamespace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <syslog.h>

namespace velocitor {
namespace {

const std::string Helper = VELOCITOR_HOSTS_HELPER;
const std::string Policy = VELOCITOR_HOSTS_POLICY;
const std::string Probe = VELOCITOR_SYSTEM_HOSTS_PROBE;

// The probe, run as nobody through setpriv, with the editor's helper and the steps.
std::vector<std::string> ProbeAsNobody(const std::vector<std::string>& steps) {
    // setpriv drops user, group and supplementary groups; without --clear-groups the process would
    // keep the groups of whoever runs the tests. The first word after the options is the program
    // to run, and the helper's path is its first argument.
    std::vector<std::string> command{"setpriv",        "--reuid=65534", "--regid=65534",
                                     "--clear-groups", Probe,           Helper};
    command.insert(command.end(), steps.begin(), steps.end());
    return command;
}

TEST(PkexecHostsEditorTest, RefusesMalformedEditsBeforeAskingAnyone) {
    // pkexec is not there: a refusal shows that the edits were judged first.
    PkexecHostsEditor editor(Helper, "/nonexistent/pkexec", NoBlockedWait());
    // One fault for each list: a line break in a name, a blank in a name, an address of three
    // parts, and an empty name behind a good edit, which spoils the whole list. In the last list
    // each delete is well formed, so it is their number, 32768, that is refused.
    const std::vector<std::vector<HostEdit>> refused = {
        {{HostEdit::Kind::Set, "a.example\ndelete host", "10.0.0.1"}},
        {{HostEdit::Kind::Delete, "a.example 10.0.0.1", ""}},
        {{HostEdit::Kind::Set, "a.example", "10.0.0"}},
        {{HostEdit::Kind::Set, "good.example", "10.0.0.1"}, {HostEdit::Kind::Set, "", "10.0.0.2"}},
        std::vector<HostEdit>(32768, {HostEdit::Kind::Delete, "a.example", ""}),
    };
    for (const std::vector<HostEdit>& edits : refused) {
        SCOPED_TRACE(edits.front().name);
        const SystemEditResult result = editor.Apply(edits);
        EXPECT_EQ(result.status, SystemEditStatus::Refused);
        EXPECT_NE(result.reason, "");
    }
    // A good edit does get as far as looking for pkexec, so the refusals above did not come from
    // its absence.
    EXPECT_EQ(editor.Apply({{HostEdit::Kind::Set, "a.example", "10.0.0.1"}}).status,
              SystemEditStatus::NoPkexec);
}

TEST(PkexecHostsEditorTest, TellsAMissingHelperApartFromARefusal) {
    // Judged before pkexec runs: the program given as pkexec is never started.
    TempDir dir;
    const std::string hosts = dir.Write("hosts", DebianHosts);
    // /bin/false exists and can be run, so the missing helper is the only thing left to report.
    PkexecHostsEditor editor("/nonexistent/velocitor-hosts-helper", "/bin/false", NoBlockedWait(),
                             hosts);
    const SystemEditResult result = editor.Apply({HostEdit::Set("a.example", "10.0.0.1")});
    EXPECT_EQ(result.status, SystemEditStatus::NoHelper);
    // rfind with position 0 matches only at the start, so the reason must begin with these words
    // and the path.
    EXPECT_EQ(result.reason.rfind("The hosts helper /nonexistent/velocitor-hosts-helper", 0), 0u)
        << result.reason;
}

// What pkexec's exit tells, with a pkexec that answers as pkexec does (the real one is run by
// the stack tests below; a dismissed prompt needs a person).
TEST(PkexecHostsEditorTest, TellsARefusalADismissalAndNoAgentApart) {
    TempDir dir;
    const std::string hosts = dir.Write("hosts", DebianHosts);
    const std::string helper = dir.Write("helper", "");
    // The helper only has to exist and be executable; the scripts below never start it.
    ASSERT_EQ(chmod(helper.c_str(), 0755), 0);
    struct Case {
        const char* script;
        SystemEditStatus status;
    };
    // The first and the last script both exit with 127, so the exit code alone cannot tell them
    // apart and the message has to be read.
    const std::vector<Case> cases = {
        {"echo 'Error executing command as another user: Not authorized' >&2; exit 127",
         SystemEditStatus::NotAuthorized},
        {"echo 'Error executing command as another user: Request dismissed' >&2; exit 126",
         SystemEditStatus::Dismissed},
        {"echo 'Error executing command as another user: No authentication agent found.' >&2; "
         "exit 127",
         SystemEditStatus::NoAgent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The script reads its input to the end before it answers; leaving at once could break the
        // pipe under an editor that is still writing.
        const std::string pkexec =
            dir.Write("pkexec", "#!/bin/sh\ncat >/dev/null\n" + std::string(c.script) + "\n");
        ASSERT_EQ(chmod(pkexec.c_str(), 0755), 0);
        PkexecHostsEditor editor(helper, pkexec, NoBlockedWait(), hosts);
        const SystemEditResult result = editor.Apply({HostEdit::Set("a.example", "10.0.0.1")});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.reason, "") << "pkexec's own words are not the reason";
        // Without authorization the file must stay byte for byte the same.
        EXPECT_EQ(ReadFileBytes(hosts), DebianHosts);
    }
}

// /etc/hosts is readable by everyone: a change that would change nothing is answered from
// the file, and nobody is asked for a password.
TEST(PkexecHostsEditorTest, AsksNobodyForAChangeThatChangesNothing) {
    TempDir dir;
    const std::string hosts = dir.Write(
        "hosts", DebianHosts + "# BEGIN Velocitor\n10.0.0.1 a.example\n# END Velocitor\n");
    // The script creates this file when it runs, so its existence tells whether pkexec was
    // started.
    const std::string mark = dir.File("asked");
    const std::string pkexec = dir.Write("pkexec", "#!/bin/sh\ntouch '" + mark + "'\nexit 127\n");
    ASSERT_EQ(chmod(pkexec.c_str(), 0755), 0);
    PkexecHostsEditor editor(Helper, pkexec, NoBlockedWait(), hosts);
    // Each edit is without effect for its own reason: nas is not in the block, host is named
    // outside it, "HOST." is the same name in other letters with a final dot, a.example already
    // has that address, and gone.example has no entry to replace.
    const std::vector<std::vector<HostEdit>> nothing = {
        {HostEdit::Delete("nas")},
        {HostEdit::Set("host", "10.0.0.2")},
        {HostEdit::Set("HOST.", "10.0.0.2")},
        {HostEdit::Set("a.example", "10.0.0.1")},
        {HostEdit::Replace("gone.example", "10.0.0.3")},
    };
    for (const std::vector<HostEdit>& edits : nothing) {
        SCOPED_TRACE(edits.front().name);
        const SystemEditResult result = editor.Apply(edits);
        EXPECT_EQ(result.status, SystemEditStatus::Written);
        // Success without a write still returns the lines of the block as they stand in the file.
        EXPECT_EQ(result.lines, std::vector<std::string>{"10.0.0.1 a.example"});
        EXPECT_FALSE(std::filesystem::exists(mark)) << "pkexec was run";
    }
    EXPECT_EQ(editor.Apply({HostEdit::Delete("nas")}).missing, std::vector<std::string>{"nas"});
    EXPECT_EQ(editor.Apply({HostEdit::Set("host", "10.0.0.2")}).outside,
              std::vector<std::string>{"host"});
    // A real change asks.
    EXPECT_EQ(editor.Apply({HostEdit::Delete("a.example")}).status,
              SystemEditStatus::NotAuthorized);
    // The mark now exists, which also shows that the script would have left it in the loop above
    // had it been run.
    EXPECT_TRUE(std::filesystem::exists(mark));
}

TEST(PkexecHostsEditorTest, FindsPkexecOnThePath) {
    TempDir dir;
    dir.Write("plain/pkexec", "not a program\n");
    const std::string tool = dir.Write("tools/pkexec", "#!/bin/sh\n");
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    const char* saved = std::getenv("PATH");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string path = saved ? saved : "";
    // The order matters: first a relative folder, then one whose pkexec is not executable, then
    // the right one. The search has to pass over the first two.
    setenv("PATH", ("tools:" + dir.File("plain") + ":" + dir.File("tools")).c_str(), 1);
    const std::string found = FindPkexec();
    // The environment belongs to the whole process, so PATH is put back before the check and later
    // tests find their programs.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(found, tool) << "a relative folder or a file that is no program was taken";
}

class PkexecHostsEditorStackTest : public testing::Test {
protected:
    // The namespace is meant to keep edits away from the machine's own file. Its bytes are read
    // before each test and compared in TearDown, which runs even after a skipped or failed test.
    void SetUp() override { machineHosts_ = ReadFileBytes("/etc/hosts"); }
    void TearDown() override {
        EXPECT_EQ(ReadFileBytes("/etc/hosts"), machineHosts_)
            << "the machine's own /etc/hosts changed";
    }

    SystemHostsNamespace ns_;
    std::string machineHosts_;
};

// The real stack: polkitd on a private system bus, the build tree's action, a rule that lets
// nobody write, and the real pkexec started by the editor as nobody.
TEST_F(PkexecHostsEditorStackTest, StoresChangesAndDeletesNamesThatTheSystemThenResolves) {
    ns_.WriteHosts(DebianHosts);
    // The probe takes the steps in this order and each one builds on the file the previous ones
    // left. A semicolon puts two edits into one step, and so into one line of output.
    const ProgramRun run =
        ns_.Run({"--polkit", Policy, "--rule", "yes"},
                ProbeAsNobody({"set www.velocitor.test 10.1.2.3", "getent www.velocitor.test",
                               "set www.velocitor.test 10.1.2.4", "getent www.velocitor.test",
                               "set host 10.1.2.5;set b.velocitor.test 10.1.2.6", "getent host",
                               "getent b.velocitor.test", "delete www.velocitor.test",
                               "getent www.velocitor.test"}),
                "");
    // Comes before the other checks: where the namespace cannot be made, the run's exit code and
    // output say nothing about the editor.
    SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "set www.velocitor.test 10.1.2.3: Written\n"
                       "getent www.velocitor.test: 10.1.2.3 www.velocitor.test\n"
                       "set www.velocitor.test 10.1.2.4: Written\n"
                       "getent www.velocitor.test: 10.1.2.4 www.velocitor.test\n"
                       "set host 10.1.2.5;set b.velocitor.test 10.1.2.6: Written outside host\n"
                       "getent host: 127.0.1.1 host.example.org host\n"
                       "getent b.velocitor.test: 10.1.2.6 b.velocitor.test\n"
                       "delete www.velocitor.test: Written\n"
                       "getent www.velocitor.test: no answer\n")
        << run.err;
    // www was deleted and host was never taken in, so the block holds one line, and the text
    // before it is unchanged.
    EXPECT_EQ(ns_.Hosts(),
              DebianHosts + "# BEGIN Velocitor\n10.1.2.6 b.velocitor.test\n# END Velocitor\n");
}

// pkexec passes its caller on: the helper's line in the system log names nobody, not root.
TEST_F(PkexecHostsEditorStackTest, TheHelpersLogLineNamesTheUserWhoRanPkexec) {
    ns_.WriteHosts(DebianHosts);
    // Created before the run, which needs its path for --log.
    SystemLogSocket log;
    const ProgramRun run = ns_.Run({"--polkit", Policy, "--rule", "yes", "--log", log.Path()},
                                   ProbeAsNobody({"set www.velocitor.test 10.1.2.3"}), "");
    SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.out, "set www.velocitor.test 10.1.2.3: Written\n") << run.err;
    std::vector<SyslogLine> helper;
    std::vector<SyslogLine> pkexec;
    std::string all;
    for (const std::string& datagram : log.Take()) {
        const SyslogLine line = ParseSyslogLine(datagram);
        // Each datagram is kept here, whatever its tag, so that a failed check can show the whole
        // log.
        all += datagram + "\n";
        if (line.tag == "velocitor-hosts-helper") {
            helper.push_back(line);
        } else if (line.tag == "pkexec") {
            pkexec.push_back(line);
        }
    }
    ASSERT_EQ(helper.size(), 1u) << all;
    // LOG_AUTHPRIV is defined already shifted left by three bits, to be combined with a severity;
    // shifting it back gives the bare facility number to compare with.
    EXPECT_EQ(helper[0].facility, LOG_AUTHPRIV >> 3);
    EXPECT_EQ(helper[0].severity, LOG_NOTICE);
    // 65534 is the user id that ProbeAsNobody sets. Root's 0 here would mean that the caller was
    // lost on the way through pkexec.
    EXPECT_EQ(helper[0].message, "uid 65534: 1 edit (set www.velocitor.test 10.1.2.3): written");
    // pkexec's own line tells who ran which program (PAM adds lines of its session).
    const auto executing = std::find_if(pkexec.begin(), pkexec.end(), [](const SyslogLine& l) {
        return l.message.rfind("nobody: Executing command", 0) == 0;
    });
    // Has to be an ASSERT: the lines below dereference the iterator, which must not be the end.
    ASSERT_NE(executing, pkexec.end()) << all;
    EXPECT_EQ(executing->facility, LOG_AUTHPRIV >> 3);
    EXPECT_NE(executing->message.find("[COMMAND=" + Helper + "]"), std::string::npos) << all;
}

// options are added to the common --polkit ones, hosts is the file before the run and also what it
// must be afterwards, and status is the word the probe prints.
struct DeniedCase {
    const char* what;
    std::vector<std::string> options;
    std::string hosts;
    const char* status;
};

TEST_F(PkexecHostsEditorStackTest, LeavesTheFileAsItWasWhenTheStepCannotBeMade) {
    // The block has a BEGIN line but no END line, so where it stops is unknown and the editor has
    // to leave the file alone.
    const std::string damaged = DebianHosts + "# BEGIN Velocitor\n10.0.0.1 a.example\n";
    const std::vector<DeniedCase> cases = {
        {"a rule that says no", {"--rule", "no"}, DebianHosts, "NotAuthorized"},
        {"no rule: the action asks for an administrator, and no agent answers",
         {"--rule", "none"},
         DebianHosts,
         "NoAgent"},
        {"a read-only /etc", {"--rule", "yes", "--read-only-etc"}, DebianHosts, "WriteFailed"},
        {"a damaged block", {"--rule", "yes"}, damaged, "Unreadable"},
    };
    for (const DeniedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one namespace, so each starts by writing its own file and does not
        // depend on what the previous one left.
        ns_.WriteHosts(c.hosts);
        std::vector<std::string> options{"--polkit", Policy};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const ProgramRun run = ns_.Run(
            options,
            ProbeAsNobody({"set www.velocitor.test 10.1.2.3", "getent www.velocitor.test"}), "");
        SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "set www.velocitor.test 10.1.2.3: " + std::string(c.status) +
                               "\ngetent www.velocitor.test: no answer\n")
            << run.err;
        // The file's own reasons are passed on; an authorization's status is its reason.
        const std::string status = c.status;
        // The two sides must agree: WriteFailed and Unreadable come with text in err, while
        // NotAuthorized and NoAgent leave it empty.
        EXPECT_EQ(run.err.empty(), status != "WriteFailed" && status != "Unreadable") << run.err;
        EXPECT_EQ(ns_.Hosts(), c.hosts);
    }
}

} // namespace
} // namespace velocitor
