/*
 * Builds the program's settings from defaults and an ini-style text, so that one bad entry costs
 * only that entry. LoadSettings picks the path; LoadSettingsFrom starts from DefaultSettings,
 * reads the text into memory, gathers the known keys in a map and then runs the setter that Keys()
 * holds for each one found. A setter either changes its field or returns a reason and leaves the
 * settings as they were, which is what the problem texts rely on when they say the default is
 * used. The table behind Keys() is built on first use and constant afterwards.
 */
#include "platform/Settings.h"

#include "platform/DnsServer.h"

#include "core/TextCase.h"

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

#ifndef VELOCITOR_DEFAULT_UPDATE_HOST
#define VELOCITOR_DEFAULT_UPDATE_HOST ""
#endif
#ifndef VELOCITOR_DEFAULT_UPDATE_USER
#define VELOCITOR_DEFAULT_UPDATE_USER ""
#endif
#ifndef VELOCITOR_DEFAULT_HELP_SERVER
#define VELOCITOR_DEFAULT_HELP_SERVER ""
#endif

namespace velocitor {

namespace {

// An unset variable and an empty one give the same result, so callers need to test only for empty.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// HOME comes first; the password database serves a process started without it. pw_dir is copied at
// once because getpwuid may reuse its storage on a later call. With neither source the result is
// empty, and XdgFolder then gives a path right under the root, such as /.config.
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
    if (!value.empty() && value.front() == '/') {
        return value;
    }
    return HomeFolder() + "/" + fallback;
}

std::string Trim(const std::string& text) {
    const char* spaces = " \t\r\n\f\v";
    auto begin = text.find_first_not_of(spaces);
    if (begin == std::string::npos) {
        return "";
    }
    // The count is last minus first plus one: for "  ab " begin is 2 and the last kept position is
    // 3, so two characters remain.
    return text.substr(begin, text.find_last_not_of(spaces) - begin + 1);
}

// The whole text must be the number. from_chars stops at the first character it cannot use, so
// "53x" fails the end test, " 53" and "+53" fail at once, and a number too big for int sets ec.
// "-5" does parse and is then refused by the range.
std::optional<int> ParseInt(const std::string& text, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

// Parses one value into the settings; returns the reason when the value is bad.
using Setter = std::function<std::string(Settings&, const std::string&)>;

struct Key {
    std::string section; // as shown in messages
    std::string name;
    Setter set;
};

// Accepts any text, even an empty one: "Host=" in the file replaces a build-time host with
// nothing, while an empty DriveC or WindowsDir keeps its default.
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
                 if (!v.empty()) {
                     s.windowsDir = v;
                 }
                 return "";
             }},
            {"Resolver", "DnsServers",
             [](Settings& s, const std::string& v) -> std::string {
                 // Items collect in a local list that is assigned only after the loop, so one bad
                 // item rejects the whole setting and leaves dnsServers untouched. Empty items are
                 // skipped: "a,,b" is read as two items.
                 std::vector<std::string> servers;
                 std::stringstream list(v);
                 std::string item;
                 while (std::getline(list, item, ',')) {
                     item = Trim(item);
                     if (item.empty()) {
                         continue;
                     }
                     if (!ParseDnsServer(item)) {
                         return "\"" + item + "\" is not an address[:port]";
                     }
                     servers.push_back(item);
                 }
                 s.dnsServers = servers;
                 return "";
             }},
            {"Resolver", "DnsTimeoutMs",
             [](Settings& s, const std::string& v) -> std::string {
                 auto ms = ParseInt(v, 1, 60000);
                 if (!ms) {
                     return "\"" + v + "\" is not a number of milliseconds from 1 to 60000";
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
                     return "\"" + v + "\" is not a port number from 1 to 65535";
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
                 // An unknown word changes nothing, so a typing slip leaves the mode at Require
                 // instead of turning TLS off.
                 std::string mode = LowerCase(v);
                 if (mode == "off") {
                     s.updateTls = TlsMode::Off;
                 } else if (mode == "try") {
                     s.updateTls = TlsMode::Try;
                 } else if (mode == "require") {
                     s.updateTls = TlsMode::Require;
                 } else {
                     return "\"" + v + "\" is not off, try or require";
                 }
                 return "";
             }},
            {"Update", "CaFile",
             [](Settings& s, const std::string& v) { return SetString(s.updateCaFile, v); }},
            {"Update", "PublisherKey",
             [](Settings& s, const std::string& v) { return SetString(s.publisherKey, v); }},
            {"Help", "WebServer",
             [](Settings& s, const std::string& v) { return SetString(s.helpWebServer, v); }},
        };
        // Ids have the form "update/port", and LoadSettingsFrom must build its lookup text the
        // same way. emplace keeps the first of two equal ids, so a second row for the same key
        // would have no effect.
        std::map<std::string, Key> byName;
        for (auto& key : list) {
            byName.emplace(LowerCase(key.section) + "/" + LowerCase(key.name), key);
        }
        return byName;
    }();
    return keys;
}

} // namespace

