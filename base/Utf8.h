// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 <-> UTF-16: the one decoder and the one encoder of the program. What
// their users want differently is a form, named where they are called.
//
//   using namespace kelvaro::utf8;
//   char16_t units[4];
//   DecodeInto<Sequences::WellFormed>("a\xE4" "b", 3, units);  // u"a\xDCE4" u"b"
//   char bytes[4];
//   EncodeInto<kFileBytes>(u"a\xDCE4", bytes);                 // "a\xE4"
//   EncodeInto<kNameBytes>(u"\xDC41", bytes);                  // "\xEF\xBF\xBD" (U+FFFD)
//
// Decoding: a byte that starts no sequence the form accepts is one unit,
// the lone surrogate U+DC00 + byte, so that no byte is lost. Encoding: a
// lone U+DC00 + b that the form keeps goes back to the byte b; any other
// lone surrogate is U+FFFD, or in the editor's form its own three bytes.

#include <cstddef>
#include <string_view>

namespace kelvaro::utf8 {

// Which byte sequences a decoder takes as characters.
enum class Sequences {
  WellFormed,      // Unicode's well-formed UTF-8, and nothing else
  WithSurrogates,  // also ED A0..BF 80..BF, the editor's three bytes of a lone surrogate
  Trusted,         // bytes known to be well-formed: only the lead byte and the length decide
};

// The length of the sequence at p that form accepts and its code point, or
// 0 when p[0] starts none. p[0] is not ASCII; avail (at least 1) bytes may
// be read from p.
template <Sequences Form = Sequences::WellFormed>
constexpr std::size_t SequenceAt(const unsigned char* p, std::size_t avail, char32_t& cp) {
  const unsigned c = p[0];
  if constexpr (Form == Sequences::Trusted) {
    // Nothing is checked but that the end does not cut the sequence short.
    if (c < 0xE0) {
      if (avail >= 2) {
        cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
      }
    } else if (c < 0xF0) {
      if (avail >= 3) {
        cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        return 3;
      }
    } else if (avail >= 4) {
      cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
      return 4;
    }
    return 0;
  } else {
    const auto trail = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) {
      if (avail >= 2 && trail(p[1])) {
        cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
      }
    } else if (c >= 0xE0 && c <= 0xEF) {
      // E0 80..9F would be an overlong form; ED A0..BF a surrogate.
      const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned hi = c == 0xED && Form == Sequences::WellFormed ? 0x9F : 0xBF;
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
}

// Writes the UTF-16 of a code point from out; gives the end.
constexpr char16_t* PutUtf16(char32_t cp, char16_t* out) {
  if (cp < 0x10000) {
    *out++ = static_cast<char16_t>(cp);
  } else {
    *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
  return out;
}

// One step of decoding: the bytes it takes from p and the units they give.
struct Step {
  std::size_t bytes;
  std::size_t units;  // 1 or 2
  char16_t unit[2];
};

template <Sequences Form>
constexpr Step StepAt(const unsigned char* p, std::size_t avail) {
  const unsigned char b = p[0];
  if (b < 0x80) return {1, 1, {b, 0}};
  char32_t cp = 0;
  const std::size_t len = SequenceAt<Form>(p, avail, cp);
  if (len == 0) return {1, 1, {static_cast<char16_t>(0xDC00 + b), 0}};
  Step step{len, 0, {0, 0}};
  step.units = static_cast<std::size_t>(PutUtf16(cp, step.unit) - step.unit);
  return step;
}

// The UTF-16 of n bytes, written from out; gives the end. Never more units
// than bytes.
template <Sequences Form>
inline char16_t* DecodeInto(const char* bytes, std::size_t n, char16_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* const end = p + n;
  while (p < end) {
    if (*p < 0x80) {  // the common case, kept tight
      *out++ = *p++;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = SequenceAt<Form>(p, static_cast<std::size_t>(end - p), cp);
    if (len == 0) {
      *out++ = static_cast<char16_t>(0xDC00 + *p++);
      continue;
    }
    out = PutUtf16(cp, out);
    p += len;
  }
  return out;
}

// What an encoder does with a lone surrogate.
struct EncodeForm {
  // A lone U+DC00 + b from here to U+DCFF is written as the byte b.
  char16_t bytesFrom;
  // Any other lone surrogate is written as its own three bytes (the
  // editor's form, which Sequences::WithSurrogates reads back); else U+FFFD.
  bool ownSurrogates;
};

// File names and messages: only a byte that no ASCII character is.
inline constexpr EncodeForm kNameBytes{0xDC80, false};
// A file's text: also U+DC20..U+DC7F, by which a legacy code page keeps the
// ASCII trail byte of a sequence it cannot decode.
inline constexpr EncodeForm kFileBytes{0xDC20, false};
// The editor's bytes: a bare byte only where it can never be a trail byte
// (C0..FF), so no bare byte joins its neighbours into a sequence.
inline constexpr EncodeForm kEditorBytes{0xDCC0, true};

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Whether text[i] and text[i + 1] are a surrogate pair: PairAt(u"\xD83D\xDE00", 0).
constexpr bool PairAt(std::u16string_view text, std::size_t i) {
  return i + 1 < text.size() && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]);
}

// The size of EncodeInto's bytes, so that a text is allocated at its size.
// Sets *lone when the text holds a lone surrogate (a kept byte among them).
template <EncodeForm Form>
constexpr std::size_t EncodedSize(std::u16string_view text, bool* lone = nullptr) {
  static_assert(Form.bytesFrom >= 0xDC00 && Form.bytesFrom <= 0xDD00);
  const std::size_t n = text.size();
  std::size_t size = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      size += 1;
    } else if (c < 0x800) {
      size += 2;
    } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
      size += 4;
      ++i;
    } else {
      size += c >= Form.bytesFrom && c <= 0xDCFF ? 1 : 3;
      if (lone != nullptr && c >= 0xD800 && c <= 0xDFFF) *lone = true;
    }
  }
  return size;
}

// Writes the bytes of a text from out; gives the end. The bytes of a text
// are those of its pieces in turn, as long as no piece ends between the
// halves of a surrogate pair. Sets *wide when a lone surrogate was written
// as its own three bytes.
template <EncodeForm Form>
constexpr char* EncodeInto(std::u16string_view text, char* out, bool* wide = nullptr) {
  static_assert(Form.bytesFrom >= 0xDC00 && Form.bytesFrom <= 0xDD00);
  const std::size_t n = text.size();
  bool ownSurrogate = false;
  std::size_t i = 0;
  while (i < n) {
    while (i + 4 <= n && (text[i] | text[i + 1] | text[i + 2] | text[i + 3]) < 0x80) {
      for (int k = 0; k < 4; ++k) out[k] = static_cast<char>(text[i + k]);
      out += 4;
      i += 4;
    }
    while (i < n && text[i] < 0x80) *out++ = static_cast<char>(text[i++]);
    if (i == n) break;
    char32_t c = text[i++];
    if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (IsHighSurrogate(c) && i < n && IsLowSurrogate(text[i])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00u);
      *out++ = static_cast<char>(0xF0 | (c >> 18));
      *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (c >= Form.bytesFrom && c <= 0xDCFF) {
      *out++ = static_cast<char>(c - 0xDC00);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if constexpr (Form.ownSurrogates)
        ownSurrogate = true;
      else
        c = 0xFFFD;
    }
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  if (wide != nullptr) *wide = ownSurrogate;
  return out;
}

}  // namespace kelvaro::utf8
