#pragma once

#include "platform/BlockedWait.h"
#include "platform/Resolver.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace velocitor {

// A resolver for tests that need a scripted answer rather than a DNS server: a name it knows
// gets its address, any other name leaves the address as it was set (the real resolver's
// failure), after an optional delay.
//
//   ScriptedResolver resolver({{"alpha.test", "192.0.2.10"}});
//   resolver.SetRecord("beta.test", "192.0.2.11");
//   resolver.SetDelay(std::chrono::milliseconds(300)); // each lookup blocks that long
//   resolver.SetSilent(true); // unknown names: no server answered
//   resolver.WaitThrough(busyWait); // and yields meanwhile while busyWait is active
//   resolver.OnLookup([&](const std::string& name) { ... state during the lookup ... });
//   EXPECT_EQ(resolver.Lookups(), (std::vector<std::string>{"alpha.test"}));
//
// Every call is recorded in Calls() ("address=0.0.0.0", "name=alpha.test", "lookup").
class ScriptedResolver : public IResolver {
public:
    // Names match ignoring letter case, as DNS names do.
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Records = std::map<std::string, std::string, NoCase>; // name -> address

    ScriptedResolver(std::initializer_list<Records::value_type> records = {});

    void SetRecord(const std::string& name, const std::string& address);
    void RemoveRecord(const std::string& name);
    void SetDelay(std::chrono::milliseconds delay) { delay_ = delay; }
    // The busy step that a delayed lookup yields to, as the real resolver does.
    void WaitThrough(IBlockedWait& blockedWait) { blockedWait_ = &blockedWait; }
    // Lookups throw (a component that fails) while set.
    void SetFailing(bool failing) { failing_ = failing; }
    // While set, a name it does not know is a lookup that no server answered (a dead
    // server), rather than one that a server said has no address.
    void SetSilent(bool silent) { silent_ = silent; }
    // A lookup is a test failure (for code that must not resolve anything).
    void ForbidLookups() { forbidden_ = true; }
    // Called at each lookup with the name, before the answer is set.
    void OnLookup(std::function<void(const std::string&)> callback) {
        onLookup_ = std::move(callback);
    }

    const std::vector<std::string>& Calls() const { return calls_; }
    // The names looked up, in order.
    std::vector<std::string> Lookups() const { return lookups_; }
    void ClearCalls();

    void SetHostAddress(const std::string& address) override;
    std::string HostAddress() const override { return address_; }
    void SetHostName(const std::string& name) override;
    void Lookup() override;
    bool LastLookupGotNoAnswer() const override { return noAnswer_; }

private:
    Records records_;
    std::chrono::milliseconds delay_{0};
    IBlockedWait* blockedWait_ = &NoBlockedWait();
    bool failing_ = false;
    bool forbidden_ = false;
    bool silent_ = false;
    bool noAnswer_ = false;
    std::function<void(const std::string&)> onLookup_;
    std::vector<std::string> calls_;
    std::vector<std::string> lookups_;
    std::string address_;
    std::string name_;
};

} // namespace velocitor
