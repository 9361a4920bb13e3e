// The floors of the commands as whole processes, written for the benchmarks alone with c-ares
// used directly and the bare durable rewrite, without the program's code:
//   velocitor_bench_command_floor version                    print a line (c-ares linked)
//   velocitor_bench_command_floor add SERVER NAME FILE       one lookup, the file rewritten
//   velocitor_bench_command_floor list FILE                  the file read, its entries printed
//   velocitor_bench_command_floor verify SERVER N FILE       the file's names looked up, N at a
//                                                            time on one channel; one rewrite
#include "BareAres.h"
#include "DurableRewrite.h"

#include <ares.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool ReadWhole(const char* path, std::string& text) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char chunk[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return got == 0;
}

// The lines other than the three header lines, without their CR LF. The header lines are
// known by their text: a sorted file puts an entry whose address starts with "10." before
// the localhost line.
std::vector<std::string_view> Entries(const std::string& text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string_view line(text.data() + start, end - start);
        if (line != "# Velocitor IP Database. DO NOT MODIFY!" &&
            line != "# You may cause Velocitor to fail parsing this file!" &&
            line != "127.0.0.1 localhost") {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    std::string buffer;
    if (mode == "version" && argc == 2) {
        std::printf("Floor %s\n", ares_version(nullptr));
        return 0;
    }
    if (mode == "add" && argc == 5) {
        velocitor::BareAres ares(argv[2]);
        const bool found = ares.LookUp(argv[3]);
        return found && velocitor::DurableRewrite(argv[4], buffer) ? 0 : 1;
    }
    if (mode == "list" && argc == 3) {
        if (!ReadWhole(argv[2], buffer)) {
            return 3;
        }
        std::string out;
        for (const std::string_view entry : Entries(buffer)) {
            out.append(entry).push_back('\n');
        }
        return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
    }
    if (mode == "verify" && argc == 5) {
        if (!ReadWhole(argv[4], buffer)) {
            return 3;
        }
        std::vector<std::string> names;
        for (const std::string_view entry : Entries(buffer)) {
            names.emplace_back(entry.substr(entry.find(' ') + 1));
        }
        velocitor::BareAres ares(argv[2]);
        const std::size_t found = ares.LookUpAll(names, std::strtoul(argv[3], nullptr, 10));
        std::string again;
        return found == names.size() && velocitor::DurableRewrite(argv[4], again) ? 0 : 1;
    }
    std::fputs("usage: velocitor_bench_command_floor version | add SERVER NAME FILE | list FILE "
               "| verify SERVER N FILE\n",
               stderr);
    return 2;
}
