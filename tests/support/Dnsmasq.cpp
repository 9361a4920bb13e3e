/*
 * Runs a real dnsmasq on a loopback port for the tests and speaks just enough DNS over UDP to
 * check it. Records go into a hosts file in a temporary folder; dnsmasq reads it at the start and
 * again on SIGHUP. The constructor and each change of records return only once the server's own
 * answers match, so a test can look names up at once. Changes depend on the process started by the
 * constructor, whose id is kept until it is stopped. A second, silent server is a bound socket
 * that nobody reads.
 */
#include "support/Dnsmasq.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velocitor {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A UDP socket bound on 127.0.0.1 and a port the system picked.
int BindLoopbackUdp(int& port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    }
    // The port stays 0, which makes the system pick a free one; getsockname then tells which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        // close() may overwrite errno, so it is saved first.
        int error = errno;
        close(fd);
        throw std::runtime_error("bind: " + std::string(std::strerror(error)));
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// Builds a question for one A record: a header of 12 bytes, then the name as labels with their
// lengths. "a.test" becomes 1 "a" 4 "test" 0. Empty labels are skipped, so a dot at the end
// changes nothing. Labels must fit the format's limit of 63 bytes.
std::string EncodeQuery(uint16_t id, const std::string& name) {
    std::string packet;
    auto put16 = [&packet](uint16_t value) {
        packet += static_cast<char>(value >> 8);
        packet += static_cast<char>(value & 0xff);
    };
    put16(id);
    put16(0x0100); // standard query, recursion desired
    put16(1);      // one question
    put16(0);
    put16(0);
    put16(0);
    size_t start = 0;
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos) {
            dot = name.size();
        }
        if (dot > start) {
            packet += static_cast<char>(dot - start);
            packet += name.substr(start, dot - start);
        }
        start = dot + 1;
    }
    packet += '\0';
    put16(1); // A
    put16(1); // IN
    return packet;
}

// The first A record of a reply, or "" when there is none.
std::optional<std::string> DecodeReply(const unsigned char* data, size_t size, uint16_t id) {
    auto get16 = [data](size_t at) { return static_cast<uint16_t>(data[at] << 8 | data[at + 1]); };
    // The size is tested first because get16 does not check bounds. A datagram with another id or
    // without the response bit is not the answer to this query, and nullopt lets the caller go on
    // waiting.
    if (size < 12 || get16(0) != id || !(data[2] & 0x80)) {
        return std::nullopt;
    }
    int questions = get16(4);
    int answers = get16(6);
    size_t at = 12;
    auto skipName = [&]() {
        while (at < size) {
            unsigned char length = data[at];
            if (length == 0) {
                ++at;
                return;
            }
            // Two high bits set mark a compression pointer. It takes two bytes and ends the name,
            // so there is no need to follow it.
            if ((length & 0xc0) == 0xc0) {
                at += 2;
                return;
            }
            at += 1 + length;
        }
    };
    for (int i = 0; i < questions; ++i) {
        skipName();
        // Type and class of the question, two bytes each.
        at += 4;
    }
    for (int i = 0; i < answers && at < size; ++i) {
        skipName();
        // After its name a record has 10 fixed bytes: type 2, class 2, time to live 4, data length
        // 2. That is why the length is read at offset 8.
        if (at + 10 > size) {
            break;
        }
        uint16_t type = get16(at);
        uint16_t length = get16(at + 8);
        at += 10;
        if (type == 1 && length == 4 && at + 4 <= size) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, data + at, text, sizeof text);
            return std::string(text);
        }
        // Records of other types, such as a CNAME ahead of the address, are stepped over.
        at += length;
    }
    return std::string();
}

} // namespace

// Sends the question once and tells three outcomes apart: nullopt when no valid reply came in
// time, "" when the server answered without an address, else the address.
std::optional<std::string> Dnsmasq::Query(int port, const std::string& name, int timeoutMs) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<uint16_t>(port));
    auto id = static_cast<uint16_t>(Clock::now().time_since_epoch().count());
    std::string query = EncodeQuery(id, name);
    std::optional<std::string> result;
    if (sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&server),
               sizeof server) == static_cast<ssize_t>(query.size())) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!result && Clock::now() < deadline) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd pfd{fd, POLLIN, 0};
            // The time left was rounded down to whole milliseconds; one more keeps the last
            // fraction from becoming a busy loop with a timeout of 0. Timeouts and interrupted
            // calls go back to the check of the deadline.
            if (poll(&pfd, 1, static_cast<int>(left.count()) + 1) <= 0) {
                continue;
            }
            unsigned char reply[1500];
            ssize_t size = recv(fd, reply, sizeof reply, 0);
            if (size > 0) {
                result = DecodeReply(reply, static_cast<size_t>(size), id);
            }
        }
    }
    close(fd);
    return result;
}

