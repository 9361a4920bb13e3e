#include "platform/PosixFileSystem.h"

#include "platform/NativePath.h"
#include "platform/PosixFileLock.h"
#include "text/Wildcard.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velocitor {

namespace {

// An errno value as words for the user. A full disk and an exhausted quota read the same, as do
// the two permission errors; other values get the C library's text.
std::string Reason(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "there is no space left on the disk";
    case EFBIG:
        return "the file would be larger than allowed";
    case EROFS:
        return "the file system is read-only";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EIO:
        return "the disk reported an input/output error";
    default:
        return std::strerror(error);
    }
}

// Owns one descriptor and closes it on the way out of a function, early returns included. A
// negative value stands for a failed open and is left alone. Copying is deleted, since two owners
// would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Closes now so that a failing close (delayed write error) can be reported.
    int Close() {
        const int result = ::close(fd_);
        // Forgotten even when close failed: the destructor would otherwise close the number again,
        // which may by then belong to another open file.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// write may take only part of the data, so the loop moves on by what was taken: of 10000 bytes
// with 4096 written, 5904 remain for the next turn. On false, errno still tells why.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal came before anything was written; the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The mask belongs to the whole process. With 077 in between, a file another thread creates at
// that moment comes out private rather than too open.
mode_t CurrentUmask() {
    // Reading the mask means setting it: put it straight back.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// Device and inode tell which file it is, size and time whether it changed. The time is one count
// of nanoseconds: 2 s and 5 ns give 2000000005.
FileStamp StampFrom(const struct stat& st) {
    return FileStamp{static_cast<unsigned long long>(st.st_dev),
                     static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                     static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Follows symbolic links to the file they name, also when that file does not exist yet, so
// that a save replaces or creates the target and the links stay. Empty when the chain loops.
std::string FollowLinks(std::string path) {
    // At most 40 links are followed, so a circle such as a -> b -> a ends with ELOOP for the
    // caller to report.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        // A full buffer may mean a cut-off target, which would name another file, so the path is
        // kept as it stands.
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            return path;
        }
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's folder, not from the working folder: /a/b
        // linking to c/d becomes /a/c/d.
        path = target.front() == '/' ? target : NativeFolder(path) + "/" + target;
    }
    errno = ELOOP;
    return {};
}

// The temporary file of a save: "." + name + "." + the six characters mkstemp chose.
std::string TempPattern(const std::string& target) {
    // The folder is the target's own because rename cannot cross file systems. mkstemp needs the
    // six X at the very end.
    return NativeFolder(target) + "/." + NativeFileName(target) + ".XXXXXX";
}

// For "a.htm" the prefix is ".a.htm." with 7 characters, so ".a.htm.x7Kq2Z" with 13 fits, while
// ".a.htm.backup1" with 14 does not.
bool IsTempNameOf(const std::string& entry, const std::string& fileName) {
    const std::string prefix = "." + fileName + ".";
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) {
            return false;
        }
    }
    return true;
}

// The attributes of what lstat gave; followed tells about the target of a link.
int Attributes(const std::string& name, const struct stat& st, const struct stat* followed) {
    int attributes = FileAttr::Normal;
    if (!name.empty() && name.front() == '.') {
        attributes |= FileAttr::Hidden;
    }
    // A link is marked Alias and not Directory, even when it leads to a folder; ListDirectory
    // looks at the target for that. A link to something other than a file or folder, such as a
    // device, is System as well.
    if (S_ISLNK(st.st_mode)) {
        attributes |= FileAttr::Alias;
        if (followed != nullptr && !S_ISDIR(followed->st_mode) && !S_ISREG(followed->st_mode)) {
            attributes |= FileAttr::System;
        }
    } else if (S_ISDIR(st.st_mode)) {
        attributes |= FileAttr::Directory;
    } else if (!S_ISREG(st.st_mode)) {
        attributes |= FileAttr::System;
    }
    // Write permission is judged on the link's target when it is known. ReadOnly needs all three
    // write bits off: 0444 gets it, 0644 does not.
    const struct stat& target = followed != nullptr ? *followed : st;
    if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        attributes |= FileAttr::ReadOnly;
    }
    return attributes;
}

} // namespace

