#pragma once

#include <string>

namespace velocitor {

// The host-name resolver control: set the address and the name, look up, read the address.
// Lookup blocks until the lookup has ended (answer, failure or time-out). On failure it
// leaves HostAddress as it was set before the lookup.
class IResolver {
public:
    virtual ~IResolver() = default;
    virtual void SetHostAddress(const std::string& address) = 0;
    virtual std::string HostAddress() const = 0;
    virtual void SetHostName(const std::string& name) = 0;
    virtual void Lookup() = 0;
    // After a failed Lookup: true when no server answered (time-out, refusal, server
    // failure, no server to ask), false when a server said the name has no address.
    virtual bool LastLookupGotNoAnswer() const { return false; }
};

} // namespace velocitor
