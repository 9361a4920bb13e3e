/*
 * Drives the FTP client against a test server and judges it by three things: the text each call
 * returns, the State() number and the names left in the download folder. An empty text means
 * success and a non-empty one is the reason for the failure. A session starts with Connect, serves
 * several GetFile calls and ends with Disconnect; State() is 1 in between and 0 outside. The
 * slow-download tests call back into the client from the wait object while its GetFile is still
 * running.
 */
#include "platform/CurlFtpClient.h"
#include "support/FtpServer.h"
#include "support/ScriptedBlockedWait.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <netinet/in.h>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace velocitor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 3000 bytes are 11 full rounds of 256 values and 184 more, so each byte value occurs at least 11
// times.
std::string Bytes() {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        bytes += static_cast<char>(i % 256); // CR, LF, NUL and high bytes come back as sent
    }
    return bytes;
}

// Every name in the folder: a download must leave no temporary file behind.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives names in no fixed order; sorting lets the tests compare against a
    // written-out list.
    std::sort(names.begin(), names.end());
    return names;
}

// The search resumes one character after the start of a hit, not after its end, so overlapping
// hits count: "aa" in "aaa" gives 2.
int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// A port on which something listens but never says a word.
class SilentServer {
public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing leaves sin_port at 0, which makes bind pick a free port, so tests do not collide
        // on a fixed number.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The kernel completes connections to a listening socket by itself. With no accept and no
        // write, a client gets connected and then waits for a greeting that does not come.
        listen(fd_, 4);
        // The chosen port is known only after bind; it is read back here in network byte order and
        // turned round with ntohs.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() { close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(CurlFtpClient, LogsInOnceAndDownloadsOverTheSameSession) {
    FtpServer server;
    server.Put("updates.txt", "4.23\r\nadd colour\r\nfiles/Velocitor-4.23.exe\r\n");
    server.Put("files/Velocitor-4.23.exe", Bytes());
    Settings settings;
    server.Configure(settings);
    TempDir local;

    CurlFtpClient ftp(settings, NoBlockedWait());
    EXPECT_EQ(ftp.State(), 0);
    ASSERT_EQ(ftp.Connect(), "");
    EXPECT_EQ(ftp.State(), 1);
    EXPECT_EQ(ftp.GetFile("updates.txt", local.File("updates.txt")), "");
    // The CR LF pairs are part of the comparison, so a transfer that converted line ends would
    // fail here.
    EXPECT_EQ(local.Read("updates.txt"), "4.23\r\nadd colour\r\nfiles/Velocitor-4.23.exe\r\n");
    EXPECT_EQ(ftp.GetFile("files/Velocitor-4.23.exe", local.File("new.exe")), "");
    EXPECT_EQ(local.Read("new.exe"), Bytes());
    EXPECT_EQ(ftp.State(), 1);
    ftp.Disconnect();
    EXPECT_EQ(ftp.State(), 0);

    EXPECT_EQ(Names(local.Path()), (std::vector<std::string>{"new.exe", "updates.txt"}));
    // Two downloads and one login in the server's log: GetFile used the session that Connect
    // opened and did not log in again.
    EXPECT_EQ(Count(server.Log(), "logged in"), 1) << server.Log();
}

