#pragma once

// Header only, like MainWindowFixture: the test folders that use it link the plugin adapters
// and the signature check.

#include "platform/DdeClient.h"
#include "platform/MinisignVerifier.h"
#include "platform/PluginFtpClient.h"
#include "platform/PluginShell.h"
#include "support/ScriptedFileDialog.h"
#include "ui/BusyScope.h"

namespace velocitor {

// The services of the context that the windows' tests do not script otherwise: the program's
// own FTP client and shell (their plugins from the build tree), the signature check with the
// settings' key, no DDE, and the scripted file dialog; the busy step that the adapters wait
// through, as main() gives it. settings must outlive this; the FTP
// client reads it when first used.
struct AppServices {
    AppServices(const Settings& settings, const IPathMapper& paths)
        : ftp(settings, VELOCITOR_PLUGIN_DIR, busyWait), updateVerifier(settings.publisherKey),
          shell(paths, VELOCITOR_PLUGIN_DIR) {}

    BusyWait busyWait;
    PluginFtpClient ftp;
    MinisignVerifier updateVerifier;
    PluginShell shell;
    NoDdeClient dde;
    ScriptedFileDialog fileDialog;
};

} // namespace velocitor
