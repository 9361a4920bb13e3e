#include "import/FrmImportNetscape.h"
#include "ImportFixture.h"
#include "platform/MessageBox.h"
#include "ui/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace velocitor {
namespace {

const std::string Icon =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAB//8AAP//AAD//wAA+/"
    "8AAL//AAAc/wAAHP8AAAj/AACA/wAAwP8AAOD/AADw/wAA+P8AAPz/AAD+/w==";

// A browser's bookmark export, as it writes it (LF line ends).
const std::string Export =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- This is an automatically generated file.\n"
    "     It will be read and overwritten.\n"
    "     DO NOT EDIT! -->\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; script-src "
    "'none'; img-src data: *; object-src 'none'\"></meta>\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks Menu</H1>\n"
    "\n"
    "<DL><p>\n"
    "    <DT><H3 ADD_DATE=\"1690000000\" LAST_MODIFIED=\"1700000000\" "
    "PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>\n"
    "    <DL><p>\n"
    "        <DT><A HREF=\"https://www.example.org/news/\" ADD_DATE=\"1690000001\" "
    "LAST_MODIFIED=\"1690000002\" ICON_URI=\"https://www.example.org/favicon.ico\" ICON=\"" +
    Icon +
    "\">News</A>\n"
    "        <DT><A HREF=\"https://user:pw@shop.example.com:8443/cart\" ADD_DATE=\"1\">Shop</A>\n"
    "        <DT><A HREF=\"place:sort=8&maxResults=10\" ADD_DATE=\"1\">Most Visited</A>\n"
    "        <DT><A HREF=\"https://www.example.org/other\" ADD_DATE=\"1\">Again</A>\n"
    "        <DT><A HREF=\"https://WWW.Example.org/\" ADD_DATE=\"1\">Letter case</A>\n"
    "        <DT><A HREF=\"https://stored.example/\" ADD_DATE=\"1\">Stored</A>\n"
    "        <DT><A HREF=\"https://nowhere.example/\" ADD_DATE=\"1\">Gone</A>\n"
    "        <DT><A HREF=\"http://192.0.2.99/\" ADD_DATE=\"1\">An address</A>\n"
    "    </DL><p>\n"
    "    <HR>\n"
    "    <DT><A HREF=\"file:///home/me/notes.html\" ADD_DATE=\"1\">Notes</A>\n"
    "    <DD>See http://described.example/about\n"
    "</DL><p>\n";

const std::string Stored = Header + "192.0.2.12 stored.example\r\n";

class FrmImportNetscapeTest : public ImportFixture {
protected:
    FrmImportNetscapeTest()
        : ImportFixture({{"www.example.org", "192.0.2.10"},
                         {"shop.example.com", "192.0.2.11"},
                         {"stored.example", "192.0.2.12"}}) {}

