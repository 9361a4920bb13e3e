#pragma once

#include <string>
#include <utility>

namespace velocitor {

// One edit of a change to a host database, whichever file keeps it.
struct HostEdit {
    enum class Kind {
        Set,     // the name's entry gets the address, switched on; a name not stored is added
        Delete,  // the name's entries go, switched on or off
        Replace, // a stored name's entry gets the address; a name not stored, or switched
                 // off, stays as it is
        Disable, // the name's entries are switched off: kept, with their address, in a line
                 // that no resolver reads
        Enable,  // the name's switched-off entries are switched on again, as they were
    };
    Kind kind = Kind::Set;
    std::string name;
    // Set and Replace: the address text; "0.0.0.0" stores a name that did not resolve.
    std::string address;

    // The kinds that carry an address.
    bool HasAddress() const { return kind == Kind::Set || kind == Kind::Replace; }

    static HostEdit Set(std::string name, std::string address) {
        return {Kind::Set, std::move(name), std::move(address)};
    }
    static HostEdit Delete(std::string name) { return {Kind::Delete, std::move(name), {}}; }
    static HostEdit Replace(std::string name, std::string address) {
        return {Kind::Replace, std::move(name), std::move(address)};
    }
    static HostEdit Disable(std::string name) { return {Kind::Disable, std::move(name), {}}; }
    static HostEdit Enable(std::string name) { return {Kind::Enable, std::move(name), {}}; }
};

} // namespace velocitor
