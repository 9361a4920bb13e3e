#pragma once

#include "core/HostsStore.h"
#include "core/TextList.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velocitor {

class IMessageBox;
class IPathMapper;

// The program's own database: the whole hosts file is Velocitor's, one line per item of the
// sorted list, every change an atomic replace of the file. A verify run empties the file to
// its header lines for its length, with a copy of the old database kept beside it.
//
// Every read and change holds the file's lock (IFileSystem::WriterLock), which every writer
// of the file takes, and a verify run holds it from its start to its end. Whoever takes it
// first and finds a run's copy puts that copy back before anything else: the lock was free,
// so the run that made the copy is no longer alive.
//
// A store serves the list of one database: it keeps what it last wrote to edit it in place.
class PrivateHostsFile : public IHostsStore {
public:
    // hostsFile: a Windows or native path; empty: the Windows directory's "hosts.".
    PrivateHostsFile(IFileSystem& fileSystem, const IPathMapper& paths, IMessageBox& messageBox,
                     std::string hostsFile = {});
    PrivateHostsFile(const PrivateHostsFile&) = delete;
    PrivateHostsFile& operator=(const PrivateHostsFile&) = delete;

    void SetHostsFile(std::string path) { hostsFile_ = std::move(path); }

    // The hosts file given, else GetWindowsDir() + "\hosts.", built anew on every call.
    std::string Path() const override;
    void SetLockWait(const LockWait& wait) override { lockWait_ = wait; }
    // Only a missing file (or an empty line) starts the recovery prompt. Any other failure to
    // read the file (the lock not had included) is told in a stop box naming the file and
    // the reason, and leaves the list empty and every save refused until a load reads the
    // file whole.
    void Load(TextList& list) override;
    const std::string& ReadFailure() const override { return readFailure_; }
    bool Refresh(TextList& list) override;
    ChangeOutcome Change(TextList& list, const std::vector<HostEdit>& edits) override;
    std::optional<std::vector<std::string>> BeginVerify(TextList& list) override;
    ChangeOutcome EndVerify(TextList& list, const VerifyResults& results, VerifyEnd end) override;

    void RecoverHostDatabase(TextList& list);
    // Writes every non-empty item (and the lines that were not loaded) and reads the file
    // back. A failed save is reported to the user, leaves the file as it was and reloads the
    // list from it; the result tells whether the save went through. Refused, with a message
    // saying why, while the last load could not read the file.
    bool SaveHostDatabase(TextList& list);

    // Lines of the hosts file that are not in the list: those after an irregular line when
    // the user chose to go on, and those beyond the list's capacity. Every save keeps them.
    const std::vector<std::string>& UnloadedLines() const { return unloadedLines_; }

    // The copy of the database that a verify run keeps while the file holds only the header
    // lines: named after the hosts file ("hosts." gives "hosts.verify-backup").
    std::string BackupPath() const;
    // Takes the file's lock and lets go of it again, as a read does: true when a copy left by
    // a run that is no longer alive was put back then.
    bool RestoreVerifyBackup();

private:
    class HeldLock;
    // Takes the file's lock (waiting as SetLockWait says). The first to take it puts back what
    // a dead run left (PutBackDeadRun). False, with the user told and lockRefusal_ saying why,
    // when the lock was not had or the copy could not be put back.
    bool TakeLock();
    void GiveLock();
    enum class PutBack { Nothing, Done, Failed };
    // Under the lock, taken first: removes the temporary files of killed saves, and puts back
    // a trusted copy of a verify run (its lock was free, so the run is over), keeping the lines
    // written to the file since it was emptied; a copy that is not to be trusted is named to
    // the user and left alone. A file that cannot be read keeps both as they are.
    PutBack PutBackDeadRun();
    void TellUntrustedCopy(const std::string& reason);

    bool ApplyEdit(TextList& list, const HostEdit& edit, ChangeOutcome& outcome);
    // Disable and Enable: every entry of the name switched off, or on again.
    void SwitchEntries(TextList& list, const HostEdit& edit, ChangeOutcome& outcome);
    void TellAboutUnloadedLines();
    void ReadBackSaved(TextList& list, const std::vector<std::size_t>& leftOut);
    // saveText_ without the line of the item at index, or with the line of the item now at
    // index put in its place: what saving the list gives after one edit, without joining
    // every line again.
    void EraseSavedLine(const TextList& list, int16_t index);
    void InsertSavedLine(const TextList& list, int16_t index);
    std::string WriteLines(const std::vector<std::string>& lines);
    std::string MakeBackup(const TextList& list);
    std::string RemoveBackup();
    // The copy back in place of the file, with the lines written to it since the run began.
    std::string PutBackBackup();
    // Lines that another program wrote to the file while a verify run held it.
    void AddLinesWrittenDuringRun(std::vector<std::string>& lines);

    IFileSystem& fileSystem_;
    const IPathMapper& paths_;
    IMessageBox& messageBox_;
    std::string hostsFile_;

    std::vector<std::string> unloadedLines_;
    std::string saveText_;
    // The list's version that saveText_ is the file content of (with the lines not loaded
    // after its lines), or NoSaveText.
    static constexpr std::uint64_t NoSaveText = ~std::uint64_t{0};
    std::uint64_t saveTextVersion_ = NoSaveText;
    // Kept between loads likewise: the file is read again before every change.
    FileRead loadRead_;
    std::vector<TextList::Span> loadSpans_;
    bool toldAboutUnloadedLines_ = false;
    std::string readFailure_;
    // The file as the last load read it; nullopt when there was none.
    std::optional<FileStamp> loadedStamp_;
    // Set while RecoverHostDatabase saves: a failed save there must not read the file back,
    // which would only bring up the recovery prompt again.
    bool recovering_ = false;
    // The header-only file as a verify run wrote it at its start.
    std::optional<FileStamp> verifyStamp_;

    LockWait lockWait_;
    std::unique_ptr<IFileLock> lock_;
    std::string lockFile_; // the native hosts file that lock_ is for
    int lockDepth_ = 0;
    bool lastTakePutBack_ = false;
    // Why the lock was not had, for the load that needed it.
    std::string lockRefusal_;
    bool cleanedTempFiles_ = false;
    // The copy that is not to be trusted was named to the user once.
    std::string toldUntrustedCopy_;
};

} // namespace velocitor
