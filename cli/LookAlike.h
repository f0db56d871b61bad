// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The look-alike keys of the report (cli/Report.h): for each kind, a key
// that is the same for lines that look alike.
//
//   kelvaro::cli::detail::Part part{.from = 0, .to = lines.size()};
//   kelvaro::cli::detail::MakeKeys(lines, part, unorm2_getNFCInstance(&status));
//   // part.specials[kCase]: the lines whose case key is not the line itself,
//   // u"Apple" among them with the key u"apple" in part.pools[kCase]

#include <unicode/umachine.h>
#include <unicode/unorm2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/KeyTable.h"
#include "cli/Report.h"

namespace kelvaro::cli::detail {

// A character that does not show: a default ignorable code point.
bool IsInvisible(UChar32 c);

// One part of consecutive lines: its special keys for every kind, in line
// order, and then the lines whose own text equals some special key.
struct Part {
  std::size_t from = 0, to = 0;
  std::array<std::u16string, kLookAlikeKinds> pools;
  std::array<std::vector<Special>, kLookAlikeKinds> specials;
  std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, kLookAlikeKinds> plains;  // (special, line)
};

// Every kind's special keys of the part's lines; nfc null: none for the
// normalization kind.
void MakeKeys(std::span<const std::u16string_view> lines, Part& part, const UNormalizer2* nfc);

}  // namespace kelvaro::cli::detail
