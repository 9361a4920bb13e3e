#pragma once

#include <string>

namespace velocitor {

// The pieces that every lock of a hosts file is made of: the single-instance lock of the
// window and the lock that every writer of the file takes.

// A folder of this user's alone that no environment variable moves, so that every session of
// the user finds the same one: the login's runtime folder, else one of our own in /tmp. Empty
// when neither is safe to use.
std::string PerUserFolder();

// A regular file at path to lock, made when missing, or -1 (errno set). A lock file that
// another user made can only be opened for reading: flock takes that too.
int OpenLockFile(const std::string& path);

// Takes the exclusive lock of fd without waiting: 0 when taken, else the errno (EWOULDBLOCK:
// another holds it).
int TryLock(int fd);

} // namespace velocitor
