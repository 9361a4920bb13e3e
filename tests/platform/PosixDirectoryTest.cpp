/*
 * Checks how directory listing and attribute lookup treat each kind of entry, using real files,
 * folders, links and pipes in a temporary folder. Listing takes a folder, a pattern and a flag
 * that lets folders in, and leaves out hidden names and pipes. Attribute lookup answers for one
 * path and does report those two kinds.
 */
#include "platform/PosixFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velocitor {
namespace {

using Listed = std::vector<std::pair<std::string, int>>;

// A listing without a value and an empty one both come out as an empty list here, so the checks
// for a folder that cannot be listed ask has_value() themselves.
Listed Names(const std::optional<std::vector<DirectoryEntry>>& entries) {
    Listed names;
    if (entries) {
        for (const auto& entry : *entries) {
            names.emplace_back(entry.name, entry.attributes);
        }
    }
    return names;
}

TEST(PosixFileSystemDirectories, ListsMatchingVisibleEntriesInByteOrder) {
    TempDir dir;
    dir.Write("d/b.url", "");
    dir.Write("d/A.URL", "");
    dir.Write("d/c.txt", "");
    dir.Write("d/.hidden.url", "");
    dir.Write("d/Sub/x.url", "");
    dir.Write("d/.git/config", "");
    dir.Write("d/ro.url", "");
    chmod(dir.File("d/ro.url").c_str(), 0444);
    std::filesystem::create_directory(dir.File("d/folder.url"));
    std::filesystem::create_directory_symlink(dir.File("d/Sub"), dir.File("d/subLink"));
    std::filesystem::create_directory_symlink(dir.File("d/Sub"), dir.File("d/subLink.url"));
    std::filesystem::create_symlink(dir.File("d/b.url"), dir.File("d/link.url"));
    std::filesystem::create_symlink(dir.File("d/none"), dir.File("d/dangling.url"));
    // The pipe's name fits "*.url", so its absence from both listings below is due to its kind and
    // not to the pattern.
    ASSERT_EQ(mkfifo(dir.File("d/pipe.url").c_str(), 0644), 0);

    PosixFileSystem fs;
    using namespace FileAttr;
    // The pattern ignores case, as "A.URL" fits "*.url", but the order does not: 'A' (65) comes
    // before 'b' (98). With the flag false, folder.url and the link to a folder, subLink.url, are
    // left out, while a link whose target is missing stays.
    EXPECT_EQ(Names(fs.ListDirectory(dir.File("d"), "*.url", false)),
              (Listed{{"A.URL", Normal},
                      {"b.url", Normal},
                      {"dangling.url", Alias},
                      {"link.url", Alias},
                      {"ro.url", ReadOnly}}));
    // "*.*" also takes names without a dot, such as Sub. A link to a folder is let in by the flag
    // like a folder, yet its attribute is Alias.
    EXPECT_EQ(Names(fs.ListDirectory(dir.File("d"), "*.*", true)),
              (Listed{{"A.URL", Normal},
                      {"Sub", Directory},
                      {"b.url", Normal},
                      {"c.txt", Normal},
                      {"dangling.url", Alias},
                      {"folder.url", Directory},
                      {"link.url", Alias},
                      {"ro.url", ReadOnly},
                      {"subLink", Alias},
                      {"subLink.url", Alias}}));
    EXPECT_EQ(Names(fs.ListDirectory(dir.File("d/Sub/"), "*.*", true)),
              (Listed{{"x.url", Normal}}));
    // A missing folder and a path that is a file give no value, which a caller can tell from an
    // empty folder.
    EXPECT_FALSE(fs.ListDirectory(dir.File("missing"), "*.*", true).has_value());
    EXPECT_FALSE(fs.ListDirectory(dir.File("d/b.url"), "*.*", true).has_value());
}

TEST(PosixFileSystemDirectories, GivesAttributesOfEachKindOfEntry) {
    TempDir dir;
    dir.Write("d/f", "");
    dir.Write("d/.h", "");
    std::filesystem::create_directory_symlink(dir.File("d"), dir.File("d/loop"));
    ASSERT_EQ(mkfifo(dir.File("d/pipe").c_str(), 0644), 0);
    PosixFileSystem fs;
    using namespace FileAttr;
    EXPECT_EQ(fs.GetAttr(dir.File("d/f")), Normal);
    EXPECT_EQ(fs.GetAttr(dir.File("d/.h")), Hidden);
    EXPECT_EQ(fs.GetAttr(dir.File("d")), Directory);
    EXPECT_EQ(fs.GetAttr(dir.File("d/")), Directory);
    // The link itself is described, not the folder it leads to.
    EXPECT_EQ(fs.GetAttr(dir.File("d/loop")), Alias);
    EXPECT_EQ(fs.GetAttr(dir.File("d/pipe")), System);
    EXPECT_EQ(fs.GetAttr(dir.File("d/none")), std::nullopt);
}

} // namespace
} // namespace velocitor
