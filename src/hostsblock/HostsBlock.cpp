#include "hostsblock/HostsBlock.h"

#include "text/Lines.h"
#include "text/TextCase.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstring>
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

// The first byte from p on that ends a field, or lineEnd. Sixteen bytes are looked at a time,
// as FindLineEnd does, where the text goes on that far: a look past the line's end stops at
// its line end, which ends a field too.
const char* FindFieldEnd(const char* p, const char* lineEnd, const char* textEnd) {
    if constexpr (std::endian::native == std::endian::little) {
        using Bytes = unsigned char __attribute__((vector_size(16)));
        const Bytes tab = Bytes{} + '\t';
        const Bytes space = Bytes{} + ' ';
        const Bytes hash = Bytes{} + '#';
        const Bytes lastControl = Bytes{} + ('\r' - '\t');
        while (p < lineEnd && textEnd - p >= 16) {
            Bytes bytes;
            std::memcpy(&bytes, p, sizeof bytes);
            // '\t', '\n', '\v', '\f' and '\r' follow each other.
            const auto hits = ((bytes - tab) <= lastControl) | (bytes == space) | (bytes == hash);
            std::uint64_t halves[2];
            std::memcpy(halves, &hits, sizeof halves);
            if (halves[0] != 0) {
                return std::min(p + (__builtin_ctzll(halves[0]) >> 3), lineEnd);
            }
            if (halves[1] != 0) {
                return std::min(p + 8 + (__builtin_ctzll(halves[1]) >> 3), lineEnd);
            }
            p += 16;
        }
    }
    while (p < lineEnd && !IsFieldEnd(*p)) {
        ++p;
    }
    return p;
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

// The names of the sets, to be looked for outside the block.
class OutsideNames {
public:
    explicit OutsideNames(const std::vector<HostEdit>& edits) {
        for (const HostEdit& edit : edits) {
            if (edit.kind == HostEdit::Kind::Set) {
                const std::string_view key = WithoutFinalDot(edit.name);
                keys_.emplace(key, false);
                lengths_.set(std::min(key.size(), lengths_.size() - 1));
            }
        }
    }
    bool Empty() const { return keys_.empty(); }

    // Marks the set names among the host names and aliases of a hosts line: every field after
    // the address, up to a comment. The line lies in a text that ends at textEnd.
    void Mark(std::string_view line, const char* textEnd) {
        bool address = true;
        const char* p = line.data();
        const char* const end = line.data() + line.size();
        while (p < end) {
            while (p < end && IsSpace(*p)) {
                ++p;
            }
            if (p == end || *p == '#') {
                return;
            }
            const char* const start = p;
            p = FindFieldEnd(p, end, textEnd);
            if (address) {
                address = false;
                continue;
            }
            const std::string_view name =
                WithoutFinalDot(std::string_view(start, static_cast<std::size_t>(p - start)));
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
            names->Mark(line, content.data() + content.size());
        }
    });
    if (place.error.empty() && where == Where::Inside) {
        place.error = DamagedMarkers();
    }
    place.present = place.error.empty() && where == Where::After;
    return place;
}

// The name part of a block line: everything after its first space.
std::string_view NameOfEntry(std::string_view line) {
    const std::size_t space = line.find(' ');
    return space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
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
    }
    return "";
}

} // namespace

bool IsBlockHostName(std::string_view name) {
    if (name.empty() || name.size() > MaxBlockHostNameBytes) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return c > ' ' && c < 0x7f && c != '#'; });
}

bool IsBlockAddress(std::string_view address) {
    int parts = 0;
    std::size_t i = 0;
    for (;;) {
        const std::size_t start = i;
        int value = 0;
        while (i < address.size() && address[i] >= '0' && address[i] <= '9' && i - start < 4) {
            value = value * 10 + (address[i] - '0');
            ++i;
        }
        const std::size_t digits = i - start;
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && address[start] == '0')) {
            return false;
        }
        if (++parts == 4) {
            return i == address.size();
        }
        if (i == address.size() || address[i] != '.') {
            return false;
        }
        ++i;
    }
}

std::string CheckBlockEdits(const std::vector<HostEdit>& edits) {
    if (edits.size() > MaxBlockEdits) {
        return "There are more than " + std::to_string(MaxBlockEdits) + " changes at once";
    }
    for (const HostEdit& edit : edits) {
        if (!IsBlockHostName(edit.name)) {
            return "\"" + edit.name + "\" cannot be a host name";
        }
        if (edit.kind != HostEdit::Kind::Delete && !IsBlockAddress(edit.address)) {
            return "\"" + edit.address + "\" is not a dotted IPv4 address";
        }
    }
    return {};
}

