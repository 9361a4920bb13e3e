// The system's hosts file at blocklist scale (1,000, 32,767 and 170,000 lines with Velocitor's
// block of 500 entries): the hosts helper's one set, run as the built program on /etc/hosts
// in a mount namespace of its own, and the final apply of a Verify All in process, as root
// makes it. Both against the durable rewrite of the same file.
#include "BenchSupport.h"
#include "DurableRewrite.h"

#include "core/HostDatabase.h"
#include "core/HostEntry.h"
#include "core/VerifyRun.h"
#include "hostsblock/HostsBlock.h"
#include "platform/BlockedWait.h"
#include "platform/LockedHostsEditor.h"
#include "platform/PosixFileSystem.h"
#include "platform/WindowsPaths.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace velocitor {
namespace {

std::string MakeTempFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// velocitor_bench_timed_runner in the tests' mount namespace, where /etc/hosts is the file
// given: it starts the hosts helper (the case) and the floor program on request and times
// them there, so that entering the namespace is paid once for the whole row.
class NamespaceRunner {
public:
    explicit NamespaceRunner(const std::string& hostsContent)
        : folder_(MakeTempFolder("velocitor-bench-ns")) {
        std::filesystem::create_directories(folder_ + "/ns/etc");
        std::ofstream(HostsFile(), std::ios::binary) << hostsContent;
        const std::string ns = folder_ + "/ns";
        const char* argv[] = {VELOCITOR_TEST_SUPPORT_DIR "/system-hosts-namespace",
                              ns.c_str(),
                              "--",
                              VELOCITOR_TIMED_RUNNER,
                              "--case",
                              VELOCITOR_HOSTS_HELPER,
                              "--floor",
                              VELOCITOR_DURABLE_REWRITE,
                              "/etc/hosts",
                              nullptr};
        runner_.Start(argv);
    }
    ~NamespaceRunner() {
        // The runner ends at the end of its input, and the namespace with it.
        runner_.Stop();
        std::filesystem::remove_all(folder_);
    }
    NamespaceRunner(const NamespaceRunner&) = delete;
    NamespaceRunner& operator=(const NamespaceRunner&) = delete;

    // /etc/hosts of the namespace, seen from here.
    std::string HostsFile() const { return folder_ + "/ns/etc/hosts"; }

    struct Outcome {
        double seconds = 0; // 0: the runner did not answer
        int status = -1;
        std::string output;
    };
    Outcome Run(bool isCase, const std::string& input) {
        Outcome outcome;
        std::fprintf(runner_.Requests(), "%s %zu\n", isCase ? "case" : "floor", input.size());
        std::fwrite(input.data(), 1, input.size(), runner_.Requests());
        std::fflush(runner_.Requests());
        std::size_t size = 0;
        if (std::fscanf(runner_.Answers(), "%lf %d %zu", &outcome.seconds, &outcome.status,
                        &size) != 3 ||
            std::fgetc(runner_.Answers()) != '\n') {
            outcome.seconds = 0;
            return outcome;
        }
        outcome.output.resize(size);
        if (std::fread(outcome.output.data(), 1, size, runner_.Answers()) != size) {
            outcome.seconds = 0;
        }
        return outcome;
    }

private:
    std::string folder_;
    PipedRunner runner_;
};

// The address of a block entry with its first part swapped between "10." and "11.": the same
// length, so that the file keeps its size from change to change.
std::string OtherAddress(std::string_view address) {
    std::string other(address);
    other[1] = other[1] == '0' ? '1' : '0';
    return other;
}

// The hosts helper, the built program as pkexec starts it, applying one set to /etc/hosts
// (the name's address going back and forth), against a program that reads the file and
// rewrites it durably; both started and waited for by the same runner in the namespace.
void BM_HelperSet(benchmark::State& state) {
    const BlocklistHosts hosts = MakeBlocklistHosts(static_cast<std::size_t>(state.range(0)));
    const std::string& entry = hosts.blockEntries[BlockEntryCount / 2];
    const std::string name(HostNamePart(entry));
    const std::string addresses[] = {OtherAddress(AddressPart(entry)),
                                     std::string(AddressPart(entry))};
    NamespaceRunner runner(hosts.text);
    int round = 0;
    std::string failure;
    RunPairs(
        state,
        [&] {
            const std::string& address = addresses[round++ % 2];
            const NamespaceRunner::Outcome run =
                runner.Run(true, FormatBlockEdits({HostEdit::Set(name, address)}));
            if (run.seconds == 0) {
                failure = "no namespace of its own for /etc/hosts (it needs root; the reason is "
                          "above)";
                return 0.0;
            }
            // The helper answers with the block as written.
            if (run.status != HelperWritten ||
                run.output.find("\n" + std::string(HelperEntryReply) + address + " " + name +
                                "\n") == std::string::npos) {
                failure = "the helper did not set the name: status " + std::to_string(run.status) +
                          ", " + run.output.substr(0, 200);
                return 0.0;
            }
            return run.seconds;
        },
        [&] {
            const NamespaceRunner::Outcome run = runner.Run(false, {});
            return run.status == 0 ? run.seconds : 0.0;
        });
    const std::string after = ReadAll(runner.HostsFile());
    if (!failure.empty()) {
        // RunPairs has already named the row failed: the reason goes beside it.
        std::fprintf(stderr, "%s\n", failure.c_str());
        state.SkipWithError(failure.c_str());
    } else if (after.size() != hosts.text.size() ||
               after.compare(0, after.find("# BEGIN Velocitor"), hosts.text, 0,
                             hosts.text.find("# BEGIN Velocitor")) != 0) {
        state.SkipWithError("the lines outside the block changed");
    }
}

// Velocitor's block of a system file at blocklist scale, loaded and edited in process as root
// edits it (the locked edit of the hosts helper).
struct SystemDatabase {
    explicit SystemDatabase(const BlocklistHosts& hosts)
        : folder(MakeTempFolder("velocitor-bench-system")), file(folder + "/hosts"),
          settings(WithDriveC(folder)), paths(settings), editor(file, NoBlockedWait()),
          store(MakeHostsStore(fs, paths, boxes, paths.ToWindows(file), &editor)),
          db(*store, boxes, resolver) {
        std::ofstream(file, std::ios::binary) << hosts.text;
        db.LoadHostDatabase();
    }
    ~SystemDatabase() { std::filesystem::remove_all(folder); }
    SystemDatabase(const SystemDatabase&) = delete;
    SystemDatabase& operator=(const SystemDatabase&) = delete;

