/*
 * Resolves names over a single c-ares channel that lives as long as the object. LookUpAll
 * alternates between starting queries and calling Wait, which polls the channel's sockets and
 * hands them back to c-ares; c-ares then calls Done, which updates the counts in the shared Batch.
 */
#include "BareAres.h"

#include <netdb.h>
#include <poll.h>

#include <cstdlib>

namespace velocitor {

BareAres::BareAres(const std::string& server) {
    // A static local, so the library is initialised once however many channels are created.
    static const int init = ares_library_init(ARES_LIB_INIT_ALL);
    (void)init;
    ares_options options{};
    options.timeout = 1000;
    options.tries = 2;
    char lookups[] = "b";
    options.lookups = lookups;
    if (ares_init_options(&channel_, &options,
                          ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS) != ARES_SUCCESS ||
        ares_set_servers_ports_csv(channel_, server.c_str()) != ARES_SUCCESS) {
        std::abort();
    }
}

BareAres::~BareAres() {
    ares_destroy(channel_);
}

// Handles what the channel's sockets have for it, waiting up to 100 ms.
void BareAres::Wait() {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int mask = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
    pollfd fds[ARES_GETSOCK_MAXNUM];
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        if (ARES_GETSOCK_READABLE(mask, i)) {
            fds[count++] = pollfd{sockets[i], POLLIN, 0};
        }
    }
    ::poll(fds, count, 100);
    for (nfds_t i = 0; i < count; ++i) {
        ares_process_fd(channel_, fds[i].revents != 0 ? fds[i].fd : ARES_SOCKET_BAD,
                        ARES_SOCKET_BAD);
    }
    // Without a readable socket the loop above made no call, so this one still lets c-ares handle
    // expired timeouts.
    if (count == 0) {
        ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    }
}

namespace {

struct Batch {
    std::size_t pending = 0;
    std::size_t found = 0;
};

void Done(void* arg, int status, int, hostent*) {
    auto* batch = static_cast<Batch*>(arg);
    --batch->pending;
    if (status == ARES_SUCCESS) {
        ++batch->found;
    }
}

} // namespace

bool BareAres::LookUp(const std::string& name) {
    return LookUpAll({name}, 1) == 1;
}

std::size_t BareAres::LookUpAll(const std::vector<std::string>& names, std::size_t inFlight) {
    // c-ares holds this local's address, so the function must not return before pending is back at
    // zero.
    Batch batch;
    std::size_t next = 0;
    while (next < names.size() || batch.pending > 0) {
        while (next < names.size() && batch.pending < inFlight) {
            // Counted before the call, because c-ares may run Done before ares_gethostbyname
            // returns.
            ++batch.pending;
            ares_gethostbyname(channel_, names[next++].c_str(), AF_INET, Done, &batch);
        }
        if (batch.pending > 0) {
            Wait();
        }
    }
    return batch.found;
}

} // namespace velocitor
