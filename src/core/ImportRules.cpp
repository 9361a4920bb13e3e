#include "core/ImportRules.h"

#include "core/HostEntry.h"
#include "core/TextFile.h"

#include <unordered_map>

namespace velocitor {

std::optional<std::string_view> BookmarkLineHost(std::string_view line) {
    const std::size_t p = line.find("//");
    if (p == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t q = line.find('"', p + 2);
    if (q == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = line.substr(p + 2, q - p - 2);
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
        host = host.substr(0, slash);
    }
    if (const std::size_t at = host.find('@'); at != std::string_view::npos) {
        host = host.substr(at + 1);
    }
    if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return host;
}

namespace {
bool HoldsFileScheme(std::string_view line) {
    static constexpr std::string_view File = "file:";
    for (std::size_t at = line.find(':'); at != std::string_view::npos;
         at = line.find(':', at + 1)) {
        // Fewer than four characters stand before this colon, so the scheme cannot fit and the
        // index below would wrap.
        if (at < 4) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < 4 && same; ++i) {
            const auto c = static_cast<unsigned char>(line[at - 4 + i]);
            // Setting bit 0x20 turns an ASCII capital into its small letter; no byte but the two
            // cases of a letter matches.
            same = (c | 0x20) == static_cast<unsigned char>(File[i]);
        }
        if (same) {
            return true;
        }
    }
    return false;
}
} // namespace

std::optional<std::string_view> ShortcutLineHost(std::string_view line) {
    const std::size_t p = line.find("//");
    if (p == std::string_view::npos || HoldsFileScheme(line)) {
        return std::nullopt;
    }
    // Up to the next "/", or to the end: the rule appends a "/" to the line for that.
    const std::size_t q = line.find('/', p + 2);
    return line.substr(p + 2, (q == std::string_view::npos ? line.size() : q) - p - 2);
}

bool IsImportableHostName(std::string_view host) {
    return CheckHostName(host, ImportedName) == HostNameFault::None;
}

StoredHostNames::StoredHostNames(const TextList& hosts) {
    // What FindHostEntry looks at: every item but the header lines, a switched-off entry by
    // its name, so that an import does not add it again.
    names_.reserve(hosts.Items().size());
    ForEachHostLine(hosts.Items(), [this](std::size_t, const HostLine& line) {
        if (line.kind != HostLineKind::Header) {
            names_.emplace(line.name);
        }
    });
}

bool StoredHostNames::Contains(std::string_view name) const {
    // Hash and equality both take views, so the search builds no string; letter case counts.
    return names_.find(name) != names_.end();
}

void RemoveDuplicates(std::vector<std::string>& names, const DuplicateProgress& progress) {
    // How often each name stands, so that the count after each step is known. The keys
    // point into names, which stay untouched until the last loop.
    std::unordered_map<std::string_view, std::size_t> occurrences;
    occurrences.reserve(names.size());
    for (const std::string& name : names) {
        ++occurrences[name];
    }
    std::vector<bool> keep(names.size(), false);
    std::size_t count = names.size();
    std::size_t step = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::size_t& left = occurrences.find(names[i])->second;
        if (left == 0) {
            continue; // a repeat, removed with its first
        }
        // For a, b, a, c, a, b the count starts at 6. The first a takes off 2 and reports (0, 4),
        // b reports (1, 3), c reports (2, 3); step counts the kept names, not the positions.
        count -= left - 1;
        left = 0;
        keep[i] = true;
        if (progress) {
            progress(step, count);
        }
        ++step;
    }
    // The keys must go before any name moves, since moving a string can change the text they point
    // to.
    occurrences.clear();
    std::size_t to = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (keep[i]) {
            // A name already in its place is skipped, because moving a string onto itself may lose
            // its text.
            if (to != i) {
                names[to] = std::move(names[i]);
            }
            ++to;
        }
    }
    names.resize(to);
}

std::vector<std::string> NewBookmarkNames(const std::vector<std::string_view>& lines,
                                          const StoredHostNames& stored,
                                          const std::function<void(std::size_t)>& lineDone) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The stored names do not grow here, so a host found on two lines is added twice.
        if (const auto host = BookmarkLineHost(lines[i]); host && !stored.Contains(*host)) {
            names.emplace_back(*host);
        }
        if (lineDone) {
            lineDone(i);
        }
    }
    return names;
}

void AddNewShortcutNames(std::string_view content, const StoredHostNames& stored,
                         std::vector<std::string>& names) {
    for (const std::string_view line : SplitLines(content)) {
        if (const auto host = ShortcutLineHost(line); host && !stored.Contains(*host)) {
            names.emplace_back(*host);
        }
    }
}

} // namespace velocitor
