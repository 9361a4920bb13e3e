#pragma once

// Header only: the test support library does not link the windows; the test folders that
// use this fixture do.

#include "app/AppContext.h"
#include "app/FrmMain.h"
#include "platform/PosixFileSystem.h"
#include "support/AppServices.h"
#include "support/FakeNotifyIcons.h"
#include "support/ScriptedMessageBox.h"
#include "support/ScriptedResolver.h"
#include "support/TestWindowsEnv.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

// The artwork lives in the static window kit; the windows' look needs it loaded. Outside the
// namespace: the resource's init function is a global one.
inline void LoadGuiAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace velocitor {

// The main window on a temporary drive C:, with the scripted resolver knowing the given
// records and the test's notification area. Start() loads the database as the program's
// start does.
class MainWindowFixture : public ::testing::Test {
protected:
    explicit MainWindowFixture(std::initializer_list<ScriptedResolver::Records::value_type> records)
        : resolver(records) {
        resolver.WaitThrough(services.busyWait);
        LoadGuiAssets();
    }

    void Start(const std::string& hostsContent) {
        env.WriteHostsFile(hostsContent);
        main = std::make_unique<FrmMain>(context);
        main->Form_Load();
    }

    TestWindowsEnv env;
    ScriptedMessageBox boxes;
    PosixFileSystem fileSystem;
    ScriptedResolver resolver;
    FakeNotifyIcons icons;
    AppContext context{env.settings,   boxes,        resolver,           fileSystem,
                       env.paths,      icons,        services.ftp,       services.updateVerifier,
                       services.shell, services.dde, services.fileDialog};
    // Declared after context, whose settings its FTP client reads on first use.
    AppServices services{context.settings, env.paths};
    std::unique_ptr<FrmMain> main;
};

} // namespace velocitor
