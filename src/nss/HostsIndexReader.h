#pragma once

/* Reads the block's index for the NSS module: open and check it, find a name's lines or an
 * address's line. Plain C, libc only, no allocation, no state beyond the caller's struct.
 * Every function answers 1 (found), 0 (not there) or -1 (the index is broken, short, hostile
 * or stale: it must not be used). */

#include "nss/HostsIndexFormat.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VelocitorIndex {
    int fd;
    struct VelocitorIndexHeader header;
};

/* Opens the index at path (never through a link, never blocking) and checks it: a regular
 * file of root's that no one else may write, with one name, of a sane size, whose header holds
 * together and names the hosts file that hosts describes. On 1 the caller closes it. */
int VelocitorIndexOpen(struct VelocitorIndex* index, const char* path,
                       const struct stat* hosts);
/* The same checks on an index already open (fd stays the caller's). */
int VelocitorIndexCheck(struct VelocitorIndex* index, int fd, const struct stat* hosts);
/* The checks of the bytes alone, of an index of fileBytes (what its fuzz target runs). */
int VelocitorIndexCheckContent(struct VelocitorIndex* index, int fd, uint64_t fileBytes,
                               const struct stat* hosts);
void VelocitorIndexClose(struct VelocitorIndex* index);

/* The name record of name (bytes long, letter case aside), with its first line and that
 * line's name (room for VELOCITOR_INDEX_MAX_NAME_BYTES in text). */
int VelocitorIndexFindName(const struct VelocitorIndex* index, const char* name, size_t bytes,
                           struct VelocitorIndexName* found, struct VelocitorIndexLine* line,
                           char* text);
/* Line number, checked; its name's bytes go to text (room for VELOCITOR_INDEX_MAX_NAME_BYTES). */
int VelocitorIndexReadLine(const struct VelocitorIndex* index, uint32_t number,
                           struct VelocitorIndexLine* line, char* text);
/* The line that answers address (4 or 16 bytes as family says). */
int VelocitorIndexFindAddress(const struct VelocitorIndex* index, unsigned family,
                              const uint8_t* address, struct VelocitorIndexLine* line,
                              char* text);

#ifdef __cplusplus
}
#endif
