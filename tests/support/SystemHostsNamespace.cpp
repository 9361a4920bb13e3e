/*
 * Prepares an /etc tree in a temporary folder, runs commands over it through a helper script, and
 * collects what programs send to a log socket. WriteHosts and Hosts work under ns/etc, and Run
 * passes that same ns folder to the script, so a test writes, runs and then reads back. The socket
 * has a folder of its own: the constructor binds it, Take drains it, and ParseSyslogLine splits
 * one datagram.
 */
#include "support/SystemHostsNamespace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velocitor {

std::string ReadFileBytes(const std::string& path) {
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string SystemHostsNamespace::EtcFile(const std::string& name) const {
    return dir_.File("ns/etc") + (name.empty() ? "" : "/" + name);
}

void SystemHostsNamespace::WriteHosts(const std::string& content) const {
    dir_.Write("ns/etc/hosts", content);
}

std::string SystemHostsNamespace::Hosts() const {
    return ReadFileBytes(EtcFile("hosts"));
}

ProgramRun SystemHostsNamespace::Run(const std::vector<std::string>& options,
                                     const std::vector<std::string>& command,
                                     const std::string& input) const {
    std::vector<std::string> args{VELOCITOR_TEST_SUPPORT_DIR "/system-hosts-namespace"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir_.File("ns"));
    args.push_back("--");
    args.insert(args.end(), command.begin(), command.end());
    return RunProgramWithInput(args, input);
}

SystemLogSocket::SystemLogSocket() : path_(dir_.File("log")) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating null must fit too, hence >=. On this return fd_ stays -1 and the destructor
    // closes nothing.
    if (path_.size() >= sizeof(address.sun_path)) {
        ADD_FAILURE() << "the log socket's path is too long: " << path_;
        return;
    }
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    // Non-blocking, so that Take ends when the queue is empty instead of waiting for another
    // datagram.
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot bind a log socket at " << path_ << ": " << std::strerror(errno);
    }
}

SystemLogSocket::~SystemLogSocket() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::vector<std::string> SystemLogSocket::Take() {
    std::vector<std::string> datagrams;
    std::string buffer(65536, '\0');
    for (;;) {
        const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break; // EAGAIN: nothing more has come
        }
        datagrams.push_back(buffer.substr(0, static_cast<std::size_t>(n)));
    }
    return datagrams;
}

SyslogLine ParseSyslogLine(const std::string& datagram) {
    SyslogLine line;
    const std::size_t close = datagram.find('>');
    // One to three digits put '>' at index 2 to 4; allowing only digits keeps std::stoi from
    // throwing.
    if (datagram.empty() || datagram[0] != '<' || close == std::string::npos || close < 2 ||
        close > 4 || datagram.find_first_not_of("0123456789", 1) != close) {
        return line;
    }
    const int priority = std::stoi(datagram.substr(1, close - 1));
    constexpr std::size_t Timestamp = 16; // "Dec 17 06:58:46 "
    // In "<13>Dec 17 06:58:46 app[7]: hi" close is 3 and the tag starts at 20; 13 gives facility 1
    // and severity 5. In a datagram shorter than tagStart the search finds nothing.
    const std::size_t tagStart = close + 1 + Timestamp;
    const std::size_t colon = datagram.find(": ", tagStart);
    if (colon == std::string::npos) {
        return line;
    }
    line.facility = priority / 8;
    line.severity = priority % 8;
    line.tag = datagram.substr(tagStart, colon - tagStart);
    if (const std::size_t bracket = line.tag.find('['); bracket != std::string::npos) {
        line.tag.resize(bracket);
    }
    line.message = datagram.substr(colon + 2);
    return line;
}

} // namespace velocitor