    FrmImportNetscape* Open() {
        return ImportFixture::Open<FrmImportNetscape>(main->ImportNetscape, "FrmImportNetscape");
    }
    static std::vector<std::string> EnabledOf(FrmImportNetscape* w) {
        return Enabled({w->CmdImport, w->CmdBrowse, w->CmdExit, w->TxtBookmarkFile});
    }
    // Types the path and presses Import.
    void Import(FrmImportNetscape* w, const std::string& path) {
        w->TxtBookmarkFile->setText(QString::fromStdString(path));
        QTest::mouseClick(w->CmdImport, Qt::LeftButton);
    }
};

TEST_F(FrmImportNetscapeTest, OpensFromTheImportMenuAndGivesTheMainWindowBackWhenClosed) {
    Start(Header);
    QTest::mouseClick(main->CmdImport, Qt::LeftButton);
    ASSERT_TRUE(main->ImportMenu->isVisible());
    // At the lower left corner of the Import button.
    EXPECT_EQ(main->ImportMenu->pos(),
              main->mapToGlobal(QPoint(TwipsToPixelsX(3480), TwipsToPixelsY(2560))));
    main->ImportMenu->hide();

    auto* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(w->windowTitle(), "Velocitor Import Bookmarks");
    EXPECT_EQ(w->LblStatus->text(), "Waiting for input.");
    EXPECT_EQ(w->TxtBookmarkFile->text(), "");
    EXPECT_EQ(EnabledOf(w), (std::vector<std::string>{"CmdBrowse", "CmdExit", "TxtBookmarkFile"}));
    EXPECT_EQ(w->TxtBookmarkFile->toolTip(),
              "The location and filename of your bookmark.htm file.");
    // A few places in twips.
    EXPECT_EQ(w->TxtBookmarkFile->geometry(), QRect(TwipsToPixelsX(900), TwipsToPixelsY(495),
                                                    TwipsToPixelsX(4110), TwipsToPixelsY(330)));
    EXPECT_EQ(w->CmdExit->geometry(), QRect(TwipsToPixelsX(5130), TwipsToPixelsY(1350),
                                            TwipsToPixelsX(1005), TwipsToPixelsY(375)));

    // Ready: Import follows the text.
    w->TxtBookmarkFile->setText("x");
    EXPECT_TRUE(w->CmdImport->isEnabled());
    w->TxtBookmarkFile->clear();
    EXPECT_FALSE(w->CmdImport->isEnabled());

    QTest::mouseClick(w->CmdExit, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(main->isVisible());
}

TEST_F(FrmImportNetscapeTest, YesResolvesTheNewNamesAndSavesThem) {
    Start(Stored);
    const std::string file = env.dir.Write("bookmarks.html", Export);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    std::vector<std::string> statusAtBox;
    std::vector<std::vector<std::string>> enabledAtBox;
    boxes.OnShow([&](const ScriptedMessageBox::Box&) {
        statusAtBox.push_back(w->LblStatus->text().toStdString());
        enabledAtBox.push_back(EnabledOf(w));
    });
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    Import(w, file);

    ASSERT_EQ(boxes.Boxes().size(), 2u);
    // www.example.org twice, WWW.Example.org, shop, nowhere, the address and the empty host
    // of file:///; stored.example is stored already.
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Do you want to add 6 detected servers now?\n\nThis requires an Internet "
              "connection.");
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::YesNo | Mb::Question);
    EXPECT_EQ(boxes.Boxes()[0].title, "Add Servers Now?");
    EXPECT_EQ(boxes.Boxes()[1].text, "Bookmark Import complete!");
    EXPECT_EQ(boxes.Boxes()[1].flags, Mb::OkOnly | Mb::Information);
    EXPECT_EQ(boxes.Boxes()[1].title, "Operation Comlete");
    EXPECT_EQ(statusAtBox[0], "Found 6 unique Servers.");
    EXPECT_EQ(statusAtBox[1], "Resolving Server 6 of 6");
    EXPECT_EQ(enabledAtBox[1], std::vector<std::string>{});
    EXPECT_EQ(w->LstDomains.Items(),
              (std::vector<std::string>{"", "192.0.2.99", "nowhere.example", "shop.example.com",
                                        "www.example.org", "WWW.Example.org"}));

    // Not resolved: nowhere, the address (itself) and the empty name.
    EXPECT_EQ(env.ReadHostsFile(), Header + "192.0.2.10 www.example.org\r\n"
                                            "192.0.2.10 WWW.Example.org\r\n"
                                            "192.0.2.11 shop.example.com\r\n"
                                            "192.0.2.12 stored.example\r\n");
    EXPECT_EQ(main->LstHosts().ListCount(), 7);
    EXPECT_EQ(w->LblStatus->text(), "Resolving Server 6 of 6");
    EXPECT_EQ(EnabledOf(w), std::vector<std::string>{"CmdExit"});
}

