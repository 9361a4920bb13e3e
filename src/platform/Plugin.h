#pragma once

#include <string>

namespace velocitor {

// A shared library of the program's own (a plugin beside the executable), loaded once on
// first use and kept until the process ends: the libraries it pulls in (libcurl, GIO) are not
// made to be unloaded.
class Plugin {
public:
    // fileName is looked for in folder only (a native path), never on the loader's search path.
    Plugin(std::string folder, std::string fileName);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // The exported function of that name, or nullptr; the first call loads the library. A
    // library that failed to load is not tried again.
    void* Symbol(const char* name);
    // Why the last Symbol() gave nullptr.
    const std::string& Failure() const { return failure_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    bool tried_ = false;
    std::string failure_;
};

} // namespace velocitor
