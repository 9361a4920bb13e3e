/*
 * Runs the walk that collects shortcut files from a folder tree into a TextList. Each scan test
 * builds a small tree in a TempDir, calls ScanFavoritesFolder on the real file system and compares
 * both results: the paths added to the list and the FavoritesWalk that tells what was left out.
 * The start folder is passed with its closing slash, since each found path is that start followed
 * by the rest. WithTrailingSlash, tested last, gives a path that form.
 */
#include "core/FavoritesScan.h"
#include "core/TextList.h"
#include "platform/PosixFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velocitor {
namespace {

// Cuts root.size() bytes off each item without comparing them, so root must be the very start
// string given to the scan, slash included. An item shorter than root would make substr throw.
std::vector<std::string> Relative(const TextList& list, const std::string& root) {
    std::vector<std::string> paths;
    for (const std::string& item : list.Items()) {
        paths.push_back(item.substr(root.size()));
    }
    return paths;
}

TEST(ScanFavoritesFolder, WalksDepthFirstOwnFilesFirstSubfoldersLastFoundFirst) {
    TempDir dir;
    const std::string shortcut = "[InternetShortcut]\r\nURL=http://example.com/\r\n";
    // Five of the thirteen files stay out: notes.txt and url lack the extension, and .hidden.url,
    // .config and .git begin with a dot. a.URL shows that the extension's case does not matter,
    // folder.url that a folder with such a name is entered, not listed.
    for (const char* file :
         {"Favorites/b.url", "Favorites/a.URL", "Favorites/notes.txt", "Favorites/url",
          "Favorites/Links/l.url", "Favorites/News/n1.url", "Favorites/News/Deep/More/d.url",
          "Favorites/News/Deep/x.url", "Favorites/News/.hidden.url", "Favorites/.config/c.url",
          "Favorites/Media/.git/m.url", "Favorites/Media/m.url",
          "Favorites/folder.url/inside.url"}) {
        dir.Write(file, shortcut);
    }
    std::filesystem::create_directories(dir.File("Favorites/Empty/Emptier"));
    PosixFileSystem fs;
    TextList files(false);
    int added = 0;
    const FavoritesWalk walk =
        ScanFavoritesFolder(fs, dir.File("Favorites/"), files, [&] { ++added; });
    // Subfolders in byte order: Empty, Links, Media, News, folder.url; entered from the last.
    EXPECT_EQ(Relative(files, dir.File("Favorites/")),
              (std::vector<std::string>{"a.URL", "b.url", "folder.url/inside.url", "News/n1.url",
                                        "News/Deep/x.url", "News/Deep/More/d.url", "Media/m.url",
                                        "Links/l.url"}));
    EXPECT_EQ(added, 8);
    EXPECT_EQ(walk.filesLeftOver, 0u);
    EXPECT_TRUE(walk.unreadableFolders.empty());
    EXPECT_FALSE(walk.startUnreadable);
}

TEST(ScanFavoritesFolder, NeverEntersALinkToAFolderButReadsALinkToAFile) {
    TempDir dir;
    dir.Write("Fav/Sub/s.url", "URL=http://s.example\r\n");
    dir.Write("elsewhere/e.url", "URL=http://e.example\r\n");
    // Sub/loop leads back to its own ancestor, so a walk that followed it would meet Sub/s.url
    // again and again.
    std::filesystem::create_directory_symlink(dir.File("Fav"), dir.File("Fav/Sub/loop"));
    std::filesystem::create_directory_symlink(dir.File("elsewhere"), dir.File("Fav/outside"));
    std::filesystem::create_symlink(dir.File("elsewhere/e.url"), dir.File("Fav/linked.url"));
    // Listed although its target is missing: the scan does not need the file to open.
    std::filesystem::create_symlink(dir.File("missing.url"), dir.File("Fav/dangling.url"));
    PosixFileSystem fs;
    TextList files(false);
    ScanFavoritesFolder(fs, dir.File("Fav/"), files);
    EXPECT_EQ(Relative(files, dir.File("Fav/")),
              (std::vector<std::string>{"dangling.url", "linked.url", "Sub/s.url"}));
}

TEST(ScanFavoritesFolder, KeepsTheBytesOfNamesAndTellsAMissingStart) {
    TempDir dir;
    // Byte e9 sorts after c3 and subfolders are entered from the last, so the Latin-1 name comes
    // first.
    dir.Write("Fav/Caf\xe9/latin1.url", "");
    dir.Write("Fav/Caf\xc3\xa9/utf8.url", "");
    PosixFileSystem fs;
    TextList files(false);
    const FavoritesWalk walk = ScanFavoritesFolder(fs, dir.File("Fav/"), files);
    EXPECT_EQ(Relative(files, dir.File("Fav/")),
              (std::vector<std::string>{"Caf\xe9/latin1.url", "Caf\xc3\xa9/utf8.url"}));
    EXPECT_FALSE(walk.startUnreadable);
    EXPECT_TRUE(ScanFavoritesFolder(fs, dir.File("none/"), files).startUnreadable);
}

TEST(ScanFavoritesFolder, PassesOverUnreadableFolders) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    TempDir dir;
    dir.Write("Fav/Locked/l.url", "");
    dir.Write("Fav/Open/o.url", "");
    chmod(dir.File("Fav/Locked").c_str(), 0);
    PosixFileSystem fs;
    TextList files(false);
    const FavoritesWalk walk = ScanFavoritesFolder(fs, dir.File("Fav/"), files);
    // A folder of mode 0 cannot be listed, so the mode is put back at once to let the temporary
    // tree be removed.
    chmod(dir.File("Fav/Locked").c_str(), 0755);
    EXPECT_EQ(Relative(files, dir.File("Fav/")), (std::vector<std::string>{"Open/o.url"}));
    EXPECT_EQ(walk.unreadableFolders, (std::vector<std::string>{dir.File("Fav/Locked/")}));
}

TEST(ScanFavoritesFolder, CountsTheFilesBeyondTheListsCapacity) {
    TempDir dir;
    dir.Write("Fav/a.url", "");
    dir.Write("Fav/b.url", "");
    dir.Write("Fav/Sub/c.url", "");
    PosixFileSystem fs;
    TextList files(false);
    // One place is left: a.url takes it, while b.url and Sub/c.url are only counted. The walk
    // therefore goes on into subfolders after the list is full.
    while (files.ListCount() < TextList::MaxItems - 1) {
        files.AddItem("x");
    }
    const FavoritesWalk walk = ScanFavoritesFolder(fs, dir.File("Fav/"), files);
    EXPECT_EQ(files.List(TextList::MaxItems - 1), dir.File("Fav/a.url"));
    EXPECT_EQ(walk.filesLeftOver, 2u);
}

TEST(WithTrailingSlash, AddsNoSecondSeparatorOnARoot) {
    EXPECT_EQ(WithTrailingSlash("/"), "/");
    EXPECT_EQ(WithTrailingSlash("/home/me/Favorites"), "/home/me/Favorites/");
    EXPECT_EQ(WithTrailingSlash("/home/me/Favorites/"), "/home/me/Favorites/");
}

} // namespace
} // namespace velocitor
