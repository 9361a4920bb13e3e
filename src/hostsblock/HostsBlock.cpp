#include "hostsblock/HostsBlock.h"

#include "text/Lines.h"
#include "text/TextCase.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace velocitor {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The bytes that end a field of a hosts line: the blanks, and '#', which starts a comment. A
// table, since every byte of a long file outside the block is looked at.
constexpr std::array<bool, 256> FieldEnds = [] {
    std::array<bool, 256> ends{};
    for (const char c : {' ', '\t', '\r', '\v', '\f', '#'}) {
        ends[static_cast<unsigned char>(c)] = true;
    }
    return ends;
}();

bool IsFieldEnd(char c) {
    return FieldEnds[static_cast<unsigned char>(c)];
}

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsSpace);
}

// A host name as the resolver compares it: a final dot names the same host.
std::string_view WithoutFinalDot(std::string_view name) {
    if (name.size() > 1 && name.back() == '.') {
        name.remove_suffix(1);
    }
    return name;
}

// Hashes and compares names letter case aside, without making folded copies: the names of an
// administrator's file are looked up where they stand.
struct FoldedHash {
    std::size_t operator()(std::string_view text) const {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const char c : text) {
            hash = (hash ^ static_cast<unsigned char>(FoldCase(c))) * 1099511628211ULL;
        }
        return static_cast<std::size_t>(hash);
    }
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const { return EqualNoCase(a, b); }
};

// The names that the edits would have answered (sets, and entries switched on again), to be
// looked for outside the block.
class OutsideNames {
public:
    explicit OutsideNames(const std::vector<HostEdit>& edits) {
        for (const HostEdit& edit : edits) {
            if (edit.kind == HostEdit::Kind::Set || edit.kind == HostEdit::Kind::Enable) {
                const std::string_view key = WithoutFinalDot(edit.name);
                keys_.emplace(key, false);
                lengths_.set(std::min(key.size(), lengths_.size() - 1));
            }
        }
    }
    bool Empty() const { return keys_.empty(); }

    // Marks the set names among the host names and aliases of a hosts line: every field after
    // the address, up to a comment.
    void Mark(std::string_view line) {
        bool address = true;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && IsSpace(line[i])) {
                ++i;
            }
            if (i == line.size() || line[i] == '#') {
                return;
            }
            const std::size_t start = i;
            while (i < line.size() && !IsFieldEnd(line[i])) {
                ++i;
            }
            if (address) {
                address = false;
                continue;
            }
            const std::string_view name = WithoutFinalDot(line.substr(start, i - start));
            // Most names of a long file differ in length from every name looked for.
            if (name.size() < lengths_.size() && lengths_.test(name.size())) {
                const auto found = keys_.find(name);
                if (found != keys_.end()) {
                    found->second = true;
                }
            }
        }
    }
    bool Outside(std::string_view name) const {
        const auto found = keys_.find(WithoutFinalDot(name));
        return found != keys_.end() && found->second;
    }

private:
    std::unordered_map<std::string_view, bool, FoldedHash, FoldedEqual> keys_;
    std::bitset<MaxBlockHostNameBytes + 2> lengths_;
};

// Where the block lies in the file, found in the one pass over its lines.
struct BlockPlace {
    bool present = false;
    std::size_t afterBegin = 0;          // offset just after the begin marker's line end
    std::size_t endStart = 0;            // offset of the end marker's line
    std::vector<std::string_view> lines; // the lines between, blank ones left out
    std::string error;
    std::string_view lineEnd = "\n"; // the file's own line end
};

std::string DamagedMarkers() {
    return "The lines \"" + std::string(HostsBlockBegin) + "\" and \"" +
           std::string(HostsBlockEnd) + "\" are missing, repeated or out of order";
}

// One pass: the markers, the block's lines, and (when names is given) the names outside.
BlockPlace ScanFile(std::string_view content, OutsideNames* names) {
    BlockPlace place;
    enum class Where { Before, Inside, After } where = Where::Before;
    bool takeAfterBegin = false;
    const std::size_t lf = content.find('\n');
    if (lf != std::string_view::npos && lf > 0 && content[lf - 1] == '\r') {
        place.lineEnd = "\r\n";
    }
    ForEachLine(content, [&](std::string_view line) {
        const auto offset = static_cast<std::size_t>(line.data() - content.data());
        if (takeAfterBegin) {
            place.afterBegin = offset;
            takeAfterBegin = false;
        }
        if (!place.error.empty()) {
            return;
        }
        if (line == HostsBlockBegin) {
            if (where != Where::Before) {
                place.error = DamagedMarkers();
                return;
            }
            where = Where::Inside;
            takeAfterBegin = true;
            place.afterBegin = content.size();
            return;
        }
        if (line == HostsBlockEnd) {
            if (where != Where::Inside) {
                place.error = DamagedMarkers();
                return;
            }
            where = Where::After;
            place.endStart = offset;
            return;
        }
        if (where == Where::Inside) {
            if (!IsBlank(line)) {
                place.lines.push_back(line);
            }
        } else if (names != nullptr) {
            names->Mark(line);
        }
    });
    if (place.error.empty() && where == Where::Inside) {
        place.error = DamagedMarkers();
    }
    place.present = place.error.empty() && where == Where::After;
    return place;
}

