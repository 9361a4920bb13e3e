#pragma once

#include "platform/FileSystem.h"

#include <memory>
#include <string>

namespace velocitor {

// IFileLock on flock(2), for a hosts file: the lock file lies beside the hosts file (its
// links followed), named after it with ".write-lock", so that every user and session who may
// write the file meets it; where that folder cannot be written, or locks do not work there,
// it lies in this user's runtime folder (else a folder of this user's own in /tmp), named
// after the hosts file's path and its folder's device and inode. Every lock of one process on
// one hosts file is the same lock, however many objects take it.
std::unique_ptr<IFileLock> MakeWriterLock(const std::string& nativeHostsFile);

} // namespace velocitor
