// The host database at full scale: 32,767 lines, the most the list holds.
#include "core/HostDatabase.h"
#include "core/HostEntry.h"
#include "core/TextList.h"
#include "platform/MessageBox.h"
#include "platform/PosixFileSystem.h"
#include "platform/Resolver.h"
#include "platform/Settings.h"
#include "platform/WindowsPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace velocitor {
namespace {

class NoMessageBox : public IMessageBox {
public:
    int Show(const std::string& text, int, const std::string&) override {
        std::fprintf(stderr, "unexpected message box: %s\n", text.c_str());
        std::abort();
    }
};

class NoResolver : public IResolver {
public:
    void SetHostAddress(const std::string&) override {}
    std::string HostAddress() const override { return {}; }
    void SetHostName(const std::string&) override {}
    void Lookup() override {}
};

// Lines as a user's database holds them: the header and resolved web hosts.
std::vector<std::string> RealisticLines() {
    static const char* const prefixes[] = {"www.", "", "ftp.", "mail.", "news.", "img.", "cdn."};
    static const char* const words[] = {"example", "shop",   "news",  "Daily",  "forum",
                                        "Games",   "photos", "music", "travel", "search",
                                        "weather", "sport",  "bank",  "maps",   "video"};
    static const char* const tlds[] = {".com", ".net", ".org", ".de", ".co.uk", ".nl", ".fr"};
    std::mt19937 random(4711);
    std::vector<std::string> lines(HeaderLines.begin(), HeaderLines.end());
    while (lines.size() < static_cast<std::size_t>(TextList::MaxItems)) {
        const auto pick = [&random](auto& array) {
            return array[random() % (sizeof array / sizeof array[0])];
        };
        std::string address =
            std::to_string(1 + random() % 223) + "." + std::to_string(random() % 256) + "." +
            std::to_string(random() % 256) + "." + std::to_string(1 + random() % 254);
        std::string name = std::string(pick(prefixes)) + pick(words) + pick(words) +
                           std::to_string(lines.size()) + pick(tlds);
        lines.push_back(MakeHostEntry(address, name));
    }
    return lines;
}

std::string CrLfJoin(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

struct Scene {
    Scene() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velocitor-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        driveC = pattern;
        std::filesystem::create_directory(driveC + "/WINDOWS");
        hostsFile = driveC + "/WINDOWS/hosts";
        lines = RealisticLines();
        TextList sorted(true);
        sorted.AddItems(lines);
        sortedText = CrLfJoin(sorted.Items());
        shuffledText = CrLfJoin(lines);
        lastName = std::string(HostNamePart(sorted.Items().back()));
        middleName = std::string(HostNamePart(sorted.Items()[sorted.Items().size() / 2]));
        settings.driveC = driveC;
    }
    ~Scene() { std::filesystem::remove_all(driveC); }

    void WriteHosts(bool sortedFile) const {
        std::ofstream(hostsFile, std::ios::binary | std::ios::trunc)
            << (sortedFile ? sortedText : shuffledText);
    }

    std::string driveC;
    std::string hostsFile;
    std::vector<std::string> lines;
    std::string sortedText;
    std::string shuffledText;
    std::string lastName;
    std::string middleName;
    Settings settings;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

struct Database {
    Database() : paths(TheScene().settings), db(fs, paths, boxes, resolver) {}
    PosixFileSystem fs;
    WindowsPaths paths;
    NoMessageBox boxes;
    NoResolver resolver;
    HostDatabase db;
};

// The floor: read the file, split it into lines and sort them ignoring case.
void BM_FloorReadAndSort(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(state.range(0) != 0);
    for (auto _ : state) {
        std::FILE* file = std::fopen(scene.hostsFile.c_str(), "rb");
        std::string text(std::filesystem::file_size(scene.hostsFile), '\0');
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.emplace_back(text, start, end - start);
        }
        std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
            return CompareNoCase(a, b) < 0;
        });
        benchmark::DoNotOptimize(lines.data());
    }
}

void BM_LoadHostDatabase(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(state.range(0) != 0);
    Database d;
    for (auto _ : state) {
        d.db.LoadHostDatabase();
    }
    if (d.db.LstHosts.ListCount() != TextList::MaxItems) {
        state.SkipWithError("not all lines loaded");
    }
}

void BM_SaveHostDatabase(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(true);
    Database d;
    d.db.LoadHostDatabase();
    for (auto _ : state) {
        d.db.SaveHostDatabase();
    }
}

void BM_FindHostEntryOfTheLastEntry(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(true);
    Database d;
    d.db.LoadHostDatabase();
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.db.FindHostEntry(scene.lastName));
    }
    if (d.db.FindHostEntry(scene.lastName) != TextList::MaxItems - 1) {
        state.SkipWithError("last entry not found");
    }
}

// What the Go action does to the database on a full list: find the name, remove its line,
// add the new line, save (which reads the file back).
void BM_AddOnFullDatabase(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(true);
    Database d;
    d.db.LoadHostDatabase();
    int round = 0;
    for (auto _ : state) {
        const int16_t found = d.db.FindHostEntry(scene.middleName);
        if (found != -1) {
            d.db.LstHosts.RemoveItem(d.db.LstHosts.ListIndex());
        }
        d.db.LstHosts.AddItem(
            MakeHostEntry("10.0.0." + std::to_string(++round % 250), scene.middleName));
        d.db.SaveHostDatabase();
    }
    if (d.db.LstHosts.ListCount() != TextList::MaxItems) {
        state.SkipWithError("the database lost or gained lines");
    }
}

BENCHMARK(BM_FloorReadAndSort)
    ->ArgName("sortedFile")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHostDatabase)
    ->ArgName("sortedFile")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHostDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindHostEntryOfTheLastEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddOnFullDatabase)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velocitor

BENCHMARK_MAIN();