TEST(CurlFtpClient, AWrongPasswordFailsWithoutShowingIt) {
    FtpServer server;
    Settings settings;
    server.Configure(settings);
    // Set after Configure, which fills in the settings that fit this server; the other order could
    // put the right password back.
    settings.updatePassword = "Wrong-Pw-1234";
    CurlFtpClient ftp(settings, NoBlockedWait());

    const std::string reason = ftp.Connect();
    EXPECT_NE(reason.find("refused the login of user velocitor"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("Wrong-Pw-1234"), std::string::npos) << reason;
    EXPECT_EQ(ftp.State(), 0);
    // After a refused login there is no session, and GetFile has to return a reason, not an empty
    // text.
    EXPECT_NE(ftp.GetFile("updates.txt", "/nonexistent/x"), "");
}

TEST(CurlFtpClient, AMissingRemoteFileLeavesTheLocalFileAlone) {
    FtpServer server;
    Settings settings;
    server.Configure(settings);
    TempDir local;
    local.Write("Velocitor.exe", "old");

    CurlFtpClient ftp(settings, NoBlockedWait());
    ASSERT_EQ(ftp.Connect(), "");
    const std::string reason = ftp.GetFile("nothere.exe", local.File("Velocitor.exe"));
    EXPECT_NE(reason.find("nothere.exe is not on the server"), std::string::npos) << reason;
    // The old content shows that the target is neither emptied nor replaced before the remote file
    // has been found.
    EXPECT_EQ(local.Read("Velocitor.exe"), "old");
    EXPECT_EQ(Names(local.Path()), std::vector<std::string>{"Velocitor.exe"});
    // The session survives a failed download.
    EXPECT_EQ(ftp.State(), 1);
    // Put on the server only now and fetched without another Connect, so the download has to run
    // over the session that saw the failure.
    server.Put("there.txt", "x");
    EXPECT_EQ(ftp.GetFile("there.txt", local.File("there.txt")), "");
}

TEST(CurlFtpClient, ADownloadIntoAMissingFolderFails) {
    FtpServer server;
    server.Put("updates.txt", "4.23\r\n");
    Settings settings;
    server.Configure(settings);
    TempDir local;
    CurlFtpClient ftp(settings, NoBlockedWait());
    ASSERT_EQ(ftp.Connect(), "");
    // The folder temp is not created in local, while updates.txt is on the server: the failure can
    // come only from the local side.
    const std::string reason = ftp.GetFile("updates.txt", local.File("temp/updates.txt"));
    EXPECT_NE(reason.find("could not be created"), std::string::npos) << reason;
}

TEST(CurlFtpClient, NoServerAndASilentServerFailWithinTheTimeouts) {
    Settings settings;
    settings.updateHost = "127.0.0.1";
    settings.updateUser = "velocitor";
    settings.updateTls = TlsMode::Off;
    {
        SilentServer closed; // bound, then gone: nothing listens on its port
        settings.updatePort = closed.Port();
    }
    CurlFtpClient gone(settings, NoBlockedWait());
    const std::string reason = gone.Connect();
    EXPECT_NE(reason.find("could not be reached"), std::string::npos) << reason;
    EXPECT_EQ(gone.State(), 0);

    SilentServer silent;
    settings.updatePort = silent.Port();
    // One second for each timeout. Even if both ran out one after the other, Connect would end
    // well below the 5 s checked next.
    CurlFtpClient waiting(settings, NoBlockedWait(), CurlFtpClient::Timeouts{1s, 1s});
    const auto start = std::chrono::steady_clock::now();
    const std::string timedOut = waiting.Connect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(timedOut.find("did not answer in time"), std::string::npos) << timedOut;
    EXPECT_EQ(waiting.State(), 0);

    // An empty host has to be answered with a text that names the setting, so the user knows what
    // to fill in.
    settings.updateHost = "";
    EXPECT_NE(CurlFtpClient(settings, NoBlockedWait()).Connect().find("Host in [Update]"),
              std::string::npos);
}

struct TlsCase {
    const char* name;
    bool tlsServer;
    TlsMode mode;
    bool withCa;
    const char* reason; // part of the failure; "" for a working session
};
// googletest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << c.name;
}

class CurlFtpTls : public ::testing::TestWithParam<TlsCase> {};

TEST_P(CurlFtpTls, UsesTlsAsTheSettingSays) {
    const TlsCase& c = GetParam();
    FtpServer server(FtpServer::Options{.tls = c.tlsServer});
    server.Put("updates.txt", "4.23\r\n");
    Settings settings;
    server.Configure(settings);
    settings.updateTls = c.mode;
    settings.updateCaFile = c.withCa ? server.CaFile() : "";
    TempDir local;

    CurlFtpClient ftp(settings, NoBlockedWait());
    // Either step may be the one that fails. The download runs only after a good Connect, and
    // reason keeps the first failure or stays empty.
    std::string reason = ftp.Connect();
    if (reason.empty()) {
        reason = ftp.GetFile("updates.txt", local.File("updates.txt"));
    }
    if (*c.reason == '\0') {
        EXPECT_EQ(reason, "");
        EXPECT_EQ(local.Read("updates.txt"), "4.23\r\n");
    } else {
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // A failed case must not leave even a partly written file.
        EXPECT_TRUE(Names(local.Path()).empty());
    }
}

