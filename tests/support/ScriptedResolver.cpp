/*
 * Plays a name lookup in memory: the setters store a name and an address, and Lookup overwrites
 * the address when the name has a record. Callers set the name first and read the address
 * afterwards. The callback runs before the delay, the failure and the record search, so it can
 * still change all three for the lookup in progress.
 */
#include "support/ScriptedResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <thread>

namespace velocitor {

bool ScriptedResolver::NoCase::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts are needed because std::tolower is undefined for negative char values.
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

ScriptedResolver::ScriptedResolver(std::initializer_list<Records::value_type> records)
    : records_(records) {}

void ScriptedResolver::SetRecord(const std::string& name, const std::string& address) {
    records_[name] = address;
}

void ScriptedResolver::RemoveRecord(const std::string& name) {
    records_.erase(name);
}

void ScriptedResolver::ClearCalls() {
    calls_.clear();
    lookups_.clear();
}

void ScriptedResolver::SetHostAddress(const std::string& address) {
    calls_.push_back("address=" + address);
    address_ = address;
}

void ScriptedResolver::SetHostName(const std::string& name) {
    calls_.push_back("name=" + name);
    name_ = name;
}

void ScriptedResolver::Lookup() {
    calls_.push_back("lookup");
    lookups_.push_back(name_);
    if (forbidden_) {
        ADD_FAILURE() << "the resolver was asked for " << name_;
    }
    if (onLookup_) {
        onLookup_(name_);
    }
    // Waits as the real resolver does: inside a busy step in short slices, letting the
    // windows repaint between them.
    const auto end = std::chrono::steady_clock::now() + delay_;
    while (std::chrono::steady_clock::now() < end) {
        if (!blockedWait_->Active()) {
            std::this_thread::sleep_until(end);
            break;
        }
        // The last slice is cut to the time left, so the delay is not rounded up to a whole slice.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(BlockedWaitSliceMs), end - std::chrono::steady_clock::now()));
        blockedWait_->Yield();
    }
    if (failing_) {
        throw std::runtime_error("the resolver component failed");
    }
    const auto record = records_.find(name_);
    // A lookup that throws never gets here, so the flag then keeps its value from the lookup
    // before.
    noAnswer_ = silent_ && record == records_.end();
    if (record != records_.end()) {
        address_ = record->second;
    }
}

} // namespace velocitor
