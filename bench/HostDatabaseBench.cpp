// The host database at full scale: 32,767 lines, the most the list holds.
#include "BenchSupport.h"

#include "core/HostDatabase.h"
#include "core/HostEntry.h"
#include "core/PrivateHostsFile.h"
#include "core/TextList.h"
#include "platform/PosixFileSystem.h"
#include "platform/WindowsPaths.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace velocitor {
namespace {

struct Database {
    Database() : paths(TheScene().settings), store(fs, paths, boxes), db(store, boxes, resolver) {}
    PosixFileSystem fs;
    WindowsPaths paths;
    NoMessageBox boxes;
    NoResolver resolver;
    PrivateHostsFile store;
    HostDatabase db;
};

bool LessNoCase(const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) < 0;
}

// The floor of a load: read the file and split it into new strings, with the allocator steady:
// the buffer and the room for the lines are kept from the last read (the strings of the last
// read are freed before the next is made, as a load frees the list it replaces).
struct ReadAndSplit {
    std::string text;
    std::vector<std::string> lines;

    bool operator()(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        struct stat st {};
        ::fstat(fd, &st);
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        for (ssize_t n;
             done < text.size() && (n = ::read(fd, text.data() + done, text.size() - done)) > 0;) {
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        lines.clear();
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.emplace_back(text, start, end - start);
        }
        return done == text.size();
    }
};

void BM_Load(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(true);
    Database d;
    ReadAndSplit floor;
    RunPairs(
        state,
        [&] {
            const double start = Now();
            d.db.LoadHostDatabase();
            return Now() - start;
        },
        [&] {
            const double start = Now();
            return floor(scene.hostsFile) ? Now() - start : 0;
        });
    if (d.db.Hosts().ListCount() != TextList::MaxItems ||
        floor.lines.size() != static_cast<std::size_t>(TextList::MaxItems)) {
        state.SkipWithError("not all lines loaded");
    }
}

void BM_Save(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(true);
    Database d;
    d.db.LoadHostDatabase();
    // Beside the hosts file, so that the database never sees another writer.
    const std::string floorFile = scene.hostsFile + "-floor";
    // A save as the program makes one: after a change (one entry's address, back and forth
    // between two of the same length, so that the file keeps the floor's size).
    const std::string name = scene.middleName;
    const std::string stored(
        AddressPart(scene.sortedLines[static_cast<std::size_t>(d.db.FindHostEntry(name))]));
    std::string other = stored;
    other.back() = other.back() == '9' ? '8' : static_cast<char>(other.back() + 1);
    int round = 0;
    RunPairs(
        state,
        [&] {
            const std::string& address = ++round % 2 == 0 ? stored : other;
            const double start = Now();
            const bool saved = d.db.Change({HostEdit::Set(name, address)}).saved;
            return saved ? Now() - start : 0;
        },
        [&] {
            const double start = Now();
            return BareAtomicReplace(floorFile, scene.sortedText) ? Now() - start : 0;
        });
    d.db.Change({HostEdit::Set(name, stored)});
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

BENCHMARK(BM_Load)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorSortOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddItemsWithCursorSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindHostEntryOfTheLastEntry)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AddOnFullDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("Load, 32,767 lines (read and split)", "BM_Load", 1.5);
    AddPair("Save after a change, 32,767 lines", "BM_Save", 1.5);
    return true;
}();

} // namespace
} // namespace velocitor
