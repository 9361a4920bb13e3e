#pragma once

// One change of Velocitor's block in the system's hosts file, as the hosts helper makes it as
// root and as the program makes it in process for a user who may write the file: the same
// lock, the same rules, the same words for what went wrong.

#include "hostsblock/HostEdit.h"
#include "hostsblock/HostsBlock.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velocitor {

struct HostsFileEdit {
    int code = HelperWritten; // HelperWritten, HelperUnreadable or HelperWriteFailed
    std::string reason;       // a sentence, when the code says that it failed
    BlockEditResult block;    // what the edits did; its new block text is not kept
    // Why the block's index could not be brought in line with the file (the edit itself was
    // made all the same: the NSS module does not use an index of another file).
    std::string indexError;
};

// How long another holder of the file's lock may keep an edit waiting.
inline constexpr int HostsLockWaitMs = 10000;

// Applies edits to the hosts file at path (the file a link there leads to) under the file's
// exclusive lock (flock), read once, replaced in one step with its owner and mode, the rename
// made durable. Temporary copies that a killed edit left beside the file are removed first. A
// missing file is an empty one, created (mode 0644) only when the edits add something. pause
// is called between tries for the lock; by default it sleeps. With an indexFolder, the
// block's index there is brought in line with the file before the lock is let go (written
// unless it already describes the file, removed when there is nothing to index): only the
// system's /etc/hosts has one, in SystemHostsIndexFolder.
HostsFileEdit EditHostsFile(const std::string& path, const std::vector<HostEdit>& edits,
                            const std::function<void()>& pause = {},
                            const std::string& indexFolder = {});
// The same, reading the file into buffer, which keeps its room from one edit to the next: a
// program that edits a long file again and again needs no fresh pages for it each time.
HostsFileEdit EditHostsFile(const std::string& path, const std::vector<HostEdit>& edits,
                            std::string& buffer, const std::function<void()>& pause = {},
                            const std::string& indexFolder = {});

// What the edits would do to the file as it is now, read without a lock and written not at
// all: a change that would change nothing need not ask anyone to authenticate. The same
// rules and words as EditHostsFile.
HostsFileEdit JudgeHostsFile(const std::string& path, const std::vector<HostEdit>& edits);

// Reads fd into buffer until its end or until capacity bytes are in (size: how many); false on
// an error (errno tells).
bool ReadAll(int fd, char* buffer, std::size_t capacity, std::size_t& size);

// Writes all of text to fd (a pipe, a file), again after a short write or a signal; false on
// an error.
bool WriteAll(int fd, std::string_view text);

// The prefix of the temporary copies that an edit of the file named name makes beside it.
std::string HostsTempPrefix(const std::string& name);
// Creates a new file to write in the folder (folderFd; folder names it in why), named prefix
// and random hex digits (its name goes to name), never through a link: its descriptor, or -1
// with why.
int CreateTempFile(int folderFd, const std::string& folder, const std::string& prefix, mode_t mode,
                   std::string& name, std::string& why);
// Removes the regular files in the folder whose names start with prefix: the temporary copies
// that a killed writer left. Only under the lock that every writer of the folder takes.
void RemoveStaleCopies(int folderFd, const std::string& prefix);

} // namespace velocitor
