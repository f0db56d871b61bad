// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"

namespace kelvaro {
namespace {

TEST(LegacyCodePage, WindowsAnsiCodePageOfTheLanguage) {
  struct Case {
    const char* locale;
    const char* codePage;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "windows-1252"}, {"C", "windows-1252"},           {"POSIX", "windows-1252"},
      {"C.UTF-8", "windows-1252"},     {"en_US", "windows-1252"},       {"nb_NO.UTF-8", "windows-1252"},
      {"pl_PL.UTF-8", "windows-1250"}, {"hu_HU", "windows-1250"},       {"ru_RU.UTF-8", "windows-1251"},
      {"sr_RS", "windows-1251"},       {"sr_RS@latin", "windows-1250"}, {"el_GR.UTF-8", "windows-1253"},
      {"tr_TR.UTF-8", "windows-1254"}, {"he_IL", "windows-1255"},       {"fa_IR", "windows-1256"},
      {"et_EE", "windows-1257"},       {"vi_VN", "windows-1258"},       {"th_TH.UTF-8", "windows-874"},
      {"ja_JP.UTF-8", "windows-932"},  {"zh_CN.UTF-8", "windows-936"},  {"zh_SG", "windows-936"},
      {"ko_KR.UTF-8", "windows-949"},  {"zh_TW.UTF-8", "windows-950"},  {"zh_HK.UTF-8", "windows-950"},
      {"de_AT@euro", "windows-1252"},  {"hi_IN.UTF-8", "windows-1252"}, {"", "windows-1252"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(LegacyCodePage(c.locale), c.codePage);
  }
}

// Every sequence of one and two bytes (and EUC-JP's three-byte range), each
// on a line of its own, comes back byte for byte from an unedited save, also
// where the converter maps several sequences to one character.
TEST(CodePage, EveryShortSequenceRoundTrips) {
  const auto usable = [](int b) { return b != 0 && b != '\r' && b != '\n'; };
  for (const char* codePage : {"EUC-JP", "BIG5", "SHIFT_JIS", "GB18030", "windows-932", "windows-936", "windows-949",
                               "windows-950", "windows-1250", "windows-874", "KOI8-R"}) {
    SCOPED_TRACE(codePage);
    std::vector<std::string> sequences;
    for (int a = 1; a < 256; ++a) {
      if (!usable(a)) continue;
      sequences.push_back(std::string(1, static_cast<char>(a)));
      for (int b = 1; b < 256; ++b)
        if (usable(b)) sequences.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    if (std::string(codePage) == "EUC-JP")
      for (int a = 0xA1; a < 0xFF; ++a)
        for (int b = 0xA1; b < 0xFF; ++b) sequences.push_back({'\x8F', static_cast<char>(a), static_cast<char>(b)});
    // A first line keeps FF FE or FE FF from reading as a byte-order mark.
    std::string bytes = "-\r\n";
    for (const std::string& s : sequences) bytes += s + "\r\n";
    const LocaleCodePages exact{codePage, ""};
    const LoadedText loaded = DecodeFileBytes(bytes, exact);
    const EncodedText encoded = EncodeFileBytes(loaded.text, loaded.format, exact);
    if (encoded.mark + encoded.body == bytes) continue;
    int failures = 0;
    for (const std::string& s : sequences) {
      const std::string file = "-" + s;
      const LoadedText one = DecodeFileBytes(file, exact);
      if (EncodeFileBytes(one.text, one.format, exact).body != file && ++failures <= 5)
        ADD_FAILURE() << testing::PrintToString(s) << " comes back changed";
    }
    EXPECT_GT(failures, 0) << "only the whole list comes back changed";
  }
}

// Japanese 8-bit locales read and write what the system's converters do.
// The bytes are glibc's (iconv -t EUC-JP, SHIFT_JIS, CP932), and so is the
// text, except where a row says what glibc reads instead: no ICU table has
// glibc's forms of those. Each list is read, then written back unedited.
TEST(CodePage, JapaneseLocalesMatchTheSystemsConverters) {
  struct Case {
    const char* locale;
    const char* codeset;
    std::string bytes;
    std::u16string text;
  };
  // clang-format off
  const Case cases[] = {
      {"ja_JP.EUC-JP", "EUC-JP",    "\xA1\xC2",     u"\u2016"},  // ‖
      {"ja_JP.EUC-JP", "EUC-JP",    "\xA1\xC1",     u"\u301C"},  // 〜
      {"ja_JP.EUC-JP", "EUC-JP",    "\xA1\xDD",     u"\u2212"},  // −
      {"ja_JP.EUC-JP", "EUC-JP",    "\x8F\xA2\xC3", u"\u00A6"},  // ¦ of JIS X 0212
      {"ja_JP.EUC-JP", "EUC-JP",    "\x8F\xB0\xA9", u"\u4E28"},  // 丨, which ICU's EUC-JP writes F9 AD
      {"ja_JP.EUC-JP", "EUC-JP",    "\xA1\xF1",     u"\uFFE0"},  // glibc: ¢ U+00A2
      {"ja_JP.EUC-JP", "EUC-JP",    "\xA1\xF2",     u"\uFFE1"},  // glibc: £ U+00A3
      {"ja_JP.EUC-JP", "EUC-JP",    "\xA2\xCC",     u"\uFFE2"},  // glibc: ¬ U+00AC
      {"ja_JP.SJIS",   "SHIFT_JIS", "\x81\x61",     u"\u2016"},
      {"ja_JP.SJIS",   "SHIFT_JIS", "\x81\x60",     u"\u301C"},
      {"ja_JP.SJIS",   "SHIFT_JIS", "\x81\x7C",     u"\u2212"},
      {"ja_JP.SJIS",   "SHIFT_JIS", "\x5C",         u"\u00A5"},  // ¥
      {"ja_JP.SJIS",   "SHIFT_JIS", "\x7E",         u"\u203E"},  // ‾
      {"ja_JP.SJIS",   "SHIFT_JIS", "\x81\x91",     u"\uFFE0"},  // glibc: ¢ U+00A2
      {"ja_JP.SJIS",   "SHIFT_JIS", "\x81\x92",     u"\uFFE1"},  // glibc: £ U+00A3
      {"ja_JP.SJIS",   "SHIFT_JIS", "\x81\xCA",     u"\uFFE2"},  // glibc: ¬ U+00AC
      // Windows' own table for old files under a UTF-8 locale, as glibc's CP932.
      {"ja_JP.UTF-8",  "UTF-8",     "\x81\x60",     u"\uFF5E"},
      {"ja_JP.UTF-8",  "UTF-8",     "\x81\x61",     u"\u2225"},
      {"ja_JP.UTF-8",  "UTF-8",     "\x81\x7C",     u"\uFF0D"},
      {"ja_JP.UTF-8",  "UTF-8",     "\x81\x91",     u"\uFFE0"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << testing::PrintToString(c.bytes));
    const LocaleCodePages pages = CodePagesOf(c.locale, c.codeset);
    const LoadedText loaded = DecodeFileBytes(c.bytes, pages);
    EXPECT_EQ(loaded.text, c.text);
    const EncodedText saved = EncodeFileBytes(loaded.text, loaded.format, pages);
    EXPECT_EQ(saved.mark + saved.body, c.bytes);
    if (pages.legacy.empty()) {
      // The same text typed into a new list.
      const EncodedText typed = EncodeFileBytes(c.text, FileFormat(), pages);
      EXPECT_EQ(typed.mark + typed.body, c.bytes);
    }
  }
}

// A line too long to convert in one piece is cut, here inside a character:
// the halves keep their bytes, and the rest reads as before.
TEST(CodePage, LineLongerThanOnePieceRoundTrips) {
  std::string bytes = "a";
  for (int i = 0; i < (1 << 23) + 8; ++i) bytes += "\x82\xA0";
  const LocaleCodePages exact{"SHIFT_JIS", ""};
  const LoadedText loaded = DecodeFileBytes(bytes, exact);
  EXPECT_EQ(loaded.text.substr(0, 3), u"a\u3042\u3042");
  EXPECT_EQ(loaded.text.substr(loaded.text.size() - 2), u"\u3042\u3042");
  EXPECT_EQ(std::count(loaded.text.begin(), loaded.text.end(), u'\xDC82'), 1);
  EXPECT_TRUE(EncodeFileBytes(loaded.text, loaded.format, exact).body == bytes);
}

// Whether a code page's bytes for a text read back as that text, by its
// table, by its set of characters mapped both ways, by the lines tried out
// again, and for a converter with state by the whole text tried out again.
TEST(CodePage, CarriesWhatReadsBack) {
  struct Case {
    const char* name;
    const char* codePage;
    std::u16string text;
    bool carries;
  };
  const Case cases[] = {
      {"characters of the code page", "windows-1252", u"M\u00FCller\r\n\u20AC", true},
      {"a character it lacks", "windows-1252", u"a\u0142", false},
      {"a lone surrogate", "windows-1252", u"a\xD800", false},
      {"a kept byte the code page reads as a character", "windows-1252", u"\xDCE4", false},
      {"a kept byte the code page cannot read", "windows-1253", u"\u03B1\xDCD2", true},
      {"a kept NUL", "windows-1253", u"a\xDC00", false},
      {"multi-byte characters", "windows-932", u"\u3070\u306A\u306A\r\nx", true},
      {"a kept lead byte before a line end", "windows-932", u"\u3042\xDC82\r\n\u3042", true},
      {"a kept lead byte that joins the next character", "windows-932", u"\xDC82\u3042", false},
      {"a kept lead byte that joins a trail byte on a later line", "windows-932",
       u"a\r\n\xDC82\r\nb\r\n\xDC82"
       "A",
       false},
      {"a character mapped one way only", "windows-932", u"\uF86F", false},
      {"a supplementary character it lacks", "windows-932", u"\U0001F600", false},
      {"a supplementary character it holds", "GB18030", u"\U0001F600\r\n\U00020000", true},
      {"a kept lead byte and an ASCII byte as one sequence", "GB18030",
       u"\xDC81"
       "0",
       false},
      {"the same two bytes kept", "GB18030", u"\xDC81\xDC30", true},
      {"a converter with state", "UTF-16BE", u"a\r\nb", true},
      {"a kept byte that joins the next unit", "UTF-16BE",
       u"\xDC41"
       "a",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodePage page(c.codePage);
    EXPECT_EQ(page.carries(c.text), c.carries);
    std::string bytes;
    page.encode(c.text, [&](std::string_view chunk) { bytes += chunk; });
    std::u16string back;
    page.decode(bytes, [&](std::u16string_view chunk) {
      back += chunk;
      return true;
    });
    EXPECT_EQ(back == c.text, c.carries);
  }
}

// ICU's own encoding with the same rules: U+DC00 + byte is the byte, and
// what the code page lacks is "?", reported when it is a character.
bool lostByConverter = false;
void KeepBytesOrSubstitute(const void*, UConverterFromUnicodeArgs* args, const UChar* units, int32_t length,
                           UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason <= UCNV_IRREGULAR && length == 1 && units[0] >= 0xDC00 && units[0] <= 0xDCFF) {
    const char byte = static_cast<char>(units[0] - 0xDC00);
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, &byte, 1, 0, err);
    return;
  }
  if (reason == UCNV_UNASSIGNED) lostByConverter = true;
  UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, codePoint, reason, err);
}

// A single-byte code page writes through its own table; it must write what
// the converter writes for every unit, lone surrogate and pair.
TEST(CodePage, SingleByteTableWritesWhatTheConverterWrites) {
  for (const char* name : {"windows-1252", "windows-1250", "windows-874", "KOI8-R"}) {
    SCOPED_TRACE(name);
    CodePage page(name);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name, &err);
    ucnv_setSubstString(cnv, u"?", 1, &err);
    ucnv_setFromUCallBack(cnv, KeepBytesOrSubstitute, nullptr, nullptr, nullptr, &err);
    ASSERT_TRUE(U_SUCCESS(err));
    std::vector<std::u16string> texts;
    texts.reserve(0x10000 + 4);
    for (int u = 0; u < 0x10000; ++u) texts.push_back(std::u16string(1, static_cast<char16_t>(u)));
    for (const char16_t* t : {u"\U0001F600",
                              u"\xD800"
                              "a",
                              u"\xD83D\xDC81", u"a\xDC81\xDBFF"})
      texts.push_back(t);
    int failures = 0;
    for (const std::u16string& text : texts) {
      std::string ours;
      const bool exact = page.encode(text, [&](std::string_view bytes) { ours += bytes; });
      std::array<char, 64> out;
      char* target = out.data();
      const UChar* source = text.data();
      lostByConverter = false;
      err = U_ZERO_ERROR;
      ucnv_resetFromUnicode(cnv);
      ucnv_fromUnicode(cnv, &target, out.data() + out.size(), &source, text.data() + text.size(), nullptr, true, &err);
      const std::string theirs(out.data(), target);
      if ((ours != theirs || exact == lostByConverter) && ++failures <= 5)
        ADD_FAILURE() << "unit " << std::hex << static_cast<int>(text[0]);
    }
    ucnv_close(cnv);
  }
}

}  // namespace
}  // namespace kelvaro
