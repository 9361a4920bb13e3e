/*
 * Reads a whole file into the caller's buffer and replaces it with a new file of the same bytes.
 * The new file is synced before the rename, so path never names a half-written one, and the folder
 * is synced before success is reported.
 */
#include "DurableRewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velocitor {

bool DurableRewrite(const std::string& path, std::string& buffer) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return false;
    }
    buffer.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // read may deliver less than asked, so it continues at done; an early end or error fails the
    // size check below.
    for (ssize_t n; done < buffer.size() &&
                    (n = ::read(in, buffer.data() + done, buffer.size() - done)) > 0;) {
        done += static_cast<std::size_t>(n);
    }
    ::close(in);
    if (done != buffer.size()) {
        return false;
    }
    const std::size_t slash = path.rfind('/');
    // Keeps the slash so the temporary name can be appended: /hosts gives /, and a bare hosts
    // gives ./.
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    const std::string temp = folder + ".durable-rewrite-tmp";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        return false;
    }
    bool ok = ::write(out, buffer.data(), buffer.size()) == static_cast<ssize_t>(buffer.size());
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    ok = ::fsync(dir) == 0;
    return ::close(dir) == 0 && ok;
}

} // namespace velocitor
