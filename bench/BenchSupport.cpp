#include "BenchSupport.h"

#include "core/HostEntry.h"
#include "core/TextList.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <unistd.h>

namespace velocitor {

int NoMessageBox::Show(const std::string& text, int, const std::string&) {
    std::fprintf(stderr, "unexpected message box: %s\n", text.c_str());
    std::abort();
}

std::vector<std::string> RealisticLines() {
    static const char* const prefixes[] = {"www.", "", "ftp.", "mail.", "news.", "img.", "cdn."};
    static const char* const words[] = {"example", "shop",   "news",  "Daily",  "forum",
                                        "Games",   "photos", "music", "travel", "search",
                                        "weather", "sport",  "bank",  "maps",   "video"};
    static const char* const tlds[] = {".com", ".net", ".org", ".de", ".co.uk", ".nl", ".fr"};
    std::mt19937 random(4711);
    std::vector<std::string> lines(HeaderLines.begin(), HeaderLines.end());
    while (lines.size() < static_cast<std::size_t>(TextList::MaxItems)) {
        const auto pick = [&random](auto& array) {
            return array[random() % (sizeof array / sizeof array[0])];
        };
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

Scene::Scene() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velocitor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    driveC = pattern;
    std::filesystem::create_directory(driveC + "/WINDOWS");
    hostsFile = driveC + "/WINDOWS/hosts";
    lines = RealisticLines();
    TextList sorted(true);
    sorted.AddItems(lines);
    sortedLines = sorted.Items();
    sortedText = CrLfJoin(sortedLines);
    shuffledText = CrLfJoin(lines);
    lastName = std::string(HostNamePart(sortedLines.back()));
    middleName = std::string(HostNamePart(sortedLines[sortedLines.size() / 2]));
    settings.driveC = driveC;
}

Scene::~Scene() {
    std::filesystem::remove_all(driveC);
}

void Scene::WriteHosts(bool sortedFile) const {
    std::ofstream(hostsFile, std::ios::binary | std::ios::trunc)
        << (sortedFile ? sortedText : shuffledText);
}

Scene& TheScene() {
    static Scene scene;
    return scene;
}

namespace {

struct Ratio {
    std::string title;
    std::string caseRun;
    std::string floorRun;
    double goal;
};

std::vector<Ratio>& Ratios() {
    static std::vector<Ratio> ratios;
    return ratios;
}

// The console output, then each case against its floor.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With --benchmark_repetitions the median of the repetitions stands for the case.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) {
                continue;
            }
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                seconds_[name] = seconds;
                medians_.insert(name);
            } else if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
                seconds_[name] = seconds;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %12s %12s %7s %6s\n", "case against its floor", "case", "floor",
                    "ratio", "goal");
        for (const Ratio& ratio : Ratios()) {
            const auto found = seconds_.find(ratio.caseRun);
            const auto floor = seconds_.find(ratio.floorRun);
            if (found == seconds_.end() || floor == seconds_.end()) {
                continue;
            }
            const double value = found->second / floor->second;
            std::string goal = "-";
            if (ratio.goal > 0) {
                char text[32];
                std::snprintf(text, sizeof text, "%.1fx %s", ratio.goal,
                              value <= ratio.goal ? "met" : "MISSED");
                goal = text;
            }
            std::printf("%-44s %9.3f ms %9.3f ms %6.2fx %s\n", ratio.title.c_str(),
                        found->second * 1e3, floor->second * 1e3, value, goal.c_str());
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
};

} // namespace

void AddRatio(const std::string& title, const std::string& caseRun, const std::string& floorRun,
              double goal) {
    Ratios().push_back({title, caseRun, floorRun, goal});
}

} // namespace velocitor

int main(int argc, char** argv) {
    // The windows are measured off screen unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt wants a private runtime folder; the started probes inherit it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::string runtime = (std::filesystem::temp_directory_path() /
                               ("velocitor-bench-runtime-" + std::to_string(getuid())))
                                  .string();
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    velocitor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
