// The host database at full scale: 32,767 lines, the most the list holds.
#include "BenchSupport.h"

#include "core/HostDatabase.h"
#include "core/HostEntry.h"
#include "core/TextList.h"
#include "platform/PosixFileSystem.h"
#include "platform/WindowsPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace velocitor {
namespace {

struct Database {
    Database() : paths(TheScene().settings), db(fs, paths, boxes, resolver) {}
    PosixFileSystem fs;
    WindowsPaths paths;
    NoMessageBox boxes;
    NoResolver resolver;
    HostDatabase db;
};

bool LessNoCase(const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) < 0;
}

std::string ReadWhole(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string text(std::filesystem::file_size(path), '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

// The floor of a load: read the file and split it into strings.
void BM_FloorReadAndSplit(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(true);
    for (auto _ : state) {
        const std::string text = ReadWhole(scene.hostsFile);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.emplace_back(text, start, end - start);
        }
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
    if (d.db.Hosts().ListCount() != TextList::MaxItems) {
        state.SkipWithError("not all lines loaded");
    }
}

// The floor of a save: the atomic replace of the file alone.
void BM_FloorAtomicReplace(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(true);
    PosixFileSystem fs;
    for (auto _ : state) {
        if (!fs.WriteFileAtomically(scene.hostsFile, scene.sortedText).empty()) {
            state.SkipWithError("write failed");
        }
    }
}

void BM_SaveHostDatabase(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(true);
    Database d;
    d.db.LoadHostDatabase();
    for (auto _ : state) {
        // A change that adds nothing: the stamp check and the save.
        d.db.Change({});
    }
    if (d.db.Hosts().Items() != scene.sortedLines) {
        state.SkipWithError("the read-back differs from the database");
    }
}

// The floor of AddItems: one stable sort of the same items.
void BM_FloorSortOnce(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        std::vector<std::string> items = scene.lines;
        std::stable_sort(items.begin(), items.end(), LessNoCase);
        benchmark::DoNotOptimize(items.data());
    }
}

// What an importer does: many names added to a list whose cursor is set.
void BM_AddItemsWithCursorSet(benchmark::State& state) {
    Scene& scene = TheScene();
    const std::vector<std::string> names(scene.lines.begin() + 3, scene.lines.end());
    for (auto _ : state) {
        TextList list(true);
        list.AddItems({HeaderLines.begin(), HeaderLines.end()});
        list.SetListIndex(1);
        list.AddItems(names);
        benchmark::DoNotOptimize(list.Items().data());
        if (list.ListIndex() != 1) {
            state.SkipWithError("the cursor left its item");
        }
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
        d.db.Change({HostEdit::Set(scene.middleName, "10.0.0." + std::to_string(++round % 250))});
    }
    if (d.db.Hosts().ListCount() != TextList::MaxItems) {
        state.SkipWithError("the database lost or gained lines");
    }
}

BENCHMARK(BM_FloorReadAndSplit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadHostDatabase)
    ->ArgName("sortedFile")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FloorAtomicReplace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveHostDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorSortOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddItemsWithCursorSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindHostEntryOfTheLastEntry)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AddOnFullDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool ratios = [] {
    AddRatio("Load (sorted file)", "BM_LoadHostDatabase/sortedFile:1", "BM_FloorReadAndSplit");
    AddRatio("Save", "BM_SaveHostDatabase", "BM_FloorAtomicReplace", 1.5);
    AddRatio("AddItems, cursor set", "BM_AddItemsWithCursorSet", "BM_FloorSortOnce");
    return true;
}();

} // namespace
} // namespace velocitor
