/* libFuzzer target of the NSS module's index reader and answers: any bytes as an index (in a
 * memfd, read as the module reads a file), the hosts file's stamp taken from the bytes so that
 * the header's stamp check passes and the rest is reached; then names and addresses looked up,
 * with buffers of several sizes. Built by clang with ASan and UBSan. */

#define _GNU_SOURCE
#include "nss/HostsIndexReader.h"
#include "nss/NssAnswers.h"

#include <netdb.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static void Ask(struct VelocitorIndex* index, const char* name, size_t bytes) {
    static const size_t sizes[] = {0, 24, 64, 300, 4096};
    VelocitorIndexMayHoldName(index, name, bytes);
    for (size_t s = 0; s < sizeof sizes / sizeof sizes[0]; ++s) {
        char* buffer = malloc(sizes[s] + 1);
        int error = 0;
        int herror = 0;
        struct gaih_addrtuple* tuples = NULL;
        VelocitorAnswerName4(index, name, bytes, &tuples, buffer, sizes[s], &error, &herror);
        struct hostent host;
        char* canonical = NULL;
        VelocitorAnswerName3(index, name, bytes, AF_INET, &host, buffer, sizes[s], &error, &herror,
                             &canonical);
        VelocitorAnswerName3(index, name, bytes, AF_INET6, &host, buffer, sizes[s], &error, &herror,
                             &canonical);
        free(buffer);
    }
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("index", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (size > 0 && write(fd, data, size) != (ssize_t)size) {
        close(fd);
        return 0;
    }
    struct stat hosts;
    memset(&hosts, 0, sizeof hosts);
    if (size >= sizeof(struct VelocitorIndexHeader)) {
        struct VelocitorIndexHeader header;
        memcpy(&header, data, sizeof header);
        hosts.st_dev = (dev_t)header.hostsDevice;
        hosts.st_ino = (ino_t)header.hostsInode;
        hosts.st_size = (off_t)header.hostsBytes;
        hosts.st_mtim.tv_sec = (time_t)header.hostsMtimeSeconds;
        hosts.st_mtim.tv_nsec = (long)header.hostsMtimeNanoseconds;
    }
    struct VelocitorIndex index;
    if (VelocitorIndexCheckContent(&index, fd, size, &hosts) == 1) {
        Ask(&index, "alpha.example", 13);
        Ask(&index, "ALPHA.EXAMPLE", 13);
        /* Names from the bytes' end, so that the fuzzer can reach the ones it stores. */
        for (size_t bytes = 1; bytes <= 32 && bytes <= size; ++bytes) {
            char name[33];
            memcpy(name, data + size - bytes, bytes);
            name[bytes] = '\0';
            if (strlen(name) == bytes) {
                Ask(&index, name, bytes);
            }
        }
        char buffer[512];
        struct hostent host;
        int error = 0;
        int herror = 0;
        uint8_t address[16] = {10, 0, 0, 1};
        VelocitorIndexMayHoldAddress(&index, VELOCITOR_FAMILY_IPV4, address);
        VelocitorAnswerAddress(&index, address, 4, AF_INET, &host, buffer, sizeof buffer, &error,
                               &herror);
        if (size >= 16) {
            memcpy(address, data + size - 16, 16);
            VelocitorAnswerAddress(&index, address, 4, AF_INET, &host, buffer, 40, &error, &herror);
            VelocitorAnswerAddress(&index, address, 16, AF_INET6, &host, buffer, sizeof buffer,
                                   &error, &herror);
        }
    }
    close(fd);
    return 0;
}
