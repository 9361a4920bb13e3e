// The window's executable. `velocitor` (src/cli) runs the commands itself and starts this for
// the window; started directly it takes any argument text, as the window always did.

#include "app/AppContext.h"
#include "app/CommandLine.h"
#include "app/FrmMain.h"
#include "core/VerifyRun.h"
#include "platform/AresResolver.h"
#include "platform/DdeClient.h"
#include "platform/MinisignVerifier.h"
#include "platform/PluginFtpClient.h"
#include "platform/PluginShell.h"
#include "platform/PosixFileSystem.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtNotifyIcon.h"
#include "platform/SingleInstance.h"
#include "startup/EndSignals.h"
#include "startup/StartUp.h"
#include "ui/BusyScope.h"
#include "ui/Look.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace velocitor;

namespace {

// ---- The display ---------------------------------------------------------------------------
// Qt ends a start without a display in qFatal, an abort. Its messages while the application is
// made are held back: on success they are passed on, on a missing display one line says so.
QtMessageHandler qtMessages = nullptr;
std::vector<std::pair<QtMsgType, QString>> heldMessages;

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        heldMessages.emplace_back(type, text);
        return;
    }
    bool display = text.contains(QStringLiteral("display"), Qt::CaseInsensitive);
    for (const auto& held : heldMessages) {
        display = display || held.second.contains(QStringLiteral("display"), Qt::CaseInsensitive);
    }
    if (display || (qEnvironmentVariableIsEmpty("DISPLAY") &&
                    qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))) {
        std::fputs("velocitor: no display was found: the window needs an X11 or Wayland display "
                   "(DISPLAY or WAYLAND_DISPLAY); the commands need none (see 'velocitor "
                   "--help')\n",
                   stderr);
    } else {
        for (const auto& held : heldMessages) {
            std::fprintf(stderr, "velocitor: %s\n", held.second.toLocal8Bit().constData());
        }
        std::fprintf(stderr, "velocitor: %s\n", text.toLocal8Bit().constData());
    }
    static_cast<void>(context);
    std::fflush(nullptr);
    ::_exit(1);
}

std::unique_ptr<QApplication> ConnectToDisplay(int& argc, char** argv) {
    qtMessages = qInstallMessageHandler(HoldStartMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(qtMessages);
    for (const auto& [type, text] : heldMessages) {
        qtMessages(type, QMessageLogContext(), text);
    }
    heldMessages.clear();
    // Wayland's app id and the X11 hint that match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velocitor.Velocitor"));
    // The program ends when its main window is unloaded, not when the last visible window
    // closes: it may run with no visible window behind its notification-area icon.
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
}

// ---- The end -------------------------------------------------------------------------------
// A verify-all run leaves only the header lines in the hosts file while it runs. The main
// window's unload writes it back; whatever else ends the program (a signal, the session's
// logout, a lost display, on which Qt calls exit) goes through here, the one other place.
class WriteBack {
public:
    explicit WriteBack(VerifyRun& run) {
        run_ = &run;
        std::atexit(Now);
    }
    WriteBack(const WriteBack&) = delete;
    WriteBack& operator=(const WriteBack&) = delete;
    // Ended in order: FrmMain's own unload wrote a run still going.
    ~WriteBack() { run_ = nullptr; }

    static void Now() {
        if (run_ != nullptr) {
            VerifyRun* run = std::exchange(run_, nullptr);
            run->StopQuietly();
        }
    }

private:
    static inline VerifyRun* run_ = nullptr;
};

// The end signals reach the event loop through a socket. A box that is up would return as if
// answered, and whatever asked would act on an answer nobody gave (and before the event loop
// runs, the start would go on): the program ends at once then.
std::unique_ptr<QSocketNotifier> EndOnSignals(SingleInstance& instance, const bool& looping) {
    const int socket = RouteEndSignalsToSocket();
    if (socket < 0) {
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [socket, &instance, &looping] {
        TakeEndSignal(socket);
        WriteBack::Now();
        if (!looping || qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr) {
            instance.Release();
            std::fflush(nullptr);
            ::_exit(0);
        }
        QCoreApplication::exit(0);
    });
    return notifier;
}

// ---- The window ----------------------------------------------------------------------------
int RunWindow(StartUp& startUp, const std::string& argumentText, QtMessageBox& messageBox,
              SingleInstance& instance) {
    const Settings& settings = startUp.Config();
    PosixFileSystem fileSystem;
    // Every adapter that waits does so through the busy step of the windows.
    BusyWait busyWait;
    AresResolver resolver(settings, busyWait);
    QtNotifyIconFactory notifyIcons(ProgramIcon(), busyWait);
    // The plugins lie beside the executable, in the build tree and when installed.
    const std::string& programFolder = startUp.ProgramFolder();
    PluginFtpClient ftp(settings, programFolder, busyWait);
    const MinisignVerifier updateVerifier(settings.publisherKey);
    PluginShell shell(startUp.Paths(), programFolder);
    NoDdeClient dde;
    QtFileDialog fileDialog;
    AppContext context{settings,
                       messageBox,
                       resolver,
                       fileSystem,
                       startUp.Paths(),
                       notifyIcons,
                       ftp,
                       updateVerifier,
                       shell,
                       dde,
                       fileDialog,
                       argumentText,
                       startUp.Paths().ToWindows(programFolder)};
    context.settingsFile = startUp.SettingsFile();
    context.hostsFile = startUp.HostsFile();
    context.systemHosts = startUp.SystemHosts(busyWait);

    FrmMain frmMain(context);
    messageBox.SetParent(&frmMain);
    QObject::connect(&frmMain, &FrmMain::Unloaded, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::ShowRequested, &frmMain, &FrmMain::ShowOnRequest);
    WriteBack writeBack(frmMain.VerifyAllRun());
    bool looping = false;
    const std::unique_ptr<QSocketNotifier> endSignals = EndOnSignals(instance, looping);
    frmMain.Form_Load();
    looping = true;
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    // --help, --version and a wrong option are answered here, before Qt needs a display.
    const CommandLine commandLine = ParseCommandLine(argc, argv, CommandLineReader::Window);
    if (const std::optional<int> code = AnswerOnTerminal(commandLine, std::cout, std::cerr)) {
        return *code;
    }
    // The artwork is compiled into the static window kit; nothing else pulls it in.
    Q_INIT_RESOURCE(assets);
    const std::unique_ptr<QApplication> app = ConnectToDisplay(argc, argv);
    QtMessageBox messageBox;
    StartUp startUp(messageBox, commandLine.hostsFile);
    if (!startUp.CheckPlace(messageBox)) {
        return 1;
    }
    // One program per hosts file: a second start hands over to the first and ends, before it
    // reads the hosts file. A dead run's copy is put back by whichever writer takes the file's
    // write lock next (the store does it), this window or a command.
    SingleInstance instance(startUp.HostsNative());
    switch (instance.ClaimOrHandOver()) {
    case SingleInstance::Claim::First:
        break;
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::Unreachable:
        messageBox.Show("Velocitor is already running for the hosts file " + startUp.HostsFile(),
                        Mb::OkOnly | Mb::Exclamation, "");
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Velocitor"));
    return RunWindow(startUp, commandLine.argumentText, messageBox, instance);
}
