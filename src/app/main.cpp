#include "app/AppContext.h"
#include "app/CommandLine.h"
#include "app/FrmMain.h"
#include "app/SingleInstance.h"
#include "core/HostDatabase.h"
#include "core/HostsCommand.h"
#include "core/VerifyRun.h"
#include "core/WindowsDir.h"
#include "platform/AresResolver.h"
#include "platform/DdeClient.h"
#include "platform/MinisignVerifier.h"
#include "platform/PluginFtpClient.h"
#include "platform/PluginShell.h"
#include "platform/PosixFileSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtNotifyIcon.h"
#include "platform/SettingsFile.h"
#include "platform/SystemHostsFile.h"
#include "platform/WindowsPaths.h"
#include "ui/BusyScope.h"
#include "ui/Look.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace velocitor;

namespace {

// A verify-all run leaves only the header lines in the hosts file while it runs: whatever
// ends the program (a signal, the session's logout, a lost display, on which Qt calls exit)
// writes the database back first.
VerifyRun* runToWriteBack = nullptr;
int endSignalPipe[2] = {-1, -1};
// The start-up's boxes come before the event loop runs.
bool eventLoopRunning = false;

void WriteBackRun() {
    if (runToWriteBack != nullptr) {
        VerifyRun* run = runToWriteBack;
        runToWriteBack = nullptr;
        run->StopQuietly();
    }
}

void OnEndSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(endSignalPipe[1], &byte, 1);
}

// A command line run stops between two entries of verify when asked to end.
volatile std::sig_atomic_t commandStopSignal = 0;

void OnCommandSignal(int signal) {
    commandStopSignal = signal;
}

bool CommandStopRequested() {
    return commandStopSignal != 0;
}

// The commands: the same settings, resolver, stores and database as the window, and no
// window; every box goes to standard error, answered without asking.
int RunCommandLine(const CommandLine& commandLine) {
    struct sigaction action {};
    action.sa_handler = OnCommandSignal;
    sigemptyset(&action.sa_mask);
    for (const int end : {SIGTERM, SIGHUP, SIGINT}) {
        sigaction(end, &action, nullptr);
    }
    ConsoleMessageBox boxes(std::cerr);
    const SettingsResult settings = LoadSettings();
    if (!settings.problems.empty()) {
        boxes.Show(SettingsProblemsText(settings), Mb::OkOnly | Mb::Exclamation, "");
    }
    WindowsPaths paths(settings.settings);
    std::error_code ignored;
    std::filesystem::create_directories(paths.ToNative(paths.GetWindowsDirectoryA()), ignored);
    const std::string hostsFile = commandLine.hostsFile.value_or(settings.settings.hostsFile);
    const std::string hostsWindowsPath =
        hostsFile.empty() ? GetWindowsDir(paths) + "\\hosts." : hostsFile;
    if (const std::string missing = paths.MissingPlace(hostsWindowsPath); !missing.empty()) {
        std::cerr << "velocitor: cannot use the hosts file " << hostsWindowsPath << ": " << missing
                  << " does not exist\n";
        return CommandFileFailed;
    }
    const std::string hostsNative = paths.ToNative(hostsWindowsPath);

    PosixFileSystem fileSystem;
    AresResolver resolver(settings.settings, NoBlockedWait());
    std::unique_ptr<ISystemHostsEditor> systemHosts;
    if (IsSystemHostsFile(hostsNative)) {
        // The system's file has its own lock, taken by every edit.
        systemHosts = MakeSystemHostsEditor(
            hostsNative, NativeProgramFolder() + "/velocitor-hosts-helper", NoBlockedWait());
    }
    const std::unique_ptr<IHostsStore> store =
        MakeHostsStore(fileSystem, paths, boxes, hostsFile, systemHosts.get());
    HostDatabase database(*store, boxes, resolver);
    const bool missingFile = ::access(hostsNative.c_str(), F_OK) != 0 && errno == ENOENT;
    return RunHostsCommand(commandLine.command, database, boxes, missingFile, std::cout, std::cerr,
                           CommandStopRequested);
}

} // namespace

