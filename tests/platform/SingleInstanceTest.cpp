#include "platform/SingleInstance.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velocitor {
namespace {

using Clock = std::chrono::steady_clock;

// Handles the first start's events until done() or five seconds.
template <typename Done> bool RunEventsUntil(Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

// A connection to the first start that sends line and collects what comes back until the
// first start closes it; the first start's events are handled meanwhile.
std::string SendAndCollect(const std::string& socketPath, const std::string& line) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    EXPECT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(line.size()));
    std::string reply;
    const bool closed = RunEventsUntil([&] {
        char buffer[64];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            reply.append(buffer, static_cast<std::size_t>(got));
        }
        return got == 0;
    });
    EXPECT_TRUE(closed) << "the first start kept the connection open";
    ::close(fd);
    return reply;
}

// Both starts in one process (a lock file opened twice is locked twice), the later one on a
// thread of its own so that the first can answer it.
TEST(SingleInstance, LaterStartIsHandedOverAndAnythingElseIsNotAnswered) {
    const TempDir dir;
    const std::string hosts = dir.Write("hosts", "127.0.0.1 localhost\r\n");
    auto first = std::make_unique<SingleInstance>(hosts);
    ASSERT_EQ(first->ClaimOrHandOver(), SingleInstance::Claim::First);
    ASSERT_FALSE(first->SocketPath().empty());
    QSignalSpy shown(first.get(), &SingleInstance::ShowRequested);

    EXPECT_EQ(SendAndCollect(first->SocketPath(), "hello\n"), "");
    EXPECT_EQ(SendAndCollect(first->SocketPath(), "show me everything"), "");
    EXPECT_EQ(shown.count(), 0);

    std::future<SingleInstance::Claim> later = std::async(std::launch::async, [&] {
        SingleInstance second(hosts);
        return second.ClaimOrHandOver();
    });
    ASSERT_TRUE(RunEventsUntil(
        [&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(later.get(), SingleInstance::Claim::HandedOver);
    EXPECT_EQ(shown.count(), 1);

    // Gone in order: its socket goes with its lock, and the next start is the first again.
    const std::string socketPath = first->SocketPath();
    first.reset();
    EXPECT_NE(::access(socketPath.c_str(), F_OK), 0);
    SingleInstance next(hosts);
    EXPECT_EQ(next.ClaimOrHandOver(), SingleInstance::Claim::First);
}

// A later start that sends a stream without a line end: the first start reads no more of it
// than the request's length and closes the connection with the rest unread (which the
// sender sees as a reset, not as the end of a stream that was read whole).
TEST(SingleInstance, ReadsNoMoreThanTheLongestRequest) {
    const TempDir dir;
    const std::string hosts = dir.Write("hosts", "127.0.0.1 localhost\r\n");
    SingleInstance first(hosts);
    ASSERT_EQ(first.ClaimOrHandOver(), SingleInstance::Claim::First);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, first.SocketPath().c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    // As much as the connection holds, before the first start reads any of it.
    const std::string chunk(64 * 1024, 'x');
    std::size_t sent = 0;
    for (ssize_t n = 0;
         (n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT)) > 0;) {
        sent += static_cast<std::size_t>(n);
    }
    ASSERT_GT(sent, chunk.size());

    ssize_t got = 0;
    int error = 0;
    EXPECT_TRUE(RunEventsUntil([&] {
        char buffer[64];
        got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        error = errno;
        return got == 0 || (got < 0 && error != EAGAIN);
    })) << "the first start kept the connection open";
    EXPECT_EQ(got, -1);
    EXPECT_EQ(error, ECONNRESET) << std::strerror(error);
    ::close(fd);
}

// A hosts file whose path maps to nothing (a drive that does not exist) has no folder to
// hold a lock: no start puts one in the folder it was started from, and a start from another
// folder still meets the first.
TEST(SingleInstance, APathThatMapsToNothingLeavesNoLockInTheWorkingFolder) {
    const TempDir one;
    const TempDir other;
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(one.Path());
    SingleInstance first("");
    const SingleInstance::Claim firstClaim = first.ClaimOrHandOver();
    std::filesystem::current_path(other.Path());
    std::future<SingleInstance::Claim> later = std::async(std::launch::async, [] {
        SingleInstance second("");
        return second.ClaimOrHandOver();
    });
    const bool ended = RunEventsUntil(
        [&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    std::filesystem::current_path(started);
    EXPECT_EQ(firstClaim, SingleInstance::Claim::First);
    ASSERT_TRUE(ended);
    EXPECT_EQ(later.get(), SingleInstance::Claim::HandedOver);
    EXPECT_TRUE(std::filesystem::is_empty(one.Path()));
    EXPECT_TRUE(std::filesystem::is_empty(other.Path()));
}

} // namespace
} // namespace velocitor
