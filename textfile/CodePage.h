// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place that talks to ICU's converters, and the one table of the
// legacy Windows code page of each language.
//
//   kelvaro::CodePage page("windows-1252");
//   page.decode(bytes, sink);               // the text, every byte kept
//   bool exact = page.encode(text, sink);   // false: a character became "?"
//   page.carries(text);                     // decode gives text back from those bytes
//   kelvaro::LegacyCodePage("pl_PL.UTF-8"); // "windows-1250"
//
// A byte sequence that the code page cannot decode, or whose character does
// not encode back to the same bytes (converters map some sequences to the
// character of another), becomes one lone surrogate U+DC00 + byte per byte,
// and such a surrogate is written back as its byte. So every file survives
// a load and a save unchanged. Characters the code page lacks become "?".
// Neither direction fails. The character sets of Japanese 8-bit locales
// ("EUC-JP", "SHIFT_JIS") use ICU's tables nearest to the system's.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelvaro {

class CodePage {
 public:
  // An unknown name falls back to windows-1252, which decodes every byte.
  explicit CodePage(const std::string& name);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  // The name asked for, or "windows-1252" when that was unknown.
  const std::string& name() const noexcept { return name_; }
  bool isUtf8() const noexcept { return utf8_; }
  // For a single-byte code page, what decode gives for each byte; else null.
  const std::array<char16_t, 256>* singleByteTable() const noexcept;

  // Hands the text to sink in pieces; stops early when sink returns false.
  void decode(std::string_view bytes, const std::function<bool(std::u16string_view)>& sink);
  // Hands the bytes to sink in pieces. False when a character that the code
  // page lacks was written as "?" (a lone surrogate is no such character).
  bool encode(std::u16string_view text, const std::function<void(std::string_view)>& sink);
  // Whether decode gives text back from the bytes that encode writes for
  // it: nothing becomes "?", and no kept byte or character reads as another
  // with its neighbours. A single-byte code page answers from its table;
  // another encodes and decodes again only the lines that hold something
  // outside the characters it maps both ways (a kept byte, say).
  bool carries(std::u16string_view text);

 private:
  struct Converter;
  std::unique_ptr<Converter> converter_;
  std::string name_;
  bool utf8_ = false;
};

// The code page that Windows uses as the ANSI code page for the language of
// a locale name ("de_DE.UTF-8", "zh_TW", "sr_RS@latin", "C"); windows-1252
// for a language it has none for.
std::string LegacyCodePage(std::string_view locale);

}  // namespace kelvaro
