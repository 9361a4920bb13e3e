// The importers at full scale: a browser's bookmark export, a Favorites tree of .url files,
// and the duplicate pass on as many names as a list holds. Each case runs beside its floor.
#include "BenchSupport.h"

#include "core/FavoritesScan.h"
#include "core/ImportRules.h"
#include "core/TextFile.h"
#include "core/TextList.h"
#include "platform/PosixFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace velocitor {
namespace {

std::string MakeTempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velocitor-import-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

std::string HostName(std::mt19937& random, std::size_t n) {
    static const char* const prefixes[] = {"www.", "", "blog.", "docs.", "shop.", "m."};
    static const char* const words[] = {"example", "news", "forum", "photos", "music",
                                        "travel",  "maps", "video", "Daily",  "search"};
    static const char* const tlds[] = {".com", ".net", ".org", ".de", ".co.uk", ".io"};
    return std::string(prefixes[random() % 6]) + words[random() % 10] + std::to_string(n) +
           words[random() % 10] + tlds[random() % 6];
}

std::string IconData(std::mt19937& random) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string icon = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9h";
    const std::size_t size = 600 + random() % 2400;
    for (std::size_t i = 0; i < size; ++i) {
        icon += alphabet[random() % 64];
    }
    return icon + "==";
}

// A bookmark export of 20,000 lines: 8,000 links (half of them to hosts linked before),
// most with an icon, in nested folders, with separators and descriptions between them.
struct BookmarkScene {
    BookmarkScene() : folder(MakeTempFolder()), file(folder + "/bookmarks.html") {
        std::mt19937 random(1234);
        std::vector<std::string> lines = {
            "<!DOCTYPE NETSCAPE-Bookmark-file-1>",
            "<!-- This is an automatically generated file.",
            "     It will be read and overwritten.",
            "     DO NOT EDIT! -->",
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">",
            "<TITLE>Bookmarks</TITLE>",
            "<H1>Bookmarks Menu</H1>",
            "<DL><p>"};
        std::vector<std::string> hosts;
        int links = 0;
        int depth = 1;
        while (lines.size() < 20000) {
            const std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
            const auto roll = random() % 100;
            if (links < 8000 && roll < 45) {
                std::string host;
                if (links % 2 == 1 && !hosts.empty()) {
                    host = hosts[random() % hosts.size()];
                } else {
                    host = HostName(random, hosts.size());
                    hosts.push_back(host);
                }
                std::string line = indent + "<DT><A HREF=\"https://" + host + "/path/" +
                                   std::to_string(links) + "?ref=bookmarks\" ADD_DATE=\"" +
                                   std::to_string(1600000000 + links) + "\" LAST_MODIFIED=\"" +
                                   std::to_string(1700000000 + links) + "\"";
                if (random() % 4 != 0) {
                    line += " ICON=\"" + IconData(random) + "\"";
                }
                lines.push_back(line + ">Link " + std::to_string(links) + "</A>");
                ++links;
            } else if (roll < 50 && depth < 8) {
                lines.push_back(
                    indent +
                    "<DT><H3 ADD_DATE=\"1600000000\" LAST_MODIFIED=\"1700000000\">Folder</H3>");
                lines.push_back(indent + "<DL><p>");
                ++depth;
            } else if (roll < 55 && depth > 1) {
                --depth;
                lines.push_back(std::string(static_cast<std::size_t>(depth) * 4, ' ') + "</DL><p>");
            } else if (roll < 60) {
                lines.push_back(indent + "<HR>");
            } else {
                lines.push_back(indent + "<DD>A few words about it, see http://example.com/about");
            }
        }
        if (links < 8000) {
            std::fprintf(stderr, "the export holds only %d links\n", links);
            std::abort();
        }
        std::ofstream out(file, std::ios::binary);
        for (const auto& line : lines) {
            out << line << "\n";
        }
        linkCount = links;
    }
    ~BookmarkScene() { std::filesystem::remove_all(folder); }
    std::string folder;
    std::string file;
    int linkCount = 0;
};

BookmarkScene& Bookmarks() {
    static BookmarkScene scene;
    return scene;
}

// 20,000 .url files in 1,000 nested folders.
struct FavoritesScene {
    FavoritesScene() : folder(MakeTempFolder() + "/Favorites") {
        std::mt19937 random(99);
        std::vector<std::string> folders{folder};
        while (folders.size() < 1000) {
            const std::string& parent = folders[random() % folders.size()];
            folders.push_back(parent + "/Folder " + std::to_string(folders.size()));
        }
        for (const auto& f : folders) {
            std::filesystem::create_directories(f);
        }
        for (int i = 0; i < 20000; ++i) {
            const std::string host = HostName(random, static_cast<std::size_t>(random() % 10000));
            std::ofstream(folders[random() % folders.size()] + "/Link " + std::to_string(i) +
                              ".url",
                          std::ios::binary)
                << "[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,11\r\n"
                   "[InternetShortcut]\r\nIDList=\r\nURL=https://"
                << host << "/page/" << i << "\r\nIconFile=https://" << host
                << "/favicon.ico\r\nIconIndex=1\r\nHotKey=0\r\n";
        }
    }
    ~FavoritesScene() { std::filesystem::remove_all(std::filesystem::path(folder).parent_path()); }
    std::string folder;
};

