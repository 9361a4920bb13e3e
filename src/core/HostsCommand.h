#pragma once

// The command line over the host database: add, delete, disable, enable, list and verify, with
// the window's rules through the same database, stores and resolver, and without a window. It
// never asks: every box a store would show is written to standard error and answered as the
// command needs.

#include "platform/MessageBox.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

class HostDatabase;

struct HostsCommand {
    enum class Kind { Add, Delete, Disable, Enable, List, Verify };
    Kind kind = Kind::List;
    std::vector<std::string> names; // add, delete, disable and enable: one name at least
};

// The command's word, if word is one.
bool IsHostsCommandWord(std::string_view word);
// The command from its word and the words after it; false, with problem set, for a misuse
// (a name missing or given where none is taken).
bool ParseHostsCommand(const std::vector<std::string>& words, HostsCommand& command,
                       std::string& problem);

// Exit statuses.
inline constexpr int CommandDone = 0;
inline constexpr int CommandSomeFailed = 1;    // some names failed; the rest is done
inline constexpr int CommandMisuse = 2;        // an unknown command or option
inline constexpr int CommandFileFailed = 3;    // the hosts file could not be read or written
inline constexpr int CommandNotAuthorized = 4; // the change was not authorized
// verify: no DNS server answered at all, so nothing could be checked (every address kept)
inline constexpr int CommandNothingChecked = 5;
// How long a command waits for a hosts file that another writer holds.
inline constexpr int CommandLockWaitMs = 5000;

// The boxes of a command: their text on err, and an answer without asking. The recovery
// prompt of a missing file is answered Yes when createMissing is set (add), else No; the
// prompt for an irregular line is always answered No, and counts as a failure to read.
class ConsoleMessageBox : public IMessageBox {
public:
    explicit ConsoleMessageBox(std::ostream& err) : err_(err) {}
    int Show(const std::string& text, int flags, const std::string& title) override;

    // Set before each load: whether the hosts file is missing, and whether to create it then.
    void ExpectMissing(bool missing, bool create) {
        missing_ = missing;
        createAnswer_ = create;
    }
    // A prompt to create a database was shown since the last Reset.
    bool AskedToCreate() const { return askedToCreate_; }
    void Reset() { askedToCreate_ = false; }

private:
    std::ostream& err_;
    bool missing_ = false;
    bool createAnswer_ = false;
    bool askedToCreate_ = false;
};

// Runs the command on the database, whose store is the hosts file's and whose boxes are
// boxes. missingFile: the hosts file does not exist (a private database is then created by
// add alone). Output on out, reasons and failed names on err; returns the exit status.
// Every read and change holds the hosts file's lock; one that another writer holds is waited
// for a few seconds (else exit 3). stopRequested ends that wait and the lookups of verify:
// the command then ends without writing.
int RunHostsCommand(const HostsCommand& command, HostDatabase& database, ConsoleMessageBox& boxes,
                    bool missingFile, std::ostream& out, std::ostream& err,
                    bool (*stopRequested)() = nullptr);

// The usage of the commands, for --help and for a misuse.
std::string HostsCommandUsage();

} // namespace velocitor
