/*
 * Feeds small ini files to the settings loader and checks the values it takes, the problems it
 * reports and the defaults it falls back on. Loading always gives a full set of settings; what
 * could not be used is told in a short list of problem texts plus a count of the rest, which
 * SettingsProblemsText joins for the user. Most tests name the file directly through
 * LoadSettingsFrom. The last one goes through LoadSettings, which finds the file by environment
 * variables, and uses ScopedEnv to keep its changes to itself.
 */
#include "platform/SettingsFile.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velocitor {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. The old value is copied before the change,
    // because the pointer from getenv may no longer hold once the environment is altered.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // A variable that was not set is removed again, not left behind as an empty one. Nested
    // objects are destroyed in reverse order, so each finds the state it has to undo.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsTest, ReadsEveryKeyLiterallyAndTrimmed) {
    TempDir dir;
    // The byte order mark has to be skipped, or the first line would no longer start with ";" and
    // count as broken. Line ends may be mixed, section and key names ignore case and outer blanks,
    // and an unknown key is no problem. Host under [Other] must not replace the one under [ update
    // ], so a key counts only in its own section.
    std::string file = dir.Write("v.ini", "\xEF\xBB\xBF; comment\r\n"
                                          "# another = comment\r\n"
                                          "[Paths]\r\n"
                                          "  DriveC =  /srv/drive c  \r\n"
                                          "WindowsDir=C:\\WIN\\NT\r\n"
                                          "Unknown=1\r\n"
                                          "[Resolver]\n"
                                          "DnsServers = 127.0.0.1:5353, [::1]:53 ,::1,10.0.0.1\n"
                                          "DnsTimeoutMs=750\n"
                                          "[ update ]\n"
                                          "host=ftp.test\n"
                                          "Port=2121\n"
                                          "User=me\n"
                                          "Password= p;a#s\\s = x \n"
                                          "Tls=Require\n"
                                          "CaFile=/etc/ca.pem\n"
                                          "PublisherKey=RWQkey\n"
                                          "[Help]\n"
                                          "WebServer=www.test\n"
                                          "[Other]\n"
                                          "Host=ignored\n");
    SettingsResult result = LoadSettingsFrom(file);
    EXPECT_EQ(result.fileName, file);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    const Settings& s = result.settings;
    EXPECT_EQ(s.driveC, "/srv/drive c");
    EXPECT_EQ(s.windowsDir, "C:\\WIN\\NT");
    // The four accepted forms are IPv4 with and without a port, IPv6 in brackets with a port, and
    // bare IPv6, whose colons are not taken for a port.
    EXPECT_EQ(s.dnsServers,
              (std::vector<std::string>{"127.0.0.1:5353", "[::1]:53", "::1", "10.0.0.1"}));
    EXPECT_EQ(s.dnsTimeoutMs, 750);
    EXPECT_EQ(s.updateHost, "ftp.test");
    EXPECT_EQ(s.updatePort, 2121);
    EXPECT_EQ(s.updateUser, "me");
    // The line is split at its first "=", and only the outer blanks go. A later "=", ";", "#" or a
    // backslash belongs to the value, so a password may hold them.
    EXPECT_EQ(s.updatePassword, "p;a#s\\s = x");
    EXPECT_EQ(s.updateTls, TlsMode::Require);
    EXPECT_EQ(s.updateCaFile, "/etc/ca.pem");
    EXPECT_EQ(s.publisherKey, "RWQkey");
    EXPECT_EQ(s.helpWebServer, "www.test");
}

TEST(SettingsTest, MissingFileAndMissingKeysGiveTheDefaults) {
    TempDir dir;
    Settings defaults = DefaultSettings();
    // A key with nothing after "=" counts as not set, and neither file is reported as a problem. A
    // list of bare commas is another matter, as the DnsServers test shows.
    for (const std::string& file :
         {dir.File("absent.ini"), dir.Write("empty.ini", "[Resolver]\nDnsServers=\n")}) {
        SettingsResult result = LoadSettingsFrom(file);
        EXPECT_TRUE(result.problems.empty()) << file;
        EXPECT_EQ(result.settings.driveC, DefaultDriveC());
        EXPECT_EQ(result.settings.windowsDir, "C:\\WINDOWS");
        // An empty list stands for the default.
        EXPECT_TRUE(result.settings.dnsServers.empty());
        EXPECT_EQ(result.settings.dnsTimeoutMs, 2000);
        EXPECT_EQ(result.settings.updatePort, 21);
        // The password never goes to a server in the clear unless a setting says so.
        EXPECT_EQ(result.settings.updateTls, TlsMode::Require);
        EXPECT_EQ(result.settings.updateHost, defaults.updateHost);
        EXPECT_TRUE(result.settings.updatePassword.empty());
    }
}

