// The commands as whole processes, as a script runs them: `velocitor` of the build started,
// its output thrown away, and waited for, against a floor program of the bench's own that
// does the same work with c-ares used directly and the bare durable rewrite, started and
// timed the same way (velocitor_bench_command_floor).
#include "BenchSupport.h"

#include "core/HostEntry.h"
#include "core/TextList.h"
#include "support/Dnsmasq.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velocitor {
namespace {

// A DNS server on 127.0.0.1 that answers every A query with 192.0.2.1, each one Delay after it
// came, however many wait at once: a slow server, not a busy one.
class DelayedDnsServer {
public:
    static constexpr double Delay = 0.1;

    DelayedDnsServer() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            std::abort();
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~DelayedDnsServer() {
        stop_ = true;
        thread_.join();
        ::close(socket_);
    }
    DelayedDnsServer(const DelayedDnsServer&) = delete;
    DelayedDnsServer& operator=(const DelayedDnsServer&) = delete;

    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    struct Reply {
        double due;
        sockaddr_in to;
        std::string bytes;
    };

    void Serve() {
        std::deque<Reply> waiting;
        while (!stop_) {
            const double now = Now();
            while (!waiting.empty() && waiting.front().due <= now) {
                const Reply& reply = waiting.front();
                ::sendto(socket_, reply.bytes.data(), reply.bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&reply.to), sizeof reply.to);
                waiting.pop_front();
            }
            const double wait = waiting.empty() ? 0.05 : waiting.front().due - Now();
            pollfd fd{socket_, POLLIN, 0};
            if (::poll(&fd, 1, std::max(0, static_cast<int>(wait * 1000))) <= 0) {
                continue;
            }
            char query[512];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got = ::recvfrom(socket_, query, sizeof query, 0,
                                           reinterpret_cast<sockaddr*>(&from), &size);
            if (got > 12) {
                waiting.push_back({Now() + Delay, from, Answer(query, static_cast<size_t>(got))});
            }
        }
    }

    // The query's header and question, one A record after it (the name by a pointer to the
    // question's), nothing else.
    static std::string Answer(const char* query, std::size_t size) {
        std::size_t end = 12;
        while (end < size && query[end] != 0) {
            end += static_cast<unsigned char>(query[end]) + 1;
        }
        end += 5; // the root label, type and class
        std::string reply(query, std::min(end, size));
        reply[2] = static_cast<char>(0x81); // a response, recursion desired
        reply[3] = static_cast<char>(0x80); // recursion available, no error
        const char counts[] = {0, 1, 0, 1, 0, 0, 0, 0};
        reply.replace(4, 8, counts, 8);
        const unsigned char record[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 192, 0, 2, 1};
        reply.append(reinterpret_cast<const char*>(record), sizeof record);
        return reply;
    }

    int socket_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A drive C: whose C:\WINDOWS\hosts holds the given lines as the program writes them (in its
// sorted order), and settings that name it and the DNS server.
struct CommandFolder {
    CommandFolder(std::vector<std::string> lines, const std::string& dnsServer) {
        TextList sorted(true);
        sorted.AddItems(std::move(lines));
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velocitor-commands-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder = pattern;
        std::filesystem::create_directories(folder + "/drive_c/WINDOWS");
        std::ofstream(HostsFile(), std::ios::binary) << CrLfJoin(sorted.Items());
        std::ofstream(folder + "/Velocitor.ini")
            << "[Paths]\nDriveC=" << folder << "/drive_c\nWindowsDir=C:\\WINDOWS\n"
            << "[Resolver]\nDnsServers=" << dnsServer << "\nDnsTimeoutMs=2000\n";
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "VELOCITOR_CONFIG=", 17) != 0 &&
                std::strncmp(*e, "XDG_", 4) != 0) {
                env.emplace_back(*e);
            }
        }
        env.push_back("VELOCITOR_CONFIG=" + folder + "/Velocitor.ini");
        env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
        env.push_back("XDG_DATA_HOME=" + folder + "/data");
        env.push_back("XDG_RUNTIME_DIR=" + folder);
    }
    ~CommandFolder() { std::filesystem::remove_all(folder); }
    CommandFolder(const CommandFolder&) = delete;
    CommandFolder& operator=(const CommandFolder&) = delete;

    std::string HostsFile() const { return folder + "/drive_c/WINDOWS/hosts"; }

    std::string folder;
    std::vector<std::string> env;
};

// Starts the program with its arguments, its output to /dev/null, and waits for it: the
// seconds it took, 0 when it did not end with status 0.
double RunOnce(const CommandFolder& where, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = where.env;
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = Now();
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return 0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = Now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : 0;
}

