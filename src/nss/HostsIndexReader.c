#include "nss/HostsIndexReader.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

_Static_assert(sizeof(struct VelocitorIndexHeader) == 144, "the header's layout");
_Static_assert(offsetof(struct VelocitorIndexHeader, check) == 136, "the header's check");
_Static_assert(sizeof(struct VelocitorIndexName) == 16, "a name's layout");
_Static_assert(sizeof(struct VelocitorIndexLine) == 28, "a line's layout");
_Static_assert(sizeof(struct VelocitorIndexAddress) == 8, "an address's layout");

/* Exactly bytes at offset, or -1: pread never raises a signal, where a mapping of a file cut
 * short under it would. */
static int ReadAt(int fd, uint64_t offset, void* out, size_t bytes) {
    char* to = out;
    while (bytes > 0) {
        const ssize_t n = pread(fd, to, bytes, (off_t)offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        to += n;
        offset += (uint64_t)n;
        bytes -= (size_t)n;
    }
    return 0;
}

/* Whether count records of size bytes at offset lie inside the file, past the header. */
static int Fits(const struct VelocitorIndexHeader* h, uint64_t offset, uint64_t count,
                uint64_t size) {
    /* count and size are bounded (2^21 and 24), so their product cannot overflow. */
    const uint64_t bytes = count * size;
    return offset >= h->headerBytes && offset <= h->fileBytes && bytes <= h->fileBytes - offset;
}

static int PowerOfTwo(uint32_t n) {
    return n != 0 && (n & (n - 1)) == 0 && n <= VELOCITOR_INDEX_MAX_BUCKETS;
}

int VelocitorIndexCheck(struct VelocitorIndex* index, int fd, const struct stat* hosts) {
    index->fd = fd;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_nlink != 1 || info.st_size < 0) {
        return -1;
    }
    return VelocitorIndexCheckContent(index, fd, (uint64_t)info.st_size, hosts);
}

int VelocitorIndexCheckContent(struct VelocitorIndex* index, int fd, uint64_t fileBytes,
                               const struct stat* hosts) {
    index->fd = fd;
    if (fileBytes < sizeof(struct VelocitorIndexHeader) || fileBytes > VELOCITOR_INDEX_MAX_BYTES) {
        return -1;
    }
    struct VelocitorIndexHeader* h = &index->header;
    if (ReadAt(fd, 0, h, sizeof *h) != 0) {
        return -1;
    }
    if (memcmp(h->magic, VELOCITOR_INDEX_MAGIC, sizeof h->magic) != 0 ||
        h->version != VELOCITOR_INDEX_VERSION || h->headerBytes != sizeof *h ||
        h->check != VelocitorCheck(2166136261u, h, offsetof(struct VelocitorIndexHeader, check)) ||
        h->reserved != 0 || h->fileBytes != fileBytes) {
        return -1;
    }
    if (h->hostsDevice != (uint64_t)hosts->st_dev || h->hostsInode != (uint64_t)hosts->st_ino ||
        h->hostsBytes != (uint64_t)hosts->st_size ||
        h->hostsMtimeSeconds != (int64_t)hosts->st_mtim.tv_sec ||
        h->hostsMtimeNanoseconds != (uint32_t)hosts->st_mtim.tv_nsec) {
        return -1; /* built from another /etc/hosts than the one there now */
    }
    if (!PowerOfTwo(h->nameBucketCount) || !PowerOfTwo(h->addressBucketCount) ||
        h->nameCount > VELOCITOR_INDEX_MAX_RECORDS || h->lineCount > VELOCITOR_INDEX_MAX_RECORDS ||
        h->addressCount > VELOCITOR_INDEX_MAX_RECORDS ||
        !Fits(h, h->nameBucketsOffset, (uint64_t)h->nameBucketCount + 1, sizeof(uint32_t)) ||
        !Fits(h, h->namesOffset, h->nameCount, sizeof(struct VelocitorIndexName)) ||
        !Fits(h, h->linesOffset, h->lineCount, sizeof(struct VelocitorIndexLine)) ||
        !Fits(h, h->addressBucketsOffset, (uint64_t)h->addressBucketCount + 1,
              sizeof(uint32_t)) ||
        !Fits(h, h->addressesOffset, h->addressCount, sizeof(struct VelocitorIndexAddress)) ||
        h->textBytes > VELOCITOR_INDEX_MAX_BYTES || !Fits(h, h->textOffset, h->textBytes, 1)) {
        return -1;
    }
    return 1;
}

int VelocitorIndexOpen(struct VelocitorIndex* index, const char* path,
                       const struct stat* hosts) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        index->fd = -1;
        return -1;
    }
    if (VelocitorIndexCheck(index, fd, hosts) != 1) {
        close(fd);
        index->fd = -1;
        return -1;
    }
    return 1;
}

void VelocitorIndexClose(struct VelocitorIndex* index) {
    if (index->fd >= 0) {
        close(index->fd);
        index->fd = -1;
    }
}

