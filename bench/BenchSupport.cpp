#include "BenchSupport.h"

#include "core/HostEntry.h"
#include "core/TextList.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velocitor {

// Aborts instead of returning an answer, so a benchmark cannot go on timing after an unexpected
// message.
int NoMessageBox::Show(const std::string& text, int, const std::string&) {
    std::fprintf(stderr, "unexpected message box: %s\n", text.c_str());
    std::abort();
}

std::vector<std::string> RealisticLines(std::size_t count) {
    static const char* const prefixes[] = {"www.", "", "ftp.", "mail.", "news.", "img.", "cdn."};
    static const char* const words[] = {"example", "shop",   "news",  "Daily",  "forum",
                                        "Games",   "photos", "music", "travel", "search",
                                        "weather", "sport",  "bank",  "maps",   "video"};
    static const char* const tlds[] = {".com", ".net", ".org", ".de", ".co.uk", ".nl", ".fr"};
    // The fixed seed gives the same sequence in each run, so runs of one build work on the same
    // lines.
    std::mt19937 random(4711);
    // The header lines count towards the total; a count below their number still returns all of
    // them.
    std::vector<std::string> lines(HeaderLines.begin(), HeaderLines.end());
    while (lines.size() < count) {
        const auto pick = [&random](auto& array) {
            return array[random() % (sizeof array / sizeof array[0])];
        };
        // The first part is 1 to 223 and the last 1 to 254, which keeps out multicast addresses
        // and a last part of 0 or 255.
        std::string address =
            std::to_string(1 + random() % 223) + "." + std::to_string(random() % 256) + "." +
            std::to_string(random() % 256) + "." + std::to_string(1 + random() % 254);
        std::string name = std::string(pick(prefixes)) + pick(words) + pick(words) +
                           std::to_string(lines.size()) + pick(tlds);
        lines.push_back(MakeHostEntry(address, name));
    }
    return lines;
}

std::string CrLfJoin(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

Scene::Scene(std::size_t lineCount) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velocitor-bench-XXXXXX").string();
    // mkdtemp writes the real folder name over the XXXXXX in place, so pattern is the path from
    // here on.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    driveC = pattern;
    std::filesystem::create_directory(driveC + "/WINDOWS");
    hostsFile = driveC + "/WINDOWS/hosts";
    lines = RealisticLines(lineCount);
    // TextList does the sorting, so the sorted file has the order that the list itself gives to
    // these lines.
    TextList sorted(true);
    sorted.AddItems(lines);
    sortedLines = sorted.Items();
    sortedText = CrLfJoin(sortedLines);
    shuffledText = CrLfJoin(lines);
    lastName = std::string(HostNamePart(sortedLines.back()));
    // For 32,767 lines this is index 16383, with 16,383 lines on either side.
    middleName = std::string(HostNamePart(sortedLines[sortedLines.size() / 2]));
    settings.driveC = driveC;
}

Scene::~Scene() {
    std::filesystem::remove_all(driveC);
}

void Scene::WriteHosts(bool sortedFile) const {
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the caller can open it.
    std::ofstream(hostsFile, std::ios::binary | std::ios::trunc)
        << (sortedFile ? sortedText : shuffledText);
}

Scene& TheScene() {
    return SceneOfLines(TextList::MaxItems);
}

Scene& SceneOfLines(std::size_t lineCount) {
    // Owns the scenes until the program exits, so returned references stay valid throughout the
    // run; the destructors then remove the folders.
    static std::map<std::size_t, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& scene = scenes[lineCount];
    if (!scene) {
        scene = std::make_unique<Scene>(lineCount);
    }
    return *scene;
}

