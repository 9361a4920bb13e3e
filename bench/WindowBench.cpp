// The windows at full scale, shown on the run's Xvfb: opening the site list to its first
// paint, and one Go from Return to the repainted window.
#include "BareAres.h"
#include "BenchSupport.h"

#include "app/AppContext.h"
#include "app/FrmMain.h"
#include "app/FrmViewSites.h"
#include "core/HostEntry.h"
#include "core/TextList.h"
#include "platform/AresResolver.h"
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
#include <memory>

inline void LoadGuiAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace velocitor {
namespace {

// The main window on the full database, shown, asking a loopback dnsmasq that knows one
// stored name.
struct MainWindow {
    MainWindow()
        : dns({{TheScene().middleName, "10.1.2.3"}}), settings(WithServer(dns.Server())),
          paths(settings), resolver(settings, services.busyWait),
          context{settings,       boxes,        resolver,           fileSystem,
                  paths,          icons,        services.ftp,       services.updateVerifier,
                  services.shell, services.dde, services.fileDialog},
          services(context.settings, paths) {
        LoadGuiAssets();
        TheScene().WriteHosts(true);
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

    static Settings WithServer(const std::string& server) {
        Settings settings = TheScene().settings;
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

// One Go on a full database, from Return to the repainted window synced with X, against a
// plain window: a bare c-ares lookup on a kept channel, the bare atomic replace of a file as
// large as the hosts file, and a full repaint synced with X (a Go changes the look of every
// control of its window).
void BM_Go(benchmark::State& state) {
    MainWindow w;
    Scene& scene = TheScene();
    const QString name = QString::fromStdString(scene.middleName);
    BareAres bare(w.dns.Server());
    const std::string floorFile = scene.hostsFile + "-floor";
    QWidget plain;
    auto* layout = new QVBoxLayout(&plain);
    layout->addWidget(new QLabel(QStringLiteral("Server"), &plain));
    layout->addWidget(new QLineEdit(&plain));
    plain.resize(w.main->size());
    ShowAndWaitForFirstPaint(plain);
    // Counts the paints of the window itself: the case holds only when the Go repainted it.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } windowPaints;
    w.main->installEventFilter(&windowPaints);
    RunPairs(
        state,
        [&] {
            // The event loop runs between two presses of Return, as it does for the user.
            QCoreApplication::processEvents();
            w.main->TxtDomain->setText(name);
            w.main->TxtDomain->setFocus();
            const int paintsBefore = windowPaints.paints;
            const double start = Now();
            QTest::keyClick(w.main->TxtDomain, Qt::Key_Return);
            // The Go paints the window before it returns to the event loop (the busy step
            // ends by handing the windows their turn); what is still pending is painted as
            // the event loop would. A forced repaint here would be a second full paint that
            // the program never does.
            QCoreApplication::processEvents();
            SyncWithX();
            const double time = Now() - start;
            // A Go that stored the name clears the box.
            return w.main->TxtDomain->text().isEmpty() && windowPaints.paints > paintsBefore ? time
                                                                                             : 0;
        },
        [&] {
            const double start = Now();
            const bool found = bare.LookUp(scene.middleName);
            const bool written = BareAtomicReplace(floorFile, scene.sortedText);
            plain.repaint();
            SyncWithX();
            return found && written ? Now() - start : 0;
        });
    const int16_t found = w.main->Database().FindHostEntry(scene.middleName);
    if (found == -1 || w.main->LstHosts().List(found) != "10.1.2.3 " + scene.middleName ||
        w.main->LstHosts().ListCount() != TextList::MaxItems) {
        state.SkipWithError("the Go did not store the fresh address");
    }
}

BENCHMARK(BM_ViewSites)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Go)->Iterations(41)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("View Sites, opened to first paint (list view)", "BM_ViewSites", 1.5);
    AddPair("Go, Return to repaint (c-ares+write+repaint)", "BM_Go", 1.5);
    return true;
}();

} // namespace
} // namespace velocitor
