#include "platform/AresResolver.h"

#include "platform/BlockedWait.h"
#include "platform/DnsServer.h"
#include "text/HostText.h"

#include <algorithm>
#include <ares.h>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>

namespace velocitor {

namespace {

using Clock = std::chrono::steady_clock;

bool InitLibrary() {
    static std::once_flag once;
    static int status = ARES_SUCCESS;
    std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
    return status == ARES_SUCCESS;
}

struct Answer {
    bool done = false;
    std::optional<std::string> address;
    // A server said the name has no address (as opposed to no server answering at all).
    bool answered = false;
};

void OnHost(void* arg, int status, int /*timeouts*/, hostent* host) {
    auto* answer = static_cast<Answer*>(arg);
    answer->done = true;
    answer->answered = !AresStatusMeansNoAnswer(status);
    if (status != ARES_SUCCESS || !host || host->h_addrtype != AF_INET || !host->h_addr_list ||
        !host->h_addr_list[0]) {
        return;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, host->h_addr_list[0], text, sizeof text)) {
        answer->address = text;
    }
}

// Puts the configured servers into the channel. False when any of them could not be set:
// the lookup must then fail rather than go to the system's servers that c-ares started with.
bool SetServers(ares_channel channel, const std::vector<std::string>& servers) {
    std::vector<ares_addr_port_node> nodes(servers.size());
    for (size_t i = 0; i < servers.size(); ++i) {
        auto server = ParseDnsServer(servers[i]);
        if (!server) {
            return false;
        }
        ares_addr_port_node& node = nodes[i];
        node.next = i + 1 < servers.size() ? &nodes[i + 1] : nullptr;
        node.family = server->ipv6 ? AF_INET6 : AF_INET;
        void* dest = server->ipv6 ? static_cast<void*>(&node.addr.addr6)
                                  : static_cast<void*>(&node.addr.addr4);
        if (inet_pton(node.family, server->address.c_str(), dest) != 1) {
            return false;
        }
        node.udp_port = server->port;
        node.tcp_port = server->port;
    }
    if (nodes.empty() || ares_set_servers_ports(channel, nodes.data()) != ARES_SUCCESS) {
        return false;
    }
    // Check what the channel really holds.
    ares_addr_port_node* set = nullptr;
    if (ares_get_servers_ports(channel, &set) != ARES_SUCCESS) {
        return false;
    }
    size_t count = 0;
    for (auto* node = set; node; node = node->next) {
        ++count;
    }
    ares_free_data(set);
    return count == servers.size();
}

// Waits up to maxWait (less when c-ares has a time-out due sooner) for the channel's sockets
// and hands c-ares what came, or its time-outs. False when poll failed.
bool RunOnce(ares_channel channel, Clock::duration maxWait) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    int mask = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    pollfd fds[ARES_GETSOCK_MAXNUM];
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        short events = 0;
        if (ARES_GETSOCK_READABLE(mask, i)) {
            events |= POLLIN;
        }
        if (ARES_GETSOCK_WRITABLE(mask, i)) {
            events |= POLLOUT;
        }
        if (events) {
            fds[count++] = pollfd{sockets[i], events, 0};
        }
    }
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        std::max<Clock::duration>(maxWait, Clock::duration::zero()));
    timeval maxTimeval{static_cast<time_t>(left.count() / 1000000),
                       static_cast<suseconds_t>(left.count() % 1000000)};
    timeval wait{};
    timeval* next = ares_timeout(channel, &maxTimeval, &wait);
    int waitMs = static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);
    int ready = poll(fds, count, waitMs);
    if (ready < 0 && errno != EINTR) {
        return false;
    }
    bool handled = false;
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        bool readable = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
        bool writable = fds[i].revents & POLLOUT;
        ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD,
                        writable ? fds[i].fd : ARES_SOCKET_BAD);
        handled = true;
    }
    if (!handled) {
        ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD); // time-outs
    }
    return true;
}

// Runs the channel until the answer arrives or the deadline passes.
void Wait(ares_channel channel, const Answer& answer, Clock::time_point deadline,
          IBlockedWait& blockedWait) {
    while (!answer.done) {
        auto now = Clock::now();
        if (now >= deadline) {
            ares_cancel(channel); // calls back with ARES_ECANCELLED
            return;
        }
        // Inside a busy step the windows repaint between short waits.
        const bool yield = blockedWait.Active();
        Clock::duration maxWait = deadline - now;
        if (yield) {
            maxWait =
                std::min<Clock::duration>(maxWait, std::chrono::milliseconds(BlockedWaitSliceMs));
        }
        if (!RunOnce(channel, maxWait)) {
            ares_cancel(channel);
            return;
        }
        if (yield && !answer.done) {
            blockedWait.Yield();
        }
    }
}

