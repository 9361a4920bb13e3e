#pragma once

#include "text/HostText.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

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
    // failure, no server to ask), false when a server said the name has no address or the
    // lookup failed otherwise (a malformed name, say).
    virtual bool LastLookupGotNoAnswer() const { return false; }

    // Called with how many names of a batch have ended, counted in list order (a name whose
    // answer came early counts once every name before it has ended too): 0 before the first
    // ends, then each time the count grows.
    using BatchProgress = std::function<void(std::size_t done)>;
    // Looks up every name, up to inFlight at a time, and gives for each, in list order, the
    // text that setting the address to "0.0.0.0", the name, looking up and reading the
    // address gives (LookUpText). Here one name after the other; a resolver that can ask
    // for several names at once does.
    virtual std::vector<std::string> LookupMany(const std::vector<std::string>& names, int inFlight,
                                                const BatchProgress& progress);

    // What a batch gave for each name, in list order: the text LookupMany gives, and whether
    // no server answered (as LastLookupGotNoAnswer tells after one lookup).
    struct BatchAnswers {
        std::vector<std::string> addresses;
        std::vector<bool> noAnswer;
        // The batch was asked to end before every name had ended: those left have no answer.
        bool stopped = false;
    };
    // LookupMany, telling also which names no server answered. stopRequested, when given, is
    // asked while the batch waits: once it says so, the batch ends.
    virtual BatchAnswers LookupEach(const std::vector<std::string>& names, int inFlight,
                                    const BatchProgress& progress,
                                    bool (*stopRequested)() = nullptr);
};

// One lookup through the control's steps: the address set to "0.0.0.0", the name set, the
// lookup, the address read. A step that fails is skipped; a failed read gives an empty text.
inline std::string LookUpText(IResolver& resolver, const std::string& name) {
    try {
        resolver.SetHostAddress(std::string(UnresolvedAddress));
    } catch (const std::exception&) {
    }
    try {
        resolver.SetHostName(name);
    } catch (const std::exception&) {
    }
    try {
        resolver.Lookup();
    } catch (const std::exception&) {
    }
    try {
        return resolver.HostAddress();
    } catch (const std::exception&) {
        return {};
    }
}

inline std::vector<std::string> IResolver::LookupMany(const std::vector<std::string>& names,
                                                      int /*inFlight*/,
                                                      const BatchProgress& progress) {
    std::vector<std::string> addresses;
    addresses.reserve(names.size());
    if (progress) {
        progress(0);
    }
    for (const std::string& name : names) {
        addresses.push_back(LookUpText(*this, name));
        if (progress) {
            progress(addresses.size());
        }
    }
    return addresses;
}

inline IResolver::BatchAnswers IResolver::LookupEach(const std::vector<std::string>& names,
                                                     int /*inFlight*/,
                                                     const BatchProgress& progress,
                                                     bool (*stopRequested)()) {
    BatchAnswers answers;
    answers.addresses.reserve(names.size());
    if (progress) {
        progress(0);
    }
    for (const std::string& name : names) {
        if (stopRequested != nullptr && stopRequested()) {
            answers.stopped = true;
            break;
        }
        answers.addresses.push_back(LookUpText(*this, name));
        answers.noAnswer.push_back(LastLookupGotNoAnswer());
        if (progress) {
            progress(answers.addresses.size());
        }
    }
    answers.addresses.resize(names.size(), std::string(UnresolvedAddress));
    answers.noAnswer.resize(names.size(), true);
    return answers;
}

} // namespace velocitor