bool BlockLess(std::string_view a, std::string_view b) {
    const int order = CompareNoCase(a, b);
    return order != 0 ? order < 0 : a < b; // same text but for case: a fixed order all the same
}

const char* KindWord(HostEdit::Kind kind) {
    switch (kind) {
    case HostEdit::Kind::Set:
        return "set";
    case HostEdit::Kind::Delete:
        return "delete";
    case HostEdit::Kind::Replace:
        return "replace";
    case HostEdit::Kind::Disable:
        return "disable";
    case HostEdit::Kind::Enable:
        return "enable";
    }
    return "";
}

} // namespace

std::string CheckBlockEdits(const std::vector<HostEdit>& edits) {
    if (edits.size() > MaxBlockEdits) {
        return "There are more than " + std::to_string(MaxBlockEdits) + " changes at once";
    }
    for (const HostEdit& edit : edits) {
        const HostNameFault fault = CheckHostName(edit.name, BlockName);
        if (fault != HostNameFault::None) {
            std::string why = "\"" + edit.name + "\" cannot be a host name";
            // What the name holds, once it is one that can be shown.
            if (fault != HostNameFault::Empty && fault != HostNameFault::ControlCharacter) {
                std::string rule = HostNameFaultText(fault, BlockName);
                rule.pop_back(); // its "!"
                rule.front() = FoldCase(rule.front());
                why += " in this file (" + rule + ")";
            }
            return why;
        }
        if (edit.HasAddress() && !IsDottedQuad(edit.address)) {
            return "\"" + edit.address + "\" is not a dotted IPv4 address";
        }
    }
    return {};
}

std::string FormatBlockEdits(const std::vector<HostEdit>& edits) {
    std::string input;
    for (const HostEdit& edit : edits) {
        input.append(KindWord(edit.kind)).append(" ").append(edit.name);
        if (edit.HasAddress()) {
            input.append(" ").append(edit.address);
        }
        input.append("\n");
    }
    input.append(EditListEnd).append("\n");
    return input;
}

ParsedBlockEdits ParseBlockEdits(std::string_view input) {
    ParsedBlockEdits parsed;
    const auto refuse = [&parsed](std::string why) {
        parsed.edits.clear();
        parsed.error = std::move(why);
        return parsed;
    };
    if (input.size() > MaxEditInputBytes) {
        return refuse("The input is longer than " + std::to_string(MaxEditInputBytes) + " bytes");
    }
    if (!input.empty() && input.back() != '\n') {
        return refuse("The last line has no line end");
    }
    std::size_t number = 0;
    std::size_t start = 0;
    bool ended = false;
    while (start < input.size()) {
        const std::size_t lf = input.find('\n', start);
        const std::string_view line = input.substr(start, lf - start);
        start = lf + 1;
        const std::string where = "Line " + std::to_string(++number);
        if (ended) {
            return refuse(where + " follows the end of the list");
        }
        if (line == EditListEnd) {
            ended = true;
            continue;
        }
        if (number > MaxBlockEdits) {
            return refuse("There are more than " + std::to_string(MaxBlockEdits) + " edits");
        }
        if (line.size() > MaxEditLineBytes) {
            return refuse(where + " is longer than " + std::to_string(MaxEditLineBytes) + " bytes");
        }
        HostEdit edit;
        bool found = false;
        for (const HostEdit::Kind kind :
             {HostEdit::Kind::Set, HostEdit::Kind::Delete, HostEdit::Kind::Replace,
              HostEdit::Kind::Disable, HostEdit::Kind::Enable}) {
            const std::string verb = std::string(KindWord(kind)) + " ";
            if (line.substr(0, verb.size()) != verb) {
                continue;
            }
            found = true;
            edit.kind = kind;
            const std::string_view rest = line.substr(verb.size());
            if (!edit.HasAddress()) {
                edit.name = rest;
                break;
            }
            const std::size_t space = rest.find(' ');
            if (space == std::string_view::npos) {
                return refuse(where + ": a " + verb + "needs a name and an address");
            }
            edit.name = rest.substr(0, space);
            edit.address = rest.substr(space + 1);
            if (!IsDottedQuad(edit.address)) {
                return refuse(where + ": the address is not a dotted IPv4 address");
            }
            break;
        }
        if (!found) {
            return refuse(where + " is neither a set, a delete, a replace, a disable nor an "
                                  "enable");
        }
        if (CheckHostName(edit.name, BlockName) != HostNameFault::None) {
            return refuse(where + ": the name is empty, too long or holds a character that a "
                                  "host name cannot have");
        }
        parsed.edits.push_back(std::move(edit));
    }
    if (!ended) {
        // Cut at a line end: what came may be only the first part of the list.
        return refuse("The list has no end line: it may have been cut");
    }
    return parsed;
}

