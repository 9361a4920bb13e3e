#pragma once

// Header only: the test support library does not link the GUI; the test folders that use
// this fixture do.

#include "app/AppContext.h"
#include "app/FrmMain.h"
#include "platform/AresResolver.h"
#include "platform/PosixFileSystem.h"
#include "support/Dnsmasq.h"
#include "support/ScriptedMessageBox.h"
#include "support/TestWindowsEnv.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

// The artwork lives in the static GUI library; the windows' look needs it loaded. Outside the
// namespace: the resource's init function is a global one.
inline void LoadGuiAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace velocitor {

// Hosts file text: each line ended by CR LF.
inline std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// The three lines every saved hosts file starts with, written out here so that the tests do
// not take them from the code under test.
inline const std::string Header = "# Velocitor IP Database. DO NOT MODIFY!\r\n"
                                  "# You may cause Velocitor to fail parsing this file!\r\n"
                                  "127.0.0.1 localhost\r\n";

// The main window on a temporary drive C:, with the real resolver asking a loopback dnsmasq
// that knows the given records. Start() loads the database as the program's start does.
class MainWindowFixture : public ::testing::Test {
protected:
    explicit MainWindowFixture(std::initializer_list<Dnsmasq::Records::value_type> records)
        : dns(records), env(dns.Server()),
          resolver(env.settings), context{env.settings, boxes,     resolver,
                                          fileSystem,   env.paths, ""} {
        LoadGuiAssets();
    }

    void Start(const std::string& hostsContent) {
        env.WriteHostsFile(hostsContent);
        main = std::make_unique<FrmMain>(context);
        main->Form_Load();
    }

    Dnsmasq dns;
    TestWindowsEnv env;
    ScriptedMessageBox boxes;
    PosixFileSystem fileSystem;
    AresResolver resolver;
    AppContext context;
    std::unique_ptr<FrmMain> main;
};

} // namespace velocitor