// Header lines and entries "ADDRESS nameN.command.test", count entries.
std::vector<std::string> NamedEntries(std::size_t count, const std::string& address) {
    std::vector<std::string> lines = RealisticLines(3);
    for (std::size_t i = 0; i < count; ++i) {
        lines.push_back(MakeHostEntry(address, "name" + std::to_string(i) + ".command.test"));
    }
    return lines;
}

void BM_CommandVersion(benchmark::State& state) {
    const CommandFolder where(RealisticLines(3), "127.0.0.1:9");
    RunPairs(
        state,
        [&] {
            return RunOnce(where, {VELOCITOR_COMMANDS, "--version"});
        },
        [&] {
            return RunOnce(where, {VELOCITOR_COMMAND_FLOOR, "version"});
        });
}

// add of a name the file holds (the most lines a database can hold leave no room for a new
// one): one lookup, the whole file written again.
void BM_CommandAdd(benchmark::State& state) {
    const std::string name = "add.command.test";
    Dnsmasq dns({{name, "10.9.9.9"}});
    std::vector<std::string> lines = RealisticLines(static_cast<std::size_t>(state.range(0)) - 1);
    lines.push_back(MakeHostEntry("10.9.9.9", name));
    const CommandFolder where(lines, dns.Server());
    RunPairs(
        state,
        [&] {
            return RunOnce(where, {VELOCITOR_COMMANDS, "add", name});
        },
        [&] {
            return RunOnce(where,
                           {VELOCITOR_COMMAND_FLOOR, "add", dns.Server(), name, where.HostsFile()});
        });
}

void BM_CommandList(benchmark::State& state) {
    const CommandFolder where(RealisticLines(static_cast<std::size_t>(state.range(0))),
                              "127.0.0.1:9");
    RunPairs(
        state,
        [&] {
            return RunOnce(where, {VELOCITOR_COMMANDS, "list"});
        },
        [&] {
            return RunOnce(where, {VELOCITOR_COMMAND_FLOOR, "list", where.HostsFile()});
        });
}

// verify in where against the floor's, which asks server batch names at a time.
void RunVerifyPairs(benchmark::State& state, const CommandFolder& where, const std::string& server,
                    const std::string& batch) {
    RunPairs(
        state,
        [&] {
            return RunOnce(where, {VELOCITOR_COMMANDS, "verify"});
        },
        [&] {
            return RunOnce(where,
                           {VELOCITOR_COMMAND_FLOOR, "verify", server, batch, where.HostsFile()});
        });
}

// verify of 500 names that dnsmasq answers as stored: the floor asks them 32 at a time.
void BM_CommandVerify(benchmark::State& state) {
    const std::vector<std::string> lines = NamedEntries(500, "10.7.7.7");
    Dnsmasq::Records records;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        records.emplace(std::string(HostNamePart(lines[i])), "10.7.7.7");
    }
    Dnsmasq dns;
    dns.SetRecords(records);
    RunVerifyPairs(state, CommandFolder(lines, dns.Server()), dns.Server(), "32");
}

// verify of 100 names at a server that answers each after 100 ms: the floor asks them all at
// once, so it takes 100 ms and the rewrite.
void BM_CommandVerifySlowServer(benchmark::State& state) {
    DelayedDnsServer dns;
    RunVerifyPairs(state, CommandFolder(NamedEntries(100, "192.0.2.1"), dns.Server()), dns.Server(),
                   "100");
}

BENCHMARK(BM_CommandVersion)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandAdd)
    ->Arg(1000)
    ->Arg(32767)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CommandList)->Arg(32767)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandVerify)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandVerifySlowServer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("velocitor --version (a C++ program with c-ares printing a line)", "BM_CommandVersion",
            1.5);
    AddPair("velocitor add, 1,000 lines (one c-ares lookup, a durable rewrite)",
            "BM_CommandAdd/1000", 1.5);
    AddPair("velocitor add, 32,767 lines (one c-ares lookup, a durable rewrite)",
            "BM_CommandAdd/32767", 1.5);
    AddPair("velocitor list, 32,767 lines (read the file, print its entries)",
            "BM_CommandList/32767", 1.5);
    AddPair("velocitor verify, 500 names (a c-ares batch, 32 in flight, one rewrite)",
            "BM_CommandVerify", 1.5);
    AddPair("velocitor verify, 100 names, answers after 100 ms (100 ms, one rewrite)",
            "BM_CommandVerifySlowServer", 1.5);
    return true;
}();

} // namespace
} // namespace velocitor
