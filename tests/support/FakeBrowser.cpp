#include "support/FakeBrowser.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace velocitor {

// dir_ is declared before records_, so the temporary folder already exists when this path is
// formed. Keep that order in the class.
FakeBrowser::FakeBrowser(Kind kind) : records_(dir_.File("launches")) {
    fs::create_directories(records_);
    // Also creates data itself, which the symlink below needs as its parent.
    fs::create_directories(dir_.File("data/applications"));
    // Without the MIME database a .HTM file would be taken as plain text.
    fs::create_directory_symlink("/usr/share/mime", dir_.File("data/mime"));
    // No desktop file is written for this kind, and the empty group leaves text/html without a
    // default.
    if (kind == Kind::None) {
        dir_.Write("config/mimeapps.list", "[Default Applications]\n");
        return;
    }
    // Each start leaves one file: its parent's pid, then one argument per line.
    const std::string recorder =
        dir_.Write("browser.sh", "#!/bin/sh\n"
                                 "out=\"" +
                                     records_ +
                                     "/launch.$$\"\n"
                                     "{ echo \"$PPID\"; printf '%s\\n' \"$@\"; } > \"$out.part\"\n"
                                     "mv \"$out.part\" \"$out\"\n");
    // The Exec line below starts the script directly, so it needs its execute bits.
    fs::permissions(recorder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    std::string entry = "[Desktop Entry]\nType=Application\nName=Fake Browser\n"
                        "MimeType=text/html;\nExec=" +
                        recorder + " %u\n";
    // Path is the folder the program is started in, and nothing here creates missing-folder. The
    // association is still found, and only the start fails.
    if (kind == Kind::FailingToStart) {
        entry += "Path=" + dir_.File("missing-folder") + "\n";
    }
    dir_.Write("data/applications/fake-browser.desktop", entry);
    dir_.Write("config/mimeapps.list", "[Default Applications]\ntext/html=fake-browser.desktop\n");
}

// Both the HOME and the DIRS variables are set, since the DIRS ones would otherwise bring in the
// system's folders. That also hides /usr/share, which is why the constructor links the MIME
// database into data.
void FakeBrowser::Install() const {
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", dir_.File("config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    setenv("XDG_DATA_DIRS", dir_.File("data").c_str(), 1);
    // Desktop-specific association lists (<desktop>-mimeapps.list) are not wanted.
    unsetenv("XDG_CURRENT_DESKTOP");
}

std::vector<FakeBrowser::Launch> FakeBrowser::Launches() const {
    std::vector<std::pair<fs::file_time_type, std::string>> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(records_, ec)) {
        const std::string name = entry.path().filename().string();
        // The script writes launch.<pid>.part and renames it when complete, so skipping .part
        // names keeps half-written records out.
        if (name.rfind("launch.", 0) == 0 && name.find(".part") == std::string::npos) {
            files.emplace_back(entry.last_write_time(ec), entry.path().string());
        }
    }
    // Pairs compare by write time first; the path only decides between equal times.
    std::sort(files.begin(), files.end());
    std::vector<Launch> launches;
    for (const auto& [time, path] : files) {
        std::ifstream in(path);
        Launch launch;
        std::string line;
        if (std::getline(in, line)) {
            launch.parentPid = std::atoi(line.c_str());
        }
        while (std::getline(in, line)) {
            launch.arguments.push_back(line);
        }
        launches.push_back(launch);
    }
    return launches;
}

// Running out of time is not reported: the list may then be shorter than count, so callers must
// check its size.
std::vector<FakeBrowser::Launch> FakeBrowser::WaitForLaunches(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        auto launches = Launches();
        if (launches.size() >= count || std::chrono::steady_clock::now() > deadline) {
            return launches;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void FakeBrowser::ForgetLaunches() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(records_, ec)) {
        fs::remove(entry.path(), ec);
    }
}

} // namespace velocitor
