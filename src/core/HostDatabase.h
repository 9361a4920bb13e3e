#pragma once

// The module HostActions lives here: the procedures that every window uses on the host
// database (LoadHostDatabase, FindHostEntry, ResolveHost) are members of the class that holds
// the database. The others live where they are used: GetWindowsDir is a free function
// (core/WindowsDir.h); SaveHostDatabase and RecoverHostDatabase belong to the program's own
// hosts file (core/PrivateHostsFile.h); EnableMainControls, which only the Go action calls,
// is a member of FrmMain.

#include "core/HostsStore.h"
#include "core/TextList.h"
#include "hostsblock/HostEdit.h"
#include "platform/Resolver.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velocitor {

class IFileSystem;
class IMessageBox;
class IPathMapper;
class ISystemHostsEditor;

// The store of the hosts file named (empty: the Windows directory's "hosts."): Velocitor's
// block of the system's hosts file when systemEditor is given, else the program's own file.
std::unique_ptr<IHostsStore> MakeHostsStore(IFileSystem& fileSystem, const IPathMapper& paths,
                                            IMessageBox& messageBox, const std::string& hostsFile,
                                            ISystemHostsEditor* systemEditor);

// The host database: the hosts file, through its store, and its in-memory copy LstHosts
// (sorted, one line per item).
//
// Every change goes through Change(): the store applies the edits to the file as it is at the
// moment of the write and leaves the list showing the file. No caller changes the list or
// saves it by hand.
class HostDatabase {
public:
    HostDatabase(IHostsStore& store, IMessageBox& messageBox, IResolver& resolver);
    HostDatabase(const HostDatabase&) = delete;
    HostDatabase& operator=(const HostDatabase&) = delete;

    // The database as loaded: read it, never change it.
    const TextList& Hosts() const { return LstHosts; }

    // The one way to change the database: see the class comment. Refused, with a box saying
    // why, while a verify run holds the database.
    ChangeOutcome Change(const std::vector<HostEdit>& edits);
    // Whether name is stored now (the file read again first if another program wrote it).
    // False too when the file cannot be read (the user has been told).
    bool Holds(const std::string& name);
    // The list as stored now, for callers that judge many names against it; nullptr when the
    // file cannot be read (the user has been told).
    const TextList* Current();

    void LoadHostDatabase() { store_.Load(LstHosts); }
    // Why the last load could not read the hosts file; empty when it was read whole (or did
    // not exist).
    const std::string& ReadFailure() const { return store_.ReadFailure(); }
    // The index of the first entry whose host-name part equals name exactly, or -1; the
    // header lines are passed over wherever they sort. The cursor stays on the item found, or
    // on the last item when there is none.
    int16_t FindHostEntry(const std::string& name);
    std::string ResolveHost(const std::string& name);
    // ResolveHost for every name, up to inFlight lookups at a time: the texts in list order.
    std::vector<std::string> ResolveHosts(const std::vector<std::string>& names, int inFlight,
                                          const IResolver::BatchProgress& progress);
    // ResolveHosts that tells also which names no DNS server answered, and ends early when
    // stopRequested says so.
    IResolver::BatchAnswers ResolveEach(const std::vector<std::string>& names, int inFlight,
                                        bool (*stopRequested)()) {
        return resolver_.LookupEach(names, inFlight, {}, stopRequested);
    }
    // After ResolveHost: true when no DNS server answered (time-out, refusal, server
    // failure), as opposed to an answer, "no such name" included.
    bool LastLookupGotNoAnswer() const;

    std::string HostsFilePath() const { return store_.Path(); }

    // How a read or a change waits while another writer holds the hosts file (see
    // IHostsStore::SetLockWait).
    void SetLockWait(const LockWait& wait) { store_.SetLockWait(wait); }

    // A verify run walks the list with its cursor. From its start to its end nothing else may
    // reload or change the database: Change() is refused with a box saying why, and Current()
    // gives the list as it is. BeginVerifyRun gives the lines the new database begins with,
    // or nullopt when the run cannot start (the user was told).
    std::optional<std::vector<std::string>> BeginVerifyRun();
    ChangeOutcome EndVerifyRun(const VerifyResults& results, VerifyEnd end);
    void SetListIndex(int16_t index) { LstHosts.SetListIndex(index); }

private:
    TextList LstHosts{true};
    IHostsStore& store_;
    IMessageBox& messageBox_;
    IResolver& resolver_;
    bool heldByVerifyRun_ = false;
};

} // namespace velocitor
