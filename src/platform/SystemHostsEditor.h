#pragma once

#include "hostsblock/HostEdit.h"

#include <string>
#include <vector>

namespace velocitor {

enum class SystemEditStatus {
    Written,       // applied (or nothing had to change)
    Refused,       // an edit is malformed: nothing written
    Unreadable,    // the hosts file cannot be read, or its block is damaged
    WriteFailed,   // it could not be written (or locked): unchanged
    NotAuthorized, // polkit said no
    Dismissed,     // the authentication was dismissed
    NoAgent,       // no authentication agent was there to ask
    NoPkexec,      // pkexec is not installed
    NoHelper,      // the hosts helper cannot be run
    Failed,        // anything else; reason says what
};

struct SystemEditResult {
    SystemEditStatus status = SystemEditStatus::Failed;
    std::string reason;               // a sentence for the user, when it failed
    std::vector<std::string> outside; // names not set: they stand outside Velocitor's block
    std::vector<std::string> missing; // names deleted or switched that the block did not hold
    // Written: the block's lines afterwards, as the file now holds them.
    std::vector<std::string> lines;
};

// Applies a list of edits to Velocitor's block of the system's hosts file as one step, to
// the file as it is at that moment, with one authorization at most. Edits that change nothing
// ask nobody.
class ISystemHostsEditor {
public:
    virtual ~ISystemHostsEditor() = default;
    virtual SystemEditResult Apply(const std::vector<HostEdit>& edits) = 0;
};

} // namespace velocitor
