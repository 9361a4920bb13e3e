#include "NssTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <sys/stat.h>

namespace velocitor {

namespace {

std::string AddressText(int family, const void* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    inet_ntop(family, address, text, sizeof text);
    return text;
}

std::string HostentText(const hostent& host) {
    std::string text = host.h_name;
    text += " [";
    for (char** alias = host.h_aliases; *alias != nullptr; ++alias) {
        text += (alias == host.h_aliases ? "" : " ") + std::string(*alias);
    }
    text += "]";
    for (char** address = host.h_addr_list; *address != nullptr; ++address) {
        text += " " + AddressText(host.h_addrtype, *address);
    }
    return text;
}

// A buffer of exactly size bytes of its own, so that the sanitizers see a byte written past it.
std::unique_ptr<char[]> Buffer(std::size_t size) {
    return std::unique_ptr<char[]>(new char[size == 0 ? 1 : size]);
}

} // namespace

TestIndex::TestIndex(const std::string& content, const std::string* index) {
    dir_.Write("hosts", content);
    if (stat(HostsPath().c_str(), &hosts_) != 0) {
        ADD_FAILURE() << "cannot stat " << HostsPath();
    }
    const std::string built = index ? *index : BuildHostsIndex(content, StampOf(hosts_));
    const std::string why = WriteHostsIndex(IndexFolder(), built);
    EXPECT_EQ(why, "");
}

TestIndex::~TestIndex() {
    VelocitorIndexClose(&index_);
}

int TestIndex::Open(const std::string& path) {
    VelocitorIndexClose(&index_);
    return VelocitorIndexOpen(&index_, (path.empty() ? IndexPath() : path).c_str(), &hosts_);
}

Answer TestIndex::Name4(const std::string& name, std::size_t size) {
    Answer answer;
    const auto buffer = Buffer(size);
    gaih_addrtuple* tuples = nullptr;
    answer.status = VelocitorAnswerName4(&index_, name.c_str(), name.size(), &tuples, buffer.get(),
                                         size, &answer.error, &answer.herror);
    if (answer.status == NSS_STATUS_SUCCESS) {
        for (const gaih_addrtuple* tuple = tuples; tuple != nullptr; tuple = tuple->next) {
            answer.text += (tuple == tuples ? "" : " ");
            if (tuple->name != nullptr) {
                answer.text += std::string(tuple->name) + " ";
            }
            answer.text += AddressText(tuple->family, tuple->addr);
        }
    }
    return answer;
}

Answer TestIndex::Name3(const std::string& name, int af, std::size_t size) {
    Answer answer;
    const auto buffer = Buffer(size);
    hostent host{};
    char* canonical = nullptr;
    answer.status =
        VelocitorAnswerName3(&index_, name.c_str(), name.size(), af, &host, buffer.get(), size,
                             &answer.error, &answer.herror, &canonical);
    if (answer.status == NSS_STATUS_SUCCESS) {
        answer.text = HostentText(host);
        EXPECT_EQ(canonical, host.h_name);
    }
    return answer;
}

Answer TestIndex::Address(const std::string& address, std::size_t size) {
    Answer answer;
    unsigned char bytes[16];
    int af = AF_INET;
    socklen_t length = 4;
    if (inet_pton(AF_INET, address.c_str(), bytes) != 1) {
        af = AF_INET6;
        length = 16;
        if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) {
            ADD_FAILURE() << "not an address: " << address;
            return answer;
        }
    }
    const auto buffer = Buffer(size);
    hostent host{};
    answer.status = VelocitorAnswerAddress(&index_, bytes, length, af, &host, buffer.get(), size,
                                           &answer.error, &answer.herror);
    if (answer.status == NSS_STATUS_SUCCESS) {
        answer.text = HostentText(host);
    }
    return answer;
}

} // namespace velocitor
