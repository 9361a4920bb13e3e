#pragma once

#include "core/TextList.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velocitor {

// The host text of a bookmark-file line: after its first "//" up to the next double quote,
// then cut before the first "/", after the first "@" and before the first ":". None when
// the line has no "//" or no quote after it.
std::optional<std::string_view> BookmarkLineHost(std::string_view line);

// The host text of a line of a .url file: after its first "//" up to the next "/" or the
// end of the line; a user part and a port stay. None when the line has no "//" or holds
// "file:" in any letter case.
std::optional<std::string_view> ShortcutLineHost(std::string_view line);

// The host-name parts of the entries of LstHosts, for asking FindHostEntry(name) != -1 of
// many names without a walk through the list for each. A copy: it does not follow later
// changes of the list.
class StoredHostNames {
public:
    explicit StoredHostNames(const TextList& hosts);
    bool Contains(std::string_view name) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> names_;
};

// Whether a host text that a bookmark or shortcut line gave can be stored as a name: the name
// rule for imported names (ImportedName: not empty, no control character, NUL included, no
// space, none of "#/<>?@[\]^`{|}). A crafted line must not store two names in one entry.
bool IsImportableHostName(std::string_view host);

// Called as the one-by-one duplicate pass would be after its step i: the repeats of item i
// are gone and count items are left.
using DuplicateProgress = std::function<void(std::size_t i, std::size_t count)>;

// Removes every item that equals an earlier one exactly (letter case counts); the rest keep
// their order. One hashed pass, not a comparison of every pair.
void RemoveDuplicates(std::vector<std::string>& names, const DuplicateProgress& progress = {});

// The names that the lines of a bookmark file give and the database does not hold, in line
// order, repeats included. lineDone(i) follows line i.
std::vector<std::string> NewBookmarkNames(const std::vector<std::string_view>& lines,
                                          const StoredHostNames& stored,
                                          const std::function<void(std::size_t)>& lineDone = {});

// Adds the names that the lines of one .url file give and the database does not hold.
void AddNewShortcutNames(std::string_view content, const StoredHostNames& stored,
                         std::vector<std::string>& names);

} // namespace velocitor