// "localhost" and every name under ".localhost" (RFC 6761), any letter case, with or without
// the final dot.
bool IsLocalhostName(std::string_view name) {
    if (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    constexpr std::string_view localhost = "localhost";
    if (name.size() < localhost.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - localhost.size());
    for (std::size_t i = 0; i < localhost.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != localhost[i]) {
            return false;
        }
    }
    return name.size() == localhost.size() || name[name.size() - localhost.size() - 1] == '.';
}

// Changes whenever the system's resolver configuration is written.
std::string SystemConfigStamp() {
    std::string stamp;
    for (const char* file : {"/etc/resolv.conf", "/etc/nsswitch.conf"}) {
        struct stat info {};
        if (::stat(file, &info) == 0) {
            stamp += std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
                     std::to_string(info.st_mtim.tv_nsec) + ";";
        }
        stamp += "|";
    }
    return stamp;
}

} // namespace

bool AresStatusMeansNoAnswer(int status) {
    switch (status) {
    case ARES_ETIMEOUT:     // no reply in time
    case ARES_ECANCELLED:   // our own deadline ended the query: a time-out too
    case ARES_EREFUSED:     // the server refused the query
    case ARES_ECONNREFUSED: // the server could not be reached
    case ARES_ESERVFAIL:    // the server failed to answer
        return true;
    default:
        // An answer (ARES_SUCCESS), no such name or no address (ARES_ENOTFOUND, ARES_ENODATA),
        // a name that cannot be asked for (ARES_EBADNAME, given without asking anyone), and
        // every other result: the lookup failed, whatever the servers would have said.
        return false;
    }
}

AresResolver::AresResolver(const Settings& settings, IBlockedWait& blockedWait)
    : blockedWait_(blockedWait), servers_(settings.dnsServers),
      systemServers_(settings.dnsServers.empty() && !settings.dnsServersSet),
      timeoutMs_(settings.dnsTimeoutMs > 0 ? settings.dnsTimeoutMs : 2000) {}

AresResolver::~AresResolver() {
    if (channel_ != nullptr) {
        ares_destroy(channel_);
    }
}

ares_channel AresResolver::MakeChannel() const {
    // Two tries per server; c-ares doubles the time-out on the second round, so one third
    // of the budget per first try lets both rounds of one server fit in the budget.
    ares_options options{};
    options.timeout = std::max(50, timeoutMs_ / 3);
    options.tries = 2;
    char lookups[] = "b";
    options.lookups = lookups;
    int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS;

    ares_channel channel = nullptr;
    if (ares_init_options(&channel, &options, mask) != ARES_SUCCESS) {
        return nullptr;
    }
    if (!systemServers_ && !SetServers(channel, servers_)) {
        ares_destroy(channel);
        return nullptr;
    }
    return channel;
}

ares_channel AresResolver::Channel() {
    if (systemServers_) {
        // c-ares reads the system's servers only when a channel is made.
        std::string stamp = SystemConfigStamp();
        if (channel_ != nullptr && stamp != systemConfigStamp_) {
            ares_destroy(channel_);
            channel_ = nullptr;
        }
        systemConfigStamp_ = std::move(stamp);
    }
    if (channel_ == nullptr) {
        channel_ = MakeChannel();
    }
    return channel_;
}

void AresResolver::Lookup() {
    // Each lookup keeps its own name and address: a lookup started while this one waits
    // (from an event handled meanwhile) sets both, and must not hand its answer to this one.
    const std::string name = hostName_;
    const std::string before = hostAddress_;
    bool answered = false;
    const std::optional<std::string> address = LookUp(name, answered);
    hostName_ = name;
    hostAddress_ = address.value_or(before);
    noAnswer_ = !address && !answered;
}

ares_channel AresResolver::TakeChannel() {
    // A lookup started while another one waits gets a channel of its own, so that neither
    // cancels the other.
    if (inLookup_) {
        return MakeChannel();
    }
    ares_channel channel = Channel();
    inLookup_ = channel != nullptr;
    return channel;
}

void AresResolver::GiveBack(ares_channel channel) {
    if (channel == channel_) {
        inLookup_ = false;
    } else {
        ares_destroy(channel);
    }
}

