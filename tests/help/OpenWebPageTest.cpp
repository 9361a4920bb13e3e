/*
 * Follows a page request from the opener through DDE, the probe file and the shell to the
 * browser's launch record. ShellSpy stands between opener and shell to note what was asked, while
 * ScriptedDde replaces the DDE client to choose how the request ends. Tests without a scripted
 * client use the fixture's, with which the opener goes on to the shell. Browsers run detached, so
 * the tests wait for launch records before comparing them.
 */
#include "help/WebPageFixture.h"

#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace velocitor {

namespace {

// Passes every call on to the real shell and notes what was asked, with the probe file's
// content at the moment of the lookup.
class ShellSpy : public IShell {
public:
    // Both arguments are held by reference and must outlive the spy.
    ShellSpy(IShell& real, const IPathMapper& paths) : real_(real), paths_(paths) {}

    int FindExecutableA(const std::string& file, const char* directory,
                        std::string& result) override {
        lookups.push_back(file);
        std::ifstream in(paths_.ToNative(file), std::ios::binary);
        // Read during the lookup because the opener deletes the file afterwards. If it cannot be
        // opened the content is empty, and each lookup replaces the content of the one before.
        probeContent.assign(std::istreambuf_iterator<char>(in), {});
        return real_.FindExecutableA(file, directory, result);
    }
    int FindExecutableForType(const std::string& contentType, std::string& result) override {
        // The prefix lets lookups by type and by file share one list in call order: "type
        // text/html" against "C:\\test.HTM".
        lookups.push_back("type " + contentType);
        return real_.FindExecutableForType(contentType, result);
    }
    int ShellExecuteA(std::intptr_t owner, const std::string& operation, const std::string& file,
                      const std::string& parameters, const char* directory,
                      int showCommand) override {
        // The address travels in the parameters, so they are what is noted; the other arguments
        // pass through unchanged.
        starts.push_back(parameters);
        return real_.ShellExecuteA(owner, operation, file, parameters, directory, showCommand);
    }

    std::vector<std::string> lookups;
    std::string probeContent;
    std::vector<std::string> starts;

private:
    IShell& real_;
    const IPathMapper& paths_;
};

// A DDE server that answers, or fails at the request with the given error.
class ScriptedDde : public IDdeClient {
public:
    // Zero makes the request succeed; any other value is returned as its error.
    explicit ScriptedDde(int requestError) : requestError_(requestError) {}
    int SetLinkTopic(const std::string& value) override {
        topic = value;
        return 0;
    }
    int SetLinkMode(int value) override {
        modes.push_back(value);
        return 0;
    }
    int SetLinkItem(const std::string& value) override {
        item = value;
        return 0;
    }
    int LinkRequest(std::string& answer) override {
        // The answer is filled in even when an error is returned, so a caller must go by the
        // return value.
        answer = "answered";
        return requestError_;
    }
    std::string topic;
    std::vector<int> modes;
    std::string item;

private:
    int requestError_;
};

// Processes whose parent is this one, zombies included.
std::vector<int> OurChildren() {
    std::vector<int> children;
    DIR* proc = opendir("/proc");
    // If /proc cannot be opened the loop ends at once and the list is empty.
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        // Skips entries that have no stat line to read, such as those that are not processes, and
        // processes that ended since the listing.
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid ...
        const auto close = line.rfind(')');
        // The name in brackets may itself hold spaces and brackets, so reading starts after the
        // last one. From "42 (a) b) S 7" that gives state S and parent 7.
        int parent = 0;
        char state = 0;
        if (close != std::string::npos &&
            std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == getpid()) {
            children.push_back(std::atoi(entry->d_name));
        }
    }
    if (proc) {
        closedir(proc);
    }
    return children;
}

constexpr const char* Server = "www.example.org";
constexpr const char* SettingsFile = "/home/user/.config/Velocitor/Velocitor.ini";

} // namespace

