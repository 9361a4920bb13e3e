#include "nss/NssAnswers.h"

#include <ctype.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdalign.h>
#include <stdint.h>
#include <string.h>

/* The files module compares names with strcasecmp and splits lines with isspace, both in the
 * process's locale. The index was built with ASCII's: it answers only where the two agree for
 * every byte a line or a name can hold (no locale of glibc folds an ASCII letter elsewhere but
 * Turkish ones, and none makes a byte above 127 a blank, but a process may use any). */
int VelocitorLocaleReadsAsAscii(void) {
    for (int c = 0; c < 256; ++c) {
        const int lower = tolower(c);
        const int ascii = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        if (c < 128 ? lower != ascii : lower < 128) {
            return 0;
        }
        const int blank = c == ' ' || (c >= '\t' && c <= '\r');
        if ((isspace(c) != 0) != blank) {
            return 0;
        }
    }
    return 1;
}

int VelocitorNameUsable(const char* name, size_t* bytes) {
    if (name == NULL) {
        return 0;
    }
    const size_t length = strnlen(name, VELOCITOR_INDEX_MAX_NAME_BYTES + 1);
    if (length == 0 || length > VELOCITOR_INDEX_MAX_NAME_BYTES) {
        return 0;
    }
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = (unsigned char)name[i];
        if (c <= ' ' || c >= 0x7f) {
            return 0;
        }
    }
    if (!VelocitorLocaleReadsAsAscii()) {
        return 0;
    }
    *bytes = length;
    return 1;
}

/* The caller's buffer, handed out from its start. */
struct Room {
    char* next;
    char* end;
};

static void* Take(struct Room* room, size_t bytes, size_t align) {
    const uintptr_t at = (uintptr_t)room->next;
    const uintptr_t pad = (align - at % align) % align;
    if ((uintptr_t)(room->end - room->next) < pad ||
        (size_t)(room->end - room->next) - pad < bytes) {
        return NULL;
    }
    char* taken = room->next + pad;
    room->next = taken + bytes;
    return taken;
}

static enum nss_status NotFound(int* herrnop) {
    *herrnop = HOST_NOT_FOUND;
    return NSS_STATUS_NOTFOUND;
}

static enum nss_status Broken(int* herrnop) {
    *herrnop = HOST_NOT_FOUND;
    return NSS_STATUS_UNAVAIL;
}

static enum nss_status Short(int* errnop, int* herrnop) {
    *errnop = ERANGE;
    *herrnop = NETDB_INTERNAL;
    return NSS_STATUS_TRYAGAIN;
}

/* The lines of name, in the hosts file's order, each checked to name it. 1, 0 or -1. */
struct Lines {
    uint32_t count;
    uint32_t firstLine; /* the first one's number in the index */
    struct VelocitorIndexLine line[VELOCITOR_INDEX_MAX_NAME_LINES];
    char first[VELOCITOR_INDEX_MAX_NAME_BYTES]; /* the first line's name */
};

static int FindLines(struct VelocitorIndex* index, const char* name, size_t bytes,
                     struct Lines* lines) {
    struct VelocitorIndexName record;
    const int found =
        VelocitorIndexFindName(index, name, bytes, &record, &lines->line[0], lines->first);
    if (found != 1) {
        return found;
    }
    lines->count = record.lineCount;
    lines->firstLine = record.firstLine;
    char text[VELOCITOR_INDEX_MAX_NAME_BYTES];
    for (uint32_t i = 1; i < record.lineCount; ++i) {
        if (VelocitorIndexReadLine(index, record.firstLine + i, &lines->line[i], text) != 1 ||
            lines->line[i].nameBytes != bytes || !VelocitorSameFolded(text, name, bytes)) {
            return -1;
        }
    }
    return 1;
}

/* The name of line i as a string in room: the first line's from memory, the others read
 * again straight into the buffer. */
