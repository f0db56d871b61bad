// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names in messages: a name that holds a control character or is not
// valid UTF-8 is shell-quoted as coreutils does, so that it can neither
// steer the terminal nor forge a line; every other name stays as it is.
//
//   QuoteFileName("list.txt")     == "list.txt"
//   QuoteFileName("a\033]0;x\a")  == "'a'$'\\033'']0;x'$'\\a'"

#include <string>
#include <string_view>

namespace kelvaro::cli {

std::string QuoteFileName(std::string_view name);

}  // namespace kelvaro::cli