BlocklistHosts MakeBlocklistHosts(std::size_t lines) {
    static const char* const machine[] = {
        "127.0.0.1\tlocalhost",
        "127.0.1.1\tbenchhost.example.lan benchhost",
        "",
        "# The following lines are desirable for IPv6 capable hosts",
        "::1     localhost ip6-localhost ip6-loopback",
        "ff02::1 ip6-allnodes",
        "ff02::2 ip6-allrouters",
        "",
        "# Blocklist",
    };
    static const char* const words[] = {"shop",   "news",    "forum", "photos", "music", "travel",
                                        "search", "weather", "sport", "maps",   "video"};
    static const char* const tlds[] = {".com", ".net", ".org", ".de", ".co.uk", ".nl"};
    BlocklistHosts hosts;
    const std::size_t machineLines = sizeof machine / sizeof machine[0];
    // The lines that do not depend on the size: 9 machine lines, 2 block markers and 500 entries
    // make 511. A request for 1,000 lines therefore gets 489 blocklist lines, and one below 511
    // aborts.
    const std::size_t fixed = machineLines + 2 + BlockEntryCount;
    if (lines < fixed) {
        std::abort();
    }
    std::string& text = hosts.text;
    // A blocklist line takes 31 bytes with its line end, so 34 per line leaves room for the longer
    // block entries.
    text.reserve(lines * 34);
    for (const char* line : machine) {
        text.append(line).append("\n");
    }
    for (std::size_t i = 0; i < lines - fixed; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "0.0.0.0 ads-%06zu.example.com\n", i);
        text.append(line);
    }
    // Seeded here regardless of the requested size, so files of different sizes carry the same
    // block entries.
    std::mt19937 random(4711);
    for (std::size_t i = 0; i < BlockEntryCount; ++i) {
        const auto pick = [&random](auto& array) {
            return array[random() % (sizeof array / sizeof array[0])];
        };
        hosts.blockEntries.push_back("10." + std::to_string(random() % 256) + "." +
                                     std::to_string(random() % 256) + "." +
                                     std::to_string(1 + random() % 254) + " www." + pick(words) +
                                     std::to_string(i) + pick(tlds));
    }
    // Lower case only: the block's order (letter case aside) is the order of the bytes.
    std::sort(hosts.blockEntries.begin(), hosts.blockEntries.end());
    text.append("# BEGIN Velocitor\n");
    for (const std::string& entry : hosts.blockEntries) {
        text.append(entry).append("\n");
    }
    text.append("# END Velocitor\n");
    return hosts;
}

// The zero point is arbitrary, so only the difference between two calls has a meaning. Setting the
// system time does not disturb it.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PipedRunner::Start(const char* const argv[]) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        std::abort();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::abort();
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    requests_ = ::fdopen(in[1], "w");
    answers_ = ::fdopen(out[0], "r");
}

void PipedRunner::Stop() {
    if (requests_ == nullptr) {
        return;
    }
    // The runner ends at the end of its input.
    std::fclose(requests_);
    requests_ = nullptr;
    int status = 0;
    if (::waitpid(pid_, &status, 0) < 0) {
        ::kill(pid_, SIGKILL);
    }
    std::fclose(answers_);
    answers_ = nullptr;
}

bool BareAtomicReplace(const std::string& path, const std::string& content) {
    const std::string temp = path + ".bench-tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // A short write counts as a failure; it is not continued.
    bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // ok stands last in these two lines so that fsync and close run even after a failure, and the
    // descriptor is closed either way.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    // The rename has already happened here, so false can also mean that the new content is in
    // place but not confirmed on the disk.
    ok = ::fsync(dir) == 0;
    return ::close(dir) == 0 && ok;
}

namespace {

// Takes a copy because sorting reorders the values. An even count gives the mean of the middle
// two: 3, 1, 2, 10 gives (2 + 3) / 2 = 2.5. An empty list gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Pair {
    std::string title;
    std::string name;
    double goal;
    std::string unit;
};

// A static inside a function is made at first use. Benchmark files call AddPair while their own
// statics are initialised, and the order between files is not fixed, so a plain global might not
// exist yet.
std::vector<Pair>& Pairs() {
    static std::vector<Pair> pairs;
    return pairs;
}

struct Growth {
    std::string title;
    std::string from;
    std::string to;
    double inputFactor;
};

// Made at first use for the same reason as Pairs.
std::vector<Growth>& Growths() {
    static std::vector<Growth> growths;
    return growths;
}

struct Difference {
    std::string title;
    std::string name;
    double most;
    std::string unit;
};

std::vector<Difference>& Differences() {
    static std::vector<Difference> differences;
    return differences;
}

