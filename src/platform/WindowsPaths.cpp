/*
 * Translates between Windows paths and native ones. Toward native, a path is split, its dots are
 * resolved by name, and each component is then matched against the disk without regard to letter
 * case; the way back is text work alone and looks at no file. The constructor must set driveC_
 * before it converts windowsDir_, because that conversion reads it.
 */
#include "platform/WindowsPaths.h"

#include "platform/SettingsFile.h"
#include "text/TextCase.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace velocitor {

namespace {

// Empty parts are kept, so a leading or doubled separator yields one; ToNative drops them.
std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// The entry of folder that is named component: the exact name when it exists, else the
// first (in name order) that differs only in letter case, else the component as given.
std::string MatchComponent(const fs::path& folder, const std::string& component) {
    std::error_code ec;
    if (fs::exists(folder / component, ec)) {
        return component;
    }
    std::string best;
    // A directory listing comes in no fixed order, so the smallest name wins and the choice is
    // repeatable: of "HOSTS" and "Hosts" it is "HOSTS". A folder that can't be opened ends the
    // loop at once.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (EqualNoCase(name, component) && (best.empty() || name < best)) {
            best = name;
        }
    }
    return best.empty() ? component : best;
}

std::string StripTrailingSeparators(std::string path) {
    // The size test keeps "/" itself from becoming empty.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

WindowsPaths::WindowsPaths(const Settings& settings)
    : driveC_(StripTrailingSeparators(settings.driveC.empty() ? DefaultDriveC() : settings.driveC)),
      windowsDir_(settings.windowsDir) {
    // A native folder (WindowsDir=/etc) is that folder; the program keeps its Windows name.
    if (!windowsDir_.empty() && windowsDir_.front() == '/') {
        windowsDir_ = ToWindows(windowsDir_);
    }
}

std::string WindowsPaths::ToNative(const std::string& windowsPath) const {
    if (windowsPath.empty() || windowsPath.front() == '/') {
        return windowsPath;
    }

    std::string rest = windowsPath;
    fs::path root;
    bool hasDrive = windowsPath.size() >= 2 && windowsPath[1] == ':' &&
                    std::isalpha(static_cast<unsigned char>(windowsPath[0]));
    // A path with no letter, such as "\hosts", falls on C:. "C:hosts" is read from the root of the
    // drive too, like "C:\hosts".
    char drive = hasDrive ? static_cast<char>(std::tolower(windowsPath[0])) : 'c';
    if (hasDrive) {
        rest = windowsPath.substr(2);
    } else if (windowsPath.front() != '\\') {
        // Relative to the current folder; the program itself only uses full paths.
        root = ".";
    }
    if (root.empty()) {
        if (drive == 'c') {
            std::error_code ec;
            fs::create_directories(driveC_, ec);
            root = driveC_;
        } else if (drive == 'z') {
            root = "/";
        } else {
            return "";
        }
    }

    // ".." and "." are resolved by name, as Windows does, so that the case-insensitive
    // match of each later component sees the right folder; ".." at the root stays there.
    std::vector<std::string> kept;
    for (std::string part : SplitComponents(rest)) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        // Windows ignores dots at the end of a name, so "hosts." means "hosts".
        while (part.size() > 1 && part.back() == '.') {
            part.pop_back();
        }
        kept.push_back(part);
    }

    fs::path native = root;
    bool exists = true;
    for (const auto& part : kept) {
        // Below a missing component nothing can exist, so the remaining names are taken as given
        // and no folder is listed for them.
        std::string name = exists ? MatchComponent(native, part) : part;
        native /= name;
        std::error_code ec;
        exists = exists && fs::exists(native, ec);
    }
    std::string result = native.string();
    // Undoes the "." root of a relative path: "data\x" gives "data/x" and not "./data/x".
    if (result.rfind("./", 0) == 0) {
        result.erase(0, 2);
    }
    return result;
}

std::string WindowsPaths::ToWindows(const std::string& nativePath) const {
    if (nativePath.empty() || nativePath.front() != '/') {
        return nativePath;
    }
    // Both this path and driveC_ are normalised before they are compared, so doubled slashes or
    // ".." can't hide that one lies inside the other.
    std::string path = StripTrailingSeparators(fs::path(nativePath).lexically_normal().string());
    std::string drive = "Z:";
    std::string driveC = fs::path(driveC_).lexically_normal().string();
    driveC = StripTrailingSeparators(driveC);
    if (path == driveC) {
        path.clear();
        drive = "C:";
    } else if (path.rfind(driveC + "/", 0) == 0) {
        // The slash in the tested prefix keeps siblings out: with driveC_ "/d/c", "/d/c/x" becomes
        // "C:\x" but "/d/cx" becomes "Z:\d\cx".
        path.erase(0, driveC.size());
        drive = "C:";
    }
    std::replace(path.begin(), path.end(), '/', '\\');
    // The root of a drive keeps its backslash: "/" gives "Z:\".
    if (path.empty() || path == "\\") {
        return drive + "\\";
    }
    return drive + path;
}

std::string WindowsPaths::GetWindowsDirectoryA() const {
    std::string dir = windowsDir_;
    // Both kinds of separator go, so that a caller can append one and a name: "C:\WINDOWS\" gives
    // "C:\WINDOWS".
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) {
        dir.pop_back();
    }
    return dir;
}

std::string WindowsPaths::MissingPlace(const std::string& windowsPath) const {
    if (windowsPath.empty()) {
        return "";
    }
    const std::string native = ToNative(windowsPath);
    // A drive without a folder maps to an empty path; the first character is then its letter.
    if (native.empty()) {
        return std::string("drive ") +
               static_cast<char>(std::toupper(static_cast<unsigned char>(windowsPath[0]))) + ":";
    }
    std::error_code ec;
    const fs::path folder = fs::path(native).parent_path();
    // A bare name has no parent path: it lies in the current folder, which counts as present.
    if (folder.empty() || fs::is_directory(folder, ec)) {
        return "";
    }
    const std::size_t end = windowsPath.find_last_of("\\/");
    // "C:\a\b" names "C:\a"; a separator at index 0 is itself kept, so the message never names an
    // empty folder.
    return "the folder " + windowsPath.substr(0, end == 0 ? 1 : end);
}

} // namespace velocitor
