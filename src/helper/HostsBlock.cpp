/*
 * Finds, reads and rewrites the marked block of a hosts file, and turns edits to and from text,
 * all in memory. SplitLines notes where each line lies, FindBlock locates the markers, and both
 * ReadHostsBlock and ApplyBlockEdits work from these. ApplyBlockEdits collects the names outside
 * the block, runs the edits over a list of entries, then sorts what is left and puts it back
 * between the outer parts. It takes names and addresses as they come; ParseBlockEdits applies the
 * rules for them, so edits made otherwise need the same checks first.
 */
#include "helper/HostsBlock.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace velocitor {

namespace {

// text points into the file's content, which must outlive the lines.
struct Line {
    std::size_t start = 0; // offset of the line in the file
    std::size_t next = 0;  // offset after its line end
    std::string_view text; // without the line end (LF or CR LF)
};

// The text a CR LF b gives two lines: start 0, next 3, text a, and start 3, next 4, text b. Empty
// content gives none, and a final line end adds no empty line.
std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t lf = content.find('\n', start);
        Line line;
        line.start = start;
        if (lf == std::string_view::npos) {
            line.next = content.size();
            line.text = content.substr(start);
        } else {
            line.next = lf + 1;
            std::size_t end = lf;
            // The test of end keeps an empty line from looking back before its own start.
            if (end > start && content[end - 1] == '\r') {
                --end;
            }
            line.text = content.substr(start, end - start);
        }
        lines.push_back(line);
        start = line.next;
    }
    return lines;
}

// Done by hand so that the locale has no say; bytes beyond ASCII pass unchanged.
char FoldChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Fold(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldChar);
    return folded;
}

// Compares bytes as unsigned, so those above 0x7f sort after ASCII whether or not char is signed.
// At the same address, name a comes before name B, though plain byte order would put B first.
bool FoldedLess(const std::string& a, const std::string& b) {
    const auto folded = [](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(FoldChar(static_cast<char>(x))) <
               static_cast<unsigned char>(FoldChar(static_cast<char>(y)));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) {
        return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) {
        return false;
    }
    return a < b; // same text but for case: a fixed order all the same
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Where the block lies: the indices of its two marker lines.
struct BlockPlace {
    // False with an empty error means that there is no marker at all; begin and end count only
    // when this is true.
    bool present = false;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string error;
};

// A marker must match its whole line exactly, so one with a trailing space is an ordinary comment.
BlockPlace FindBlock(const std::vector<Line>& lines) {
    BlockPlace place;
    std::size_t begins = 0;
    std::size_t ends = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text == HostsBlockBegin) {
            ++begins;
            place.begin = i;
        } else if (lines[i].text == HostsBlockEnd) {
            ++ends;
            place.end = i;
        }
    }
    if (begins == 0 && ends == 0) {
        return place;
    }
    // Without both markers, once each and in order, it cannot be told which lines are ours.
    if (begins != 1 || ends != 1 || place.end < place.begin) {
        place.error = "the lines \"" + std::string(HostsBlockBegin) + "\" and \"" +
                      std::string(HostsBlockEnd) + "\" are missing, repeated or out of order";
        return place;
    }
    place.present = true;
    return place;
}

// The host names and aliases of a hosts line: every field after the address, up to a comment.
void AddNamesOfLine(std::string_view text, std::unordered_set<std::string>& names) {
    text = text.substr(0, text.find('#'));
    bool address = true;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !IsSpace(text[i])) {
            ++i;
        }
        if (i > start) {
            if (!address) {
                names.insert(Fold(text.substr(start, i - start)));
            }
            address = false;
        }
    }
}

std::string_view LineEndOf(std::string_view content) {
    const std::size_t lf = content.find('\n');
    if (lf != std::string_view::npos && lf > 0 && content[lf - 1] == '\r') {
        return "\r\n";
    }
    return "\n";
}

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsSpace);
}

// The name part of a block line: everything after its first space.
std::string KeyOfEntry(std::string_view line) {
    const std::size_t space = line.find(' ');
    return space == std::string_view::npos ? std::string() : Fold(line.substr(space + 1));
}

} // namespace

bool IsBlockHostName(std::string_view name) {
    if (name.empty() || name.size() > MaxBlockHostNameBytes) {
        return false;
    }
    // A space or # would end the name early on the hosts line, and a line end would start another
    // line. Bytes above 0x7f fail whether or not char is signed.
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return c > ' ' && c < 0x7f && c != '#'; });
}

