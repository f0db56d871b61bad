// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The encodings a user may name with --encoding and --output-encoding:
// ICU's converters and their aliases, matched as ICU matches them (case,
// "-", "_" and blanks do not count), each kept under one name.
//
//   FindEncoding("latin2");     // {kEightBit, "ISO-8859-2"}
//   FindEncoding("cp850");      // {kEightBit, "IBM850"}
//   FindEncoding("utf-16");     // {kUtf16, "UTF-16"}
//   FindEncoding("ISO-2022-JP") // {kUnsupported, "ISO-2022-JP"}
//   SameEncoding("windows-932", "Shift_JIS");  // true: one converter
//
// Only encodings whose text is read correctly in pieces cut after a line
// feed serve as 8-bit text: the single-byte code pages and the stateless
// multi-byte ones (UTF-8, Shift_JIS, EUC-JP, GB18030, Big5, ...). Encodings
// with shift states (ISO-2022-*, HZ, UTF-7, the EBCDIC mixed ones) and the
// UTF-16 and UTF-32 forms without a mark are not supported; UTF-16 with its
// byte-order mark is the one Unicode form that is written.

#include <string>
#include <string_view>

#include "textfile/FileFormat.h"

namespace kelvaro::cli {

struct NamedEncoding {
  enum Kind { kUnknown, kUnsupported, kEightBit, kUtf16 };
  Kind kind = kUnknown;
  // The name kept: the MIME or IANA name when there is one ("ISO-8859-2",
  // "Shift_JIS", "windows-1252"), else ICU's; what was asked when unknown.
  std::string name;
};

NamedEncoding FindEncoding(std::string_view asked);

// Whether two names stand for the same converter; a name ICU does not know
// is only the same as itself.
bool SameEncoding(std::string_view a, std::string_view b);

// Whether two file formats give the same bytes: both UTF-16, or code pages
// that SameEncoding takes for one.
bool SameFormat(const FileFormat& a, const FileFormat& b);

// The encodings that can be named, one a line: the name kept, then ICU's
// own name and its aliases, separated by blanks; sorted by the name kept,
// case ignored, numbers by their value.
std::string EncodingList();

}  // namespace kelvaro::cli
