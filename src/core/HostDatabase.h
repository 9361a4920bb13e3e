#pragma once

#include "core/TextList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velocitor {

class IFileSystem;
class IMessageBox;
class IPathMapper;
class IResolver;

// The host database and the module procedures that keep it: the hosts file in the Windows
// directory, its in-memory copy LstHosts (sorted, one line per item, items 0-2 taken as the
// header), and the verify-all run's work list LstOutput (unsorted).
class HostDatabase {
public:
    HostDatabase(IFileSystem& fileSystem, const IPathMapper& paths, IMessageBox& messageBox,
                 IResolver& resolver);

    TextList LstHosts{true};
    TextList LstOutput{false};

    void LoadHostDatabase();
    // Writes every non-empty item (and the lines that were not loaded) and reads the file
    // back. A failed save is reported to the user, leaves the file as it was and reloads the
    // list from it; the result tells whether the save went through.
    bool SaveHostDatabase();
    // The index of the first entry (index 3 on) whose host-name part equals name exactly, or
    // -1; the cursor stays on the item found or on the last one. Fewer than three items: -1.
    int16_t FindHostEntry(const std::string& name);
    void RecoverHostDatabase();
    std::string GetWindowsDir() const;
    std::string ResolveHost(const std::string& name);

    // GetWindowsDir() + "\hosts.", built anew on every call.
    std::string HostsFilePath() const;

    // The verify-all run keeps the old database here while the hosts file holds only the
    // header lines, so that a run that never ends loses nothing.
    std::string HostsBackupPath() const;
    // Writes the lines (empty ones skipped), each with CR LF, to the hosts file in one step;
    // the list is not read back. Returns the reason of a failure, empty on success.
    std::string WriteHostsFile(const std::vector<std::string>& lines);
    // Copies the hosts file to the backup (the database in memory when the file cannot be
    // read). Returns the reason of a failure, empty on success.
    std::string BackupHostsFile();
    std::string RemoveHostsBackup();
    // Writes the backup over the hosts file and removes it. Returns the reason of a failure.
    std::string PutBackHostsBackup();
    // At start, before loading: a backup left by a run that did not end is put back in place
    // of its header-only hosts file and the user is told. A hosts file that holds entries is
    // newer than the backup, which then just goes. True when the database was put back.
    bool RestoreHostsBackup();

    // Lines of the hosts file that are not in LstHosts: those after an irregular line when
    // the user chose to go on, and those beyond the list's capacity. Every save keeps them.
    const std::vector<std::string>& UnloadedLines() const { return unloadedLines_; }

private:
    IFileSystem& fileSystem_;
    const IPathMapper& paths_;
    IMessageBox& messageBox_;
    IResolver& resolver_;
    void TellAboutUnloadedLines();

    std::vector<std::string> unloadedLines_;
    bool toldAboutUnloadedLines_ = false;
    // Set while RecoverHostDatabase saves: a failed save there must not read the file back,
    // which would only bring up the recovery prompt again.
    bool recovering_ = false;
};

} // namespace velocitor
