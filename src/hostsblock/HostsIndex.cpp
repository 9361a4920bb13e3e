#include "hostsblock/HostsIndex.h"

#include "hostsblock/HostsBlock.h"
#include "hostsblock/HostsFileEdit.h"
#include "nss/HostsIndexFormat.h"
#include "text/HostText.h"
#include "text/Lines.h"

#include <algorithm>
#include <arpa/inet.h>
#include <bitset>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace velocitor {

static_assert(SystemHostsIndexFolder == VELOCITOR_INDEX_FOLDER);
static_assert(HostsIndexName == VELOCITOR_INDEX_NAME);

namespace {

// The blanks of a hosts line as the files module splits it (isspace of the C locale; the line
// end is gone already).
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The fields of a line as the files module reads it: leading blanks skipped, a comment ('#'
// anywhere) cut off, fields between blanks; the first is the address, the others its names.
// onField(number, field) returns false to stop.
template <typename OnField> void ForEachField(std::string_view line, OnField&& onField) {
    std::size_t i = 0;
    for (int number = 0;; ++number) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        if (i == line.size() || line[i] == '#') {
            return;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i]) && line[i] != '#') {
            ++i;
        }
        if (!onField(number, line.substr(start, i - start))) {
            return;
        }
    }
}

// An IPv4 address, network order, as one number.
using Ipv4 = std::uint32_t;

Ipv4 ParseBlockAddress(std::string_view text) {
    Ipv4 address = 0;
    unsigned part = 0;
    for (const char c : text) {
        if (c == '.') {
            address = (address << 8) | part;
            part = 0;
        } else {
            part = part * 10 + static_cast<unsigned>(c - '0');
        }
    }
    return (address << 8) | part;
}

// The address's four bytes, in network order, at out.
void PutIpv4(Ipv4 address, std::uint8_t* out) {
    for (int b = 0; b < 4; ++b) {
        out[b] = static_cast<std::uint8_t>(address >> (24 - 8 * b));
    }
}

// The IPv4 address that the files module reads an address field as in a lookup of IPv4: a
// dotted quad as inet_pton takes it, or an IPv6 address mapped from one, or the IPv6 loopback
// (which it reads as 127.0.0.1).
std::optional<Ipv4> Ipv4Of(std::string_view field) {
    if (IsDottedQuad(field)) {
        return ParseBlockAddress(field);
    }
    if (field.find(':') == std::string_view::npos || field.size() >= INET6_ADDRSTRLEN + 8) {
        return std::nullopt;
    }
    char text[INET6_ADDRSTRLEN + 8];
    std::memcpy(text, field.data(), field.size());
    text[field.size()] = '\0';
    in6_addr v6{};
    if (inet_pton(AF_INET6, text, &v6) != 1) {
        return std::nullopt;
    }
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        return (Ipv4{v6.s6_addr[12]} << 24) | (Ipv4{v6.s6_addr[13]} << 16) |
               (Ipv4{v6.s6_addr[14]} << 8) | v6.s6_addr[15];
    }
    if (IN6_IS_ADDR_LOOPBACK(&v6)) {
        return 0x7f000001u;
    }
    return std::nullopt;
}

struct FoldedHash {
    std::size_t operator()(std::string_view name) const {
        return VelocitorNameHash(name.data(), name.size());
    }
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        return a.size() == b.size() && VelocitorSameFolded(a.data(), b.data(), a.size());
    }
};

// A quick first look at a name of the file: most names of a long file are none of the
// block's, and this tells so without hashing them whole.
class NameFilter {
public:
    void Add(std::string_view name) { bits_.set(Slot(name)); }
    bool MayHold(std::string_view name) const { return bits_.test(Slot(name)); }

private:
    static std::size_t Slot(std::string_view name) {
        const auto first = VelocitorFoldByte(static_cast<unsigned char>(name.front()));
        const auto last = VelocitorFoldByte(static_cast<unsigned char>(name.back()));
        return ((name.size() * 40503u) ^ (std::size_t{first} << 8) ^ last) & 0xffffu;
    }
    std::bitset<65536> bits_;
};

bool HasLoneCr(std::string_view text) {
    for (std::size_t at = text.find('\r'); at != std::string_view::npos;
         at = text.find('\r', at + 1)) {
        if (at + 1 == text.size() || text[at + 1] != '\n') {
            return true;
        }
    }
    return false;
}

bool HasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// A line of the block that the index can answer: "ADDRESS NAME" as the files module reads it,
// an IPv4 address and one name.
struct BlockLine {
    Ipv4 address = 0;
    std::string_view name;
};

