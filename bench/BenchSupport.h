#pragma once

// What the benchmarks share: the database at full scale (32,767 lines) on a temporary drive
// C:, the pairs of a case and its floor that the run times alternately and tables at its end,
// and the Xvfb display that the windows are shown on.

#include "platform/MessageBox.h"
#include "platform/Resolver.h"
#include "platform/Settings.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class QWidget;

namespace velocitor {

class NoMessageBox : public IMessageBox {
public:
    int Show(const std::string& text, int flags, const std::string& title) override;
};

class NoResolver : public IResolver {
public:
    void SetHostAddress(const std::string&) override {}
    std::string HostAddress() const override { return {}; }
    void SetHostName(const std::string&) override {}
    void Lookup() override {}
};

// Lines as a user's database holds them: the header and resolved web hosts, count in all
// (32,767 by default, the most the list holds).
std::vector<std::string> RealisticLines(std::size_t count = 32767);
std::string CrLfJoin(const std::vector<std::string>& lines);

struct Scene {
    explicit Scene(std::size_t lineCount = 32767);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void WriteHosts(bool sortedFile) const;

    std::string driveC;
    std::string hostsFile;
    std::vector<std::string> lines;
    std::vector<std::string> sortedLines;
    std::string sortedText;
    std::string shuffledText;
    std::string lastName;
    std::string middleName;
    Settings settings;
};

// The scene of 32,767 lines, and one of any other size (made once per size).
Scene& TheScene();
Scene& SceneOfLines(std::size_t lineCount);

// The system's hosts file of a machine with a blocklist, lines in all, LF line ends: the
// machine's own lines, blocklist lines ("0.0.0.0 ads-NNNNNN.example.com") and Velocitor's block
// of BlockEntryCount entries at its end (where the program adds it).
inline constexpr std::size_t BlockEntryCount = 500;
struct BlocklistHosts {
    std::string text;
    // The block's entries, "ADDRESS NAME", in the block's order; every address is "10." and
    // then the same, so that the first part can be swapped for "11." of the same length.
    std::vector<std::string> blockEntries;
};
BlocklistHosts MakeBlocklistHosts(std::size_t lines);

// A runner started with pipes to its input and from its output, that answers requests until
// its input ends. Start aborts when the pipes or the process cannot be made.
class PipedRunner {
public:
    PipedRunner() = default;
    ~PipedRunner() { Stop(); }
    PipedRunner(const PipedRunner&) = delete;
    PipedRunner& operator=(const PipedRunner&) = delete;

    // argv: the program's path, then its arguments, then nullptr.
    void Start(const char* const argv[]);
    // Ends the input and waits for the runner; again, it does nothing.
    void Stop();

    std::FILE* Requests() const { return requests_; }
    std::FILE* Answers() const { return answers_; }

private:
    pid_t pid_ = -1;
    std::FILE* requests_ = nullptr;
    std::FILE* answers_ = nullptr;
};

double Now(); // seconds, steady clock

// The floor of a save: the durable atomic replace of a file as the bare system calls (write a
// file beside it, fsync, rename over it, fsync the folder so that the rename itself survives a
// crash, as a save that must not lose the change does).
bool BareAtomicReplace(const std::string& path, const std::string& content);

// One measurement of a case or a floor: what it measured (seconds, or bytes for memory).
using Measure = std::function<double()>;

// Runs case and floor alternately, one pair per iteration (which goes first alternates too),
// and reports the medians of case, floor and of the per-pair ratios case / floor as the
// counters that the table at the end of the run prints under title. goal 0: the ratio is
// only shown. unit: "ms" for times, "MB" for memory.
// shownPerUnit: 1e3 shows seconds as ms; 1.0 / (1 << 20) shows bytes as MB.
void RunPairs(benchmark::State& state, const Measure& measureCase, const Measure& measureFloor,
              double shownPerUnit = 1e3);
// benchmarkName: the function's name, with "/ARG" for a row of one argument (BM_Go/1000).
void AddPair(const std::string& title, const std::string& benchmarkName, double goal,
             const char* unit = "ms");
// A line under the table: how a row's case grew from one size to another against how its
// input grew (inputFactor); met when the case grew no more than linearly.
void AddGrowth(const std::string& title, const std::string& fromName, const std::string& toName,
               double inputFactor);

// A line under the table: how much slower a row's case was than its floor (the difference of
// their medians, in the row's unit), against the most it may be.
void AddDifference(const std::string& title, const std::string& benchmarkName, double most,
                   const char* unit);

// The display the benchmark started (Xvfb); every window is shown there, on a real X server.
const std::string& BenchDisplay();
// Waits until the X server has handled everything sent to it so far.
void SyncWithX();
// Shows the window (when hidden) and handles events until it has been painted once, then
// syncs with the X server: the window is on the screen.
void ShowAndWaitForFirstPaint(QWidget& window);

} // namespace velocitor
