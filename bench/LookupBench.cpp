// Lookups against a dnsmasq on loopback: the resolver, and the lookups of an import, each
// against c-ares used directly.
#include "BareAres.h"
#include "BenchSupport.h"

#include "core/HostDatabase.h"
#include "core/ImportRun.h"
#include "core/PrivateHostsFile.h"
#include "platform/AresResolver.h"
#include "platform/PosixFileSystem.h"
#include "platform/WindowsPaths.h"
#include "support/Dnsmasq.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velocitor {
namespace {

constexpr std::size_t ImportNames = 10000;

std::string ImportName(std::size_t i) {
    return "site" + std::to_string(i) + ".import.test";
}

// bench.test and the names of an import, nine in ten known (the rest NXDOMAIN).
Dnsmasq& TheDns() {
    static Dnsmasq dns;
    static const bool filled = [] {
        Dnsmasq::Records records{{"bench.test", "10.20.30.40"}};
        for (std::size_t i = 0; i < ImportNames; ++i) {
            if (i % 10 != 9) {
                records[ImportName(i)] =
                    "10.30." + std::to_string(i / 250 % 256) + "." + std::to_string(1 + i % 250);
            }
        }
        dns.SetRecords(std::move(records));
        return true;
    }();
    (void)filled;
    return dns;
}

// Floor: one lookup on a kept channel, waited for with poll.
void BM_Lookup(benchmark::State& state) {
    Settings settings;
    settings.dnsServers = {TheDns().Server()};
    AresResolver resolver(settings, NoBlockedWait());
    BareAres bare(TheDns().Server());
    RunPairs(
        state,
        [&] {
            const double start = Now();
            resolver.SetHostAddress("0.0.0.0");
            resolver.SetHostName("bench.test");
            resolver.Lookup();
            const double time = Now() - start;
            return resolver.HostAddress() == "10.20.30.40" ? time : 0;
        },
        [&] {
            const double start = Now();
            return bare.LookUp("bench.test") ? Now() - start : 0;
        });
}

// The lookups of an import of 10,000 new names as the import makes them (the database's
// batch lookup, as many in flight as the import asks for, with a progress callback), against a
// bare c-ares batch with 32 in flight on one channel. A ratio of 1.25 is 0.8x the batch's names
// per second.
void BM_ImportLookups(benchmark::State& state) {
    Settings settings = TheScene().settings;
    settings.dnsServers = {TheDns().Server()};
    AresResolver resolver(settings, NoBlockedWait());
    WindowsPaths paths(settings);
    PosixFileSystem fileSystem;
    NoMessageBox boxes;
    PrivateHostsFile store(fileSystem, paths, boxes);
    HostDatabase database(store, boxes, resolver);
    BareAres bare(TheDns().Server());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < ImportNames; ++i) {
        names.push_back(ImportName(i));
    }
    const std::size_t known = ImportNames - ImportNames / 10;
    RunPairs(
        state,
        [&] {
            const double start = Now();
            std::size_t done = 0;
            const std::vector<std::string> addresses = database.ResolveHosts(
                names, ImportLookupsInFlight, [&](std::size_t count) { done = count; });
            const double time = Now() - start;
            const auto found =
                std::count_if(addresses.begin(), addresses.end(),
                              [](const std::string& address) { return address != "0.0.0.0"; });
            return static_cast<std::size_t>(found) == known && done == names.size() ? time : 0;
        },
        [&] {
            const double start = Now();
            return bare.LookUpAll(names, 32) == known ? Now() - start : 0;
        });
    state.counters["names"] = static_cast<double>(names.size());
}

BENCHMARK(BM_Lookup)->Iterations(201)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportLookups)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("Lookup by the resolver (kept c-ares channel)", "BM_Lookup", 1.5);
    AddPair("Import lookups, 10k names (c-ares, 32 in flight)", "BM_ImportLookups", 1.25);
    return true;
}();

} // namespace
} // namespace velocitor
