#include "app/FrmViewSites.h"
#include "core/HostEntry.h"
#include "core/TextList.h"
#include "platform/MessageBox.h"
#include "support/MainWindowFixture.h"
#include "ui/Twips.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace velocitor {
namespace {

// The file as a change writes it: the header and the entries in one sorted list (switched-off
// entries sort among the header's comments).
std::string Database(const std::vector<std::string>& entries) {
    TextList sorted(true);
    sorted.AddItems(std::vector<std::string>(HeaderLines.begin(), HeaderLines.end()));
    sorted.AddItems(entries);
    return Lines(sorted.Items());
}

// The main window and its site list on a temporary drive C:, the scripted resolver knowing
// alpha.test.
class FrmViewSitesTest : public MainWindowFixture {
protected:
    FrmViewSitesTest() : MainWindowFixture({{"alpha.test", "7.7.7.7"}}) {}

    void Open(const std::string& hostsContent) {
        Start(hostsContent);
        sites = std::make_unique<FrmViewSites>(main->Database(), boxes, main.get());
        sites->Form_Load();
        sites->show();
    }

    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (int i = 0; i < sites->ListCount(); ++i) {
            names.push_back(sites->ListItem(i));
            EXPECT_EQ(sites->LstViewSites->item(i)->text().toStdString(), names.back());
        }
        return names;
    }

    void Select(const std::string& name, int occurrence = 0) {
        for (int i = 0; i < sites->ListCount(); ++i) {
            if (sites->ListItem(i) == name && occurrence-- == 0) {
                // As the user does it: a click on the item.
                QListWidgetItem* item = sites->LstViewSites->item(i);
                const QRect place = sites->LstViewSites->visualItemRect(item);
                QTest::mouseClick(sites->LstViewSites->viewport(), Qt::LeftButton, {},
                                  place.center());
                ASSERT_EQ(sites->ListIndex(), i);
                return;
            }
        }
        FAIL() << "not listed: " << name;
    }

    // Opens the entry menu as open does, checks its one item and chooses it by its access
    // key, as the user would.
    void ChooseFromMenu(const std::function<void()>& open, const std::string& item) {
        bool shown = false;
        int tries = 0;
        std::function<void()> choose = [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                if (++tries < 200) {
                    QTimer::singleShot(10, choose);
                }
                return;
            }
            shown = true;
            EXPECT_EQ(menu, sites->EntryMenu);
            EXPECT_EQ(sites->MnuSwitch->text().toStdString(), item);
            EXPECT_TRUE(sites->MnuSwitch->isEnabled());
            const QString key =
                sites->MnuSwitch->text().mid(sites->MnuSwitch->text().indexOf('&') + 1, 1);
            QTest::keyClicks(menu, key.toLower());
        };
        QTimer::singleShot(0, choose);
        open();
        EXPECT_TRUE(shown) << "no menu came up";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }

    // What each item shows and what a screen reader hears for it.
    std::vector<std::pair<std::string, std::string>> Shown() const {
        std::vector<std::pair<std::string, std::string>> shown;
        for (int i = 0; i < sites->ListCount(); ++i) {
            const QListWidgetItem* item = sites->LstViewSites->item(i);
            shown.emplace_back(item->text().toStdString(),
                               item->data(Qt::AccessibleTextRole).toString().toStdString());
        }
        return shown;
    }

    std::unique_ptr<FrmViewSites> sites;
};

// The host names of every entry, ordered without regard to case (equal ones in database
// order), duplicates twice, a line without a space whole; nothing selected. An entry that
// sorts before "127.0.0.1 localhost" is listed too, and the localhost line is not.
TEST_F(FrmViewSitesTest, ListsEveryStoredNameIgnoringCase) {
    Open(Header +
         Lines({"1.0.0.1 low.test", "5.5.5.5 BETA.test", "2.2.2.2 alpha.test", "2.1.1.1 Beta.test",
                "3.3.3.3 alpha.test", "nospace.test", "4.4.4.4 gamma.test", "6.6.6.6 two words"}));
    EXPECT_EQ(Listed(),
              (std::vector<std::string>{"alpha.test", "alpha.test", "Beta.test", "BETA.test",
                                        "gamma.test", "low.test", "nospace.test", "two words"}));
    EXPECT_EQ(sites->ListIndex(), -1);
    EXPECT_TRUE(sites->LstViewSites->selectedItems().isEmpty());
}

