#pragma once

#include <string>
#include <utility>

namespace velocitor {

// One edit of a change to a host database, whichever file keeps it.
struct HostEdit {
    enum class Kind {
        Set,     // the name's entry gets the address; a name not stored is added
        Delete,  // the name's entries go
        Replace, // a stored name's entry gets the address; a name not stored stays out
    };
    Kind kind = Kind::Set;
    std::string name;
    // Set and Replace: the address text; "0.0.0.0" stores a name that did not resolve.
    std::string address;

    static HostEdit Set(std::string name, std::string address) {
        return {Kind::Set, std::move(name), std::move(address)};
    }
    static HostEdit Delete(std::string name) { return {Kind::Delete, std::move(name), {}}; }
    static HostEdit Replace(std::string name, std::string address) {
        return {Kind::Replace, std::move(name), std::move(address)};
    }
};

} // namespace velocitor
