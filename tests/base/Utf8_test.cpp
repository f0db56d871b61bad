// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Utf8.h"

#include <unicode/utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace kelvaro::utf8 {
namespace {

template <Sequences Form>
std::u16string Decoded(std::string_view bytes) {
  std::u16string units(bytes.size(), u'\0');
  units.resize(static_cast<std::size_t>(DecodeInto<Form>(bytes.data(), bytes.size(), units.data()) - units.data()));
  return units;
}

template <EncodeForm Form>
std::string Encoded(std::u16string_view text, bool* wide = nullptr) {
  std::string bytes(EncodedSize<Form>(text), '\0');
  const char* end = EncodeInto<Form>(text, bytes.data(), wide);
  EXPECT_EQ(end, bytes.data() + bytes.size()) << "EncodedSize is not the size written";
  return bytes;
}

// The expected units are Python's: bytes.decode("utf-8", "surrogateescape")
// for the well-formed form, which keeps a bad byte b as U+DC00 + b, and
// "surrogatepass" where that succeeds for the editor's form, which also
// reads the three bytes of a lone surrogate.
TEST(Utf8Decode, BadBytesBecomeLoneSurrogates) {
  struct Case {
    std::string bytes;
    std::u16string wellFormed;
    std::u16string withSurrogates;
  };
  // clang-format off
  const Case cases[] = {
      {"plain", u"plain", u"plain"},
      {"a\xC3\xA4" "b", u"a\x00E4" u"b", u"a\x00E4" u"b"},
      {"\xE2\x82\xAC", u"\x20AC", u"\x20AC"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", u"\xD83D\xDE00"},
      {"\xED\x9F\xBF", u"\xD7FF", u"\xD7FF"},
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", u"\xDBFF\xDFFF"},
      {"\xE4", u"\xDCE4", u"\xDCE4"},
      {"a\xFF" "b", u"a\xDCFF" u"b", u"a\xDCFF" u"b"},
      {"\xC0\xAF", u"\xDCC0\xDCAF", u"\xDCC0\xDCAF"},
      {"\xC1\xBF", u"\xDCC1\xDCBF", u"\xDCC1\xDCBF"},
      {"\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF", u"\xDCE0\xDC80\xDCAF"},
      {"\xE0\x9F\xBF", u"\xDCE0\xDC9F\xDCBF", u"\xDCE0\xDC9F\xDCBF"},
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", u"\xD800"},
      {"\xED\xBF\xBF", u"\xDCED\xDCBF\xDCBF", u"\xDFFF"},
      {"\xED\xA0\xBD\xED\xB8\x80", u"\xDCED\xDCA0\xDCBD\xDCED\xDCB8\xDC80", u"\xD83D\xDE00"},
      {"a\xED\xB3\xA4" "b", u"a\xDCED\xDCB3\xDCA4" u"b", u"a\xDCE4" u"b"},
      {"\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"\xF5\x80\x80\x80", u"\xDCF5\xDC80\xDC80\xDC80", u"\xDCF5\xDC80\xDC80\xDC80"},
      {"\xE2\x82", u"\xDCE2\xDC82", u"\xDCE2\xDC82"},
      {"\xE2\x82" "A", u"\xDCE2\xDC82" u"A", u"\xDCE2\xDC82" u"A"},
      {"\xF0\x9F\x98", u"\xDCF0\xDC9F\xDC98", u"\xDCF0\xDC9F\xDC98"},
      {"\x80\xBF", u"\xDC80\xDCBF", u"\xDC80\xDCBF"},
      {"\xC3", u"\xDCC3", u"\xDCC3"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Decoded<Sequences::WellFormed>(c.bytes), c.wellFormed);
    EXPECT_EQ(Decoded<Sequences::WithSurrogates>(c.bytes), c.withSurrogates);
    std::u16string stepped;
    for (std::size_t i = 0; i < c.bytes.size();) {
      const Step step = StepAt<Sequences::WithSurrogates>(reinterpret_cast<const unsigned char*>(c.bytes.data()) + i,
                                                          c.bytes.size() - i);
      stepped.append(step.unit, step.units);
      i += step.bytes;
    }
    EXPECT_EQ(stepped, c.withSurrogates);
    // Only a bad byte gives a unit of U+DC80..U+DCFF; bytes without one are
    // well-formed, and the trusting decoder must read them alike.
    const bool wellFormed =
        std::none_of(c.wellFormed.begin(), c.wellFormed.end(), [](char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; });
    if (wellFormed) {
      EXPECT_EQ(Decoded<Sequences::Trusted>(c.bytes), c.wellFormed);
    }
  }
}

// Cut anywhere, well-formed bytes are read by the trusting decoder as by
// the strict one up to the cut sequence, whose lead byte it keeps, and never
// beyond their end (the copy has exactly their size, for the sanitizer).
TEST(Utf8Decode, TrustedReadsNoFurtherThanTheCut) {
  const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z";
  const std::size_t starts[] = {0, 1, 3, 6, 10, 11};  // where each character begins
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    const auto copy = std::make_unique<char[]>(cut);
    std::copy_n(text.data(), cut, copy.get());
    const std::size_t whole = *(std::upper_bound(std::begin(starts), std::end(starts), cut) - 1);
    const std::u16string units = Decoded<Sequences::Trusted>(std::string_view(copy.get(), cut));
    const std::u16string expected = Decoded<Sequences::WellFormed>(text.substr(0, whole));
    ASSERT_EQ(units.substr(0, expected.size()), expected);
    if (whole < cut) {
      ASSERT_GT(units.size(), expected.size());
      EXPECT_EQ(units[expected.size()], 0xDC00 + static_cast<unsigned char>(text[whole]));
    } else {
      EXPECT_EQ(units.size(), expected.size());
    }
  }
}

// Every sequence of up to four bytes drawn from the bytes where UTF-8's
// rules change: the strict decoder takes what ICU's U8_NEXT takes, at the
// same length and code point; the editor's form takes the same and ED A0..BF
// xx besides.
TEST(Utf8Decode, SequencesAsIcuReadsThem) {
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
  unsigned char bytes[4];
  for (const unsigned char b0 : edges) {
    if (b0 < 0x80) continue;
    bytes[0] = b0;
    for (const unsigned char b1 : edges) {
      bytes[1] = b1;
      for (const unsigned char b2 : edges) {
        bytes[2] = b2;
        for (const unsigned char b3 : edges) {
          bytes[3] = b3;
          for (int avail = 1; avail <= 4; ++avail) {
            int32_t i = 0;
            UChar32 icu = 0;
            U8_NEXT(bytes, i, avail, icu);
            char32_t cp = 0;
            const std::size_t len = SequenceAt<Sequences::WellFormed>(bytes, static_cast<std::size_t>(avail), cp);
            const auto row = [&] {
              return testing::Message() << std::hex << unsigned{b0} << ' ' << unsigned{b1} << ' ' << unsigned{b2} << ' '
                                        << unsigned{b3} << " of " << avail;
            };
            ASSERT_EQ(len, icu < 0 ? 0 : static_cast<std::size_t>(i)) << row();
            if (len > 0) {
              ASSERT_EQ(static_cast<UChar32>(cp), icu) << row();
            }
            const bool surrogate = avail >= 3 && b0 == 0xED && b1 >= 0xA0 && b1 <= 0xBF && (b2 & 0xC0) == 0x80;
            char32_t editor = 0;
            ASSERT_EQ(SequenceAt<Sequences::WithSurrogates>(bytes, static_cast<std::size_t>(avail), editor),
                      surrogate ? 3 : len)
                << row();
            if (len > 0) {
              ASSERT_EQ(static_cast<UChar32>(editor), icu) << row();
            }
          }
        }
      }
    }
  }
}

// The expected bytes are Python's str.encode("utf-8") of the text, with an
// error handler that writes a lone U+DC00 + b as b where the form keeps it
// and anything else as U+FFFD, or for the editor with "surrogatepass".
TEST(Utf8Encode, LoneSurrogatesByForm) {
  struct Case {
    std::u16string text;
    std::string names;
    std::string fileText;
    std::string editor;
    bool wide;
  };
  // clang-format off
  const Case cases[] = {
      {u"ab", "ab", "ab", "ab", false},
      {u"\x00E4", "\xC3\xA4", "\xC3\xA4", "\xC3\xA4", false},
      {u"\x07FF", "\xDF\xBF", "\xDF\xBF", "\xDF\xBF", false},
      {u"\x0800", "\xE0\xA0\x80", "\xE0\xA0\x80", "\xE0\xA0\x80", false},
      {u"\x20AC", "\xE2\x82\xAC", "\xE2\x82\xAC", "\xE2\x82\xAC", false},
      {u"\xFFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBF", "\xEF\xBF\xBF", false},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", false},
      {u"abcde\x00E4" u"fghi", "abcde\xC3\xA4" "fghi", "abcde\xC3\xA4" "fghi", "abcde\xC3\xA4" "fghi", false},
      {u"\xDCE4", "\xE4", "\xE4", "\xE4", false},
      {u"\xDCC0", "\xC0", "\xC0", "\xC0", false},
      {u"\xDCBF", "\xBF", "\xBF", "\xED\xB2\xBF", true},
      {u"\xDC80", "\x80", "\x80", "\xED\xB2\x80", true},
      {u"\xDC7F", "\xEF\xBF\xBD", "\x7F", "\xED\xB1\xBF", true},
      {u"\xDC41", "\xEF\xBF\xBD", "A", "\xED\xB1\x81", true},
      {u"\xDC20", "\xEF\xBF\xBD", " ", "\xED\xB0\xA0", true},
      {u"\xDC1F", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xED\xB0\x9F", true},
      {u"\xDC00", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xED\xB0\x80", true},
      {u"\xD800", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xED\xA0\x80", true},
      {u"\xDBFF" u"A", "\xEF\xBF\xBD" "A", "\xEF\xBF\xBD" "A", "\xED\xAF\xBF" "A", true},
      {u"\xD83D", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xED\xA0\xBD", true},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xED\xB8\x80\xED\xA0\xBD", true},
      {u"a\xDCFF\xDFFF" u"b", "a\xFF\xEF\xBF\xBD" "b", "a\xFF\xEF\xBF\xBD" "b", "a\xFF\xED\xBF\xBF" "b", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.editor));
    EXPECT_EQ(Encoded<kNameBytes>(c.text), c.names);
    EXPECT_EQ(Encoded<kFileBytes>(c.text), c.fileText);
    bool wide = !c.wide;
    EXPECT_EQ(Encoded<kEditorBytes>(c.text, &wide), c.editor);
    EXPECT_EQ(wide, c.wide);
    // The editor reads back every text it writes.
    EXPECT_EQ(Decoded<Sequences::WithSurrogates>(c.editor), c.text);
  }
}

}  // namespace
}  // namespace kelvaro::utf8
