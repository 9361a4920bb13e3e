/*
 * Builds the real help window and checks its layout, the look of its links and what a click or a
 * key on them does. Each test gets its window from Open, which connects it to the fixture's
 * message boxes, file system, shell and DDE client. What a link did is then read from the recorded
 * boxes, the files on drive C: and the launches the fake browser noted.
 */
#include "help/FrmHelp.h"
#include "help/WebPageFixture.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// Q_INIT_RESOURCE may not be used inside a namespace, so this wrapper stands outside and the
// fixture calls it.
inline void LoadHelpAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace velocitor {

namespace {

constexpr const char* SettingsFile = "/home/user/.config/Velocitor/Velocitor.ini";

class FrmHelpTest : public WebPageTest {
protected:
    // The fixture is constructed before the test body, so the resources are registered before a
    // window is built.
    FrmHelpTest() { LoadHelpAssets(); }

    // The caller owns the window. An empty webServer stands for a missing setting. The exposure
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<FrmHelp> Open(const std::string& webServer) {
        auto help = std::make_unique<FrmHelp>(boxes, fileSystem, paths, shell, dde, webServer,
                                              SettingsFile);
        help->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(help.get()));
        return help;
    }
};

// Converts at 15 twips to the pixel: Twips(810, 45, 4500, 405) is the pixel rectangle 54, 3, 300,
// 27. The division drops remainders, so pass multiples of 15, as the table below does.
QRect Twips(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

} // namespace

TEST_F(FrmHelpTest, EveryControlAtItsPlace) {
    auto help = Open("www.example.org");
    EXPECT_EQ(help->windowTitle(), "Velocitor Help.");
    EXPECT_EQ(help->size(), QSize(432, 164));
    const struct {
        QWidget* control;
        QRect place;
        const char* caption;
    } controls[] = {
        {help->Image2, Twips(810, 45, 4500, 405), ""},
        {help->Image1, Twips(1800, 360, 2250, 450), ""},
        {help->LblHelpDesk, Twips(360, 855, 825, 285), "Click Here"},
        {help->Label1, Twips(1170, 855, 4065, 465),
         "to visit the Velocitor 4 helpdesk. This should answer most of your questions "
         "regarding Velocitor."},
        {help->LblTechSupport, Twips(360, 1350, 825, 240), "Click Here"},
        {help->Label2, Twips(1170, 1350, 3885, 240),
         "to visit the technical support section of our web site."},
        {help->LblSearch, Twips(360, 1800, 735, 240), "Click Here"},
        {help->Label3, Twips(1170, 1800, 3840, 285), "to search our web site for your answers."},
        {help->Label4, Twips(180, 2205, 4830, 195),
         "NOTE!  All of the above needs an active Internet Connection."},
        {help->ddelabel, Twips(5580, 270, 510, 150), "Label5"},
        {help->CmdExit, Twips(5220, 1980, 1185, 375), "&Return"},
    };
    // The trace names the control in a failure, which would otherwise show only the shared line of
    // the loop.
    for (const auto& c : controls) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        EXPECT_EQ(c.control->geometry(), c.place);
        // A label that shows a pixmap has no text, which is why the two images have an empty
        // caption in the table.
        if (auto* label = qobject_cast<QLabel*>(c.control)) {
            EXPECT_EQ(label->text(), c.caption);
        } else if (auto* button = qobject_cast<QPushButton*>(c.control)) {
            EXPECT_EQ(button->text(), c.caption);
        }
    }
    // Place and caption would be right even if a picture had not loaded, so the pixmaps are
    // checked separately.
    EXPECT_FALSE(help->Image2->pixmap().isNull());
    EXPECT_FALSE(help->Image1->pixmap().isNull());
}

TEST_F(FrmHelpTest, LinksAreLightCyanUnderlinedWithAPointingHand) {
    auto help = Open("www.example.org");
    for (QLabel* link : {help->LblHelpDesk, help->LblTechSupport, help->LblSearch}) {
        SCOPED_TRACE(link->objectName().toStdString());
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(128, 255, 255));
        EXPECT_TRUE(link->font().underline());
        // Qt reports BitmapCursor for a cursor made from a pixmap, so the shape alone does not
        // tell which one; the pixmap and hot spot are checked as well.
        EXPECT_EQ(link->cursor().shape(), Qt::BitmapCursor);
        EXPECT_FALSE(link->cursor().pixmap().isNull());
        EXPECT_EQ(link->cursor().hotSpot(), QPoint(10, 2));
        // Measured with the link's own font, since the width of the text depends on the font in
        // use.
        EXPECT_LE(QFontMetrics(link->font()).horizontalAdvance(link->text()), link->width())
            << "the caption fits its place";
    }
    // Label1 is plain text beside a link and must not share the link colour.
    EXPECT_NE(help->Label1->palette().color(QPalette::WindowText), QColor(128, 255, 255));
}

// A link opens by a click, and by Space or Enter once it has the focus.
TEST_F(FrmHelpTest, ClickingOrKeyingALinkOpensItsPageAndTheWindowStays) {
    auto help = Open("www.example.org");
    struct Link {
        QLabel* link;
        std::string address;
        Qt::Key key; // Qt::Key_unknown: a click
    };
    const Link links[] = {
        {help->LblHelpDesk, "http://www.example.org/~tolvar/helpdesk/velo4x.html", Qt::Key_unknown},
        {help->LblTechSupport, "http://www.example.org/~tolvar/support.html", Qt::Key_Space},
        {help->LblSearch, "http://www.example.org/cgi-bin/cgiwrap/tolvar/search.cgi",
         Qt::Key_Return},
    };
    std::vector<std::vector<std::string>> expected;
    // The browsers are started detached and record themselves in their own time: each click
    // waits for its browser, so that the records come in the order of the clicks.
    for (const auto& [link, address, key] : links) {
        // keyClick sends the key straight to the given widget whether or not it can take the
        // focus. The focus policy is therefore checked separately, to show that a user can reach
        // the link by Tab.
        if (key == Qt::Key_unknown) {
            QTest::mouseClick(link, Qt::LeftButton);
        } else {
            EXPECT_EQ(link->focusPolicy(), Qt::StrongFocus);
            QTest::keyClick(link, key);
        }
        // Added before the wait, so its size is the number of launches due so far: 1, 2, then 3.
        // Each launch must have the address as its single argument.
        expected.push_back({address});
        InstalledBrowser().WaitForLaunches(expected.size());
    }
    const auto launches = InstalledBrowser().WaitForLaunches(3);
    std::vector<std::vector<std::string>> opened;
    for (const auto& launch : launches) {
        opened.push_back(launch.arguments);
    }
    EXPECT_EQ(opened, expected);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(DriveCFiles().empty());
    EXPECT_TRUE(boxes.Boxes().empty());
    // Return closes it.
    QTest::mouseClick(help->CmdExit, Qt::LeftButton);
    EXPECT_FALSE(help->isVisible());
}

TEST_F(FrmHelpTest, WithoutAWebServerALinkOnlySaysWhereToSetIt) {
    auto help = Open("");
    // The answer is queued before the click because the box comes up while the click is being
    // handled.
    boxes.Answer(MbResult::Ok);
    QTest::mouseClick(help->LblSearch, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].title, "Velocitor");
    // Only the path is looked for, so the wording of the message may change without breaking this
    // test.
    EXPECT_NE(boxes.Boxes()[0].text.find(SettingsFile), std::string::npos);
    EXPECT_TRUE(DriveCFiles().empty());
    EXPECT_TRUE(InstalledBrowser().Launches().empty());
}

} // namespace velocitor
