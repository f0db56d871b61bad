// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A NUL in a file's bytes: where it ends the text that the file decodes to,
// and what the file more likely is when it holds one.
//
//   kelvaro::FindNul("ab\0c")                        // 2
//   kelvaro::FindNul("\xFF\xFE" "a\0\0\0")          // 4: the code unit U+0000
//   kelvaro::LooksLikeUtf16("a\0b\0c\0d\0")          // "UTF-16LE"
//   kelvaro::LooksLikeWideText("\xFF\xFE\0\0a\0\0\0")  // {"UTF-32LE", true}
//
// The guesses look at the first kWideTextSample bytes only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

inline constexpr std::size_t kWideTextSample = 4096;

// The offset of the first NUL at or after from: a 00 byte, or after a UTF-16
// byte-order mark a code unit 00 00 (from rounded down to a code unit).
std::optional<std::size_t> FindNul(std::string_view bytes, std::size_t from = 0);

// Whether bytes without a mark look like UTF-16: a NUL in nearly every other
// byte (Latin, Greek, Cyrillic), or NULs mostly on one side of the units,
// with a line break among those units and the surrogates paired (any other
// script). Gives "UTF-16LE" or "UTF-16BE", or nothing.
std::optional<std::string> LooksLikeUtf16(std::string_view bytes);

// What bytes with NULs look like: UTF-32 with its mark (FF FE 00 00,
// 00 00 FE FF) or without, or UTF-16 without a mark (LooksLikeUtf16).
struct WideText {
  std::string encoding;  // "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"
  bool mark = false;     // the file begins with the encoding's byte-order mark
  friend bool operator==(const WideText&, const WideText&) = default;
};
std::optional<WideText> LooksLikeWideText(std::string_view bytes);

}  // namespace kelvaro