// A line another program wrote after the start is kept: the import works on the file as it
// is when the import begins.
// A line another program writes before the import or while its question is up is kept: the
// names are added to the file as it is when they are written.
TEST_F(FrmImportNetscapeTest, AnotherProgramsLineWrittenMeanwhileIsKept) {
    for (const bool whileAsked : {false, true}) {
        SCOPED_TRACE(whileAsked ? "while the question is up" : "before the import");
        Start(Stored);
        const std::string file = env.dir.Write("bookmarks.html", Export);
        auto* w = Open();
        ASSERT_NE(w, nullptr);
        const auto writeOtherLine = [&] {
            env.WriteHostsFile(env.ReadHostsFile() + "10.9.9.9 other.example\r\n");
        };
        if (whileAsked) {
            boxes.OnShow([&](const ScriptedMessageBox::Box& box) {
                if (box.title == "Add Servers Now?") {
                    writeOtherLine();
                }
            });
        } else {
            writeOtherLine();
        }
        boxes.Answer(MbResult::Yes);
        boxes.Answer(MbResult::Ok);
        Import(w, file);
        boxes.OnShow({});
        const std::string saved = env.ReadHostsFile();
        EXPECT_NE(saved.find("10.9.9.9 other.example\r\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("192.0.2.11 shop.example.com\r\n"), std::string::npos) << saved;
        w->close();
    }
}

TEST_F(FrmImportNetscapeTest, NoWritesNothingAndAReopenedWindowStartsAgain) {
    Start(Stored);
    const std::string file = env.dir.Write("bookmarks.html", Export);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    boxes.Answer(MbResult::No);
    boxes.Answer(MbResult::Ok);
    Import(w, file);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, "To add these servers, you must run import again");
    EXPECT_EQ(boxes.Boxes()[1].flags, Mb::OkOnly | Mb::Information);
    EXPECT_EQ(boxes.Boxes()[1].title, "Information");
    EXPECT_EQ(env.ReadHostsFile(), Stored);
    EXPECT_EQ(w->LblStatus->text(), "Found 6 unique Servers.");
    EXPECT_EQ(EnabledOf(w), std::vector<std::string>{});
    EXPECT_EQ(w->LstDomains.ListCount(), 6);

    // Only the close box is left; the main window comes back.
    w->close();
    QApplication::processEvents();
    EXPECT_TRUE(main->isVisible());

    auto* again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->TxtBookmarkFile->text(), "");
    EXPECT_EQ(again->LblStatus->text(), "Waiting for input.");
    EXPECT_EQ(again->LstDomains.ListCount(), 0);
    boxes.Answer(MbResult::No);
    boxes.Answer(MbResult::Ok);
    Import(again, file);
    EXPECT_EQ(boxes.Boxes().at(2).text, boxes.Boxes().at(0).text);
}

TEST_F(FrmImportNetscapeTest, NothingNewEndsWithTheInformationAndWritesNothing) {
    Start(Stored);
    const struct {
        const char* name;
        std::string content;
    } files[] = {
        {"no-links.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A "
                          "HREF=\"place:sort=8\">Recent</A>\n</DL><p>\n"},
        {"stored.html", "<DT><A HREF=\"https://stored.example/a\">a</A>\n"
                        "<DT><A HREF=\"https://stored.example/b\">b</A>\n"},
        {"empty.html", ""},
    };
    for (const auto& f : files) {
        auto* w = Open();
        ASSERT_NE(w, nullptr);
        boxes.Answer(MbResult::Ok);
        Import(w, env.dir.Write(f.name, f.content));
        EXPECT_EQ(boxes.Boxes().back().text, "No bookmarks are not already added!") << f.name;
        EXPECT_EQ(boxes.Boxes().back().flags, Mb::OkOnly | Mb::Information);
        EXPECT_EQ(boxes.Boxes().back().title, "Information");
        EXPECT_EQ(EnabledOf(w), std::vector<std::string>{}) << f.name;
        w->close();
        QApplication::processEvents();
    }
    EXPECT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(env.ReadHostsFile(), Stored);
}

