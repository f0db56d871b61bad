// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/NulBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kelvaro {
namespace {

bool HasUtf16Mark(std::string_view bytes) {
  return bytes.size() >= 2 &&
         ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

std::uint32_t Byte(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// Four-byte units that are all code points, hardly any of them U+0000 (which
// a mark would otherwise pass for text).
bool IsUtf32(std::string_view units, bool bigEndian) {
  std::size_t count = 0;
  std::size_t zeros = 0;
  for (std::size_t i = 0; i + 4 <= units.size(); i += 4, ++count) {
    const std::uint32_t c =
        bigEndian ? Byte(units, i) << 24 | Byte(units, i + 1) << 16 | Byte(units, i + 2) << 8 | Byte(units, i + 3)
                  : Byte(units, i + 3) << 24 | Byte(units, i + 2) << 16 | Byte(units, i + 1) << 8 | Byte(units, i);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    zeros += c == 0;
  }
  return zeros * 10 <= count;
}

}  // namespace

std::optional<std::size_t> FindNul(std::string_view bytes, std::size_t from) {
  if (HasUtf16Mark(bytes)) {
    for (std::size_t i = std::max<std::size_t>(2, from & ~std::size_t{1}); i + 1 < bytes.size(); i += 2)
      if (bytes[i] == '\0' && bytes[i + 1] == '\0') return i;
    return std::nullopt;
  }
  if (from >= bytes.size()) return std::nullopt;
  const void* nul = std::memchr(bytes.data() + from, 0, bytes.size() - from);
  if (nul == nullptr) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
}

std::optional<std::string> LooksLikeUtf16(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.size(), kWideTextSample) & ~std::size_t{1});
  if (bytes.size() < 8 || HasUtf16Mark(bytes)) return std::nullopt;  // four code units at least
  std::size_t zero[2] = {0, 0};
  for (std::size_t i = 0; i < bytes.size(); ++i) zero[i % 2] += bytes[i] == '\0';
  const std::size_t pairs = bytes.size() / 2;
  // Text in the Latin, Greek or Cyrillic blocks has one NUL per code unit,
  // at the high byte, nearly everywhere.
  const auto most = [&](std::size_t n) { return n * 10 >= pairs * 9; };
  const auto few = [&](std::size_t n) { return n * 10 <= pairs; };
  if (most(zero[1]) && few(zero[0])) return "UTF-16LE";
  if (most(zero[0]) && few(zero[1])) return "UTF-16BE";
  // Text of any other script: its NULs fall mostly on one side of its code
  // units, as the high bytes of ASCII, a line break among them; the other
  // side has them only where a unit ends in 00 (U+3000, U+4E00).
  for (const bool little : {true, false}) {
    const std::size_t high = little ? 1 : 0;
    if (zero[high] < 2 || zero[1 - high] >= zero[high]) continue;
    bool text = true, lineBreak = false;
    for (std::size_t i = 0; i < pairs && text; ++i) {
      const auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
      const unsigned unit = little ? (b << 8 | a) : (a << 8 | b);
      if (unit < 0x20) {
        lineBreak = lineBreak || unit == '\n' || unit == '\r';
        text = unit == '\t' || unit == '\n' || unit == '\r';
      } else if (unit >= 0xD800 && unit < 0xDC00) {
        // A lead surrogate needs its trail, unless the sample ends first.
        const std::size_t j = i + 1;
        if (j < pairs) {
          const auto c = static_cast<unsigned char>(bytes[2 * j]), d = static_cast<unsigned char>(bytes[2 * j + 1]);
          const unsigned next = little ? (d << 8 | c) : (c << 8 | d);
          text = next >= 0xDC00 && next < 0xE000;
          ++i;
        }
      } else if (unit >= 0xDC00 && unit < 0xE000) {
        text = false;
      }
    }
    if (text && lineBreak) return little ? "UTF-16LE" : "UTF-16BE";
  }
  return std::nullopt;
}

std::optional<WideText> LooksLikeWideText(std::string_view bytes) {
  const std::string_view sample = bytes.substr(0, std::min(bytes.size(), kWideTextSample) & ~std::size_t{3});
  for (const bool bigEndian : {false, true}) {
    const std::string_view mark = bigEndian ? std::string_view("\0\0\xFE\xFF", 4) : std::string_view("\xFF\xFE\0\0", 4);
    const std::string encoding = bigEndian ? "UTF-32BE" : "UTF-32LE";
    if (sample.substr(0, 4) == mark && IsUtf32(sample.substr(4), bigEndian)) return WideText{encoding, true};
    // Without a mark, two characters at least.
    if (sample.size() >= 8 && !HasUtf16Mark(sample) && IsUtf32(sample, bigEndian)) return WideText{encoding, false};
  }
  if (std::optional<std::string> utf16 = LooksLikeUtf16(bytes)) return WideText{*utf16, false};
  return std::nullopt;
}

}  // namespace kelvaro
