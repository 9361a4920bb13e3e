#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velocitor {

// One edit of a change to the host database: set a name to an address (its entry replaced
// when the name is stored), or delete a name.
struct HostEdit {
    enum class Kind { Set, Delete };
    Kind kind = Kind::Set;
    std::string name;
    std::string address; // Set only: a dotted IPv4 address; 0.0.0.0 stores a name that failed

    static HostEdit Set(std::string name, std::string address) {
        return {Kind::Set, std::move(name), std::move(address)};
    }
    static HostEdit Delete(std::string name) { return {Kind::Delete, std::move(name), {}}; }
};

enum class SystemEditStatus {
    Written,       // applied (or nothing had to change)
    Refused,       // an edit is malformed: nothing written
    Unreadable,    // the hosts file cannot be read, or its block is damaged
    WriteFailed,   // it could not be written (or locked): unchanged
    NotAuthorized, // polkit said no, or the authentication was dismissed
    NoPkexec,      // pkexec is not installed
    Failed,        // anything else; reason says what
};

struct SystemEditResult {
    SystemEditStatus status;
    std::vector<std::string> outside; // names not set: they stand outside Velocitor's block
    std::string reason;               // what the helper or pkexec said, for the user
};

// Applies a list of edits to the system's hosts file as one step, with one authorization.
class ISystemHostsEditor {
public:
    virtual ~ISystemHostsEditor() = default;
    virtual SystemEditResult Apply(const std::vector<HostEdit>& edits) = 0;
};

} // namespace velocitor
