#pragma once

// The index of Velocitor's block that the NSS module answers from (src/nss/HostsIndexFormat.h):
// each name of the block that the files module would answer from the block's line alone, and
// each address whose first line in the file is a line of the block. Whoever writes the block
// writes the index after it, under the file's lock, stamped with the file just put in place;
// the module uses it only while /etc/hosts is still that file.

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace velocitor {

// Where the system's index lives; the index of any other hosts file is written only to a
// folder that its caller names.
inline constexpr std::string_view SystemHostsIndexFolder = "/var/cache/velocitor";
inline constexpr std::string_view HostsIndexName = "hosts.index";

// Which hosts file an index was built from, as stat(2) tells it.
struct HostsFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::uint32_t mtimeNanoseconds = 0;
};
HostsFileStamp StampOf(const struct stat& info);

// The index of a hosts file whose text is before, then the block's lines, then after (before
// and after may hold the block's marker lines, which are comments), or empty when the file has
// nothing to answer from an index. A file with a NUL byte or a lone CR gets none: the files
// module reads those bytes otherwise than a line of text.
std::string BuildHostsIndex(std::string_view before, const std::vector<std::string>& blockLines,
                            std::string_view after, const HostsFileStamp& stamp);
// The same for the whole text of a file: empty too when its block is missing or damaged.
std::string BuildHostsIndex(std::string_view content, const HostsFileStamp& stamp);

// Whether folder's index is one of this format built from the file that stamp describes.
bool HostsIndexIsCurrent(const std::string& folder, const HostsFileStamp& stamp);

// Puts index (BuildHostsIndex's bytes) in folder as its index: a new file beside it, synced,
// renamed over it, the folder synced; empty index: the index is removed. The folder is made
// (0755) when missing, and must be a folder of root's or ours that no one else may write. The
// reason when it failed.
std::string WriteHostsIndex(const std::string& folder, const std::string& index);

} // namespace velocitor
