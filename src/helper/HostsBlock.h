#pragma once

// Velocitor's block in the system's hosts file, and the edit list that the helper
// velocitor-hosts-helper reads on its standard input. Standard library only: the helper runs
// as root and links nothing else; the program includes the same header to read the block and
// to talk to the helper.
//
// The file outside the block belongs to the administrator and is carried over byte for byte.
// Inside, one entry per line, "ADDRESS NAME", sorted by the whole line without regard to ASCII
// letter case.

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
inline constexpr std::size_t MaxBlockHostNameBytes = 253;
inline constexpr std::size_t MaxHostsFileBytes = std::size_t{64} << 20;

// The helper's exit codes.
inline constexpr int HelperWritten = 0; // also when nothing had to change
inline constexpr int HelperRefused = 2; // bad input or arguments: nothing written
inline constexpr int HelperUnreadable = 3;
inline constexpr int HelperWriteFailed = 4; // also when the lock could not be taken

// The lines the helper prints on its standard output, each followed by the name.
inline constexpr std::string_view HelperOutsideReply = "outside ";
inline constexpr std::string_view HelperMissingReply = "missing ";

// One edit: "set NAME ADDRESS" or "delete NAME", each on a line of its own ended by LF.
struct BlockEdit {
    enum class Kind { Set, Delete };
    Kind kind = Kind::Set;
    std::string name;
    std::string address; // Set only
};

// 1 to 253 bytes, each printable ASCII other than space and '#'.
bool IsBlockHostName(std::string_view name);
// Four decimal parts 0..255 joined by dots, each of one to three digits and without leading
// zeros (which some parsers take as octal).
bool IsBlockAddress(std::string_view address);

// The edit as a line of the helper's input, LF included.
std::string FormatBlockEdit(const BlockEdit& edit);

struct ParsedBlockEdits {
    std::vector<BlockEdit> edits;
    std::string error; // why the whole list is refused; empty when every edit is good
};
ParsedBlockEdits ParseBlockEdits(std::string_view input);

struct HostsBlock {
    bool present = false;
    std::vector<std::string> lines; // the lines between the markers, without line ends
    std::string error;              // the markers are damaged: nothing can be edited
};
HostsBlock ReadHostsBlock(std::string_view content);

struct BlockEditResult {
    std::string content; // the whole new file; the old one when error is set
    bool changed = false;
    std::vector<std::string> outside; // names of sets not made: they stand outside the block
    std::vector<std::string> missing; // names of deletes that were not in the block
    std::string error;                // the markers are damaged: nothing applied
};
// Applies the edits in order. A set of a name that stands outside the block (as a host name or
// an alias on a line that is not a comment) is not made; a set replaces every entry of its
// name, a delete removes them. Names match without regard to ASCII letter case, as the
// system's resolver matches them. A file without a block gets one at its end, unless the
// edits add nothing.
BlockEditResult ApplyBlockEdits(std::string_view content, const std::vector<BlockEdit>& edits);

} // namespace velocitor
