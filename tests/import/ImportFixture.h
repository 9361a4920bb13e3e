#pragma once

#include "app/AppContext.h"
#include "app/FrmMain.h"
#include "platform/AresResolver.h"
#include "platform/PosixFileSystem.h"
#include "support/Dnsmasq.h"
#include "support/FakeNotifyIcons.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedFileDialog.h"
#include "support/ScriptedMessageBox.h"
#include "support/TestWindowsEnv.h"
#include "support/TextFiles.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velocitor {

// The main window on a temporary drive C:, resolving through the real resolver against a
// loopback dnsmasq that knows the given records (every other name is NXDOMAIN).
class ImportFixture : public ::testing::Test {
protected:
    explicit ImportFixture(std::initializer_list<Dnsmasq::Records::value_type> records)
        : dns(records), env(dns.Server()), resolver(env.settings, services.busyWait) {
        LoadGuiAssets();
    }

    // The hosts file has to be on disk before the form loads. A failed assertion here ends only
    // Start, so the calling test still runs on.
    void Start(const std::string& hostsContent) {
        env.WriteHostsFile(hostsContent);
        main = std::make_unique<FrmMain>(context);
        main->Form_Load();
        ASSERT_TRUE(main->isVisible());
    }

    // Import, then the menu entry, as the user picks them.
    template <typename Window> Window* Open(QAction* entry, const char* name) {
        QTest::mouseClick(main->CmdImport, Qt::LeftButton);
        EXPECT_TRUE(main->ImportMenu->isVisible());
        entry->trigger();
        // Triggering the entry directly does not close the menu as a user's click would, so it is
        // hidden by hand.
        main->ImportMenu->hide();
        Window* window = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name && top->isVisible()) {
                window = qobject_cast<Window*>(top);
            }
        }
        // This check does not stop the test, so callers must test the result for null before using
        // it.
        EXPECT_NE(window, nullptr) << name << " is not open";
        return window;
    }

    // Names of the controls that are enabled.
    static std::vector<std::string> Enabled(std::initializer_list<QWidget*> controls) {
        std::vector<std::string> names;
        for (QWidget* control : controls) {
            if (control->isEnabled()) {
                names.push_back(control->objectName().toStdString());
            }
        }
        return names;
    }

    // Members are built from here down: the server comes first because env takes its address, and
    // main comes last so that it is destroyed before everything it uses.
    Dnsmasq dns;
    TestWindowsEnv env;
    AresResolver resolver;
    ScriptedMessageBox boxes;
    ScriptedFileDialog fileDialogs;
    PosixFileSystem fileSystem;
    FakeNotifyIcons icons;
    AppContext context{env.settings,   boxes,        resolver,     fileSystem,
                       env.paths,      icons,        services.ftp, services.updateVerifier,
                       services.shell, services.dde, fileDialogs};
    AppServices services{context.settings, env.paths};
    std::unique_ptr<FrmMain> main;
};

} // namespace velocitor
