#pragma once

// The module HostActions lives here: the procedures that every window uses on the host
// database (LoadHostDatabase, SaveHostDatabase, FindHostEntry, RecoverHostDatabase,
// ResolveHost) are members of the class that holds the database. Its other two procedures
// live where they are used: GetWindowsDir is a free function (core/WindowsDir.h), and
// EnableMainControls, which only the Go action calls, is a member of FrmMain.

#include "core/TextList.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velocitor {

class IMessageBox;
class IPathMapper;
class IResolver;

// The host database: the hosts file in the Windows directory and its in-memory copy
// LstHosts (sorted, one line per item, items 0-2 taken as the header).
class HostDatabase {
public:
    HostDatabase(IFileSystem& fileSystem, const IPathMapper& paths, IMessageBox& messageBox,
                 IResolver& resolver);

    TextList LstHosts{true};

    // Only a missing file (or an empty line) starts the recovery prompt. Any other failure to
    // read the file is told in a stop box naming the file and the reason, and leaves the
    // list empty and every save refused until a load reads the file whole.
    void LoadHostDatabase();
    // Writes every non-empty item (and the lines that were not loaded) and reads the file
    // back. A failed save is reported to the user, leaves the file as it was and reloads the
    // list from it; the result tells whether the save went through. Refused, with a message
    // saying why, while the last load could not read the file.
    bool SaveHostDatabase();
    // Before a change to the list: the file is read again when it changed on disk since it
    // was last read (another program wrote it), or when the last read failed, so that the
    // change applies to what is stored now. False when the file cannot be read: the load has
    // told the user, and the change must not be made.
    bool ReadyForChange();
    // Why the last load could not read the hosts file; empty when it was read whole (or did
    // not exist).
    const std::string& ReadFailure() const { return readFailure_; }
    // The index of the first entry whose host-name part equals name exactly, or -1; the
    // header lines are passed over wherever they sort. The cursor stays on the item found, or
    // on the last item when there is none.
    int16_t FindHostEntry(const std::string& name);
    void RecoverHostDatabase();
    std::string ResolveHost(const std::string& name);

    // GetWindowsDir() + "\hosts.", built anew on every call.
    std::string HostsFilePath() const;

    // At start: removes the temporary files that a save of the hosts file left beside it when
    // the program was killed during the save.
    void RemoveLeftoverTempFiles();

    // Lines of the hosts file that are not in LstHosts: those after an irregular line when
    // the user chose to go on, and those beyond the list's capacity. Every save keeps them.
    const std::vector<std::string>& UnloadedLines() const { return unloadedLines_; }

private:
    IFileSystem& fileSystem_;
    const IPathMapper& paths_;
    IMessageBox& messageBox_;
    IResolver& resolver_;
    void TellAboutUnloadedLines();
    // After a save: the list as reading the file back gives it, from the lines in hand.
    void ReadBackSaved();

    std::vector<std::string> unloadedLines_;
    bool toldAboutUnloadedLines_ = false;
    std::string readFailure_;
    // The file as the last load read it; nullopt when there was none.
    std::optional<FileStamp> loadedStamp_;
    // Set while RecoverHostDatabase saves: a failed save there must not read the file back,
    // which would only bring up the recovery prompt again.
    bool recovering_ = false;
};

} // namespace velocitor