HostsBlock ReadHostsBlock(std::string_view content) {
    HostsBlock block;
    const BlockPlace place = ScanFile(content, nullptr);
    block.present = place.present;
    block.error = place.error;
    if (place.present) {
        block.lines.assign(place.lines.begin(), place.lines.end());
    }
    return block;
}

BlockEditResult ApplyBlockEdits(std::string_view content, const std::vector<HostEdit>& edits) {
    BlockEditResult result;
    OutsideNames names(edits);
    const BlockPlace place = ScanFile(content, names.Empty() ? nullptr : &names);
    if (!place.error.empty()) {
        result.error = place.error;
        return result;
    }

    // The block is small: its entries are looked up by their exact name. Only Velocitor's
    // entries, switched on or off, are found: a comment or any other line that an
    // administrator put in the block stays as it is.
    struct Entry {
        std::string_view line;
        bool off = false;
        bool kept = true;
    };
    std::vector<Entry> entries;
    entries.reserve(place.lines.size() + edits.size());
    std::deque<std::string> added; // the lines the edits make; the entries point into it
    std::unordered_map<std::string_view, std::vector<std::size_t>> byName;
    const auto add = [&](std::string_view line) {
        const HostLine parsed = ParseHostLine(line);
        const bool off = parsed.kind == HostLineKind::OffEntry;
        if (off || parsed.kind == HostLineKind::Entry) {
            byName[parsed.name].push_back(entries.size());
        }
        entries.push_back({line, off});
    };
    for (const std::string_view line : place.lines) {
        add(line);
    }

    bool edited = false;
    for (const HostEdit& edit : edits) {
        // A switched-on name is answered as a set one is: not where the file names it
        // elsewhere.
        const bool answered =
            edit.kind == HostEdit::Kind::Set || edit.kind == HostEdit::Kind::Enable;
        if (answered && names.Outside(edit.name)) {
            result.outside.push_back(edit.name);
            continue;
        }
        const auto found = byName.find(edit.name);
        // A copy: switching adds to the name's entries while they are walked.
        const std::vector<std::size_t> held =
            found != byName.end() ? found->second : std::vector<std::size_t>{};
        const bool anyOn = std::any_of(held.begin(), held.end(),
                                       [&](std::size_t index) { return !entries[index].off; });
        if (held.empty() && edit.kind != HostEdit::Kind::Set) {
            if (edit.kind != HostEdit::Kind::Replace) {
                result.missing.push_back(edit.name);
            }
            continue;
        }
        if (edit.kind == HostEdit::Kind::Replace && !anyOn) {
            continue; // switched off: it keeps its address
        }
        for (const std::size_t index : held) {
            // Not a reference: adding a line may move the entries.
            const Entry entry = entries[index];
            bool kept = true;
            switch (edit.kind) {
            case HostEdit::Kind::Set:
            case HostEdit::Kind::Delete:
                kept = false;
                break;
            case HostEdit::Kind::Replace:
                kept = entry.off;
                break;
            case HostEdit::Kind::Disable:
                if (!entry.off) {
                    kept = false;
                    added.push_back(SwitchedOffLine(entry.line));
                    add(added.back());
                }
                break;
            case HostEdit::Kind::Enable:
                if (entry.off) {
                    kept = false;
                    add(ParseHostLine(entry.line).entry);
                }
                break;
            }
            entries[index].kept = kept;
            edited = edited || !kept;
        }
        // The name's entries from now on: those kept, and those just added.
        std::vector<std::size_t>& indexes = byName[edit.name];
        std::erase_if(indexes, [&](std::size_t index) { return !entries[index].kept; });
        if (edit.HasAddress()) {
            added.push_back(edit.address + " " + edit.name);
            add(added.back());
            edited = true;
        }
    }

    std::vector<std::string_view> kept;
    kept.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (entry.kept) {
            kept.push_back(entry.line);
        }
    }
    if (edited) {
        std::sort(kept.begin(), kept.end(), BlockLess);
    }
    const bool same = place.present && kept.size() == place.lines.size() &&
                      std::equal(kept.begin(), kept.end(), place.lines.begin());
    result.lines.assign(kept.begin(), kept.end());
    if (same || (!place.present && kept.empty())) {
        return result;
    }

    std::size_t blockBytes = 0;
    for (const std::string_view line : kept) {
        blockBytes += line.size() + place.lineEnd.size();
    }
    std::string& text = result.blockText;
    text.reserve(blockBytes + 64);
    if (place.present) {
        result.keptBefore = place.afterBegin;
        result.keptFrom = place.endStart;
    } else {
        result.keptBefore = content.size();
        result.keptFrom = content.size();
        if (!content.empty() && content.back() != '\n' && content.back() != '\r') {
            text.append(place.lineEnd);
        }
        text.append(HostsBlockBegin).append(place.lineEnd);
    }
    for (const std::string_view line : kept) {
        text.append(line).append(place.lineEnd);
    }
    if (!place.present) {
        text.append(HostsBlockEnd).append(place.lineEnd);
    }
    result.changed = true;
    return result;
}

} // namespace velocitor
