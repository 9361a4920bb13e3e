// The built NSS module for real, on the namespace's own /etc/hosts (tests/support/
// system-hosts-namespace): the hosts helper writes the block and its index (in the namespace's
// tmpfs over /var/cache/velocitor), and every interface of glibc is asked each name and address
// with the namespace's nsswitch.conf saying "hosts: files", then "hosts: velocitor files": the
// answers must be the same, byte for byte. "hosts: velocitor" alone shows that the module
// answered, and when it must not.

#include "support/DebianHosts.h"
#include "support/SystemHostsNamespace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <netdb.h>
#include <nss.h>
#include <sstream>
#include <string>
#include <vector>

namespace velocitor {
namespace {

const std::string Helper = VELOCITOR_HOSTS_HELPER;
const std::string IndexProgram = VELOCITOR_HOSTS_INDEX;
const std::string Lookup = VELOCITOR_NSS_LOOKUP;
const std::string ModuleFolder = VELOCITOR_NSS_MODULE_DIR;

const std::vector<std::string> Switches = {"files", "velocitor files", "velocitor"};

#ifdef VELOCITOR_SANITIZED
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// The names the helper stores: count of them, some in capitals, some with a final dot, some
// that did not resolve (0.0.0.0), some sharing an address.
std::vector<std::pair<std::string, std::string>> BlockNames(int count) {
    std::vector<std::pair<std::string, std::string>> names;
    for (int i = 0; i < count; ++i) {
        std::string name = "site-" + std::to_string(i) + ".example.org";
        if (i % 7 == 0) {
            name = "Mixed-Case-" + std::to_string(i) + ".Example.ORG";
        }
        if (i % 11 == 0) {
            name += ".";
        }
        const std::string address = i % 13 == 0   ? "0.0.0.0"
                                    : i % 17 == 0 ? "10.1.0.17"
                                                  : "10." + std::to_string(2 + i / 250) + "." +
                                                        std::to_string(i % 250) + "." +
                                                        std::to_string(1 + i % 200);
        names.emplace_back(name, address);
    }
    return names;
}

std::string SetEdits(const std::vector<std::pair<std::string, std::string>>& names) {
    std::string input;
    for (const auto& [name, address] : names) {
        input += "set " + name + " " + address + "\n";
    }
    return input + "end\n";
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return text;
}

// Every name a test asks: the block's, each also in other letter case and with and without a
// final dot, the file's other names, and names that are nowhere.
std::vector<std::string> Queries(const std::vector<std::pair<std::string, std::string>>& block,
                                 std::size_t variantsEvery) {
    std::vector<std::string> queries = {
        "localhost",     "host",           "host.example.org",   "HOST",
        "ip6-localhost", "ip6-loopback",   "ip6-allnodes",       "ip6-allrouters",
        "nas",           "absent.example", "site-x.example.org", "site-0",
        "example.org",   "@127.0.0.1",     "@127.0.1.1",         "@::1",
        "@ff02::1",      "@10.250.0.1",    "@192.168.1.10"};
    for (std::size_t i = 0; i < block.size(); ++i) {
        const auto& [name, address] = block[i];
        queries.push_back(name);
        queries.push_back("@" + address);
        if (i % variantsEvery == 0) {
            queries.push_back(Upper(name));
            queries.push_back(name.back() == '.' ? name.substr(0, name.size() - 1) : name + ".");
        }
    }
    return queries;
}

// A run of shell in the namespace whose nsswitch.conf the script changes between lookups.
class NssModuleTest : public testing::Test {
protected:
    void SetUp() override { machineHosts_ = ReadFileBytes("/etc/hosts"); }
    void TearDown() override {
        EXPECT_EQ(ReadFileBytes("/etc/hosts"), machineHosts_)
            << "the machine's own /etc/hosts changed";
    }

    // Shell that puts SERVICES on the hosts line of the namespace's nsswitch.conf.
    static std::string UseHosts(const std::string& services) {
        return "sed 's/^hosts:.*/hosts: " + services + "/' \"$orig\" >/etc/nsswitch.conf\n";
    }

