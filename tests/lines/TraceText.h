// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A UTF-16 line as ASCII for test traces: other characters show as '?'.

#include <string>
#include <string_view>

namespace kelvaro {

inline std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace kelvaro
