#pragma once

// c-ares used directly, as the floors of the lookups use it: one kept channel asking one
// server, A records from DNS only, waited for with poll.

#include <ares.h>

#include <string>
#include <vector>

namespace velocitor {

class BareAres {
public:
    explicit BareAres(const std::string& server); // "127.0.0.1:port"
    ~BareAres();
    BareAres(const BareAres&) = delete;
    BareAres& operator=(const BareAres&) = delete;

    // One A lookup; true when it gave an address.
    bool LookUp(const std::string& name);
    // All names with up to inFlight lookups outstanding at a time; how many gave an address.
    std::size_t LookUpAll(const std::vector<std::string>& names, std::size_t inFlight);

private:
    void Wait();

    ares_channel channel_ = nullptr;
};

} // namespace velocitor
