// Start-up to the first painted window at 32,767 lines, against a plain Qt window with text:
// each iteration starts a process (velocitor_startup_probe) and waits for its end.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace velocitor {
namespace {

bool RunProbe(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VELOCITOR_STARTUP_PROBE);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_FloorStartQtWindow(benchmark::State& state) {
    for (auto _ : state) {
        if (!RunProbe({"floor"})) {
            state.SkipWithError("the probe failed");
        }
    }
}

void BM_StartToMainWindow(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.WriteHosts(true);
    for (auto _ : state) {
        if (!RunProbe({"main", scene.driveC})) {
            state.SkipWithError("the probe failed");
        }
    }
}

BENCHMARK(BM_FloorStartQtWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StartToMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

[[maybe_unused]] const bool ratios = [] {
    AddRatio("Start-up to the window", "BM_StartToMainWindow", "BM_FloorStartQtWindow", 1.3);
    return true;
}();

} // namespace
} // namespace velocitor