bool IsBlockAddress(std::string_view address) {
    int parts = 0;
    std::size_t i = 0;
    for (;;) {
        const std::size_t start = i;
        int value = 0;
        // Reads at most four digits: enough to see that a part is too long, few enough that value
        // cannot overflow.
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

std::string FormatBlockEdit(const BlockEdit& edit) {
    if (edit.kind == BlockEdit::Kind::Set) {
        return "set " + edit.name + " " + edit.address + "\n";
    }
    return "delete " + edit.name + "\n";
}

// All or nothing: the first bad line empties the edits already gathered. Empty input is a good
// list of no edits.
ParsedBlockEdits ParseBlockEdits(std::string_view input) {
    ParsedBlockEdits parsed;
    const auto refuse = [&parsed](std::string why) {
        parsed.edits.clear();
        parsed.error = std::move(why);
        return parsed;
    };
    if (input.size() > MaxEditInputBytes) {
        return refuse("the input is longer than " + std::to_string(MaxEditInputBytes) + " bytes");
    }
    if (!input.empty() && input.back() != '\n') {
        return refuse("the last line has no line end");
    }
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t lf = input.find('\n', start);
        const std::string_view line = input.substr(start, lf - start);
        start = lf + 1;
        const std::string where = "line " + std::to_string(++number);
        if (number > MaxBlockEdits) {
            return refuse("more than " + std::to_string(MaxBlockEdits) + " edits");
        }
        if (line.size() > MaxEditLineBytes) {
            return refuse(where + " is longer than " + std::to_string(MaxEditLineBytes) + " bytes");
        }
        BlockEdit edit;
        constexpr std::string_view set = "set ";
        constexpr std::string_view del = "delete ";
        if (line.substr(0, set.size()) == set) {
            const std::string_view rest = line.substr(set.size());
            const std::size_t space = rest.find(' ');
            if (space == std::string_view::npos) {
                return refuse(where + ": a set needs a name and an address");
            }
            edit.kind = BlockEdit::Kind::Set;
            edit.name = rest.substr(0, space);
            // Takes everything after the first space, so a second space or a further field makes
            // the address check fail.
            edit.address = rest.substr(space + 1);
            if (!IsBlockAddress(edit.address)) {
                return refuse(where + ": the address is not a dotted IPv4 address");
            }
        } else if (line.substr(0, del.size()) == del) {
            edit.kind = BlockEdit::Kind::Delete;
            edit.name = line.substr(del.size());
        } else {
            return refuse(where + " is neither a set nor a delete");
        }
        if (!IsBlockHostName(edit.name)) {
            return refuse(where + ": the name is empty, too long or holds a character that a "
                                  "host name cannot have");
        }
        parsed.edits.push_back(std::move(edit));
    }
    return parsed;
}

HostsBlock ReadHostsBlock(std::string_view content) {
    HostsBlock block;
    const std::vector<Line> lines = SplitLines(content);
    const BlockPlace place = FindBlock(lines);
    block.present = place.present;
    block.error = place.error;
    if (place.present) {
        for (std::size_t i = place.begin + 1; i < place.end; ++i) {
            if (!IsBlank(lines[i].text)) {
                block.lines.emplace_back(lines[i].text);
            }
        }
    }
    return block;
}

BlockEditResult ApplyBlockEdits(std::string_view content, const std::vector<BlockEdit>& edits) {
    BlockEditResult result;
    const std::vector<Line> lines = SplitLines(content);
    const BlockPlace place = FindBlock(lines);
    if (!place.error.empty()) {
        result.content = content;
        result.error = place.error;
        return result;
    }

    std::unordered_set<std::string> outside;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!place.present || i < place.begin || i > place.end) {
            AddNamesOfLine(lines[i].text, outside);
        }
    }

    // Dropped entries are only marked, so that the indices in byName stay right.
    struct Entry {
        std::string line;
        bool kept = true;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    const auto add = [&](std::string line) {
        byName[KeyOfEntry(line)].push_back(entries.size());
        entries.push_back({std::move(line)});
    };
    if (place.present) {
        for (std::size_t i = place.begin + 1; i < place.end; ++i) {
            if (!IsBlank(lines[i].text)) {
                add(std::string(lines[i].text));
            }
        }
    }

    for (const BlockEdit& edit : edits) {
        const std::string key = Fold(edit.name);
        // Tested before the old entries go, so a set not made leaves the block's own entry of that
        // name in place. Deletes are not held back by names outside.
        if (edit.kind == BlockEdit::Kind::Set && outside.count(key)) {
            result.outside.push_back(edit.name);
            continue;
        }
        auto found = byName.find(key);
        // An earlier delete leaves an empty list behind, so a second delete of the same name
        // counts as missing.
        const bool had = found != byName.end() && !found->second.empty();
        if (had) {
            for (std::size_t index : found->second) {
                entries[index].kept = false;
            }
            found->second.clear();
        }
        if (edit.kind == BlockEdit::Kind::Set) {
            // The new entry goes into byName as well, so a later edit in the list finds it. The
            // insertion may invalidate found, which must not be used after this.
            add(edit.address + " " + edit.name);
        } else if (!had) {
            result.missing.push_back(edit.name);
        }
    }

    std::vector<std::string> kept;
    for (Entry& entry : entries) {
        if (entry.kept) {
            kept.push_back(std::move(entry.line));
        }
    }
    // A file without a block gets no empty one; a block already there keeps its markers even when
    // emptied.
    if (!place.present && kept.empty()) {
        result.content = content;
        return result;
    }
    std::sort(kept.begin(), kept.end(), FoldedLess);

    const std::string_view eol = LineEndOf(content);
    std::string block;
    for (const std::string& line : kept) {
        block.append(line).append(eol);
    }
    if (place.present) {
        // Both marker lines are copied along with the outer parts, so they keep their own line
        // ends.
        result.content.append(content.substr(0, lines[place.begin].next));
        result.content.append(block);
        result.content.append(content.substr(lines[place.end].start));
    } else {
        result.content.append(content);
        // Without this the marker would join the last line, and FindBlock would not see it.
        if (!content.empty() && content.back() != '\n') {
            result.content.append(eol);
        }
        result.content.append(HostsBlockBegin).append(eol);
        result.content.append(block);
        result.content.append(HostsBlockEnd).append(eol);
    }
    // Compares the whole text, so setting an address that is already there is no change by itself,
    // while a new sort order or a dropped blank line is one.
    result.changed = result.content != content;
    return result;
}

} // namespace velocitor
