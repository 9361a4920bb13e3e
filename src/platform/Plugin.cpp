/*
 * Opens a shared library at the first symbol lookup and keeps the outcome, so that after a failed
 * load each later lookup gives null with the first reason.
 */
#include "platform/Plugin.h"

#include <dlfcn.h>

#include <utility>

namespace velocitor {

Plugin::Plugin(std::string folder, std::string fileName)
    : path_(std::move(folder) + "/" + std::move(fileName)) {}

void* Plugin::Symbol(const char* name) {
    if (!tried_) {
        tried_ = true;
        // A path with a slash: dlopen takes the file as it is, not from LD_LIBRARY_PATH.
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            // dlerror() may give null, which must not reach std::string.
            const char* error = dlerror();
            failure_ = "the program's part " + path_ + " could not be loaded" +
                       (error != nullptr ? std::string(" (") + error + ")" : std::string());
        }
    }
    if (handle_ == nullptr) {
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) {
        // A later success does not clear this text, so read Failure() only after a null.
        failure_ = "the program's part " + path_ + " has no " + name;
    }
    return symbol;
}

} // namespace velocitor