std::string FormatBlockEdits(const std::vector<HostEdit>& edits) {
    std::string input;
    for (const HostEdit& edit : edits) {
        input.append(KindWord(edit.kind)).append(" ").append(edit.name);
        if (edit.kind != HostEdit::Kind::Delete) {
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
             {HostEdit::Kind::Set, HostEdit::Kind::Delete, HostEdit::Kind::Replace}) {
            const std::string verb = std::string(KindWord(kind)) + " ";
            if (line.substr(0, verb.size()) != verb) {
                continue;
            }
            found = true;
            edit.kind = kind;
            const std::string_view rest = line.substr(verb.size());
            if (kind == HostEdit::Kind::Delete) {
                edit.name = rest;
                break;
            }
            const std::size_t space = rest.find(' ');
            if (space == std::string_view::npos) {
                return refuse(where + ": a " + verb + "needs a name and an address");
            }
            edit.name = rest.substr(0, space);
            edit.address = rest.substr(space + 1);
            if (!IsBlockAddress(edit.address)) {
                return refuse(where + ": the address is not a dotted IPv4 address");
            }
            break;
        }
        if (!found) {
            return refuse(where + " is neither a set, a delete nor a replace");
        }
        if (!IsBlockHostName(edit.name)) {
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

    // What the edits have done so far to each name they name (names inside the block match
    // exactly). Only the edits' names are kept: a block line costs one look-up, and one
    // only when its name has the length of an edited name.
    struct NameState {
        bool stored = false;   // the block holds entries of the name that are still kept
        bool dropped = false;  // the block's entries of the name were removed
        std::size_t added = 0; // 1 + the index of the name's line in added, 0 for none
    };
    std::unordered_map<std::string_view, NameState> states;
    states.reserve(edits.size());
    // The last length stands for it and every longer one.
    std::bitset<MaxBlockHostNameBytes + 2> editedLengths;
    const std::size_t longest = editedLengths.size() - 1;
    for (const HostEdit& edit : edits) {
        states.try_emplace(edit.name);
        editedLengths.set(std::min(edit.name.size(), longest));
    }
    const auto stateOf = [&](std::string_view name) -> NameState* {
        if (!editedLengths.test(std::min(name.size(), longest))) {
            return nullptr;
        }
        const auto found = states.find(name);
        return found == states.end() ? nullptr : &found->second;
    };
    std::vector<NameState*> lineStates(place.lines.size(), nullptr);
    for (std::size_t i = 0; i < place.lines.size(); ++i) {
        if ((lineStates[i] = stateOf(NameOfEntry(place.lines[i]))) != nullptr) {
            lineStates[i]->stored = true;
        }
    }

    struct Added {
        std::string line;
        bool kept = true;
    };
    std::vector<Added> added;
    added.reserve(edits.size());
    bool edited = false;
    for (const HostEdit& edit : edits) {
        if (edit.kind == HostEdit::Kind::Set && names.Outside(edit.name)) {
            result.outside.push_back(edit.name);
            continue;
        }
        NameState& state = states.find(edit.name)->second;
        const bool had = state.stored || state.added != 0;
        if (edit.kind == HostEdit::Kind::Delete) {
            if (!had) {
                result.missing.push_back(edit.name);
                continue;
            }
        } else if (edit.kind == HostEdit::Kind::Replace && !had) {
            continue;
        }
        if (state.stored) {
            state.stored = false;
            state.dropped = true;
        }
        if (state.added != 0) {
            added[state.added - 1].kept = false;
            state.added = 0;
        }
        if (edit.kind != HostEdit::Kind::Delete) {
            added.push_back({edit.address + " " + edit.name});
            state.added = added.size();
        }
        edited = true;
    }

    std::vector<std::string_view> kept;
    kept.reserve(place.lines.size() + added.size());
    for (std::size_t i = 0; i < place.lines.size(); ++i) {
        if (lineStates[i] == nullptr || !lineStates[i]->dropped) {
            kept.push_back(place.lines[i]);
        }
    }
    if (edited) {
        // The block as the program writes it is in order already: the new lines are sorted
        // among themselves and merged in. Only a block that someone put out of order is
        // sorted whole. Either way the one order there is (BlockLess is total).
        const auto keptBlock = static_cast<std::ptrdiff_t>(kept.size());
        for (const Added& line : added) {
            if (line.kept) {
                kept.push_back(line.line);
            }
        }
        const auto middle = kept.begin() + keptBlock;
        if (std::is_sorted(kept.begin(), middle, BlockLess)) {
            if (!std::is_sorted(middle, kept.end(), BlockLess)) {
                std::sort(middle, kept.end(), BlockLess);
            }
            std::inplace_merge(kept.begin(), middle, kept.end(), BlockLess);
        } else {
            std::sort(kept.begin(), kept.end(), BlockLess);
        }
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
