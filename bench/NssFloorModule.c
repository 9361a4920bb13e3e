/* libnss_benchfloor.so.2, the floor of the NSS rows: a hosts module of the bench's own that
 * answers one fixed name from memory, bench-floor.example.org at 10.0.0.1, with nothing read
 * and no system call: what glibc's dispatch to a module costs by itself. Other names are
 * NSS_STATUS_NOTFOUND. */

#include <errno.h>
#include <netdb.h>
#include <nss.h>
#include <stdalign.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>

#define EXPORT __attribute__((visibility("default")))

static const char Name[] = "bench-floor.example.org";
static const uint8_t Address[4] = {10, 0, 0, 1};

static char* Take(char** next, char* end, size_t bytes, size_t align) {
    const uintptr_t pad = (align - (uintptr_t)*next % align) % align;
    if ((size_t)(end - *next) < pad + bytes) {
        return NULL;
    }
    char* taken = *next + pad;
    *next = taken + bytes;
    return taken;
}

EXPORT enum nss_status _nss_benchfloor_gethostbyname4_r(const char* name,
                                                        struct gaih_addrtuple** pat, char* buffer,
                                                        size_t buflen, int* errnop, int* herrnop,
                                                        int32_t* ttlp) {
    (void)ttlp;
    if (strcasecmp(name, Name) != 0) {
        *herrnop = HOST_NOT_FOUND;
        return NSS_STATUS_NOTFOUND;
    }
    char* next = buffer;
    struct gaih_addrtuple* tuple =
        *pat != NULL ? *pat
                     : (struct gaih_addrtuple*)Take(&next, buffer + buflen, sizeof *tuple,
                                                    alignof(struct gaih_addrtuple));
    char* canonical = Take(&next, buffer + buflen, sizeof Name, 1);
    if (tuple == NULL || canonical == NULL) {
        *errnop = ERANGE;
        *herrnop = NETDB_INTERNAL;
        return NSS_STATUS_TRYAGAIN;
    }
    memcpy(canonical, Name, sizeof Name);
    memset(tuple, 0, sizeof *tuple);
    tuple->name = canonical;
    tuple->family = AF_INET;
    memcpy(tuple->addr, Address, sizeof Address);
    *pat = tuple;
    return NSS_STATUS_SUCCESS;
}

EXPORT enum nss_status _nss_benchfloor_gethostbyname3_r(const char* name, int af,
                                                        struct hostent* result, char* buffer,
                                                        size_t buflen, int* errnop, int* herrnop,
                                                        int32_t* ttlp, char** canonp) {
    (void)ttlp;
    if (af != AF_INET || strcasecmp(name, Name) != 0) {
        *herrnop = HOST_NOT_FOUND;
        return NSS_STATUS_NOTFOUND;
    }
    char* next = buffer;
    char** addresses = (char**)Take(&next, buffer + buflen, 2 * sizeof(char*), alignof(char*));
    char** aliases = (char**)Take(&next, buffer + buflen, sizeof(char*), alignof(char*));
    char* address = Take(&next, buffer + buflen, sizeof Address, 4);
    char* canonical = Take(&next, buffer + buflen, sizeof Name, 1);
    if (addresses == NULL || aliases == NULL || address == NULL || canonical == NULL) {
        *errnop = ERANGE;
        *herrnop = NETDB_INTERNAL;
        return NSS_STATUS_TRYAGAIN;
    }
    memcpy(address, Address, sizeof Address);
    memcpy(canonical, Name, sizeof Name);
    addresses[0] = address;
    addresses[1] = NULL;
    aliases[0] = NULL;
    result->h_name = canonical;
    result->h_aliases = aliases;
    result->h_addrtype = AF_INET;
    result->h_length = 4;
    result->h_addr_list = addresses;
    if (canonp != NULL) {
        *canonp = canonical;
    }
    return NSS_STATUS_SUCCESS;
}

EXPORT enum nss_status _nss_benchfloor_gethostbyname2_r(const char* name, int af,
                                                        struct hostent* result, char* buffer,
                                                        size_t buflen, int* errnop, int* herrnop) {
    return _nss_benchfloor_gethostbyname3_r(name, af, result, buffer, buflen, errnop, herrnop, NULL,
                                            NULL);
}
