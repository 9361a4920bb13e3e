#pragma once

#include "support/TempDir.h"

#include <string>
#include <vector>

namespace velocitor {

// The system's association for HTML files, made up for a test process: XDG folders with a
// mimeapps.list and a desktop file, so the machine's own applications are never seen.
// GIO reads these folders once per process, so each test executable installs one kind in
// its main() before anything asks GIO.
class FakeBrowser {
public:
    enum class Kind {
        Recording,      // text/html opens a program that records its arguments
        None,           // nothing is associated with text/html
        FailingToStart, // associated, but its start fails (its working folder is missing)
    };

    explicit FakeBrowser(Kind kind);
    // Points XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME and XDG_DATA_DIRS here.
    void Install() const;

    struct Launch {
        std::vector<std::string> arguments;
        int parentPid = 0; // the browser's parent when it ran
    };
    // The starts recorded so far, oldest first.
    std::vector<Launch> Launches() const;
    // Waits (up to 10 s) until at least count starts are recorded.
    std::vector<Launch> WaitForLaunches(std::size_t count) const;
    void ForgetLaunches() const;

    const std::string& Folder() const { return dir_.Path(); }

private:
    TempDir dir_;
    std::string records_;
};

} // namespace velocitor
