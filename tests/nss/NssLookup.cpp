// The tests' lookup program, run in the mount namespace of the system file with the test's own
// nsswitch.conf: every query through glibc's interfaces, each answer printed in full, so that
// two runs (hosts: files, hosts: velocitor files) can be compared line by line.
//
// Usage: velocitor_nss_lookup < QUERIES        each line a name, or @ADDRESS for the reverse,
//                                              in the locale of the environment
//        velocitor_nss_lookup --entry-points NAME...
//
// --entry-points calls the module's own entry points (dlopen of libnss_velocitor.so.2, found
// through LD_LIBRARY_PATH) for each name, from several threads at once, and checks what a
// module loaded into every program must keep: errno as it was (ERANGE aside), the answer the
// same in every thread, a short buffer told by ERANGE, and no descriptor left open. It prints
// the status of each name's lookup and "entry points ok", or what went wrong (exit code 1).

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netdb.h>
#include <nss.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string AddressText(int family, const void* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    inet_ntop(family, address, text, sizeof text);
    return text;
}

std::string FamilyName(int family) {
    return family == AF_INET ? "inet" : family == AF_INET6 ? "inet6" : std::to_string(family);
}

std::string Hostent(const hostent* host, int herr) {
    if (host == nullptr) {
        return "none h_errno=" + std::to_string(herr);
    }
    std::ostringstream out;
    out << "name=" << host->h_name << " aliases=[";
    for (char** alias = host->h_aliases; *alias != nullptr; ++alias) {
        out << (alias == host->h_aliases ? "" : " ") << *alias;
    }
    out << "] " << FamilyName(host->h_addrtype) << " length=" << host->h_length << " [";
    for (char** address = host->h_addr_list; *address != nullptr; ++address) {
        out << (address == host->h_addr_list ? "" : " ") << AddressText(host->h_addrtype, *address);
    }
    out << "]";
    return out.str();
}

std::string AddrInfo(const char* name, int family, int socktype, int flags) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = socktype;
    hints.ai_flags = flags;
    addrinfo* result = nullptr;
    errno = 0;
    const int rc = getaddrinfo(name, nullptr, &hints, &result);
    std::ostringstream out;
    out << "rc=" << rc;
    if (rc == EAI_SYSTEM) {
        out << " errno=" << errno;
    }
    for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
        out << " {" << FamilyName(ai->ai_family) << " " << ai->ai_socktype << " " << ai->ai_protocol
            << " ";
        if (ai->ai_family == AF_INET) {
            out << AddressText(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr);
        } else if (ai->ai_family == AF_INET6) {
            out << AddressText(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr);
        }
        if (ai->ai_canonname != nullptr) {
            out << " canon=" << ai->ai_canonname;
        }
        out << "}";
    }
    if (result != nullptr) {
        freeaddrinfo(result);
    }
    return out.str();
}

void LookUpName(const std::string& name) {
    struct Family {
        const char* word;
        int family;
    };
    const Family families[] = {{"unspec", AF_UNSPEC}, {"inet", AF_INET}, {"inet6", AF_INET6}};
    // As browsers ask (any socket type, or stream with AI_ADDRCONFIG), and the flags that make
    // glibc take another path (the canonical name, IPv4 mapped into IPv6).
    struct Flags {
        const char* word;
        int flags;
    };
    const Flags flagSets[] = {{"0", 0},
                              {"addrconfig", AI_ADDRCONFIG},
                              {"canonname", AI_CANONNAME},
                              {"canonname|addrconfig", AI_CANONNAME | AI_ADDRCONFIG},
                              {"v4mapped", AI_V4MAPPED},
                              {"v4mapped|all", AI_V4MAPPED | AI_ALL}};
    std::cout << "== " << name << "\n";
    for (const Family& family : families) {
        for (const Flags& flags : flagSets) {
            for (const int socktype : {0, static_cast<int>(SOCK_STREAM)}) {
                std::cout << "getaddrinfo " << family.word << " " << flags.word << " " << socktype
                          << ": " << AddrInfo(name.c_str(), family.family, socktype, flags.flags)
                          << "\n";
            }
        }
    }
    const hostent* host = gethostbyname(name.c_str());
    std::cout << "gethostbyname: " << Hostent(host, h_errno) << "\n";
    for (const Family& family : {families[1], families[2]}) {
        host = gethostbyname2(name.c_str(), family.family);
        std::cout << "gethostbyname2 " << family.word << ": " << Hostent(host, h_errno) << "\n";
    }
}

