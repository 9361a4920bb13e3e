// The windows at full scale: opening the site list, and one Go from Return to repaint.
#include "BenchSupport.h"

#include "app/AppContext.h"
#include "app/FrmMain.h"
#include "app/FrmViewSites.h"
#include "core/HostEntry.h"
#include "core/TextList.h"
#include "platform/AresResolver.h"
#include "platform/PosixFileSystem.h"
#include "platform/WindowsPaths.h"
#include "support/Dnsmasq.h"
#include "support/FakeNotifyIcons.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

inline void LoadGuiAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace velocitor {
namespace {

// The main window on the full database, asking a loopback dnsmasq that knows one stored name.
struct MainWindow {
    MainWindow()
        : dns({{TheScene().middleName, "10.1.2.3"}}), settings(WithServer(dns.Server())),
          paths(settings),
          resolver(settings), context{settings, boxes, resolver, fileSystem, paths, icons, ""} {
        LoadGuiAssets();
        TheScene().WriteHosts(true);
        main = std::make_unique<FrmMain>(context);
        main->Form_Load();
        if (!QTest::qWaitForWindowExposed(main.get())) {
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
    std::unique_ptr<FrmMain> main;
};

// The floor of opening the site list: the names sorted once and appended to a list.
void BM_FloorSortNamesAndAppend(benchmark::State& state) {
    MainWindow w;
    const TextList& hosts = w.main->LstHosts();
    for (auto _ : state) {
        std::vector<std::string> names;
        names.reserve(hosts.Items().size());
        for (std::size_t i = 3; i < hosts.Items().size(); ++i) {
            names.emplace_back(HostNamePart(hosts.Items()[i]));
        }
        std::stable_sort(names.begin(), names.end(),
                         [](const auto& a, const auto& b) { return CompareNoCase(a, b) < 0; });
        QStringList labels;
        labels.reserve(static_cast<qsizetype>(names.size()));
        for (const std::string& name : names) {
            labels.append(QString::fromStdString(name));
        }
        QListWidget list;
        list.addItems(labels);
        benchmark::DoNotOptimize(list.count());
    }
}

void BM_ViewSitesOpen(benchmark::State& state) {
    MainWindow w;
    for (auto _ : state) {
        FrmViewSites sites(w.main->Database(), w.boxes, w.main.get());
        sites.Form_Load();
        if (sites.ListCount() != TextList::MaxItems - 3) {
            state.SkipWithError("not every name listed");
        }
    }
}

// The floor of one Go: the lookup, the atomic replace of the file and one repaint.
void BM_FloorLookupWriteRepaint(benchmark::State& state) {
    MainWindow w;
    Scene& scene = TheScene();
    for (auto _ : state) {
        w.resolver.SetHostAddress("0.0.0.0");
        w.resolver.SetHostName(scene.middleName);
        w.resolver.Lookup();
        if (!w.fileSystem.WriteFileAtomically(scene.hostsFile, scene.sortedText).empty()) {
            state.SkipWithError("write failed");
        }
        w.main->repaint();
    }
}

void BM_GoFromReturnToRepaint(benchmark::State& state) {
    MainWindow w;
    Scene& scene = TheScene();
    const QString name = QString::fromStdString(scene.middleName);
    for (auto _ : state) {
        state.PauseTiming();
        w.main->TxtDomain->setText(name);
        w.main->TxtDomain->setFocus();
        state.ResumeTiming();
        QTest::keyClick(w.main->TxtDomain, Qt::Key_Return);
        w.main->repaint();
    }
    const int16_t found = w.main->Database().FindHostEntry(scene.middleName);
    if (found == -1 || w.main->LstHosts().List(found) != "10.1.2.3 " + scene.middleName ||
        w.main->LstHosts().ListCount() != TextList::MaxItems) {
        state.SkipWithError("the Go did not store the fresh address");
    }
}

BENCHMARK(BM_FloorSortNamesAndAppend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewSitesOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorLookupWriteRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoFromReturnToRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool ratios = [] {
    AddRatio("View Sites opening", "BM_ViewSitesOpen", "BM_FloorSortNamesAndAppend", 1.5);
    AddRatio("One Go, Return to repaint", "BM_GoFromReturnToRepaint", "BM_FloorLookupWriteRepaint",
             1.5);
    return true;
}();

} // namespace
} // namespace velocitor
