#include "core/ImportRules.h"
#include "CoreTestSupport.h"
#include "core/HostDatabase.h"
#include "core/ImportRun.h"
#include "core/TextList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velocitor {
namespace {

using Host = std::optional<std::string>;

Host Opt(std::optional<std::string_view> view) {
    return view ? Host(std::string(*view)) : std::nullopt;
}

// Icon data as browsers write it: base64, which holds "/" and often "//".
const std::string IconData =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAB//8AAP//"
    "AAD//wAA+/8AAL//AAAc/wAAHP8AAAj/AACA/wAAwP8AAOD/AADw/wAA+P8AAPz/AAD+/w==";

TEST(BookmarkLineHost, TakesTheHostOfTheFirstAddressInTheLine) {
    const struct {
        std::string line;
        Host host;
    } cases[] = {
        // Lines of a browser's bookmark export.
        {"<DT><A HREF=\"https://www.example.org/news/index.html\" ADD_DATE=\"1699999999\" "
         "LAST_MODIFIED=\"1700000000\" ICON=\"" +
             IconData + "\">Example</A>",
         "www.example.org"},
        {"        <DT><A HREF=\"https://user:pa:ss@Shop.Example.com:8443/cart?x=a@b:c\" "
         "ADD_DATE=\"1\">Shop</A>",
         "Shop.Example.com"},
        {"<DT><A HREF=\"http://example.net\">no path</A>", "example.net"},
        {"<DT><A HREF=\"http://example.net/a@b:c/d\">@ and : only in the path</A>", "example.net"},
        {"<DT><A HREF=\"ftp://anonymous@ftp.example.com/pub/\">ftp</A>", "ftp.example.com"},
        {"<DT><A HREF=\"http://[::1]:8080/\">an address in brackets</A>", "["},
        // A local file: three slashes give the empty host, which still counts as a name.
        {"<DT><A HREF=\"file:///home/me/notes.html\" ADD_DATE=\"1\">notes</A>", ""},
        // Several addresses: the first "//" decides.
        {"<DT><A HREF=\"https://first.example/go?to=https://second.example/\">x</A>",
         "first.example"},
        // No "//": folders, separators, place: queries, the header.
        {"<DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>",
         std::nullopt},
        {"<DT><A HREF=\"place:sort=8&maxResults=10\" ADD_DATE=\"1\">Most Visited</A>",
         std::nullopt},
        {"<!DOCTYPE NETSCAPE-Bookmark-file-1>", std::nullopt},
        {"<DL><p>", std::nullopt},
        // "//" with no double quote after it gives no name.
        {"<DD>See http://example.com/about for more", std::nullopt},
        {"//", std::nullopt},
        {"\"//\"", ""},
        {"//host\"", "host"},
        // Letter case and bytes outside ASCII stay as they are.
        {"<A HREF=\"http://B\xc3\xbc\x63her.Example/\">", "B\xc3\xbc\x63her.Example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Opt(BookmarkLineHost(c.line)), c.host) << c.line;
    }
}

TEST(BookmarkLineHost, FindsTheHostBehindAVeryLongIcon) {
    std::string icon = "data:image/png;base64,";
    while (icon.size() < 200000) {
        icon += "iVBORw0KGgoAAAANSUhEUgAAA+/8AAL";
    }
    const std::string line = "<DT><A HREF=\"https://long.example/\" ICON=\"" + icon + "\">L</A>";
    EXPECT_EQ(Opt(BookmarkLineHost(line)), "long.example");
    const std::string late = "<DT><A ICON=\"" + icon + "\" HREF=\"https://late.example/\">L</A>";
    EXPECT_EQ(Opt(BookmarkLineHost(late)), "late.example");
}

TEST(ShortcutLineHost, TakesTheTextUpToTheNextSlashAndKeepsUserAndPort) {
    const struct {
        std::string line;
        Host host;
    } cases[] = {
        {"URL=https://www.example.org/news/index.html", "www.example.org"},
        {"URL=http://example.net", "example.net"},
        {"BASEURL=https://user:secret@Shop.Example.com:8443/cart",
         "user:secret@Shop.Example.com:8443"},
        {"IconFile=https://www.example.org/favicon.ico", "www.example.org"},
        {"URL=https://a.example/?q=\"quoted\"", "a.example"},
        {"URL=http://", ""},
        {"URL=http:///path", ""},
        // "file:" anywhere, in any case, gives nothing.
        {"URL=file:///C:/Users/me/page.htm", std::nullopt},
        {"URL=FILE://server/share/page.htm", std::nullopt},
        {"URL=http://example.com/redirect?to=File:stuff", std::nullopt},
        {"IconFile=C:\\Windows\\System32\\url.dll", std::nullopt},
        {"[InternetShortcut]", std::nullopt},
        {"IconIndex=0", std::nullopt},
        {"URL=mailto:someone@example.com", std::nullopt},
        {"Modified=20F06BA06D07BD014D", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Opt(ShortcutLineHost(c.line)), c.host) << c.line;
    }
    // Positions beyond 32,767 are no limit.
    const std::string longLine = "X=" + std::string(40000, 'a') + "//far.example/x";
    EXPECT_EQ(Opt(ShortcutLineHost(longLine)), "far.example");
}

TEST(AddNewShortcutNames, ReadsEveryLineOfARealShortcutFile) {
    TextList hosts(true);
    for (const char* line : {"# h1", "# h2", "127.0.0.1 localhost", "192.0.2.1 stored.example"}) {
        hosts.AddItem(line);
    }
    const StoredHostNames stored(hosts);
    const std::string file = "[{000214A0-0000-0000-C000-000000000046}]\r\n"
                             "Prop3=19,11\r\n"
                             "[InternetShortcut]\r\n"
                             "IDList=\r\n"
                             "URL=https://www.example.org/start\r\n"
                             "IconFile=https://www.example.org/favicon.ico\r\n"
                             "IconIndex=1\r\n"
                             "HotKey=0\r\n"
                             "[DEFAULT]\r\n"
                             "BASEURL=http://stored.example\r\n"
                             "URL=file:///tmp/x.htm\r\n"
                             "URL=http://Last.Example"; // no line end at the end
    std::vector<std::string> names{"earlier.example"};
    AddNewShortcutNames(file, stored, names);
    EXPECT_EQ(names, (std::vector<std::string>{"earlier.example", "www.example.org",
                                               "www.example.org", "Last.Example"}));
}

TEST(RemoveDuplicates, KeepsTheFirstOfEachExactNameAndReportsEachStep) {
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> kept;
        // (i, count) after each step, as the one-by-one pass would show them.
        std::vector<std::pair<std::size_t, std::size_t>> steps;
    } cases[] = {
        {{}, {}, {}},
        {{"a"}, {"a"}, {{0, 1}}},
        {{"a", "a", "a"}, {"a"}, {{0, 1}}},
        {{"a", "A", "a", "b", "A"}, {"a", "A", "b"}, {{0, 4}, {1, 3}, {2, 3}}},
        {{"x", "", "x", ""}, {"x", ""}, {{0, 3}, {1, 2}}},
        {{"b", "a", "c"}, {"b", "a", "c"}, {{0, 3}, {1, 3}, {2, 3}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names = c.names;
        std::vector<std::pair<std::size_t, std::size_t>> steps;
        RemoveDuplicates(
            names, [&steps](std::size_t i, std::size_t count) { steps.emplace_back(i, count); });
        EXPECT_EQ(names, c.kept);
        EXPECT_EQ(steps, c.steps);
    }
}

using StoredHostNamesTest = coretest::HostDatabaseTest;

TEST_F(StoredHostNamesTest, AgreesWithFindHostEntry) {
    // Whatever FindHostEntry takes for the header lines, and every other item as an entry.
    const std::vector<std::vector<std::string>> databases = {
        {},
        {"1.1.1.1 one"},
        {"# a", "# b", "127.0.0.1 localhost"},
        {"# a", "# b", "127.0.0.1 localhost", "1.2.3.4 alpha", "5.6.7.8  spaced", "bare",
         " empty.address", "9.9.9.9 two words"},
        {"# a", "# b", "10.0.0.1 early", "127.0.0.1 localhost", "1.2.3.4 Alpha"},
        {"# Velocitor IP Database. DO NOT MODIFY!",
         "# You may cause Velocitor to fail parsing this file!", "10.0.0.1 early",
         "127.0.0.1 localhost", "127.0.0.1 localhost", "1.2.3.4 alpha"},
    };
    const std::vector<std::string> names = {
        "alpha",     "Alpha", "alpha ",    "spaced", " spaced", "bare", "empty.address",
        "two words", "early", "localhost", "one",    "",        "# b"};
    for (const auto& lines : databases) {
        coretest::List(db).Clear();
        for (const auto& line : lines) {
            coretest::List(db).AddItem(line);
        }
        const StoredHostNames stored(db.Hosts());
        for (const auto& name : names) {
            EXPECT_EQ(stored.Contains(name), db.FindHostEntry(name) != -1)
                << "name \"" << name << "\" in a database of " << lines.size() << " lines";
        }
    }
}

// The importers' limit texts agree with their number, one or several.
TEST(ImportLimitTexts, AgreeWithTheirNumber) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {NamesLeftOverText(1), "Velocitor found more new servers than it can take in one run. It "
                               "takes the first 32767 now; 1 more is left for a next run of the "
                               "import."},
        {NamesLeftOverText(2), "Velocitor found more new servers than it can take in one run. It "
                               "takes the first 32767 now; 2 more are left for a next run of the "
                               "import."},
        {DatabaseFullText(1), "The host database is full: it holds the most lines it can "
                              "(32767). 1 server was not added."},
        {DatabaseFullText(5), "The host database is full: it holds the most lines it can "
                              "(32767). 5 servers were not added."},
        {UrlFilesLeftOverText(1),
         "Velocitor found more .url files than it can take in one run and read the first 32767 "
         "of them. 1 more was left out: run the import again on a folder further down to take "
         "it."},
        {UrlFilesLeftOverText(3),
         "Velocitor found more .url files than it can take in one run and read the first 32767 "
         "of them. 3 more were left out: run the import again on a folder further down to take "
         "them."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

} // namespace
} // namespace velocitor