std::optional<std::string> AresResolver::LookUp(const std::string& name, bool& answered) {
    answered = true;
    if (IsDottedQuad(name)) {
        return name;
    }
    if (IsLocalhostName(name)) {
        return std::string("127.0.0.1");
    }
    if (name.empty()) {
        return std::nullopt;
    }
    answered = false;
    if ((servers_.empty() && !systemServers_) || !InitLibrary()) {
        return std::nullopt;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    ares_channel channel = TakeChannel();
    if (channel == nullptr) {
        return std::nullopt;
    }
    Answer answer;
    ares_gethostbyname(channel, name.c_str(), AF_INET, OnHost, &answer);
    Wait(channel, answer, deadline, blockedWait_);
    GiveBack(channel);
    answered = answer.answered;
    return answer.address;
}

std::vector<std::string> AresResolver::LookupMany(const std::vector<std::string>& names,
                                                  int inFlight, const BatchProgress& progress) {
    return LookupEach(names, inFlight, progress, nullptr).addresses;
}

IResolver::BatchAnswers AresResolver::LookupEach(const std::vector<std::string>& names,
                                                 int inFlight, const BatchProgress& progress,
                                                 bool (*stopRequested)()) {
    const std::size_t limit = static_cast<std::size_t>(std::max(1, inFlight));
    const std::string failed(UnresolvedAddress); // what ResolveHost gives for a failed lookup
    BatchAnswers batch;
    std::vector<std::string>& addresses = batch.addresses;
    addresses.assign(names.size(), failed);
    // Until a name's answer says otherwise (or it needs nobody to answer), nobody answered it.
    std::vector<bool>& noAnswer = batch.noAnswer;
    noAnswer.assign(names.size(), true);
    std::vector<bool> ended(names.size(), false);
    // Each query's own answer; the channel writes into it until the query ends, so it lives
    // (and does not move) until the channel holds none of them.
    std::vector<Answer> answers(names.size());
    std::vector<Clock::time_point> deadlines(names.size());
    std::vector<std::size_t> flying; // asked, not yet ended
    const bool canAsk = !(servers_.empty() && !systemServers_) && InitLibrary();
    ares_channel channel = nullptr;
    bool channelTaken = false;
    bool abandoned = false; // a query ended by its deadline may still be in the channel
    std::size_t next = 0;
    std::size_t done = 0;
    if (progress) {
        progress(0);
    }
    auto lastYield = Clock::now();
    while (done < names.size()) {
        // The queries that ended leave the flight (their answer came, or their time ran
        // out), and their places are taken before the next wait: a place left empty until
        // the wait after would keep fewer queries in flight than asked for.
        const auto endedAt = Clock::now();
        std::erase_if(flying, [&](std::size_t i) {
            if (answers[i].done || endedAt >= deadlines[i]) {
                abandoned = abandoned || !answers[i].done;
                if (answers[i].done && answers[i].address) {
                    addresses[i] = *answers[i].address;
                }
                noAnswer[i] = !answers[i].done || (!answers[i].address && !answers[i].answered);
                ended[i] = true;
                return true;
            }
            return false;
        });
        while (next < names.size() && flying.size() < limit) {
            const std::size_t i = next++;
            const std::string& name = names[i];
            if (IsDottedQuad(name)) {
                addresses[i] = name;
                noAnswer[i] = false;
                ended[i] = true;
                continue;
            }
            if (IsLocalhostName(name)) {
                addresses[i] = "127.0.0.1";
                noAnswer[i] = false;
                ended[i] = true;
                continue;
            }
            if (!channelTaken && canAsk && !name.empty()) {
                channel = TakeChannel();
                channelTaken = true;
            }
            if (name.empty() || channel == nullptr) {
                // An empty name is no question to ask anyone: it failed, and was not unanswered.
                noAnswer[i] = !name.empty();
                ended[i] = true;
                continue;
            }
            deadlines[i] = Clock::now() + std::chrono::milliseconds(timeoutMs_);
            flying.push_back(i);
            ares_gethostbyname(channel, name.c_str(), AF_INET, OnHost, &answers[i]);
        }
        const std::size_t before = done;
        while (done < names.size() && ended[done]) {
            ++done;
        }
        if (done != before && progress) {
            progress(done);
        }
        if (flying.empty()) {
            continue;
        }
        if (stopRequested != nullptr && stopRequested()) {
            batch.stopped = true;
            break;
        }
        const auto now = Clock::now();
        Clock::time_point soonest = Clock::time_point::max();
        for (const std::size_t i : flying) {
            soonest = std::min(soonest, deadlines[i]);
        }
        // Inside a busy step the windows repaint between short waits.
        const bool yield = blockedWait_.Active();
        Clock::duration maxWait = soonest - now;
        if (yield) {
            const auto slice = std::chrono::milliseconds(BlockedWaitSliceMs);
            maxWait = std::min<Clock::duration>(maxWait, lastYield + slice - now);
        }
        if (!RunOnce(channel, maxWait)) {
            if (progress) {
                progress(names.size()); // the rest failed
            }
            break;
        }
        if (yield && Clock::now() - lastYield >= std::chrono::milliseconds(BlockedWaitSliceMs)) {
            blockedWait_.Yield();
            lastYield = Clock::now();
        }
    }
    if (channel != nullptr) {
        if (abandoned || !flying.empty()) {
            ares_cancel(channel); // their callbacks run now, while their answers still live
        }
        GiveBack(channel);
    }
    return batch;
}

} // namespace velocitor