Dnsmasq::Dnsmasq(std::initializer_list<Records::value_type> records) : records_(records) {
    // dnsmasq may run as another user when started by root: let it read its file.
    chmod(dir_.Path().c_str(), 0755);
    // The file must be there before the start, when dnsmasq first reads it.
    WriteRecords();
    // The port is free when picked but may be taken before dnsmasq binds it: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (TryStart()) {
            try {
                WaitUntilServed();
            } catch (...) {
                // The destructor does not run for an object whose constructor throws, so the
                // process has to be stopped here.
                Stop();
                throw;
            }
            return;
        }
    }
    // The folder and its log go with this object: put the log into the message.
    std::ifstream log(dir_.File("dnsmasq.log"));
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    throw std::runtime_error("dnsmasq did not start:\n" + text);
}

Dnsmasq::~Dnsmasq() {
    Stop();
}

// Makes one attempt on a newly picked port. False means that dnsmasq exited or stayed silent for 5
// seconds, and another attempt may help; when it cannot be started at all, this throws and ends
// the attempts.
bool Dnsmasq::TryStart() {
    int probe = BindLoopbackUdp(port_);
    // The socket served only to find a free port and must be closed before dnsmasq can bind the
    // same one.
    close(probe);

    // The options keep the machine's own configuration, hosts file and resolvers out, so answers
    // come from the records alone and unknown names are not forwarded.
    std::vector<std::string> args = {"dnsmasq",
                                     "--no-daemon",
                                     "--conf-file=/dev/null",
                                     "--port=" + std::to_string(port_),
                                     "--listen-address=127.0.0.1",
                                     "--bind-interfaces",
                                     "--no-resolv",
                                     "--no-hosts",
                                     "--local=/#/",
                                     "--addn-hosts=" + dir_.File("hosts")};
    // These pointers lead into the strings of args, which must stay unchanged until the process is
    // started.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    std::string log = dir_.File("dnsmasq.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Standard error follows standard output into the log, so this has to come after the log is
    // opened. The log is opened for appending, which keeps the output of earlier attempts.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int error = posix_spawnp(&pid_, "dnsmasq", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start dnsmasq: " + std::string(std::strerror(error)));
    }

    auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1; // exited: most likely the port was taken
            return false;
        }
        // Any reply will do, even one without an address: it shows that the server is listening.
        if (Query(port_, "velocitor-probe.invalid", 200)) {
            return true;
        }
    }
    Stop();
    return false;
}

void Dnsmasq::WriteRecords() const {
    std::string content;
    for (const auto& [name, address] : records_) {
        content += address + " " + name + "\n";
    }
    // Replace the file in one step so that dnsmasq never reads half of it.
    std::string temporary = dir_.Write("hosts.new", content);
    // Permissions are set before the rename, so the file is readable by dnsmasq from the moment it
    // has its final name.
    chmod(temporary.c_str(), 0644);
    std::filesystem::rename(temporary, dir_.File("hosts"));
}

void Dnsmasq::WaitUntilServed() const {
    auto deadline = Clock::now() + 5s;
    auto served = [this] {
        for (const auto& [name, address] : records_) {
            // A query that timed out gives nullopt, which differs from every address and so counts
            // as not served yet.
            if (Query(port_, name) != address) {
                return false;
            }
        }
        for (const auto& [name, address] : removed_) {
            // A removed name must be answered with "no address"; silence does not prove that it is
            // gone.
            if (Query(port_, name) != std::string()) {
                return false;
            }
        }
        return true;
    };
    while (!served()) {
        if (Clock::now() >= deadline) {
            throw std::runtime_error("dnsmasq does not serve the new records");
        }
        std::this_thread::sleep_for(20ms);
    }
}

void Dnsmasq::SetRecords(Records records) {
    // Compares with the old records before they are replaced, to learn which names must disappear.
    for (const auto& [name, address] : records_) {
        if (!records.count(name)) {
            removed_[name] = address;
        }
    }
    for (const auto& [name, address] : records) {
        // Names can be left over in removed_ when an earlier change threw while waiting. One that
        // is back in the new records must not be expected to vanish.
        removed_.erase(name);
    }
    records_ = std::move(records);
    WriteRecords();
    // SIGHUP makes dnsmasq drop its cache and read the hosts file again, so the new file has to be
    // in place by now.
    kill(pid_, SIGHUP);
    WaitUntilServed();
    removed_.clear();
}

void Dnsmasq::SetRecord(const std::string& name, const std::string& address) {
    // Edits a copy, because SetRecords needs the old records for its comparison.
    Records records = records_;
    records[name] = address;
    SetRecords(std::move(records));
}

void Dnsmasq::RemoveRecord(const std::string& name) {
    Records records = records_;
    records.erase(name);
    SetRecords(std::move(records));
}

void Dnsmasq::Stop() {
    // To kill(), 0 and -1 stand for whole groups of processes, so such a value must not get
    // through. This also makes a second call harmless.
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    auto deadline = Clock::now() + 3s;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            // SIGKILL cannot be ignored, so this wait may block; it collects the process and
            // leaves no zombie.
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
}

DeadDnsServer::DeadDnsServer() {
    // The socket stays bound but is never read. Queries to the port therefore go unanswered and
    // run into the client's timeout, where a closed port could be reported as unreachable at once.
    socket_ = BindLoopbackUdp(port_);
}

DeadDnsServer::~DeadDnsServer() {
    close(socket_);
}

} // namespace velocitor
