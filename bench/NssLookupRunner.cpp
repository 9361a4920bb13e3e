// Times getaddrinfo as a browser asks (AF_UNSPEC, SOCK_STREAM, AI_ADDRCONFIG) inside the mount
// namespace of an NSS row, where /etc/nsswitch.conf, /etc/hosts and the index are the row's,
// so that entering the namespace is not timed.
//
// Each request on standard input is a line "NAME COUNT": NAME is looked up COUNT times, each
// call timed alone. The answer is a line "SECONDS RC ADDRESS": the median call, getaddrinfo's
// result, and the first address it gave ("-" for none). The runner ends at the end of its
// input.

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main() {
    char name[256];
    std::size_t count = 0;
    std::vector<double> times;
    while (std::scanf("%255s %zu", name, &count) == 2 && count > 0) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        times.clear();
        int rc = 0;
        std::string address = "-";
        for (std::size_t i = 0; i < count; ++i) {
            addrinfo* result = nullptr;
            const auto start = std::chrono::steady_clock::now();
            rc = getaddrinfo(name, nullptr, &hints, &result);
            times.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (i == 0 && rc == 0) {
                char text[INET6_ADDRSTRLEN] = "?";
                if (result->ai_family == AF_INET) {
                    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr,
                              text, sizeof text);
                }
                address = text;
            }
            if (result != nullptr) {
                freeaddrinfo(result);
            }
        }
        std::nth_element(times.begin(), times.begin() + static_cast<long>(count / 2), times.end());
        std::printf("%.9f %d %s\n", times[count / 2], rc, address.c_str());
        std::fflush(stdout);
    }
    return 0;
}
