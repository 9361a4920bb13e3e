#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velocitor {

struct ProgramResult {
    int exitCode = -1;  // -1 when it could not be started or did not exit normally
    std::string output; // stdout and stderr together
};

struct ProgramRun {
    int exitCode = -1; // -1 when it could not be started, did not exit normally or timed out
    std::string out;
    std::string err;
};

// Runs a program (looked up on PATH) to its end with input as its standard input, and keeps
// its standard output and error apart. After timeoutSeconds it gets SIGTERM, then SIGKILL.
ProgramRun RunProgramWithInput(const std::vector<std::string>& args, const std::string& input,
                               int timeoutSeconds = 60);

// Reads a child's pipe to its end, closes it, and reaps the child; status is waitpid's.
std::string ReadToEndAndReap(int readFd, pid_t pid, int& status);

// Runs a program (looked up on PATH) to its end with stdin from /dev/null.
ProgramResult RunProgram(const std::vector<std::string>& args);

// Starts a program in the background with stdin from /dev/null and stdout and stderr into
// logFile; returns its pid. Throws std::runtime_error when it cannot be started.
pid_t StartProgram(const std::vector<std::string>& args, const std::string& logFile);

// SIGTERM, then SIGKILL after a few seconds, and reaps it. Does nothing for pid <= 0.
void StopProgram(pid_t pid);

} // namespace velocitor
