/* libnss_velocitor.so.2: glibc's hosts entry points, answering the names and addresses of
 * Velocitor's block of /etc/hosts from the block's index, exactly as the files module would
 * answer them, and NSS_STATUS_NOTFOUND for every other name and address, so that
 * "hosts: velocitor files" passes those on unchanged. The index is used only while /etc/hosts
 * is still the file that it was built from; otherwise the answer is NSS_STATUS_UNAVAIL and the
 * files module reads the file itself. A name or address that the index does not hold is
 * NSS_STATUS_NOTFOUND as soon as one bucket of the index tells so, before anything else is
 * checked: that answer needs no trust, and it is the cost of the module for every other
 * lookup on the machine.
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

/* Opens the index (fd -1 when there is none to read). */
static void Begin(struct Call* call) {
    call->savedErrno = errno;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &call->cancelState);
    VelocitorIndexOpenFile(&call->index, VELOCITOR_INDEX_PATH);
}

static enum nss_status End(struct Call* call, enum nss_status status, int* errnop, int* herrnop) {
    VelocitorIndexClose(&call->index);
    pthread_setcancelstate(call->cancelState, NULL);
    errno = call->savedErrno;
    if (status == NSS_STATUS_TRYAGAIN) {
        *errnop = ERANGE; /* after errno, which errnop usually is */
    } else if (status != NSS_STATUS_SUCCESS) {
        *herrnop = HOST_NOT_FOUND;
    }
    return status;
}

/* The index open and told whether it may hold the key (mayHold's 1, 0 or -1), then checked
 * before it may answer: a key it does not hold is NSS_STATUS_NOTFOUND without more (the files
 * module reads it, as for an index that may not be used); an index missing, broken or of
 * another /etc/hosts is NSS_STATUS_UNAVAIL. NSS_STATUS_SUCCESS: go on and answer. */
static enum nss_status Prepare(struct Call* call, int mayHold) {
    if (call->index.fd < 0 || mayHold < 0) {
        return NSS_STATUS_UNAVAIL;
    }
    if (mayHold == 0) {
        return NSS_STATUS_NOTFOUND;
    }
    struct stat hosts;
    if (stat(VELOCITOR_HOSTS_PATH, &hosts) != 0 ||
        VelocitorIndexVerify(&call->index, &hosts) != 1) {
        return NSS_STATUS_UNAVAIL;
    }
    return NSS_STATUS_SUCCESS;
}

static enum nss_status PrepareName(struct Call* call, const char* name, size_t bytes) {
    Begin(call);
    return Prepare(call,
                   call->index.fd < 0 ? -1 : VelocitorIndexMayHoldName(&call->index, name, bytes));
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
    enum nss_status status = PrepareName(&call, name, bytes);
    if (status == NSS_STATUS_SUCCESS) {
        status =
            VelocitorAnswerName4(&call.index, name, bytes, pat, buffer, buflen, errnop, herrnop);
    }
    return End(&call, status, errnop, herrnop);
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
    enum nss_status status = PrepareName(&call, name, bytes);
    if (status == NSS_STATUS_SUCCESS) {
        status = VelocitorAnswerName3(&call.index, name, bytes, af, result, buffer, buflen, errnop,
                                      herrnop, canonp);
    }
    return End(&call, status, errnop, herrnop);
}

EXPORT enum nss_status _nss_velocitor_gethostbyname2_r(const char* name, int af,
                                                       struct hostent* result, char* buffer,
                                                       size_t buflen, int* errnop, int* herrnop) {
    return _nss_velocitor_gethostbyname3_r(name, af, result, buffer, buflen, errnop, herrnop, NULL,
                                           NULL);
}

EXPORT enum nss_status _nss_velocitor_gethostbyname_r(const char* name, struct hostent* result,
                                                      char* buffer, size_t buflen, int* errnop,
                                                      int* herrnop) {
    return _nss_velocitor_gethostbyname3_r(name, AF_INET, result, buffer, buflen, errnop, herrnop,
                                           NULL, NULL);
}

EXPORT enum nss_status _nss_velocitor_gethostbyaddr2_r(const void* addr, socklen_t len, int af,
                                                       struct hostent* result, char* buffer,
                                                       size_t buflen, int* errnop, int* herrnop,
                                                       int32_t* ttlp) {
    (void)ttlp;
    unsigned family = 0;
    if (af == AF_INET && len == 4) {
        family = VELOCITOR_FAMILY_IPV4;
    } else if (af == AF_INET6 && len == 16) {
        family = VELOCITOR_FAMILY_IPV6;
    }
    if (addr == NULL || family == 0 || !VelocitorLocaleReadsAsAscii()) {
        return NotFound(herrnop);
    }
    struct Call call;
    Begin(&call);
    enum nss_status status = Prepare(
        &call, call.index.fd < 0 ? -1 : VelocitorIndexMayHoldAddress(&call.index, family, addr));
    if (status == NSS_STATUS_SUCCESS) {
        status = VelocitorAnswerAddress(&call.index, addr, len, af, result, buffer, buflen, errnop,
                                        herrnop);
    }
    return End(&call, status, errnop, herrnop);
}

EXPORT enum nss_status _nss_velocitor_gethostbyaddr_r(const void* addr, socklen_t len, int af,
                                                      struct hostent* result, char* buffer,
                                                      size_t buflen, int* errnop, int* herrnop) {
    return _nss_velocitor_gethostbyaddr2_r(addr, len, af, result, buffer, buflen, errnop, herrnop,
                                           NULL);
}
