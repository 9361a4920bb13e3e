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

/* Whether count records of size bytes at offset lie inside the file, past the header and its
 * filter. */
static int Fits(const struct VelocitorIndexHeader* h, uint64_t offset, uint64_t count,
                uint64_t size) {
    /* count and size are bounded (2^21 and 28), so their product cannot overflow. */
    const uint64_t bytes = count * size;
    return offset >= h->headerBytes + VELOCITOR_INDEX_FILTER_BYTES && offset <= h->fileBytes &&
           bytes <= h->fileBytes - offset;
}

static int PowerOfTwo(uint32_t n) {
    return n != 0 && (n & (n - 1)) == 0 && n <= VELOCITOR_INDEX_MAX_BUCKETS;
}

/* What the header says of itself: its format, its check, its parts inside the size it gives. */
static int HeaderHoldsTogether(const struct VelocitorIndexHeader* h) {
    return memcmp(h->magic, VELOCITOR_INDEX_MAGIC, sizeof h->magic) == 0 &&
           h->version == VELOCITOR_INDEX_VERSION && h->headerBytes == sizeof *h &&
           h->check ==
               VelocitorCheck(2166136261u, h, offsetof(struct VelocitorIndexHeader, check)) &&
           h->reserved == 0 && h->fileBytes >= sizeof *h + VELOCITOR_INDEX_FILTER_BYTES &&
           h->fileBytes <= VELOCITOR_INDEX_MAX_BYTES && PowerOfTwo(h->nameBucketCount) &&
           PowerOfTwo(h->addressBucketCount) && h->nameCount <= VELOCITOR_INDEX_MAX_RECORDS &&
           h->lineCount <= VELOCITOR_INDEX_MAX_RECORDS &&
           h->addressCount <= VELOCITOR_INDEX_MAX_RECORDS &&
           Fits(h, h->nameBucketsOffset, (uint64_t)h->nameBucketCount + 1, sizeof(uint32_t)) &&
           Fits(h, h->namesOffset, h->nameCount, sizeof(struct VelocitorIndexName)) &&
           Fits(h, h->linesOffset, h->lineCount, sizeof(struct VelocitorIndexLine)) &&
           Fits(h, h->addressBucketsOffset, (uint64_t)h->addressBucketCount + 1,
                sizeof(uint32_t)) &&
           Fits(h, h->addressesOffset, h->addressCount, sizeof(struct VelocitorIndexAddress)) &&
           h->textBytes <= VELOCITOR_INDEX_MAX_BYTES && Fits(h, h->textOffset, h->textBytes, 1);
}

static int BuiltFrom(const struct VelocitorIndexHeader* h, const struct stat* hosts) {
    return h->hostsDevice == (uint64_t)hosts->st_dev && h->hostsInode == (uint64_t)hosts->st_ino &&
           h->hostsBytes == (uint64_t)hosts->st_size &&
           h->hostsMtimeSeconds == (int64_t)hosts->st_mtim.tv_sec &&
           h->hostsMtimeNanoseconds == (uint32_t)hosts->st_mtim.tv_nsec;
}

static int ReadHeader(struct VelocitorIndex* index, int fd) {
    index->fd = fd;
    index->verified = 0;
    index->keptNameCount = VELOCITOR_INDEX_KEPT + 1;
    index->keptAddressCount = VELOCITOR_INDEX_KEPT + 1;
    /* The header and the filter, which follows it, in one read. */
    struct {
        struct VelocitorIndexHeader header;
        uint8_t filter[VELOCITOR_INDEX_FILTER_BYTES];
    } start;
    _Static_assert(sizeof start == sizeof start.header + sizeof start.filter, "one read");
    if (ReadAt(fd, 0, &start, sizeof start) != 0 || !HeaderHoldsTogether(&start.header)) {
        return -1;
    }
    index->header = start.header;
    memcpy(index->filter, start.filter, sizeof index->filter);
    return 1;
}

int VelocitorIndexCheckContent(struct VelocitorIndex* index, int fd, uint64_t fileBytes,
                               const struct stat* hosts) {
    if (ReadHeader(index, fd) != 1 || index->header.fileBytes != fileBytes ||
        !BuiltFrom(&index->header, hosts)) {
        return -1;
    }
    index->verified = 1;
    return 1;
}

