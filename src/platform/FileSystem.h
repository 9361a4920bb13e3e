#pragma once

#include "platform/BlockedWait.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

// What tells one version of a file from another: a file replaced by a rename has a new
// inode, one written in place a new size or modification time.
struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// What reading a whole file gave: its content, "it does not exist", or any other failure with
// its reason. Only Missing may be taken for a file that is not there yet.
struct FileRead {
    enum class Status { Read, Missing, Failed };
    Status status = Status::Missing;
    std::string content; // Read: the whole file
    std::string reason;  // Failed: a text for the user ("permission denied", ...)
    FileStamp stamp;     // Read: the file that was read
    // Failed (ReadTrustedFile): the file is there but is not one to trust, and was not read.
    bool untrusted = false;

    bool Ok() const { return status == Status::Read; }
};

// Attribute bits of a directory entry, with the values of the Windows file attributes that
// the program knows. Alias marks a symbolic link; a link to a folder has Alias and not
// Directory, so that nobody walks into it by mistake (a link loop would never end).
namespace FileAttr {
inline constexpr int Normal = 0;
inline constexpr int ReadOnly = 1;
inline constexpr int Hidden = 2;
inline constexpr int System = 4;
inline constexpr int Directory = 16;
inline constexpr int Alias = 64;
} // namespace FileAttr

// How a writer waits for a lock that another program holds.
struct LockWait {
    // The longest wait before it gives up.
    int timeoutMs = 5000;
    // The windows' busy step: while it is active the wait yields through it. None for a
    // command.
    IBlockedWait* blockedWait = nullptr;
    // Asked between the slices of the wait: a command told to end stops waiting.
    bool (*stopRequested)() = nullptr;
};

// The lock that every writer of one hosts file takes, as long as it reads, changes and
// writes the file. The kernel lets go of it when its holder dies, so a lock that is free
// tells that nobody is in the middle of a write (or of a verify run). Within one process it
// is taken again at once by whoever holds it already: a verify run of the window holds it
// while the same program's store goes on working.
class IFileLock {
public:
    virtual ~IFileLock() = default;

    enum class Taken {
        First,   // taken now; nobody held it
        Again,   // this process held it already; it holds it once more
        Held,    // another process held it for the whole wait
        Stopped, // the wait was asked to end
        Failed,  // no lock could be had (Failure says why)
    };
    virtual Taken Take(const LockWait& wait) = 0;
    // Once for each Take that gave First or Again; the last one lets go of the lock.
    virtual void Give() = 0;
    virtual const std::string& Failure() const = 0;
};

struct DirectoryEntry {
    std::string name; // the bytes the file system holds, not converted
    int attributes = FileAttr::Normal;
    // A folder or a link to one: what a listing without folders leaves out.
    bool folderLike = false;
};

// What the program asks of the file system, on native paths (see IPathMapper for the
// Windows names). Errors come back as a text for the user: empty means success.
class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // Files above this size are refused by ReadWholeFile: a hosts file is a few MB.
    static constexpr std::size_t MaxReadSize = 64u * 1024 * 1024;

    // The whole content of a regular file. Missing only when the file (or the target of a
    // link) does not exist; every other failure is Failed with its reason: permission, an
    // I/O error, not a regular file, larger than MaxReadSize. Never blocks on a FIFO or a
    // device: those are refused unread.
    virtual FileRead ReadWholeFile(const std::string& nativePath) = 0;
    // The same into result, whose content keeps its room from the last read: for a file that
    // is read again and again (the host database), without new pages at every read.
    virtual void ReadWholeFile(const std::string& nativePath, FileRead& result) = 0;

    // ReadWholeFile's content, or nullopt on any failure.
    virtual std::optional<std::string> ReadFile(const std::string& nativePath) = 0;

    // Replaces the file in one step: written to a temporary file beside it, flushed, and
    // renamed over it; keeps the old file's permission bits. A symbolic link stays: the file
    // it points to is replaced, or created when it does not exist yet. A read-only file is
    // not replaced. On any failure the old file is left as it was. Returns the reason of a
    // failure.
    virtual std::string WriteFileAtomically(const std::string& nativePath,
                                            std::string_view content) = 0;

    // The content of a file that nobody but the owner of ownerOf (this user when ownerOf does
    // not exist) or root can have put there or changed: a regular file, not a symbolic link,
    // owned by one of them, that neither its group nor others may write. Any other file is not
    // read: Failed, untrusted set, and the reason says what is wrong with it. Missing as
    // ReadWholeFile (a dangling link is a link, so not missing).
    virtual FileRead ReadTrustedFile(const std::string& nativePath, const std::string& ownerOf) = 0;
    // WriteFileAtomically for a file that ReadTrustedFile is to trust: whatever has the name
    // (a link too) is replaced, not followed, and the new file is this user's, writable by
    // its owner alone.
    virtual std::string WriteTrustedFile(const std::string& nativePath,
                                         std::string_view content) = 0;
    // Whether anything at all has this name (a link too, dangling or not).
    virtual bool NameExists(const std::string& nativePath) = 0;

    // The lock that every writer of this hosts file takes: on a file of its own beside it,
    // or where that folder cannot be written, in a folder of this user's own, keyed by the
    // hosts file.
    virtual std::unique_ptr<IFileLock> WriterLock(const std::string& nativeHostsFile) = 0;

    // Removes the temporary files that a WriteFileAtomically of this file left behind when
    // the program was killed during it.
    virtual void RemoveLeftoverTempFiles(const std::string& nativePath) = 0;

    // The stamp of the file (through links); nullopt when it does not exist or cannot be
    // looked at.
    virtual std::optional<FileStamp> StampOf(const std::string& nativePath) = 0;

    // Returns the reason of a failure; deleting a missing file is no failure.
    virtual std::string DeleteFile(const std::string& nativePath) = 0;
    virtual bool FileExists(const std::string& nativePath) = 0;

    enum class NewFile { Created, NameTaken, Failed };
    // Creates the file only when nothing of that name exists (never opens an existing file),
    // writes the content and closes it. A file that cannot be written whole is removed again.
    // Sets reason on Failed.
    virtual NewFile CreateNewFile(const std::string& nativePath, const std::string& content,
                                  std::string& reason) = 0;

    // Makes the folder (its parent must exist); an existing folder is no failure. Returns
    // the reason of a failure.
    virtual std::string CreateFolder(const std::string& nativePath) = 0;
    // Renames a file in one step, replacing a file under the new name. Returns the reason of
    // a failure.
    virtual std::string RenameFile(const std::string& fromNativePath,
                                   const std::string& toNativePath) = 0;
    // A new folder for the system's temporary files that only this user may enter; its
    // native path, or nullopt when it cannot be made. RemoveFolder removes it once empty.
    virtual std::optional<std::string> MakePrivateTempFolder() = 0;
    virtual std::string RemoveFolder(const std::string& nativePath) = 0;

    // The entries of a folder whose names match the wildcard pattern ("*", "?", letter case
    // ignored, "*.*" for every name), in byte order of their names. Never hidden (leading
    // dot) or system entries (devices, pipes, sockets). Ordinary files, links to them and
    // dangling links always; folders and links to folders only with withFolders. nullopt
    // when the folder cannot be read.
    virtual std::optional<std::vector<DirectoryEntry>>
    ListDirectory(const std::string& nativeFolder, const std::string& pattern,
                  bool withFolders) = 0;
    // The FileAttr bits of an entry (the link itself for a symbolic link), or nullopt when
    // there is none.
    virtual std::optional<int> GetAttr(const std::string& nativePath) = 0;
};

} // namespace velocitor