void LookUpAddress(const std::string& text) {
    std::cout << "== @" << text << "\n";
    unsigned char address[16];
    if (inet_pton(AF_INET, text.c_str(), address) == 1) {
        const hostent* host = gethostbyaddr(address, 4, AF_INET);
        std::cout << "gethostbyaddr inet: " << Hostent(host, h_errno) << "\n";
        // The same address as IPv6 maps it.
        unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        std::memcpy(mapped + 12, address, 4);
        host = gethostbyaddr(mapped, 16, AF_INET6);
        std::cout << "gethostbyaddr inet6 mapped: " << Hostent(host, h_errno) << "\n";
    } else if (inet_pton(AF_INET6, text.c_str(), address) == 1) {
        const hostent* host = gethostbyaddr(address, 16, AF_INET6);
        std::cout << "gethostbyaddr inet6: " << Hostent(host, h_errno) << "\n";
    } else {
        std::cout << "not an address\n";
    }
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir)) {
            count += entry->d_name[0] != '.';
        }
        closedir(dir);
    }
    return count - 1; // the folder's own
}

using Name4 = nss_status (*)(const char*, gaih_addrtuple**, char*, size_t, int*, int*, int32_t*);

// One call of gethostbyname4_r with a buffer of size bytes: its status and answer as text.
std::string CallName4(Name4 function, const char* name, std::size_t size, std::string& failure) {
    std::vector<char> buffer(size + 1);
    gaih_addrtuple* tuples = nullptr;
    int error = 0;
    int herror = 0;
    errno = EDOM;
    const nss_status status =
        function(name, &tuples, buffer.data(), size, &error, &herror, nullptr);
    const int after = errno;
    std::string answer = "status=" + std::to_string(status);
    if (status == NSS_STATUS_TRYAGAIN) {
        if (error != ERANGE || herror != NETDB_INTERNAL) {
            failure = std::string(name) + ": TRYAGAIN without ERANGE";
        }
        return answer;
    }
    if (after != EDOM) {
        failure = std::string(name) + ": errno changed to " + std::to_string(after);
    }
    if (status != NSS_STATUS_SUCCESS && herror != HOST_NOT_FOUND) {
        failure = std::string(name) + ": h_errno " + std::to_string(herror);
    }
    for (const gaih_addrtuple* tuple = tuples; status == NSS_STATUS_SUCCESS && tuple != nullptr;
         tuple = tuple->next) {
        answer += " " + std::string(tuple->name ? tuple->name : "-") + " " +
                  AddressText(tuple->family, tuple->addr);
    }
    return answer;
}

int EntryPoints(const std::vector<std::string>& names) {
    void* module = dlopen("libnss_velocitor.so.2", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::cout << "cannot load the module: " << dlerror() << "\n";
        return 1;
    }
    const auto name4 = reinterpret_cast<Name4>(dlsym(module, "_nss_velocitor_gethostbyname4_r"));
    if (name4 == nullptr) {
        std::cout << "no gethostbyname4_r\n";
        return 1;
    }
    const int descriptors = OpenDescriptors();
    std::string failure;
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        expected.push_back(CallName4(name4, name.c_str(), 4096, failure));
        std::cout << name << ": " << expected.back() << "\n";
        // Every size up to one that fits: ERANGE, then the same answer.
        for (std::size_t size = 0;; ++size) {
            const std::string answer = CallName4(name4, name.c_str(), size, failure);
            if (answer.rfind("status=" + std::to_string(NSS_STATUS_TRYAGAIN), 0) != 0) {
                if (answer != expected.back()) {
                    failure = name + ": with " + std::to_string(size) + " bytes " + answer;
                }
                break;
            }
        }
    }
    std::atomic<bool> differed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            std::string mine;
            for (int round = 0; round < 200; ++round) {
                for (std::size_t i = 0; i < names.size(); ++i) {
                    if (CallName4(name4, names[i].c_str(), 4096, mine) != expected[i]) {
                        differed = true;
                    }
                }
            }
            if (!mine.empty()) {
                differed = true;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (differed) {
        failure = "an answer differed in a thread";
    }
    if (OpenDescriptors() != descriptors) {
        failure = "descriptors left open: " + std::to_string(OpenDescriptors() - descriptors);
    }
    dlclose(module);
    if (!failure.empty()) {
        std::cout << failure << "\n";
        return 1;
    }
    std::cout << "entry points ok\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // As programs run: in the locale of their environment.
    std::setlocale(LC_ALL, "");
    if (argc > 1 && std::string(argv[1]) == "--entry-points") {
        return EntryPoints(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line[0] == '@') {
            LookUpAddress(line.substr(1));
        } else if (!line.empty()) {
            LookUpName(line);
        }
    }
    return 0;
}