// The header lines are passed over wherever they sort; every other line is listed.
TEST_F(FrmViewSitesTest, ListsEveryLineButTheHeaderLines) {
    const std::vector<std::string> h{HeaderLines.begin(), HeaderLines.end()};
    const struct {
        std::string hosts;
        std::vector<std::string> listed;
    } cases[] = {
        {Header, {}},
        {std::string(), {}},
        {Lines({"1.2.3.4 alpha.test", "5.6.7.8 beta.test"}), {"alpha.test", "beta.test"}},
        {Lines({"104.18.1.1 cdn.test", "13.3.3.3 aws.test", h[0], h[1], h[2]}),
         {"aws.test", "cdn.test"}},
        {Lines({h[2], "# a note", "9.9.9.9 z.test"}), {"a note", "z.test"}},
        {Lines({h[0], h[1], h[2], h[2], "9.9.9.9 z.test"}), {"localhost", "z.test"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hosts);
        Open(c.hosts);
        EXPECT_EQ(Listed(), c.listed);
        sites.reset();
        main.reset();
    }
}

// A switched-off entry is listed by its name with a mark after it, and is read as switched
// off; another program's comment is listed as every other line is, without the mark.
TEST_F(FrmViewSitesTest, ShowsSwitchedOffEntriesWithAMark) {
    Open(Header + Lines({"#off# 2.2.2.2 beta.test", "# a note", "3.3.3.3 alpha.test"}));
    EXPECT_EQ(
        Shown(),
        (std::vector<std::pair<std::string, std::string>>{
            {"a note", ""}, {"alpha.test", ""}, {"beta.test (off)", "beta.test, switched off"}}));
    EXPECT_EQ(sites->ListItem(2), "beta.test");
    EXPECT_TRUE(sites->ListItemOff(2));
    EXPECT_FALSE(sites->ListItemOff(1));

    // The comment's menu cannot switch it.
    const std::string before = env.ReadHostsFile();
    sites->LstViewSites->setFocus();
    Select("a note");
    bool shown = false;
    int tries = 0;
    std::function<void()> look = [&] {
        QWidget* menu = QApplication::activePopupWidget();
        if (menu == nullptr) {
            if (++tries < 200) {
                QTimer::singleShot(10, look);
            }
            return;
        }
        shown = true;
        EXPECT_FALSE(sites->MnuSwitch->isEnabled());
        QTest::keyClick(menu, Qt::Key_Escape);
    };
    QTimer::singleShot(0, look);
    QTest::keyClick(sites->LstViewSites, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(shown);
    EXPECT_EQ(env.ReadHostsFile(), before);
}

// The context menu switches the selected entry off, and on again, by every way to open it:
// the Menu key (the platform's context menu event), Shift+F10 and a right click on an item,
// which selects it first. The file holds the off form; the mark and what is read follow.
TEST_F(FrmViewSitesTest, TheContextMenuSwitchesTheSelectedEntryOffAndOn) {
    Open(Header + Lines({"2.2.2.2 alpha.test", "3.3.3.3 beta.test"}));
    sites->LstViewSites->setFocus();
    Select("alpha.test");
    ChooseFromMenu(
        [this] {
            QContextMenuEvent key(QContextMenuEvent::Keyboard, {}, {});
            QApplication::sendEvent(sites->LstViewSites, &key);
        },
        "Switch &Off");
    EXPECT_EQ(env.ReadHostsFile(), Database({"#off# 2.2.2.2 alpha.test", "3.3.3.3 beta.test"}));
    EXPECT_EQ(Shown()[0], (std::pair<std::string, std::string>{"alpha.test (off)",
                                                               "alpha.test, switched off"}));

    ChooseFromMenu([this] { QTest::keyClick(sites->LstViewSites, Qt::Key_F10, Qt::ShiftModifier); },
                   "Switch &On");
    EXPECT_EQ(env.ReadHostsFile(), Header + Lines({"2.2.2.2 alpha.test", "3.3.3.3 beta.test"}));
    EXPECT_EQ(Shown()[0], (std::pair<std::string, std::string>{"alpha.test", ""}));

    ChooseFromMenu(
        [this] {
            const QRect place = sites->LstViewSites->visualItemRect(sites->LstViewSites->item(1));
            QContextMenuEvent click(QContextMenuEvent::Mouse, place.center(),
                                    sites->LstViewSites->viewport()->mapToGlobal(place.center()));
            QApplication::sendEvent(sites->LstViewSites->viewport(), &click);
        },
        "Switch &Off");
    EXPECT_EQ(sites->ListIndex(), 1);
    EXPECT_EQ(env.ReadHostsFile(), Database({"#off# 3.3.3.3 beta.test", "2.2.2.2 alpha.test"}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// An off entry keeps its address: Verify leaves it as it is and says why, with no lookup;
// a Go of its name stores it switched on with the address found; Delete deletes it.
TEST_F(FrmViewSitesTest, AnOffEntryKeepsItsAddressUntilAGoOrADelete) {
    const std::string hosts =
        Header + Lines({"#off# 2.2.2.2 alpha.test", "#off# 3.3.3.3 beta.test"});
    Open(hosts);
    Select("alpha.test");
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(sites->CmdVerify, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "alpha.test is switched off. Switch it on to verify it.");
    EXPECT_TRUE(resolver.Lookups().empty());
    EXPECT_EQ(env.ReadHostsFile(), hosts);

    Select("beta.test");
    QTest::mouseClick(sites->CmdDelete, Qt::LeftButton);
    EXPECT_EQ(env.ReadHostsFile(), Database({"#off# 2.2.2.2 alpha.test"}));

    main->BtnAdd->setChecked(true);
    main->TxtDomain->setText(QStringLiteral("alpha.test"));
    QTest::mouseClick(main->CmdExecute, Qt::LeftButton);
    EXPECT_EQ(env.ReadHostsFile(), Header + Lines({"7.7.7.7 alpha.test"}));
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(FrmViewSitesTest, NothingSelected) {
    const std::string hosts = Header + Lines({"2.2.2.2 alpha.test"});
    Open(hosts);
    boxes.Answer(MbResult::Ok);
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(sites->CmdDelete, Qt::LeftButton);
    QTest::mouseClick(sites->CmdVerify, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "You must select a server to delete!");
    EXPECT_EQ(boxes.Boxes()[1].text, "You must select a server to Verify!");
    for (const auto& box : boxes.Boxes()) {
        EXPECT_EQ(box.flags, Mb::OkOnly | Mb::Exclamation);
        EXPECT_EQ(box.title, "Error");
    }
    EXPECT_EQ(sites->ListCount(), 1);
    EXPECT_EQ(env.ReadHostsFile(), hosts);
}

// Delete takes the selected name out of the list and the database line with the lowest index
// (of two with that name) out of the hosts file; nothing is selected afterwards.
TEST_F(FrmViewSitesTest, DeleteRemovesTheNameAndItsFirstLine) {
    Open(Header + Lines({"3.3.3.3 alpha.test", "2.2.2.2 alpha.test", "4.4.4.4 gamma.test"}));
    Select("alpha.test", 1);
    QTest::mouseClick(sites->CmdDelete, Qt::LeftButton);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"alpha.test", "gamma.test"}));
    EXPECT_EQ(sites->ListIndex(), -1);
    EXPECT_EQ(env.ReadHostsFile(), Header + Lines({"3.3.3.3 alpha.test", "4.4.4.4 gamma.test"}));
    EXPECT_EQ(main->LstHosts().ListCount(), 5);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FrmViewSitesTest, AfterAFailedDeleteTheListShowsWhatIsStored) {
    const std::string hosts = Header + Lines({"2.2.2.2 alpha.test", "4.4.4.4 gamma.test"});
    Open(hosts);
    ASSERT_EQ(::chmod(env.HostsFile().c_str(), 0444), 0);
    Select("gamma.test");
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(sites->CmdDelete, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("could not save"), std::string::npos);
    EXPECT_EQ(env.ReadHostsFile(), hosts);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"alpha.test", "gamma.test"}));
    EXPECT_EQ(sites->ListIndex(), -1);
}

