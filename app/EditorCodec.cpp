// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EditorCodec.h"

#include <cstdint>
#include <cstring>

namespace editor_codec {
namespace {

bool IsTrail(unsigned char b) { return (b & 0xC0) == 0x80; }

// One step of the decoder: the length in bytes of the sequence at p (>= 1)
// and its code units in u[0..n). Bytes that start no valid sequence are taken
// one at a time as U+DC00 + byte, as Scintilla takes them one at a time.
struct Step {
  std::size_t len;
  int n;
  char16_t u[2];
};

inline Step StepAt(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  if (b < 0x80) return {1, 1, {char16_t(b), 0}};
  const std::size_t avail = std::size_t(end - p);
  if (b >= 0xC2 && b <= 0xDF) {
    if (avail >= 2 && IsTrail(p[1]))
      return {2, 1, {char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F)), 0}};
  } else if (b >= 0xE0 && b <= 0xEF) {
    // ED A0..BF xx is a surrogate: invalid UTF-8, but our own wide form.
    if (avail >= 3 && IsTrail(p[1]) && IsTrail(p[2]) && !(b == 0xE0 && p[1] < 0xA0)) {
      return {3, 1, {char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), 0}};
    }
  } else if (b >= 0xF0 && b <= 0xF4) {
    if (avail >= 4 && IsTrail(p[1]) && IsTrail(p[2]) && IsTrail(p[3]) &&
        !(b == 0xF0 && p[1] < 0x90) && !(b == 0xF4 && p[1] >= 0x90)) {
      const char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                         (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
      const char32_t v = c - 0x10000;
      return {4, 2, {char16_t(0xD800 + (v >> 10)), char16_t(0xDC00 + (v & 0x3FF))}};
    }
  }
  return {1, 1, {char16_t(0xDC00 + b), 0}};
}

inline bool IsWideAt(const unsigned char* p, const unsigned char* end) {
  return end - p >= 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF && IsTrail(p[2]);
}

// The exact length of encode's result, so that a large text is not
// allocated at three bytes a unit.
std::size_t encodedSize(std::u16string_view text) {
  std::size_t size = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      size += 1;
    } else if (c < 0x800) {
      size += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      size += 4;
      ++i;
    } else if (c >= 0xDCC0 && c <= 0xDCFF) {
      size += 1;
    } else {
      size += 3;
    }
  }
  return size;
}

}  // namespace

std::string Encode(std::u16string_view text, bool* wide) {
  bool anyWide = false;
  std::string out;
  out.resize(encodedSize(text));
  char* o = out.data();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      *o++ = char(c);
    } else if (c < 0x800) {
      *o++ = char(0xC0 | (c >> 6));
      *o++ = char(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      ++i;
      *o++ = char(0xF0 | (cp >> 18));
      *o++ = char(0x80 | ((cp >> 12) & 0x3F));
      *o++ = char(0x80 | ((cp >> 6) & 0x3F));
      *o++ = char(0x80 | (cp & 0x3F));
    } else if (c >= 0xDCC0 && c <= 0xDCFF) {
      *o++ = char(c & 0xFF);  // bare: never a valid start here (see the header)
    } else {
      if (c >= 0xD800 && c <= 0xDFFF) anyWide = true;
      *o++ = char(0xE0 | (c >> 12));
      *o++ = char(0x80 | ((c >> 6) & 0x3F));
      *o++ = char(0x80 | (c & 0x3F));
    }
  }
  out.resize(std::size_t(o - out.data()));
  if (wide) *wide = anyWide;
  return out;
}

std::u16string Decode(std::string_view bytes) {
  std::u16string out;
  out.resize(bytes.size());
  char16_t* o = out.data();
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {  // the common case, kept tight
      *o++ = *p++;
      continue;
    }
    const Step s = StepAt(p, end);
    *o++ = s.u[0];
    if (s.n == 2) *o++ = s.u[1];
    p += s.len;
  }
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
    const Step s = StepAt(p, end);
    if (*t++ != s.u[0]) return false;
    if (s.n == 2) {
      if (t == tend || *t++ != s.u[1]) return false;
    }
    p += s.len;
  }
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
    const Step s = StepAt(p, end);
    count += std::size_t(s.n);
    p += s.len;
  }
  return count;
}

std::size_t ByteOffset(std::string_view bytes, std::size_t count) {
  auto begin = reinterpret_cast<const unsigned char*>(bytes.data());
  auto p = begin;
  const auto end = p + bytes.size();
  while (p < end && count > 0) {
    const Step s = StepAt(p, end);
    if (std::size_t(s.n) > count) break;
    count -= std::size_t(s.n);
    p += s.len;
  }
  return std::size_t(p - begin);
}

bool HasWide(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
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
    if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
      p += 8;
      continue;
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const Step s = StepAt(p, end);
    if (s.len == 1 || (s.len == 3 && s.u[0] >= 0xD800 && s.u[0] <= 0xDFFF)) return false;
    p += s.len;
  }
  return true;
}

}  // namespace editor_codec
