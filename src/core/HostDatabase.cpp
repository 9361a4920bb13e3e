#include "core/HostDatabase.h"

#include "core/HostEntry.h"
#include "core/PrivateHostsFile.h"
#include "core/SystemHostsBlock.h"
#include "core/WindowsDir.h"
#include "platform/MessageBox.h"

namespace velocitor {

std::unique_ptr<IHostsStore> MakeHostsStore(IFileSystem& fileSystem, const IPathMapper& paths,
                                            IMessageBox& messageBox, const std::string& hostsFile,
                                            ISystemHostsEditor* systemEditor) {
    // The editor alone decides the kind of store. An empty hostsFile is turned into a path here
    // for the system's block; PrivateHostsFile gets it as it is.
    if (systemEditor != nullptr) {
        return std::make_unique<SystemHostsBlock>(
            fileSystem, paths, messageBox, *systemEditor,
            hostsFile.empty() ? GetWindowsDir(paths) + "\\hosts." : hostsFile);
    }
    return std::make_unique<PrivateHostsFile>(fileSystem, paths, messageBox, hostsFile);
}

HostDatabase::HostDatabase(IHostsStore& store, IMessageBox& messageBox, IResolver& resolver)
    : store_(store), messageBox_(messageBox), resolver_(resolver) {}

ChangeOutcome HostDatabase::Change(const std::vector<HostEdit>& edits) {
    if (heldByVerifyRun_) {
        // The run rebuilds the file from the list as it was at its start: a change now would
        // be lost, or would move the entries under the run's cursor.
        messageBox_.Show("Velocitor is verifying all servers. The database was not changed: "
                         "try again when the verification has ended.",
                         Mb::OkOnly | Mb::Exclamation, "");
        ChangeOutcome outcome;
        outcome.refused = true;
        return outcome;
    }
    return store_.Change(LstHosts, edits);
}

std::optional<std::vector<std::string>> HostDatabase::BeginVerifyRun() {
    // The run rebuilds the file from the list: the store makes it what is stored now, under
    // the lock the run holds.
    if (heldByVerifyRun_) {
        return std::nullopt;
    }
    auto firstLines = store_.BeginVerify(LstHosts);
    heldByVerifyRun_ = firstLines.has_value();
    return firstLines;
}

ChangeOutcome HostDatabase::EndVerifyRun(const VerifyResults& results, VerifyEnd end) {
    // Released whatever EndVerify returns: a failed save does not leave the database locked.
    heldByVerifyRun_ = false;
    return store_.EndVerify(LstHosts, results, end);
}

bool HostDatabase::Holds(const std::string& name) {
    // Current() must come first, as it may reload the list that is then searched. The search also
    // moves the list's cursor.
    return Current() != nullptr && FindHostEntry(name) != -1;
}

const TextList* HostDatabase::Current() {
    return heldByVerifyRun_ || store_.Refresh(LstHosts) ? &LstHosts : nullptr;
}

int16_t HostDatabase::FindHostEntry(const std::string& name) {
    // Without the namespace the call would find this member, not the free function.
    return velocitor::FindHostEntry(LstHosts, name);
}

bool HostDatabase::LastLookupGotNoAnswer() const {
    return resolver_.LastLookupGotNoAnswer();
}

std::string HostDatabase::ResolveHost(const std::string& name) {
    return LookUpText(resolver_, name);
}

std::vector<std::string> HostDatabase::ResolveHosts(const std::vector<std::string>& names,
                                                    int inFlight,
                                                    const IResolver::BatchProgress& progress) {
    return resolver_.LookupMany(names, inFlight, progress);
}

} // namespace velocitor