    // Shell that asks queries (the file QUERIES in the test's folder) under each switch, into
    // OUT/tag-N (N the switch's number): the lookup program, and getent's four ways. (A module
    // built with the sanitizers loads only into a program that is too: there getent is left
    // out.)
    std::string LookUp(const std::string& tag) const {
        std::string script;
        for (std::size_t n = 0; n < Switches.size(); ++n) {
            const std::string out = dir_.File(tag + "-" + std::to_string(n));
            script += UseHosts(Switches[n]);
            script += Lookup + " <" + dir_.File("queries") + " >" + out + "\n";
            if (Sanitized) {
                continue;
            }
            for (const char* database : {"hosts", "ahosts", "ahostsv4", "ahostsv6"}) {
                script += "echo '== getent " + std::string(database) + "' >>" + out + "\n";
                script += "grep -v '^@' " + dir_.File("queries") + " | xargs getent " + database +
                          " >>" + out + " || true\n";
            }
            script += "grep '^@' " + dir_.File("queries") + " | cut -c2- | xargs getent hosts >>" +
                      out + " || true\n";
        }
        return script;
    }

    ProgramRun RunScript(const std::string& body) {
        const std::string script = "set -e\nexport LD_LIBRARY_PATH=" + ModuleFolder +
                                   "\norig=" + dir_.File("nsswitch.conf") +
                                   "\ncp /etc/nsswitch.conf \"$orig\"\n" + body;
        dir_.Write("script", script);
        return ns_.Run({}, {"bash", dir_.File("script")}, "");
    }

    // The answers under "hosts: files" and "hosts: velocitor files" are the same.
    void ExpectSameAnswers(const std::string& tag) const {
        const std::string files = dir_.Read(tag + "-0");
        const std::string velocitor = dir_.Read(tag + "-1");
        ASSERT_NE(files, "");
        if (files == velocitor) {
            return;
        }
        std::istringstream a(files);
        std::istringstream b(velocitor);
        std::string lineA;
        std::string lineB;
        std::string query;
        while (std::getline(a, lineA)) {
            std::getline(b, lineB);
            if (lineA.rfind("== ", 0) == 0) {
                query = lineA;
            }
            if (lineA != lineB) {
                ADD_FAILURE() << tag << ": the answers differ at " << query
                              << "\n  files:           " << lineA
                              << "\n  velocitor files: " << lineB;
                return;
            }
        }
        ADD_FAILURE() << tag << ": velocitor files answers more";
    }

    // The line of the lookup program for query under "hosts: velocitor" alone (or under the
    // switch of that number).
    std::string AloneAnswer(const std::string& tag, const std::string& query,
                            const std::string& what, int switchNumber = 2) const {
        std::istringstream in(dir_.Read(tag + "-" + std::to_string(switchNumber)));
        std::string line;
        bool inQuery = false;
        while (std::getline(in, line)) {
            if (line.rfind("== ", 0) == 0) {
                inQuery = line == "== " + query;
            } else if (inQuery && line.rfind(what + ": ", 0) == 0) {
                return line.substr(what.size() + 2);
            }
        }
        return "(not asked)";
    }