TEST(SettingsTest, BadValueGivesAProblemNamingFileAndKeyAndTheDefault) {
    struct Case {
        std::string content;
        std::string key;
    };
    // The numbers lie at or past the edges: 0 and 65536 are just outside the range of ports, and
    // "15x" must be refused as a whole and not read as 15. "[::1:53" lacks its closing bracket,
    // and "C:WINDOWS" names a drive but no root.
    const Case cases[] = {
        {"[Resolver]\nDnsTimeoutMs=abc", "DnsTimeoutMs"},
        {"[Resolver]\nDnsTimeoutMs=0", "DnsTimeoutMs"},
        {"[Resolver]\nDnsTimeoutMs=15x", "DnsTimeoutMs"},
        {"[Resolver]\nDnsServers=127.0.0.1:99999", "DnsServers"},
        {"[Resolver]\nDnsServers=[::1:53", "DnsServers"},
        {"[Resolver]\nDnsServers=300.1.1.1", "DnsServers"},
        {"[Update]\nPort=0", "Port"},
        {"[Update]\nPort=65536", "Port"},
        {"[Update]\nPort=ftp", "Port"},
        {"[Update]\nTls=yes", "Tls"},
        {"[Paths]\nDriveC=relative/drive_c", "DriveC"},
        // A relative Windows directory would depend on the folder the program started in.
        {"[Paths]\nWindowsDir=WINDOWS", "WindowsDir"},
        {"[Paths]\nWindowsDir=C:WINDOWS", "WindowsDir"},
        {"[Paths]\nWindowsDir=./etc", "WindowsDir"},
    };
    TempDir dir;
    Settings defaults = DefaultSettings();
    for (const auto& tc : cases) {
        std::string file = dir.Write("bad.ini", tc.content + "\n");
        SettingsResult result = LoadSettingsFrom(file);
        // One bad value gives exactly one problem, with the file and the key in its text.
        ASSERT_EQ(result.problems.size(), 1u) << tc.content;
        EXPECT_NE(result.problems[0].find(file), std::string::npos) << result.problems[0];
        EXPECT_NE(result.problems[0].find(tc.key), std::string::npos) << result.problems[0];
        const Settings& s = result.settings;
        // All six settings are compared in each case, so a bad value must neither be used nor
        // disturb another setting.
        EXPECT_EQ(s.dnsTimeoutMs, defaults.dnsTimeoutMs) << tc.content;
        EXPECT_EQ(s.dnsServers, defaults.dnsServers) << tc.content;
        EXPECT_EQ(s.updatePort, defaults.updatePort) << tc.content;
        EXPECT_EQ(s.updateTls, defaults.updateTls) << tc.content;
        EXPECT_EQ(s.driveC, defaults.driveC) << tc.content;
        EXPECT_EQ(s.windowsDir, defaults.windowsDir) << tc.content;
    }
}

TEST(SettingsTest, FullWindowsDirectoriesAreTakenAsGiven) {
    TempDir dir;
    // A full path may start with a drive letter in either case, a backslash or a slash. It is kept
    // letter for letter, including the slash at the end.
    for (const char* value : {"C:\\WIN", "z:\\etc", "\\WINDOWS", "/etc", "/srv/velocitor/"}) {
        SettingsResult result =
            LoadSettingsFrom(dir.Write("w.ini", std::string("[Paths]\nWindowsDir=") + value));
        EXPECT_TRUE(result.problems.empty()) << value;
        EXPECT_EQ(result.settings.windowsDir, value);
    }
}

// Each bad or empty item is named; the valid items are used, and a value that leaves none
// is no way back to the system's servers.
TEST(SettingsTest, DnsServersKeepsTheValidItemsAndNamesEachBadOne) {
    struct Case {
        std::string value;
        std::vector<std::string> servers;
        std::vector<std::string> told; // pieces of the one problem; none: no problem
    };
    const Case cases[] = {
        {"127.0.0.1:5353,typo", {"127.0.0.1:5353"}, {"\"typo\"", "the other servers are used"}},
        {"bad1, 127.0.0.1 ,[::1]:99999,::1",
         {"127.0.0.1", "::1"},
         {"\"bad1\"", "\"[::1]:99999\"", "the other servers are used"}},
        {"127.0.0.1:5353,", {"127.0.0.1:5353"}, {"item 2 is empty"}},
        {",,,",
         {},
         {"item 1 is empty", "item 2 is empty", "item 3 is empty", "item 4 is empty",
          "no server is left", "system's servers are not asked"}},
        {"typo", {}, {"\"typo\"", "no server is left"}},
        {"127.0.0.1:53, [::1]:54", {"127.0.0.1:53", "[::1]:54"}, {}},
    };
    TempDir dir;
    for (const auto& tc : cases) {
        SettingsResult result =
            LoadSettingsFrom(dir.Write("d.ini", "[Resolver]\nDnsServers=" + tc.value + "\n"));
        EXPECT_EQ(result.settings.dnsServers, tc.servers) << tc.value;
        if (tc.told.empty()) {
            EXPECT_TRUE(result.problems.empty()) << tc.value;
            continue;
        }
        // All bad items of one value share a single problem.
        ASSERT_EQ(result.problems.size(), 1u) << tc.value;
        const std::string& problem = result.problems[0];
        EXPECT_NE(problem.find("[Resolver] DnsServers"), std::string::npos) << problem;
        for (const std::string& piece : tc.told) {
            EXPECT_NE(problem.find(piece), std::string::npos) << piece << " in: " << problem;
        }
    }
}

