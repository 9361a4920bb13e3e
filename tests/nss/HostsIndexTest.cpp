// The block's index, built from a hosts file, written, and read back by the NSS module's reader
// and answers (in process: the module's own entry points, on /etc/hosts, are tested in the
// mount namespace by NssModuleTest). Which names and addresses the index answers is the files
// module's rule for each; the differential test in the namespace holds it to glibc itself.

#include "NssTestSupport.h"

#include "hostsblock/HostsFileEdit.h"
#include "support/DebianHosts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace velocitor {
namespace {

#define SKIP_UNLESS_ROOT()                                                                         \
    if (geteuid() != 0) {                                                                          \
        GTEST_SKIP() << "the reader takes an index of root's only";                                \
    }

// Debian's lines, lines an administrator added, and a block with every kind of line.
const std::string Hosts = DebianHosts.substr(0, DebianHosts.find("\n\n") + 1) +
                          "10.0.0.7 admin.example\n"
                          "::ffff:10.0.0.8 mapped.example\n" +
                          DebianHosts.substr(DebianHosts.find("\n\n") + 1) +
                          "# BEGIN Velocitor\n"
                          "0.0.0.0 failed.example\n"
                          "10.0.0.1 alpha.example\n"
                          "10.0.0.2 Bravo.Example\n"
                          "10.0.0.3 twice.example\n"
                          "10.0.0.4 Twice.example\n"
                          "10.0.0.5 shared-a.example\n"
                          "10.0.0.5 shared-b.example\n"
                          "10.0.0.7 seven.example\n"
                          "10.0.0.8 eight.example\n"
                          "10.0.0.9 also-outside.example\n"
                          "10.0.0.10 alias.example extra.example\n"
                          "#10.0.0.11 off.example\n"
                          "10.0.0.12 dotted.example.\n"
                          "010.0.0.13 octal.example\n"
                          "127.0.0.1 loop.example\n"
                          "  10.0.0.14   spaced.example   # a comment\n"
                          "# END Velocitor\n"
                          "192.168.1.10 nas ALSO-OUTSIDE.example\n";

TEST(HostsIndexTest, AnswersWhatTheFilesModuleAnswersFromTheBlockAlone) {
    SKIP_UNLESS_ROOT();
    TestIndex index(Hosts);
    ASSERT_EQ(index.Open(), 1);
    const std::vector<std::pair<std::string, std::string>> names = {
        {"alpha.example", "alpha.example 10.0.0.1"},
        {"ALPHA.example", "alpha.example 10.0.0.1"}, // the canonical name as the file has it
        {"bravo.example", "Bravo.Example 10.0.0.2"},
        {"failed.example", "failed.example 0.0.0.0"},
        {"shared-b.example", "shared-b.example 10.0.0.5"},
        {"seven.example", "seven.example 10.0.0.7"},
        {"loop.example", "loop.example 127.0.0.1"},
        {"spaced.example", "spaced.example 10.0.0.14"},
        {"dotted.example.", "dotted.example. 10.0.0.12"},
        // Two lines of the block (the files module reads both), a line outside, an alias, a
        // comment, an address the files module does not read, no line at all.
        {"twice.example", ""},
        {"also-outside.example", ""},
        {"alias.example", ""},
        {"extra.example", ""},
        {"off.example", ""},
        {"octal.example", ""},
        {"dotted.example", ""},
        {"localhost", ""},
        {"host", ""},
        {"nas", ""},
        {"nothing.example", ""},
    };
    for (const auto& [name, expected] : names) {
        SCOPED_TRACE(name);
        const Answer answer = index.Name4(name);
        EXPECT_EQ(answer.status, expected.empty() ? NSS_STATUS_NOTFOUND : NSS_STATUS_SUCCESS);
        EXPECT_EQ(answer.text, expected);
    }
    // The first line of an address in the file answers it.
    const std::vector<std::pair<std::string, std::string>> addresses = {
        {"10.0.0.1", "alpha.example [] 10.0.0.1"},
        {"10.0.0.4", "Twice.example [] 10.0.0.4"},
        {"10.0.0.5", "shared-a.example [] 10.0.0.5"},
        {"10.0.0.9", "also-outside.example [] 10.0.0.9"},
        {"0.0.0.0", "failed.example [] 0.0.0.0"},
        {"10.0.0.7", ""},  // admin.example, before the block
        {"10.0.0.8", ""},  // mapped.example, IPv6 mapped from it
        {"127.0.0.1", ""}, // localhost
        {"10.0.0.10", ""}, // alpha.example's line has aliases
        {"192.168.1.10", ""},
        {"10.0.0.99", ""},
        {"::ffff:10.0.0.1", ""}, // the files module reads no IPv4 line for IPv6
    };
    for (const auto& [address, expected] : addresses) {
        SCOPED_TRACE(address);
        const Answer answer = index.Address(address);
        EXPECT_EQ(answer.status, expected.empty() ? NSS_STATUS_NOTFOUND : NSS_STATUS_SUCCESS);
        EXPECT_EQ(answer.text, expected);
    }
    // gethostbyname3 as families ask: an IPv4 line for IPv4 only.
    EXPECT_EQ(index.Name3("Alpha.Example", AF_INET).text, "alpha.example [] 10.0.0.1");
    EXPECT_EQ(index.Name3("alpha.example", AF_INET6).status, NSS_STATUS_NOTFOUND);
    EXPECT_EQ(index.Name3("alpha.example", AF_UNIX).status, NSS_STATUS_NOTFOUND);
}

TEST(HostsIndexTest, AFileWithNothingToAnswerHasNoIndex) {
    const HostsFileStamp stamp;
    const std::string block = "# BEGIN Velocitor\n10.0.0.1 alpha.example\n# END Velocitor\n";
    EXPECT_FALSE(BuildHostsIndex(DebianHosts + block, stamp).empty());
    const std::vector<std::pair<const char*, std::string>> files = {
        {"no block", DebianHosts},
        {"a block without its end", DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n"},
        {"two blocks", DebianHosts + block + block},
        {"the block's names switched off", "# BEGIN Velocitor\n#10.0.0.1 a.example\n"
                                           "# END Velocitor\n"},
        {"a NUL byte", std::string("1.2.3.4 a\0b\n", 12) + block},
        {"a lone CR", "1.2.3.4 a\rb\n" + block},
    };
    for (const auto& [what, content] : files) {
        SCOPED_TRACE(what);
        EXPECT_EQ(BuildHostsIndex(content, stamp), "");
    }
}

// Velocitor's own block written with CR LF: the same index as with LF.
TEST(HostsIndexTest, CrLfLinesAreReadAsTheFilesModuleReadsThem) {
    SKIP_UNLESS_ROOT();
    TestIndex index("127.0.0.1 localhost\r\n# BEGIN Velocitor\r\n10.0.0.1 alpha.example\r\n"
                    "# END Velocitor\r\n");
    ASSERT_EQ(index.Open(), 1);
    EXPECT_EQ(index.Name4("alpha.example").text, "alpha.example 10.0.0.1");
}

// A buffer too short for the answer: TRYAGAIN with ERANGE at every size until it fits, then
// the same answer as with room to spare, wherever the buffer starts.
TEST(HostsIndexTest, ABufferTooShortIsToldByErange) {
    SKIP_UNLESS_ROOT();
    TestIndex index(Hosts);
    ASSERT_EQ(index.Open(), 1);
    const std::vector<std::pair<const char*, std::function<Answer(std::size_t)>>> calls = {
        {"gethostbyname4", [&](std::size_t size) { return index.Name4("bravo.example", size); }},
        {"gethostbyname3",
         [&](std::size_t size) { return index.Name3("bravo.example", AF_INET, size); }},
        {"gethostbyaddr", [&](std::size_t size) { return index.Address("10.0.0.2", size); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        const Answer roomy = call(4096);
        ASSERT_EQ(roomy.status, NSS_STATUS_SUCCESS);
        std::size_t size = 0;
        for (;; ++size) {
            const Answer answer = call(size);
            if (answer.status != NSS_STATUS_TRYAGAIN) {
                EXPECT_EQ(answer.status, NSS_STATUS_SUCCESS);
                EXPECT_EQ(answer.text, roomy.text);
                break;
            }
            EXPECT_EQ(answer.error, ERANGE);
            EXPECT_EQ(answer.herror, NETDB_INTERNAL);
            ASSERT_LT(size, 4096u);
        }
        EXPECT_GT(size, std::strlen("Bravo.Example")) << "the name must be in the buffer";
    }
}

// The index of another hosts file than the one there now is not used.
TEST(HostsIndexTest, AnIndexOfAnotherFileIsNotUsed) {
    SKIP_UNLESS_ROOT();
    TestIndex index(Hosts);
    ASSERT_EQ(index.Open(), 1);
    // The file changed in place: same inode, another time.
    const timespec times[2] = {{0, UTIME_OMIT}, {123, 456}};
    ASSERT_EQ(utimensat(AT_FDCWD, index.HostsPath().c_str(), times, 0), 0);
    TestIndex stale(Hosts); // a file of its own, to compare against
    struct stat changed {};
    ASSERT_EQ(stat(index.HostsPath().c_str(), &changed), 0);
    VelocitorIndex reader{};
    reader.fd = -1;
    EXPECT_EQ(VelocitorIndexOpen(&reader, index.IndexPath().c_str(), &changed), -1);
    // Nor the index of another file of the same bytes.
    EXPECT_EQ(VelocitorIndexOpen(&reader, index.IndexPath().c_str(), &stale.Hosts()), -1);
    EXPECT_EQ(reader.fd, -1);
    EXPECT_TRUE(HostsIndexIsCurrent(stale.IndexFolder(), StampOf(stale.Hosts())));
    EXPECT_FALSE(HostsIndexIsCurrent(index.IndexFolder(), StampOf(changed)));
}

// What a hostile or broken index may hold, and what it may be: each is refused when opened, or
// as soon as a lookup reads what is wrong; never a wrong answer.
TEST(HostsIndexTest, AHostileIndexIsNeverUsed) {
    SKIP_UNLESS_ROOT();
    TestIndex good(Hosts);
    const std::string bytes = [&] {
        struct stat hosts {};
        stat(good.HostsPath().c_str(), &hosts);
        return BuildHostsIndex(Hosts, StampOf(hosts));
    }();
    VelocitorIndexHeader header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    // A header changed and its check made again, so that what is wrong is what is refused.
    const auto withHeader = [&](const std::function<void(VelocitorIndexHeader&)>& change) {
        VelocitorIndexHeader changed = header;
        change(changed);
        changed.check =
            VelocitorCheck(2166136261u, &changed, offsetof(VelocitorIndexHeader, check));
        std::string out = bytes;
        std::memcpy(out.data(), &changed, sizeof changed);
        return out;
    };
    const auto withBytes = [&](std::size_t offset, const void* data, std::size_t size) {
        std::string out = bytes;
        std::memcpy(out.data() + offset, data, size);
        return out;
    };
    const std::uint32_t backwards[2] = {3, 1};
    const std::uint32_t huge = 0xfffffff0u;
    const std::uint8_t otherAddress = 99;
    const VelocitorIndexLine firstLine = [&] {
        VelocitorIndexLine line{};
        std::memcpy(&line, bytes.data() + header.linesOffset, sizeof line);
        return line;
    }();
    // Refused when opened (true), or when a lookup reads the part that is wrong: what the
    // other parts answer is still right.
    struct ContentCase {
        const char* what;
        std::string bytes;
        bool refusedAtOpen;
    };
    const std::vector<ContentCase> contents = {
        {"empty", "", true},
        {"shorter than its header", bytes.substr(0, sizeof header - 1), true},
        {"cut short", bytes.substr(0, bytes.size() - 1), true},
        {"another magic", withBytes(0, "VELOCIDY", 8), true},
        {"another version", withHeader([](auto& h) { h.version = 2; }), true},
        {"the header's check wrong",
         withBytes(offsetof(VelocitorIndexHeader, hostsBytes) + 7, &otherAddress, 1), true},
        {"a size past its end", withHeader([](auto& h) { h.fileBytes += 8; }), true},
        {"names past its end", withHeader([&](auto& h) { h.namesOffset = h.fileBytes - 8; }), true},
        {"the text past its end", withHeader([](auto& h) { h.textBytes = 1u << 30; }), true},
        {"a huge count of names", withHeader([](auto& h) { h.nameCount = 0x7fffffff; }), true},
        {"a huge count of lines", withHeader([](auto& h) { h.lineCount = 0x7fffffff; }), true},
        {"buckets not a power of two", withHeader([](auto& h) { h.nameBucketCount = 3; }), true},
        {"a huge count of buckets", withHeader([](auto& h) { h.nameBucketCount = 1u << 31; }),
         true},
        {"an offset inside the header", withHeader([](auto& h) { h.linesOffset = 8; }), true},
        {"every bucket backwards",
         [&] {
             std::string out = bytes;
             for (std::uint32_t b = 0; b < header.nameBucketCount; ++b) {
                 std::memcpy(out.data() + header.nameBucketsOffset + 4 * b, backwards, 8);
             }
             for (std::uint32_t b = 0; b < header.addressBucketCount; ++b) {
                 std::memcpy(out.data() + header.addressBucketsOffset + 4 * b, backwards, 8);
             }
             return out;
         }(),
         false},
        {"every bucket running past the names",
         [&] {
             std::string out = bytes;
             for (std::uint32_t b = 1; b <= header.nameBucketCount; ++b) {
                 std::memcpy(out.data() + header.nameBucketsOffset + 4 * b, &huge, 4);
             }
             for (std::uint32_t b = 1; b <= header.addressBucketCount; ++b) {
                 std::memcpy(out.data() + header.addressBucketsOffset + 4 * b, &huge, 4);
             }
             return out;
         }(),
         false},
        {"every name's lines past the lines",
         [&] {
             std::string out = bytes;
             for (std::uint32_t n = 0; n < header.nameCount; ++n) {
                 std::memcpy(out.data() + header.namesOffset + 16 * n + 4, &huge, 4);
             }
             return out;
         }(),
         false},
        {"every line's name past the text",
         [&] {
             std::string out = bytes;
             for (std::uint32_t n = 0; n < header.lineCount; ++n) {
                 std::memcpy(out.data() + header.linesOffset + 28 * n, &huge, 4);
             }
             return out;
         }(),
         false},
        {"a line's address changed",
         withBytes(header.linesOffset + offsetof(VelocitorIndexLine, address) + 3, &otherAddress,
                   1),
         false},
        {"a line's name changed", withBytes(header.textOffset + firstLine.nameOffset, "X", 1),
         false},
    };
    const std::vector<std::string> names = {"alpha.example",    "failed.example", "bravo.example",
                                            "shared-b.example", "seven.example",  "loop.example"};
    const std::vector<std::string> addresses = {"10.0.0.1", "0.0.0.0", "10.0.0.2", "10.0.0.5"};
    ASSERT_EQ(good.Open(), 1);
    std::vector<std::string> right;
    for (const std::string& name : names) {
        right.push_back(good.Name4(name).text);
        right.push_back(good.Name3(name, AF_INET).text);
    }
    for (const std::string& address : addresses) {
        right.push_back(good.Address(address).text);
    }
    // Refused, or (refusedAtOpen false) each answer either the right one or none.
    const auto neverWrong = [&](TestIndex& index, const std::string& path, bool refusedAtOpen) {
        const int opened = index.Open(path);
        if (opened != 1) {
            EXPECT_EQ(index.Index().fd, -1);
            return;
        }
        EXPECT_FALSE(refusedAtOpen) << "opened";
        std::size_t i = 0;
        int answered = 0;
        const auto check = [&](const Answer& answer, const std::string& what) {
            if (answer.status == NSS_STATUS_SUCCESS) {
                EXPECT_EQ(answer.text, right[i]) << what;
                ++answered;
            }
            ++i;
        };
        for (const std::string& name : names) {
            check(index.Name4(name), name);
            check(index.Name3(name, AF_INET), name);
        }
        for (const std::string& address : addresses) {
            check(index.Address(address), address);
        }
        EXPECT_LT(answered, static_cast<int>(right.size())) << "nothing was wrong";
    };
    // Each written as a file of root's beside the good index, which has the same stamp.
    const std::string path = good.IndexFolder() + "/case";
    for (const ContentCase& c : contents) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        close(fd);
        neverWrong(good, path, c.refusedAtOpen);
    }

    // What the file itself is: the good bytes, but not a file of root's alone.
    TestIndex files(Hosts);
    const std::string dir = files.IndexFolder();
    const std::string copy = dir + "/copy";
    const auto writeCopy = [&](mode_t mode) {
        unlink(copy.c_str());
        const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        fchmod(fd, mode);
        close(fd);
    };
    // The good copy is used: the cases below differ from it in one thing each.
    writeCopy(0644);
    ASSERT_EQ(good.Open(copy), 1);
    EXPECT_EQ(good.Name4("alpha.example").text, "alpha.example 10.0.0.1");
    struct FileCase {
        const char* what;
        std::function<std::string()> make; // the path to open
    };
    const std::vector<FileCase> cases = {
        {"a link to the good index",
         [&] {
             writeCopy(0644);
             EXPECT_EQ(symlink(copy.c_str(), (dir + "/link").c_str()), 0);
             return dir + "/link";
         }},
        {"a link to a device",
         [&] {
             EXPECT_EQ(symlink("/dev/zero", (dir + "/zero").c_str()), 0);
             return dir + "/zero";
         }},
        {"a device",
         [&] {
             mknod((dir + "/null").c_str(), S_IFCHR | 0644, makedev(1, 3));
             return dir + "/null";
         }},
        {"a pipe that no one writes (never waited for)",
         [&] {
             mkfifo((dir + "/fifo").c_str(), 0644);
             return dir + "/fifo";
         }},
        {"a folder",
         [&] {
             mkdir((dir + "/folder").c_str(), 0755);
             return dir + "/folder";
         }},
        {"16 GB",
         [&] {
             writeCopy(0644);
             EXPECT_EQ(truncate(copy.c_str(), off_t{16} << 30), 0);
             return copy;
         }},
        {"not root's",
         [&] {
             writeCopy(0644);
             EXPECT_EQ(chown(copy.c_str(), 65534, 65534), 0);
             return copy;
         }},
        {"writable by others",
         [&] {
             writeCopy(0646);
             return copy;
         }},
        {"writable by its group",
         [&] {
             writeCopy(0664);
             return copy;
         }},
        {"a second name for it",
         [&] {
             writeCopy(0644);
             EXPECT_EQ(link(copy.c_str(), (dir + "/hardlink").c_str()), 0);
             return dir + "/hardlink";
         }},
        {"missing", [&] { return dir + "/missing"; }},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        neverWrong(good, c.make(), true);
    }
}

// The index goes into its folder as a whole new file, readable by everyone, and goes when
// there is nothing to index; a folder that others may write is not used.
TEST(HostsIndexTest, IsWrittenWholeAndRemovedWhenEmpty) {
    TempDir dir;
    const std::string folder = dir.File("cache");
    const HostsFileStamp stamp{1, 2, 3, 4, 5};
    const std::string index =
        BuildHostsIndex("# BEGIN Velocitor\n10.0.0.1 a.example\n# END Velocitor\n", stamp);
    ASSERT_FALSE(index.empty());
    umask(077);
    EXPECT_EQ(WriteHostsIndex(folder, index), "");
    umask(022);
    struct stat info {};
    ASSERT_EQ(stat((folder + "/hosts.index").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(dir.Read("cache/hosts.index"), index);
    EXPECT_TRUE(HostsIndexIsCurrent(folder, stamp));
    // A copy that a killed writer left goes with the next write.
    dir.Write("cache/.hosts.index.0123456789abcdef", "partial");
    EXPECT_EQ(WriteHostsIndex(folder, ""), "");
    EXPECT_NE(stat((folder + "/hosts.index").c_str(), &info), 0);
    EXPECT_NE(stat((folder + "/.hosts.index.0123456789abcdef").c_str(), &info), 0);
    EXPECT_FALSE(HostsIndexIsCurrent(folder, stamp));

    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    EXPECT_NE(WriteHostsIndex(folder, index), "");
    EXPECT_NE(stat((folder + "/hosts.index").c_str(), &info), 0);
}

} // namespace
} // namespace velocitor

namespace velocitor {
namespace {

// The block's locked edit (the helper's, and root's in process) brings the index in line with
// the file it just put in place: written with the block, made again by an edit that changes
// nothing when it describes another file, removed with the block's last name, and left alone
// when the edit fails.
TEST(HostsIndexTest, TheBlocksEditKeepsItsIndex) {
    TempDir dir;
    const std::string hosts = dir.Write("hosts", DebianHosts);
    const std::string folder = dir.File("cache");
    const auto stamp = [&] {
        struct stat info {};
        stat(hosts.c_str(), &info);
        return StampOf(info);
    };
    HostsFileEdit edit =
        EditHostsFile(hosts, {HostEdit::Set("alpha.example", "10.0.0.1")}, {}, folder);
    ASSERT_EQ(edit.code, HelperWritten) << edit.reason;
    EXPECT_EQ(edit.indexError, "");
    EXPECT_TRUE(HostsIndexIsCurrent(folder, stamp()));
    EXPECT_EQ(dir.Read("cache/hosts.index"), BuildHostsIndex(dir.Read("hosts"), stamp()));

    // Someone else's edit: stale until the next locked edit, which need change nothing.
    dir.Write("hosts", dir.Read("hosts") + "192.168.1.10 nas\n");
    EXPECT_FALSE(HostsIndexIsCurrent(folder, stamp()));
    edit = EditHostsFile(hosts, {}, {}, folder);
    ASSERT_EQ(edit.code, HelperWritten) << edit.reason;
    EXPECT_TRUE(HostsIndexIsCurrent(folder, stamp()));

    edit = EditHostsFile(hosts, {HostEdit::Delete("alpha.example")}, {}, folder);
    ASSERT_EQ(edit.code, HelperWritten) << edit.reason;
    struct stat info {};
    EXPECT_NE(stat((folder + "/hosts.index").c_str(), &info), 0) << "the index outlived its names";

    // A damaged block: nothing written, the file nor the index.
    EditHostsFile(hosts, {HostEdit::Set("alpha.example", "10.0.0.1")}, {}, folder);
    const std::string index = dir.Read("cache/hosts.index");
    dir.Write("hosts", DebianHosts + "# BEGIN Velocitor\n10.0.0.1 alpha.example\n");
    edit = EditHostsFile(hosts, {HostEdit::Set("bravo.example", "10.0.0.2")}, {}, folder);
    EXPECT_EQ(edit.code, HelperUnreadable);
    EXPECT_EQ(dir.Read("cache/hosts.index"), index);

    // Without a folder, no index anywhere: the edit of any file but the system's.
    TempDir other;
    const std::string plain = other.Write("hosts", DebianHosts);
    edit = EditHostsFile(plain, {HostEdit::Set("alpha.example", "10.0.0.1")});
    ASSERT_EQ(edit.code, HelperWritten);
    EXPECT_EQ(other.Read("hosts").find("alpha.example") != std::string::npos, true);
    EXPECT_NE(stat(other.File("cache").c_str(), &info), 0);
}

} // namespace
} // namespace velocitor
