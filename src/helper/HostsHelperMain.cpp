// velocitor-hosts-helper: the only part of Velocitor that runs as root, started through pkexec
// once polkit allowed it. It reads a list of edits on standard input and applies them to
// Velocitor's block of /etc/hosts, and to nothing else: the file is a constant, and no
// argument or variable of the environment can name another; the block's index for the NSS
// module follows in /var/cache/velocitor. Each run leaves one line in the system log
// (authpriv): who asked, what, and what came of it.

#include "hostsblock/HostsBlock.h"
#include "hostsblock/HostsFileEdit.h"
#include "hostsblock/HostsIndex.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* HostsPath = "/etc/hosts";
// The log line names this many edits and counts the rest.
constexpr std::size_t LoggedEdits = 3;
// A reason longer than this (a link's long target) is cut in the log line.
constexpr std::size_t LoggedReasonBytes = 512;

// Who asked: the user pkexec ran us for, else (run directly) our real user.
std::string Caller(const char* pkexecUid) {
    if (pkexecUid == nullptr) {
        return "uid " + std::to_string(getuid()) + " (not through pkexec)";
    }
    const std::string text = pkexecUid;
    const bool number = !text.empty() && text.size() <= 10 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (!number) {
        return "uid " + std::to_string(getuid()) + " (PKEXEC_UID is not a number)";
    }
    return "uid " + text;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "2 edits (set a.example 10.0.0.1, delete b.example)", the first few only when there are
// more, so that the line stays short for the longest list.
std::string SummarizeEdits(const std::vector<velocitor::HostEdit>& edits) {
    std::string text = Plural(edits.size(), "edit", "edits");
    if (edits.empty()) {
        return text;
    }
    // The helper's own input format, its lines joined and its end line left out.
    const std::vector<velocitor::HostEdit> first(
        edits.begin(),
        edits.begin() + static_cast<std::ptrdiff_t>(std::min(edits.size(), LoggedEdits)));
    std::string named = velocitor::FormatBlockEdits(first);
    named.resize(named.size() - velocitor::EditListEnd.size() - 2);
    for (std::size_t lf; (lf = named.find('\n')) != std::string::npos;) {
        named.replace(lf, 1, ", ");
    }
    text.append(" (").append(named);
    if (edits.size() > LoggedEdits) {
        text.append(" and ").append(std::to_string(edits.size() - LoggedEdits)).append(" more");
    }
    return text.append(")");
}

// Nothing but printable ASCII reaches the log, and a reason stays bounded.
std::string LogSafe(const std::string& text, std::size_t limit) {
    std::string safe = text.substr(0, limit);
    for (char& c : safe) {
        if (c < ' ' || c > '~') {
            c = '?';
        }
    }
    return safe.size() < text.size() ? safe + "..." : safe;
}

class RunLog {
public:
    explicit RunLog(std::string caller) : caller_(std::move(caller)) {
        openlog("velocitor-hosts-helper", LOG_PID, LOG_AUTHPRIV);
    }

    // told: what the caller reads before why.
    int Refused(const std::string& why, const std::string& told = "") {
        Write(LOG_WARNING, caller_ + ": refused: " + LogSafe(why, LoggedReasonBytes));
        return Fail(velocitor::HelperRefused, told + why);
    }

    int Failed(const std::vector<velocitor::HostEdit>& edits,
               const velocitor::HostsFileEdit& edit) {
        const char* result = edit.code == velocitor::HelperUnreadable ? "not read" : "not written";
        Write(LOG_ERR, caller_ + ": " + SummarizeEdits(edits) + ": " + result + ": " +
                           LogSafe(edit.reason, LoggedReasonBytes));
        return Fail(edit.code, edit.reason);
    }

    void Written(const std::vector<velocitor::HostEdit>& edits,
                 const velocitor::BlockEditResult& block, const std::string& indexError) {
        std::string line = caller_ + ": " + SummarizeEdits(edits) + ": " +
                           (block.changed ? "written" : "nothing to change");
        if (!block.outside.empty()) {
            line.append(", ").append(Plural(block.outside.size(), "name stands", "names stand") +
                                     " outside the block");
        }
        if (!block.missing.empty()) {
            // Only deletes, disables and enables miss a name: say "change" once a switch is
            // among the edits.
            const bool deletes =
                std::none_of(edits.begin(), edits.end(), [](const velocitor::HostEdit& edit) {
                    return edit.kind == velocitor::HostEdit::Kind::Disable ||
                           edit.kind == velocitor::HostEdit::Kind::Enable;
                });
            line.append(", ").append(
                Plural(block.missing.size(), deletes ? "name to delete was" : "name to change was",
                       deletes ? "names to delete were" : "names to change were") +
                " not stored");
        }
        if (!indexError.empty()) {
            line.append(", the index not written: ").append(LogSafe(indexError, LoggedReasonBytes));
        }
        Write(LOG_NOTICE, line);
    }

private:
    static int Fail(int code, const std::string& why) {
        std::fprintf(stderr, "velocitor-hosts-helper: %s\n", why.c_str());
        return code;
    }

    static void Write(int severity, const std::string& line) {
        syslog(severity, "%s", line.c_str());
        closelog();
    }

    std::string caller_;
};

// Reads fd to its end into a buffer sized once, or to one byte past limit (which the caller
// refuses). The buffer is left unfilled: only the pages that the input reaches are touched,
// where zeroing the whole bound would cost more than the rest of a small edit.
bool ReadBounded(int fd, std::size_t limit, std::unique_ptr<char[]>& buffer, std::size_t& size) {
    buffer.reset(new char[limit + 1]);
    return velocitor::ReadAll(fd, buffer.get(), limit + 1, size);
}

} // namespace

int main(int argc, char**) {
    umask(022);
    // pkexec's word for who ran it, read before the environment goes.
    RunLog log(Caller(std::getenv("PKEXEC_UID")));
    clearenv();
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    // The caller may be gone by the time we answer; the file is written all the same.
    std::signal(SIGPIPE, SIG_IGN);

    if (argc != 1) {
        return log.Refused("It takes no arguments; it reads its edits on standard input");
    }
    std::unique_ptr<char[]> input;
    std::size_t inputSize = 0;
    if (!ReadBounded(STDIN_FILENO, velocitor::MaxEditInputBytes, input, inputSize)) {
        return log.Refused(std::string("Cannot read the edits: ") + std::strerror(errno));
    }
    const velocitor::ParsedBlockEdits parsed =
        velocitor::ParseBlockEdits(std::string_view(input.get(), inputSize));
    if (!parsed.error.empty()) {
        // The parser's reason names the line, never its bytes.
        return log.Refused(parsed.error, "The edits were refused. ");
    }
    input.reset();

    const velocitor::HostsFileEdit edit = velocitor::EditHostsFile(
        HostsPath, parsed.edits, {}, std::string(velocitor::SystemHostsIndexFolder));
    if (edit.code != velocitor::HelperWritten) {
        return log.Failed(parsed.edits, edit);
    }
    log.Written(parsed.edits, edit.block, edit.indexError);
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
    velocitor::WriteAll(STDOUT_FILENO, replies);
    return velocitor::HelperWritten;
}