// However much a file holds, the box tells the first few problems, each a few lines long,
// and how many more there are.
TEST(SettingsTest, ManyOrLongProblemsAreToldInAFewShortTexts) {
    // The comma after the last name adds an empty item, which makes 20001 items that are not
    // valid. The text spells out five of them, bad0 to bad4, and counts the other 19996.
    std::string manyItems;
    for (int i = 0; i < 20000; ++i) {
        manyItems += "bad" + std::to_string(i) + ",";
    }
    // A million characters stay below the 1 MB limit of 1048576 bytes, so the file is still read
    // and the shortening of the value is what gets tested; 40 characters of it are quoted.
    const std::string huge(1000 * 1000, 'x');
    std::string brokenLines;
    // With the bad port after them these lines make 20001 problems: 3 are kept and 19998 only
    // counted.
    for (int i = 0; i < 20000; ++i) {
        brokenLines += "broken line\n";
    }
    // The limit of five spelled-out items covers bad and empty ones together. In the second case
    // bad0, bad1, item 3, bad3 and bad5 use it up, which leaves bad6 as the "1 more item". The
    // last case has four broken lines, one more than the three problems kept, and checks the
    // singular wording.
    const struct {
        std::string content;
        std::size_t kept;
        std::size_t more;
        std::vector<std::string> told; // pieces of the whole text
    } cases[] = {
        {"[Resolver]\nDnsServers=" + manyItems,
         1,
         0,
         {"\"bad3\" is not an address[:port], \"bad4\" is not an address[:port], and 19996 more "
          "items are not valid either; no server is left"}},
        {"[Resolver]\nDnsServers=bad0,bad1,,bad3,127.0.0.1,bad5,bad6",
         1,
         0,
         {"\"bad1\" is not an address[:port], item 3 is empty, \"bad3\" is not an address[:port], "
          "\"bad5\" is not an address[:port], and 1 more item is not valid either; the other "
          "servers are used."}},
        {"[Paths]\nWindowsDir=" + huge,
         1,
         0,
         {"[Paths] WindowsDir: \"" + huge.substr(0, 40) + "...\" is not a full path"}},
        {"[Resolver]\nDnsServers=" + huge, 1, 0, {"\"" + huge.substr(0, 40) + "...\" is not an"}},
        {brokenLines + "[Update]\nPort=x\n",
         3,
         19998,
         {"line 1: not a key=value line", "line 3: not a key=value line",
          "holds 19998 more problems, not shown here."}},
        {"a\nb\nc\nd\n", 3, 1, {"line 3: not", "holds 1 more problem, not shown here."}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string file = dir.Write("many.ini", c.content);
        const SettingsResult result = LoadSettingsFrom(file);
        EXPECT_EQ(result.problems.size(), c.kept) << c.content.substr(0, 60);
        EXPECT_EQ(result.moreProblems, c.more) << c.content.substr(0, 60);
        // The pieces are looked for in the joined text, since the count of further problems is not
        // part of any single one.
        const std::string text = SettingsProblemsText(result);
        for (const std::string& piece : c.told) {
            EXPECT_NE(text.find(piece), std::string::npos) << piece << " in: " << text;
        }
        for (const std::string& problem : result.problems) {
            // The bound holds for each kept problem, even when the value behind it is a million
            // characters long.
            EXPECT_LT(problem.size(), 400u) << problem.substr(0, 400);
        }
    }
}

TEST(SettingsTest, ProblemTextsNeverHoldASecret) {
    TempDir dir;
    // A line without "=" may still hold a password, so its problem must give the line number and
    // not quote the line. The two broken lines and the bad port make the three problems.
    std::string file = dir.Write("s.ini", "[Update]\n"
                                          "Password hunter2secret\n" // no "=": a broken line
                                          "PublisherKey RWQsecretkey\n"
                                          "Password=hunter3secret\n"
                                          "Port=x\n");
    SettingsResult result = LoadSettingsFrom(file);
    ASSERT_EQ(result.problems.size(), 3u);
    for (const auto& problem : result.problems) {
        EXPECT_NE(problem.find(file), std::string::npos) << problem;
        EXPECT_EQ(problem.find("secret"), std::string::npos) << problem;
    }
    EXPECT_NE(result.problems[0].find("line 2"), std::string::npos) << result.problems[0];
    // The well-formed password line is still taken, although the lines before it were broken.
    EXPECT_EQ(result.settings.updatePassword, "hunter3secret");
}

// Only a regular file is read, without waiting on a pipe or a device and without reading
// more than the bound; anything else is named with its reason and the defaults are used.
TEST(SettingsTest, AnythingButARegularFileGivesAProblemAndTheDefaults) {
    TempDir dir;
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang here.
    ASSERT_EQ(mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
    dir.Write("large.ini", "");
    // One byte over 64 MB, made by setting the size and not by writing the data.
    std::filesystem::resize_file(dir.File("large.ini"), 64 * 1024 * 1024 + 1);
    // Far beyond any real settings: going through it would hold up every start.
    dir.Write("over-1-mb.ini", "[Update]\nHost=" + std::string(1024 * 1024, 'h') + "\n");
    // The last two files show two separate limits with their own reasons. The text of
    // over-1-mb.ini passes the lower one by just 15 bytes: 14 for the section and key before the
    // value and 1 for the line end.
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {dir.File(""), "it is not a regular file"},
        {dir.File("fifo.ini"), "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {dir.File("large.ini"), "it is larger than 64 MB"},
        {dir.File("over-1-mb.ini"), "it is larger than 1 MB"},
    };
    for (const auto& c : cases) {
        SettingsResult result = LoadSettingsFrom(c.file);
        ASSERT_EQ(result.problems.size(), 1u) << c.file;
        // The whole text is compared, so any change to its wording has to be made here as well.
        EXPECT_EQ(result.problems[0], "The settings file " + c.file + " cannot be read: " +
                                          c.reason + "; the default settings are used.");
        EXPECT_EQ(result.settings.windowsDir, "C:\\WINDOWS");
        EXPECT_EQ(result.settings.updateTls, TlsMode::Require);
    }
}

TEST(SettingsTest, FindsTheFileAndDriveCThroughTheEnvironment) {
    TempDir dir;
    ScopedEnv home("HOME", dir.File("home").c_str());
    // These three are removed first, so that the environment of whoever runs the tests cannot
    // decide the outcome.
    ScopedEnv config("VELOCITOR_CONFIG", nullptr);
    ScopedEnv xdgConfig("XDG_CONFIG_HOME", nullptr);
    ScopedEnv xdgData("XDG_DATA_HOME", nullptr);

    // Without XDG_DATA_HOME the folder is found under .local/share in HOME.
    EXPECT_EQ(DefaultDriveC(), dir.File("home/.local/share/Velocitor/drive_c"));
    dir.Write("home/.config/Velocitor/Velocitor.ini", "[Update]\nHost=home.test\n");
    EXPECT_EQ(LoadSettings().settings.updateHost, "home.test");
    {
        ScopedEnv data("XDG_DATA_HOME", dir.File("data").c_str());
        EXPECT_EQ(DefaultDriveC(), dir.File("data/Velocitor/drive_c"));
        // The file in HOME sets no DriveC, so the loaded settings follow the changed default.
        EXPECT_EQ(LoadSettings().settings.driveC, dir.File("data/Velocitor/drive_c"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", dir.File("xdg").c_str());
        dir.Write("xdg/Velocitor/Velocitor.ini", "[Update]\nHost=xdg.test\n");
        // The file in HOME still exists, so this shows that XDG_CONFIG_HOME goes before it.
        EXPECT_EQ(LoadSettings().settings.updateHost, "xdg.test");
        // XDG_CONFIG_HOME is still set in this scope, so VELOCITOR_CONFIG has to win over it. It
        // names the file itself, while the other two name folders in which Velocitor/Velocitor.ini
        // is looked for.
        ScopedEnv named("VELOCITOR_CONFIG",
                        dir.Write("named.ini", "[Update]\nHost=named.test\n").c_str());
        SettingsResult result = LoadSettings();
        EXPECT_EQ(result.fileName, dir.File("named.ini"));
        EXPECT_EQ(result.settings.updateHost, "named.test");
    }
}

} // namespace
} // namespace velocitor