int VelocitorIndexOpenFile(struct VelocitorIndex* index, const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        index->fd = -1;
        return -1;
    }
    if (ReadHeader(index, fd) != 1) {
        VelocitorIndexClose(index);
        return -1;
    }
    return 1;
}

int VelocitorIndexVerify(struct VelocitorIndex* index, const struct stat* hosts) {
    struct stat info;
    if (fstat(index->fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_nlink != 1 || info.st_size < 0 ||
        (uint64_t)info.st_size != index->header.fileBytes || !BuiltFrom(&index->header, hosts)) {
        return -1; /* not root's alone, or built from another /etc/hosts than the one there */
    }
    index->verified = 1;
    return 1;
}

int VelocitorIndexOpen(struct VelocitorIndex* index, const char* path, const struct stat* hosts) {
    if (VelocitorIndexOpenFile(index, path) != 1) {
        return -1;
    }
    if (VelocitorIndexVerify(index, hosts) != 1) {
        VelocitorIndexClose(index);
        return -1;
    }
    return 1;
}

void VelocitorIndexClose(struct VelocitorIndex* index) {
    if (index->fd >= 0) {
        close(index->fd);
        index->fd = -1;
    }
    index->verified = 0;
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

/* Calls each record of a bucket of records of size bytes (at offset, count in all) until
 * visit says 1 (found) or -1 (broken); the records of a short bucket are kept for the next
 * call on it. */
static int WalkBucket(const struct VelocitorIndex* index, uint64_t bucketsOffset,
                      uint64_t recordsOffset, uint32_t count, size_t size, uint32_t bucket,
                      uint32_t* keptBucket, uint32_t* keptCount, void* kept,
                      int (*visit)(const void* record, void* context), void* context) {
    char records[VELOCITOR_INDEX_KEPT * sizeof(struct VelocitorIndexName)];
    if (*keptCount <= VELOCITOR_INDEX_KEPT && *keptBucket == bucket) {
        for (uint32_t i = 0; i < *keptCount; ++i) {
            const int seen = visit((const char*)kept + i * size, context);
            if (seen != 0) {
                return seen;
            }
        }
        return 0;
    }
    uint32_t first = 0;
    uint32_t end = 0;
    if (ReadBucket(index, bucketsOffset, bucket, count, &first, &end) != 1) {
        return -1;
    }
    const uint32_t room = (uint32_t)(sizeof records / size);
    for (uint32_t at = first; at < end;) {
        const uint32_t take = end - at < room ? end - at : room;
        if (ReadAt(index->fd, recordsOffset + (uint64_t)at * size, records, take * size) != 0) {
            return -1;
        }
        if (at == first && take == end - first && take <= VELOCITOR_INDEX_KEPT) {
            memcpy(kept, records, take * size);
            *keptBucket = bucket;
            *keptCount = take;
        }
        for (uint32_t i = 0; i < take; ++i) {
            const int seen = visit(records + i * size, context);
            if (seen != 0) {
                return seen;
            }
        }
        at += take;
    }
    return 0;
}

struct NameSearch {
    struct VelocitorIndex* index;
    uint32_t hash;
    const char* name;
    size_t bytes;
    int hashOnly;
    struct VelocitorIndexName* found;
    struct VelocitorIndexLine* line;
    char* text;
};

static int VisitName(const void* data, void* context) {
    struct NameSearch* search = context;
    const struct VelocitorIndexHeader* h = &search->index->header;
    struct VelocitorIndexName record;
    memcpy(&record, data, sizeof record);
    if (record.lineCount == 0 || record.lineCount > VELOCITOR_INDEX_MAX_NAME_LINES ||
        record.reserved != 0 || (uint64_t)record.firstLine + record.lineCount > h->lineCount) {
        return -1;
    }
    if (record.hash != search->hash) {
        return 0;
    }
    if (search->hashOnly) {
        return 1;
    }
    /* Each of its lines names it: the first one tells whether it is this name. */
    if (VelocitorIndexReadLine(search->index, record.firstLine, search->line, search->text) != 1) {
        return -1;
    }
    if (search->line->nameBytes == search->bytes &&
        VelocitorSameFolded(search->text, search->name, search->bytes)) {
        *search->found = record;
        return 1;
    }
    return 0;
}

static int SearchName(struct NameSearch* search) {
    struct VelocitorIndex* index = search->index;
    const struct VelocitorIndexHeader* h = &index->header;
    if (search->bytes == 0 || search->bytes > VELOCITOR_INDEX_MAX_NAME_BYTES) {
        return 0;
    }
    search->hash = VelocitorNameHash(search->name, search->bytes);
    if (!VelocitorFilterHas(index->filter, search->hash)) {
        return 0;
    }
    return WalkBucket(index, h->nameBucketsOffset, h->namesOffset, h->nameCount,
                      sizeof(struct VelocitorIndexName), search->hash & (h->nameBucketCount - 1),
                      &index->keptNameBucket, &index->keptNameCount, index->keptNames, VisitName,
                      search);
}

int VelocitorIndexMayHoldName(struct VelocitorIndex* index, const char* name, size_t bytes) {
    struct NameSearch search = {index, 0, name, bytes, 1, NULL, NULL, NULL};
    return SearchName(&search);
}

int VelocitorIndexFindName(struct VelocitorIndex* index, const char* name, size_t bytes,
                           struct VelocitorIndexName* found, struct VelocitorIndexLine* line,
                           char* text) {
    if (!index->verified) {
        return -1;
    }
    struct NameSearch search = {index, 0, name, bytes, 0, found, line, text};
    return SearchName(&search);
}

int VelocitorIndexReadLine(const struct VelocitorIndex* index, uint32_t number,
                           struct VelocitorIndexLine* line, char* text) {
    const struct VelocitorIndexHeader* h = &index->header;
    if (!index->verified || number >= h->lineCount ||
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

struct AddressSearch {
    struct VelocitorIndex* index;
    uint32_t hash;
    unsigned family;
    const uint8_t* address;
    int hashOnly;
    struct VelocitorIndexLine* line;
    char* text;
};

static int VisitAddress(const void* data, void* context) {
    struct AddressSearch* search = context;
    struct VelocitorIndexAddress record;
    memcpy(&record, data, sizeof record);
    if (record.line >= search->index->header.lineCount) {
        return -1;
    }
    if (record.hash != search->hash) {
        return 0;
    }
    if (search->hashOnly) {
        return 1;
    }
    if (VelocitorIndexReadLine(search->index, record.line, search->line, search->text) != 1) {
        return -1;
    }
    const size_t bytes = search->family == VELOCITOR_FAMILY_IPV4 ? 4 : 16;
    return search->line->family == search->family &&
           memcmp(search->line->address, search->address, bytes) == 0;
}

static int SearchAddress(struct AddressSearch* search) {
    struct VelocitorIndex* index = search->index;
    const struct VelocitorIndexHeader* h = &index->header;
    search->hash = VelocitorAddressHash(search->family, search->address);
    if (!VelocitorFilterHas(index->filter, search->hash)) {
        return 0;
    }
    return WalkBucket(index, h->addressBucketsOffset, h->addressesOffset, h->addressCount,
                      sizeof(struct VelocitorIndexAddress),
                      search->hash & (h->addressBucketCount - 1), &index->keptAddressBucket,
                      &index->keptAddressCount, index->keptAddresses, VisitAddress, search);
}

int VelocitorIndexMayHoldAddress(struct VelocitorIndex* index, unsigned family,
                                 const uint8_t* address) {
    struct AddressSearch search = {index, 0, family, address, 1, NULL, NULL};
    return SearchAddress(&search);
}

int VelocitorIndexFindAddress(struct VelocitorIndex* index, unsigned family, const uint8_t* address,
                              struct VelocitorIndexLine* line, char* text) {
    if (!index->verified) {
        return -1;
    }
    struct AddressSearch search = {index, 0, family, address, 0, line, text};
    return SearchAddress(&search);
}
