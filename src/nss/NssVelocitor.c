/* libnss_velocitor.so.2: glibc's hosts entry points, answering the names and addresses of
 * Velocitor's block of /etc/hosts from the block's index, exactly as the files module would
 * answer them, and NSS_STATUS_NOTFOUND for every other name and address, so that
 * "hosts: velocitor files" passes those on unchanged. The index is used only while /etc/hosts
 * is still the file that it was built from; otherwise the answer is NSS_STATUS_UNAVAIL and the
 * files module reads the file itself.
 *
 * It is loaded into every program that resolves a name, in any thread: no state, nothing
 * allocated, every descriptor closed before it returns (thread cancellation is held off for
 * the few calls), no signal, no environment, no write; errno as it was, but for ERANGE. */

#include "nss/HostsIndexReader.h"
#include "nss/NssAnswers.h"

#include <errno.h>
#include <netdb.h>
#include <nss.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#define EXPORT __attribute__((visibility("default")))

/* One call's hold on the index, with what it must give back. */
struct Call {
    int savedErrno;
    int cancelState;
    struct VelocitorIndex index;
};

/* 1: the index is open and may answer; 0: it may not (the call is over). */
static int Begin(struct Call* call) {
    call->savedErrno = errno;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &call->cancelState);
    struct stat hosts;
    if (stat(VELOCITOR_HOSTS_PATH, &hosts) == 0 &&
        VelocitorIndexOpen(&call->index, VELOCITOR_INDEX_PATH, &hosts) == 1) {
        return 1;
    }
    pthread_setcancelstate(call->cancelState, NULL);
    errno = call->savedErrno;
    return 0;
}

static enum nss_status End(struct Call* call, enum nss_status status, int* errnop) {
    VelocitorIndexClose(&call->index);
    pthread_setcancelstate(call->cancelState, NULL);
    errno = call->savedErrno;
    if (status == NSS_STATUS_TRYAGAIN) {
        *errnop = ERANGE; /* after errno, which errnop usually is */
    }
    return status;
}

static enum nss_status Unavailable(int* herrnop) {
    *herrnop = HOST_NOT_FOUND;
    return NSS_STATUS_UNAVAIL;
}

static enum nss_status NotFound(int* herrnop) {
    *herrnop = HOST_NOT_FOUND;
    return NSS_STATUS_NOTFOUND;
}

EXPORT enum nss_status _nss_velocitor_gethostbyname4_r(const char* name,
                                                       struct gaih_addrtuple** pat, char* buffer,
                                                       size_t buflen, int* errnop, int* herrnop,
                                                       int32_t* ttlp) {
    (void)ttlp;
    size_t bytes = 0;
    if (!VelocitorNameUsable(name, &bytes)) {
        return NotFound(herrnop);
    }
    struct Call call;
    if (!Begin(&call)) {
        return Unavailable(herrnop);
    }
    return End(&call,
               VelocitorAnswerName4(&call.index, name, bytes, pat, buffer, buflen, errnop, herrnop),
               errnop);
}

EXPORT enum nss_status _nss_velocitor_gethostbyname3_r(const char* name, int af,
                                                       struct hostent* result, char* buffer,
                                                       size_t buflen, int* errnop, int* herrnop,
                                                       int32_t* ttlp, char** canonp) {
    (void)ttlp;
    size_t bytes = 0;
    if (!VelocitorNameUsable(name, &bytes)) {
        return NotFound(herrnop);
    }
    struct Call call;
    if (!Begin(&call)) {
        return Unavailable(herrnop);
    }
    return End(&call,
               VelocitorAnswerName3(&call.index, name, bytes, af, result, buffer, buflen, errnop,
                                    herrnop, canonp),
               errnop);
}

EXPORT enum nss_status _nss_velocitor_gethostbyname2_r(const char* name, int af,
                                                       struct hostent* result, char* buffer,
                                                       size_t buflen, int* errnop, int* herrnop) {
    return _nss_velocitor_gethostbyname3_r(name, af, result, buffer, buflen, errnop, herrnop,
                                           NULL, NULL);
}

EXPORT enum nss_status _nss_velocitor_gethostbyname_r(const char* name, struct hostent* result,
                                                      char* buffer, size_t buflen, int* errnop,
                                                      int* herrnop) {
    return _nss_velocitor_gethostbyname3_r(name, AF_INET, result, buffer, buflen, errnop,
                                           herrnop, NULL, NULL);
}

EXPORT enum nss_status _nss_velocitor_gethostbyaddr2_r(const void* addr, socklen_t len, int af,
                                                       struct hostent* result, char* buffer,
                                                       size_t buflen, int* errnop, int* herrnop,
                                                       int32_t* ttlp) {
    (void)ttlp;
    if (addr == NULL || !VelocitorLocaleReadsAsAscii()) {
        return NotFound(herrnop);
    }
    struct Call call;
    if (!Begin(&call)) {
        return Unavailable(herrnop);
    }
    return End(&call,
               VelocitorAnswerAddress(&call.index, addr, len, af, result, buffer, buflen, errnop,
                                      herrnop),
               errnop);
}

EXPORT enum nss_status _nss_velocitor_gethostbyaddr_r(const void* addr, socklen_t len, int af,
                                                      struct hostent* result, char* buffer,
                                                      size_t buflen, int* errnop, int* herrnop) {
    return _nss_velocitor_gethostbyaddr2_r(addr, len, af, result, buffer, buflen, errnop, herrnop,
                                           NULL);
}