/* The records [*first, *end) of bucket of a table of count records. */
static int ReadBucket(const struct VelocitorIndex* index, uint64_t bucketsOffset, uint32_t bucket,
                      uint32_t count, uint32_t* first, uint32_t* end) {
    uint32_t range[2];
    if (ReadAt(index->fd, bucketsOffset + (uint64_t)bucket * sizeof(uint32_t), range,
               sizeof range) != 0 ||
        range[0] > range[1] || range[1] > count ||
        range[1] - range[0] > VELOCITOR_INDEX_MAX_CHAIN) {
        return -1;
    }
    *first = range[0];
    *end = range[1];
    return 1;
}

int VelocitorIndexReadLine(const struct VelocitorIndex* index, uint32_t number,
                           struct VelocitorIndexLine* line, char* text) {
    const struct VelocitorIndexHeader* h = &index->header;
    if (number >= h->lineCount ||
        ReadAt(index->fd, h->linesOffset + (uint64_t)number * sizeof *line, line, sizeof *line) !=
            0) {
        return -1;
    }
    if (line->nameBytes == 0 || line->nameBytes > VELOCITOR_INDEX_MAX_NAME_BYTES ||
        (uint64_t)line->nameOffset + line->nameBytes > h->textBytes || line->reserved != 0) {
        return -1;
    }
    if (line->family == VELOCITOR_FAMILY_IPV4) {
        static const uint8_t zeros[12];
        if (memcmp(line->address + 4, zeros, sizeof zeros) != 0) {
            return -1;
        }
    } else if (line->family != VELOCITOR_FAMILY_IPV6) {
        return -1;
    }
    if (ReadAt(index->fd, h->textOffset + line->nameOffset, text, line->nameBytes) != 0 ||
        memchr(text, '\0', line->nameBytes) != NULL ||
        line->check != VelocitorLineCheck(line->family, line->address, text, line->nameBytes)) {
        return -1;
    }
    return 1;
}

int VelocitorIndexFindName(const struct VelocitorIndex* index, const char* name, size_t bytes,
                           struct VelocitorIndexName* found, struct VelocitorIndexLine* line,
                           char* text) {
    const struct VelocitorIndexHeader* h = &index->header;
    if (bytes == 0 || bytes > VELOCITOR_INDEX_MAX_NAME_BYTES) {
        return 0;
    }
    const uint32_t hash = VelocitorNameHash(name, bytes);
    uint32_t first = 0;
    uint32_t end = 0;
    if (ReadBucket(index, h->nameBucketsOffset, hash & (h->nameBucketCount - 1), h->nameCount,
                   &first, &end) != 1) {
        return -1;
    }
    struct VelocitorIndexName records[8];
    for (uint32_t at = first; at < end;) {
        const uint32_t take = end - at < 8 ? end - at : 8;
        if (ReadAt(index->fd, h->namesOffset + (uint64_t)at * sizeof records[0], records,
                   take * sizeof records[0]) != 0) {
            return -1;
        }
        for (uint32_t i = 0; i < take; ++i) {
            const struct VelocitorIndexName* record = &records[i];
            if (record->lineCount == 0 || record->lineCount > VELOCITOR_INDEX_MAX_NAME_LINES ||
                record->reserved != 0 ||
                (uint64_t)record->firstLine + record->lineCount > h->lineCount) {
                return -1;
            }
            if (record->hash != hash) {
                continue;
            }
            /* Each of its lines names it: the first one tells whether it is this name. */
            if (VelocitorIndexReadLine(index, record->firstLine, line, text) != 1) {
                return -1;
            }
            if (line->nameBytes == bytes && VelocitorSameFolded(text, name, bytes)) {
                *found = *record;
                return 1;
            }
        }
        at += take;
    }
    return 0;
}

int VelocitorIndexFindAddress(const struct VelocitorIndex* index, unsigned family,
                              const uint8_t* address, struct VelocitorIndexLine* line,
                              char* text) {
    const struct VelocitorIndexHeader* h = &index->header;
    const size_t bytes = family == VELOCITOR_FAMILY_IPV4 ? 4 : 16;
    const uint32_t hash = VelocitorAddressHash(family, address);
    uint32_t first = 0;
    uint32_t end = 0;
    if (ReadBucket(index, h->addressBucketsOffset, hash & (h->addressBucketCount - 1),
                   h->addressCount, &first, &end) != 1) {
        return -1;
    }
    struct VelocitorIndexAddress records[8];
    for (uint32_t at = first; at < end;) {
        const uint32_t take = end - at < 8 ? end - at : 8;
        if (ReadAt(index->fd, h->addressesOffset + (uint64_t)at * sizeof records[0], records,
                   take * sizeof records[0]) != 0) {
            return -1;
        }
        for (uint32_t i = 0; i < take; ++i) {
            if (records[i].hash != hash) {
                continue;
            }
            if (VelocitorIndexReadLine(index, records[i].line, line, text) != 1) {
                return -1;
            }
            if (line->family == family && memcmp(line->address, address, bytes) == 0) {
                return 1;
            }
        }
        at += take;
    }
    return 0;
}