// nullopt means the folder could not be opened or read to its end; an empty list means that
// nothing matched. Names are sorted by byte value, so "Zoo" stands before "apple".
std::optional<std::vector<DirectoryEntry>>
PosixFileSystem::ListDirectory(const std::string& nativeFolder, const std::string& pattern,
                               bool withFolders) {
    DIR* dir = ::opendir(nativeFolder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    // Belongs to dir and ends with closedir. Names looked up relative to it stay in the opened
    // folder even if its path is renamed meanwhile.
    const int dirFd = ::dirfd(dir);
    std::vector<DirectoryEntry> entries;
    for (;;) {
        // readdir tells an error from the end only through errno.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            break;
        }
        const std::string name = entry->d_name;
        // Hidden entries (also "." and "..") are never given.
        if (name.empty() || name.front() == '.' || !MatchesWildcard(name, pattern)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // gone meanwhile
        }
        struct stat target {};
        const bool isLink = S_ISLNK(st.st_mode);
        // This second look follows the link. It fails for a dangling link, which is still listed,
        // as an Alias that is not folder-like.
        const bool linkResolves = isLink && ::fstatat(dirFd, name.c_str(), &target, 0) == 0;
        const int attributes = Attributes(name, st, linkResolves ? &target : nullptr);
        if ((attributes & FileAttr::System) != 0) {
            continue;
        }
        const bool folderLike =
            (attributes & FileAttr::Directory) != 0 || (linkResolves && S_ISDIR(target.st_mode));
        if (folderLike && !withFolders) {
            continue;
        }
        entries.push_back({name, attributes, folderLike});
    }
    // Taken before closedir, which may change errno.
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed) {
        return std::nullopt;
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

// lstat describes a link itself; stat is added to learn about its target. A dangling link
// therefore has attributes, although FileExists gives false for it.
std::optional<int> PosixFileSystem::GetAttr(const std::string& nativePath) {
    struct stat st {};
    if (::lstat(nativePath.c_str(), &st) != 0) {
        return std::nullopt;
    }
    struct stat target {};
    const bool linkResolves = S_ISLNK(st.st_mode) && ::stat(nativePath.c_str(), &target) == 0;
    std::string name = nativePath;
    // Trailing slashes go before the last part is taken: "/a/.b//" is judged as "/a/.b". A lone
    // "/" stays.
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    return Attributes(NativeFileName(name), st, linkResolves ? &target : nullptr);
}

FileRead PosixFileSystem::ReadWholeFile(const std::string& nativePath) {
    FileRead result;
    ReadWholeFile(nativePath, result);
    return result;
}

namespace {

void FailRead(FileRead& result, std::string reason) {
    result.content.clear();
    result.status = FileRead::Status::Failed;
    result.reason = std::move(reason);
}

// Reads the regular file open on fd, whose fstat gave st, into result.
void ReadOpened(int fd, const struct stat& st, FileRead& result) {
    const std::size_t limit = IFileSystem::MaxReadSize;
    auto tooLarge = [&result] { FailRead(result, "it is larger than 64 MB"); };
    if (static_cast<std::size_t>(st.st_size) > limit) {
        return tooLarge();
    }
    std::string& content = result.content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FailRead(result, Reason(errno));
        }
        if (n == 0) {
            break;
        }
        // The size may grow while it is read, or be reported as 0 (files under /proc).
        if (content.size() + static_cast<std::size_t>(n) > limit) {
            return tooLarge();
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    result.status = FileRead::Status::Read;
    result.stamp = StampFrom(st);
}

void ClearRead(FileRead& result) {
    result.status = FileRead::Status::Missing;
    result.content.clear();
    result.reason.clear();
    result.stamp = {};
    result.untrusted = false;
}

} // namespace

void PosixFileSystem::ReadWholeFile(const std::string& nativePath, FileRead& result) {
    ClearRead(result);
    // Non-blocking, so that a FIFO does not wait for a writer; fstat then refuses it.
    Fd fd(::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT) {
            return; // Missing (a dangling link too)
        }
        return FailRead(result, Reason(errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        return FailRead(result, Reason(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return FailRead(result, "it is not a regular file");
    }
    ReadOpened(fd.Get(), st, result);
}

FileRead PosixFileSystem::ReadTrustedFile(const std::string& nativePath,
                                          const std::string& ownerOf) {
    FileRead result;
    ClearRead(result);
    auto untrusted = [&result](std::string reason) {
        FailRead(result, std::move(reason));
        result.untrusted = true;
    };
    // The checks are made on what was opened: nothing can be put in its place between them
    // and the read.
    Fd fd(::open(nativePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT) {
            return result;
        }
        struct stat link {};
        if (errno == ELOOP && ::lstat(nativePath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            untrusted("it is a symbolic link");
        } else {
            FailRead(result, Reason(errno));
        }
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        FailRead(result, Reason(errno));
        return result;
    }
    struct stat owner {};
    const uid_t trusted = ::stat(ownerOf.c_str(), &owner) == 0 ? owner.st_uid : ::geteuid();
    if (!S_ISREG(st.st_mode)) {
        untrusted("it is not a regular file");
    } else if (st.st_uid != trusted && st.st_uid != 0) {
        untrusted("it belongs to another user");
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        untrusted("other users may write it");
    } else {
        ReadOpened(fd.Get(), st, result);
    }
    return result;
}

// Missing and failed become the same nullopt; ReadWholeFile tells them apart.
std::optional<std::string> PosixFileSystem::ReadFile(const std::string& nativePath) {
    FileRead read = ReadWholeFile(nativePath);
    if (!read.Ok()) {
        return std::nullopt;
    }
    // The move is spelled out because a member of a local variable is not moved by the return
    // itself.
    return std::move(read.content);
}

namespace {

// Writes content to a temporary file beside target, with mode (and the owner of keepOwner
// when given and allowed), flushes it and renames it over target.
std::string ReplaceFile(const std::string& target, std::string_view content, mode_t mode,
                        const struct stat* keepOwner) {
    const std::string folder = NativeFolder(target);
    std::string temp = TempPattern(target);
    Fd fd(::mkstemp(temp.data()));
    if (fd.Get() < 0) {
        return Reason(errno);
    }
    auto fail = [&temp](int error) {
        ::unlink(temp.c_str());
        return Reason(error);
    };
    if (!WriteAll(fd.Get(), content.data(), content.size())) {
        return fail(errno);
    }
    if (keepOwner != nullptr) {
        // Keep the owner when we may (root); the mode in any case.
        if (::fchown(fd.Get(), keepOwner->st_uid, keepOwner->st_gid) != 0) {
            errno = 0;
        }
    }
    if (::fchmod(fd.Get(), mode) != 0 || ::fsync(fd.Get()) != 0) {
        return fail(errno);
    }
    if (fd.Close() != 0) {
        return fail(errno);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(errno);
    }
    // Make the rename itself durable. The new content is in place either way.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) {
        ::fsync(dir.Get());
    }
    return {};
}

} // namespace

std::string PosixFileSystem::WriteFileAtomically(const std::string& nativePath,
                                                 std::string_view content) {
    // Replace the file a symbolic link points to, not the link.
    const std::string target = FollowLinks(nativePath);
    if (target.empty()) {
        return Reason(errno);
    }
    mode_t mode = 0;
    struct stat st {};
    bool exists = false;
    if (::stat(target.c_str(), &st) == 0) {
        exists = true;
        if (!S_ISREG(st.st_mode)) {
            return "it is not a regular file";
        }
        // root may write anything, so the mode bits are checked as well as access().
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(target.c_str(), W_OK) != 0) {
            return "the file is read-only";
        }
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return Reason(errno);
    } else {
        // A new file gets the mode the user's umask gives, as any file the user creates.
        mode = 0666 & ~CurrentUmask();
    }
    return ReplaceFile(target, content, mode, exists ? &st : nullptr);
}

std::string PosixFileSystem::WriteTrustedFile(const std::string& nativePath,
                                              std::string_view content) {
    // The umask may take read rights away, never give group or others the right to write.
    const mode_t mode = (0666 & ~CurrentUmask() & ~(S_IWGRP | S_IWOTH)) | S_IRUSR | S_IWUSR;
    return ReplaceFile(nativePath, content, mode, nullptr);
}

bool PosixFileSystem::NameExists(const std::string& nativePath) {
    struct stat st {};
    return ::lstat(nativePath.c_str(), &st) == 0;
}

std::unique_ptr<IFileLock> PosixFileSystem::WriterLock(const std::string& nativeHostsFile) {
    return MakeWriterLock(nativeHostsFile);
}

// Clears what a save leaves when it is cut off between mkstemp and rename. It must not overlap a
// running save of the same file, whose temporary file has the same form of name. Errors are
// ignored.
void PosixFileSystem::RemoveLeftoverTempFiles(const std::string& nativePath) {
    const std::string target = FollowLinks(nativePath);
    if (target.empty()) {
        return;
    }
    const std::string folder = NativeFolder(target);
    const std::string name = NativeFileName(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (!IsTempNameOf(entryName, name)) {
            continue;
        }
        const std::string path = folder + "/" + entryName;
        struct stat st {};
        // Only regular files are removed; a folder or link with a matching name stays.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

// Follows links as the open in ReadWholeFile does, so stamps from both can be compared.
std::optional<FileStamp> PosixFileSystem::StampOf(const std::string& nativePath) {
    struct stat st {};
    if (::stat(nativePath.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return StampFrom(st);
}

// A file already gone counts as deleted. Unlike a save, this acts on a link itself and leaves its
// target.
std::string PosixFileSystem::DeleteFile(const std::string& nativePath) {
    if (::unlink(nativePath.c_str()) != 0 && errno != ENOENT) {
        return Reason(errno);
    }
    return {};
}

// True for anything but a folder, devices and FIFOs included; false for a dangling link or a path
// that cannot be examined.
bool PosixFileSystem::FileExists(const std::string& nativePath) {
    struct stat st {};
    return ::stat(nativePath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

IFileSystem::NewFile PosixFileSystem::CreateNewFile(const std::string& nativePath,
                                                    const std::string& content,
                                                    std::string& reason) {
    // O_EXCL makes the test for the name and the creation one step, so two programs cannot both
    // succeed. A link of that name counts as taken, even a dangling one. The umask may narrow 0644
    // further.
    Fd fd(::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.Get() < 0) {
        if (errno == EEXIST) {
            return NewFile::NameTaken;
        }
        reason = Reason(errno);
        return NewFile::Failed;
    }
    // A failed write skips Close, so errno still holds the write's error; the reason is read
    // before unlink can change it.
    if (!WriteAll(fd.Get(), content.data(), content.size()) || fd.Close() != 0) {
        reason = Reason(errno);
        ::unlink(nativePath.c_str());
        return NewFile::Failed;
    }
    return NewFile::Created;
}

// A folder already there, or a link to one, is success. Only the last level is made, so a missing
// parent is a failure.
std::string PosixFileSystem::CreateFolder(const std::string& nativePath) {
    if (::mkdir(nativePath.c_str(), 0777) == 0) {
        return {};
    }
    // Saved because the stat below may overwrite it.
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && ::stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return {};
    }
    return error == EEXIST ? "a file of that name is in the way" : Reason(error);
}

// An existing file with the new name is replaced without asking. Moving to another file system
// fails, as rename does not copy.
std::string PosixFileSystem::RenameFile(const std::string& fromNativePath,
                                        const std::string& toNativePath) {
    if (::rename(fromNativePath.c_str(), toNativePath.c_str()) != 0) {
        return Reason(errno);
    }
    return {};
}

std::optional<std::string> PosixFileSystem::MakePrivateTempFolder() {
    const char* base = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both mean /tmp. mkdtemp replaces the six X in place, so pattern
    // ends as the real path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velocitor-XXXXXX";
    // mkdtemp makes it with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return pattern;
}

// Only an empty folder can be removed, so its files must be deleted first. A folder already gone
// is success.
std::string PosixFileSystem::RemoveFolder(const std::string& nativePath) {
    if (::rmdir(nativePath.c_str()) != 0 && errno != ENOENT) {
        return Reason(errno);
    }
    return {};
}

} // namespace velocitor