// Verify stores the fresh address in place of the old line, or drops a line whose name no
// longer resolves; the list stays as it was, the name still selected. A second Delete or
// Verify of the dropped name touches no other line: Verify says it cannot find the name,
// Delete takes it out of the list only.
TEST_F(FrmViewSitesTest, VerifyReplacesOrDropsTheLine) {
    Open(Header + Lines({"2.1.1.1 alpha.test", "9.9.9.9 gone.test", "4.4.4.4 gamma.test"}));
    const std::vector<std::string> listed = {"alpha.test", "gamma.test", "gone.test"};

    Select("alpha.test");
    QTest::mouseClick(sites->CmdVerify, Qt::LeftButton);
    EXPECT_EQ(env.ReadHostsFile(),
              Header + Lines({"4.4.4.4 gamma.test", "7.7.7.7 alpha.test", "9.9.9.9 gone.test"}));
    EXPECT_EQ(Listed(), listed);
    EXPECT_EQ(sites->ListItem(sites->ListIndex()), "alpha.test");

    Select("gone.test");
    QTest::mouseClick(sites->CmdVerify, Qt::LeftButton);
    const std::string afterDrop = Header + Lines({"4.4.4.4 gamma.test", "7.7.7.7 alpha.test"});
    EXPECT_EQ(env.ReadHostsFile(), afterDrop);
    EXPECT_EQ(Listed(), listed);
    EXPECT_EQ(sites->ListItem(sites->ListIndex()), "gone.test");
    EXPECT_TRUE(boxes.Boxes().empty());

    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(sites->CmdVerify, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Could not find gone.test!");
    EXPECT_EQ(boxes.Boxes()[0].flags, Mb::OkOnly | Mb::Critical);
    EXPECT_EQ(boxes.Boxes()[0].title, "Error!");
    EXPECT_EQ(env.ReadHostsFile(), afterDrop);
    EXPECT_EQ(Listed(), listed);

    QTest::mouseClick(sites->CmdDelete, Qt::LeftButton);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"alpha.test", "gamma.test"}));
    EXPECT_EQ(env.ReadHostsFile(), afterDrop);
    EXPECT_EQ(main->LstHosts().ListCount(), 5);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// The main window's View Sites button opens the list modally over it; Return closes it.
