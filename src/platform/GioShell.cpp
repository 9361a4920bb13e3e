/*
 * Finds the program associated with a file and starts programs, answering with Windows-style
 * result numbers. A lookup maps the name to a native path, asks GIO for the content type and then
 * for that type's default application, and gives back the path of its desktop file or, failing
 * that, of its executable. A start accepts either kind of path and hands the parameters over as
 * one URI. GObject references and errors are held by small owners, so that each early return
 * releases them.
 */
#include "platform/GioShell.h"

#include "platform/PathMapper.h"

#include <strings.h>
#include <unistd.h>

// Qt's "signals" macro clashes with a member name in the GIO headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace velocitor {

namespace {

// Numbers for a start that failed for a reason more exact than FileNotFound.
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;

// Owns a GObject reference.
template <typename T> class Ref {
public:
    explicit Ref(T* p = nullptr) : p_(p) {}
    ~Ref() {
        if (p_ != nullptr) {
            g_object_unref(p_);
        }
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_;
};

// Out() is passed to one GIO call per object: GLib expects the pointer to be null on entry, and
// the destructor frees what the call stored there.
class Error {
public:
    ~Error() {
        if (error_ != nullptr) {
            g_error_free(error_);
        }
    }
    GError** Out() { return &error_; }
    const GError* Get() const { return error_; }

private:
    GError* error_ = nullptr;
};

// Treats result as a caller's character buffer: it grows only when path and its terminator do not
// fit, and otherwise keeps its length. A 260-character buffer given a 10-character path holds the
// path, a NUL at index 10 and its old contents after that, so callers must read up to the NUL.
void WriteResult(std::string& result, const std::string& path) {
    if (result.size() < path.size() + 1) {
        result.resize(path.size() + 1, ' ');
    }
    result.replace(0, path.size(), path);
    result[path.size()] = '\0';
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Only spawn errors are told apart. A null error, another error domain or any other spawn code
// ends as FileNotFound.
int LaunchErrorNumber(const GError* error) {
    if (error != nullptr && error->domain == G_SPAWN_ERROR) {
        switch (error->code) {
        case G_SPAWN_ERROR_CHDIR:
            return PathNotFound;
        case G_SPAWN_ERROR_ACCES:
        case G_SPAWN_ERROR_PERM:
            return AccessDenied;
        default:
            break;
        }
    }
    return IShell::FileNotFound;
}

} // namespace

int GioShell::FindExecutableA(const std::string& file, const char* directory, std::string& result) {
    std::string path = file;
    // Only a relative name is joined to the directory: "a.htm" with "C:\Temp" becomes
    // "C:\Temp\a.htm", while a name with a leading slash, a leading backslash or a drive such as
    // "D:" stays as it is. The join uses a backslash because the path is still in its Windows form
    // until ToNative.
    if (directory != nullptr && *directory != '\0' && !file.empty() && file.front() != '\\' &&
        file.front() != '/' && (file.size() < 2 || file[1] != ':')) {
        path = std::string(directory) + "\\" + file;
    }
    const std::string native = paths_.ToNative(path);
    if (native.empty()) {
        return FileNotFound;
    }
    Ref<GFile> gfile(g_file_new_for_path(native.c_str()));
    Error error;
    // Only the content type is asked for. The query fails for a file that does not exist, which is
    // how a missing file is noticed here.
    Ref<GFileInfo> info(g_file_query_info(gfile.Get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                          G_FILE_QUERY_INFO_NONE, nullptr, error.Out()));
    if (!info) {
        return FileNotFound;
    }
    const char* contentType = g_file_info_get_content_type(info.Get());
    if (contentType == nullptr) {
        return NoAssociation;
    }
    return FindExecutableForType(contentType, result);
}

int GioShell::FindExecutableForType(const std::string& contentType, std::string& result) {
    Ref<GAppInfo> app(g_app_info_get_default_for_type(contentType.c_str(), FALSE));
    if (!app) {
        return NoAssociation;
    }
    std::string program;
    // The desktop file is preferred to the bare executable because ShellExecuteA can load it again
    // with its whole Exec line.
    if (G_IS_DESKTOP_APP_INFO(app.Get())) {
        if (const char* fileName = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app.Get()))) {
            program = fileName;
        }
    }
    if (program.empty()) {
        // The executable may be a bare command name, so it is looked up in PATH to give a full
        // path. The string found belongs to this code and is freed after the copy.
        if (const char* executable = g_app_info_get_executable(app.Get())) {
            if (gchar* found = g_find_program_in_path(executable)) {
                program = found;
                g_free(found);
            }
        }
    }
    if (program.empty()) {
        return NoAssociation;
    }
    WriteResult(result, program);
    return Success;
}

// The owner window, the directory and the show command have no meaning for a GIO start.
int GioShell::ShellExecuteA(std::intptr_t /*ownerWindow*/, const std::string& operation,
                            const std::string& file, const std::string& parameters,
                            const char* /*directory*/, int /*showCommand*/) {
    if (strcasecmp(operation.c_str(), "open") != 0) {
        return NoAssociation;
    }
    const std::string native = paths_.ToNative(file);
    if (native.empty()) {
        return FileNotFound;
    }
    GAppInfo* found = nullptr;
    if (EndsWith(native, ".desktop")) {
        // A desktop file as FindExecutableA gives it.
        found = G_APP_INFO(g_desktop_app_info_new_from_filename(native.c_str()));
    } else if (::access(native.c_str(), X_OK) == 0) {
        // GIO parses this text as a command line, so a path such as "/opt/my app/run" would be
        // split at the space without quoting.
        gchar* quoted = g_shell_quote(native.c_str());
        found = g_app_info_create_from_commandline(quoted, nullptr, G_APP_INFO_CREATE_SUPPORTS_URIS,
                                                   nullptr);
        g_free(quoted);
    }
    // Takes over the new reference. It is null when the file is neither a loadable desktop file
    // nor executable.
    Ref<GAppInfo> app(found);
    if (!app) {
        return FileNotFound;
    }
    // A list of one element on the stack, with null links from the zero initialisation. It borrows
    // the characters of parameters, which outlive the launch call. With empty parameters no list
    // is passed and the program starts without a URI.
    GList uri{};
    uri.data = const_cast<char*>(parameters.c_str());
    Error error;
    if (!g_app_info_launch_uris(app.Get(), parameters.empty() ? nullptr : &uri, nullptr,
                                error.Out())) {
        return LaunchErrorNumber(error.Get());
    }
    return Success;
}

} // namespace velocitor
