#include "import/FrmImportIE.h"
#include "ImportFixture.h"
#include "import/DirListBox.h"
#include "platform/MessageBox.h"
#include "ui/Twips.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace velocitor {
namespace {

// The URL line sits in the second section, behind another key, so the scan has to look past the
// leading lines to find it.
std::string Shortcut(const std::string& url) {
    return "[{000214A0-0000-0000-C000-000000000046}]\r\n"
           "Prop3=19,11\r\n"
           "[InternetShortcut]\r\n"
           "IDList=\r\n"
           "URL=" +
           url +
           "\r\n"
           "IconIndex=0\r\n";
}

// Because this name is in the hosts file from the start, its shortcut counts as a bookmark found
// but not as a new domain.
const std::string Stored = Header + "192.0.2.12 stored.example\r\n";

class FrmImportIETest : public ImportFixture {
protected:
    // The names that resolve. The empty name and the user@host:port text made by MakeFavorites
    // have no entry here, so they are counted as domains but never reach the hosts file.
    FrmImportIETest()
        : ImportFixture({{"www.example.org", "192.0.2.10"},
                         {"daily.example", "192.0.2.13"},
                         {"stored.example", "192.0.2.12"}}) {}

    // C:\WINDOWS\Favorites with shortcuts as browsers leave them.
    std::string MakeFavorites() {
        // Written relative to the test folder, while the returned path goes through DriveC, the
        // form in which DirBox reports it. Call this before Open: the window picks its starting
        // folder when it opens.
        const std::string fav = "drive_c/WINDOWS/Favorites/";
        env.dir.Write(fav + "Example.url",
                      "[DEFAULT]\r\nBASEURL=https://www.example.org/\r\n"
                      "[InternetShortcut]\r\nURL=https://www.example.org/start\r\n"
                      "IconFile=https://www.example.org/favicon.ico\r\nIconIndex=1\r\n");
        // Differs from the host in Example.url by letter case alone and still counts as a name of
        // its own.
        env.dir.Write(fav + "Case.url", Shortcut("http://WWW.Example.org/"));
        env.dir.Write(fav + "Stored.url", Shortcut("http://stored.example/page"));
        // Gives an empty name, which is listed and counted as a domain but does not resolve.
        env.dir.Write(fav + "Empty.url", Shortcut("http://"));
        // Valid shortcut text under another extension: it must not be counted.
        env.dir.Write(fav + "notes.txt", Shortcut("http://notes.example/"));
        // The name keeps the user part and the port, so the lookup finds nothing for it.
        env.dir.Write(fav + "Links/Shop.url",
                      Shortcut("https://user:pw@shop.example.com:8443/cart"));
        env.dir.Write(fav + "News/Deep/Daily.url", Shortcut("http://daily.example"));
        // Counts as a bookmark but adds no domain, here with the scheme in capitals.
        env.dir.Write(fav + "News/Local.url", Shortcut("FILE:///C:/My%20Documents/page.htm"));
        // Neither a hidden folder nor a hidden file is scanned, so secret.example must not turn up
        // in the counts.
        env.dir.Write(fav + ".hidden/Secret.url", Shortcut("http://secret.example/"));
        env.dir.Write(fav + ".Secret.url", Shortcut("http://secret.example/"));
        return env.DriveC() + "/WINDOWS/Favorites";
    }

