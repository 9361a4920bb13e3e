#pragma once

#include "core/HostsStore.h"
#include "platform/FileSystem.h"
#include "platform/SystemHostsEditor.h"

#include <optional>
#include <string>
#include <vector>

namespace velocitor {

class IMessageBox;
class IPathMapper;

// The system's hosts file: Velocitor keeps its entries in a marked block of its own, and every
// other line (localhost, the machine's name, blank lines, comments, names an administrator
// set) stays byte for byte. The list holds the block's entries. Every change goes through the
// editor as one step, applied to the file as it is at that moment (in process for a user who
// may write the file, else through the hosts helper), and the editor hands back the block as
// written. The file is never emptied, not even for a verify run: its results are applied in
// one step at its end.
class SystemHostsBlock : public IHostsStore {
public:
    SystemHostsBlock(IFileSystem& fileSystem, const IPathMapper& paths, IMessageBox& messageBox,
                     ISystemHostsEditor& editor, std::string hostsFile);

    std::string Path() const override { return hostsFile_; }
    // Every edit takes the file's own lock, the one the hosts helper takes, and cleans up
    // after a killed edit under it; a run on the system's file never takes anything out of
    // it, so nothing else waits for it.
    void SetLockWait(const LockWait&) override {}
    // A missing file is an empty block; a damaged block is told, as an unreadable file is.
    void Load(TextList& list) override;
    const std::string& ReadFailure() const override { return readFailure_; }
    bool Refresh(TextList& list) override;
    ChangeOutcome Change(TextList& list, const std::vector<HostEdit>& edits) override;
    std::optional<std::vector<std::string>> BeginVerify(TextList& list) override;
    ChangeOutcome EndVerify(TextList& list, const VerifyResults& results, VerifyEnd end) override;

private:
    void Show(TextList& list, std::vector<std::string> blockLines);

    IFileSystem& fileSystem_;
    const IPathMapper& paths_;
    IMessageBox& messageBox_;
    ISystemHostsEditor& editor_;
    std::string hostsFile_;
    std::string readFailure_;
    std::optional<FileStamp> loadedStamp_;
    bool toldOwnFile_ = false;
};

// The text of a failed edit of the system's hosts file, for the stop box.
std::string SystemEditFailureText(const std::string& hostsFile, const SystemEditResult& result);

// How to use Velocitor's own hosts file instead: told once, with the first change that was
// not authorized.
std::string OwnHostsFileText();

// The text that tells which names were not added (or not switched on again) because the file
// sets them elsewhere.
std::string OutsideNamesText(const std::string& hostsFile, const std::vector<std::string>& names,
                             bool switchingOn = false);

} // namespace velocitor
