/*
 * Runs the tests of one executable against the fake browser chosen when it was built. Root rights
 * are dropped first, groups before the user, since setuid gives up the right to change groups. The
 * browser is then installed before any test and released after the QApplication has gone.
 */
#include "help/BrowserTestMain.h"

#include <QApplication>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace velocitor {

namespace {
// Empty until main fills it, so InstalledBrowser may be called only while the tests run.
std::unique_ptr<FakeBrowser> browser;
}

FakeBrowser& InstalledBrowser() {
    return *browser;
}

} // namespace velocitor

int main(int argc, char** argv) {
    // A read-only drive C: must be read-only for us too: root may write anywhere.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
        return 2;
    }
    velocitor::browser = std::make_unique<velocitor::FakeBrowser>(
        velocitor::FakeBrowser::Kind::VELOCITOR_FAKE_BROWSER);
    velocitor::browser->Install();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    velocitor::browser.reset();
    return result;
}
