// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where one line of a list lies in the list's text buffer. 32 bits each
// halve the list's memory; the list refuses texts it cannot address.

#include <cstdint>
#include <limits>

namespace kelvaro {

struct LineSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The longest text a list holds, in UTF-16 code units.
inline constexpr std::uint64_t kMaxListText = std::numeric_limits<std::uint32_t>::max();

}  // namespace kelvaro
