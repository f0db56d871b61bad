// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers the line targets share: fuzz bytes to a text, and the line split
// written out plainly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The first byte picks how the rest becomes UTF-16: odd, as little-endian
// code units (any code unit, lone surrogates included); even, one code unit
// per byte, which reaches short ASCII lines and every break quickly.
inline std::u16string TextOf(const std::uint8_t* data, std::size_t size) {
  std::u16string t;
  if (size == 0) return t;
  if (data[0] & 1) {
    for (std::size_t i = 1; i + 1 < size; i += 2) t += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  } else {
    for (std::size_t i = 1; i < size; ++i) t += static_cast<char16_t>(data[i]);
  }
  return t;
}

inline bool IsBreak(char16_t c) {
  return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\x2028' || c == u'\x2029';
}

// NUL ends the text; CR LF is one break, every other break character one.
inline std::vector<std::u16string> PlainSplit(std::u16string_view t) {
  std::vector<std::u16string> lines;
  t = t.substr(0, t.find(u'\0'));
  std::size_t p = 0;
  while (p < t.size()) {
    std::size_t q = p;
    while (q < t.size() && !IsBreak(t[q])) ++q;
    lines.emplace_back(t.substr(p, q - p));
    if (q == t.size()) break;
    p = q + 1;
    if (t[q] == u'\r' && p < t.size() && t[p] == u'\n') ++p;
  }
  return lines;
}

// A joined text back into its lines; false unless it is lines each followed
// by CR LF with no other break anywhere.
inline bool SplitJoined(std::u16string_view t, std::vector<std::u16string>& lines) {
  lines.clear();
  std::size_t p = 0;
  while (p < t.size()) {
    std::size_t q = p;
    while (q < t.size() && !IsBreak(t[q]) && t[q] != u'\0') ++q;
    if (q + 1 >= t.size() || t[q] != u'\r' || t[q + 1] != u'\n') return false;
    lines.emplace_back(t.substr(p, q - p));
    p = q + 2;
  }
  return true;
}

}  // namespace fuzz