    static Settings WithDriveC(const std::string& folder) {
        Settings settings;
        settings.driveC = folder;
        return settings;
    }

    std::string folder;
    std::string file;
    Settings settings;
    WindowsPaths paths;
    PosixFileSystem fs;
    NoMessageBox boxes;
    NoResolver resolver;
    LockedHostsEditor editor;
    std::unique_ptr<IHostsStore> store;
    HostDatabase db;
};

// The end of a Verify All that found a new address for each of the 500 entries: Finish, which
// applies them to the file as 500 replaces in one step, against the durable rewrite of a copy
// of the file beside it (the case's own file must stay the one it last wrote).
void BM_VerifyApply(benchmark::State& state) {
    const BlocklistHosts hosts = MakeBlocklistHosts(static_cast<std::size_t>(state.range(0)));
    SystemDatabase d(hosts);
    const std::string floorFile = d.folder + "/floor/hosts";
    std::filesystem::create_directory(d.folder + "/floor");
    std::ofstream(floorFile, std::ios::binary) << hosts.text;
    std::string floorBuffer;
    VerifyRun run(d.db);
    std::string failure;
    RunPairs(
        state,
        [&] {
            // The run itself, up to its last entry, is not timed.
            if (!run.Start()) {
                failure = "the run did not start";
                return 0.0;
            }
            int verified = 0;
            while (run.NextEntryIndex() != -1) {
                const VerifyRun::Entry entry = run.TakeNextEntry();
                run.Record(entry, OtherAddress(entry.stored));
                ++verified;
            }
            struct stat before {};
            ::stat(d.file.c_str(), &before);
            const double start = Now();
            const bool finished = run.Finish();
            const double time = Now() - start;
            struct stat after {};
            ::stat(d.file.c_str(), &after);
            // Every entry got a new address: the file was replaced.
            if (!finished || verified != static_cast<int>(BlockEntryCount) ||
                after.st_ino == before.st_ino) {
                failure = "the run did not apply its 500 results";
                return 0.0;
            }
            return time;
        },
        [&] {
            const double start = Now();
            return DurableRewrite(floorFile, floorBuffer) ? Now() - start : 0.0;
        });
    if (!failure.empty()) {
        // RunPairs has already named the row failed: the reason goes beside it.
        std::fprintf(stderr, "%s\n", failure.c_str());
        state.SkipWithError(failure.c_str());
        return;
    }
    const std::string after = ReadAll(d.file);
    const std::string begin = "# BEGIN Velocitor";
    if (d.db.Hosts().ListCount() != static_cast<int>(BlockEntryCount) ||
        after.compare(0, after.find(begin), hosts.text, 0, hosts.text.find(begin)) != 0) {
        state.SkipWithError("the block or the lines outside it came out wrong");
    }
}

constexpr double LinesFactor = 170000.0 / 32767.0;

BENCHMARK(BM_HelperSet)
    ->Arg(1000)
    ->Arg(32767)
    ->Arg(170000)
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_VerifyApply)
    ->Arg(1000)
    ->Arg(32767)
    ->Arg(170000)
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("Helper's one set, 1,000 lines", "BM_HelperSet/1000", 1.5);
    AddPair("Helper's one set, 32,767 lines", "BM_HelperSet/32767", 1.5);
    AddPair("Helper's one set, 170,000 lines", "BM_HelperSet/170000", 1.5);
    AddPair("Verify All's apply of 500, 1,000 lines", "BM_VerifyApply/1000", 1.5);
    AddPair("Verify All's apply of 500, 32,767 lines", "BM_VerifyApply/32767", 1.5);
    AddPair("Verify All's apply of 500, 170,000 lines", "BM_VerifyApply/170000", 1.5);
    AddGrowth("Helper's one set, 32,767 to 170,000", "BM_HelperSet/32767", "BM_HelperSet/170000",
              LinesFactor);
    AddGrowth("Verify All's apply, 32,767 to 170,000", "BM_VerifyApply/32767",
              "BM_VerifyApply/170000", LinesFactor);
    return true;
}();

} // namespace
} // namespace velocitor
