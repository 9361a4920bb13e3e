// Starts programs on request and times each from its start to its end, so that a program that
// must run somewhere of its own (the hosts helper, in a mount namespace where /etc/hosts is the
// benchmark's file) is timed there without the cost of getting there.
//
// Usage: velocitor_bench_timed_runner --case PROGRAM [ARG...] --floor PROGRAM [ARG...]
//
// Each request on standard input is a line "case N" or "floor N" followed by N bytes, which
// the program gets on its standard input. The answer on standard output is a line
// "SECONDS STATUS M" followed by the M bytes the program wrote on its standard output; STATUS
// is its exit status, or -1 when it did not exit normally. Both programs are started and
// waited for alike: posix_spawn, the input written and closed, the output read to its end,
// waitpid. The runner ends at the end of its input.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Program {
    std::vector<char*> argv;
};

struct Outcome {
    double seconds = 0;
    int status = -1;
    std::string output;
};

Outcome Run(const Program& program, const std::string& input) {
    Outcome outcome;
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.argv[0], &actions, nullptr, program.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return outcome;
    }
    // Both ends at once, so that neither program can block on a full pipe.
    std::size_t written = 0;
    bool inputOpen = true;
    if (input.empty()) {
        close(in[1]);
        inputOpen = false;
    }
    char chunk[65536];
    for (;;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {inputOpen ? in[1] : -1, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (inputOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            if (n < 0 || written == input.size()) {
                close(in[1]);
                inputOpen = false;
            }
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = read(out[0], chunk, sizeof chunk);
            if (n > 0) {
                outcome.output.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    }
    if (inputOpen) {
        close(in[1]);
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool ReadExactly(std::FILE* in, std::string& text, std::size_t size) {
    text.resize(size);
    return std::fread(text.data(), 1, size, in) == size;
}

} // namespace

int main(int argc, char** argv) {
    // A program that ends before it read its input must not end the runner.
    std::signal(SIGPIPE, SIG_IGN);
    Program caseProgram;
    Program floorProgram;
    Program* filling = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--case") == 0) {
            filling = &caseProgram;
        } else if (std::strcmp(argv[i], "--floor") == 0) {
            filling = &floorProgram;
        } else if (filling != nullptr) {
            filling->argv.push_back(argv[i]);
        }
    }
    if (caseProgram.argv.empty() || floorProgram.argv.empty()) {
        std::fprintf(stderr, "usage: %s --case PROGRAM [ARG...] --floor PROGRAM [ARG...]\n",
                     argv[0]);
        return 2;
    }
    caseProgram.argv.push_back(nullptr);
    floorProgram.argv.push_back(nullptr);

    char which[16];
    std::size_t size = 0;
    std::string input;
    while (std::scanf("%15s %zu", which, &size) == 2 && std::getchar() == '\n') {
        if (!ReadExactly(stdin, input, size)) {
            return 1;
        }
        const bool isCase = std::strcmp(which, "case") == 0;
        if (!isCase && std::strcmp(which, "floor") != 0) {
            return 2;
        }
        const Outcome outcome = Run(isCase ? caseProgram : floorProgram, input);
        std::printf("%.9f %d %zu\n", outcome.seconds, outcome.status, outcome.output.size());
        std::fwrite(outcome.output.data(), 1, outcome.output.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}
