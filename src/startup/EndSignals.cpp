#include "startup/EndSignals.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velocitor {

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT};

volatile std::sig_atomic_t noted = 0;
int routeSocket[2] = {-1, -1};

void OnNote(int signal) {
    noted = signal;
}

void OnRoute(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(routeSocket[1], &byte, 1);
}

void Catch(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    for (const int end : EndSignals) {
        sigaction(end, &action, nullptr);
    }
}

} // namespace

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void NoteEndSignals() {
    // No SA_RESTART: a wait (a lock, a lookup) returns with EINTR and sees the note.
    Catch(OnNote, 0);
}

int EndSignalNoted() {
    return noted;
}

int RouteEndSignalsToSocket() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, routeSocket) != 0) {
        return -1;
    }
    Catch(OnRoute, SA_RESTART);
    return routeSocket[0];
}

void TakeEndSignal(int socket) {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(socket, &byte, 1);
}

} // namespace velocitor
