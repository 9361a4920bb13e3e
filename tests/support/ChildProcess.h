#pragma once

#include <functional>
#include <string>

namespace velocitor {

// Runs body in a forked child and waits for it. body returns "" when all went as expected,
// else what went wrong; exceptions count as that too. The result is "" on success, else the
// child's text, or how it ended ("killed by signal 14" when it ran past timeoutSeconds).
//
//   EXPECT_EQ(RunInChild([&] { return DropToNobody(); }), "");
std::string RunInChild(const std::function<std::string()>& body, int timeoutSeconds = 30);

// In a child run as root: drops every group and becomes nobody (uid and gid 65534), so that
// file permissions apply. Returns what failed, "" on success.
std::string DropToNobody();
constexpr unsigned NobodyId = 65534;

} // namespace velocitor
