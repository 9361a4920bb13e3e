/*
 * Downloads files over FTP, with TLS as the settings ask, on one libcurl session that later
 * transfers reuse. Connect opens the session and logs in, and GetFile needs it open; both set
 * options on the same easy handle and let Perform run it. Perform yields to the windows meanwhile,
 * so other calls can arrive during a transfer: the busy flag turns new transfers away, and the
 * request flags put off a disconnect until the handles are free. Connect and GetFile return an
 * empty text on success, otherwise the reason.
 */
#include "platform/CurlFtpClient.h"

#include "platform/NativePath.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

static_assert(CURL_ERROR_SIZE == 256, "errorBuffer_ is sized for CURL_ERROR_SIZE");

namespace velocitor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto YieldInterval = std::chrono::milliseconds(BlockedWaitSliceMs);

// Where a download goes until it is complete: a fresh file beside the target.
struct Sink {
    int fd = -1;
    int error = 0; // errno of a failed write
};

// A single write may take only part of the block, so the loop goes on until all of it is in the
// file. Returning any count other than size * count makes curl end the transfer.
size_t WriteToSink(char* data, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<Sink*>(userData);
    size_t left = size * count;
    while (left > 0) {
        const ssize_t n = ::write(sink->fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            sink->error = errno;
            return 0; // curl fails the transfer with a write error
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return size * count;
}

// Claims every byte as taken, since a smaller count would make curl report a write error.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

} // namespace

CurlFtpClient::CurlFtpClient(const Settings& settings, IBlockedWait& blockedWait, Timeouts timeouts)
    : host_(settings.updateHost), port_(settings.updatePort), user_(settings.updateUser),
      password_(settings.updatePassword), tls_(settings.updateTls), caFile_(settings.updateCaFile),
      timeouts_(timeouts), blockedWait_(blockedWait) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlFtpClient::~CurlFtpClient() {
    CloseSession();
}

bool CurlFtpClient::OpenSession() {
    CloseSession();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) {
        // One of the two handles may exist; CloseSession frees that one and skips the null one.
        CloseSession();
        return false;
    }
    CURL* easy = easy_;
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Name and password stay out of the URL, so no URL text can show them.
    curl_easy_setopt(easy, CURLOPT_USERNAME, user_.empty() ? "anonymous" : user_.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
    // The option takes whole seconds, so the milliseconds are rounded up: 1500 gives 2, and 500
    // gives 1 where plain division would give 0.
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>((timeouts_.stall.count() + 999) / 1000));
    // Together with the next option: a transfer slower than 1 byte per second for the whole stall
    // time ends as timed out. A slow download that keeps moving is not cut off.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>((timeouts_.stall.count() + 999) / 1000));
    // Try goes on without TLS when the server does not offer it; the last case makes the transfer
    // fail instead, which Reason reports from CURLE_USE_SSL_FAILED.
    const long useSsl = tls_ == TlsMode::Off   ? CURLUSESSL_NONE
                        : tls_ == TlsMode::Try ? CURLUSESSL_TRY
                                               : CURLUSESSL_ALL;
    curl_easy_setopt(easy, CURLOPT_USE_SSL, useSsl);
    curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    if (!caFile_.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile_.c_str());
    }
    return true;
}

// Can be called repeatedly, as freed handles become null. It must not run while Perform is using
// the handles, which is why Disconnect only leaves a request then.
void CurlFtpClient::CloseSession() {
    if (easy_) {
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    if (multi_) {
        // Closes the cached connection, with QUIT when it is still usable.
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }
}

std::string CurlFtpClient::Url(const std::string& remoteName) const {
    std::string host = host_;
    // The colons of an address would be read as the start of the port, so "::1" becomes "[::1]"; a
    // host already in brackets stays as it is.
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host = "[" + host + "]"; // an IPv6 address
    }
    std::string url = "ftp://" + host + ":" + std::to_string(port_) + "/";
    // Each part of the name is taken literally: no character of it changes the URL.
    std::size_t start = 0;
    // The <= lets an empty name pass once, giving just the root, and keeps a final slash. "a b/c"
    // gives "a%20b/c": the slashes stay separators while each part is escaped.
    while (start <= remoteName.size()) {
        auto end = remoteName.find('/', start);
        if (end == std::string::npos) {
            end = remoteName.size();
        }
        if (start > 0) {
            url += '/';
        }
        const std::string part = remoteName.substr(start, end - start);
        if (char* escaped = curl_easy_escape(easy_, part.c_str(), static_cast<int>(part.size()))) {
            url += escaped;
            curl_free(escaped);
        }
        start = end + 1;
    }
    return url;
}

