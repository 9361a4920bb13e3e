// The settings file at its worst: the most a load reads (1 MB), all of it problems, against
// the floor of reading the file and splitting it into lines. The start waits for this load.
#include "BenchSupport.h"

#include "platform/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velocitor {
namespace {

constexpr std::size_t Size = SettingsResult::LargestFile;

// A settings file of about Size bytes made of piece, after head.
std::string WriteSettings(const std::string& name, const std::string& head,
                          const std::string& piece) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::string text = head;
    text.reserve(Size);
    while (text.size() + piece.size() <= Size) {
        text += piece;
    }
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The floor: the file read whole and split at each separator into new strings.
bool ReadAndSplit(const std::string& path, char separator, std::vector<std::string>& lines) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    ::fstat(fd, &st);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    for (ssize_t n;
         done < text.size() && (n = ::read(fd, text.data() + done, text.size() - done)) > 0;) {
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    lines.clear();
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + 1) {
        lines.emplace_back(text, start, end - start);
    }
    return done == text.size();
}

void LoadWorstSettings(benchmark::State& state, const std::string& path, char separator) {
    std::vector<std::string> lines;
    std::size_t problems = 0;
    RunPairs(
        state,
        [&] {
            const double start = Now();
            const SettingsResult result = LoadSettingsFrom(path);
            problems = result.problems.size() + result.moreProblems;
            return Now() - start;
        },
        [&] {
            const double start = Now();
            return ReadAndSplit(path, separator, lines) ? Now() - start : 0;
        });
    std::filesystem::remove(path);
    if (problems == 0) {
        state.SkipWithError("the file gave no problem");
    }
}

// Every line is a problem (no key=value).
void BM_SettingsOfBrokenLines(benchmark::State& state) {
    LoadWorstSettings(state, WriteSettings("velocitor-bench-broken.ini", "", "x\n"), '\n');
}

// One value of bad servers, one item after the other.
void BM_SettingsOfBadServers(benchmark::State& state) {
    LoadWorstSettings(
        state, WriteSettings("velocitor-bench-servers.ini", "[Resolver]\nDnsServers=", "a,"), ',');
}

BENCHMARK(BM_SettingsOfBrokenLines)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SettingsOfBadServers)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("Settings, 1 MB of broken lines (read and split)", "BM_SettingsOfBrokenLines", 0);
    AddPair("Settings, 1 MB of bad servers (read and split at commas)", "BM_SettingsOfBadServers",
            0);
    return true;
}();

} // namespace
} // namespace velocitor