    // Hides the base template of the same name, hence the qualified call. The result can be null,
    // so each test asserts on it before use.
    FrmImportIE* Open() {
        return ImportFixture::Open<FrmImportIE>(main->ImportInternetExplorer, "FrmImportIE");
    }
    // The names come back in the order given here, which the expected lists have to follow.
    static std::vector<std::string> EnabledOf(FrmImportIE* w) {
        return Enabled({w->DirBox, w->CmdScan, w->CmdExit});
    }
    // Leading spaces are kept, since they show how deep a folder lies.
    static std::vector<std::string> Rows(DirListBox* box) {
        std::vector<std::string> rows;
        for (int i = 0; i < box->count(); ++i) {
            rows.push_back(box->item(i)->text().toStdString());
        }
        return rows;
    }
};

TEST_F(FrmImportIETest, YesResolvesTheNamesOfEveryShortcutBelowTheOpenFolder) {
    const std::string favorites = MakeFavorites();
    Start(Stored);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(w->windowTitle(), "Velocitor Favorites Importer");
    EXPECT_EQ(w->DirBox->Path(), favorites);
    EXPECT_EQ(w->LblFilesFound->text(), "Number of Bookmarks found: 0");
    EXPECT_EQ(w->LblServers->text(), "Number of Unique Domains: 0");
    EXPECT_FALSE(w->LblAddDomain->isVisible());
    EXPECT_EQ(EnabledOf(w), (std::vector<std::string>{"DirBox", "CmdScan", "CmdExit"}));
    EXPECT_EQ(w->DirBox->geometry(), QRect(TwipsToPixelsX(135), TwipsToPixelsY(675),
                                           TwipsToPixelsX(2670), TwipsToPixelsY(2340)));

    // The labels are captured while the question is up, before any name is resolved. The callback
    // runs for the closing box too, so it filters by title.
    std::vector<std::string> labelsAtQuestion;
    boxes.OnShow([&](const ScriptedMessageBox::Box& box) {
        if (box.title == "Resolve now?") {
            labelsAtQuestion = {w->LblFilesFound->text().toStdString(),
                                w->LblServers->text().toStdString()};
        }
    });
    // Answers are used in the order the boxes appear. They must be queued first, because the click
    // returns only when the whole scan is over.
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(w->CmdScan, Qt::LeftButton);

    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Do you wish you resolve and add these domains now?\n\nThis "
                                     "requires an Internet Connection.");
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::YesNo | Mb::Question);
    EXPECT_EQ(boxes.Boxes()[1].text, "Finished!");
    EXPECT_EQ(boxes.Boxes()[1].flags, Mb::OkOnly | Mb::Information);
    EXPECT_EQ(boxes.Boxes()[1].title, "Complete!");
    // Seven shortcuts; new names: WWW.Example.org, "", www.example.org, the user@host:port
    // text and daily.example.
    EXPECT_EQ(labelsAtQuestion, (std::vector<std::string>{"Number of bookmarks found: 7",
                                                          "Number of Unique Domains: 5"}));
    EXPECT_TRUE(w->LblAddDomain->isVisible());
    // Counts names tried, not names added: two of the five do not resolve.
    EXPECT_EQ(w->LblAddDomain->text(), "Resolving Domain: 5");
    // The list is empty after a Yes; after a No it keeps its names.
    EXPECT_EQ(w->LstDomains.ListCount(), 0);
    EXPECT_EQ(env.ReadHostsFile(), Header + "192.0.2.10 WWW.Example.org\r\n"
                                            "192.0.2.10 www.example.org\r\n"
                                            "192.0.2.12 stored.example\r\n"
                                            "192.0.2.13 daily.example\r\n");
    EXPECT_EQ(EnabledOf(w), std::vector<std::string>{"CmdExit"});

    QTest::mouseClick(w->CmdExit, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(main->isVisible());
}

