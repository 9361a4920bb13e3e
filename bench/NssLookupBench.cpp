// Name lookups through glibc as a browser asks them (getaddrinfo: AF_UNSPEC, SOCK_STREAM,
// AI_ADDRCONFIG) on a system hosts file of 509, 32,767 and 170,000 lines with Velocitor's block
// of 500 at its end: a name of the block with "hosts: velocitor files" and with "hosts: files",
// a name not stored with the module before another, and a loopback dnsmasq; each against the
// floor, a module of the bench's own that answers one fixed name from memory.
//
// Each side runs velocitor_bench_nss_runner in a mount namespace of its own
// (tests/support/system-hosts-namespace, which needs root): /etc/hosts the row's file, the
// block's index made there by velocitor-hosts-index, nsswitch.conf saying the side's services,
// and a network namespace of its own whose loopback also holds a documentation address of each
// family (so that AI_ADDRCONFIG asks for both, as on a machine that is online), where dnsmasq
// can listen on 127.0.0.1:53, the one port glibc's resolver asks.
#include "BenchSupport.h"

#include "support/DebianHosts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace velocitor {
namespace {

constexpr const char* FloorName = "bench-floor.example.org";
constexpr const char* FloorAddress = "10.0.0.1";

// The blocklist machine's file of the system rows, with Debian's own lines in place of the
// bench machine's, so that 509 lines are Debian's 7, the markers and the block of 500.
BlocklistHosts NssHosts(std::size_t lines) {
    BlocklistHosts hosts = MakeBlocklistHosts(lines + 2);
    const std::string machineEnd = "# Blocklist\n";
    hosts.text.replace(0, hosts.text.find(machineEnd) + machineEnd.size(), DebianHosts);
    return hosts;
}

std::string NameOf(const std::string& entry) {
    return entry.substr(entry.find(' ') + 1);
}
std::string AddressOf(const std::string& entry) {
    return entry.substr(0, entry.find(' '));
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// One side of a row: the runner in its namespaces, answering requests.
class LookupRunner {
public:
    // dnsHosts: the lines dnsmasq answers from; none: no dnsmasq.
    LookupRunner(const std::string& hosts, const std::string& services,
                 const std::string& dnsHosts = "") {
        char pattern[] = "/tmp/velocitor-bench-nss-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        // dnsmasq reads its file as another user.
        chmod(folder_.c_str(), 0755);
        std::filesystem::create_directories(folder_ + "/ns/etc");
        std::ofstream(folder_ + "/ns/etc/hosts", std::ios::binary) << hosts;
        std::string script = "set -e\n"
                             "ip link set lo up\n"
                             "ip addr add 192.0.2.1/32 dev lo\n"
                             "ip addr add 2001:db8::1/128 dev lo 2>/dev/null || true\n" +
                             std::string(VELOCITOR_HOSTS_INDEX) + "\n";
        if (!dnsHosts.empty()) {
            std::ofstream(folder_ + "/dns-hosts") << dnsHosts;
            chmod((folder_ + "/dns-hosts").c_str(), 0644);
            script += "echo 'nameserver 127.0.0.1' >/etc/resolv.conf\n"
                      "dnsmasq --no-daemon --conf-file=/dev/null --port=53 "
                      "--listen-address=127.0.0.1 --bind-interfaces --no-resolv --no-hosts "
                      "--local=/#/ --addn-hosts=" +
                      Quoted(folder_ + "/dns-hosts") +
                      " 2>/dev/null &\n"
                      "dns=$!\n"
                      "trap 'kill $dns; wait $dns' EXIT\n"
                      "for i in $(seq 100); do getent hosts " +
                      Quoted(NameOf(dnsHosts.substr(0, dnsHosts.find('\n')))) +
                      " >/dev/null && break; sleep 0.05; done\n";
        }
        script += "LD_LIBRARY_PATH=" +
                  Quoted(std::string(VELOCITOR_NSS_MODULE_DIR) + ":" + VELOCITOR_NSS_FLOOR_DIR) +
                  " " + VELOCITOR_NSS_RUNNER + "\n";
        std::ofstream(folder_ + "/start") << script;

        const std::string ns = folder_ + "/ns";
        const std::string start = folder_ + "/start";
        const char* argv[] = {VELOCITOR_TEST_SUPPORT_DIR "/system-hosts-namespace",
                              "--hosts-services",
                              services.c_str(),
                              ns.c_str(),
                              "--",
                              "unshare",
                              "--net",
                              "--",
                              "/bin/bash",
                              start.c_str(),
                              nullptr};
        runner_.Start(argv);
    }
    ~LookupRunner() {
        // The runner ends at the end of its input, and the namespaces with it.
        runner_.Stop();
        std::filesystem::remove_all(folder_);
    }
    LookupRunner(const LookupRunner&) = delete;
    LookupRunner& operator=(const LookupRunner&) = delete;

    struct Outcome {
        double seconds = 0; // 0: the runner did not answer
        int rc = -1;
        std::string address;
    };
    // The median of count lookups of name.
    Outcome Time(const std::string& name, std::size_t count) {
        Outcome outcome;
        std::fprintf(runner_.Requests(), "%s %zu\n", name.c_str(), count);
        std::fflush(runner_.Requests());
        char address[64];
        if (std::fscanf(runner_.Answers(), "%lf %d %63s", &outcome.seconds, &outcome.rc, address) !=
            3) {
            outcome.seconds = 0;
            return outcome;
        }
        outcome.address = address;
        return outcome;
    }

private:
    std::string folder_;
    PipedRunner runner_;
};

struct Side {
    std::string services;
    std::string name;
    std::string address; // what getaddrinfo must answer first
    std::size_t count;   // lookups a measurement takes the median of
    bool dnsmasq = false;
};

// A row: its case against the floor module, both on the same hosts file.
void RunLookupRow(benchmark::State& state, const Side& caseSide) {
    const BlocklistHosts hosts = NssHosts(static_cast<std::size_t>(state.range(0)));
    std::string dnsHosts;
    if (caseSide.dnsmasq) {
        dnsHosts = caseSide.address + " " + caseSide.name + "\n";
    }
    LookupRunner caseRunner(hosts.text, caseSide.services, dnsHosts);
    LookupRunner floorRunner(hosts.text, "benchfloor");
    std::string failure;
    const auto measure = [&failure](LookupRunner& runner, const Side& side) {
        const LookupRunner::Outcome outcome = runner.Time(side.name, side.count);
        if (outcome.seconds == 0) {
            failure = "no namespace for the lookups (it needs root; the reason is above)";
            return 0.0;
        }
        if (outcome.rc != 0 || outcome.address != side.address) {
            failure = "\"hosts: " + side.services + "\" answered " + side.name + " with " +
                      outcome.address + " (getaddrinfo " + std::to_string(outcome.rc) + ")";
            return 0.0;
        }
        return outcome.seconds;
    };
    const Side floorSide{"benchfloor", FloorName, FloorAddress, 1000};
    RunPairs(
        state, [&] { return measure(caseRunner, caseSide); },
        [&] { return measure(floorRunner, floorSide); }, 1e6);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        state.SkipWithError(failure.c_str());
    }
}

// Fewer lookups per measurement where the files module reads a long file for each.
std::size_t FilesCount(std::int64_t lines) {
    return lines <= 1000 ? 200 : lines <= 40000 ? 20 : 5;
}

const std::string& StoredEntry(std::int64_t lines) {
    static std::map<std::int64_t, std::string> entries;
    std::string& entry = entries[lines];
    if (entry.empty()) {
        entry = NssHosts(static_cast<std::size_t>(lines)).blockEntries[BlockEntryCount / 2];
    }
    return entry;
}

void BM_NssStoredName(benchmark::State& state) {
    const std::string& entry = StoredEntry(state.range(0));
    RunLookupRow(state, {"velocitor files", NameOf(entry), AddressOf(entry), 1000});
}

void BM_FilesStoredName(benchmark::State& state) {
    const std::string& entry = StoredEntry(state.range(0));
    RunLookupRow(state, {"files", NameOf(entry), AddressOf(entry), FilesCount(state.range(0))});
}

// The module's cost for every name it does not hold: before the floor module, which answers.
void BM_NssNameNotStored(benchmark::State& state) {
    RunLookupRow(state, {"velocitor benchfloor", FloorName, FloorAddress, 1000});
}

void BM_DnsmasqName(benchmark::State& state) {
    const std::string& entry = StoredEntry(state.range(0));
    RunLookupRow(state, {"dns", NameOf(entry), AddressOf(entry), 200, true});
}

BENCHMARK(BM_NssStoredName)
    ->Arg(509)
    ->Arg(32767)
    ->Arg(170000)
    ->Iterations(61)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FilesStoredName)
    ->Arg(509)
    ->Arg(32767)
    ->Arg(170000)
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_NssNameNotStored)
    ->Arg(509)
    ->Arg(170000)
    ->Iterations(61)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DnsmasqName)->Arg(509)->Iterations(41)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("Stored name, velocitor files, 509 lines", "BM_NssStoredName/509", 1.5, "us");
    AddPair("Stored name, velocitor files, 32,767 lines", "BM_NssStoredName/32767", 1.5, "us");
    AddPair("Stored name, velocitor files, 170,000 lines", "BM_NssStoredName/170000", 1.5, "us");
    AddPair("Stored name, files, 509 lines", "BM_FilesStoredName/509", 0, "us");
    AddPair("Stored name, files, 32,767 lines", "BM_FilesStoredName/32767", 0, "us");
    AddPair("Stored name, files, 170,000 lines", "BM_FilesStoredName/170000", 0, "us");
    AddPair("Name not stored, velocitor first, 509 lines", "BM_NssNameNotStored/509", 0, "us");
    AddPair("Name not stored, velocitor first, 170,000", "BM_NssNameNotStored/170000", 0, "us");
    AddPair("Stored name, loopback dnsmasq", "BM_DnsmasqName/509", 0, "us");
    AddDifference("Name not stored, velocitor first, 509 lines", "BM_NssNameNotStored/509", 2.0,
                  "us");
    AddDifference("Name not stored, velocitor first, 170,000", "BM_NssNameNotStored/170000", 2.0,
                  "us");
    return true;
}();

} // namespace
} // namespace velocitor
