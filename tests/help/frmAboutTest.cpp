/*
 * Opens the about box over a temporary program folder and checks its scrolling strip, its license
 * text and what a screen reader is told. Open() builds the box and runs Form_Load, after which the
 * license is shown and the timer runs, so a test has to write program/license.txt before it calls
 * Open(). Tests that need exact positions call Timer1_Timer by hand; others let the event loop run
 * with QTest::qWait. MoverTop() is in twips, 15 to a pixel, and a tick takes 20 off it until the
 * strip wraps to its start, while the widget's own geometry is in whole pixels.
 */
#include "help/frmAbout.h"
#include "platform/PosixFileSystem.h"
#include "platform/WindowsPaths.h"
#include "support/TempDir.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

// Stands outside the namespaces because Q_INIT_RESOURCE declares a function at the place of use;
// inside velocitor it would name one in that namespace, which does not exist, and the link would
// fail.
inline void LoadAboutAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace velocitor {

namespace {

// Members are built in the order of their declaration, so paths is made from settings before the
// constructor body fills in driveC, and dir, the first, is destroyed last, after everything that
// may use its folder.
class FrmAboutTest : public ::testing::Test {
protected:
    FrmAboutTest() {
        LoadAboutAssets();
        settings.driveC = dir.File("drive_c");
    }

    // The box for a program in dir/program; Form_Load done.
    std::unique_ptr<frmAbout> Open() {
        auto box =
            std::make_unique<frmAbout>(fileSystem, paths, paths.ToWindows(dir.File("program")));
        box->Form_Load();
        return box;
    }

    TempDir dir;
    Settings settings;
    WindowsPaths paths{settings};
    PosixFileSystem fileSystem;
};

} // namespace

TEST_F(FrmAboutTest, CaptionAndLicenseText) {
    // Serves as a mark, recognised by its address and not by its text: the cases and the
    // comparison below share this one pointer.
    const char* const folder = "(a folder)";
    const struct {
        const char* content; // null: no file
        std::string shown;
    } cases[] = {
        {"A\r\n\r\nB\r\n", "A\n\nB\n"},
        {"", ""},
        {nullptr, "The license file " + dir.File("program/license.txt") +
                      " cannot be shown: it does not exist.\n"},
        {folder, "The license file " + dir.File("program/license.txt") +
                     " cannot be shown: it is a folder, not a file.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::filesystem::create_directories(dir.File("program"));
        // Takes away a file or an empty folder alike and does not mind a missing one, so every
        // kind of case starts without a license.txt.
        std::filesystem::remove(dir.File("program/license.txt"));
        if (c.content == folder) {
            std::filesystem::create_directory(dir.File("program/license.txt"));
        } else if (c.content != nullptr) {
            dir.Write("program/license.txt", c.content);
        }
        auto box = Open();
        EXPECT_EQ(box->windowTitle(), "Velocitor 4.22");
        EXPECT_EQ(box->LblLicense->text().toStdString(), c.shown);
        EXPECT_TRUE(box->Timer1->isActive()) << "the box opens in any case";
        std::filesystem::remove(dir.File("program/license.txt"));
    }
}

// Text that looks like markup is shown as it is: tags stay text and every line break stays.
TEST_F(FrmAboutTest, TheLicenseIsPlainTextEvenWhenItLooksLikeMarkup) {
    dir.Write("program/license.txt", "<b>Bold</b> &amp; <i>tags</i>\nsecond\n\nfourth\n");
    auto box = Open();
    QLabel* label = box->LblLicense;
    EXPECT_EQ(label->text(), "<b>Bold</b> &amp; <i>tags</i>\nsecond\n\nfourth\n");
    // As markup the four lines would run together into one.
    EXPECT_GE(label->heightForWidth(label->width()), 4 * label->fontMetrics().lineSpacing());
}

// A licence far longer than the box shows: only the first page is laid out, and the last line
// that fits says that the rest was left out.
TEST_F(FrmAboutTest, AHugeLicenseIsCutToWhatTheBoxShowsAndSaysSo) {
    std::string line = "Permission is hereby granted, free of charge, to any person obtaining a "
                       "copy of this software.\n";
    std::string content;
    content.reserve(4 << 20);
    for (int i = 0; content.size() < (4u << 20); ++i) {
        content += std::to_string(i) + ". " + line;
    }
    dir.Write("program/license.txt", content);
    auto box = Open();
    QLabel* label = box->LblLicense;
    const QString text = label->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("0. Permission is hereby granted")));
    EXPECT_LT(text.size(), 64 * 1024);
    EXPECT_TRUE(text.endsWith(QStringLiteral("(The rest of the license file is left out.)\n")))
        << text.right(200).toStdString();
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "the note is in sight";
    EXPECT_GT(label->heightForWidth(label->width()), label->height() / 2) << "a page is shown";
}