TEST_F(FrmImportIETest, ALineAnotherProgramWritesWhileTheQuestionIsUpIsKept) {
    MakeFavorites();
    Start(Stored);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    boxes.OnShow([&](const ScriptedMessageBox::Box& box) {
        if (box.title == "Resolve now?") {
            // Changes the file on disk after the scan has collected its names but before it
            // writes, so saving an earlier copy would lose this line.
            env.WriteHostsFile(env.ReadHostsFile() + "10.9.9.9 other.example\r\n");
        }
    });
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(w->CmdScan, Qt::LeftButton);
    const std::string saved = env.ReadHostsFile();
    EXPECT_NE(saved.find("10.9.9.9 other.example\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("192.0.2.13 daily.example\r\n"), std::string::npos) << saved;
}

TEST_F(FrmImportIETest, AHostsFileThatCannotBeReadEndsTheRunWithNothingEnabledAgain) {
    MakeFavorites();
    Start(Stored);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    // Another program puts something unreadable in place of the hosts file.
    std::filesystem::remove(env.HostsFile());
    // A folder at that path makes reading fail. The file has to be removed first, as a folder
    // cannot be created over it.
    std::filesystem::create_directory(env.HostsFile());
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(w->CmdScan, Qt::LeftButton);
    // The run ends at the error: the question is not asked, so one answer is enough.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("could not read the database"), std::string::npos);
    EXPECT_EQ(EnabledOf(w), std::vector<std::string>{"CmdExit"});
}

TEST_F(FrmImportIETest, NoWritesNothingAndLeavesTheScanDisabled) {
    MakeFavorites();
    Start(Stored);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    boxes.Answer(MbResult::No);
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(w->CmdScan, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, "To add these sites, you must run the import again.");
    EXPECT_EQ(boxes.Boxes()[1].flags, Mb::OkOnly | Mb::Information);
    EXPECT_EQ(boxes.Boxes()[1].title, "Information");
    EXPECT_EQ(env.ReadHostsFile(), Stored);
    EXPECT_FALSE(w->LblAddDomain->isVisible());
    // The five names stay listed because nothing was resolved.
    EXPECT_EQ(w->LstDomains.ListCount(), 5);
    EXPECT_EQ(EnabledOf(w), std::vector<std::string>{"CmdExit"});
}

TEST_F(FrmImportIETest, TheDirectoryListOpensFoldersAndTheScanStartsInTheOpenOne) {
    const std::string favorites = MakeFavorites();
    Start(Stored);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    // The folders above, the open one, its subfolders (no hidden one).
    std::vector<std::string> rows = Rows(w->DirBox);
    // Guards the subtraction below, which is unsigned, and the iterators that step back three
    // rows.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.front(), "/");
    // Each level is indented by two spaces and the rows above the open folder run one per level,
    // so its row number is its depth. With 8 rows, Favorites is row 5 and has 10 spaces.
    const std::string indent(2 * (rows.size() - 3), ' ');
    EXPECT_EQ(
        std::vector<std::string>(rows.end() - 3, rows.end()),
        (std::vector<std::string>{indent + "Favorites", indent + "  Links", indent + "  News"}));
    EXPECT_EQ(w->DirBox->currentRow(), static_cast<int>(rows.size()) - 3);

    // A single click only highlights; a double-click opens.
    const int news = static_cast<int>(rows.size()) - 1;
    // Stays valid for both clicks because the single click leaves the rows as they are.
    QRect place = w->DirBox->visualItemRect(w->DirBox->item(news));
    QTest::mouseClick(w->DirBox->viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_EQ(w->DirBox->Path(), favorites);
    QTest::mouseDClick(w->DirBox->viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_EQ(w->DirBox->Path(), favorites + "/News");
    EXPECT_EQ(Rows(w->DirBox).back(), indent + "    Deep");

    // News holds daily.example (below) and a file: shortcut; the rest of Favorites is not read.
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(w->CmdScan, Qt::LeftButton);
    EXPECT_EQ(w->LblFilesFound->text(), "Number of bookmarks found: 2");
    EXPECT_EQ(w->LblServers->text(), "Number of Unique Domains: 1");
    EXPECT_EQ(w->LblAddDomain->text(), "Resolving Domain: 1");
    EXPECT_EQ(env.ReadHostsFile(), Stored + "192.0.2.13 daily.example\r\n");
}

TEST_F(FrmImportIETest, WithoutAFavoritesFolderTheListOpensAtTheRootOfDriveC) {
    Start(Stored);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DirBox->Path(), env.DriveC());
    // Nothing below it but C:\WINDOWS, and no shortcut there.
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(w->CmdScan, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "No bookmarks are not already added!");
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Information);
    EXPECT_EQ(boxes.Boxes()[0].title, "Information");
    // The capital B is the opening text; a scan that finds shortcuts writes "bookmarks" in lower
    // case.
    EXPECT_EQ(w->LblFilesFound->text(), "Number of Bookmarks found: 0");
    EXPECT_EQ(EnabledOf(w), std::vector<std::string>{"CmdExit"});
    EXPECT_EQ(env.ReadHostsFile(), Stored);
}

TEST_F(FrmImportIETest, UnreadableShortcutsArePassedOverAndToldAboutOnce) {
    const std::string favorites = MakeFavorites();
    // Links to missing targets: the names show up in the folder, but opening them fails. The
    // folders must already exist, so MakeFavorites runs first.
    std::filesystem::create_symlink(env.dir.File("gone1.url"), favorites + "/Broken1.url");
    std::filesystem::create_symlink(env.dir.File("gone2.url"), favorites + "/News/Broken2.url");
    Start(Stored);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    // One answer each for the warning, the question and the closing information.
    boxes.Answer(MbResult::Ok);
    boxes.Answer(MbResult::No);
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(w->CmdScan, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Files or folders that could not be read were passed over: 2. The first of "
              "them:\n\n" +
                  favorites + "/Broken1.url");
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Exclamation);
    // The seven usual shortcuts plus the two broken ones, which count as found although they yield
    // no name.
    EXPECT_EQ(w->LblFilesFound->text(), "Number of bookmarks found: 9");
    EXPECT_EQ(w->LstDomains.ListCount(), 5) << "the readable shortcuts still count";
}

TEST_F(FrmImportIETest, OneUnreadableShortcutIsToldInTheSingular) {
    const std::string favorites = MakeFavorites();
    std::filesystem::create_symlink(env.dir.File("gone1.url"), favorites + "/Broken1.url");
    Start(Stored);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    boxes.Answer(MbResult::Ok);
    boxes.Answer(MbResult::No);
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(w->CmdScan, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "A file or folder that could not be read was passed over:\n\n" + favorites +
                  "/Broken1.url");
}

TEST_F(FrmImportIETest, AFullDatabaseStopsAddingAndSaysHowManyWereLeft) {
    MakeFavorites();
    std::string hosts = Header;
    // Header takes up three lines, so 32767 - 3 = 32764 fillers leave no room for another.
    for (int i = 0; i < TextList::MaxItems - 3; ++i) {
        char name[32];
        // Five digits keep the names distinct and in sorted order up to the last, 32763, and the
        // text fits the 32-byte buffer.
        std::snprintf(name, sizeof name, "filler%05d.example", i);
        hosts += std::string("192.0.2.200 ") + name + "\r\n";
    }
    Start(hosts);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(w->CmdScan, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    // Six names (stored.example is new here): "" does not resolve, daily.example finds the
    // list full, and it and the four after it are left.
    EXPECT_EQ(boxes.Boxes()[1].text, "The host database is full: it holds the most lines it can "
                                     "(32767). 5 servers were not added.");
    EXPECT_EQ(boxes.Boxes()[2].text, "Finished!");
    // Nothing fitted, so the file keeps exactly the text it started with.
    EXPECT_EQ(env.ReadHostsFile(), hosts);
}

} // namespace
} // namespace velocitor