int main(int argc, char** argv) {
    // A write beyond the file size limit (ulimit -f) then fails with EFBIG and is reported
    // like a full disk, instead of killing the program in the middle of a save.
    std::signal(SIGXFSZ, SIG_IGN);

    // --help, --version and a wrong option are answered here, before Qt needs a display.
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (const std::optional<int> code = AnswerOnTerminal(commandLine, std::cout, std::cerr)) {
        return *code;
    }
    if (commandLine.action == CommandLine::Action::Command) {
        return RunCommandLine(commandLine);
    }
    const std::string& argumentText = commandLine.argumentText;
    const std::optional<std::string>& hostsFileOption = commandLine.hostsFile;

    // The artwork is compiled into the static window kit; nothing else pulls it in.
    Q_INIT_RESOURCE(assets);
    QApplication app(argc, argv);
    // Wayland's app id and the X11 hint that match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velocitor.Velocitor"));
    // The program ends when its main window is unloaded, not when the last visible window
    // closes: it may run with no visible window behind its notification-area icon.
    QApplication::setQuitOnLastWindowClosed(false);

    QtMessageBox messageBox;
    SettingsResult settings = LoadSettings();
    if (!settings.problems.empty()) {
        messageBox.Show(SettingsProblemsText(settings), Mb::OkOnly | Mb::Exclamation, "");
    }

    WindowsPaths paths(settings.settings);
    // A fresh drive folder gets its Windows directory, as every Windows installation has one,
    // so that the first start can create the hosts file there.
    std::error_code ignored;
    std::filesystem::create_directories(paths.ToNative(paths.GetWindowsDirectoryA()), ignored);
    // One program per hosts file: a second start hands over to the first and ends. Only the
    // holder of the lock may take a verify-all run's copy for a crash's leftover and put it
    // back (FrmMain::Form_Load), so nothing touches the hosts file before this claim.
    const std::string hostsFile = hostsFileOption.value_or(settings.settings.hostsFile);
    const std::string hostsWindowsPath =
        hostsFile.empty() ? GetWindowsDir(paths) + "\\hosts." : hostsFile;
    // A hosts file on a drive or in a folder that is not there can be neither read nor
    // made; and nothing (a lock, a copy) may land anywhere else in its place.
    if (const std::string missing = paths.MissingPlace(hostsWindowsPath); !missing.empty()) {
        messageBox.Show("Velocitor cannot use the hosts file " + hostsWindowsPath + ": " + missing +
                            " does not exist.",
                        Mb::OkOnly | Mb::Critical, "");
        return 1;
    }
    const std::string hostsNative = paths.ToNative(hostsWindowsPath);
    SingleInstance instance(hostsNative);
    switch (instance.ClaimOrHandOver()) {
    case SingleInstance::Claim::First:
        break;
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::Unreachable:
        messageBox.Show("Velocitor is already running for the hosts file " + hostsWindowsPath,
                        Mb::OkOnly | Mb::Exclamation, "");
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Velocitor"));

    PosixFileSystem fileSystem;
    // Every adapter that waits does so through the busy step of the windows.
    BusyWait busyWait;
    AresResolver resolver(settings.settings, busyWait);
    QtNotifyIconFactory notifyIcons(ProgramIcon(), busyWait);
    // The plugins lie beside the executable, in the build tree and when installed.
    const std::string programFolder = NativeProgramFolder();
    PluginFtpClient ftp(settings.settings, programFolder, busyWait);
    const MinisignVerifier updateVerifier(settings.settings.publisherKey);
    PluginShell shell(paths, programFolder);
    NoDdeClient dde;
    QtFileDialog fileDialog;

    AppContext context{settings.settings,
                       messageBox,
                       resolver,
                       fileSystem,
                       paths,
                       notifyIcons,
                       ftp,
                       updateVerifier,
                       shell,
                       dde,
                       fileDialog,
                       argumentText,
                       paths.ToWindows(programFolder)};
    context.settingsFile = settings.fileName;
    context.hostsFile = hostsFile;
    // The system's hosts file keeps Velocitor's entries in a block of their own. A user who
    // may not write it changes it through the hosts helper, after polkit says yes; the
    // window itself never runs as root.
    std::unique_ptr<ISystemHostsEditor> systemHosts;
    if (IsSystemHostsFile(hostsNative)) {
        systemHosts =
            MakeSystemHostsEditor(hostsNative, programFolder + "/velocitor-hosts-helper", busyWait);
        context.systemHosts = systemHosts.get();
    }

    FrmMain frmMain(context);
    messageBox.SetParent(&frmMain);
    QObject::connect(&frmMain, &FrmMain::Unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::ShowRequested, &frmMain, &FrmMain::ShowOnRequest);

    runToWriteBack = &frmMain.VerifyAllRun();
    std::atexit(WriteBackRun);
    std::unique_ptr<QSocketNotifier> endNotifier;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, endSignalPipe) == 0) {
        endNotifier = std::make_unique<QSocketNotifier>(endSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(endNotifier.get(), &QSocketNotifier::activated, [&instance] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(endSignalPipe[0], &byte, 1);
            WriteBackRun();
            // A box that is up would return as if answered, and whatever asked would act on
            // an answer nobody gave (and at start-up the program would run on): end here.
            if (!eventLoopRunning ||
                qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr) {
                instance.Release();
                std::fflush(nullptr);
                ::_exit(0);
            }
            QCoreApplication::exit(0);
        });
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int end : {SIGTERM, SIGHUP, SIGINT}) {
            sigaction(end, &action, nullptr);
        }
    }

    frmMain.Form_Load();
    eventLoopRunning = true;
    const int code = QApplication::exec();
    // Ended in order (or by a signal, which wrote the run back): FrmMain's own unload
    // writes a run still going; nothing is left for exit to do.
    runToWriteBack = nullptr;
    return code;
}