// A pass starts at 3195 twips and loses 20 per tick: 1113 ticks give 3195 - 22260 = -19065, which
// is pixel -1271, and tick 1114 puts the strip back at 3195 instead of going on to -19085.
TEST_F(FrmAboutTest, OnePassOf1114TicksInWholePixels) {
    auto box = Open();
    EXPECT_EQ(box->Timer1->interval(), 50);
    EXPECT_EQ(box->MoverTop(), 3195);
    EXPECT_EQ(box->Mover->geometry(), QRect(8, 213, 460, 1280));
    box->Timer1_Timer();
    EXPECT_EQ(box->MoverTop(), 3175);
    EXPECT_EQ(box->Mover->y(), 212); // 211.67 pixels
    for (int k = 2; k < 1114; ++k) {
        box->Timer1_Timer();
    }
    EXPECT_EQ(box->MoverTop(), -19065);
    EXPECT_EQ(box->Mover->y(), -1271);
    box->Timer1_Timer();
    EXPECT_EQ(box->MoverTop(), 3195);
    EXPECT_EQ(box->Mover->y(), 213);
}

TEST_F(FrmAboutTest, ClickOnTheLicenseTextPausesAndResumes) {
    dir.Write("program/license.txt", "MIT License\n");
    auto box = Open();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    // The click goes to the strip, since its parts are hidden widgets; the label's geometry gives
    // the place within the strip.
    const QPoint onLicense = box->LblLicense->geometry().topLeft() + QPoint(20, 5);

    QTest::mouseClick(box->Mover, Qt::LeftButton, {}, onLicense);
    EXPECT_FALSE(box->Timer1->isActive());
    const double paused = box->MoverTop();
    // At 50 ms a tick this is time for about six ticks, so a timer still running would show as a
    // moved strip.
    QTest::qWait(300);
    EXPECT_EQ(box->MoverTop(), paused);

    QTest::mouseClick(box->Mover, Qt::LeftButton, {}, onLicense);
    EXPECT_TRUE(box->Timer1->isActive());
    QTest::qWait(300);
    EXPECT_LT(box->MoverTop(), paused);
    // About six ticks are expected, 120 twips; the bound of 20 ticks, 400 twips, leaves room for a
    // wait that runs long.
    EXPECT_GT(box->MoverTop(), paused - 20 * 20) << "goes on from where it stopped";

    // A click on the pictures does nothing.
    QTest::mouseClick(box->Mover, Qt::LeftButton, {}, box->Image1->geometry().center());
    EXPECT_TRUE(box->Timer1->isActive());
}

TEST_F(FrmAboutTest, ClosingStopsTheTimerAndTheNextOpeningStartsAnew) {
    for (const bool pausedFirst : {false, true}) {
        SCOPED_TRACE(pausedFirst ? "paused" : "running");
        auto box = Open();
        box->show();
        for (int k = 0; k < 30; ++k) {
            // Steps made by hand, with no return to the event loop, so no tick of the real timer
            // adds to the 30 and the strip stands at exactly 3195 - 600 = 2595.
            box->Timer1_Timer();
        }
        // The license click is a toggle, so closing a paused box must leave the timer stopped and
        // not switch it on again.
        if (pausedFirst) {
            box->LblLicense_Click();
        }
        QTest::mouseClick(box->CmdReturn, Qt::LeftButton);
        EXPECT_FALSE(box->isVisible());
        EXPECT_FALSE(box->Timer1->isActive());
        QTest::qWait(120);
        EXPECT_EQ(box->MoverTop(), 3195 - 30 * 20);

        auto again = Open();
        EXPECT_EQ(again->MoverTop(), 3195);
        EXPECT_TRUE(again->Timer1->isActive());
    }
}

