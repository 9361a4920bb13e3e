#pragma once

#include "core/TextList.h"
#include "hostsblock/HostEdit.h"
#include "platform/FileSystem.h"
#include "text/TextCase.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velocitor {

// The stop box of a hosts file that cannot be read (reason: why, as a sentence part); the
// file is then left alone until it can be read.
inline std::string UnreadableDatabaseText(const std::string& path, const std::string& reason) {
    return "Velocitor could not read the database " + path + "\n\n" + Capitalised(reason) +
           ".\n\nVelocitor does not change the file until it can read it.";
}

// What a change did. The user has been told about every failure already.
struct ChangeOutcome {
    // The change is in the file.
    bool saved = false;
    // The change was not tried: the file could not be read, or a verify run or another
    // writer holds it.
    bool refused = false;
    // Names of Delete, Disable and Enable edits that the file did not hold at the moment of
    // the write.
    std::vector<std::string> notFound;
    // Names of Set and Enable edits not made because the file names them elsewhere (the
    // system's file, outside Velocitor's block); the user has been told.
    std::vector<std::string> outside;
    // The system's file: the change was not authorized (refused, dismissed, nobody to ask).
    bool notAuthorized = false;
    // The system's file: its block cannot hold an edit's name or address (the user has been
    // told which and why); nothing was tried.
    bool editRefused = false;
    // Set edits left out because the database was full: the first that found it full and
    // every Set after it.
    std::size_t notAdded = 0;
};

// How a verify run ends: its last entry done, stopped by the user, or stopped because the
// program is being ended (no box then, nothing read back).
enum class VerifyEnd { Finish, Stop, Quietly };

// What a verify run hands back to the store at its end.
struct VerifyResults {
    // The new database, in order: the lines the run wrote for the entries it verified, the
    // other lines carried over, and the entries it did not reach.
    std::vector<std::string> lines;
    // Only the lines of the entries it verified, as it wrote them.
    std::vector<std::string> verified;
};

// A hosts file as Velocitor keeps it: where the lines of the database come from, and where
// every change goes. There is one implementation per kind of file (the program's own
// database; Velocitor's block of the system's hosts file); the database and the verify run
// talk to this interface only.
class IHostsStore {
public:
    virtual ~IHostsStore() = default;

    // The hosts file as the user knows it, for messages.
    virtual std::string Path() const = 0;
    // How a read or a change waits for the file while another writer holds it (a window's
    // verify run, a command): the default waits a few seconds without yielding.
    virtual void SetLockWait(const LockWait& wait) = 0;

    // Clears list and fills it from the file; anything wrong is told to the user.
    virtual void Load(TextList& list) = 0;
    // Why the last load could not read the file; empty when it was read.
    virtual const std::string& ReadFailure() const = 0;
    // Makes list show what the file holds now, reading it again only when another program
    // wrote it since the last load or save. False when it cannot be read (the user was told).
    virtual bool Refresh(TextList& list) = 0;
    // Applies the edits in order to the file as it is at the moment of the write; list then
    // shows the file.
    virtual ChangeOutcome Change(TextList& list, const std::vector<HostEdit>& edits) = 0;

    // A verify run on list begins: the list is made to show the file as it is now (read
    // again if needed), and the lines the new database begins with are given, or nullopt
    // when it cannot begin (the user was told; nothing changed). From here to EndVerify the
    // run holds the file: every other writer waits for it.
    virtual std::optional<std::vector<std::string>> BeginVerify(TextList& list) = 0;
    // The run ends: its results go into the file. Finish and Stop tell the user about a
    // failure and leave list showing the file; Quietly does neither. Saved when the file holds
    // the run's results afterwards (Quietly: a whole database).
    virtual ChangeOutcome EndVerify(TextList& list, const VerifyResults& results,
                                    VerifyEnd end) = 0;
};

} // namespace velocitor