TEST_F(FrmImportNetscapeTest, AnUnreadableFileIsNamedWithItsReasonAndTheWindowIsReadyAgain) {
    Start(Stored);
    std::filesystem::create_directory(env.dir.File("folder.htm"));
    std::filesystem::create_symlink(env.dir.File("nowhere"), env.dir.File("dangling.htm"));
    // A sparse file just over the bound: nothing of it is read.
    env.dir.Write("huge.htm", "");
    std::filesystem::resize_file(env.dir.File("huge.htm"), 64 * 1024 * 1024 + 1);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {env.dir.File("missing.htm"), "The file does not exist."},
        {"c:\\Program Files\\Netscape\\bookmark.htm", "The file does not exist."},
        {env.dir.File("folder.htm"), "It is a folder, not a file."},
        {"Q:\\bookmark.htm", "The path is not valid."},
        {env.dir.File("dangling.htm"),
         "It cannot be read (no permission to read it, or it is not a file)."},
        {env.dir.File("huge.htm"), "It is larger than 64 MB, the most Velocitor reads."},
    };
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    for (const auto& c : cases) {
        boxes.Answer(MbResult::Ok);
        Import(w, c.path);
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_EQ(boxes.Boxes().back().text,
                  "Velocitor could not read the bookmark file " + c.path + "\n\n" + c.reason);
        EXPECT_EQ(boxes.Boxes().back().flags, Mb::OkOnly | Mb::Critical);
        EXPECT_EQ(boxes.Boxes().back().title, "Error!");
        EXPECT_EQ(EnabledOf(w), (std::vector<std::string>{"CmdImport", "CmdBrowse", "CmdExit",
                                                          "TxtBookmarkFile"}))
            << c.path;
        EXPECT_EQ(w->LblStatus->text(), "Waiting for input.");
    }
    EXPECT_EQ(boxes.Boxes().size(), std::size(cases));
    EXPECT_EQ(env.ReadHostsFile(), Stored);
}

TEST_F(FrmImportNetscapeTest, BrowseTakesTheChosenPathAndACancelPutsTheLastChoiceBack) {
    Start(Stored);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    fileDialogs.Cancel();
    QTest::mouseClick(w->CmdBrowse, Qt::LeftButton);
    EXPECT_EQ(w->TxtBookmarkFile->text(), "") << "a first cancel leaves the text box alone";
    ASSERT_EQ(fileDialogs.Shows().size(), 1u);
    const OpenFileSettings& first = fileDialogs.Shows()[0];
    EXPECT_EQ(first.defaultExt, ".htm");
    EXPECT_EQ(first.dialogTitle, "Open Bookmark.htm");
    EXPECT_EQ(first.fileName, "bookmark.htm");
    EXPECT_EQ(first.filter, "Netscape Bookmark File|*.htm|All Files|*.*");
    EXPECT_EQ(first.initDir, env.paths.ToNative("c:\\Program Files\\Netscape"));
    EXPECT_EQ(first.initDir, env.DriveC() + "/Program Files/Netscape");

    const std::string chosen = env.dir.Write("Bookmarks/bookmarks.html", Export);
    fileDialogs.Choose(chosen);
    QTest::mouseClick(w->CmdBrowse, Qt::LeftButton);
    EXPECT_EQ(w->TxtBookmarkFile->text().toStdString(), chosen);
    EXPECT_TRUE(w->CmdImport->isEnabled());

    w->TxtBookmarkFile->setText("typed meanwhile");
    fileDialogs.Cancel();
    QTest::mouseClick(w->CmdBrowse, Qt::LeftButton);
    EXPECT_EQ(w->TxtBookmarkFile->text().toStdString(), chosen);
    EXPECT_EQ(fileDialogs.Shows().at(2).fileName, chosen);
}