FavoritesScene& Favorites() {
    static FavoritesScene scene;
    return scene;
}

TextList EmptyDatabase() {
    TextList hosts(true);
    hosts.AddItem("# Velocitor IP Database. DO NOT MODIFY!");
    hosts.AddItem("# You may cause Velocitor to fail parsing this file!");
    hosts.AddItem("127.0.0.1 localhost");
    return hosts;
}

// Taking the names out of a bookmark export (read, split, take the names, drop the repeats)
// against reading the file and splitting it into lines.
void BM_BookmarkNames(benchmark::State& state) {
    const std::string& file = Bookmarks().file;
    PosixFileSystem fs;
    const TextList hosts = EmptyDatabase();
    std::size_t count = 0;
    RunPairs(
        state,
        [&] {
            const double start = Now();
            const std::optional<std::string> text = fs.ReadFile(file);
            const std::vector<std::string_view> lines = SplitLines(*text);
            std::vector<std::string> names = NewBookmarkNames(lines, StoredHostNames(hosts));
            RemoveDuplicates(names);
            count = names.size();
            return Now() - start;
        },
        [&] {
            const double start = Now();
            std::FILE* in = std::fopen(file.c_str(), "rb");
            std::string text(std::filesystem::file_size(file), '\0');
            text.resize(std::fread(text.data(), 1, text.size(), in));
            std::fclose(in);
            std::vector<std::string> lines;
            std::size_t begin = 0;
            for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos;
                 begin = end + 1) {
                lines.emplace_back(text, begin, end - begin);
            }
            benchmark::DoNotOptimize(lines.data());
            return Now() - start;
        });
    state.counters["names"] = static_cast<double>(count);
}

// The Favorites scan as the import makes it (the folder walk, reading each file, taking the
// names out, dropping the repeats) against a bare recursive walk that reads every .url file.
void BM_FavoritesScan(benchmark::State& state) {
    const std::string& folder = Favorites().folder;
    PosixFileSystem fs;
    const TextList hosts = EmptyDatabase();
    std::size_t files = 0;
    std::size_t walked = 0;
    RunPairs(
        state,
        [&] {
            const double start = Now();
            TextList fileList(false);
            ScanFavoritesFolder(fs, WithTrailingSlash(folder), fileList);
            const StoredHostNames stored(hosts);
            std::vector<std::string> names;
            for (const std::string& path : fileList.Items()) {
                if (const std::optional<std::string> content = fs.ReadFile(path)) {
                    AddNewShortcutNames(*content, stored, names);
                }
            }
            RemoveDuplicates(names);
            files = fileList.Items().size();
            return Now() - start;
        },
        [&] {
            const double start = Now();
            walked = 0;
            std::string content;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                if (entry.is_regular_file() && entry.path().extension() == ".url") {
                    std::FILE* in = std::fopen(entry.path().c_str(), "rb");
                    char buffer[4096];
                    content.clear();
                    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
                        content.append(buffer, n);
                    }
                    std::fclose(in);
                    benchmark::DoNotOptimize(content.data());
                    ++walked;
                }
            }
            return Now() - start;
        });
    if (files != 20000 || walked != 20000) {
        state.SkipWithError("not every .url file found");
    }
}

std::vector<std::string> FullListOfNames() {
    std::mt19937 random(7);
    std::vector<std::string> names;
    // A third of them repeats, letter case of some changed.
    while (names.size() < static_cast<std::size_t>(TextList::MaxItems)) {
        if (names.size() % 3 == 2) {
            std::string name = names[random() % names.size()];
            if (random() % 2 == 0) {
                name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            }
            names.push_back(name);
        } else {
            names.push_back(HostName(random, names.size()));
        }
    }
    return names;
}

// Floor: copying the names, which the pass cannot avoid.
void BM_DuplicatesFloorCopy(benchmark::State& state) {
    const std::vector<std::string> all = FullListOfNames();
    for (auto _ : state) {
        std::vector<std::string> names = all;
        benchmark::DoNotOptimize(names.data());
    }
}

void BM_DuplicatePassOnAFullList(benchmark::State& state) {
    const std::vector<std::string> all = FullListOfNames();
    std::size_t steps = 0;
    for (auto _ : state) {
        std::vector<std::string> names = all;
        steps = 0;
        RemoveDuplicates(names, [&steps](std::size_t, std::size_t) { ++steps; });
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["kept"] = static_cast<double>(steps);
}

BENCHMARK(BM_BookmarkNames)->Iterations(11)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FavoritesScan)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuplicatesFloorCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicatePassOnAFullList)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool pairs = [] {
    AddPair("Bookmark names, 20,000 lines (read and split)", "BM_BookmarkNames", 1.5);
    AddPair("Favorites scan, 20k .url in 1,000 folders", "BM_FavoritesScan", 1.5);
    return true;
}();

} // namespace
} // namespace velocitor