    TempDir dir_;
    SystemHostsNamespace ns_;
    std::string machineHosts_;
};

// Debian's file with a block of 500: every interface the same, and the module answered. Then
// an administrator's hand edit makes the index stale: the files module answers everything
// alone, the same again, until the index is made again, which leaves out the block's name that
// now stands outside it too.
TEST_F(NssModuleTest, AnswersAsTheFilesModuleOnDebiansFileWithABlockOf500) {
    const auto block = BlockNames(500);
    ns_.WriteHosts(DebianHosts);
    std::string queries;
    for (const std::string& query : Queries(block, 10)) {
        queries += query + "\n";
    }
    queries += "SITE-1.EXAMPLE.ORG\nhand-edited.example\n";
    dir_.Write("queries", queries);
    dir_.Write("edits", SetEdits(block));
    const std::string handEdit = "sed -i '1i 10.9.9.9 hand-edited.example site-1.example.org' "
                                 "/etc/hosts\n";
    // A Turkish locale folds I to a dotless i, not to i: there the module leaves every name to
    // the files module, which compares them in that locale.
    std::filesystem::create_directories(dir_.File("locales"));
    const ProgramResult locale =
        RunProgram({"localedef", "-i", "tr_TR", "-f", "UTF-8", dir_.File("locales/tr_TR.UTF-8")});
    ASSERT_EQ(locale.exitCode, 0) << "localedef (Debian's locales): " << locale.output;
    const std::string turkish = "export LOCPATH=" + dir_.File("locales") + " LC_ALL=tr_TR.UTF-8\n" +
                                LookUp("turkish") + "unset LOCPATH LC_ALL\n";
    const ProgramRun run =
        RunScript(Helper + " <" + dir_.File("edits") + " >/dev/null\n" +
                  "stat -c '%U %a' /var/cache/velocitor/hosts.index >" + dir_.File("index-mode") +
                  "\n" + LookUp("fresh") + turkish + handEdit + LookUp("stale") + IndexProgram +
                  "\n" + LookUp("rebuilt"));
    SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir_.Read("index-mode"), "root 644\n");

