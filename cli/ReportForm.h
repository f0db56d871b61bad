// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the text and the JSON form of the report (cli/Report.h) share.
//
//   std::string out;
//   kelvaro::cli::detail::AppendUtf8(out, 0x1F34E);  // out == "\xF0\x9F\x8D\x8E"
//   // each form shows the first kExampleLines lines of an example group

#include <unicode/utf16.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/Utf8.h"

namespace kelvaro::cli::detail {

inline constexpr std::size_t kExampleLines = 5;

inline void AppendUtf8(std::string& out, UChar32 c) {
  const char16_t units[2] = {static_cast<char16_t>(U16_LEAD(c)), static_cast<char16_t>(U16_TRAIL(c))};
  const char16_t single = static_cast<char16_t>(c);
  char bytes[4];
  const char* end = utf8::EncodeInto<utf8::kNameBytes>(
      U_IS_BMP(c) ? std::u16string_view(&single, 1) : std::u16string_view(units, 2), bytes);
  out.append(bytes, static_cast<std::size_t>(end - bytes));
}

}  // namespace kelvaro::cli::detail