// Runs the transfer set up on the easy handle through the multi interface, because
// curl_easy_perform would block until the end without a chance to yield. The caller must have an
// open session, and must check easy_ again afterwards, since a disconnect requested meanwhile is
// carried out here.
CurlFtpClient::Outcome CurlFtpClient::Perform() {
    Outcome outcome;
    errorBuffer_[0] = '\0';
    busy_ = true;
    abortRequested_ = false;
    curl_multi_add_handle(multi_, easy_);
    bool done = false;
    auto lastYield = Clock::now();
    for (;;) {
        int running = 0;
        const CURLMcode status = curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg == CURLMSG_DONE) {
                outcome.code = message->data.result;
                done = true;
            }
        }
        // An error of the multi handle itself brings no message for the transfer, so a failing
        // code is set here for the callers to see.
        if (status != CURLM_OK) {
            outcome.code = CURLE_FAILED_INIT;
            outcome.detail = curl_multi_strerror(status);
            break;
        }
        if (done || running == 0 || abortRequested_) {
            break;
        }
        // Returns early when a socket is ready, so a fast download may loop many times within one
        // interval; the clock check below keeps the yields at their pace.
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(YieldInterval.count()), nullptr);
        if (Clock::now() - lastYield >= YieldInterval) {
            // The step's windows may call Abort() or Disconnect() meanwhile.
            blockedWait_.Yield();
            lastYield = Clock::now();
        }
        if (abortRequested_) {
            break;
        }
    }
    // Removing an unfinished transfer closes its connection.
    curl_multi_remove_handle(multi_, easy_);
    if (!done && abortRequested_) {
        outcome.aborted = true;
    }
    if (outcome.detail.empty()) {
        outcome.detail = errorBuffer_;
    }
    busy_ = false;
    abortRequested_ = false;
    // The handles are out of use only now, so a disconnect asked for during the transfer can free
    // them.
    if (disconnectRequested_) {
        disconnectRequested_ = false;
        CloseSession();
    }
    return outcome;
}

std::string CurlFtpClient::Connect() {
    if (busy_) {
        return "another transfer is in progress";
    }
    if (host_.empty()) {
        return "no update server is set (Host in [Update])";
    }
    if (!OpenSession()) {
        return "the FTP client could not be set up";
    }
    // A request without a body on the root logs in and keeps the connection.
    curl_easy_setopt(easy_, CURLOPT_URL, Url("").c_str());
    curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, Discard);
    const Outcome outcome = Perform();
    if (outcome.aborted || outcome.code != CURLE_OK) {
        // The reason is worked out before the session is closed; closing again does no harm if
        // Perform has already done it.
        const std::string reason = Reason(outcome, "");
        CloseSession();
        return reason;
    }
    return {};
}