struct NameEntry {
    std::uint32_t hash = 0;
    std::size_t line = 0; // in the block
};
struct AddressEntry {
    std::uint32_t hash = 0;
    std::size_t line = 0;
};

template <typename Entry>
std::vector<std::uint32_t> Bucket(std::vector<Entry>& entries, std::uint32_t& bucketCount) {
    // Four buckets a name: most buckets of a name not stored are empty, and tell so at once.
    bucketCount = 1;
    while (bucketCount < 4 * entries.size() && bucketCount < VELOCITOR_INDEX_MAX_BUCKETS) {
        bucketCount <<= 1;
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return (a.hash & (bucketCount - 1)) < (b.hash & (bucketCount - 1));
    });
    // A bucket longer than a reader walks keeps its first entries; the others are not
    // indexed, so the files module answers them.
    std::vector<Entry> kept;
    kept.reserve(entries.size());
    std::vector<std::uint32_t> starts(bucketCount + 1, 0);
    for (std::size_t i = 0; i < entries.size();) {
        const std::uint32_t bucket = entries[i].hash & (bucketCount - 1);
        std::size_t j = i;
        while (j < entries.size() && (entries[j].hash & (bucketCount - 1)) == bucket) {
            if (j - i < VELOCITOR_INDEX_MAX_CHAIN) {
                kept.push_back(entries[j]);
            }
            ++j;
        }
        starts[bucket + 1] = static_cast<std::uint32_t>(kept.size());
        i = j;
    }
    for (std::uint32_t b = 1; b <= bucketCount; ++b) {
        starts[b] = std::max(starts[b], starts[b - 1]);
    }
    entries = std::move(kept);
    return starts;
}

template <typename T> void Append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AlignTo8(std::string& out) {
    out.resize((out.size() + 7) & ~std::size_t{7}, '\0');
}

} // namespace

HostsFileStamp StampOf(const struct stat& info) {
    HostsFileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.mtimeSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.mtimeNanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
    return stamp;
}

