// The windows at full scale, shown on the run's Xvfb: opening the site list to its first
// paint, and one Go from Return to the repainted window, on the program's own database and,
// as root, on the system's hosts file at blocklist scale.
#include "BareAres.h"
#include "BenchSupport.h"
#include "DurableRewrite.h"

#include "app/AppContext.h"
#include "app/FrmMain.h"
#include "app/FrmViewSites.h"
#include "core/HostEntry.h"
#include "core/TextList.h"
#include "platform/AresResolver.h"
#include "platform/LockedHostsEditor.h"
#include "platform/PosixFileSystem.h"
#include "platform/WindowsPaths.h"
#include "support/AppServices.h"
#include "support/Dnsmasq.h"
#include "support/FakeNotifyIcons.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

inline void LoadGuiAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace velocitor {
namespace {

// The main window shown on the database of scene, asking a loopback dnsmasq that knows one
// name (dnsName, as 10.1.2.3). With systemFile: on Velocitor's block of that system hosts file
// instead, edited in process as the window edits it when run by root.
struct MainWindow {
    explicit MainWindow(const Scene& scene = TheScene(), const std::string& dnsName = {},
                        const std::string& systemFile = {})
        : dns({{dnsName.empty() ? scene.middleName : dnsName, "10.1.2.3"}}),
          settings(WithServer(scene, dns.Server())), paths(settings),
          resolver(settings, services.busyWait),
          context{settings,       boxes,        resolver,           fileSystem,
                  paths,          icons,        services.ftp,       services.updateVerifier,
                  services.shell, services.dde, services.fileDialog},
          services(context.settings, paths) {
        LoadGuiAssets();
        if (systemFile.empty()) {
            scene.WriteHosts(true);
        } else {
            systemEditor = std::make_unique<LockedHostsEditor>(systemFile, services.busyWait);
            context.hostsFile = paths.ToWindows(systemFile);
            context.systemHosts = systemEditor.get();
        }
        main = std::make_unique<FrmMain>(context);
        main->Form_Load();
        ShowAndWaitForFirstPaint(*main);
        // Return reaches Go only in the active window; there is no window manager to make it so.
        main->activateWindow();
        if (!QTest::qWaitForWindowActive(main.get())) {
            std::fprintf(stderr, "the main window did not become active\n");
            std::abort();
        }
    }

    static Settings WithServer(const Scene& scene, const std::string& server) {
        Settings settings = scene.settings;
        settings.dnsServers = {server};
        return settings;
    }

    Dnsmasq dns;
    Settings settings;
    WindowsPaths paths;
    PosixFileSystem fileSystem;
    NoMessageBox boxes;
    AresResolver resolver;
    FakeNotifyIcons icons;
    AppContext context;
    AppServices services;
    std::unique_ptr<LockedHostsEditor> systemEditor;
    std::unique_ptr<FrmMain> main;
};

// View Sites from its making to its first paint, against a list view with uniform item sizes
// shown at the same size: the names taken from the lines, sorted once ignoring case, and
// filled into it at once.
void BM_ViewSites(benchmark::State& state) {
    MainWindow w;
    const std::vector<std::string>& lines = w.main->LstHosts().Items();
    QSize listSize;
    RunPairs(
        state,
        [&] {
            const double start = Now();
            FrmViewSites sites(w.main->Database(), w.boxes, w.main.get());
            sites.Form_Load();
            ShowAndWaitForFirstPaint(sites);
            const double time = Now() - start;
            listSize = sites.LstViewSites->size();
            return sites.ListCount() == TextList::MaxItems - 3 ? time : 0;
        },
        [&] {
            const double start = Now();
            std::vector<std::string_view> names;
            names.reserve(lines.size());
            for (const std::string& line : lines) {
                if (line.front() != '#' && line != "127.0.0.1 localhost") {
                    names.push_back(std::string_view(line).substr(line.find(' ') + 1));
                }
            }
            // ASCII letters folded to lower case, the other bytes as they are.
            const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
            std::stable_sort(
                names.begin(), names.end(), [&](std::string_view a, std::string_view b) {
                    return std::lexicographical_compare(
                        a.begin(), a.end(), b.begin(), b.end(),
                        [&](unsigned char x, unsigned char y) { return fold(x) < fold(y); });
                });
            QStringList labels;
            labels.reserve(static_cast<qsizetype>(names.size()));
            for (std::string_view name : names) {
                labels.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
            }
            QListWidget list;
            list.setUniformItemSizes(true);
            list.addItems(labels);
            list.resize(listSize.isValid() ? listSize : QSize(193, 212));
            ShowAndWaitForFirstPaint(list);
            const double time = Now() - start;
            return list.count() == TextList::MaxItems - 3 ? time : 0;
        });
}

// A plain shown window of the main window's size: the repaint of the Go's floors. It is
// disabled from the start: a Go's busy step disables every other window that is shown and
// repaints it at its end, and this one is no window of the program (none other is shown
// during a Go), so the Go leaves it as it is and pays for its own window only.
struct PlainWindow {
    explicit PlainWindow(QSize size) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Server"), &window));
        layout->addWidget(new QLineEdit(&window));
        window.resize(size);
        window.setEnabled(false);
        ShowAndWaitForFirstPaint(window);
    }
    QWidget window;
};

// Counts the paints of the window itself: a Go's case holds only when the Go repainted it.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// One Go of name in the main window, from Return to the repainted window synced with X; 0
// when the Go did not store the name (a Go that stored it clears the box) or did not repaint.
double TimeOneGo(MainWindow& w, const QString& name, PaintCount& windowPaints) {
    // The event loop runs between two presses of Return, as it does for the user.
    QCoreApplication::processEvents();
    w.main->TxtDomain->setText(name);
    w.main->TxtDomain->setFocus();
    const int paintsBefore = windowPaints.paints;
    const double start = Now();
    QTest::keyClick(w.main->TxtDomain, Qt::Key_Return);
    // The Go paints the window before it returns to the event loop (the busy step ends by
    // handing the windows their turn); what is still pending is painted as the event loop
    // would. A forced repaint here would be a second full paint that the program never does.
    QCoreApplication::processEvents();
    SyncWithX();
    const double time = Now() - start;
    return w.main->TxtDomain->text().isEmpty() && windowPaints.paints > paintsBefore ? time : 0;
}

// One Go on the database of range(0) lines, from Return to the repainted window synced with
// X, against a plain window: a bare c-ares lookup on a kept channel, the bare atomic replace
// of a file as large as the hosts file, and a full repaint synced with X (a Go changes the
// look of every control of its window).
void BM_Go(benchmark::State& state) {
    Scene& scene = SceneOfLines(static_cast<std::size_t>(state.range(0)));
    MainWindow w(scene);
    const QString name = QString::fromStdString(scene.middleName);
    BareAres bare(w.dns.Server());
    const std::string floorFile = scene.hostsFile + "-floor";
    PlainWindow plain(w.main->size());
    PaintCount windowPaints;
    w.main->installEventFilter(&windowPaints);
    RunPairs(
        state, [&] { return TimeOneGo(w, name, windowPaints); },
        [&] {
            const double start = Now();
            const bool found = bare.LookUp(scene.middleName);
            const bool written = BareAtomicReplace(floorFile, scene.sortedText);
            plain.window.repaint();
            SyncWithX();
            return found && written ? Now() - start : 0;
        });
    const int16_t found = w.main->Database().FindHostEntry(scene.middleName);
    if (found == -1 || w.main->LstHosts().List(found) != "10.1.2.3 " + scene.middleName ||
        w.main->LstHosts().ListCount() != static_cast<int>(scene.lines.size())) {
        state.SkipWithError("the Go did not store the fresh address");
    }
}

// One Go in the main window as root on the system's hosts file of range(0) lines (a
// blocklist and Velocitor's block of 500 entries), edited in process: a stored name gets a
// new address (the server's answer changes between the Goes), so every Go replaces the file.
// Against a plain window: a bare c-ares lookup on a kept channel, the durable rewrite of a copy of
// the same file (read it, write it beside, fsync, rename, fsync the folder), and a full repaint
// synced with X.
void BM_SystemGo(benchmark::State& state) {
    const BlocklistHosts hosts = MakeBlocklistHosts(static_cast<std::size_t>(state.range(0)));
    Scene& scene = TheScene();
    const std::string folder = scene.driveC + "/system-" + std::to_string(state.range(0));
    std::filesystem::create_directories(folder + "/floor");
    const std::string file = folder + "/hosts";
    const std::string floorFile = folder + "/floor/hosts";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << hosts.text;
    std::ofstream(floorFile, std::ios::binary | std::ios::trunc) << hosts.text;
    const std::string& entry = hosts.blockEntries[BlockEntryCount / 2];
    const std::string nameText(HostNamePart(entry));
    const std::string stored(AddressPart(entry));
    MainWindow w(scene, nameText, file);
    const QString name = QString::fromStdString(nameText);
    BareAres bare(w.dns.Server());
    std::string floorBuffer;
    PlainWindow plain(w.main->size());
    PaintCount windowPaints;
    w.main->installEventFilter(&windowPaints);
    // The server answers the two addresses in turn, so that every Go changes the file.
    const std::string addresses[] = {stored == "10.1.2.3" ? "10.1.2.4" : "10.1.2.3", stored};
    int round = 0;
    bool replaced = true;
    RunPairs(
        state,
        [&] {
            // Untimed, and no write of the file before the Go: only the server changes.
            w.dns.SetRecord(nameText, addresses[round++ % 2]);
            struct stat before {};
            ::stat(file.c_str(), &before);
            const double time = TimeOneGo(w, name, windowPaints);
            struct stat after {};
            ::stat(file.c_str(), &after);
            replaced = replaced && after.st_ino != before.st_ino;
            return time;
        },
        [&] {
            const double start = Now();
            const bool found = bare.LookUp(nameText);
            const bool written = DurableRewrite(floorFile, floorBuffer);
            plain.window.repaint();
            SyncWithX();
            return found && written ? Now() - start : 0;
        });
    const int16_t found = w.main->Database().FindHostEntry(nameText);
    if (!replaced || found == -1 ||
        w.main->LstHosts().List(found) != addresses[(round - 1) % 2] + " " + nameText ||
        w.main->LstHosts().ListCount() != static_cast<int>(BlockEntryCount)) {
        state.SkipWithError("the Go did not write the fresh address into the file");
    }
}

BENCHMARK(BM_ViewSites)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Go)
    ->Arg(1000)
    ->Arg(TextList::MaxItems)
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SystemGo)
    ->Arg(1000)
    ->Arg(32767)
    ->Arg(170000)
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("View Sites, opened to first paint (list view)", "BM_ViewSites", 1.5);
    AddPair("Go, 1,000 lines (c-ares+write+repaint)", "BM_Go/1000", 1.5);
    AddPair("Go, 32,767 lines (c-ares+write+repaint)", "BM_Go/32767", 1.5);
    AddPair("Go as root, system file, 1,000 lines", "BM_SystemGo/1000", 1.5);
    AddPair("Go as root, system file, 32,767 lines", "BM_SystemGo/32767", 1.5);
    AddPair("Go as root, system file, 170,000 lines", "BM_SystemGo/170000", 1.5);
    AddGrowth("Go as root, 32,767 to 170,000", "BM_SystemGo/32767", "BM_SystemGo/170000",
              170000.0 / 32767.0);
    return true;
}();

} // namespace
} // namespace velocitor