TEST_F(WebPageTest, EachLinkOpensItsAddressInTheAssociatedBrowser) {
    const std::vector<std::pair<const char*, std::string>> links = {
        {HelpPath::HelpDesk, "http://www.example.org/~tolvar/helpdesk/velo4x.html"},
        {HelpPath::Search, "http://www.example.org/cgi-bin/cgiwrap/tolvar/search.cgi"},
        {HelpPath::TechSupport, "http://www.example.org/~tolvar/support.html"},
    };
    // The same window keeps working link after link.
    for (std::size_t i = 0; i < links.size(); ++i) {
        opener.OpenHelpPage(Server, links[i].first, SettingsFile);
        // Launch records add up over the test, so link i is record i and i + 1 of them are
        // awaited. The ASSERT guards the index that follows.
        const auto launches = InstalledBrowser().WaitForLaunches(i + 1);
        ASSERT_EQ(launches.size(), i + 1) << links[i].second;
        EXPECT_EQ(launches[i].arguments, std::vector<std::string>{links[i].second});
        EXPECT_TRUE(DriveCFiles().empty()) << "the probe file is deleted";
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(WebPageTest, TheBrowserRunsOnItsOwn) {
    // The percent sign, question mark and ampersand must reach the browser unchanged and as one
    // argument.
    opener.OpenWebPage("http://www.example.org/a%20b?x=1&y=2");
    const auto launches = InstalledBrowser().WaitForLaunches(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments,
              std::vector<std::string>{"http://www.example.org/a%20b?x=1&y=2"});
    // Not our child: it outlives us, and nothing is left for us to reap.
    EXPECT_NE(launches[0].parentPid, getpid());
    EXPECT_EQ(OurChildren(), std::vector<int>{});
}

TEST_F(WebPageTest, TheProbeFileIsAskedAboutAndDeleted) {
    ShellSpy spy(shell, paths);
    // This opener differs from the fixture's only in having the spy as its shell, so the launch is
    // still a real one.
    WebPageOpener spied(boxes, fileSystem, paths, spy, dde);
    spied.OpenWebPage("http://www.example.org/");
    // Comparing the whole list also proves that there was one lookup and no second question by
    // type.
    EXPECT_EQ(spy.lookups, std::vector<std::string>{"C:\\test.HTM"});
    EXPECT_EQ(spy.probeContent, "\"<HTML> <\\HTML>\"\r\n");
    EXPECT_EQ(spy.starts, std::vector<std::string>{"http://www.example.org/"});
    EXPECT_EQ(InstalledBrowser().WaitForLaunches(1).size(), 1u);
    EXPECT_TRUE(DriveCFiles().empty());
}

TEST_F(WebPageTest, AFileWithTheProbeNameKeepsItsContent) {
    // Names are matched without regard to case on drive C:, as Windows does.
    for (const std::string name : {"test.HTM", "TEST.htm"}) {
        SCOPED_TRACE(name);
        dir.Write("drive_c/" + name, "my own page\r\n");
        ShellSpy spy(shell, paths);
        WebPageOpener spied(boxes, fileSystem, paths, spy, dde);
        spied.OpenWebPage("http://www.example.org/");
        ASSERT_EQ(spy.lookups.size(), 1u);
        // With the plain probe name taken in either spelling, the opener must choose another that
        // starts with "test-". The part in between is left open.
        EXPECT_TRUE(spy.lookups[0].starts_with("C:\\test-") && spy.lookups[0].ends_with(".HTM"))
            << spy.lookups[0];
        EXPECT_EQ(spy.probeContent, "\"<HTML> <\\HTML>\"\r\n");
        EXPECT_EQ(dir.Read("drive_c/" + name), "my own page\r\n");
        EXPECT_EQ(DriveCFiles(), std::vector<std::string>{name});
        // Without this the second pass would find both files, and the comparison with a single
        // name would fail.
        std::filesystem::remove(dir.File("drive_c/" + name));
    }
    // One launch for each of the two names.
    EXPECT_EQ(InstalledBrowser().WaitForLaunches(2).size(), 2u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(WebPageTest, ReadOnlyDriveCStillOpensThePage) {
    // This holds only for a user who is not root, which is why main gives up root rights before
    // the tests.
    ASSERT_EQ(chmod(settings.driveC.c_str(), 0555), 0);
    ShellSpy spy(shell, paths);
    WebPageOpener spied(boxes, fileSystem, paths, spy, dde);
    spied.OpenWebPage("http://www.example.org/page.html");
    // No probe file can be written, so the lookup goes by content type and no file name is asked
    // about.
    EXPECT_EQ(spy.lookups, std::vector<std::string>{"type text/html"});
    const auto launches = InstalledBrowser().WaitForLaunches(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"http://www.example.org/page.html"});
    EXPECT_TRUE(DriveCFiles().empty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(WebPageTest, NoWebServerSaysWhereToSetItAndStartsNothing) {
    ShellSpy spy(shell, paths);
    WebPageOpener spied(boxes, fileSystem, paths, spy, dde);
    boxes.Answer(MbResult::Ok);
    spied.OpenHelpPage("", HelpPath::HelpDesk, SettingsFile);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const auto& box = boxes.Boxes()[0];
    EXPECT_EQ(box.flags, Mb::OkOnly | Mb::Exclamation);
    EXPECT_EQ(box.title, "Velocitor");
    // Checks for the setting's name, its section and its file, and leaves the rest of the wording
    // free.
    for (const char* part : {"WebServer", "[Help]", SettingsFile}) {
        EXPECT_NE(box.text.find(part), std::string::npos) << box.text;
    }
    // The opener must stop before the lookup, not merely before the start.
    EXPECT_TRUE(spy.lookups.empty());
    EXPECT_TRUE(spy.starts.empty());
    EXPECT_TRUE(DriveCFiles().empty());
}

TEST_F(WebPageTest, ABrowserAnsweringOverDdeGetsTheRequestAndNoFileIsMade) {
    ShellSpy spy(shell, paths);
    // Success at the request means the page was handed over, so neither lookup nor start may
    // follow.
    ScriptedDde browser(0);
    WebPageOpener spied(boxes, fileSystem, paths, spy, browser);
    spied.OpenWebPage("http://www.example.org/a");
    EXPECT_EQ(browser.topic, "Iexplore|WWW_OpenURL");
    EXPECT_EQ(browser.item, "\"http://www.example.org/a\",,-1,0x1,,,,");
    // In the failure test below only the 2 is set, so the 0 belongs to a request that succeeded.
    EXPECT_EQ(browser.modes, (std::vector<int>{2, 0}));
    EXPECT_EQ(spied.DdeCaption(), "answered");
    EXPECT_TRUE(spy.lookups.empty());
    EXPECT_TRUE(spy.starts.empty());
    EXPECT_TRUE(DriveCFiles().empty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(WebPageTest, AnyOtherDdeFailureEndsWithoutAWord) {
    ShellSpy spy(shell, paths);
    // Unlike the failure of the fixture's client, this error must not lead on to the shell. No box
    // answer is queued because none may come up.
    ScriptedDde browser(286); // the request timed out
    WebPageOpener spied(boxes, fileSystem, paths, spy, browser);
    spied.OpenWebPage("http://www.example.org/a");
    EXPECT_EQ(browser.modes, std::vector<int>{2}) << "the link is left as the error found it";
    EXPECT_TRUE(spy.lookups.empty());
    EXPECT_TRUE(spy.starts.empty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace velocitor