static char* CopyName(struct VelocitorIndex* index, const struct Lines* lines, uint32_t i,
                      struct Room* room, int* broken) {
    const size_t bytes = lines->line[i].nameBytes;
    char* copy = Take(room, bytes + 1, 1);
    if (copy == NULL) {
        return NULL;
    }
    if (i == 0) {
        memcpy(copy, lines->first, bytes);
    } else {
        struct VelocitorIndexLine again;
        if (VelocitorIndexReadLine(index, lines->firstLine + i, &again, copy) != 1 ||
            again.nameBytes != bytes) {
            *broken = 1;
            return NULL;
        }
    }
    copy[bytes] = '\0';
    return copy;
}

enum nss_status VelocitorAnswerName4(struct VelocitorIndex* index, const char* name, size_t bytes,
                                     struct gaih_addrtuple** pat, char* buffer, size_t buflen,
                                     int* errnop, int* herrnop) {
    struct Lines lines;
    const int found = FindLines(index, name, bytes, &lines);
    if (found != 1) {
        return found == 0 ? NotFound(herrnop) : Broken(herrnop);
    }
    struct Room room = {buffer, buffer + buflen};
    /* As the files module: a tuple the caller gave is used for the first address. */
    struct gaih_addrtuple* first = *pat;
    struct gaih_addrtuple* tuples[VELOCITOR_INDEX_MAX_NAME_LINES];
    for (uint32_t i = 0; i < lines.count; ++i) {
        tuples[i] = i == 0 && first != NULL ? first
                                            : Take(&room, sizeof(struct gaih_addrtuple),
                                                   alignof(struct gaih_addrtuple));
        if (tuples[i] == NULL) {
            return Short(errnop, herrnop);
        }
    }
    char* canonical = Take(&room, lines.line[0].nameBytes + 1, 1);
    if (canonical == NULL) {
        return Short(errnop, herrnop);
    }
    memcpy(canonical, lines.first, lines.line[0].nameBytes);
    canonical[lines.line[0].nameBytes] = '\0';
    for (uint32_t i = 0; i < lines.count; ++i) {
        struct gaih_addrtuple* tuple = tuples[i];
        const struct VelocitorIndexLine* line = &lines.line[i];
        tuple->next = i + 1 < lines.count ? tuples[i + 1] : NULL;
        tuple->name = i == 0 ? canonical : NULL;
        memset(tuple->addr, 0, sizeof tuple->addr);
        if (line->family == VELOCITOR_FAMILY_IPV4) {
            tuple->family = AF_INET;
            memcpy(tuple->addr, line->address, 4);
        } else {
            tuple->family = AF_INET6;
            memcpy(tuple->addr, line->address, 16);
        }
        tuple->scopeid = 0;
    }
    *pat = tuples[0];
    return NSS_STATUS_SUCCESS;
}

/* A line's address in the form af asks for, as the files module reads a line for af; 0 when
 * the files module would skip the line. */
static int AddressFor(const struct VelocitorIndexLine* line, int af, uint8_t* out) {
    if (af == AF_INET6) {
        if (line->family != VELOCITOR_FAMILY_IPV6) {
            return 0;
        }
        memcpy(out, line->address, 16);
        return 1;
    }
    if (line->family == VELOCITOR_FAMILY_IPV4) {
        memcpy(out, line->address, 4);
        return 1;
    }
    const struct in6_addr* v6 = (const void*)line->address;
    if (IN6_IS_ADDR_V4MAPPED(v6)) {
        memcpy(out, line->address + 12, 4);
        return 1;
    }
    if (IN6_IS_ADDR_LOOPBACK(v6)) {
        const uint8_t loopback[4] = {127, 0, 0, 1};
        memcpy(out, loopback, 4);
        return 1;
    }
    return 0;
}

