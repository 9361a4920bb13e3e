// Start-up of the program to its window mapped on the run's Xvfb, and its memory then,
// against a minimal program linked with Qt only (velocitor_minimal_qt_window). Both are
// started the same way and timed by the same waiter: from the start of the process to the
// MapNotify of its window on the root window of the X server.
#include "BenchSupport.h"

#include "core/TextList.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velocitor {
namespace {

// A drive C: with a hosts file of the given lines, and the settings that name it.
struct StartFolder {
    explicit StartFolder(const std::vector<std::string>& lines) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velocitor-start-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder = pattern;
        std::filesystem::create_directories(folder + "/drive_c/WINDOWS");
        std::filesystem::create_directories(folder + "/runtime");
        std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
        std::ofstream(HostsFile(), std::ios::binary) << CrLfJoin(lines);
        // A DNS server that is never asked: start-up looks nothing up.
        std::ofstream(folder + "/Velocitor.ini")
            << "[Paths]\nDriveC=" << folder
            << "/drive_c\nWindowsDir=C:\\WINDOWS\n[Resolver]\nDnsServers=127.0.0.1:9\n";
    }
    ~StartFolder() { std::filesystem::remove_all(folder); }

    std::string HostsFile() const { return folder + "/drive_c/WINDOWS/hosts"; }

    // The environment of both programs: the run's display, folders of their own.
    std::vector<std::string> Environment() const {
        std::vector<std::string> env;
        const auto ours = [](const std::string& entry) {
            for (const char* own :
                 {"DISPLAY=", "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=",
                  "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "VELOCITOR_CONFIG="}) {
                if (entry.rfind(own, 0) == 0) {
                    return true;
                }
            }
            return false;
        };
        for (char** e = environ; *e != nullptr; ++e) {
            if (!ours(*e)) {
                env.emplace_back(*e);
            }
        }
        env.push_back("DISPLAY=" + BenchDisplay());
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("XDG_RUNTIME_DIR=" + folder + "/runtime");
        env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
        env.push_back("XDG_DATA_HOME=" + folder + "/data");
        env.push_back("XDG_CACHE_HOME=" + folder + "/cache");
        env.push_back("VELOCITOR_CONFIG=" + folder + "/Velocitor.ini");
        return env;
    }

    std::string folder;
};

// Watches the root window of the display for windows being mapped.
class MapWaiter {
public:
    MapWaiter() : connection_(xcb_connect(BenchDisplay().c_str(), nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            std::abort();
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~MapWaiter() { xcb_disconnect(connection_); }
    MapWaiter(const MapWaiter&) = delete;
    MapWaiter& operator=(const MapWaiter&) = delete;

    // Forgets the events so far (of programs already ended).
    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
    }

    // True at the next MapNotify within the time-out.
    bool WaitForMap(double timeoutSeconds) {
        const double deadline = Now() + timeoutSeconds;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                std::free(event);
                if (mapped) {
                    return true;
                }
            }
            const double left = deadline - Now();
            if (left <= 0) {
                return false;
            }
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left * 1000) + 1);
        }
    }

private:
    xcb_connection_t* connection_;
};

long ResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6)) * 1024;
        }
    }
    return 0;
}

struct Start {
    double seconds = 0; // from the start of the process to its window mapped
    long residentBytes = 0;
};

// Starts the program, waits for its window, and ends it by its pid. With settle > 0 its
// memory is read that long after the window was mapped. argument: the program's one
// argument, if any.
Start StartOnce(const char* program, const StartFolder& folder, MapWaiter& waiter,
                double settle = 0, std::string argument = {}) {
    std::vector<std::string> env = folder.Environment();
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), argument.empty() ? nullptr : argument.data(), nullptr};
    waiter.Drain();
    Start result;
    pid_t pid = 0;
    const double start = Now();
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) {
        return result;
    }
    if (waiter.WaitForMap(20)) {
        result.seconds = Now() - start;
        if (settle > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(settle));
            result.residentBytes = ResidentBytes(pid);
        }
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return result;
}

std::vector<std::string> FirstLines(std::size_t count) {
    std::vector<std::string> lines = TheScene().lines;
    lines.resize(count);
    return lines;
}

void StartUp(benchmark::State& state, std::size_t lines) {
    const StartFolder folder(FirstLines(lines));
    MapWaiter waiter;
    RunPairs(
        state, [&] { return StartOnce(VELOCITOR_COMMANDS, folder, waiter).seconds; },
        [&] {
            return StartOnce(VELOCITOR_MINIMAL_QT_WINDOW, folder, waiter, 0, folder.HostsFile())
                .seconds;
        });
}

void BM_StartUp3Lines(benchmark::State& state) {
    StartUp(state, 3);
}

void BM_StartUpFullDatabase(benchmark::State& state) {
    StartUp(state, TextList::MaxItems);
}

// Resident memory half a second after the window was mapped, 3 lines.
void BM_MemoryAfterStart(benchmark::State& state) {
    const StartFolder folder(FirstLines(3));
    MapWaiter waiter;
    RunPairs(
        state,
        [&] {
            return static_cast<double>(
                StartOnce(VELOCITOR_COMMANDS, folder, waiter, 0.5).residentBytes);
        },
        [&] {
            return static_cast<double>(
                StartOnce(VELOCITOR_MINIMAL_QT_WINDOW, folder, waiter, 0.5, folder.HostsFile())
                    .residentBytes);
        },
        1.0 / (1 << 20));
}

BENCHMARK(BM_StartUp3Lines)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartUpFullDatabase)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemoryAfterStart)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("Start-up to the window mapped, 3 lines", "BM_StartUp3Lines", 1.3);
    AddPair("Start-up to the window mapped, 32,767 lines", "BM_StartUpFullDatabase", 1.3);
    AddPair("Memory (RSS) after start, 3 lines", "BM_MemoryAfterStart", 1.3, "MB");
    return true;
}();

} // namespace
} // namespace velocitor
