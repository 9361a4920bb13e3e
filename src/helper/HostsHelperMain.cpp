// velocitor-hosts-helper: the only part of Velocitor that runs as root, started through pkexec
// once polkit allowed it. It reads a list of edits on standard input and applies them to
// Velocitor's block of /etc/hosts, and to nothing else: the file is a constant, and no
// argument or variable of the environment can name another.

#include "hostsblock/HostsBlock.h"
#include "hostsblock/HostsFileEdit.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* HostsPath = "/etc/hosts";

int Fail(int code, const std::string& why) {
    std::fprintf(stderr, "velocitor-hosts-helper: %s\n", why.c_str());
    return code;
}

// Reads fd to its end into a buffer sized once, or to one byte past limit (which the caller
// refuses). The buffer is left unfilled: only the pages that the input reaches are touched,
// where zeroing the whole bound would cost more than the rest of a small edit.
bool ReadBounded(int fd, std::size_t limit, std::unique_ptr<char[]>& buffer, std::size_t& size) {
    buffer.reset(new char[limit + 1]);
    size = 0;
    while (size < limit + 1) {
        const ssize_t n = read(fd, buffer.get() + size, limit + 1 - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char**) {
    umask(022);
    clearenv();
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    // The caller may be gone by the time we answer; the file is written all the same.
    std::signal(SIGPIPE, SIG_IGN);

    if (argc != 1) {
        return Fail(velocitor::HelperRefused,
                    "It takes no arguments; it reads its edits on standard input");
    }
    std::unique_ptr<char[]> input;
    std::size_t inputSize = 0;
    if (!ReadBounded(STDIN_FILENO, velocitor::MaxEditInputBytes, input, inputSize)) {
        return Fail(velocitor::HelperRefused,
                    std::string("Cannot read the edits: ") + std::strerror(errno));
    }
    const velocitor::ParsedBlockEdits parsed =
        velocitor::ParseBlockEdits(std::string_view(input.get(), inputSize));
    if (!parsed.error.empty()) {
        return Fail(velocitor::HelperRefused, "The edits were refused. " + parsed.error);
    }
    input.reset();

    const velocitor::HostsFileEdit edit = velocitor::EditHostsFile(HostsPath, parsed.edits);
    if (edit.code != velocitor::HelperWritten) {
        return Fail(edit.code, edit.reason);
    }
    std::string replies;
    for (const std::string& name : edit.block.outside) {
        replies.append(velocitor::HelperOutsideReply).append(name).append("\n");
    }
    for (const std::string& name : edit.block.missing) {
        replies.append(velocitor::HelperMissingReply).append(name).append("\n");
    }
    for (const std::string& line : edit.block.lines) {
        replies.append(velocitor::HelperEntryReply).append(line).append("\n");
    }
    WriteAll(STDOUT_FILENO, replies);
    return velocitor::HelperWritten;
}
