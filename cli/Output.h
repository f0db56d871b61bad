// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the result goes: a regular file (or a new one) through the
// program's safe save, anything else (standard output, /dev/stdout, a FIFO,
// a device) by plain writes.
//
//   WriteResult(std::nullopt, text, format);         // standard output
//   WriteResult("words.txt", text, format);          // replaced when complete
//   WriteResult("/dev/null", text, format);          // written as a stream
// Throws Failure naming the output.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lines/LineSplit.h"
#include "lines/SortText.h"
#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"

namespace kelvaro::cli {

// A warning on standard error for each of files (inputs and output) that
// an interrupted save left a copy of the old list of; both stay as they are.
void WarnOfInterruptedSaves(const std::vector<std::string>& files);

// Throws Failure unless the bytes made are in the format asked for.
void RequireFormat(const FileFormat& made, const FileFormat& asked);

// What the output's bytes must read back in: an encoding the user named is
// read back in that encoding, any other in the locale's way.
LocaleCodePages ReadBackPages(const FileFormat& format, bool formatAsked);

// With formatAsked, bytes that would come out in another format than
// format (a character its code page lacks) are not written: Failure.
void WriteResult(const std::optional<std::string>& output, std::u16string&& text, const FileFormat& format,
                 bool formatAsked = false);
// The same for a text that others still read: it is not freed on the way.
void WriteResult(const std::optional<std::string>& output, std::u16string_view text, const FileFormat& format,
                 bool formatAsked = false);

// The same for the lines of a sort, each followed by lineEnd, made into the
// bytes of encoder's format line by line, in parts on every core: the text
// joined is never made.
void WriteResult(const std::optional<std::string>& output, const SpannedLines& lines, std::u16string_view lineEnd,
                 const PieceEncoder& encoder);

// The same for lines that are UTF-8 already: mark, then each line's bytes
// followed by lineEnd.
void WriteResult(const std::optional<std::string>& output, std::string_view mark, const Utf8Lines& lines,
                 std::string_view lineEnd);

// Whether output names a regular file, or one still to be made: a file that
// the window would open, written with the window's CR LF.
bool OutputIsFile(const std::optional<std::string>& output);

// For results made piece by piece: the descriptor of standard output or of
// a name such as /dev/stdout that is written to as a stream, else -1.
int ResultStream(const std::optional<std::string>& output);
// The bytes of a whole result to output, as the writers above deliver
// theirs; a failure names the output.
void WriteResultBytes(const std::optional<std::string>& output, std::string_view mark,
                      std::span<const std::string_view> body);

}  // namespace kelvaro::cli
