// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EditorCodec.h"

#include <cstdint>
#include <cstring>

#include "base/Utf8.h"

namespace editor_codec {
namespace {

using kelvaro::utf8::kEditorBytes;
using kelvaro::utf8::Sequences;

// Bytes that start no sequence are taken one at a time as U+DC00 + byte, as
// Scintilla takes them one at a time; ED A0..BF xx is a surrogate: invalid
// UTF-8, but our own wide form.
inline kelvaro::utf8::Step StepAt(const unsigned char* p, const unsigned char* end) {
  return kelvaro::utf8::StepAt<Sequences::WithSurrogates>(p, std::size_t(end - p));
}

// The second byte decides: ED 80..9F begins the ordinary characters U+D000..U+D7FF, ED A0..BF a
// surrogate. U+D800, for example, is ED A0 80.
inline bool IsWideAt(const unsigned char* p, const unsigned char* end) {
  return end - p >= 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF && (p[2] & 0xC0) == 0x80;
}

}  // namespace

std::string Encode(std::u16string_view text, bool* wide) {
  // Allocated at its exact size, so that a large text is not allocated at
  // three bytes a unit.
  std::string out;
  out.resize(kelvaro::utf8::EncodedSize<kEditorBytes>(text));
  char* o = kelvaro::utf8::EncodeInto<kEditorBytes>(text, out.data(), wide);
  // EncodeInto returns the end of what it wrote, and the string is cut there.
  out.resize(std::size_t(o - out.data()));
  return out;
}

std::u16string Decode(std::string_view bytes) {
  std::u16string out;
  // No sequence gives more units than it has bytes (four bytes give two, a bare byte gives one),
  // so the byte count is always room enough, and the rest is cut off afterwards.
  out.resize(bytes.size());
  char16_t* o = kelvaro::utf8::DecodeInto<Sequences::WithSurrogates>(bytes.data(), bytes.size(), out.data());
  out.resize(std::size_t(o - out.data()));
  return out;
}

bool DecodesTo(std::string_view bytes, std::u16string_view text) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  const char16_t* t = text.data();
  const char16_t* tend = t + text.size();
  while (p < end) {
    if (t == tend) return false;
    if (*p < 0x80) {
      if (*t++ != *p++) return false;
      continue;
    }
    const kelvaro::utf8::Step s = StepAt(p, end);
    if (*t++ != s.unit[0]) return false;
    if (s.units == 2) {
      // The text may end in the middle of a pair, so its end is tested again before the second
      // unit is read.
      if (t == tend || *t++ != s.unit[1]) return false;
    }
    p += s.bytes;
  }
  // The bytes are used up; the two are equal only if no text is left over.
  return t == tend;
}

std::size_t Units(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  std::size_t count = 0;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      ++count;
      continue;
    }
    const kelvaro::utf8::Step s = StepAt(p, end);
    // A four-byte sequence adds 2 and a bare byte 1: "a", E4, F0 9F 98 80 makes 1 + 1 + 2 = 4
    // units.
    count += s.units;
    p += s.bytes;
  }
  return count;
}

std::size_t ByteOffset(std::string_view bytes, std::size_t count) {
  auto begin = reinterpret_cast<const unsigned char*>(bytes.data());
  auto p = begin;
  const auto end = p + bytes.size();
  while (p < end && count > 0) {
    const kelvaro::utf8::Step s = StepAt(p, end);
    // One unit left before a pair stops here, so the offset stays at the pair's first byte.
    if (s.units > count) break;
    count -= s.units;
    p += s.bytes;
  }
  return std::size_t(p - begin);
}

bool HasWide(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  // Jumps from one ED to the next. Ordinary characters can begin with ED too, so each hit is
  // checked in full, and the search goes on one byte later.
  while ((p = static_cast<const unsigned char*>(std::memchr(p, 0xED, std::size_t(end - p))))) {
    if (IsWideAt(p, end)) return true;
    ++p;
  }
  return false;
}

bool IsWellFormedUtf8(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  while (p < end) {
    // Eight ASCII bytes at a time.
    std::uint64_t word;
    // The mask holds the top bit of each byte, which is 0 in ASCII. memcpy reads the word without
    // needing p to be aligned. A word with any other byte is left to the steps below, one
    // character at a time.
    if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
      p += 8;
      continue;
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = kelvaro::utf8::SequenceAt<Sequences::WellFormed>(p, std::size_t(end - p), cp);
    if (len == 0) return false;
    p += len;
  }
  return true;
}

}  // namespace editor_codec
