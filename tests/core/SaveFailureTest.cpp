#include "CoreTestSupport.h"

#include "core/HostEntry.h"

#include <csignal>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace velocitor::coretest {
namespace {

// Runs body in a forked child; the child's exit status is 0 when body returned an empty
// text, else the text is printed and the status is 1.
int RunInChild(const std::function<std::string()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::string problem;
        try {
            problem = body();
        } catch (const std::exception& e) {
            problem = e.what();
        }
        if (!problem.empty()) {
            fprintf(stderr, "child: %s\n", problem.c_str());
        }
        _exit(problem.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SaveFailure : public HostDatabaseTest {
protected:
    void SetUp() override {
        original = Lines({HeaderItems[0], HeaderItems[1], "1.1.1.1 old", HeaderItems[2]});
        WriteHosts(original);
    }

    // In the child: load, add an entry, save; the save must fail with one critical box that
    // names the file and gives the reason, and the list must show the file again.
    std::function<std::string()> FailingSave(std::string reason, int extraLines = 0) {
        return [this, reason, extraLines]() -> std::string {
            ScriptedMessageBox childBoxes;
            OwnDatabase child(fs, paths, childBoxes, resolver);
            HostDatabase& childDb = child.db;
            childDb.LoadHostDatabase();
            childBoxes.Answer(MbResult::Ok);
            std::vector<std::string> extra;
            for (int i = 0; i < extraLines; ++i) {
                extra.push_back("10.1.2.3 filler" + std::to_string(i) + ".example");
            }
            List(childDb).AddItems(extra);
            List(childDb).AddItem("2.2.2.2 new");
            if (Save(child.store, childDb)) {
                return "save reported success";
            }
            if (childBoxes.Boxes().size() != 1) {
                return "expected one box, got " + std::to_string(childBoxes.Boxes().size());
            }
            const auto& box = childBoxes.Boxes()[0];
            if (box.flags != (Mb::OkOnly | Mb::Critical) || !box.title.empty() ||
                box.text.find("C:\\WINDOWS\\hosts.") == std::string::npos ||
                box.text.find(reason) == std::string::npos) {
                return "wrong box: " + box.text;
            }
            if (Lines(childDb.Hosts().Items()) != ReadHosts()) {
                return "the list does not show the file";
            }
            return {};
        };
    }

    std::string original;
};

TEST_F(SaveFailure, ReadOnlyFileIsNotReplaced) {
    chmod(HostsFile().c_str(), 0444);
    db.LoadHostDatabase();
    List(db).AddItem("2.2.2.2 new");
    boxes.Answer(MbResult::Ok);
    EXPECT_FALSE(Save(store, db));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Critical);
    EXPECT_EQ(boxes.Boxes()[0].title, "");
    EXPECT_NE(boxes.Boxes()[0].text.find("C:\\WINDOWS\\hosts."), std::string::npos);
    EXPECT_NE(boxes.Boxes()[0].text.find("read-only"), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_EQ(ReadHosts(), original);
    EXPECT_EQ(db.Hosts().Items(), LinesOf(original)) << "the list shows what is stored";
    EXPECT_TRUE(OtherFiles().empty());
    struct stat st {};
    ASSERT_EQ(stat(HostsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(SaveFailure, FullDiskLeavesTheOldFile) {
    // A file size limit makes write() fail part way, as a full disk does.
    const int status = RunInChild([this] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        return FailingSave("larger than allowed", 2000)();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadHosts(), original);
    EXPECT_TRUE(OtherFiles().empty()) << "the temporary file is removed";
}

TEST_F(SaveFailure, UnwritableFolderLeavesTheOldFile) {
    // The file itself may be written, but no temporary file can be made beside it.
    chmod(HostsFile().c_str(), 0666);
    chmod(temp.Path().c_str(), 0755);
    chmod(folder.c_str(), 0755);
    const int status = RunInChild([this] {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            return std::string("cannot drop root");
        }
        return FailingSave("ermission denied")();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadHosts(), original);
    EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(SaveFailure, FailedSaveDuringRecoveryKeepsTheHeaderAndEndsTheLoad) {
    // Yes at the prompt, but the file may not be written: the failure is told, the list
    // keeps the three header lines, and the load ends without asking again.
    const std::string irregular = "1.1.1.1 old\r\n\r\n2.2.2.2 later\r\n";
    WriteHosts(irregular);
    chmod(HostsFile().c_str(), 0444);
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    db.LoadHostDatabase();
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].title, "Create New Database?");
    EXPECT_EQ(boxes.Boxes()[1].flags, Mb::OkOnly | Mb::Critical);
    EXPECT_EQ(db.Hosts().Items(), HeaderItems);
    EXPECT_TRUE(store.UnloadedLines().empty());
    EXPECT_EQ(ReadHosts(), irregular);
}

TEST_F(SaveFailure, ReadersAndKilledSavesSeeOldOrNewFileComplete) {
    std::vector<std::string> lines = HeaderItems;
    for (int i = 0; i < 20000; ++i) {
        lines.push_back("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) +
                        "." + std::to_string(i % 256) + " www.host" + std::to_string(i) +
                        ".example.com");
    }
    TextList sorted(true);
    sorted.AddItems(lines);
    const std::string oldContent = Lines(sorted.Items());
    sorted.AddItem("9.9.9.9 added.example");
    const std::string newContent = Lines(sorted.Items());
    int sawOld = 0;
    int sawNew = 0;
    for (int round = 0; round < 16; ++round) {
        WriteHosts(oldContent);
        int saves[2];
        ASSERT_EQ(pipe(saves), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(saves[0]);
            ScriptedMessageBox childBoxes;
            OwnDatabase child(fs, paths, childBoxes, resolver);
            HostDatabase& childDb = child.db;
            childDb.LoadHostDatabase();
            for (;;) {
                List(childDb).AddItem("9.9.9.9 added.example");
                Save(child.store, childDb);
                if (write(saves[1], "n", 1) != 1) {
                    _exit(2);
                }
                List(childDb).RemoveItem(childDb.FindHostEntry("added.example"));
                Save(child.store, childDb);
                if (write(saves[1], "o", 1) != 1) {
                    _exit(2);
                }
            }
        }
        close(saves[1]);
        // Kill after one or two finished saves and a varied pause, so that the kill lands
        // at different points of the next save whatever this machine's speed. Meanwhile a
        // reader (as the system's resolver would be) must only ever see a whole file.
        const int savesBeforeKill = 1 + round % 2;
        const auto pause = std::chrono::microseconds(round * 350);
        int finished = 0;
        int partialReads = 0;
        std::chrono::steady_clock::time_point killAt = std::chrono::steady_clock::time_point::max();
        while (std::chrono::steady_clock::now() < killAt) {
            const std::string seen = ReadHosts();
            if (seen != oldContent && seen != newContent) {
                ++partialReads;
            }
            pollfd poller{saves[0], POLLIN, 0};
            if (finished < savesBeforeKill && poll(&poller, 1, 0) == 1) {
                char c = 0;
                ASSERT_EQ(read(saves[0], &c, 1), 1) << "the child stopped";
                if (++finished == savesBeforeKill) {
                    killAt = std::chrono::steady_clock::now() + pause;
                }
            }
        }
        kill(pid, SIGKILL);
        close(saves[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself";
        EXPECT_EQ(partialReads, 0) << "round " << round;

        const std::string content = ReadHosts();
        if (content == oldContent) {
            ++sawOld;
        } else if (content == newContent) {
            ++sawNew;
        } else {
            ADD_FAILURE() << "round " << round << ": the hosts file holds " << content.size()
                          << " bytes, neither the old nor the new content";
        }
    }
    // Both outcomes occur, so the kills did land during the saves.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

} // namespace
} // namespace velocitor::coretest
