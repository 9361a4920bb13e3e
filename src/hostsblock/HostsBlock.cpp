#include "hostsblock/HostsBlock.h"

#include "text/Lines.h"
#include "text/TextCase.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstring>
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
        // The cast matters where char is signed: a byte above 0x7f would otherwise be a negative
        // index.
        ends[static_cast<unsigned char>(c)] = true;
    }
    return ends;
}();

bool IsFieldEnd(char c) {
    return FieldEnds[static_cast<unsigned char>(c)];
}

// Bit i set when byte i of the sixteen (or, at the text's end, fewer) from p ends a field or
// a line: a blank, '#', CR or LF.
std::uint32_t SeparatorBits(const char* p, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        if (count >= 16) {
            using Bytes = unsigned char __attribute__((vector_size(16)));
            const Bytes tab = Bytes{} + '\t';
            const Bytes space = Bytes{} + ' ';
            const Bytes hash = Bytes{} + '#';
            const Bytes lastControl = Bytes{} + ('\r' - '\t');
            Bytes bytes;
            std::memcpy(&bytes, p, sizeof bytes);
            // '\t', '\n', '\v', '\f' and '\r' follow each other.
            const auto hits = ((bytes - tab) <= lastControl) | (bytes == space) | (bytes == hash);
            std::uint64_t halves[2];
            std::memcpy(halves, &hits, sizeof halves);
            // The top bit of each byte, gathered into the top byte of the product.
            const auto gather = [](std::uint64_t half) {
                return static_cast<std::uint32_t>(
                    ((half & 0x8080808080808080ULL) * 0x0002040810204081ULL) >> 56);
            };
            return gather(halves[0]) | gather(halves[1]) << 8;
        }
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 16); ++i) {
        if (IsFieldEnd(p[i]) || p[i] == '\n') {
            bits |= std::uint32_t{1} << i;
        }
    }
    return bits;
}

// An empty line counts as blank too, since all_of holds for an empty range.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsSpace);
}

// A host name as the resolver compares it: a final dot names the same host.
std::string_view WithoutFinalDot(std::string_view name) {
    // One dot goes at most, and a lone "." stays, so a name that is not empty never becomes an
    // empty key.
    if (name.size() > 1 && name.back() == '.') {
        name.remove_suffix(1);
    }
    return name;
}

// Hashes and compares names letter case aside, without making folded copies: the names of an
// administrator's file are looked up where they stand.
struct FoldedHash {
    // FNV-1a over the folded bytes. Names that EqualNoCase calls equal must hash alike, or the map
    // would miss them, so the folding here and there has to agree.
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