std::string BuildHostsIndex(std::string_view before, const std::vector<std::string>& blockLines,
                            std::string_view after, const HostsFileStamp& stamp) {
    if (HasNul(before) || HasNul(after) || HasLoneCr(before) || HasLoneCr(after)) {
        return {};
    }
    // The block: its lines as the files module reads them, and every name it holds, with
    // whether the name may be answered (it stands on one line of the block, "ADDRESS NAME",
    // and nowhere else).
    struct Name {
        std::size_t line = 0;
        int lines = 0;
        bool elsewhere = false;
    };
    std::unordered_map<std::string_view, Name, FoldedHash, FoldedEqual> names;
    std::vector<std::optional<BlockLine>> lines(blockLines.size());
    std::vector<std::optional<Ipv4>> lineAddresses(blockLines.size());
    std::unordered_set<Ipv4> blockAddresses;
    for (std::size_t i = 0; i < blockLines.size(); ++i) {
        const std::string_view text = blockLines[i];
        if (HasNul(text) || HasLoneCr(text) || text.find('\n') != std::string_view::npos) {
            return {};
        }
        std::vector<std::string_view> fields;
        ForEachField(text, [&](int, std::string_view field) {
            fields.push_back(field);
            return true;
        });
        if (fields.empty()) {
            continue; // a comment, an entry switched off
        }
        lineAddresses[i] = Ipv4Of(fields[0]);
        if (fields.size() == 2 && IsDottedQuad(fields[0]) &&
            CheckHostName(fields[1], BlockName) == HostNameFault::None) {
            lines[i] = BlockLine{ParseBlockAddress(fields[0]), fields[1]};
            blockAddresses.insert(lines[i]->address);
            Name& name = names[fields[1]];
            name.line = i;
            ++name.lines;
        } else {
            for (std::size_t f = 1; f < fields.size(); ++f) {
                names[fields[f]].elsewhere = true;
            }
        }
    }

    // The lines outside: a name of the block on any of them is the files module's to answer
    // (with all its lines); an address of the block on a line before the block is answered
    // by that line.
    NameFilter filter;
    for (const auto& [name, entry] : names) {
        filter.Add(name);
    }
    std::unordered_set<Ipv4> takenBefore;
    const auto scan = [&](std::string_view text, bool isBefore) {
        std::string_view lastAddress;
        bool lastTaken = false;
        ForEachLine(text, [&](std::string_view line) {
            ForEachField(line, [&](int number, std::string_view field) {
                if (number == 0) {
                    if (isBefore && !blockAddresses.empty()) {
                        // Long files repeat one address ("0.0.0.0 ads.example") line by line.
                        if (field != lastAddress) {
                            const std::optional<Ipv4> address = Ipv4Of(field);
                            lastTaken = address && blockAddresses.count(*address) != 0;
                            if (lastTaken) {
                                takenBefore.insert(*address);
                            }
                            lastAddress = field;
                        }
                    }
                    return true;
                }
                if (filter.MayHold(field)) {
                    const auto found = names.find(field);
                    if (found != names.end()) {
                        found->second.elsewhere = true;
                    }
                }
                return true;
            });
        });
    };
    scan(before, true);
    scan(after, false);

    std::vector<NameEntry> nameEntries;
    for (const auto& [name, entry] : names) {
        if (entry.lines == 1 && !entry.elsewhere) {
            nameEntries.push_back({VelocitorNameHash(name.data(), name.size()), entry.line});
        }
    }
    // An address is answered by its first line in the file.
    std::vector<AddressEntry> addressEntries;
    std::unordered_set<Ipv4> taken = std::move(takenBefore);
    for (std::size_t i = 0; i < blockLines.size(); ++i) {
        if (!lineAddresses[i] || !taken.insert(*lineAddresses[i]).second || !lines[i]) {
            continue;
        }
        std::uint8_t bytes[4];
        PutIpv4(lines[i]->address, bytes);
        addressEntries.push_back({VelocitorAddressHash(VELOCITOR_FAMILY_IPV4, bytes), i});
    }
    if (nameEntries.empty() && addressEntries.empty()) {
        return {};
    }
    // In the block's order, so that the index is the same for the same file.
    std::sort(nameEntries.begin(), nameEntries.end(),
              [](const NameEntry& a, const NameEntry& b) { return a.line < b.line; });

    VelocitorIndexHeader header{};
    const std::vector<std::uint32_t> nameStarts = Bucket(nameEntries, header.nameBucketCount);
    const std::vector<std::uint32_t> addressStarts =
        Bucket(addressEntries, header.addressBucketCount);

    // The index's lines: those that a kept entry leads to, in the block's order.
    std::vector<std::size_t> used;
    for (const NameEntry& entry : nameEntries) {
        used.push_back(entry.line);
    }
    for (const AddressEntry& entry : addressEntries) {
        used.push_back(entry.line);
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    const auto numberOf = [&](std::size_t blockLine) {
        return static_cast<std::uint32_t>(std::lower_bound(used.begin(), used.end(), blockLine) -
                                          used.begin());
    };

    std::string text;
    std::vector<VelocitorIndexLine> records;
    records.reserve(used.size());
    for (const std::size_t i : used) {
        VelocitorIndexLine record{};
        record.nameOffset = static_cast<std::uint32_t>(text.size());
        record.nameBytes = static_cast<std::uint16_t>(lines[i]->name.size());
        record.family = VELOCITOR_FAMILY_IPV4;
        PutIpv4(lines[i]->address, record.address);
        record.check = VelocitorLineCheck(record.family, record.address, lines[i]->name.data(),
                                          lines[i]->name.size());
        text.append(lines[i]->name);
        records.push_back(record);
    }

    std::memcpy(header.magic, VELOCITOR_INDEX_MAGIC, sizeof header.magic);
    header.version = VELOCITOR_INDEX_VERSION;
    header.headerBytes = sizeof header;
    header.hostsDevice = stamp.device;
    header.hostsInode = stamp.inode;
    header.hostsBytes = stamp.size;
    header.hostsMtimeSeconds = stamp.mtimeSeconds;
    header.hostsMtimeNanoseconds = stamp.mtimeNanoseconds;
    header.nameCount = static_cast<std::uint32_t>(nameEntries.size());
    header.lineCount = static_cast<std::uint32_t>(records.size());
    header.addressCount = static_cast<std::uint32_t>(addressEntries.size());

    std::string out(sizeof header, '\0');
    std::uint8_t bits[VELOCITOR_INDEX_FILTER_BYTES] = {};
    for (const NameEntry& entry : nameEntries) {
        VelocitorFilterAdd(bits, entry.hash);
    }
    for (const AddressEntry& entry : addressEntries) {
        VelocitorFilterAdd(bits, entry.hash);
    }
    out.append(reinterpret_cast<const char*>(bits), sizeof bits);
    header.nameBucketsOffset = out.size();
    for (const std::uint32_t start : nameStarts) {
        Append(out, start);
    }
    AlignTo8(out);
    header.namesOffset = out.size();
    for (const NameEntry& entry : nameEntries) {
        VelocitorIndexName record{};
        record.hash = entry.hash;
        record.firstLine = numberOf(entry.line);
        record.lineCount = 1;
        Append(out, record);
    }
    header.linesOffset = out.size();
    for (const VelocitorIndexLine& record : records) {
        Append(out, record);
    }
    header.addressBucketsOffset = out.size();
    for (const std::uint32_t start : addressStarts) {
        Append(out, start);
    }
    AlignTo8(out);
    header.addressesOffset = out.size();
    for (const AddressEntry& entry : addressEntries) {
        VelocitorIndexAddress record{};
        record.hash = entry.hash;
        record.line = numberOf(entry.line);
        Append(out, record);
    }
    header.textOffset = out.size();
    header.textBytes = text.size();
    out.append(text);
    header.fileBytes = out.size();
    header.check = VelocitorCheck(2166136261u, &header, offsetof(VelocitorIndexHeader, check));
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

std::string BuildHostsIndex(std::string_view content, const HostsFileStamp& stamp) {
    enum class Where { Before, Inside, After } where = Where::Before;
    std::size_t afterBegin = 0;
    std::size_t endStart = 0;
    std::vector<std::string> blockLines;
    bool damaged = false;
    ForEachLine(content, [&](std::string_view line) {
        const auto offset = static_cast<std::size_t>(line.data() - content.data());
        if (line == HostsBlockBegin) {
            damaged = damaged || where != Where::Before;
            where = Where::Inside;
            afterBegin = offset + line.size();
        } else if (line == HostsBlockEnd) {
            damaged = damaged || where != Where::Inside;
            where = Where::After;
            endStart = offset;
        } else if (where == Where::Inside) {
            blockLines.emplace_back(line);
        }
    });
    if (damaged || where != Where::After) {
        return {};
    }
    return BuildHostsIndex(content.substr(0, afterBegin), blockLines, content.substr(endStart),
                           stamp);
}

bool HostsIndexIsCurrent(const std::string& folder, const HostsFileStamp& stamp) {
    const std::string path = folder + "/" + std::string(HostsIndexName);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    VelocitorIndexHeader header{};
    struct stat info {};
    std::size_t got = 0;
    const bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ReadAll(fd, reinterpret_cast<char*>(&header), sizeof header, got) &&
                      got == sizeof header;
    close(fd);
    return read && std::memcmp(header.magic, VELOCITOR_INDEX_MAGIC, sizeof header.magic) == 0 &&
           header.version == VELOCITOR_INDEX_VERSION && header.headerBytes == sizeof header &&
           header.fileBytes == static_cast<std::uint64_t>(info.st_size) &&
           header.hostsDevice == stamp.device && header.hostsInode == stamp.inode &&
           header.hostsBytes == stamp.size && header.hostsMtimeSeconds == stamp.mtimeSeconds &&
           header.hostsMtimeNanoseconds == stamp.mtimeNanoseconds;
}

namespace {

std::string Reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The index's folder, made when missing: a folder (not a link) of root's or ours that no one
// else may write, or -1 with why.
int OpenIndexFolder(const std::string& folder, std::string& why) {
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        why = Reason("Cannot make " + folder);
        return -1;
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = Reason("Cannot open " + folder);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || (info.st_uid != 0 && info.st_uid != geteuid()) ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        why = folder + " is not a folder of root's that only its owner may write";
        return -1;
    }
    return fd;
}

const std::string TempPrefix = "." + std::string(HostsIndexName) + ".";

} // namespace

std::string WriteHostsIndex(const std::string& folder, const std::string& index) {
    const std::string name(HostsIndexName);
    std::string why;
    const int folderFd = OpenIndexFolder(folder, why);
    if (folderFd < 0) {
        return why;
    }
    // Under the hosts file's lock no other writer is between its copy and its rename: a copy
    // still there was left by a writer that was killed.
    RemoveStaleCopies(folderFd, TempPrefix);
    if (index.empty()) {
        if (unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            why = Reason("Cannot remove " + folder + "/" + name);
        } else {
            fsync(folderFd);
        }
        close(folderFd);
        return why;
    }
    std::string temporary;
    const int fd = CreateTempFile(folderFd, folder, TempPrefix, 0644, temporary, why);
    if (fd < 0) {
        close(folderFd);
        return why;
    }
    // Every process reads it; the umask does not decide that.
    if (fchmod(fd, 0644) != 0 || !WriteAll(fd, index) || fsync(fd) != 0) {
        why = Reason("Cannot write " + folder + "/" + temporary);
    }
    if (close(fd) != 0 && why.empty()) {
        why = Reason("Cannot write " + folder + "/" + temporary);
    }
    if (why.empty() && renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        why = Reason("Cannot replace " + folder + "/" + name);
    }
    if (!why.empty()) {
        unlinkat(folderFd, temporary.c_str(), 0);
    } else {
        fsync(folderFd);
    }
    close(folderFd);
    return why;
}

} // namespace velocitor
