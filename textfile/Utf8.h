// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file's UTF-8 bytes to its text and back, in parts on threads for a big
// file; each character goes through the decoder and encoder of
// base/Utf8.h, each line end through base/LineBreaks.h.
//
//   std::optional<std::u16string> text = utf8::DecodeLines("a\nb\xE4", utf8::Undecodable::Keep);
//   // u"a\r\nb\xDCE4": the line end made CR LF, E4 kept as U+DCE4
//   std::string bytes = utf8::EncodeText(*text);  // "a\r\nb\xE4"
//   utf8::IsWellFormed(bytes);                     // false

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textfile/TextThreads.h"

namespace kelvaro::utf8 {

// The text of UTF-8 bytes with every line end made CR LF (kLoadBreaks),
// in one pass into one allocation. The bytes hold no 00. With Stop, a byte
// that starts no well-formed sequence ends the pass and gives nothing, so
// the pass is also the test for valid UTF-8.
// Big texts are decoded in parts on threads, cut after line feeds; the
// result is the same for every number of parts.
enum class Undecodable { Keep, Stop };
std::optional<std::u16string> DecodeLines(std::string_view bytes, Undecodable undecodable,
                                          const TextThreads& threads = {});

// Where bytes are cut into parts: 0, then each cut just after an LF (or at
// the end), then bytes.size(); parts + 1 positions, in order. An LF is never
// part of a longer sequence, and no CR LF spans a cut.
std::vector<std::size_t> CutsAfterLineFeeds(std::string_view bytes, unsigned parts);

// The UTF-8 bytes of a text (utf8::kFileBytes), allocated once at their
// exact size, in parts on threads for a big text.
std::string EncodeText(std::u16string_view text, const TextThreads& threads = {});
// The same for a text of valid Unicode; nothing, and nothing written, when
// the measure finds a lone surrogate (a kept byte among them).
std::optional<std::string> EncodeValidText(std::u16string_view text, const TextThreads& threads = {});

// Where a text is cut into parts: parts + 1 positions from 0 to its size,
// none between the halves of a surrogate pair.
std::vector<std::size_t> CutsOutsidePairs(std::u16string_view text, unsigned parts);

// Whether bytes are well-formed UTF-8 throughout, as a reading with
// Undecodable::Stop takes them for UTF-8.
bool IsWellFormed(std::string_view bytes);

// Whether the bytes that EncodeText makes of a text decode back to it with
// Undecodable::Keep: each lone surrogate is a kept byte 80..FF, and no run
// of them makes a well-formed sequence.
//   KeptBytesReadBack(u"a\xDCE4")        // true
//   KeptBytesReadBack(u"\xDCC3\xDCA4")   // false: C3 A4 reads as U+00E4
bool KeptBytesReadBack(std::u16string_view text);

}  // namespace kelvaro::utf8