enum nss_status VelocitorAnswerName3(struct VelocitorIndex* index, const char* name, size_t bytes,
                                     int af, struct hostent* result, char* buffer, size_t buflen,
                                     int* errnop, int* herrnop, char** canonp) {
    if (af != AF_INET && af != AF_INET6) {
        return NotFound(herrnop);
    }
    struct Lines lines;
    const int found = FindLines(index, name, bytes, &lines);
    if (found != 1) {
        return found == 0 ? NotFound(herrnop) : Broken(herrnop);
    }
    const size_t length = af == AF_INET ? 4 : 16;
    uint8_t addresses[VELOCITOR_INDEX_MAX_NAME_LINES][16];
    uint32_t taken[VELOCITOR_INDEX_MAX_NAME_LINES];
    uint32_t count = 0;
    for (uint32_t i = 0; i < lines.count; ++i) {
        if (AddressFor(&lines.line[i], af, addresses[count])) {
            taken[count++] = i;
        }
    }
    if (count == 0) {
        return NotFound(herrnop);
    }

    struct Room room = {buffer, buffer + buflen};
    char** addressList = Take(&room, (count + 1) * sizeof(char*), alignof(char*));
    /* As the files module with multi on: the first line's name, and the name of each later
     * line that differs from it as an alias. */
    char** aliases = Take(&room, count * sizeof(char*), alignof(char*));
    if (addressList == NULL || aliases == NULL) {
        return Short(errnop, herrnop);
    }
    for (uint32_t i = 0; i < count; ++i) {
        char* address = Take(&room, length, alignof(uint32_t));
        if (address == NULL) {
            return Short(errnop, herrnop);
        }
        memcpy(address, addresses[i], length);
        addressList[i] = address;
    }
    addressList[count] = NULL;
    int broken = 0;
    char* canonical = CopyName(index, &lines, taken[0], &room, &broken);
    if (canonical == NULL) {
        return broken ? Broken(herrnop) : Short(errnop, herrnop);
    }
    uint32_t aliasCount = 0;
    for (uint32_t i = 1; i < count; ++i) {
        char* alias = CopyName(index, &lines, taken[i], &room, &broken);
        if (alias == NULL) {
            return broken ? Broken(herrnop) : Short(errnop, herrnop);
        }
        if (strcmp(alias, canonical) != 0) {
            aliases[aliasCount++] = alias;
        } else {
            room.next = alias; /* the same name: its room is taken back */
        }
    }
    aliases[aliasCount] = NULL;
    result->h_name = canonical;
    result->h_aliases = aliases;
    result->h_addrtype = af;
    result->h_length = (int)length;
    result->h_addr_list = addressList;
    if (canonp != NULL) {
        *canonp = canonical;
    }
    return NSS_STATUS_SUCCESS;
}

enum nss_status VelocitorAnswerAddress(struct VelocitorIndex* index, const void* addr,
                                       socklen_t len, int af, struct hostent* result, char* buffer,
                                       size_t buflen, int* errnop, int* herrnop) {
    unsigned family = 0;
    if (af == AF_INET && len == 4) {
        family = VELOCITOR_FAMILY_IPV4;
    } else if (af == AF_INET6 && len == 16) {
        family = VELOCITOR_FAMILY_IPV6;
    } else {
        return NotFound(herrnop);
    }
    struct VelocitorIndexLine line;
    char text[VELOCITOR_INDEX_MAX_NAME_BYTES];
    const int found = VelocitorIndexFindAddress(index, family, addr, &line, text);
    if (found != 1) {
        return found == 0 ? NotFound(herrnop) : Broken(herrnop);
    }
    struct Room room = {buffer, buffer + buflen};
    char** addressList = Take(&room, 2 * sizeof(char*), alignof(char*));
    char** aliases = Take(&room, sizeof(char*), alignof(char*));
    char* address = Take(&room, len, alignof(uint32_t));
    char* canonical = Take(&room, line.nameBytes + 1u, 1);
    if (addressList == NULL || aliases == NULL || address == NULL || canonical == NULL) {
        return Short(errnop, herrnop);
    }
    memcpy(address, line.address, len);
    addressList[0] = address;
    addressList[1] = NULL;
    aliases[0] = NULL;
    memcpy(canonical, text, line.nameBytes);
    canonical[line.nameBytes] = '\0';
    result->h_name = canonical;
    result->h_aliases = aliases;
    result->h_addrtype = af;
    result->h_length = (int)len;
    result->h_addr_list = addressList;
    return NSS_STATUS_SUCCESS;
}