    for (const char* tag : {"fresh", "turkish", "stale", "rebuilt"}) {
        SCOPED_TRACE(tag);
        ExpectSameAnswers(tag);
    }
    const std::string unspec = "getaddrinfo unspec 0 1";
    const std::string noName = "rc=" + std::to_string(EAI_NONAME);
    // The module alone: the block's names (letter case aside, a final dot not), nothing else.
    EXPECT_EQ(AloneAnswer("fresh", "site-1.example.org", unspec), "rc=0 {inet 1 6 10.2.1.2}");
    EXPECT_EQ(AloneAnswer("fresh", "SITE-1.EXAMPLE.ORG", unspec), "rc=0 {inet 1 6 10.2.1.2}");
    EXPECT_EQ(AloneAnswer("fresh", "Mixed-Case-0.Example.ORG.", "gethostbyname"),
              "name=Mixed-Case-0.Example.ORG. aliases=[] inet length=4 [0.0.0.0]");
    EXPECT_EQ(AloneAnswer("fresh", "Mixed-Case-0.Example.ORG", unspec), noName);
    EXPECT_EQ(AloneAnswer("fresh", "@10.2.1.2", "gethostbyaddr inet"),
              "name=site-1.example.org aliases=[] inet length=4 [10.2.1.2]");
    EXPECT_EQ(AloneAnswer("fresh", "localhost", unspec), noName);
    EXPECT_EQ(AloneAnswer("fresh", "@127.0.0.1", "gethostbyaddr inet"), "none h_errno=1");
    EXPECT_EQ(AloneAnswer("turkish", "site-2.example.org", unspec), noName);
    // The files module itself compares otherwise there (which shows the locale was in use).
    EXPECT_EQ(AloneAnswer("turkish", "SITE-1.EXAMPLE.ORG", unspec, 0), noName);
    EXPECT_EQ(AloneAnswer("fresh", "SITE-1.EXAMPLE.ORG", unspec, 0), "rc=0 {inet 1 6 10.2.1.2}");
    // Stale: nothing from the index at all.
    EXPECT_EQ(AloneAnswer("stale", "site-2.example.org", unspec), noName);
    // Made again from the edited file: the name an administrator added outside is the files
    // module's, the others the index's again.
    EXPECT_EQ(AloneAnswer("rebuilt", "site-1.example.org", unspec), noName);
    EXPECT_EQ(AloneAnswer("rebuilt", "site-2.example.org", unspec), "rc=0 {inet 1 6 10.2.2.3}");
    EXPECT_NE(dir_.Read("rebuilt-1")
                  .find("== hand-edited.example\ngetaddrinfo unspec 0 0: "
                        "rc=0 {inet 1 6 10.9.9.9}"),
              std::string::npos);
}

// A blocklist machine's file (20,000 lines before the block): the same answers.
TEST_F(NssModuleTest, AnswersAsTheFilesModuleOnAGeneratedBlocklist) {
    const auto block = BlockNames(120);
    std::string hosts = DebianHosts;
    for (int i = 0; i < 20000; ++i) {
        hosts += "0.0.0.0 ads-" + std::to_string(i) + ".example.com\n";
    }
    ns_.WriteHosts(hosts);
    std::string queries;
    const auto all = Queries(block, 4);
    for (std::size_t i = 0; i < all.size(); i += 3) {
        queries += all[i] + "\n";
    }
    queries += "site-1.example.org\nads-0.example.com\nads-19999.example.com\n"
               "ADS-77.example.com.\n@0.0.0.0\n";
    dir_.Write("queries", queries);
    dir_.Write("edits", SetEdits(block));
    const ProgramRun run =
        RunScript(Helper + " <" + dir_.File("edits") + " >/dev/null\n" + LookUp("blocklist"));
    SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectSameAnswers("blocklist");
    EXPECT_EQ(AloneAnswer("blocklist", "site-1.example.org", "getaddrinfo unspec 0 1"),
              "rc=0 {inet 1 6 10.2.1.2}");
    // 0.0.0.0 is the blocklist's first: the files module answers it.
    EXPECT_EQ(AloneAnswer("blocklist", "@0.0.0.0", "gethostbyaddr inet"), "none h_errno=1");
}

// The entry points themselves, in a program of their own: errno kept, a short buffer told, the
// same answers from eight threads at once, no descriptor left open; also without an index, and
// with the index's folder gone, and after the block's last name went (the index with it).
TEST_F(NssModuleTest, TheEntryPointsAreSafeInEveryProcess) {
    ns_.WriteHosts(DebianHosts);
    const std::string names = "alpha.example ALPHA.EXAMPLE bravo.example localhost absent";
    const std::string entry = Lookup + " --entry-points " + names + " >>" + dir_.File("out") + "\n";
    const ProgramRun run = RunScript(
        entry + "printf 'set alpha.example 10.0.0.1\\nset bravo.example 0.0.0.0\\nend\\n' | " +
        Helper + " >/dev/null\n" + entry +
        "printf 'delete alpha.example\\ndelete bravo.example\\nend\\n' | " + Helper +
        " >/dev/null\n" + "test ! -e /var/cache/velocitor/hosts.index\n" + entry +
        "umount /var/cache/velocitor\n" + entry);
    SKIP_WITHOUT_SYSTEM_HOSTS_NAMESPACE(run);
    EXPECT_EQ(run.exitCode, 0) << run.err << dir_.Read("out");
    const std::string out = dir_.Read("out");
    const std::string unavailable = "status=" + std::to_string(NSS_STATUS_UNAVAIL);
    const std::string notFound = "status=" + std::to_string(NSS_STATUS_NOTFOUND);
    const std::string success = "status=" + std::to_string(NSS_STATUS_SUCCESS);
    EXPECT_EQ(out, "alpha.example: " + unavailable + "\nALPHA.EXAMPLE: " + unavailable +
                       "\nbravo.example: " + unavailable + "\nlocalhost: " + unavailable +
                       "\nabsent: " + unavailable + "\nentry points ok\n" +
                       "alpha.example: " + success + " alpha.example 10.0.0.1\n" +
                       "ALPHA.EXAMPLE: " + success + " alpha.example 10.0.0.1\n" +
                       "bravo.example: " + success + " bravo.example 0.0.0.0\n" +
                       "localhost: " + notFound + "\nabsent: " + notFound + "\nentry points ok\n" +
                       "alpha.example: " + unavailable + "\nALPHA.EXAMPLE: " + unavailable +
                       "\nbravo.example: " + unavailable + "\nlocalhost: " + unavailable +
                       "\nabsent: " + unavailable + "\nentry points ok\n" +
                       "alpha.example: " + unavailable + "\nALPHA.EXAMPLE: " + unavailable +
                       "\nbravo.example: " + unavailable + "\nlocalhost: " + unavailable +
                       "\nabsent: " + unavailable + "\nentry points ok\n");
}

} // namespace
} // namespace velocitor
