// The update's signature check of a 20 MB download, against `minisign -V` on the same file,
// signature and key (the process started and waited for).
#include "BenchSupport.h"

#include "platform/MinisignVerifier.h"
#include "support/Minisign.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

// Signs one random file up front, outside the timed parts, then times two checks of it: the
// verifier called in this process and a spawned minisign. Each timed lambda returns its elapsed
// seconds, or 0 when its check fails.
extern char** environ;

namespace velocitor {
namespace {

struct SignedDownload {
    SignedDownload() : key(dir.File("keys")) {
        file = dir.File("Velocitor.exe");
        std::mt19937 random(20);
        std::string content(20u << 20, '\0');
        for (char& c : content) {
            c = static_cast<char>(random());
        }
        // The temporary stream closes at the end of this statement, so the whole content is on
        // disk before Sign reads it.
        std::ofstream(file, std::ios::binary) << content;
        signature = key.Sign(file);
    }
    // Must stay declared before key, whose initializer already calls dir.File.
    TempDir dir;
    MinisignKey key;
    std::string file;
    std::string signature;
};

bool MinisignVerifies(const SignedDownload& d) {
    std::string publicFile = d.dir.File("keys") + "/minisign.pub";
    std::string sigFile = d.file + ".minisig";
    std::string file = d.file;
    const char* argv[] = {"minisign",         "-V",   "-q",         "-p",
                          publicFile.c_str(), "-m",   file.c_str(), "-x",
                          sigFile.c_str(),    nullptr};
    pid_t pid = 0;
    // Returns an error number rather than -1, hence the test against 0; the name is looked up in
    // PATH.
    if (posix_spawnp(&pid, "minisign", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        return false;
    }
    int status = 0;
    // A child ended by a signal has no exit code, so WIFEXITED comes first and such an end counts
    // as failure.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_SignatureCheck(benchmark::State& state) {
    const SignedDownload d;
    const MinisignVerifier verifier(d.key.PublicKey());
    RunPairs(
        state,
        [&] {
            const double start = Now();
            // An empty result means the signature was accepted; the clock is read again only after
            // that.
            return verifier.VerifyFile(d.file, d.signature).empty() ? Now() - start : 0;
        },
        [&] {
            const double start = Now();
            return MinisignVerifies(d) ? Now() - start : 0;
        });
}

BENCHMARK(BM_SignatureCheck)->Iterations(11)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("Signature check, 20 MB (minisign -V)", "BM_SignatureCheck", 1.2);
    return true;
}();

} // namespace
} // namespace velocitor