TEST_F(FrmViewSitesTest, ViewSitesButtonOpensTheListModally) {
    Open(Header + Lines({"2.1.1.1 alpha.test"}));
    sites.reset();
    ASSERT_TRUE(main->isVisible());
    bool seen = false;
    int tries = 0;
    std::function<void()> answer = [&] {
        auto* open = qobject_cast<FrmViewSites*>(QApplication::activeModalWidget());
        if (open == nullptr) {
            if (++tries < 200) {
                QTimer::singleShot(10, answer);
            }
            return;
        }
        seen = true;
        EXPECT_EQ(open->windowTitle().toStdString(), "Velocitor - View Sites");
        EXPECT_EQ(open->ListItem(0), "alpha.test");
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(open->width(), TwipsToPixelsX(4335));
        EXPECT_EQ(open->height(), TwipsToPixelsY(3540));
        QTest::mouseClick(open->CmdReturn, Qt::LeftButton);
    };
    QTimer::singleShot(0, answer);
    QTest::mouseClick(main->CmdViewSites, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(main->isVisible());
}

// Another program adds a line after the database was read: Go (add or delete), Delete and
// Verify read the file again first, so its line survives their save.
TEST_F(FrmViewSitesTest, ChangesKeepAnotherProgramsLine) {
    struct Case {
        const char* label;
        std::function<void()> act;
        std::vector<std::string> expected; // after the header
    };
    const Case cases[] = {
        {"Go, add",
         [this] {
             main->BtnAdd->setChecked(true);
             main->TxtDomain->setText(QStringLiteral("alpha.test"));
             QTest::mouseClick(main->CmdExecute, Qt::LeftButton);
         },
         {"4.4.4.4 gamma.test", "7.7.7.7 alpha.test", "9.8.7.6 other.test"}},
        {"Go, delete",
         [this] {
             main->BtnDelete->setChecked(true);
             main->TxtDomain->setText(QStringLiteral("gamma.test"));
             QTest::mouseClick(main->CmdExecute, Qt::LeftButton);
         },
         {"2.1.1.1 alpha.test", "9.8.7.6 other.test"}},
        {"site list, Delete",
         [this] {
             Select("gamma.test");
             QTest::mouseClick(sites->CmdDelete, Qt::LeftButton);
         },
         {"2.1.1.1 alpha.test", "9.8.7.6 other.test"}},
        {"site list, Verify",
         [this] {
             Select("alpha.test");
             QTest::mouseClick(sites->CmdVerify, Qt::LeftButton);
         },
         {"4.4.4.4 gamma.test", "7.7.7.7 alpha.test", "9.8.7.6 other.test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sites.reset(); // before the main window that it belongs to
        Open(Header + Lines({"2.1.1.1 alpha.test", "4.4.4.4 gamma.test"}));
        WriteWhole(env.HostsFile(), env.ReadHostsFile() + "9.8.7.6 other.test\r\n");
        c.act();
        EXPECT_EQ(env.ReadHostsFile(), Header + Lines(c.expected));
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

} // namespace
} // namespace velocitor
