#include "platform/SettingsFile.h"

#include "platform/DnsServer.h"
#include "platform/PosixFileSystem.h"

#include "text/TextCase.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <utility>

#ifndef VELOCITOR_DEFAULT_UPDATE_HOST
#define VELOCITOR_DEFAULT_UPDATE_HOST ""
#endif
#ifndef VELOCITOR_DEFAULT_UPDATE_USER
#define VELOCITOR_DEFAULT_UPDATE_USER ""
#endif
#ifndef VELOCITOR_DEFAULT_UPDATE_TLS
// Kept as text because DefaultSettings passes it through ParseTlsMode, so the build and the
// settings file use the same three words.
#define VELOCITOR_DEFAULT_UPDATE_TLS "require"
#endif
#ifndef VELOCITOR_DEFAULT_HELP_SERVER
#define VELOCITOR_DEFAULT_HELP_SERVER ""
#endif

namespace velocitor {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Empty when HOME is unset or empty and the user has no password entry; callers put "/" after it,
// so the resulting path still starts at the root.
std::string HomeFolder() {
    std::string home = Env("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
            home = pw->pw_dir;
        }
    }
    return home;
}

// An XDG base folder: the variable when it holds an absolute path, else HOME/fallback.
std::string XdgFolder(const char* variable, const char* fallback) {
    std::string value = Env(variable);
    // Relative values are ignored, as the XDG base folder rules ask; otherwise the folder would
    // change with the current directory.
    if (!value.empty() && value.front() == '/') {
        return value;
    }
    return HomeFolder() + "/" + fallback;
}

// Inner spaces stay, so a path such as "/my files" survives; text made only of blanks becomes
// empty, which the path and DNS setters take as not set.
std::string Trim(const std::string& text) {
    const char* spaces = " \t\r\n\f\v";
    auto begin = text.find_first_not_of(spaces);
    if (begin == std::string::npos) {
        return "";
    }
    return text.substr(begin, text.find_last_not_of(spaces) - begin + 1);
}

// A value as a problem text quotes it: no longer than a box can show on one line.
std::string Quoted(const std::string& value) {
    constexpr std::size_t Longest = 40;
    if (value.size() <= Longest) {
        return "\"" + value + "\"";
    }
    std::size_t cut = Longest;
    // value[cut] is the first byte left out. If it is a continuation byte (10xxxxxx), the cut
    // would split a character, so it moves back to that character's lead byte: with a three-byte
    // character starting at 39, cut goes from 40 to 39 and the character is dropped whole. The
    // index is valid because the value is longer than Longest.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
        --cut; // not inside a UTF-8 character
    }
    return "\"" + value.substr(0, cut) + "...\"";
}

