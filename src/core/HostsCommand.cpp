#include "core/HostsCommand.h"

#include "core/HostDatabase.h"
#include "core/HostEntry.h"
#include "core/VerifyRun.h"
#include "text/HostText.h"

#include <algorithm>
#include <ostream>

namespace velocitor {

namespace {

struct CommandWord {
    std::string_view word;
    HostsCommand::Kind kind;
    bool takesNames;
};
constexpr CommandWord CommandWords[] = {
    {"add", HostsCommand::Kind::Add, true},         {"delete", HostsCommand::Kind::Delete, true},
    {"disable", HostsCommand::Kind::Disable, true}, {"enable", HostsCommand::Kind::Enable, true},
    {"list", HostsCommand::Kind::List, false},      {"verify", HostsCommand::Kind::Verify, false},
};

const CommandWord* FindWord(std::string_view word) {
    for (const CommandWord& command : CommandWords) {
        if (command.word == word) {
            return &command;
        }
    }
    return nullptr;
}

// What list prints after a switched-off entry: a tab, which no stored name holds, so that the
// mark cannot be taken for a part of the name.
constexpr std::string_view ListedOffMark = "\t(off)";

// The entries of the database as the file holds them, one a line, a switched-off one as the
// entry it holds and the mark, in one write: the header lines and other programs' lines left
// out.
void ListEntries(const TextList& hosts, std::ostream& out) {
    // At most each item and its line end: one room, not a chain of larger ones.
    std::size_t room = 0;
    for (const std::string& item : hosts.Items()) {
        room += item.size() + 1;
    }
    std::string text;
    text.reserve(room);
    ForEachHostLine(hosts.Items(), [&text](std::size_t, const HostLine& line) {
        if (line.kind == HostLineKind::Entry) {
            text.append(line.entry).push_back('\n');
        } else if (line.kind == HostLineKind::OffEntry) {
            text.append(line.entry).append(ListedOffMark).push_back('\n');
        }
    });
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int FailedChange(const ChangeOutcome& outcome) {
    if (outcome.editRefused) {
        return CommandMisuse; // a name that the file cannot hold, as a refused add
    }
    return outcome.notAuthorized ? CommandNotAuthorized : CommandFileFailed;
}

int Add(const std::vector<std::string>& names, HostDatabase& database, std::ostream& err) {
    // The window's rule and its words: what the window can store, add stores too.
    for (const std::string& name : names) {
        const HostNameFault fault = CheckHostName(name, TypedName);
        if (fault != HostNameFault::None) {
            err << "velocitor: Nothing was added. " << HostNameFaultText(fault, TypedName) << "\n";
            return CommandMisuse;
        }
    }
    // Every name is looked up first, the lookups side by side; then one change stores them
    // all (one authorization for the system's file).
    const std::vector<std::string> addresses = database.ResolveHosts(names, 32, {});
    std::vector<HostEdit> edits;
    std::vector<std::string> noAddress;
    int status = CommandDone;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Stored as the window's Go stores it; a name without an address is named.
        const std::string& address = addresses[i];
        if (address.empty() || address == UnresolvedAddress) {
            noAddress.push_back(names[i]);
        }
        edits.push_back(
            HostEdit::Set(names[i], address.empty() ? std::string(UnresolvedAddress) : address));
    }
    const ChangeOutcome outcome = database.Change(edits);
    if (!outcome.saved) {
        return FailedChange(outcome);
    }
    // Told once they are stored: a change that was refused stored nothing, and a name set
    // elsewhere is not stored (the store has said so).
    for (const std::string& name : noAddress) {
        if (std::find(outcome.outside.begin(), outcome.outside.end(), name) !=
            outcome.outside.end()) {
            continue;
        }
        err << "velocitor: " << name << " has no address; it is stored as " << UnresolvedAddress
            << "\n";
        status = CommandSomeFailed;
    }
    if (!outcome.outside.empty()) {
        status = CommandSomeFailed;
    }
    if (outcome.notAdded > 0) {
        err << "velocitor: " << outcome.notAdded
            << (outcome.notAdded == 1 ? " name was" : " names were")
            << " not added: the database holds the most lines it can (32767)\n";
        status = CommandSomeFailed;
    }
    return status;
}

// Delete, disable and enable: an edit of each name that is stored (switched on or off).
int ChangeStored(const std::vector<std::string>& names, HostEdit::Kind kind, HostDatabase& database,
                 std::ostream& err) {
    std::vector<HostEdit> edits;
    bool anyStored = false;
    for (const std::string& name : names) {
        edits.push_back(HostEdit{kind, name, {}});
        anyStored = anyStored || database.FindHostEntry(name) != -1;
    }
    if (!anyStored) {
        // Nothing to change: the file is not written (nor created where there is none).
        for (const std::string& name : names) {
            err << "velocitor: Could not find " << name << "!\n";
        }
        return CommandSomeFailed;
    }
    const ChangeOutcome outcome = database.Change(edits);
    if (!outcome.saved) {
        return FailedChange(outcome);
    }
    for (const std::string& name : outcome.notFound) {
        err << "velocitor: Could not find " << name << "!\n";
    }
    // A name switched on that the system's file sets elsewhere: the store has said so.
    return outcome.notFound.empty() && outcome.outside.empty() ? CommandDone : CommandSomeFailed;
}

// How many names verify asks at a time: enough that a slow server answers a whole daily run
// of a few hundred names in a few rounds, few enough for any resolver to take at once.
constexpr int VerifyLookupsInFlight = 128;

// Not the window's run: every name is looked up first, many at once and without the lock,
// and the addresses that changed go into the file in one change at the end, made on the file
// as it is then. The file is never emptied, a kill at any moment leaves the old database or
// the new one, and a name deleted meanwhile stays deleted.
int Verify(HostDatabase& database, std::ostream& out, std::ostream& err, bool (*stopRequested)()) {
    // The entries the window's run verifies, by the same rule.
    std::vector<std::string> names;
    std::vector<std::string> storedAddresses;
    ForEachHostLine(database.Hosts().Items(), [&](std::size_t, const HostLine& line) {
        if (IsVerifiedEntry(line)) {
            names.emplace_back(line.name);
            storedAddresses.emplace_back(line.address);
        }
    });
    const IResolver::BatchAnswers answers =
        database.ResolveEach(names, VerifyLookupsInFlight, stopRequested);
    if (answers.stopped || (stopRequested != nullptr && stopRequested())) {
        err << "velocitor: asked to end before every server was verified; nothing was "
               "changed\n";
        return CommandFileFailed;
    }
    int correct = 0;
    int fixed = 0;
    int failed = 0;
    int unchecked = 0;
    std::vector<HostEdit> edits;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& stored = storedAddresses[i];
        const std::string& actual = answers.addresses[i];
        VerifyOutcome outcome = ClassifyVerified(stored, actual);
        if (outcome == VerifyOutcome::Failed && answers.noAnswer[i]) {
            outcome = VerifyOutcome::Unchecked;
        }
        switch (outcome) {
        case VerifyOutcome::Correct:
            ++correct;
            break;
        case VerifyOutcome::Fixed:
            ++fixed;
            edits.push_back(HostEdit::Replace(names[i], actual));
            break;
        case VerifyOutcome::Failed:
            ++failed;
            // As the window's run stores a failed entry.
            if (actual != stored) {
                edits.push_back(HostEdit::Replace(names[i], actual));
            }
            break;
        case VerifyOutcome::Unchecked:
            // Nobody said the name is gone: without a server the entry keeps what it had.
            ++unchecked;
            ++failed;
            break;
        }
    }
    if (!edits.empty()) {
        const ChangeOutcome outcome = database.Change(edits);
        if (!outcome.saved) {
            return FailedChange(outcome);
        }
    }
    out << "Correct Servers: " << correct << "\n"
        << "Fixed Servers: " << fixed << "\n"
        << "Errors: " << failed << "\n";
    // A message, not a result: it goes where every other message of the commands goes.
    if (unchecked > 0) {
        err << "velocitor: " << unchecked << (unchecked == 1 ? " server" : " servers")
            << " could not be checked: no DNS server answered. "
            << (unchecked == 1 ? "It keeps the address it had.\n"
                               : "They keep the addresses they had.\n");
    }
    if (unchecked > 0 && static_cast<std::size_t>(unchecked) == names.size()) {
        return CommandNothingChecked;
    }
    return failed == 0 ? CommandDone : CommandSomeFailed;
}

} // namespace

