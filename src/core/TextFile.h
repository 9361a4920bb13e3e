#pragma once

#include "text/Lines.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

// The lines of a text, as ForEachLine gives them.
std::vector<std::string_view> SplitLines(std::string_view text);

// True when the line, written with CR LF, is read back as this one line: it is not empty and
// holds no CR or LF (a pasted name can hold one, and would add a line of its own).
bool ReadsBackAsOneLine(std::string_view line);

// The lines as file content, each followed by CR LF. Skip leaves out the lines that would not
// read back as themselves: empty ones, and ones holding CR or LF.
enum class EmptyLines { Keep, Skip };
std::string JoinCrLf(const std::vector<std::string>& lines, EmptyLines empty = EmptyLines::Keep);
// Appends the lines to content as JoinCrLf does. With Skip, the indices of the lines left out
// go to skipped (ascending) when it is given.
void AppendCrLf(std::string& content, const std::vector<std::string>& lines,
                EmptyLines empty = EmptyLines::Keep, std::vector<std::size_t>* skipped = nullptr);
// The same, except that the lines replace what content holds from start on.
void WriteCrLfFrom(std::string& content, std::size_t start, const std::vector<std::string>& lines,
                   EmptyLines empty = EmptyLines::Keep,
                   std::vector<std::size_t>* skipped = nullptr);

} // namespace velocitor
