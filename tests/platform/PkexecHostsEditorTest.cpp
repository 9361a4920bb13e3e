#include "platform/PkexecHostsEditor.h"

#include "support/DebianHosts.h"
#include "support/SystemHostsNamespace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace velocitor {
namespace {

const std::string Helper = VELOCITOR_HOSTS_HELPER;
const std::string Policy = VELOCITOR_HOSTS_POLICY;
const std::string Probe = VELOCITOR_SYSTEM_HOSTS_PROBE;

// The probe, run as nobody through setpriv, with the editor's helper and the steps.
std::vector<std::string> ProbeAsNobody(const std::vector<std::string>& steps) {
    std::vector<std::string> command{"setpriv",        "--reuid=65534", "--regid=65534",
                                     "--clear-groups", Probe,           Helper};
    command.insert(command.end(), steps.begin(), steps.end());
    return command;
}

TEST(PkexecHostsEditorTest, RefusesMalformedEditsBeforeAskingAnyone) {
    // pkexec is not there: a refusal shows that the edits were judged first.
    PkexecHostsEditor editor(Helper, "/nonexistent/pkexec", NoBlockedWait());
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
    EXPECT_EQ(editor.Apply({{HostEdit::Kind::Set, "a.example", "10.0.0.1"}}).status,
              SystemEditStatus::NoPkexec);
}

TEST(PkexecHostsEditorTest, TellsAMissingHelperApartFromARefusal) {
    // Judged before pkexec runs: the program given as pkexec is never started.
    PkexecHostsEditor editor("/nonexistent/velocitor-hosts-helper", "/bin/false", NoBlockedWait());
    const SystemEditResult result = editor.Apply({{HostEdit::Kind::Delete, "a.example", ""}});
    EXPECT_EQ(result.status, SystemEditStatus::Failed);
    EXPECT_NE(result.reason.find("/nonexistent/velocitor-hosts-helper"), std::string::npos);
}

TEST(PkexecHostsEditorTest, FindsPkexecOnThePath) {
    TempDir dir;
    dir.Write("plain/pkexec", "not a program\n");
    const std::string tool = dir.Write("tools/pkexec", "#!/bin/sh\n");
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    const char* saved = std::getenv("PATH");
    const std::string path = saved ? saved : "";
    setenv("PATH", ("tools:" + dir.File("plain") + ":" + dir.File("tools")).c_str(), 1);
    const std::string found = FindPkexec();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(found, tool) << "a relative folder or a file that is no program was taken";
}

class PkexecHostsEditorStackTest : public testing::Test {
protected:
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
    const ProgramRun run =
        ns_.Run({"--polkit", Policy, "--rule", "yes"},
                ProbeAsNobody({"set www.velocitor.test 10.1.2.3", "getent www.velocitor.test",
                               "set www.velocitor.test 10.1.2.4", "getent www.velocitor.test",
                               "set host 10.1.2.5;set b.velocitor.test 10.1.2.6", "getent host",
                               "getent b.velocitor.test", "delete www.velocitor.test",
                               "getent www.velocitor.test"}),
                "");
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
    EXPECT_EQ(ns_.Hosts(),
              DebianHosts + "# BEGIN Velocitor\n10.1.2.6 b.velocitor.test\n# END Velocitor\n");
}

struct DeniedCase {
    const char* what;
    std::vector<std::string> options;
    std::string hosts;
    const char* status;
};

TEST_F(PkexecHostsEditorStackTest, LeavesTheFileAsItWasWhenTheStepCannotBeMade) {
    const std::string damaged = DebianHosts + "# BEGIN Velocitor\n10.0.0.1 a.example\n";
    const std::vector<DeniedCase> cases = {
        {"a rule that says no", {"--rule", "no"}, DebianHosts, "NotAuthorized"},
        {"no rule: the action asks for an administrator, and no agent answers",
         {"--rule", "none"},
         DebianHosts,
         "NotAuthorized"},
        {"a read-only /etc", {"--rule", "yes", "--read-only-etc"}, DebianHosts, "WriteFailed"},
        {"a damaged block", {"--rule", "yes"}, damaged, "Unreadable"},
    };
    for (const DeniedCase& c : cases) {
        SCOPED_TRACE(c.what);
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
        EXPECT_NE(run.err, "") << "no reason given";
        EXPECT_EQ(ns_.Hosts(), c.hosts);
    }
}

} // namespace
} // namespace velocitor
