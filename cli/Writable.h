// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether an input's text can be written in an encoding other than the one
// it was read in, exactly: every character must have a form there, and a
// byte that did not decode (kept as U+DC00 + byte) or a lone surrogate of a
// UTF-16 input has none but in its own encoding.
//
//   FirstUnwritable(u"a\r\n\x0142", FileFormat(false, false, "UTF-8"), "UTF-8",
//                   FileFormat(false, false, "ISO-8859-1"));
//     // {2, "U+0142 cannot be written in ISO-8859-1"}
//   FirstUnwritable(u"\xDC82", FileFormat(false, false, "Shift_JIS"), "Shift_JIS",
//                   FileFormat(false, false, "UTF-8"));
//     // {1, "the byte 82, which is not Shift_JIS, cannot be written in UTF-8"}
//
// Big texts are searched in parts on every core.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "textfile/FileFormat.h"

namespace kelvaro::cli {

struct Unwritable {
  std::size_t line;  // from 1, as the line list counts lines
  std::string reason;
};

// Nothing when from and to are the same encoding: a text is always written
// back in its own.
std::optional<Unwritable> FirstUnwritable(std::u16string_view text, const FileFormat& from,
                                          std::string_view fromEncoding, const FileFormat& to);

}  // namespace kelvaro::cli