// The data goes to a temporary file that replaces localPath only once complete, so a failed or
// aborted download leaves an existing file untouched. The session stays open after a failure
// unless a disconnect was requested.
std::string CurlFtpClient::GetFile(const std::string& remoteName, const std::string& localPath) {
    if (busy_) {
        return "another transfer is in progress";
    }
    if (!easy_) {
        return "there is no connection to the server";
    }
    // The same folder keeps both names on one file system, which rename needs. mkostemp replaces
    // the six X's inside temp itself, so temp then holds the real name.
    std::string temp = NativeFolder(localPath) + "/." + NativeFileName(localPath) + ".XXXXXX";
    Sink sink;
    sink.fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (sink.fd < 0) {
        return "the file " + localPath + " could not be created: " + std::strerror(errno);
    }
    // The reason is built before this runs, so its errno text is taken before close and unlink can
    // change errno. Use it only while the descriptor is open.
    auto fail = [&](std::string reason) {
        ::close(sink.fd);
        ::unlink(temp.c_str());
        return WithoutPassword(std::move(reason));
    };

    curl_easy_setopt(easy_, CURLOPT_URL, Url(remoteName).c_str());
    // The handle still has the options from Connect, so the body must be turned on again and
    // Discard replaced.
    curl_easy_setopt(easy_, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, WriteToSink);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &sink);
    const Outcome outcome = Perform();
    // The sink is about to go out of scope, so the handle must not keep its address. A disconnect
    // during the transfer has already made easy_ null.
    if (easy_) {
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, nullptr);
    }
    // Checked before curl's result, which would only say that writing failed; the saved errno
    // tells why.
    if (sink.error != 0) {
        return fail("the file " + localPath +
                    " could not be written: " + std::strerror(sink.error));
    }
    if (outcome.aborted || outcome.code != CURLE_OK) {
        return fail(Reason(outcome, remoteName));
    }

    // The mode a new file gets; mkostemp made it private.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 the mode becomes 0644. The fsync comes before the rename, so that the
    // final name does not point to data that has not reached the disk.
    if (::fchmod(sink.fd, 0666 & ~mask) != 0 || ::fsync(sink.fd) != 0) {
        return fail("the file " + localPath + " could not be written: " + std::strerror(errno));
    }
    const int closed = ::close(sink.fd);
    // From here on fail must not be used, as it would close the descriptor a second time.
    sink.fd = -1;
    if (closed != 0 || ::rename(temp.c_str(), localPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return "the file " + localPath + " could not be written: " + std::strerror(error);
    }
    return {};
}

void CurlFtpClient::Disconnect() {
    if (busy_) {
        abortRequested_ = true;
        disconnectRequested_ = true;
        return;
    }
    CloseSession();
}

void CurlFtpClient::Abort() {
    if (busy_) {
        abortRequested_ = true;
    }
}

// An abort alone leaves the state at 1, because the session survives it. A disconnect during a
// transfer gives 0 at once, though the handles are freed later.
int16_t CurlFtpClient::State() const {
    const bool session = easy_ != nullptr && !disconnectRequested_;
    const bool transfer = busy_ && !abortRequested_;
    return session || transfer ? 1 : 0;
}

std::string CurlFtpClient::Reason(const Outcome& outcome, const std::string& remoteName) const {
    if (outcome.aborted) {
        return "aborted";
    }
    std::string reason;
    switch (outcome.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        reason = "the server's name could not be resolved";
        break;
    case CURLE_COULDNT_CONNECT:
        reason = "the server could not be reached";
        break;
    case CURLE_LOGIN_DENIED:
        reason = "the server refused the login of user " + (user_.empty() ? "anonymous" : user_);
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        reason = "the file " + remoteName + " is not on the server";
        break;
    case CURLE_USE_SSL_FAILED:
        reason = "the server does not offer TLS, which the settings require (Tls in [Update])";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        reason = "the server's certificate could not be verified";
        break;
    case CURLE_OPERATION_TIMEDOUT:
        reason = "the server did not answer in time";
        break;
    default:
        reason = curl_easy_strerror(static_cast<CURLcode>(outcome.code));
        break;
    }
    if (!outcome.detail.empty()) {
        reason += " (" + outcome.detail + ")";
    }
    return WithoutPassword(reason);
}

// A server's reply may echo anything back; the password never leaves this object.
std::string CurlFtpClient::WithoutPassword(std::string text) const {
    // An empty password would match at every position, and the loop below would insert stars
    // without end.
    if (password_.empty()) {
        return text;
    }
    // The search resumes after the three stars just inserted. With the password "*", "a*b" becomes
    // "a***b" and the search goes on at index 4, so the new stars are not replaced again.
    for (auto at = text.find(password_); at != std::string::npos;
         at = text.find(password_, at + 3)) {
        text.replace(at, password_.size(), "***");
    }
    return text;
}

} // namespace velocitor