bool IsHostsCommandWord(std::string_view word) {
    return FindWord(word) != nullptr;
}

// Use command only when this returns true: kind and names are filled before the number of names is
// checked, so a failure can leave them set.
bool ParseHostsCommand(const std::vector<std::string>& words, HostsCommand& command,
                       std::string& problem) {
    const CommandWord* found = words.empty() ? nullptr : FindWord(words.front());
    if (found == nullptr) {
        problem = words.empty() ? "no command" : "unknown command " + words.front();
        return false;
    }
    command.kind = found->kind;
    // A word was found, so words is not empty and begin() + 1 is in range.
    command.names.assign(words.begin() + 1, words.end());
    if (found->takesNames && command.names.empty()) {
        problem = std::string(found->word) + " needs at least one name";
        return false;
    }
    if (!found->takesNames && !command.names.empty()) {
        problem = std::string(found->word) + " takes no name";
        return false;
    }
    return true;
}

int ConsoleMessageBox::Show(const std::string& text, int flags, const std::string& title) {
    if (title == "Create New Database?") {
        // Asked when the file is missing, or when a line of it is empty: only the first is a
        // database to create, and only add creates it.
        askedToCreate_ = true;
        if (missing_) {
            return createAnswer_ ? MbResult::Yes : MbResult::No;
        }
        err_ << "velocitor: the hosts file is not a database that Velocitor can read: it holds "
                "an empty line. Nothing was changed.\n";
        return MbResult::No;
    }
    // Each line of the box is a line of its own on err, with the program's name in front, so
    // that a script sees whose message every line is; a box's blank lines are left out.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            err_ << "velocitor: " << std::string_view(text).substr(start, end - start) << "\n";
        }
        start = end + 1;
    }
    if ((flags & 0x7) == Mb::YesNo) {
        return MbResult::No;
    }
    return (flags & 0x7) == Mb::OkCancel ? MbResult::Cancel : MbResult::Ok;
}