// The console output, then each case against its floor.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows, such as the mean over repetitions, are left out; only the measured
            // runs themselves enter the table.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                if (run.error_occurred) {
                    errors_[run.benchmark_name()] = run.error_message;
                }
                continue;
            }
            // A benchmark that does not go through RunPairs lacks these counters and gets 0 for
            // them.
            const auto counter = [&run](const char* name) {
                const auto found = run.counters.find(name);
                return found == run.counters.end() ? 0.0 : found->second.value;
            };
            // Built from function and argument only, because the full name also carries suffixes
            // such as /iterations:7/real_time and would not match the names given to AddPair.
            const std::string name = run.run_name.function_name +
                                     (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            results_[name] = {counter("case"), counter("floor"), counter("ratio"),
                              counter("pairs")};
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-46s %13s %13s %7s %6s  %s\n", "case against its floor (medians)", "case",
                    "floor", "ratio", "pairs", "goal");
        for (const Pair& pair : Pairs()) {
            const auto found = results_.find(pair.name);
            if (found == results_.end()) {
                std::printf("%-46s not run\n", pair.title.c_str());
                continue;
            }
            const Result& r = found->second;
            std::string goal = "-";
            if (pair.goal > 0) {
                char text[32];
                std::snprintf(text, sizeof text, "%.2fx %s", pair.goal,
                              r.ratio <= pair.goal ? "met" : "MISSED");
                goal = text;
            }
            std::printf("%-46s %10.3f %-2s %10.3f %-2s %6.2fx %6.0f  %s\n", pair.title.c_str(),
                        r.caseValue, pair.unit.c_str(), r.floorValue, pair.unit.c_str(), r.ratio,
                        r.pairs, goal.c_str());
        }
        for (const Growth& growth : Growths()) {
            const auto from = results_.find(growth.from);
            const auto to = results_.find(growth.to);
            if (from == results_.end() || to == results_.end() || from->second.caseValue <= 0 ||
                from->second.floorValue <= 0 || from->second.ratio <= 0) {
                continue;
            }
            const Result& a = from->second;
            const Result& b = to->second;
            const double caseGrowth = b.caseValue / a.caseValue;
            std::printf("%-46s case %5.2fx, floor %5.2fx, ratio %5.2fx; input %5.2fx  %s\n",
                        growth.title.c_str(), caseGrowth, b.floorValue / a.floorValue,
                        b.ratio / a.ratio, growth.inputFactor,
                        caseGrowth <= growth.inputFactor ? "linear or better"
                                                         : "WORSE THAN LINEAR");
        }
        for (const Difference& difference : Differences()) {
            const auto found = results_.find(difference.name);
            if (found == results_.end() || found->second.floorValue <= 0) {
                continue;
            }
            const double more = found->second.caseValue - found->second.floorValue;
            std::printf("%-46s case - floor %7.3f %s; aim at most %.3f %s  %s\n",
                        difference.title.c_str(), more, difference.unit.c_str(), difference.most,
                        difference.unit.c_str(), more <= difference.most ? "met" : "MISSED");
        }
        std::fflush(stdout);
    }

private:
    struct Result {
        double caseValue, floorValue, ratio, pairs;
    };
    std::map<std::string, Result> results_;
    std::map<std::string, std::string> errors_;
};

} // namespace

void RunPairs(benchmark::State& state, const Measure& measureCase, const Measure& measureFloor,
              double shownPerUnit) {
    std::vector<double> cases, floors, ratios;
    bool caseFirst = true;
    for (auto _ : state) {
        double c = 0;
        double f = 0;
        if (caseFirst) {
            c = measureCase();
            f = measureFloor();
        } else {
            f = measureFloor();
            c = measureCase();
        }
        // Swapping the order spreads any advantage of running first or second over both sides.
        caseFirst = !caseFirst;
        // Measurements report failure as 0, which would also spoil the ratio. The loop has to be
        // left after SkipWithError.
        if (c <= 0 || f <= 0) {
            state.SkipWithError("a measurement failed");
            break;
        }
        cases.push_back(c);
        floors.push_back(f);
        ratios.push_back(c / f);
    }
    state.counters["case"] = Median(cases) * shownPerUnit;
    state.counters["floor"] = Median(floors) * shownPerUnit;
    // The median of the ratios is not the ratio of the medians. Cases 2, 4, 9 with floors 1, 4, 3
    // give ratios 2, 1, 3 and a median of 2, whereas the medians 4 and 3 would give 1.33. Pairing
    // this way lets a slow moment that hits both halves of a pair largely cancel out.
    state.counters["ratio"] = Median(ratios);
    state.counters["pairs"] = static_cast<double>(ratios.size());
}