std::string DefaultDriveC() {
    return XdgFolder("XDG_DATA_HOME", ".local/share") + "/Velocitor/drive_c";
}

Settings DefaultSettings() {
    // Fields not assigned here keep the initializers of Settings, such as port 21 and a timeout of
    // 2000 ms.
    Settings settings;
    settings.driveC = DefaultDriveC();
    settings.updateHost = VELOCITOR_DEFAULT_UPDATE_HOST;
    settings.updateUser = VELOCITOR_DEFAULT_UPDATE_USER;
    settings.helpWebServer = VELOCITOR_DEFAULT_HELP_SERVER;
    return settings;
}

SettingsResult LoadSettings() {
    // A path given here is taken as it stands, even a relative one, unlike the XDG variables.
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

    std::error_code ec;
    // Only a file known to be missing ends quietly. When the check itself fails, for instance on a
    // folder that may not be searched, ec is set and the code goes on to report the problem.
    if (!std::filesystem::exists(fileName, ec) && !ec) {
        return result;
    }
    std::ifstream in;
    // A directory can be opened as a stream on Linux, so it is kept from open() and ends in the
    // problem branch below.
    if (!std::filesystem::is_directory(fileName, ec)) {
        in.open(fileName, std::ios::binary);
    }
    std::stringstream content;
    if (in.is_open()) {
        content << in.rdbuf();
    }
    if (!in.is_open() || in.bad()) {
        result.problems.push_back("The settings file " + fileName +
                                  " cannot be read; the default settings are used.");
        return result;
    }

    // Values are first gathered and set only after the last line, so a repeated key is checked
    // once, by its final value: "Port=2121" followed by "Port=x" gives a problem and the default
    // port.
    std::map<std::string, std::string> values;
    std::string section;
    std::string line;
    int lineNumber = 0;
    while (std::getline(content, line)) {
        ++lineNumber;
        // Trim does not remove a UTF-8 byte order mark, and with it a first line "[Paths]" would
        // not start with '['.
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            auto close = line.find(']');
            // For "[Help]" close is 5, so four characters are taken. A header without ']' clears
            // the section; the keys below it then match nothing, rather than landing in the
            // section before.
            section = close == std::string::npos ? "" : Trim(line.substr(1, close - 1));
            continue;
        }
        auto equals = line.find('=');
        if (equals == std::string::npos) {
            // The line itself is not quoted: it might hold a secret.
            result.problems.push_back("The settings file " + fileName + ", line " +
                                      std::to_string(lineNumber) +
                                      ": not a key=value line; it is ignored.");
            continue;
        }
        // The split is at the first '=', so a value may hold more of them: "Password = a=b" gives
        // "a=b". A ';' after the value stays part of it.
        std::string name = Trim(line.substr(0, equals));
        auto key = Keys().find(LowerCase(section) + "/" + LowerCase(name));
        // Unknown keys are passed over without a problem.
        if (key != Keys().end()) {
            values[key->first] = Trim(line.substr(equals + 1)); // the last one counts
        }
    }
    // The map runs in id order, so value problems are listed alphabetically by section and key,
    // not as the file has them.
    for (const auto& [id, value] : values) {
        const Key& key = Keys().at(id);
        std::string reason = key.set(result.settings, value);
        if (!reason.empty()) {
            result.problems.push_back("The settings file " + fileName + ", [" + key.section + "] " +
                                      key.name + ": " + reason + "; the default is used.");
        }
    }
    return result;
}

} // namespace velocitor