TEST_F(FrmImportNetscapeTest, AFullDatabaseStopsAddingSavesWhatFitsAndSaysHowManyWereLeft) {
    // Room for one more line.
    std::string hosts = Header;
    for (int i = 0; i < TextList::MaxItems - 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "filler%05d.example", i);
        hosts += std::string("192.0.2.200 ") + name + "\r\n";
    }
    Start(hosts);
    const std::string file =
        env.dir.Write("b.html", "<DT><A HREF=\"https://shop.example.com/\">1</A>\n"
                                "<DT><A HREF=\"https://www.example.org/\">2</A>\n"
                                "<DT><A HREF=\"https://stored.example/\">3</A>\n");
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    boxes.Answer(MbResult::Ok);
    Import(w, file);
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(boxes.Boxes()[1].text, "The host database is full: it holds the most lines it can "
                                     "(32767). 2 servers were not added.");
    EXPECT_EQ(boxes.Boxes()[1].flags, Mb::OkOnly | Mb::Exclamation);
    EXPECT_EQ(boxes.Boxes()[2].text, "Bookmark Import complete!");
    const std::string saved = env.ReadHostsFile();
    EXPECT_NE(saved.find("192.0.2.11 shop.example.com\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("www.example.org"), std::string::npos);
    EXPECT_EQ(main->LstHosts().ListCount(), TextList::MaxItems);
}

TEST_F(FrmImportNetscapeTest, AFailedSaveIsReportedAndNotCalledComplete) {
    Start(Stored);
    chmod(env.HostsFile().c_str(), 0444);
    const std::string file =
        env.dir.Write("b.html", "<DT><A HREF=\"https://shop.example.com/\">1</A>\n");
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    boxes.Answer(MbResult::Yes);
    boxes.Answer(MbResult::Ok);
    Import(w, file);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text.rfind("Velocitor could not save the database", 0), 0u)
        << boxes.Boxes()[1].text;
    EXPECT_EQ(boxes.Boxes()[1].flags, Mb::OkOnly | Mb::Critical);
    EXPECT_EQ(env.ReadHostsFile(), Stored);
    // The list shows what is stored.
    EXPECT_EQ(main->LstHosts().Items(), LinesOf(Stored));
    EXPECT_EQ(EnabledOf(w), std::vector<std::string>{"CmdExit"});
    chmod(env.HostsFile().c_str(), 0644);
}

TEST_F(FrmImportNetscapeTest, ALongFileIsReadToItsEndAndNamesBeyondAListAreLeftForANextRun) {
    Start(Stored);
    // 40,000 lines: folders first, then 32,770 links to distinct hosts down to the last line.
    std::string text;
    for (int line = 0; line < 40000 - 32770; ++line) {
        text += "<DT><H3>Folder</H3>\n";
    }
    int links = 0;
    while (links < 32769) {
        text += "<DT><A HREF=\"https://h" + std::to_string(links++) + ".example/\">x</A>\n";
    }
    text += "<DT><A HREF=\"https://last.example/\">last</A>\n";
    ++links;
    ASSERT_GT(links, TextList::MaxItems);
    const std::string file = env.dir.Write("long.html", text);
    auto* w = Open();
    ASSERT_NE(w, nullptr);
    boxes.Answer(MbResult::Ok);
    boxes.Answer(MbResult::No);
    boxes.Answer(MbResult::Ok);
    Import(w, file);
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Velocitor found more new servers than it can take in one run. It takes the first "
              "32767 now; " +
                  std::to_string(links - TextList::MaxItems) +
                  " more are left for a next run of the import.");
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Exclamation);
    EXPECT_EQ(boxes.Boxes()[1].text, "Do you want to add 32767 detected servers now?\n\nThis "
                                     "requires an Internet connection.");
    EXPECT_EQ(w->LstDomains.ListCount(), TextList::MaxItems);
}

} // namespace
} // namespace velocitor
