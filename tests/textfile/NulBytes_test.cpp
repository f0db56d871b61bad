// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/NulBytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvaro {
namespace {

using namespace std::string_literals;

// Checks how NUL bytes are read: as the end of a text, and as the sign of UTF-16 or UTF-32 that
// carries no mark. Helper functions and loops build the byte strings from Unicode literals, and
// each test runs a table of such strings through FindNul, LooksLikeWideText or LooksLikeUtf16. A
// row that expects nullopt matters as much as one with a name, since it fixes what must not be
// taken for wide text. The tests share no state and can run in any order.
std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (const char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

// The shift picks the byte by its place: U+1F600 becomes 00 01 F6 00 big-endian and 00 F6 01 00
// little-endian.
std::string Utf32(const std::u32string& text, bool bigEndian) {
  std::string bytes;
  for (const char32_t c : text)
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(c >> (8 * (bigEndian ? 3 - i : i)) & 0xFF);
  return bytes;
}

TEST(NulBytes, WhereTheTextEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    // Both offsets count bytes from the start of the file, mark included: in FF FE 61 00 00 00 the
    // NUL unit is at 4. The answer may lie before the start of the search: from 5, the middle of
    // that unit, it is still 4.
    std::size_t from;
    std::optional<std::size_t> nul;
  };
  const Case cases[] = {
      {"none", "abc", 0, std::nullopt},
      {"the one byte", "\0"s, 0, 0},
      {"8-bit", "ab\0c\0"s, 0, 2},
      {"8-bit, searched on", "ab\0c\0"s, 3, 4},
      // After a mark only a whole code unit 00 00 is a NUL; the odd last byte is no part of the text.
      {"UTF-16LE",
       "\xFF\xFE"
       "a\0\0\0"s,
       0, 4},
      {"UTF-16BE", "\xFE\xFF\0a\0\0"s, 0, 4},
      {"UTF-16, high byte 00 then low byte 00",
       "\xFF\xFE"
       "\0a\0\0"s,
       0, 4},
      {"UTF-16, zeros across two units",
       "\xFF\xFE"
       "a\0\0b"s,
       0, std::nullopt},
      {"UTF-16, odd last byte",
       "\xFF\xFE"
       "a\0\0"s,
       0, std::nullopt},
      {"UTF-16, from inside a unit",
       "\xFF\xFE"
       "a\0\0\0"s,
       5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindNul(c.bytes, c.from), c.nul);
  }
}

TEST(NulBytes, WhatTheFileLooksLike) {
  const std::u16string latin = u"Apfel\r\nBirne\r\nKirsche\r\n";
  // Code points end at U+10FFFF, so each UTF-32 unit has a zero top byte whatever the script.
  const std::u32string wide = U"Äpfel\r\n\U0001F600\r\n日本\r\n";
  std::string utf16Be;
  for (const char16_t c : latin) utf16Be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<WideText> look;
  };
  const Case cases[] = {
      {"UTF-16LE", Utf16Le(latin), WideText{"UTF-16LE", false}},
      {"UTF-16BE", utf16Be, WideText{"UTF-16BE", false}},
      {"UTF-32LE with its mark", Utf32(U"\uFEFF" + wide, false), WideText{"UTF-32LE", true}},
      {"UTF-32BE with its mark", Utf32(U"\uFEFF" + wide, true), WideText{"UTF-32BE", true}},
      {"UTF-32LE", Utf32(wide, false), WideText{"UTF-32LE", false}},
      {"UTF-32BE", Utf32(wide, true), WideText{"UTF-32BE", false}},
      {"the UTF-32LE mark alone", "\xFF\xFE\0\0"s, WideText{"UTF-32LE", true}},
      // UTF-16LE with its mark whose first unit is U+0000: no UTF-32 past the mark.
      {"UTF-16LE with a mark and a NUL", "\xFF\xFE\0\0"s + Utf16Le(latin), std::nullopt},
      {"one NUL in UTF-8",
       "Stra\xC3\x9F"
       "e\r\n\0M\xC3\xBCller\r\n"s,
       std::nullopt},
      {"nothing but NULs", std::string(64, '\0'), std::nullopt},
      {"one UTF-32 character", Utf32(U"a", false), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LooksLikeWideText(c.bytes), c.look);
  }
  // kelvaro-sort's hint knows UTF-16 only.
  EXPECT_EQ(LooksLikeUtf16(Utf16Le(latin)), "UTF-16LE");
  EXPECT_EQ(LooksLikeUtf16(Utf32(wide, false)), std::nullopt);
}

// UTF-16 of a script whose units have no NUL byte: the NULs of its line
// breaks and ASCII fall on one side of the units alone.
TEST(NulBytes, Utf16OfAnyScript) {
  // None of the Japanese units here has a zero byte, so the three CR LF alone supply the NULs, six
  // in all. Little-endian they fall on odd offsets (0D 00 0A 00), big-endian on even ones.
  const std::u16string japanese = u"\u308A\u3093\u3054\r\n\u6771\u4EAC\r\n\u30AB\u30BF\u30AB\u30CA\r\n";
  std::string be;
  for (const char16_t c : japanese) be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  struct Case {
    const char* name;
    std::string bytes;
    // The side with more NULs decides, and a tie gives nullopt. In the row with U+4E00 and U+3000,
    // those two put a NUL on the low side, but the three line feeds put one each on the high side,
    // so UTF-16LE still wins.
    std::optional<std::string> look;
  };
  const Case cases[] = {
      {"Japanese UTF-16LE", Utf16Le(japanese), "UTF-16LE"},
      {"Japanese UTF-16BE", be, "UTF-16BE"},
      {"pairs of surrogates", Utf16Le(u"\U0001F600\n\U0001F34E\n\U0001F34E\n"), "UTF-16LE"},
      {"a lone trail surrogate", Utf16Le(u"\u6771\xDC00\u4EAC\n\u6771\n"), std::nullopt},
      {"as many NULs on either side", "a\0bc\0d\nefgh"s, std::nullopt},
      {"units that end in 00", Utf16Le(u"\u4E00\u3000\u4E8C\n\u4E09\n\u56DB\n"), "UTF-16LE"},
      {"stray NULs without a line break among them", "abc\0def\0gh\nijkl"s, std::nullopt},
      {"a control character", Utf16Le(u"\u6771\x01\u4EAC\n\u6771\n"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LooksLikeUtf16(c.bytes), c.look);
  }
}

}  // namespace
}  // namespace kelvaro
