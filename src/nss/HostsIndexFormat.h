#pragma once

/* The index of Velocitor's block of /etc/hosts, as the block's writers make it (in C++) and
 * the NSS module reads it (in C): one file, native byte order, every part found through the
 * header. The module reads the parts it needs with pread and trusts nothing of the file: every
 * count, offset and length is checked against the file's own size before it is used.
 *
 *   header
 *   filter           VELOCITOR_INDEX_FILTER_BYTES: a bit set for each name and address, read
 *                    with the header, so that most names not stored need no other read
 *   name buckets     nameBucketCount + 1 uint32: bucket b holds names [starts[b], starts[b+1])
 *   names            nameCount VelocitorIndexName, by bucket (hash & (nameBucketCount - 1))
 *   lines            lineCount VelocitorIndexLine, each name's lines together, in file order
 *   address buckets  addressBucketCount + 1 uint32, as the name buckets
 *   addresses        addressCount VelocitorIndexAddress, by bucket
 *   text             the names of the lines, without terminators
 *
 * A name is looked up letter case aside (ASCII); its lines are the lines of the hosts file
 * that name it, as the files module would read them. An address leads to the one line that
 * the files module answers for it. Families 4 and 6 have the same room. */

#include <stddef.h>
#include <stdint.h>

#define VELOCITOR_HOSTS_PATH "/etc/hosts"
#define VELOCITOR_INDEX_FOLDER "/var/cache/velocitor"
#define VELOCITOR_INDEX_NAME "hosts.index"
#define VELOCITOR_INDEX_PATH VELOCITOR_INDEX_FOLDER "/" VELOCITOR_INDEX_NAME

#define VELOCITOR_INDEX_MAGIC "VELOCIDX"
#define VELOCITOR_INDEX_VERSION 1u

#define VELOCITOR_INDEX_FILTER_BYTES 1024u

/* Bounds that a reader holds a file to: far above a block of 32,767 names. */
#define VELOCITOR_INDEX_MAX_BYTES (64u << 20)
#define VELOCITOR_INDEX_MAX_RECORDS (1u << 20)
#define VELOCITOR_INDEX_MAX_BUCKETS (1u << 21)
/* The longest bucket and the most lines of one name that a reader walks. */
#define VELOCITOR_INDEX_MAX_CHAIN 64u
#define VELOCITOR_INDEX_MAX_NAME_LINES 16u
#define VELOCITOR_INDEX_MAX_NAME_BYTES 253u

#define VELOCITOR_FAMILY_IPV4 4u
#define VELOCITOR_FAMILY_IPV6 6u

struct VelocitorIndexHeader {
    char magic[8];
    uint32_t version;
    uint32_t headerBytes; /* sizeof (struct VelocitorIndexHeader) */
    uint64_t fileBytes;   /* the whole index */
    /* The /etc/hosts that it was built from, as stat(2) told it. */
    uint64_t hostsDevice;
    uint64_t hostsInode;
    uint64_t hostsBytes;
    int64_t hostsMtimeSeconds;
    uint32_t hostsMtimeNanoseconds;
    uint32_t nameBucketCount; /* a power of two */
    uint32_t nameCount;
    uint32_t lineCount;
    uint32_t addressBucketCount; /* a power of two */
    uint32_t addressCount;
    uint64_t nameBucketsOffset;
    uint64_t namesOffset;
    uint64_t linesOffset;
    uint64_t addressBucketsOffset;
    uint64_t addressesOffset;
    uint64_t textOffset;
    uint64_t textBytes;
    uint32_t check;    /* VelocitorCheck of the header's bytes before it */
    uint32_t reserved; /* 0 */
};

struct VelocitorIndexName {
    uint32_t hash; /* VelocitorNameHash of the name */
    uint32_t firstLine;
    uint32_t lineCount; /* at least 1 */
    uint32_t reserved;  /* 0 */
};

struct VelocitorIndexLine {
    uint32_t nameOffset; /* into the text */
    uint16_t nameBytes;  /* 1 to VELOCITOR_INDEX_MAX_NAME_BYTES */
    uint8_t family;      /* VELOCITOR_FAMILY_IPV4 (address in the first 4 bytes) or _IPV6 */
    uint8_t reserved;    /* 0 */
    uint32_t check;      /* VelocitorLineCheck: a line read whole and unchanged */
    uint8_t address[16]; /* network order; the unused bytes 0 */
};

struct VelocitorIndexAddress {
    uint32_t hash; /* VelocitorAddressHash of the line's address */
    uint32_t line;
};

/* The index's letter case: ASCII only, as the names of the block are. */
static inline unsigned char VelocitorFoldByte(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c;
}

static inline int VelocitorSameFolded(const char* a, const char* b, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        if (VelocitorFoldByte((unsigned char)a[i]) != VelocitorFoldByte((unsigned char)b[i])) {
            return 0;
        }
    }
    return 1;
}

/* FNV-1a over the folded bytes. */
static inline uint32_t VelocitorNameHash(const char* name, size_t bytes) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < bytes; ++i) {
        hash = (hash ^ VelocitorFoldByte((unsigned char)name[i])) * 16777619u;
    }
    return hash;
}

/* FNV-1a over bytes, from hash on. */
static inline uint32_t VelocitorCheck(uint32_t hash, const void* data, size_t bytes) {
    const unsigned char* p = (const unsigned char*)data;
    for (size_t i = 0; i < bytes; ++i) {
        hash = (hash ^ p[i]) * 16777619u;
    }
    return hash;
}

/* A line's check: its family, address and name as they are meant to be read. */
static inline uint32_t VelocitorLineCheck(unsigned family, const uint8_t* address, const char* name,
                                          size_t nameBytes) {
    const unsigned char f = (unsigned char)family;
    uint32_t hash = VelocitorCheck(2166136261u, &f, 1);
    hash = VelocitorCheck(hash, address, 16);
    return VelocitorCheck(hash, name, nameBytes);
}

/* The two bits of the filter for a name's or an address's hash. */
static inline uint32_t VelocitorFilterBit(uint32_t hash, int which) {
    const uint32_t mixed = hash * 2654435761u;
    return (which == 0 ? mixed >> 19 : mixed >> 6) & (VELOCITOR_INDEX_FILTER_BYTES * 8 - 1);
}

static inline int VelocitorFilterHas(const uint8_t* filter, uint32_t hash) {
    const uint32_t a = VelocitorFilterBit(hash, 0);
    const uint32_t b = VelocitorFilterBit(hash, 1);
    return (filter[a / 8] >> (a % 8) & 1) && (filter[b / 8] >> (b % 8) & 1);
}

static inline void VelocitorFilterAdd(uint8_t* filter, uint32_t hash) {
    const uint32_t a = VelocitorFilterBit(hash, 0);
    const uint32_t b = VelocitorFilterBit(hash, 1);
    filter[a / 8] = (uint8_t)(filter[a / 8] | 1u << (a % 8));
    filter[b / 8] = (uint8_t)(filter[b / 8] | 1u << (b % 8));
}

static inline uint32_t VelocitorAddressHash(unsigned family, const uint8_t* address) {
    uint32_t hash = (2166136261u ^ family) * 16777619u;
    const size_t bytes = family == VELOCITOR_FAMILY_IPV4 ? 4 : 16;
    for (size_t i = 0; i < bytes; ++i) {
        hash = (hash ^ address[i]) * 16777619u;
    }
    return hash;
}