int RunHostsCommand(const HostsCommand& command, HostDatabase& database, ConsoleMessageBox& boxes,
                    bool missingFile, std::ostream& out, std::ostream& err,
                    bool (*stopRequested)()) {
    // Where the window would ask to create the database, add creates it; nothing else does.
    boxes.ExpectMissing(missingFile, command.kind == HostsCommand::Kind::Add);
    boxes.Reset();
    // The load takes the file's lock, as every change after it does: a window's verify run
    // or another command is waited for, and what a dead run left is put back first.
    LockWait wait;
    wait.timeoutMs = CommandLockWaitMs;
    wait.stopRequested = stopRequested;
    database.SetLockWait(wait);
    database.LoadHostDatabase();
    if (!database.ReadFailure().empty() || (boxes.AskedToCreate() && !missingFile)) {
        return CommandFileFailed;
    }
    switch (command.kind) {
    case HostsCommand::Kind::Add:
        return Add(command.names, database, err);
    case HostsCommand::Kind::Delete:
        return ChangeStored(command.names, HostEdit::Kind::Delete, database, err);
    case HostsCommand::Kind::Disable:
        return ChangeStored(command.names, HostEdit::Kind::Disable, database, err);
    case HostsCommand::Kind::Enable:
        return ChangeStored(command.names, HostEdit::Kind::Enable, database, err);
    case HostsCommand::Kind::List:
        ListEntries(database.Hosts(), out);
        return CommandDone;
    case HostsCommand::Kind::Verify:
        return Verify(database, out, err, stopRequested);
    }
    return CommandMisuse;
}

std::string HostsCommandUsage() {
    return "       velocitor [--hosts-file PATH] add NAME...\n"
           "       velocitor [--hosts-file PATH] delete NAME...\n"
           "       velocitor [--hosts-file PATH] disable NAME...\n"
           "       velocitor [--hosts-file PATH] enable NAME...\n"
           "       velocitor [--hosts-file PATH] list\n"
           "       velocitor [--hosts-file PATH] verify\n";
}

} // namespace velocitor