    // Marks a host name or an alias of a line outside the block when it is a name looked for.
    void Mark(std::string_view field) {
        const std::string_view name = WithoutFinalDot(field);
        // Most names of a long file differ in length from every name looked for.
        if (name.size() < lengths_.size() && lengths_.test(name.size())) {
            const auto found = keys_.find(name);
            if (found != keys_.end()) {
                found->second = true;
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

// Values by exact name for a number of names known at the start, in one array (open
// addressing): no allocation per name, as a change of every entry of the block has many.
template <typename Value> class NameTable {
public:
    using Slot = std::pair<std::string_view, Value>;

    explicit NameTable(std::size_t names) {
        std::size_t size = 8;
        while (size < 2 * names) {
            size *= 2;
        }
        slots_.resize(size);
        used_.resize(size, false);
    }
    // The slot of name, made when it is not there yet.
    Slot& Insert(std::string_view name) {
        const std::size_t at = Place(name);
        if (!used_[at]) {
            used_[at] = true;
            slots_[at].first = name;
        }
        return slots_[at];
    }
    Slot* Find(std::string_view name) {
        const std::size_t at = Place(name);
        return used_[at] ? &slots_[at] : nullptr;
    }

private:
    // The slot that holds name, or the free one where it would go.
    std::size_t Place(std::string_view name) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = std::hash<std::string_view>{}(name)&mask;
        while (used_[at] && slots_[at].first != name) {
            at = (at + 1) & mask;
        }
        return at;
    }

    std::vector<Slot> slots_;
    std::vector<bool> used_;
};

// Where the block lies in the file, found in the one pass over its lines.
struct BlockPlace {
    // The offsets and lines are to be used only when this is true; after an error they may be half
    // filled.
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

// The lines of text as ForEachLine gives them, and the names of the lines that are to be
// marked (marking() says it for each line as it begins): every field after the address, up to
// a comment. One pass for both: the bytes that end a field or a line are found sixteen at a
// time, and the lines and fields are cut at them.
template <typename OnLine, typename Marking>
void ForEachLineMarkingNames(std::string_view text, OnLine&& onLine, Marking&& marking,
                             OutsideNames& names) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t lineStart = 0;
    std::size_t fieldStart = 0;
    bool address = true;
    bool marks = marking();
    std::size_t crLf = static_cast<std::size_t>(-1); // the LF of a CR LF: no line of its own
    const auto field = [&](std::size_t end) {
        if (marks && end > fieldStart) {
            if (address) {
                address = false;
            } else {
                names.Mark(std::string_view(data + fieldStart, end - fieldStart));
            }
        }
    };
    for (std::size_t base = 0; base < size; base += 16) {
        for (std::uint32_t bits = SeparatorBits(data + base, size - base); bits != 0;
             bits &= bits - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(bits));
            const char c = data[at];
            if (c == '\n' || c == '\r') {
                if (at != crLf) {
                    field(at);
                    onLine(std::string_view(data + lineStart, at - lineStart));
                    if (c == '\r' && at + 1 < size && data[at + 1] == '\n') {
                        crLf = at + 1;
                    }
                    address = true;
                    marks = marking();
                }
                lineStart = at + 1;
                fieldStart = at + 1;
                continue;
            }
            field(at);
            fieldStart = at + 1;
            marks = marks && c != '#';
        }
    }
    if (lineStart < size) {
        field(size);
        onLine(std::string_view(data + lineStart, size - lineStart));
    }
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
    const auto onLine = [&](std::string_view line) {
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
        if (where == Where::Inside && !IsBlank(line)) {
            place.lines.push_back(line);
        }
    };
    if (names == nullptr) {
        ForEachLine(content, onLine);
    } else {
        ForEachLineMarkingNames(
            content, onLine, [&] { return where != Where::Inside; }, *names);
    }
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
    // administrator put in the block stays as it is. Only the names that the edits name are
    // looked up, and a line whose name part has the length of none of them is not parsed.
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    struct Entry {
        std::string_view line;
        bool off = false;
        bool kept = true;
        std::size_t next = None; // the name's next entry
    };
    // A name's entries, in the order they came: the block's, then those the edits made. An
    // entry that is no longer kept stays in the chain and is passed over.
    struct Chain {
        std::size_t first = None;
        std::size_t last = None;
    };
    std::vector<Entry> entries;
    entries.reserve(place.lines.size() + edits.size());
    // The lines the edits make; the entries point into them. The sets' and the replaces'
    // lines go into one buffer sized for all of them at once, so that it never moves.
    std::string madeLines;
    std::size_t madeBytes = 0;
    std::deque<std::string> switchedOff;
    NameTable<Chain> byName(edits.size());
    // The last length stands for it and every longer one.
    std::bitset<MaxBlockHostNameBytes + 2> editedLengths;
    const std::size_t longest = editedLengths.size() - 1;
    for (const HostEdit& edit : edits) {
        byName.Insert(edit.name);
        editedLengths.set(std::min(edit.name.size(), longest));
        madeBytes += edit.HasAddress() ? edit.address.size() + 1 + edit.name.size() : 0;
    }
    madeLines.reserve(madeBytes);
    using Named = NameTable<Chain>::Slot;
    // Adds a line that may be an entry of the named chain's name: one, switched on or off, goes
    // into the chain.
    const auto add = [&](std::string_view line, Named& named) {
        const HostLine parsed = ParseHostLine(line);
        const bool off = parsed.kind == HostLineKind::OffEntry;
        const std::size_t index = entries.size();
        entries.push_back({line, off});
        if ((off || parsed.kind == HostLineKind::Entry) && parsed.name == named.first) {
            Chain& chain = named.second;
            (chain.last == None ? chain.first : entries[chain.last].next) = index;
            chain.last = index;
        }
    };
    // The chain of the edited name that the line can be an entry of: the name of an entry is
    // what follows its first space (the line without one), after the mark of a switched-off
    // one.
    const auto chainOf = [&](std::string_view line) -> Named* {
        if (line.substr(0, OffEntryMark.size()) == OffEntryMark) {
            line.remove_prefix(OffEntryMark.size());
        }
        const std::size_t space = line.find(' ');
        const std::string_view name =
            space == std::string_view::npos ? line : line.substr(space + 1);
        if (!editedLengths.test(std::min(name.size(), longest))) {
            return nullptr;
        }
        return byName.Find(name);
    };
    for (const std::string_view line : place.lines) {
        if (Named* named = chainOf(line)) {
            add(line, *named);
        } else {
            entries.push_back({line});
        }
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
        // The name's entries as the edit finds them: switching adds to the chain while it is
        // walked, past the last one that was there.
        Named& named = *byName.Find(edit.name);
        const Chain held = named.second;
        const auto walk = [&](auto&& visit) {
            for (std::size_t index = held.first; index != None;) {
                const std::size_t next = index == held.last ? None : entries[index].next;
                if (entries[index].kept) {
                    visit(index);
                }
                index = next;
            }
        };
        bool any = false;
        bool anyOn = false;
        walk([&](std::size_t index) {
            any = true;
            anyOn = anyOn || !entries[index].off;
        });
        if (!any && edit.kind != HostEdit::Kind::Set) {
            if (edit.kind != HostEdit::Kind::Replace) {
                result.missing.push_back(edit.name);
            }
            continue;
        }
        if (edit.kind == HostEdit::Kind::Replace && !anyOn) {
            continue; // switched off: it keeps its address
        }
        walk([&](std::size_t index) {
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
                    switchedOff.push_back(SwitchedOffLine(entry.line));
                    add(switchedOff.back(), named);
                }
                break;
            case HostEdit::Kind::Enable:
                if (entry.off) {
                    kept = false;
                    add(ParseHostLine(entry.line).entry, named);
                }
                break;
            }
            entries[index].kept = kept;
            edited = edited || !kept;
        });
        if (edit.HasAddress()) {
            const std::size_t at = madeLines.size();
            madeLines.append(edit.address).append(" ").append(edit.name);
            add(std::string_view(madeLines).substr(at), named);
            edited = true;
        }
    }

    // The block's lines come first among the entries, then the lines the edits made.
    std::vector<std::string_view> kept;
    kept.reserve(entries.size());
    std::ptrdiff_t keptBlock = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kept) {
            kept.push_back(entries[i].line);
            keptBlock += i < place.lines.size() ? 1 : 0;
        }
    }
    if (edited) {
        // The block as the program writes it is in order already: the new lines are sorted
        // among themselves and merged in. Only a block that someone put out of order is
        // sorted whole. Either way the one order there is (BlockLess is total).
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
