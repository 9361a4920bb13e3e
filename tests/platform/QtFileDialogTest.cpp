/*
 * Runs the real Qt open dialog and answers it from a timer. ShowOpen does not return while its
 * dialog is open, so each test first arms WhenDialogShows, whose callback then runs inside the
 * dialog's event loop, looks at it and closes it. The filter translation is also checked on its
 * own, without a dialog.
 */
#include "platform/QtFileDialog.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace velocitor {
namespace {

// Waits (with a cap) for the modal dialog and lets act look at it and close it.
void WhenDialogShows(std::function<void(QFileDialog&)> act, int triesLeft = 300) {
    // Each look that finds no dialog arms the next one, up to 301 looks or about 3 seconds; after
    // that act is not called, which the tests notice by their seen flag.
    QTimer::singleShot(10, [act, triesLeft] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            if (triesLeft > 0) {
                WhenDialogShows(act, triesLeft - 1);
            }
            return;
        }
        act(*dialog);
    });
}

OpenFileSettings BookmarkSettings(const std::string& initDir) {
    return {".htm", "Open Bookmark.htm", "bookmark.htm",
            "Netscape Bookmark File|*.htm|All Files|*.*", initDir};
}

TEST(QtFileDialogTest, OpensWithTheSettingsAndGivesTheChosenPath) {
    TempDir dir;
    const std::string chosen = dir.Write("Netscape/bookmarks.html", "<DL>");
    QtFileDialog fileDialog;
    bool seen = false;
    WhenDialogShows([&](QFileDialog& dialog) {
        seen = true;
        EXPECT_EQ(dialog.windowTitle(), "Open Bookmark.htm");
        // The extra pattern "*.htm?*" is what lets bookmarks.html be chosen under a "*.htm"
        // filter.
        EXPECT_EQ(dialog.nameFilters(),
                  (QStringList{"Netscape Bookmark File (*.htm *.htm?*)", "All Files (*)"}));
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), dir.File("Netscape"));
        EXPECT_EQ(dialog.defaultSuffix(), "htm");
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        dialog.selectFile(QString::fromStdString(chosen));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    EXPECT_EQ(fileDialog.ShowOpen(BookmarkSettings(dir.File("Netscape"))), chosen);
    EXPECT_TRUE(seen);
}

TEST(QtFileDialogTest, CancelGivesNothing) {
    TempDir dir;
    QtFileDialog fileDialog;
    bool seen = false;
    WhenDialogShows([&](QFileDialog& dialog) {
        seen = true;
        dialog.reject();
    });
    EXPECT_EQ(fileDialog.ShowOpen(BookmarkSettings(dir.Path())), std::nullopt);
    EXPECT_TRUE(seen);
}

TEST(QtFileDialogTest, TranslatesWindowsFilters) {
    // A three-letter extension gets a second pattern for longer ones, "*" and "*.*" both become
    // "*", and the last name, which has no pattern after it, is dropped.
    EXPECT_EQ(QtFileDialog::QtFilter("Text|*.txt;*.log|Everything|*|Any|*.*|Odd"),
              "Text (*.txt *.txt?* *.log *.log?*);;Everything (*);;Any (*)");
    // A four-letter extension and a pattern with other wildcards pass through unchanged.
    EXPECT_EQ(QtFileDialog::QtFilter("Pages|*.html|One|a?c.*"), "Pages (*.html);;One (a?c.*)");
}

} // namespace
} // namespace velocitor
