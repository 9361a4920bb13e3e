#pragma once

// Velocitor's block in the system's hosts file, and the edit list that the helper
// velocitor-hosts-helper reads on its standard input. Standard library and text rules only:
// the helper runs as root and links nothing else; the program uses the same rules to read the
// block, to judge a change before anyone is asked to authenticate, and to talk to the helper.
//
// The file outside the block belongs to the administrator and is carried over byte for byte.
// Inside, one entry per line, "ADDRESS NAME", or switched off "#off# ADDRESS NAME" (a comment to
// every resolver), sorted by the whole line without regard to ASCII letter case. Names inside the
// block match exactly, as in Velocitor's own database; whether a name stands outside the block is
// judged as the resolver reads the file: letter case aside, and a name with a final dot is the same
// host as without.

#include "hostsblock/HostEdit.h"
#include "text/HostText.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

inline constexpr std::string_view HostsBlockBegin = "# BEGIN Velocitor";
inline constexpr std::string_view HostsBlockEnd = "# END Velocitor";

// Bounds of the helper's input and of the file it reads.
inline constexpr std::size_t MaxBlockEdits = 32767;
inline constexpr std::size_t MaxEditLineBytes = 300; // without the line end
inline constexpr std::size_t MaxEditInputBytes = std::size_t{8} << 20;
inline constexpr std::size_t MaxBlockHostNameBytes = BlockName.maxBytes;
inline constexpr std::size_t MaxHostsFileBytes = std::size_t{64} << 20;

// The helper's exit codes.
inline constexpr int HelperWritten = 0; // also when nothing had to change
inline constexpr int HelperRefused = 2; // bad input or arguments: nothing written
inline constexpr int HelperUnreadable = 3;
inline constexpr int HelperWriteFailed = 4; // also when the lock could not be taken

// The edit list ends with this line: a list cut anywhere is refused whole.
inline constexpr std::string_view EditListEnd = "end";
// The lines the helper prints on its standard output, each followed by a name or a line.
inline constexpr std::string_view HelperOutsideReply = "outside ";
inline constexpr std::string_view HelperMissingReply = "missing ";
// Each line of the block as written (or as found, when nothing had to change), in order.
inline constexpr std::string_view HelperEntryReply = "entry ";

// Why the edits cannot go into the block, as a sentence; empty when every one can: each name
// by the name rule of the block (BlockName), each address a dotted quad. The same check and
// the same words in the program and in the helper.
std::string CheckBlockEdits(const std::vector<HostEdit>& edits);

// The edits as the helper's input: one line each ("set NAME ADDRESS", "delete NAME",
// "replace NAME ADDRESS", "disable NAME", "enable NAME"), then the end line.
std::string FormatBlockEdits(const std::vector<HostEdit>& edits);

struct ParsedBlockEdits {
    std::vector<HostEdit> edits;
    std::string error; // why the whole list is refused; empty when every edit is good
};
ParsedBlockEdits ParseBlockEdits(std::string_view input);

struct HostsBlock {
    bool present = false;
    std::vector<std::string> lines; // the lines between the markers that are not blank
    std::string error;              // the markers are damaged: nothing can be edited
};
HostsBlock ReadHostsBlock(std::string_view content);

struct BlockEditResult {
    // When changed, the new file is the first keptBefore bytes of the content given, then
    // blockText, then the content given from keptFrom on: the lines outside the block are
    // written from where they were read, never copied.
    std::size_t keptBefore = 0;
    std::string blockText;
    std::size_t keptFrom = 0;
    bool changed = false;
    std::vector<std::string> outside; // names of sets not made: they stand outside the block
    std::vector<std::string> missing; // names of deletes, disables, enables not in the block
    std::vector<std::string> lines;   // the block's lines afterwards
    std::string error;                // the markers are damaged: nothing applied
};
// Applies the edits in order, to the file as content holds it. A set or an enable of a name
// that stands outside the block (as a host name or an alias on a line that is not a comment)
// is not made; a set replaces every entry of its name, switched on or off, a replace its
// entries switched on but adds none, a delete removes them all, a disable switches them off and
// an enable on again, each with the address it had. A delete, disable or enable of a name that
// the block does not hold is missing. A file without a block gets one at its end, unless the edits
// add nothing. The lines outside the block are read once, and compared only with the names of the
// sets.
BlockEditResult ApplyBlockEdits(std::string_view content, const std::vector<HostEdit>& edits);

} // namespace velocitor
