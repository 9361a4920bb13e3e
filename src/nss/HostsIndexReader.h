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

/* Records of a bucket kept from a look at it to the next in the same call. */
#define VELOCITOR_INDEX_KEPT 8

struct VelocitorIndex {
    int fd;
    int verified; /* answers may be given from it */
    struct VelocitorIndexHeader header;
    uint8_t filter[VELOCITOR_INDEX_FILTER_BYTES];
    uint32_t keptNameBucket;
    uint32_t keptNameCount; /* VELOCITOR_INDEX_KEPT + 1: none kept */
    struct VelocitorIndexName keptNames[VELOCITOR_INDEX_KEPT];
    uint32_t keptAddressBucket;
    uint32_t keptAddressCount;
    struct VelocitorIndexAddress keptAddresses[VELOCITOR_INDEX_KEPT];
};

/* Opens the index at path (never through a link, never blocking) and reads its header: 1 when
 * the header holds together (its own check, its format, its parts inside the size it gives).
 * Nothing more of the file is trusted yet; on -1 it is closed. */
int VelocitorIndexOpenFile(struct VelocitorIndex* index, const char* path);
/* Whether an index open may be answered from: a regular file of root's that no one else may
 * write, with one name, of the size its header gives, built from the hosts file that hosts
 * describes. */
int VelocitorIndexVerify(struct VelocitorIndex* index, const struct stat* hosts);
/* Both; on 1 the caller closes it. */
int VelocitorIndexOpen(struct VelocitorIndex* index, const char* path, const struct stat* hosts);
/* The checks of the bytes alone, of an index of fileBytes open as fd (the fuzz target's). */
int VelocitorIndexCheckContent(struct VelocitorIndex* index, int fd, uint64_t fileBytes,
                               const struct stat* hosts);
void VelocitorIndexClose(struct VelocitorIndex* index);

/* 0 when the index does not hold name (or address), told from the hashes of one bucket before
 * the index is verified: a name that is not stored costs no more. A 0 from a file not verified
 * answers nothing but "not here", which sends the lookup on as "unusable" would. */
int VelocitorIndexMayHoldName(struct VelocitorIndex* index, const char* name, size_t bytes);
int VelocitorIndexMayHoldAddress(struct VelocitorIndex* index, unsigned family,
                                 const uint8_t* address);

/* The name record of name (bytes long, letter case aside), with its first line and that
 * line's name (room for VELOCITOR_INDEX_MAX_NAME_BYTES in text). */
int VelocitorIndexFindName(struct VelocitorIndex* index, const char* name, size_t bytes,
                           struct VelocitorIndexName* found, struct VelocitorIndexLine* line,
                           char* text);
/* The rest need a verified index. Line number, checked; its name's bytes go to text (room for
 * VELOCITOR_INDEX_MAX_NAME_BYTES). */
int VelocitorIndexReadLine(const struct VelocitorIndex* index, uint32_t number,
                           struct VelocitorIndexLine* line, char* text);
/* The line that answers address (4 or 16 bytes as family says). */
int VelocitorIndexFindAddress(struct VelocitorIndex* index, unsigned family, const uint8_t* address,
                              struct VelocitorIndexLine* line, char* text);

#ifdef __cplusplus
}
#endif
