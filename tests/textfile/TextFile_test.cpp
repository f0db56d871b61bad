#include "textfile/TextFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace kelvaro {
namespace {

using namespace std::string_literals;

TEST(DecodeFileBytes, BytesToTextAndFlags) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* codePage;
    std::u16string text;
    bool unicodeFile;
    bool utf8Signature;
  };
  const Case cases[] = {
      {"empty file", ""s, "UTF-8", u"", false, false},
      {"single byte", "A"s, "UTF-8", u"A", false, false},
      {"single FF", "\xFF"s, "windows-1252", u"\u00FF", false, false},
      {"mark only", "\xFF\xFE"s, "UTF-8", u"", true, false},
      {"big-endian mark only", "\xFE\xFF"s, "UTF-8", u"", true, false},
      {"odd final byte dropped", "\xFF\xFE\x41\x00\x42"s, "UTF-8", u"A", true, false},
      {"big-endian swapped", "\xFE\xFF\x00\x41\x00\x0D\x00\x0A\x00\x42"s, "UTF-8", u"A\r\nB", true, false},
      {"UTF-16 non-ASCII", "\xFF\xFE\xE4\x00\x3D\xD8\x00\xDE"s, "UTF-8", u"\u00E4\U0001F600", true, false},
      {"UTF-16 line separator breaks, paragraph separator stays",
       "\xFF\xFE" "a\0\x28\x20" "b\0\x29\x20" "c\0"s, "UTF-8", u"a\r\nb\u2029c", true, false},
      {"UTF-16 stops at U+0000", "\xFF\xFE" "A\0\0\0B\0"s, "UTF-8", u"A", true, false},
      {"8-bit stops at 00", "A\0B"s, "windows-1252", u"A", false, false},
      {"UTF-8 stops at 00", "A\r\0\nB"s, "UTF-8", u"A\r\n", false, false},
      {"LF line ends", "a\nb\n"s, "UTF-8", u"a\r\nb\r\n", false, false},
      {"long lines", "0123456\r\n89abcdef\xC3\xA4ghijklm\rn\tqrstuvwxyz\n\n"s, "UTF-8",
       u"0123456\r\n89abcdef\u00E4ghijklm\r\nn\tqrstuvwxyz\r\n\r\n", false, false},
      {"CR line ends", "a\rb\r"s, "UTF-8", u"a\r\nb\r\n", false, false},
      {"LF CR is two breaks", "a\n\rb"s, "UTF-8", u"a\r\n\r\nb", false, false},
      {"CR CR LF is two breaks", "a\r\r\nb"s, "UTF-8", u"a\r\n\r\nb", false, false},
      {"VT FF and NEL stay", "a\vb\fc\xC2\x85"s, "UTF-8", u"a\vb\fc\u0085", false, false},
      {"UTF-8 line separator breaks", "a\xE2\x80\xA8" "b"s, "UTF-8", u"a\r\nb", false, false},
      {"UTF-8 signature is kept apart", "\xEF\xBB\xBF" "K\xC3\xA4se"s, "UTF-8", u"K\u00E4se", false, true},
      {"signature alone", "\xEF\xBB\xBF"s, "UTF-8", u"", false, true},
      {"signature only at the start", "a\xEF\xBB\xBF"s, "UTF-8", u"a\uFEFF", false, false},
      {"signature is text in windows-1252", "\xEF\xBB\xBF" "a"s, "windows-1252", u"\u00EF\u00BB\u00BFa", false, false},
      {"UTF-8 shows its bytes in windows-1252", "\xC3\x84"s, "windows-1252", u"\u00C3\u201E", false, false},
      {"supplementary character", "\xF0\x9F\x98\x80"s, "UTF-8", u"\U0001F600", false, false},
      {"Latin-1 byte under UTF-8", "K\xE4se"s, "UTF-8", u"K\xDCE4se", false, false},
      {"truncated sequence", "\xE2\x82"s, "UTF-8", u"\xDCE2\xDC82", false, false},
      {"encoded surrogate", "\xED\xA0\x80"s, "UTF-8", u"\xDCED\xDCA0\xDC80", false, false},
      {"overlong NUL is no NUL", "\xC0\x80" "a"s, "UTF-8", u"\xDCC0\xDC80" "a", false, false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"s, "UTF-8", u"\xDCF4\xDC90\xDC80\xDC80", false, false},
      {"undecodable through ICU", "a\x80\xFF" "b"s, "Shift_JIS", u"a\xDC80\xDCFF" "b", false, false},
      {"Latin-1 code page", "K\xE4se"s, "ISO-8859-1", u"K\u00E4se", false, false},
      {"unknown code page reads windows-1252", "\x80"s, "no-such-charset", u"\u20AC", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedText loaded = DecodeFileBytes(c.bytes, c.codePage);
    EXPECT_EQ(loaded.text, c.text);
    EXPECT_EQ(loaded.format.unicodeFile, c.unicodeFile);
    EXPECT_EQ(loaded.format.utf8Signature, c.utf8Signature);
  }
}

TEST(EncodeFileBytes, TextAndFlagsToBytes) {
  struct Case {
    const char* name;
    std::u16string text;
    FileFormat format;
    const char* codePage;
    std::string mark;
    std::string body;
  };
  const FileFormat eightBit{false, false};
  const FileFormat unicode{true, false};
  const FileFormat signature{false, true};
  const Case cases[] = {
      {"empty 8-bit text writes nothing", u"", eightBit, "UTF-8", ""s, ""s},
      {"empty UTF-16 text writes the mark", u"", unicode, "UTF-8", "\xFF\xFE"s, ""s},
      {"UTF-16 little-endian", u"A\r\nB", unicode, "UTF-8", "\xFF\xFE"s, "A\0\r\0\n\0B\0"s},
      {"UTF-16 keeps every unit", u"\U0001F600\xDC80", unicode, "windows-1252", "\xFF\xFE"s,
       "\x3D\xD8\x00\xDE\x80\xDC"s},
      {"no line break added", u"a\r\nb", eightBit, "UTF-8", ""s, "a\r\nb"s},
      {"UTF-8", u"K\u00E4se \U0001F600", eightBit, "UTF-8", ""s, "K\xC3\xA4se \xF0\x9F\x98\x80"s},
      {"UTF-8 signature", u"a", signature, "UTF-8", "\xEF\xBB\xBF"s, "a"s},
      {"signature of an empty text", u"", signature, "UTF-8", "\xEF\xBB\xBF"s, ""s},
      {"signature only with UTF-8", u"a", signature, "windows-1252", ""s, "a"s},
      {"UTF-16 wins over the signature", u"a", FileFormat{true, true}, "UTF-8", "\xFF\xFE"s, "a\0"s},
      {"escaped byte back under UTF-8", u"K\xDCE4se", eightBit, "UTF-8", ""s, "K\xE4se"s},
      {"escaped byte back through ICU", u"K\xDCE4se", eightBit, "windows-1252", ""s, "K\xE4se"s},
      {"lone surrogates become U+FFFD", u"\xD800" "a\xDC41", eightBit, "UTF-8", ""s,
       "\xEF\xBF\xBD" "a\xEF\xBF\xBD"s},
      {"windows-1252", u"\u20AC\u00E4", eightBit, "windows-1252", ""s, "\x80\xE4"s},
      {"missing characters become ?", u"a\u03A9\U0001F600b", eightBit, "windows-1252", ""s, "a??b"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EncodedText encoded = EncodeFileBytes(c.text, c.format, c.codePage);
    EXPECT_EQ(encoded.mark, c.mark);
    EXPECT_EQ(encoded.body, c.body);
  }
}

// Every byte pair, so every lead and trail combination, comes back unchanged.
// (Multi-byte code pages with duplicate mappings cannot promise this.)
TEST(EncodeFileBytes, EightBitBytesSurviveDecodeAndEncode) {
  for (const char* codePage : {"UTF-8", "windows-1252", "ISO-8859-1"}) {
    SCOPED_TRACE(codePage);
    int failures = 0;
    for (int a = 1; a < 256 && failures < 5; ++a) {
      for (int b = 1; b < 256 && failures < 5; ++b) {
        if (a == '\r' || a == '\n' || b == '\r' || b == '\n') continue;
        // Long padding takes the word-at-a-time path up to the pair.
        const std::string pad = (a + b) % 2 ? "x" : "0123456789";
        const std::string bytes = pad + static_cast<char>(a) + static_cast<char>(b) + pad;
        const LoadedText loaded = DecodeFileBytes(bytes, codePage);
        const EncodedText encoded = EncodeFileBytes(loaded.text, loaded.format, codePage);
        if (encoded.mark + encoded.body != bytes) {
          ADD_FAILURE() << "bytes " << std::hex << a << " " << b;
          ++failures;
        }
      }
    }
  }
}

TEST(ConvertLineBreaks, EveryLineEndBecomesCrLf) {
  struct Case {
    std::u16string in, out;
  };
  const Case cases[] = {
      {u"", u""},
      {u"a\r\nb\r\n", u"a\r\nb\r\n"},
      {u"a\nb", u"a\r\nb"},
      {u"a\rb", u"a\r\nb"},
      {u"\r", u"\r\n"},
      {u"\n\r", u"\r\n\r\n"},
      {u"\r\r\n", u"\r\n\r\n"},
      {u"\n\n", u"\r\n\r\n"},
      {u"a\u2028b", u"a\r\nb"},
      {u"\u2028\n", u"\r\n\r\n"},
      {u"a\u2029\u0085\v\f\tb", u"a\u2029\u0085\v\f\tb"},
      {u"a\0\nb"s, u"a\0\r\nb"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(ConvertLineBreaks(c.in), c.out);
  }
}

TEST(CurrentCodePage, FollowsTheCharacterSetOfTheLocale) {
  struct Case {
    const char* locale;
    const char* codePage;
    bool generated = false;  // made by localedef, so a system may lack it
  };
  const Case cases[] = {{"C", "windows-1252"}, {"POSIX", "windows-1252"}, {"C.UTF-8", "UTF-8"},
                        {"de_DE.UTF-8", "UTF-8", true}};
  std::string missing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    if (!std::setlocale(LC_CTYPE, c.locale)) {
      if (!c.generated) ADD_FAILURE() << "locale missing";
      missing += std::string(missing.empty() ? "" : ", ") + c.locale;
      continue;
    }
    EXPECT_EQ(CurrentCodePage(), c.codePage);
  }
  std::setlocale(LC_CTYPE, "C");
  if (!missing.empty()) GTEST_SKIP() << "needs the locale " << missing << " (scripts/install-deps generates it)";
}

TEST(FileNames, UnicodeNamesAndStrayBytes) {
  struct Case {
    std::u16string name;
    std::string bytes;
  };
  const Case cases[] = {
      {u"W\u00F6rter.txt", "W\xC3\xB6rter.txt"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"K\xDCE4se", "K\xE4se"},  // a Latin-1 name on disk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FileNameToBytes(c.name), c.bytes);
    EXPECT_EQ(FileNameFromBytes(c.bytes), c.name);
  }
}

TEST(FileError, Messages) {
  struct Case {
    FileErrorKind kind;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {FileErrorKind::Load, 2, "Win32 Error.  Code: 2.\nNo such file or directory"},
      {FileErrorKind::Load, 0, "A Win32 API function failed"},
      {FileErrorKind::Create, 2, "Cannot create file /tmp/W\xC3\xB6rter"},
      {FileErrorKind::Write, 28, "Stream write error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const FileError error = MakeFileError(c.kind, c.code, u"/tmp/W\u00F6rter");
    EXPECT_STREQ(error.what(), c.message);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.fileName(), u"/tmp/W\u00F6rter");
  }
}

}  // namespace
}  // namespace kelvaro
