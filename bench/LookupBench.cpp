// Lookups against a dnsmasq on loopback: the resolver against c-ares on a kept channel.
#include "BenchSupport.h"

#include "platform/AresResolver.h"
#include "support/Dnsmasq.h"

#include <ares.h>
#include <benchmark/benchmark.h>
#include <netdb.h>
#include <poll.h>

#include <memory>
#include <string>

namespace velocitor {
namespace {

Dnsmasq& TheDns() {
    static Dnsmasq dns({{"bench.test", "10.20.30.40"}});
    return dns;
}

ares_channel MakeChannel() {
    static const int init = ares_library_init(ARES_LIB_INIT_ALL);
    (void)init;
    ares_options options{};
    options.timeout = 1000;
    options.tries = 2;
    char lookups[] = "b";
    options.lookups = lookups;
    ares_channel channel = nullptr;
    ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS);
    const std::string servers = TheDns().Server();
    ares_set_servers_ports_csv(channel, servers.c_str());
    return channel;
}

// One A lookup on the channel, waited for with poll: the least any c-ares lookup costs.
bool LookUp(ares_channel channel, const char* name) {
    bool done = false;
    bool found = false;
    struct Result {
        bool* done;
        bool* found;
    } result{&done, &found};
    ares_gethostbyname(
        channel, name, AF_INET,
        [](void* arg, int status, int, hostent*) {
            auto* r = static_cast<Result*>(arg);
            *r->done = true;
            *r->found = status == ARES_SUCCESS;
        },
        &result);
    while (!done) {
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int mask = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        pollfd fds[ARES_GETSOCK_MAXNUM];
        nfds_t count = 0;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            if (ARES_GETSOCK_READABLE(mask, i)) {
                fds[count++] = pollfd{sockets[i], POLLIN, 0};
            }
        }
        poll(fds, count, 100);
        for (nfds_t i = 0; i < count; ++i) {
            ares_process_fd(channel, fds[i].revents ? fds[i].fd : ARES_SOCKET_BAD, ARES_SOCKET_BAD);
        }
        if (count == 0) {
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
        }
    }
    return found;
}

void BM_FloorLookupKeptChannel(benchmark::State& state) {
    ares_channel channel = MakeChannel();
    for (auto _ : state) {
        if (!LookUp(channel, "bench.test")) {
            state.SkipWithError("no answer");
        }
    }
    ares_destroy(channel);
}

void BM_LookupNewChannelEach(benchmark::State& state) {
    for (auto _ : state) {
        ares_channel channel = MakeChannel();
        if (!LookUp(channel, "bench.test")) {
            state.SkipWithError("no answer");
        }
        ares_destroy(channel);
    }
}

void BM_ResolverLookup(benchmark::State& state) {
    Settings settings;
    settings.dnsServers = {TheDns().Server()};
    AresResolver resolver(settings);
    for (auto _ : state) {
        resolver.SetHostAddress("0.0.0.0");
        resolver.SetHostName("bench.test");
        resolver.Lookup();
        if (resolver.HostAddress() != "10.20.30.40") {
            state.SkipWithError("wrong answer");
        }
    }
}

BENCHMARK(BM_FloorLookupKeptChannel)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LookupNewChannelEach)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ResolverLookup)->Unit(benchmark::kMicrosecond)->UseRealTime();

[[maybe_unused]] const bool ratios = [] {
    AddRatio("Lookup by the resolver", "BM_ResolverLookup", "BM_FloorLookupKeptChannel");
    AddRatio("Lookup, new channel each (for comparison)", "BM_LookupNewChannelEach",
             "BM_FloorLookupKeptChannel");
    return true;
}();

} // namespace
} // namespace velocitor
