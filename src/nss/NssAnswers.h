#pragma once

/* The module's answers from an index already open and checked, laid out in the caller's
 * buffer as glibc expects of a hosts module: the entry points of NssVelocitor.c open the index
 * and call these; the index reader's fuzz target calls them on any bytes. On a buffer too
 * small they answer NSS_STATUS_TRYAGAIN with ERANGE; on a broken index NSS_STATUS_UNAVAIL. */

#include "nss/HostsIndexReader.h"

#include <netdb.h>
#include <nss.h>
#include <stddef.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whether the process's locale compares and splits the lines of the hosts file as the index
 * was built (ASCII letter case, ASCII blanks): otherwise the files module must read them. */
int VelocitorLocaleReadsAsAscii(void);
/* Whether name is printable ASCII of a host name's length, in such a locale (bytes: its
 * length): no other name can be in the index. */
int VelocitorNameUsable(const char* name, size_t* bytes);

enum nss_status VelocitorAnswerName4(struct VelocitorIndex* index, const char* name, size_t bytes,
                                     struct gaih_addrtuple** pat, char* buffer, size_t buflen,
                                     int* errnop, int* herrnop);
enum nss_status VelocitorAnswerName3(struct VelocitorIndex* index, const char* name, size_t bytes,
                                     int af, struct hostent* result, char* buffer, size_t buflen,
                                     int* errnop, int* herrnop, char** canonp);
enum nss_status VelocitorAnswerAddress(struct VelocitorIndex* index, const void* addr,
                                       socklen_t len, int af, struct hostent* result, char* buffer,
                                       size_t buflen, int* errnop, int* herrnop);

#ifdef __cplusplus
}
#endif