// C:\..., \... (on drive C:), or a native absolute path; "WINDOWS" and "C:WINDOWS" are not.
bool IsFullPath(const std::string& path) {
    // front() needs a path that is not empty; the setters that call this return early on an empty
    // value.
    if (path.front() == '\\' || path.front() == '/') {
        return true;
    }
    // The size test must come first, as it guards the three indexes. The cast is needed because
    // isalpha is undefined for negative char values, which bytes above 127 can be.
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// Both bounds are included. Leading blanks, a plus sign or trailing text make it fail, as does a
// value beyond int, so a caller gets either a usable number or nothing.
std::optional<int> ParseInt(const std::string& text, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

// What parsing one value found wrong, and what the program does about it.
struct Verdict {
    // Not explicit on purpose of use: setters that return a plain std::string convert to a Verdict
    // here and keep the usual outcome. DnsServers returns a Verdict itself because it can keep
    // part of a bad value.
    Verdict(std::string problem = {}) : reason(std::move(problem)) {}
    std::string reason; // empty: the value is good
    std::string outcome = "the default is used";
};

// Parses one value into the settings.
using Setter = std::function<Verdict(Settings&, const std::string&)>;

// set must leave the settings alone when it reports a reason with the usual outcome, since the
// message then promises the default.
struct Key {
    std::string section; // as shown in messages
    std::string name;
    Setter set;
};

// Has no failing case. An empty value is stored too, so "User=" clears a user name that came from
// the build.
std::string SetString(std::string& field, const std::string& value) {
    field = value;
    return "";
}

const std::map<std::string, Key>& Keys() {
    // Looked up by "section/key" in lower case: section and key names ignore letter case, as
    // in Windows profile files.
    static const std::map<std::string, Key> keys = [] {
        std::vector<Key> list = {
            {"Paths", "DriveC",
             [](Settings& s, const std::string& v) -> std::string {
                 if (v.empty()) {
                     return "";
                 }
                 if (v.front() != '/') {
                     return "must be an absolute folder";
                 }
                 s.driveC = v;
                 return "";
             }},
            {"Paths", "WindowsDir",
             [](Settings& s, const std::string& v) -> std::string {
                 if (v.empty()) {
                     return "";
                 }
                 s.windowsDirSet = true;
                 // A relative folder would depend on where the program was started from.
                 if (!IsFullPath(v)) {
                     return Quoted(v) + " is not a full path (such as C:\\WINDOWS or /etc)";
                 }
                 s.windowsDir = v;
                 return "";
             }},
            {"Paths", "HostsFile",
             [](Settings& s, const std::string& v) -> std::string {
                 if (v.empty()) {
                     return "";
                 }
                 if (!IsFullPath(v)) {
                     return Quoted(v) + " is not a full path (such as /etc/hosts)";
                 }
                 s.hostsFile = v;
                 return "";
             }},
            {"Resolver", "DnsServers",
             [](Settings& s, const std::string& v) -> Verdict {
                 if (v.empty()) {
                     return {};
                 }
                 std::vector<std::string> servers;
                 std::string bad;
                 // The first few bad items are named; the rest only counted.
                 constexpr std::size_t Named = 5;
                 std::size_t badItems = 0;
                 std::size_t number = 0;
                 for (std::size_t start = 0; start <= v.size(); ++number) {
                     std::size_t comma = v.find(',', start);
                     if (comma == std::string::npos) {
                         comma = v.size();
                     }
                     const std::string item = Trim(v.substr(start, comma - start));
                     start = comma + 1;
                     const bool empty = item.empty();
                     if (!empty && ParseDnsServer(item)) {
                         servers.push_back(item);
                         continue;
                     }
                     if (++badItems > Named) {
                         continue;
                     }
                     bad += (bad.empty() ? "" : ", ") +
                            (empty ? "item " + std::to_string(number + 1) + " is empty"
                                   : Quoted(item) + " is not an address[:port]");
                 }
                 if (badItems > Named) {
                     bad += ", and " + std::to_string(badItems - Named) +
                            (badItems - Named == 1 ? " more item is not valid either"
                                                   : " more items are not valid either");
                 }
                 s.dnsServers = servers;
                 s.dnsServersSet = true;
                 Verdict verdict(bad);
                 verdict.outcome = servers.empty()
                                       ? "no server is left, so host names are not looked up "
                                         "(the system's servers are not asked)"
                                       : "the other servers are used";
                 return verdict;
             }},
            {"Resolver", "DnsTimeoutMs",
             [](Settings& s, const std::string& v) -> std::string {
                 auto ms = ParseInt(v, 1, 60000);
                 if (!ms) {
                     return Quoted(v) + " is not a number of milliseconds from 1 to 60000";
                 }
                 s.dnsTimeoutMs = *ms;
                 return "";
             }},
            {"Update", "Host",
             [](Settings& s, const std::string& v) { return SetString(s.updateHost, v); }},
            {"Update", "Port",
             [](Settings& s, const std::string& v) -> std::string {
                 auto port = ParseInt(v, 1, 65535);
                 if (!port) {
                     return Quoted(v) + " is not a port number from 1 to 65535";
                 }
                 s.updatePort = *port;
                 return "";
             }},
            {"Update", "User",
             [](Settings& s, const std::string& v) { return SetString(s.updateUser, v); }},
            {"Update", "Password",
             [](Settings& s, const std::string& v) { return SetString(s.updatePassword, v); }},
            {"Update", "Tls",
             [](Settings& s, const std::string& v) -> std::string {
                 const std::optional<TlsMode> mode = ParseTlsMode(v);
                 if (!mode) {
                     return Quoted(v) + " is not off, try or require";
                 }
                 s.updateTls = *mode;
                 return "";
             }},
            {"Update", "CaFile",
             [](Settings& s, const std::string& v) { return SetString(s.updateCaFile, v); }},
            {"Update", "PublisherKey",
             [](Settings& s, const std::string& v) { return SetString(s.publisherKey, v); }},
            {"Help", "WebServer",
             [](Settings& s, const std::string& v) { return SetString(s.helpWebServer, v); }},
        };
        std::map<std::string, Key> byName;
        for (auto& key : list) {
            byName.emplace(LowerCase(key.section) + "/" + LowerCase(key.name), key);
        }
        return byName;
    }();
    return keys;
}

} // namespace

// The text must already be trimmed: " off" matches nothing. No value, rather than a default, lets
// the setter report a bad word while DefaultSettings chooses a fallback.
std::optional<TlsMode> ParseTlsMode(const std::string& text) {
    const std::string mode = LowerCase(text);
    if (mode == "off") {
        return TlsMode::Off;
    }
    if (mode == "try") {
        return TlsMode::Try;
    }
    if (mode == "require") {
        return TlsMode::Require;
    }
    return std::nullopt;
}

// Only composes the path; the folder is neither created nor checked here.
std::string DefaultDriveC() {
    return XdgFolder("XDG_DATA_HOME", ".local/share") + "/Velocitor/drive_c";
}

// updateTls falls back to Require if the build's word is unknown, so the strictest mode wins.
// Fields not assigned, such as hostsFile and windowsDir, keep the initializers of Settings.
Settings DefaultSettings() {
    Settings settings;
    settings.driveC = DefaultDriveC();
    settings.updateHost = VELOCITOR_DEFAULT_UPDATE_HOST;
    settings.updateUser = VELOCITOR_DEFAULT_UPDATE_USER;
    // CMake accepts only the three modes.
    settings.updateTls = ParseTlsMode(VELOCITOR_DEFAULT_UPDATE_TLS).value_or(TlsMode::Require);
    settings.helpWebServer = VELOCITOR_DEFAULT_HELP_SERVER;
    return settings;
}

SettingsResult LoadSettings() {
    // An empty VELOCITOR_CONFIG counts as unset. A missing file named by it gives the defaults
    // without a problem, just like a missing standard file.
    std::string fileName = Env("VELOCITOR_CONFIG");
    if (fileName.empty()) {
        fileName = XdgFolder("XDG_CONFIG_HOME", ".config") + "/Velocitor/Velocitor.ini";
    }
    return LoadSettingsFrom(fileName);
}

SettingsResult LoadSettingsFrom(const std::string& fileName) {
    SettingsResult result;
    result.settings = DefaultSettings();
    result.fileName = fileName;

    // As the hosts file: a regular file only, never waited on (a FIFO) and never read
    // without end (a device), and no larger than the bound.
    FileRead read = PosixFileSystem().ReadWholeFile(fileName);
    if (read.status == FileRead::Status::Missing) {
        return result;
    }
    // Only the first few problems are kept as texts; the rest are counted.
    const auto roomForProblem = [&result] {
        // Calling this has an effect: once the list is full it counts a problem. It must therefore
        // be called once for each real problem and not as a mere query. With five problems, three
        // texts are kept and moreProblems is 2.
        if (result.problems.size() < SettingsResult::KeptProblems) {
            return true;
        }
        ++result.moreProblems;
        return false;
    };
    // Exactly 1024 * 1024 bytes are still accepted; one more is refused. Changing the status sends
    // the file through the same branch as one that could not be read.
    if (read.Ok() && read.content.size() > SettingsResult::LargestFile) {
        // Far beyond any real settings, and long to go through at every start.
        read.status = FileRead::Status::Failed;
        read.reason = "it is larger than 1 MB";
    }
    if (!read.Ok()) {
        // Needs no roomForProblem: the list is still empty here and the function returns straight
        // after.
        result.problems.push_back("The settings file " + fileName + " cannot be read: " +
                                  read.reason + "; the default settings are used.");
        return result;
    }
    // Moving avoids a second copy of the text; read.content must not be used after this.
    std::istringstream content(std::move(read.content));

    std::map<std::string, std::string> values;
    std::string section;
    std::string line;
    int lineNumber = 0;
    while (std::getline(content, line)) {
        ++lineNumber;
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            auto close = line.find(']');
            // Text after ']' is ignored. Without a ']' the section becomes empty, so the following
            // keys are dropped until the next header instead of changing the previous section.
            section = close == std::string::npos ? "" : Trim(line.substr(1, close - 1));
            continue;
        }
        auto equals = line.find('=');
        if (equals == std::string::npos) {
            // The line number stays right when problems are only counted, since it went up at the
            // top of the loop.
            if (!roomForProblem()) {
                continue;
            }
            // The line itself is not quoted: it might hold a secret.
            result.problems.push_back("The settings file " + fileName + ", line " +
                                      std::to_string(lineNumber) +
                                      ": not a key=value line; it is ignored.");
            continue;
        }
        std::string name = Trim(line.substr(0, equals));
        auto key = Keys().find(LowerCase(section) + "/" + LowerCase(name));
        if (key != Keys().end()) {
            // Stored under the table's own lower-case id, so "PORT" and "port" in one section
            // overwrite each other, and at() below finds each id.
            values[key->first] = Trim(line.substr(equals + 1)); // the last one counts
        }
    }
    for (const auto& [id, value] : values) {
        const Key& key = Keys().at(id);
        const Verdict verdict = key.set(result.settings, value);
        // The order of the two tests matters: asking for room first would count good values as
        // problems once the list is full. Bad lines were reported in the loop above, so they take
        // the kept places before any bad value does.
        if (!verdict.reason.empty() && roomForProblem()) {
            result.problems.push_back("The settings file " + fileName + ", [" + key.section + "] " +
                                      key.name + ": " + verdict.reason + "; " + verdict.outcome +
                                      ".");
        }
    }
    return result;
}

std::string SettingsProblemsText(const SettingsResult& result) {
    std::string text;
    // Texts are parted by a blank line, and a result without problems gives an empty string. Four
    // problems give three paragraphs and a last one saying that the file holds 1 more problem.
    for (const std::string& problem : result.problems) {
        text += (text.empty() ? "" : "\n\n") + problem;
    }
    if (result.moreProblems > 0) {
        text += "\n\nThe settings file " + result.fileName + " holds " +
                std::to_string(result.moreProblems) +
                (result.moreProblems == 1 ? " more problem" : " more problems") +
                ", not shown here.";
    }
    return text;
}

} // namespace velocitor