// Against a server without TLS, Require fails and Try goes on in plain text. Off against the TLS
// server gets as far as the login and is refused there. The names become part of the test names,
// so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurlFtpTls,
    ::testing::Values(
        TlsCase{"RequireAgainstPlainServer", false, TlsMode::Require, false, "does not offer TLS"},
        TlsCase{"TryAgainstPlainServer", false, TlsMode::Try, false, ""},
        TlsCase{"RequireWithTestCa", true, TlsMode::Require, true, ""},
        TlsCase{"TryWithTestCa", true, TlsMode::Try, true, ""},
        // The test CA is not among the system's: the certificate is checked, not taken.
        TlsCase{"RequireWithoutTheCa", true, TlsMode::Require, false, "certificate"},
        TlsCase{"OffAgainstTlsOnlyServer", true, TlsMode::Off, true, "refused the login"}),
    [](const auto& info) { return std::string(info.param.name); });

// A download that takes many seconds: 2 MB at 128 KB/s.
class SlowDownload : public ::testing::Test {
protected:
    SlowDownload() : server(FtpServer::Options{.rate = 128 * 1024}) {
        server.Put("Velocitor.exe", std::string(2 * 1024 * 1024, 'v'));
        server.Put("updates.txt", "4.23\r\n");
        server.Configure(settings);
    }

    // True once some bytes of the download have arrived in the folder.
    bool Arrived() const {
        // Looks at each regular file whatever its name, because a running download may be kept
        // under a temporary name. An empty file does not count: it may exist before the first byte
        // arrives.
        for (const auto& entry : fs::directory_iterator(local.Path())) {
            if (entry.is_regular_file() && entry.file_size() > 0) {
                return true;
            }
        }
        return false;
    }

    FtpServer server;
    Settings settings;
    TempDir local;
};

TEST_F(SlowDownload, AbortWhileTheStepYieldsLeavesNoFileAndKeepsTheSession) {
    // The wait object must exist before the client that uses it, yet its callback needs the
    // client. The pointer closes that circle and is set before Connect, the first call that could
    // wait.
    CurlFtpClient* client = nullptr;
    bool armed = true;
    ScriptedBlockedWait busy([&] {
        EXPECT_EQ(client->State(), 1);
        if (armed && Arrived()) {
            client->Abort();
        }
    });
    CurlFtpClient ftp(settings, busy);
    client = &ftp;
    ASSERT_EQ(ftp.Connect(), "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ftp.GetFile("Velocitor.exe", local.File("Velocitor.exe")), "aborted");
    // The whole file would take 2 MB / 128 KB/s = 16 s, so ending within 8 s shows that the
    // transfer was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_TRUE(Names(local.Path()).empty());

    // Without this the callback would also abort the small download below as soon as its bytes
    // showed up in the folder.
    armed = false;
    EXPECT_EQ(ftp.State(), 1);
    EXPECT_EQ(ftp.GetFile("updates.txt", local.File("updates.txt")), "");
}

// The Return button during a transfer: abort, then disconnect, from inside the wait.
TEST_F(SlowDownload, AbortAndDisconnectWhileTheStepYieldsCloseTheSession) {
    CurlFtpClient* client = nullptr;
    bool armed = true;
    ScriptedBlockedWait busy([&] {
        // The State() check keeps a later run of the callback from aborting and disconnecting
        // again once the session is closed.
        if (armed && Arrived() && client->State() == 1) {
            client->Abort();
            // Called while GetFile is still on the stack. State() must drop to 0 at once, and
            // GetFile must still return "aborted" afterwards.
            client->Disconnect();
            EXPECT_EQ(client->State(), 0);
        }
    });
    CurlFtpClient ftp(settings, busy);
    client = &ftp;
    ASSERT_EQ(ftp.Connect(), "");
    EXPECT_EQ(ftp.GetFile("Velocitor.exe", local.File("Velocitor.exe")), "aborted");
    EXPECT_EQ(ftp.State(), 0);
    EXPECT_TRUE(Names(local.Path()).empty());
    // The closed session is not reopened silently: GetFile fails until Connect is called again.
    EXPECT_NE(ftp.GetFile("updates.txt", local.File("updates.txt")), "");
    // A new session works.
    armed = false;
    ASSERT_EQ(ftp.Connect(), "");
    EXPECT_EQ(ftp.GetFile("updates.txt", local.File("updates.txt")), "");
}

} // namespace
} // namespace velocitor