TEST_F(FrmAboutTest, EachStepMovesTheDrawnStrip) {
    dir.Write("program/license.txt",
              "Permission is hereby granted, free of charge, to any person obtaining a copy of "
              "this software, to deal in the Software without restriction.\n\nTHE SOFTWARE IS "
              "PROVIDED AS IS.\n");
    auto box = Open();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    box->Timer1->stop();
    // Until the licence text is in the viewport: its top at 3960 twips of the strip.
    while (box->MoverTop() > -3960 + 600) {
        // Ends after 328 steps at -3365, pixel -224; the text's top is then 595 twips, about 40
        // pixels, below the top edge of the viewport.
        box->Timer1_Timer();
    }
    const QImage before = box->Container->grab().toImage();
    const int top = box->Mover->y();
    for (int k = 0; k < 3; ++k) {
        box->Timer1_Timer();
    }
    const QImage after = box->Container->grab().toImage();
    const int shift = top - box->Mover->y();
    // Three steps of 20 twips are exactly 4 pixels, here from -224 to -228, so rounding cannot
    // make it 3 or 5.
    EXPECT_EQ(shift, 4); // 60 twips
    // Everything inside the strip moved up by exactly the shift, text included.
    const int left = box->Mover->x() + 1;
    // Leaves out the strip's outermost columns: with x 8 and width 460 the comparison covers
    // columns 9 to 465.
    const int right = box->Mover->x() + box->Mover->width() - 2;
    int bright = 0;
    for (int y = 0; y + shift < before.height(); ++y) {
        for (int x = left; x < std::min(right, before.width()); ++x) {
            ASSERT_EQ(after.pixel(x, y), before.pixel(x, y + shift)) << x << "," << y;
            // Counts light pixels, since two black pictures would match as well.
            bright += qGray(before.pixel(x, y + shift)) > 128;
        }
    }
    EXPECT_GT(bright, 200) << "the licence text is drawn";
    QDir().mkpath(VELOCITOR_TEST_ARTIFACT_DIR);
    box->grab().save(QStringLiteral(VELOCITOR_TEST_ARTIFACT_DIR "/about-box-license.png"));
}

} // namespace velocitor

namespace velocitor {

// The strip's parts stay hidden widgets (the strip draws their picture): a screen reader still
// reads them as showing while the box is, and reads the version, which the box shows only in
// its caption.
TEST_F(FrmAboutTest, AScreenReaderReadsTheDrawnPartsAndTheVersion) {
    dir.Write("program/license.txt", "MIT License\r\n");
    auto box = Open();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    // Gives the name a screen reader would speak and whether the widget counts as showing, the
    // inverse of the invisible state.
    const auto read = [](QWidget* widget) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return std::pair{iface->text(QAccessible::Name).toStdString(), !iface->state().invisible};
    };
    using Read = std::pair<std::string, bool>;
    EXPECT_EQ(read(box->LblLicense), Read("MIT License\n", true));
    EXPECT_EQ(read(box->Label1), Read("by", true));
    EXPECT_EQ(read(box->Image2), Read("the Velocitor developers", true));
    EXPECT_EQ(read(box->LblVersion), Read("Version 4.22", true));
    EXPECT_TRUE(box->LblVersion->isHidden()) << "the box looks as it did";
    QAccessibleInterface* container = QAccessible::queryAccessibleInterface(box->Container);
    EXPECT_EQ(container->indexOfChild(QAccessible::queryAccessibleInterface(box->LblVersion)), 1);
    box->hide();
    EXPECT_EQ(read(box->LblLicense), Read("MIT License\n", false));
}

} // namespace velocitor
