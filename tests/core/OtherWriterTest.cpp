#include "CoreTestSupport.h"

#include "core/HostEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace velocitor::coretest {
namespace {

const std::vector<std::string> Stored = {HeaderItems[0], HeaderItems[1], HeaderItems[2],
                                         "192.0.2.1 mine.example"};

// Sets the modification time back to what it was, so that only the named property changes.
void KeepTime(const std::string& path, const struct stat& before) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct OtherWrite {
    const char* name;
    std::function<void(const std::string& hosts)> write;
};

// Another program changes the file after it was loaded: the next change reads it again and
// keeps that program's line; an unchanged file is not read again.
TEST_F(HostDatabaseTest, ChangeOnDiskIsReadAgainBeforeTheNextChange) {
    const OtherWrite writes[] = {
        {"appended in place",
         [](const std::string& hosts) {
             std::ofstream(hosts, std::ios::app | std::ios::binary) << "9.9.9.9 other.example\r\n";
         }},
        {"same size, new time",
         [](const std::string& hosts) {
             std::string content = ReadWhole(hosts);
             content.replace(content.find("192.0.2.1 mine"), 14, "192.0.2.9 mine");
             std::fstream(hosts, std::ios::in | std::ios::out | std::ios::binary) << content;
             // Coarse clocks may give the same time; a later one is what any writer gives.
             struct stat st {};
             stat(hosts.c_str(), &st);
             st.st_mtim.tv_sec += 2;
             KeepTime(hosts, st);
         }},
        {"replaced by a rename, same size and time",
         [](const std::string& hosts) {
             struct stat st {};
             stat(hosts.c_str(), &st);
             std::string content = ReadWhole(hosts);
             content.replace(content.find("192.0.2.1 mine"), 14, "192.0.2.9 mine");
             WriteWhole(hosts + ".new", content);
             KeepTime(hosts + ".new", st);
             std::rename((hosts + ".new").c_str(), hosts.c_str());
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        WriteHosts(Lines(Stored));
        db.LoadHostDatabase();
        w.write(HostsFile());
        const std::string written = ReadHosts();
        ASSERT_TRUE(db.Change({HostEdit::Set("added.example", "2.2.2.2")}).saved);
        const std::string saved = ReadHosts();
        for (std::size_t at = 0, end; (end = written.find("\r\n", at)) != std::string::npos;
             at = end + 2) {
            EXPECT_NE(saved.find(written.substr(at, end - at + 2)), std::string::npos)
                << "the other program's line " << written.substr(at, end - at) << " is kept";
        }
        EXPECT_NE(ReadHosts().find("2.2.2.2 added.example"), std::string::npos);
    }

    // Unchanged since the save's read-back: the list is what was saved, and nothing was told.
    EXPECT_EQ(Lines(db.Hosts().Items()), ReadHosts());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HostDatabaseTest, FileThatCouldNotBeReadIsTriedAgainBeforeAChange) {
    mkfifo(HostsFile().c_str(), 0644);
    boxes.Answer(MbResult::Ok);
    db.LoadHostDatabase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    boxes.Answer(MbResult::Ok);
    EXPECT_TRUE(db.Change({HostEdit::Set("added.example", "2.2.2.2")}).refused)
        << "still a FIFO: told again, no change";
    EXPECT_EQ(boxes.Boxes().size(), 2u);

    std::filesystem::remove(HostsFile());
    WriteHosts(Lines(Stored));
    EXPECT_TRUE(db.Change({HostEdit::Set("added.example", "2.2.2.2")}).saved);
    EXPECT_NE(db.FindHostEntry("added.example"), -1);
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

} // namespace
} // namespace velocitor::coretest
