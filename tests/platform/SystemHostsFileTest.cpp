#include "platform/SystemHostsFile.h"
#include "platform/LockedHostsEditor.h"

#include "support/DebianHosts.h"
#include "support/SystemHostsNamespace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velocitor {
namespace {

// The system's file by any name that leads to it: a link at the system's path (as some
// distributions have it) or a link to it elsewhere; a file of the same name elsewhere is not.
TEST(SystemHostsFileTest, KnowsTheSystemFileByEveryPathThatLeadsToIt) {
    TempDir dir;
    const std::string real = dir.Write("run/hosts", DebianHosts);
    const std::string system = dir.File("etc/hosts");
    std::filesystem::create_directories(dir.File("etc"));
    std::filesystem::create_symlink(real, system);
    std::filesystem::create_symlink(system, dir.File("link-to-system"));
    const std::string other = dir.Write("other/hosts", DebianHosts);
    const std::vector<std::pair<std::string, bool>> cases = {
        {system, true}, {dir.File("etc/../etc/hosts"), true},
        {real, true},   {dir.File("link-to-system"), true},
        {other, false}, {dir.File("etc/missing"), false},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(IsSystemHostsFile(path, system), expected);
    }
    // A system file that does not exist is still the system's path.
    std::filesystem::remove(real);
    EXPECT_TRUE(IsSystemHostsFile(system, system));
}

// The window run by root edits the file in process under the same lock as the hosts helper:
// while another program holds it, the edit waits, and then reads what that program wrote.
TEST(SystemHostsFileTest, AnEditInProcessWaitsForTheLockAndKeepsWhatTheHolderWrote) {
    TempDir dir;
    const std::string hosts = dir.Write("hosts", DebianHosts);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = open(hosts.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1) {
            _exit(1);
        }
        usleep(300000);
        const char line[] = "192.168.1.10 nas\n";
        _exit(write(fd, line, sizeof line - 1) == sizeof line - 1 ? 0 : 1);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);

    LockedHostsEditor editor(hosts, NoBlockedWait());
    const SystemEditResult result = editor.Apply({HostEdit::Set("a.test", "10.0.0.1")});
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(result.status, SystemEditStatus::Written) << result.reason;
    EXPECT_EQ(ReadFileBytes(hosts), DebianHosts +
                                        "192.168.1.10 nas\n# BEGIN Velocitor\n10.0.0.1 a.test\n"
                                        "# END Velocitor\n");
    EXPECT_EQ(result.lines, std::vector<std::string>{"10.0.0.1 a.test"});
}

// The editor keeps its read buffer from one edit to the next: each edit sees the file as it
// is then, longer or shorter than the last, and nothing of an earlier read.
TEST(SystemHostsFileTest, EachEditInProcessReadsTheFileAsItIsThen) {
    TempDir dir;
    const std::string longer = DebianHosts + "# a long comment of the administrator's\n";
    const std::string hosts = dir.Write("hosts", longer);
    LockedHostsEditor editor(hosts, NoBlockedWait());
    ASSERT_EQ(editor.Apply({HostEdit::Set("a.test", "10.0.0.1")}).status,
              SystemEditStatus::Written);
    const std::string block = "# BEGIN Velocitor\n10.0.0.1 a.test\n# END Velocitor\n";
    EXPECT_EQ(ReadFileBytes(hosts), longer + block);
    const std::vector<std::string> contents = {"127.0.0.1 localhost\n" + block,
                                               DebianHosts + "192.168.1.10 nas\n" + block};
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        dir.Write("hosts", content);
        const SystemEditResult result = editor.Apply({HostEdit::Set("b.test", "10.0.0.2")});
        EXPECT_EQ(result.status, SystemEditStatus::Written) << result.reason;
        EXPECT_EQ(ReadFileBytes(hosts),
                  content.substr(0, content.find("# END")) + "10.0.0.2 b.test\n# END Velocitor\n");
        editor.Apply({HostEdit::Delete("b.test")});
    }
}

} // namespace
} // namespace velocitor
