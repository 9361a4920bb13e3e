#include "CoreTestSupport.h"

#include "core/HostEntry.h"
#include "core/VerifyRun.h"
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace velocitor::coretest {
namespace {

namespace fs = std::filesystem;

// What shows whether a file was replaced or changed: its kind, link target, inode, size and
// modification time.
std::string Fingerprint(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    std::string print = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                        std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISLNK(st.st_mode)) {
        print += " -> " + fs::read_symlink(path).string();
    }
    return print;
}

struct ReadFailureCase {
    const char* name;
    // Makes the hosts file unreadable in its own way.
    std::function<void(const std::string& hostsFile)> make;
    const char* reason; // what the messages must say
    bool asNobody = false;
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string Database = Header + "1.1.1.1 kept.example\r\n2.2.2.2 also.example\r\n";

// Start-up (restore a left backup, load) and then a change: with a file that cannot be read,
// no prompt, one stop box naming the file and the reason, and every write refused, saying why.
class ReadFailure : public HostDatabaseTest,
                    public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadFailure, IsToldAndNoSaveReplacesTheFile) {
    const ReadFailureCase& c = GetParam();
    c.make(HostsFile());
    // A backup left by a verify-all run must not be put back over a file that was not read.
    const std::string backup = folder + "/hosts.verify-backup";
    WriteWhole(backup, Database);
    if (c.asNobody && geteuid() == 0) {
        chmod(temp.Path().c_str(), 0755);
        ASSERT_EQ(chown(folder.c_str(), NobodyId, NobodyId), 0);
        ASSERT_EQ(lchown(HostsFile().c_str(), NobodyId, NobodyId), 0);
        ASSERT_EQ(chown(backup.c_str(), NobodyId, NobodyId), 0);
    }
    const std::string hostsBefore = Fingerprint(HostsFile());
    const std::string backupBefore = Fingerprint(backup);

    const std::string problem = RunInChild(
        [&]() -> std::string {
            if (c.asNobody) {
                if (std::string dropped = DropToNobody(); !dropped.empty()) {
                    return dropped;
                }
            }
#ifndef __SANITIZE_ADDRESS__
            // A read without end must end in this child, not in the machine's memory.
            rlimit memory{1u << 30, 1u << 30};
            setrlimit(RLIMIT_AS, &memory);
#endif
            ScriptedMessageBox childBoxes;
            for (int i = 0; i < 3; ++i) {
                childBoxes.Answer(MbResult::Ok);
            }
            OwnDatabase child(fs, paths, childBoxes, resolver);
            HostDatabase& childDb = child.db;
            VerifyRun run(childDb);
            std::string wrong;
            if (child.store.RestoreVerifyBackup()) {
                wrong += "the backup was put back over the file; ";
            }
            childDb.LoadHostDatabase();
            List(childDb).AddItem("3.3.3.3 new.example");
            if (Save(child.store, childDb)) {
                wrong += "the save went through; ";
            }
            if (run.Start()) {
                wrong += "a verify-all run started; ";
            }
            const auto& shown = childBoxes.Boxes();
            if (shown.size() != 3) {
                wrong += std::to_string(shown.size()) + " boxes instead of 3; ";
            }
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const auto& box = shown[i];
                if (box.flags != (Mb::OkOnly | Mb::Critical) ||
                    box.text.find("C:\\WINDOWS\\hosts.") == std::string::npos ||
                    box.text.find(c.reason) == std::string::npos) {
                    wrong +=
                        "box " + std::to_string(i + 1) + " (" + box.title + "): " + box.text + "; ";
                }
            }
            if (shown.size() == 3 && shown[1].text.find("cannot save") == std::string::npos) {
                wrong += "the second box does not say that the save was refused; ";
            }
            if (childDb.Hosts().ListCount() != 0) {
                wrong += "the list shows lines that are not stored; ";
            }
            childBoxes.ClearAnswers();
            return wrong;
        },
        20);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(Fingerprint(HostsFile()), hostsBefore);
    EXPECT_EQ(Fingerprint(backup), backupBefore);
    EXPECT_EQ(ReadWhole(backup), Database);
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{"hosts.verify-backup"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailure,
    ::testing::Values(
        ReadFailureCase{"Unreadable",
                        [](const std::string& f) {
                            WriteWhole(f, Database);
                            chmod(f.c_str(), 0200);
                        },
                        "ermission denied", true},
        ReadFailureCase{"IoError",
                        // Reading a process's memory at address 0 fails with EIO.
                        [](const std::string& f) { fs::create_symlink("/proc/self/mem", f); },
                        "input/output error"},
        ReadFailureCase{"Fifo", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); },
                        "not a regular file"},
        ReadFailureCase{"LinkToDevZero",
                        [](const std::string& f) { fs::create_symlink("/dev/zero", f); },
                        "not a regular file"},
        ReadFailureCase{"Folder", [](const std::string& f) { fs::create_directory(f); },
                        "not a regular file"},
        ReadFailureCase{"Above64MB",
                        [](const std::string& f) {
                            WriteWhole(f, Database);
                            fs::resize_file(f, 64u * 1024 * 1024 + 1);
                        },
                        "larger than 64 MB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostDatabaseTest, FileOfExactly64MBIsRead) {
    std::string content = Database;
    content.append(64u * 1024 * 1024 - content.size() - 2, 'x');
    content += "\r\n";
    WriteHosts(content);
    db.LoadHostDatabase();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(db.Hosts().ListCount(), 6);
}

TEST_F(HostDatabaseTest, YesOnADanglingLinkCreatesItsTargetAndKeepsTheLink) {
    // hosts -> ../store/hosts-link -> hosts.real, which does not exist yet.
    fs::create_directory(temp.Path() + "/store");
    fs::create_symlink("../store/hosts-link", HostsFile());
    fs::create_symlink("hosts.real", temp.Path() + "/store/hosts-link");
    boxes.Answer(MbResult::Yes);
    db.LoadHostDatabase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].title, "Create New Database?");
    EXPECT_TRUE(fs::is_symlink(HostsFile()));
    EXPECT_TRUE(fs::is_symlink(temp.Path() + "/store/hosts-link"));
    EXPECT_EQ(ReadWhole(temp.Path() + "/store/hosts.real"), Header);
    EXPECT_EQ(db.Hosts().ListCount(), 3);
}

TEST_F(HostDatabaseTest, DanglingLinkIntoAMissingFolderFailsOnceWithoutAskingAgain) {
    fs::create_symlink(temp.Path() + "/nowhere/hosts", HostsFile());
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    db.LoadHostDatabase();
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].flags, Mb::OkOnly | Mb::Critical);
    EXPECT_TRUE(fs::is_symlink(HostsFile()));
    EXPECT_EQ(db.Hosts().ListCount(), 3) << "the list keeps the header, as after any failure";
}

} // namespace
} // namespace velocitor::coretest
