#pragma once

// The index of a test's hosts file, written to a folder of the test's and opened by the NSS
// module's reader, and the module's answers from it as text: what the tests of the index's
// builder, its reader and its answers share.

#include "hostsblock/HostsIndex.h"
#include "nss/HostsIndexReader.h"
#include "nss/NssAnswers.h"
#include "support/TempDir.h"

#include <cstddef>
#include <string>

namespace velocitor {

struct Answer {
    nss_status status = NSS_STATUS_UNAVAIL;
    int error = 0;    // *errnop
    int herror = 0;   // *herrnop
    std::string text; // on success: "canonical [aliases] address..." as the answer lays it out
};

// A hosts file of the test's, its index beside it, and the index open.
class TestIndex {
public:
    // Writes content as the hosts file and index as its index (BuildHostsIndex of the file
    // when index is null).
    explicit TestIndex(const std::string& content, const std::string* index = nullptr);
    ~TestIndex();
    TestIndex(const TestIndex&) = delete;
    TestIndex& operator=(const TestIndex&) = delete;

    std::string HostsPath() const { return dir_.File("hosts"); }
    std::string IndexFolder() const { return dir_.File("cache"); }
    std::string IndexPath() const { return IndexFolder() + "/hosts.index"; }
    const struct stat& Hosts() const { return hosts_; }
    // Opens the index at path (IndexPath() by default) against the hosts file: the reader's
    // 1, 0 or -1.
    int Open(const std::string& path = "");
    const VelocitorIndex& Index() const { return index_; }

    // The module's answers, with a buffer of size bytes (exactly: an overrun is seen).
    Answer Name4(const std::string& name, std::size_t size = 4096);
    Answer Name3(const std::string& name, int af, std::size_t size = 4096);
    Answer Address(const std::string& address, std::size_t size = 4096);

private:
    TempDir dir_;
    struct stat hosts_ {};
    VelocitorIndex index_ = Closed();

    static VelocitorIndex Closed() {
        VelocitorIndex index{};
        index.fd = -1;
        return index;
    }
};

} // namespace velocitor