// benchmarkName must equal the name that ReportRuns builds, or the row prints as not run.
void AddPair(const std::string& title, const std::string& benchmarkName, double goal,
             const char* unit) {
    Pairs().push_back({title, benchmarkName, goal, unit});
}

void AddGrowth(const std::string& title, const std::string& fromName, const std::string& toName,
               double inputFactor) {
    Growths().push_back({title, fromName, toName, inputFactor});
}

void AddDifference(const std::string& title, const std::string& benchmarkName, double most,
                   const char* unit) {
    Differences().push_back({title, benchmarkName, most, unit});
}

} // namespace velocitor

namespace velocitor {

namespace {

// Empty until the Xvfb constructor fills it; BenchDisplay hands out a reference to this same
// string.
std::string& DisplayName() {
    static std::string name;
    return name;
}

// Xvfb on a display number it picks itself, reachable only through its local socket; ended by
// its pid when the run ends.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) {
            std::abort();
        }
        // The pipe is made without close-on-exec, so the child inherits the write end under this
        // same number.
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(),     "-nolisten", "tcp",
                              "-screen", "0",          "1280x1024x24", "-noreset",  nullptr};
        if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            std::fprintf(stderr, "Xvfb could not be started\n");
            std::abort();
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        // Xvfb writes its display number and a newline once it is ready, so this read also waits
        // for the start: "99" becomes ":99". As the parent's write end is closed by now, an Xvfb
        // that exits early ends the loop with an empty number instead of blocking it.
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            std::abort();
        }
        DisplayName() = ":" + number;
    }
    ~Xvfb() {
        ::kill(pid_, SIGTERM);
        // Waiting after the signal makes sure the server has ended and leaves no zombie process.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

private:
    pid_t pid_ = 0;
};

class PaintSeen : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            seen = true;
        }
        // False passes the event on, so the window still paints itself.
        return false;
    }
};

} // namespace

const std::string& BenchDisplay() {
    return DisplayName();
}

void SyncWithX() {
    // Null when Qt does not run on X11, which is why main selects the xcb platform.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        std::abort();
    }
    xcb_connection_t* connection = x11->connection();
    // The server handles a connection's requests in order, so a reply to this one means the
    // earlier ones are done. The answer itself is unused, but xcb allocates it and the caller must
    // free it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void ShowAndWaitForFirstPaint(QWidget& window) {
    PaintSeen paint;
    window.installEventFilter(&paint);
    window.show();
    const double deadline = Now() + 10;
    while (!paint.seen && Now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    window.removeEventFilter(&paint);
    if (!paint.seen) {
        std::fprintf(stderr, "the window was never painted\n");
        std::abort();
    }
    SyncWithX();
}

} // namespace velocitor

int main(int argc, char** argv) {
    // The windows are shown on a real X server of the run's own.
    velocitor::Xvfb xvfb;
    qputenv("DISPLAY", QByteArray::fromStdString(velocitor::BenchDisplay()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt wants a private runtime folder; the started probes inherit it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::string runtime = (std::filesystem::temp_directory_path() /
                               ("velocitor-bench-runtime-" + std::to_string(getuid())))
                                  .string();
        // An existing folder is no error, so later runs of the same user use it again.
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
    // Qt reads the environment variables in this constructor, so they must be set above. Being
    // declared after xvfb, app is destroyed first and closes its connection while the server still
    // runs.
    QApplication app(argc, argv);
    // Takes the benchmark library's own options out of argv, so whatever is left is reported as
    // unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    velocitor::PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
