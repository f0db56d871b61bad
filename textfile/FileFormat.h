// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a word list's bytes are read and written back: the format of the last
// file read (or written), and what the user's locale reads 8-bit files in.
//
//   kelvaro::FileFormat utf16(true);                          // FF FE + UTF-16LE
//   kelvaro::FileFormat latin(false, false, "windows-1252");  // 8-bit, no mark
//   kelvaro::LocaleCodePages pages = kelvaro::CodePagesOf("pl_PL.UTF-8", "UTF-8");
//   // pages.charset == "UTF-8", pages.legacy == "windows-1250"
//
// 8-bit files follow the user's LC_CTYPE locale (CurrentCodePages()). On a
// UTF-8 or ASCII locale a file that is valid UTF-8 is UTF-8, and any other
// is read in the legacy Windows code page of the locale's language; on an
// 8-bit locale it is the locale's character set.

#include <string>
#include <string_view>
#include <utility>

namespace kelvaro {

// How a list is written back: chosen by the last file read (or written).
struct FileFormat {
  FileFormat() = default;
  explicit FileFormat(bool unicode, bool signature = false, std::string page = {})
      : unicodeFile(unicode), utf8Signature(signature), codePage(std::move(page)) {}
  bool unicodeFile = false;    // FF FE + UTF-16LE
  bool utf8Signature = false;  // 8-bit with a leading EF BB BF (UTF-8 code page only)
  // The 8-bit code page the file was read in ("UTF-8", "windows-1252",
  // "ISO-8859-1"...); empty before any 8-bit file: the locale's character set.
  std::string codePage;
  friend bool operator==(const FileFormat&, const FileFormat&) = default;
};

// What a locale reads and writes 8-bit files in.
struct LocaleCodePages {
  // The locale's character set: what a list is written in when the file's
  // own code page lacks a character. "UTF-8" on a UTF-8 or ASCII locale.
  std::string charset;
  // With a UTF-8 charset: the code page of a file that is not valid UTF-8.
  // Empty: every 8-bit file is read in charset, undecodable bytes kept.
  std::string legacy;
};

// The code pages of the current LC_CTYPE: nl_langinfo(CODESET), and for a
// UTF-8 or ASCII one the legacy code page of the locale's language.
LocaleCodePages CurrentCodePages();
// The same for a locale name and its character set, as nl_langinfo gives it.
LocaleCodePages CodePagesOf(std::string_view locale, std::string_view codeset);

}  // namespace kelvaro
