// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 <-> UTF-16 without ICU, for the UTF-8 code page and for file names.
// A byte that starts no well-formed sequence becomes U+DC00 + byte, and a
// lone U+DC80..U+DCFF goes back to its byte; any other lone surrogate is
// written as U+FFFD.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textfile/TextThreads.h"

namespace kelvaro::utf8 {

// The length of the well-formed sequence at p and its code point, or 0 when
// p[0] starts none. p[0] is not ASCII.
inline std::size_t SequenceAt(const unsigned char* p, std::size_t avail, char32_t& cp) {
  const auto trail = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  const unsigned c = p[0];
  if (c >= 0xC2 && c <= 0xDF) {
    if (avail >= 2 && trail(p[1])) {
      cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      return 2;
    }
  } else if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = c == 0xED ? 0x9F : 0xBF;
    if (avail >= 3 && p[1] >= lo && p[1] <= hi && trail(p[2])) {
      cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      return 3;
    }
  } else if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
    if (avail >= 4 && p[1] >= lo && p[1] <= hi && trail(p[2]) && trail(p[3])) {
      cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
      return 4;
    }
  }
  return 0;
}

// Calls put(char16_t) for every code unit; put returns false to stop.
template <class Put>
void Decode(std::string_view in, Put&& put) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* const end = p + in.size();
  while (p < end) {
    if (*p < 0x80) {
      if (!put(static_cast<char16_t>(*p))) return;
      ++p;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = SequenceAt(p, static_cast<std::size_t>(end - p), cp);
    if (len == 0) {
      if (!put(static_cast<char16_t>(0xDC00 + *p))) return;
      ++p;
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      if (!put(static_cast<char16_t>(0xD800 + (cp >> 10)))) return;
      if (!put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)))) return;
      p += len;
    } else {
      if (!put(static_cast<char16_t>(cp))) return;
      p += len;
    }
  }
}

// Calls put(char) for every byte.
template <class Put>
void Encode(std::u16string_view in, Put&& put) {
  const auto byte = [&](unsigned b) { put(static_cast<char>(b)); };
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c < 0x80) {
      byte(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      byte(c - 0xDC00);
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      byte(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      byte(0xE0 | (c >> 12));
      byte(0x80 | ((c >> 6) & 0x3F));
    } else {
      byte(0xF0 | (c >> 18));
      byte(0x80 | ((c >> 12) & 0x3F));
      byte(0x80 | ((c >> 6) & 0x3F));
    }
    byte(0x80 | (c & 0x3F));
  }
}

}  // namespace kelvaro::utf8

namespace kelvaro::utf8 {

// The text of UTF-8 bytes with every line end made CR LF (U+2028 included),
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

// The UTF-8 bytes of a text, allocated once at their exact size, in parts
// on threads for a big text. Beyond Encode, a lone U+DC20..U+DC7F is
// written as its byte too: a legacy code page can keep the ASCII trail byte
// of a sequence that way.
std::string EncodeText(std::u16string_view text, const TextThreads& threads = {});

// The same piece by piece: the size of a piece's bytes, and writing them
// from out (giving their end). The bytes of a text are those of its pieces
// in turn, as long as no piece ends between the halves of a surrogate pair.
std::size_t EncodedSize(std::u16string_view piece);
char* EncodeInto(std::u16string_view piece, char* out);

// Where a text is cut into parts: parts + 1 positions from 0 to its size,
// none between the halves of a surrogate pair.
std::vector<std::size_t> CutsOutsidePairs(std::u16string_view text, unsigned parts);

}  // namespace kelvaro::utf8
