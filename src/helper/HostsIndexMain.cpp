// velocitor-hosts-index: brings the index of Velocitor's block in line with /etc/hosts after
// someone else changed the file (an editor, a package, a blocklist updater), so that the NSS
// module answers from it again. systemd runs it as root soon after each change
// (velocitor-hosts-index.path). It reads /etc/hosts and nothing else: no argument, no
// variable of the environment; it takes the file's lock as every writer of the block does, and
// changes nothing but the index.

#include "hostsblock/HostsFileEdit.h"
#include "hostsblock/HostsIndex.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

int main(int argc, char**) {
    umask(022);
    clearenv();
    if (argc != 1) {
        std::fprintf(stderr, "velocitor-hosts-index: it takes no arguments\n");
        return velocitor::HelperRefused;
    }
    const velocitor::HostsFileEdit edit = velocitor::EditHostsFile(
        "/etc/hosts", {}, {}, std::string(velocitor::SystemHostsIndexFolder));
    if (edit.code != velocitor::HelperWritten) {
        std::fprintf(stderr, "velocitor-hosts-index: %s\n", edit.reason.c_str());
        return edit.code;
    }
    if (!edit.indexError.empty()) {
        std::fprintf(stderr, "velocitor-hosts-index: %s\n", edit.indexError.c_str());
        return velocitor::HelperWriteFailed;
    }
    return 0;
}
