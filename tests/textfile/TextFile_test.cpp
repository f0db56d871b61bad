// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "base/ThreadPool.h"
#include "lines/SortText.h"
#include "textfile/FileError.h"
#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"
#include "textfile/TextThreads.h"
#include "textfile/Utf8.h"

namespace kelvaro {

// Follows a text file from bytes to UTF-16 text and back. DecodeFileBytes gives the text with CR
// LF breaks and a FileFormat; EncodeFileBytes takes both and gives a mark, a body and the format
// really written; PieceEncoder must reach the same bytes from pieces. Bytes that cannot be decoded
// travel through the text as U+DC00 plus the byte. Tables fix the results, and seeded random texts
// compare work in parts with work in one. Some tests set the process-wide locale and must put "C"
// back. PrintTo stands outside the unnamed namespace so that googletest finds it by
// argument-dependent lookup.
void PrintTo(const FileFormat& format, std::ostream* out) {
  *out << "{unicodeFile " << format.unicodeFile << ", utf8Signature " << format.utf8Signature << ", \""
       << format.codePage << "\"}";
}

namespace {

using namespace std::string_literals;

// Every part of the text is its own, down to a unit a part; the parts run
// last first, so that nothing can lean on their order.
TextThreads BackwardParts(unsigned count) {
  return {count,
          [](unsigned parts, const std::function<void(unsigned)>& work) {
            // The test comes before the decrement, so p runs from parts - 1 down to 0. With zero
            // parts nothing runs, where a plain countdown of an unsigned p would wrap.
            for (unsigned p = parts; p-- > 0;) work(p);
          },
          1};
}

// Each row is decoded in one go, then again in 2, 3 and 8 parts. Many rows are shorter than eight
// bytes, so asking for more parts than there are bytes is covered too.
TEST(DecodeFileBytes, BytesToTextAndFlags) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* codePage;
    // A byte that is no part of a valid sequence becomes a lone surrogate: E4 under UTF-8 reads as
    // U+DCE4. That is why the overlong C0 80 gives U+DCC0 U+DC80 and does not end the text, while
    // a real 00 does.
    std::u16string text;
    // True after either mark, FF FE or FE FF; the byte order itself is not among the expected
    // values.
    bool unicodeFile;
    bool utf8Signature;
  };
  // clang-format off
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
      {"Shift_JIS", "\x82\xA0" "a\xB1"s, "Shift_JIS", u"\u3042" "a\uFF71", false, false},
      // Sequences whose character encodes to other bytes (or to none) keep their bytes.
      {"Shift_JIS NEC row", "\x87\x90\x81\xE0"s, "Shift_JIS", u"\xDC87\xDC90\u2252", false, false},
      {"Shift_JIS IBM extension", "\xED\x40\xFA\x5C"s, "Shift_JIS", u"\xDCED\xDC40\u7E8A", false, false},
      {"EUC-JP JIS X 0212", "\x8F\xF3\xB8" "a\x8F\xB0\xA1"s, "EUC-JP", u"\xDC8F\xDCF3\xDCB8" "a\u4E02", false, false},
      {"EUC-JP half-width signs", "\x8E\xE3\x8E\xB1"s, "EUC-JP", u"\xDC8E\xDCE3\uFF71", false, false},
      {"Big5 duplicates", "\xA2\xCC\xA4\x51\xF9\xFA"s, "BIG5", u"\xDCA2\xDCCC\u5341\xDCF9\xDCFA", false, false},
      {"GB18030 four bytes", "\x81\x30\x81\x30\x90\x30\x81\x30"s, "GB18030", u"\u0080\U00010000", false, false},
      {"Latin-1 code page", "K\xE4se"s, "ISO-8859-1", u"K\u00E4se", false, false},
      {"unknown code page reads windows-1252", "\x80"s, "no-such-charset", u"\u20AC", false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedText loaded = DecodeFileBytes(c.bytes, LocaleCodePages{c.codePage, ""});
    EXPECT_EQ(loaded.text, c.text);
    EXPECT_EQ(loaded.format.unicodeFile, c.unicodeFile);
    EXPECT_EQ(loaded.format.utf8Signature, c.utf8Signature);
    for (unsigned parts : {2u, 3u, 8u}) {
      const LoadedText inParts = DecodeFileBytes(c.bytes, LocaleCodePages{c.codePage, ""}, BackwardParts(parts));
      EXPECT_EQ(inParts.text, c.text) << parts << " parts";
      // The table has no column for the code page, so the format from the undivided run serves as
      // the expected value here.
      EXPECT_EQ(inParts.format, loaded.format) << parts << " parts";
    }
  }
}

// Texts cut into parts anywhere (inside CR LF, inside a sequence, after a
// NUL, in a run without LF) decode to what one part gives, on the
// program's threads as well.
TEST(DecodeFileBytes, PartsGiveTheTextOfOnePart) {
  // Whole characters, each kind of line end and broken sequences. Neighbours can join by chance:
  // E2 82 followed by 80 is a valid character, and CR followed by LF is one break, so a cut
  // between two pieces can matter as much as one inside a piece.
  const std::string pieces[] = {
      "a",    "Wort", "\r\n",     "\n",   "\r",   "\n\r",     "\xC3\xA4", "\xE2\x80\xA8",      "\xF0\x9F\x98\x80",
      "\x0B", "\x0C", "\xE2\x82", "\xE4", "\x80", "\x82\xA0", "\xC2\x85", std::string(40, 'x')};
  // The standard fixes the output of mt19937 for a given seed, so a round that fails does so again
  // on the next run with the same texts.
  std::mt19937 random(7);
  const auto text = [&](std::size_t pieceCount, bool valid, bool nul) {
    std::string t;
    for (std::size_t i = 0; i < pieceCount; ++i) {
      const std::string& piece = pieces[random() % std::size(pieces)];
      const bool broken = piece == "\xE2\x82" || piece == "\xE4" || piece == "\x80" || piece == "\x82\xA0";
      // Leaving out the broken pieces keeps the whole text valid UTF-8. One of them could be
      // enough to send the text to the legacy code page, and the UTF-8 road would then go
      // untested.
      if (valid && broken) continue;
      t += piece;
      // The NUL goes in about two thirds of the way, so there is text behind it. Parts that lie
      // past the NUL must add nothing, even though BackwardParts runs them first.
      if (nul && i == pieceCount * 2 / 3) t += '\0';
    }
    return t;
  };
  // The same work on real threads, where the order of the parts is left to the scheduler. The
  // minimum of 1 lets even these short texts be divided.
  const TextThreads program{AvailableCores(), RunParts, 1};
  const LocaleCodePages pages[] = {{"UTF-8", "windows-1252"}, {"UTF-8", ""}, {"windows-1252", ""}, {"Shift_JIS", ""}};
  for (int round = 0; round < 40; ++round) {
    // The two periods are 2 and 5, so a NUL turns up in valid texts (rounds 4, 14) as well as in
    // unrestricted ones (rounds 9, 19).
    const bool valid = round % 2 == 0, nul = round % 5 == 4;
    std::string bytes = text(static_cast<std::size_t>(50 + random() % 400), valid, nul);
    // After this mark the same random bytes are read as UTF-16 units, so cuts must respect pairs
    // of bytes and not UTF-8 sequences.
    if (round % 8 == 3) bytes.insert(0, "\xFF\xFE");
    if (round % 8 == 5) {
      bytes.insert(0, "\xFE\xFF");
      bytes.push_back('\0');  // a lone byte after the units when the rest is even
    }
    for (const LocaleCodePages& codePages : pages) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << codePages.charset << "/" << codePages.legacy);
      const LoadedText one = DecodeFileBytes(bytes, codePages);
      for (unsigned parts : {2u, 3u, 5u, 8u, 16u, 64u}) {
        const LoadedText inParts = DecodeFileBytes(bytes, codePages, BackwardParts(parts));
        // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both texts,
        // which can run to thousands of units.
        EXPECT_TRUE(inParts.text == one.text) << parts << " parts";
        EXPECT_EQ(inParts.format, one.format) << parts << " parts";
      }
      const LoadedText threaded = DecodeFileBytes(bytes, codePages, program);
      EXPECT_TRUE(threaded.text == one.text);
      EXPECT_EQ(threaded.format, one.format);
    }
  }
}

TEST(EncodeFileBytes, TextAndFlagsToBytes) {
  struct Case {
    const char* name;
    // A kept byte may go back as itself only if reading would keep it again. U+DCE4 returns to E4
    // under UTF-8, where a lone E4 is invalid, but under windows-1252 E4 would come back as
    // a-umlaut, so that row expects UTF-16.
    std::u16string text;
    FileFormat format;
    const char* codePage;
    // Mark and body are compared apart for the undivided run, and only joined for the runs in
    // parts.
    std::string mark;
    std::string body;
  };
  // Names no code page, so the row's codePage, passed as the locale's charset, decides the 8-bit
  // bytes.
  const FileFormat eightBit{false, false};
  const FileFormat latin{false, false, "windows-1252"};
  const FileFormat unicode{true, false};
  const FileFormat signature{false, true};
  // clang-format off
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
      {"escaped byte back through ICU", u"K\xDC80se", eightBit, "Shift_JIS", ""s, "K\x80se"s},
      {"an escaped byte that reads as a character makes UTF-16", u"K\xDCE4se", eightBit, "windows-1252",
       "\xFF\xFE"s, "K\0\xE4\xDCs\0e\0"s},
      {"lone surrogates make UTF-16", u"\xD800" "a\xDC1F", eightBit, "UTF-8", "\xFF\xFE"s,
       "\x00\xD8" "a\0\x1F\xDC"s},
      {"windows-1252", u"\u20AC\u00E4", eightBit, "windows-1252", ""s, "\x80\xE4"s},
      {"an escaped ASCII byte makes UTF-16 under UTF-8", u"\xDC85\xDC40", eightBit, "UTF-8", "\xFF\xFE"s,
       "\x85\xDC\x40\xDC"s},
      {"windows-1252", u"\u20AC\u00E4", eightBit, "windows-1252", ""s, "\x80\xE4"s},
      {"missing characters make UTF-16 where the locale reads no UTF-8", u"a\u03A9\U0001F600b", eightBit,
       "windows-1252", "\xFF\xFE"s, "a\0\xA9\x03\x3D\xD8\x00\xDE" "b\0"s},
      {"the file's code page before the locale's", u"\u00E4", latin, "ISO-8859-1", ""s, "\xE4"s},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EncodedText encoded = EncodeFileBytes(c.text, c.format, LocaleCodePages{c.codePage, ""});
    EXPECT_EQ(encoded.mark, c.mark);
    EXPECT_EQ(encoded.body, c.body);
    for (unsigned parts : {2u, 3u, 8u}) {
      const EncodedText inParts =
          EncodeFileBytes(c.text, c.format, LocaleCodePages{c.codePage, ""}, BackwardParts(parts));
      EXPECT_EQ(inParts.mark + inParts.body, c.mark + c.body) << parts << " parts";
      // The format may differ from the one passed in, as when a missing character forces UTF-16.
      // The parts have to agree on that choice, since a file half in one encoding could not be
      // read.
      EXPECT_EQ(inParts.format, encoded.format) << parts << " parts";
    }
  }
}

// Texts encoded in parts, and piece by piece with every cut that splits no
// surrogate pair, give the bytes and the format of the whole.
TEST(EncodeFileBytes, PartsAndPiecesGiveTheBytesOfTheWhole) {
  // The last five are lone surrogates, mostly; even rounds leave them out.
  const std::u16string pieces[] = {
      u"a",      u"Wort",   u"\r\n",   u"\u00E4", u"\u20AC", u"\U0001F600", std::u16string(30, u'x'),
      u"\uFEFF", u"\xD83D", u"\xDE00", u"\xDCE4", u"\xDC41", u"\xDC1F"};
  std::mt19937 random(11);
  const struct {
    FileFormat format;
    LocaleCodePages codePages;
    // States whether PieceEncoder::forFormat is to give an encoder for this pair of format and
    // code pages. Where it is false, only the encoding in parts is compared.
    bool pieceByPiece;
  } formats[] = {
      {FileFormat(false, false, "UTF-8"), {"UTF-8", "windows-1252"}, true},
      {FileFormat(false, true, "UTF-8"), {"UTF-8", "windows-1252"}, true},
      {FileFormat(false, false), {"UTF-8", "windows-1252"}, true},
      {FileFormat(true, false), {"UTF-8", ""}, true},
      {FileFormat(false, false, "UTF-8"), {"UTF-8", ""}, false},
      {FileFormat(false, false, "UTF-8"), {"ISO-8859-1", ""}, false},
      {FileFormat(false, false, "windows-1252"), {"UTF-8", ""}, false},
      {FileFormat(false, true, "windows-1252"), {"ISO-8859-1", ""}, false},
  };
  const TextThreads program{AvailableCores(), RunParts, 1};
  for (int round = 0; round < 30; ++round) {
    std::u16string text;
    // Even rounds draw from the first 8 of the 13 pieces, odd rounds from all. In odd rounds
    // U+D83D may happen to stand before U+DE00, and the two then form the real pair U+1F600.
    const std::size_t kinds = round % 2 == 0 ? std::size(pieces) - 5 : std::size(pieces);
    // n is drawn once, in the loop's initializer, and lies between 20 and 319.
    for (std::size_t i = 0, n = 20 + random() % 300; i < n; ++i) text += pieces[random() % kinds];
    for (const auto& f : formats) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << f.format.codePage << " unicode "
                                      << f.format.unicodeFile);
      const EncodedText whole = EncodeFileBytes(text, f.format, f.codePages);
      for (unsigned parts : {2u, 5u, 16u}) {
        const EncodedText inParts = EncodeFileBytes(text, f.format, f.codePages, BackwardParts(parts));
        EXPECT_TRUE(inParts.mark + inParts.body == whole.mark + whole.body) << parts << " parts";
        EXPECT_EQ(inParts.format, whole.format);
      }
      EXPECT_TRUE(EncodeFileBytes(text, f.format, f.codePages, program).body == whole.body);

      std::optional<PieceEncoder> encoder = PieceEncoder::forFormat(f.format, f.codePages);
      ASSERT_EQ(encoder.has_value(), f.pieceByPiece);
      if (!encoder) continue;
      // Copied before anything is measured, so the two ways to fix the format start from the same
      // state: this copy is settled by one survey of the whole text, the original by measuring
      // piece after piece.
      std::optional<PieceEncoder> settled = encoder;
      settled->settle(TextSurvey(text, BackwardParts(5)));
      EXPECT_EQ(settled->mark(), whole.mark);
      EXPECT_EQ(settled->format(), whole.format);
      // Neighbouring cuts bound a piece. A pair cut in two would look like two lone surrogates and
      // could turn the file into UTF-16, so cuts keep out of pairs.
      const std::vector<std::size_t> cuts = utf8::CutsOutsidePairs(text, 1 + random() % 40);
      // Writing the bound as k + 1 < size avoids the wrap of size - 1 on an empty list.
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        encoder->measure(std::u16string_view(text).substr(cuts[k], cuts[k + 1] - cuts[k]));
      // Mark and format are read only after the last piece is measured, because a late lone
      // surrogate can still change the choice to UTF-16.
      EXPECT_EQ(encoder->mark(), whole.mark);
      EXPECT_EQ(encoder->format(), whole.format);
      const std::size_t size = encoder->measured();
      // write is given no limit, so the buffer must have its full measured size beforehand.
      std::string body(size, '\0');
      char* end = body.data();
      // Writing repeats the same pieces in the same order as measuring, and each call goes on
      // where the one before it stopped.
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        end = encoder->write(std::u16string_view(text).substr(cuts[k], cuts[k + 1] - cuts[k]), end);
      // The end pointer shows that measured() was exact. A size too large would leave NULs at the
      // end of the file, one too small would mean a write past the buffer.
      EXPECT_EQ(end, body.data() + body.size());
      EXPECT_TRUE(body == whole.body);
    }
  }
}

// What the save writes when the file's own format would not read back as
// the text, and the format it reports.
TEST(EncodeFileBytes, NothingBecomesAQuestionMark) {
  struct Case {
    const char* name;
    std::u16string text;
    FileFormat format;
    LocaleCodePages locale;
    // The body alone; the mark is covered by the format and by the read back at the end of the
    // loop.
    std::string bytes;
    // The format reported by the save, which the caller needs for the next save: a windows-1252
    // list that gains U+0142 is UTF-8 from then on.
    FileFormat written;
  };
  const LocaleCodePages german{"UTF-8", "windows-1252"};
  const LocaleCodePages japanese{"UTF-8", "windows-932"};
  const LocaleCodePages latinOne{"ISO-8859-1", ""};
  // Even a text that this code page holds in full may not be written in it. U+00C3 U+00A4 would be
  // the bytes C3 A4, which the German locale reads as UTF-8 for a-umlaut, and a text that starts
  // with FF FE would pass for UTF-16. Both rows therefore expect UTF-8.
  const FileFormat latin(false, false, "windows-1252");
  const Case cases[] = {
      {"legacy code page holds the text", u"M\u00FCller", FileFormat(false, false, "windows-1252"), german,
       "M\xFCller"s, FileFormat(false, false, "windows-1252")},
      {"legacy code page lacks a character", u"M\u00FCller\u0142", FileFormat(false, false, "windows-1252"), german,
       "M\xC3\xBCller\xC5\x82"s, FileFormat(false, false, "UTF-8")},
      {"kept bytes make UTF-16", u"\xDC81\u03A9", FileFormat(false, false, "windows-1250"), german, "\x81\xDC\xA9\x03"s,
       FileFormat(true)},
      {"an 8-bit locale makes UTF-16", u"\u00E4\u0142", FileFormat(false, false, "ISO-8859-1"), latinOne,
       "\xE4\x00\x42\x01"s, FileFormat(true)},
      {"a list from another locale makes UTF-16", u"\u00E4\u0142", FileFormat(false, false, "windows-1251"), latinOne,
       "\xE4\x00\x42\x01"s, FileFormat(true)},
      {"a list from another locale that reads back keeps its code page", u"\u00E4", latin, latinOne, "\xE4"s, latin},
      {"legacy bytes that would read as UTF-8", u"\u00C3\u00A4", latin, german, "\xC3\x83\xC2\xA4"s,
       FileFormat(false, false, "UTF-8")},
      {"legacy ASCII reads the same as UTF-8", u"abc", latin, german, "abc"s, latin},
      {"legacy bytes that would read as UTF-16",
       u"\u00FF\u00FE"
       "a",
       latin, german,
       "\xC3\xBF\xC3\xBE"
       "a"s,
       FileFormat(false, false, "UTF-8")},
      {"a character the code page maps one way only", u"\uF86F", FileFormat(false, false, "windows-932"), japanese,
       "\xEF\xA1\xAF"s, FileFormat(false, false, "UTF-8")},
      {"a lone surrogate in UTF-8 makes UTF-16", u"a\xD800", FileFormat(false, false, "UTF-8"), german, "a\0\x00\xD8"s,
       FileFormat(true)},
      {"nothing read yet: the locale's", u"\u00E4", FileFormat(), german, "\xC3\xA4"s,
       FileFormat(false, false, "UTF-8")},
      {"UTF-16 holds everything", u"\u0142", FileFormat(true, false, "windows-1252"), german, "\x42\x01"s,
       FileFormat(true, false, "windows-1252")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EncodedText encoded = EncodeFileBytes(c.text, c.format, c.locale);
    EXPECT_EQ(encoded.body, c.bytes);
    EXPECT_EQ(encoded.format, c.written);
    // The rule behind the table: whatever format was chosen, the same locale must read the same
    // text back from the bytes.
    EXPECT_EQ(DecodeFileBytes(encoded.mark + encoded.body, c.locale).text, c.text);
  }
}

// A file as UTF-16 writes it: FF FE, then each unit low byte first.
std::string Utf16File(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// A file read with a locale's code pages, something typed or merged at its
// end, saved, and opened again with the same code pages: the bytes and the
// format written, and the text that comes back, which is the text saved.
TEST(EncodeFileBytes, SavedFilesOpenAsTheTextSaved) {
  struct Row {
    const char* name;
    LocaleCodePages locale;
    std::string file;
    // Appended to the decoded text as it stands. It may hold a kept byte such as U+DC82, as a line
    // merged from another file would.
    std::u16string edit;
    std::string written;  // mark and body
    FileFormat format;
    // Spelled out for each row, though it must also equal the text saved, so a wrong decode of the
    // first file cannot hide behind an equally wrong second one.
    std::u16string reopened;
  };
  const LocaleCodePages japanese{"UTF-8", "windows-932"}, chinese{"UTF-8", "windows-936"};
  const LocaleCodePages german{"UTF-8", "windows-1252"}, greek{"UTF-8", "windows-1253"};
  const LocaleCodePages latinOne{"ISO-8859-1", ""}, utf8Alone{"UTF-8", ""};
  const FileFormat utf16(true), utf8(false, false, "UTF-8");
  const FileFormat windows932(false, false, "windows-932");
  // 82 is a lead byte in windows-932, and at the end it has no trail, so it is kept as U+DC82. If
  // 82 A0 were written right behind it, the reader would pair the two 82s and lose the typed
  // character; hence UTF-16 in that row. After CR LF the lone 82 stays alone and windows-932 still
  // serves.
  const std::string bananas = "\x82\xCE\x82\xC8\x82\xC8\r\n\x82"s;  // ばなな, then a lone 82
  const std::u16string bananasText = u"\u3070\u306A\u306A\r\n\xDC82";
  // windows-936 has no trail byte as low as 32 or 36, so 95 and 82 are kept, while the bytes after
  // them read as the digits 2 and 6.
  const std::string fourBytes = "\xD6\xD0\xCE\xC4\x95\x32\x82\x36"s;  // 中文 and GB18030's U+20000
  const std::u16string fourBytesText =
      u"\u4E2D\u6587\xDC95"
      "2\xDC82"
      "6";
  const std::string nippon = "\x93\xFA\x96\x7B\r\nb\x80x"s;  // 日本, b 80 x
  const std::u16string nipponText = u"\u65E5\u672C\r\nb\xDC80x";
  // In UTF-8 the kept D2 would still make the file invalid, and the reader would turn to
  // windows-1253 again and misread the new character. So the row that adds U+0142 expects UTF-16.
  const std::string greekKept = "\xE1\xE2\xD2\r\n"s;  // αβ and D2, which windows-1253 lacks
  const std::u16string greekKeptText = u"\u03B1\u03B2\xDCD2\r\n";
  // clang-format off
  const Row rows[] = {
      {"Shift_JIS with a lone 82 gains a typed wave dash", japanese, bananas, u"\r\n\u301C",
       Utf16File(bananasText + u"\r\n\u301C"), utf16, bananasText + u"\r\n\u301C"},
      {"a kept lead byte would join the character typed after it", japanese, bananas, u"\u3042",
       Utf16File(bananasText + u"\u3042"), utf16, bananasText + u"\u3042"},
      {"a typed character that windows-932 holds", japanese, bananas, u"\r\n\u3042", bananas + "\r\n\x82\xA0",
       windows932, bananasText + u"\r\n\u3042"},
      {"a UTF-8 list gains a merged line with a kept byte", japanese, "\xE3\x81\xB0"s, u"\r\n\xDC82",
       Utf16File(u"\u3070\r\n\xDC82"), utf16, u"\u3070\r\n\xDC82"},
      {"GB18030's four bytes in windows-936 gain a typed a-umlaut", chinese, fourBytes, u"\u00E4",
       Utf16File(fourBytesText + u"\u00E4"), utf16, fourBytesText + u"\u00E4"},
      {"windows-932 with an undecodable 80 gains a typed a-umlaut", japanese, nippon, u"\u00E4",
       Utf16File(nipponText + u"\u00E4"), utf16, nipponText + u"\u00E4"},
      {"a windows-1252 list gains l-stroke on a German UTF-8 locale", german, "M\xFCller\r\n"s, u"\u0142",
       "M\xC3\xBCller\r\n\xC5\x82"s, utf8, u"M\u00FCller\r\n\u0142"},
      {"the same on the German Latin-1 locale", latinOne, "M\xFCller\r\n"s, u"\u0142",
       Utf16File(u"M\u00FCller\r\n\u0142"), utf16, u"M\u00FCller\r\n\u0142"},
      {"a list with a kept byte gains l-stroke", greek, greekKept, u"\u0142", Utf16File(greekKeptText + u"\u0142"),
       utf16, greekKeptText + u"\u0142"},
      {"a Latin-1 locale's list gains the euro sign", latinOne, "K\xE4se"s, u"\u20AC",
       Utf16File(u"K\u00E4se\u20AC"), utf16, u"K\u00E4se\u20AC"},
      {"a text that begins with U+FEFF gets a signature", german, ""s, u"\uFEFF" "a",
       "\xEF\xBB\xBF\xEF\xBB\xBF" "a"s, FileFormat(false, true, "UTF-8"), u"\uFEFF" "a"},
      {"kept bytes that would make a character, no legacy code page", utf8Alone, "\xC3"s, u"\xDCA4",
       Utf16File(u"\xDCC3\xDCA4"), utf16, u"\xDCC3\xDCA4"},
      {"kept bytes that stay kept, no legacy code page", utf8Alone, "K\xE4se"s, u"\xDCE4", "K\xE4se\xE4"s, utf8,
       u"K\xDCE4se\xDCE4"},
      {"a lone surrogate of a UTF-16 file", german, "\xFF\xFE\x00\xD8"s, u"a", "\xFF\xFE\x00\xD8" "a\0"s, utf16,
       u"\xD800" "a"},
      {"unedited Shift_JIS with a lone 82", japanese, bananas, u"", bananas, windows932, bananasText},
      {"unedited GB18030 bytes in windows-936", chinese, fourBytes, u"", fourBytes,
       FileFormat(false, false, "windows-936"), fourBytesText},
      {"unedited windows-932 with an undecodable 80", japanese, nippon, u"", nippon, windows932, nipponText},
      {"unedited windows-1252", german, "M\xFCller\r\n"s, u"", "M\xFCller\r\n"s,
       FileFormat(false, false, "windows-1252"), u"M\u00FCller\r\n"},
      {"unedited windows-1253 with a kept byte", greek, greekKept, u"", greekKept,
       FileFormat(false, false, "windows-1253"), greekKeptText},
      {"unedited Latin-1", latinOne, "K\xE4se"s, u"", "K\xE4se"s, FileFormat(false, false, "ISO-8859-1"),
       u"K\u00E4se"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const LoadedText loaded = DecodeFileBytes(row.file, row.locale);
    const std::u16string text = loaded.text + row.edit;
    // Saves with the format that came from loading, not with a fresh one, so the code page found
    // at reading takes part in the choice.
    const EncodedText saved = EncodeFileBytes(text, loaded.format, row.locale);
    EXPECT_EQ(saved.mark + saved.body, row.written);
    EXPECT_EQ(saved.format, row.format);
    const LoadedText reopened = DecodeFileBytes(saved.mark + saved.body, row.locale);
    EXPECT_EQ(reopened.text, row.reopened);
    EXPECT_EQ(reopened.text, text);
    // The window's and kelvaro-sort's road, where the format has one.
    if (std::optional<PieceEncoder> encoder = PieceEncoder::forFormat(loaded.format, row.locale)) {
      // The whole text is one piece here. It must be measured first: the size of the buffer, the
      // mark and the format all depend on it.
      encoder->measure(text);
      std::string body(encoder->measured(), '\0');
      EXPECT_EQ(encoder->write(text, body.data()), body.data() + body.size());
      EXPECT_EQ(encoder->mark() + body, row.written);
      EXPECT_EQ(encoder->format(), row.format);
    }
  }
}

// Every byte pair, so every lead and trail combination, comes back unchanged.
TEST(EncodeFileBytes, EightBitBytesSurviveDecodeAndEncode) {
  // Single-byte code pages and UTF-8, in which unpaired or malformed bytes are kept as surrogates
  // and must return as the same bytes.
  for (const char* codePage : {"UTF-8", "windows-1252", "ISO-8859-1"}) {
    SCOPED_TRACE(codePage);
    // Long padding takes the word-at-a-time path up to the pair.
    std::string bytes;
    // Starts at 1 because a 00 would end the text at the first pair.
    for (int a = 1; a < 256; ++a) {
      for (int b = 1; b < 256; ++b) {
        // CR and LF are left out since decoding turns either one into CR LF, and the bytes would
        // not come back the same. That leaves 253 values on each side, or 64009 pairs.
        if (a == '\r' || a == '\n' || b == '\r' || b == '\n') continue;
        // Pads of 1 and 10 bytes take turns by the parity of a + b, which shifts the pairs against
        // any word boundary.
        const std::string pad = (a + b) % 2 ? "x" : "0123456789";
        bytes += pad;
        bytes += static_cast<char>(a);
        bytes += static_cast<char>(b);
        bytes += pad;
      }
    }
    const LocaleCodePages exact{codePage, ""};
    const LoadedText loaded = DecodeFileBytes(bytes, exact);
    const EncodedText encoded = EncodeFileBytes(loaded.text, loaded.format, exact);
    EXPECT_TRUE(encoded.mark + encoded.body == bytes);
  }
}

TEST(ConvertLineBreaks, EveryLineEndBecomesCrLf) {
  struct Case {
    // CR LF counts as one break, while LF CR is two, so the middle of CR CR LF must not be taken
    // twice. In contrast to decoding, U+0000 does not stop the conversion: in the last row the LF
    // behind it still gains its CR.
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

TEST(CodePagesOf, UnicodeLocalesReadOldFilesInTheirLanguagesCodePage) {
  struct Case {
    const char* locale;
    // ANSI_X3.4-1968 is glibc's name for the ASCII of the "C" locale. The row expects UTF-8 for
    // it, of which ASCII is a subset.
    const char* codeset;
    const char* charset;
    // For a UTF-8 locale this follows the language: Polish gets windows-1250, German windows-1252.
    const char* legacy;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "UTF-8", "UTF-8", "windows-1252"},
      {"C", "ANSI_X3.4-1968", "UTF-8", "windows-1252"},
      {"C.UTF-8", "UTF-8", "UTF-8", "windows-1252"},
      {"pl_PL.UTF-8", "UTF-8", "UTF-8", "windows-1250"},
      {"de_DE.ISO-8859-1", "ISO-8859-1", "ISO-8859-1", ""},
      {"ru_RU.KOI8-R", "KOI8-R", "KOI8-R", ""},
      {"ja_JP.EUC-JP", "EUC-JP", "EUC-JP", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const LocaleCodePages pages = CodePagesOf(c.locale, c.codeset);
    EXPECT_EQ(pages.charset, c.charset);
    EXPECT_EQ(pages.legacy, c.legacy);
  }
}

TEST(CurrentCodePages, FollowTheLocale) {
  struct Case {
    const char* locale;
    const char* charset;
    const char* legacy;
    bool generated = false;  // made by localedef, so a system may lack it
  };
  const Case cases[] = {{"C", "UTF-8", "windows-1252"},
                        {"POSIX", "UTF-8", "windows-1252"},
                        {"C.UTF-8", "UTF-8", "windows-1252"},
                        {"de_DE.UTF-8", "UTF-8", "windows-1252", true},
                        {"ru_RU.UTF-8", "UTF-8", "windows-1251", true},
                        {"de_DE.ISO-8859-1", "ISO-8859-1", "", true}};
  std::string missing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // setlocale returns null and leaves the locale as it was when the system lacks the one asked
    // for. Reading the code pages then would test the previous row's locale again.
    if (!std::setlocale(LC_CTYPE, c.locale)) {
      // Only rows marked as generated may be absent without a failure; "C", "POSIX" and "C.UTF-8"
      // are expected on the system.
      if (!c.generated) ADD_FAILURE() << "locale missing";
      // Collects the names and goes on, so that one absent locale does not keep the later rows
      // from being checked.
      missing += std::string(missing.empty() ? "" : ", ") + c.locale;
      continue;
    }
    const LocaleCodePages pages = CurrentCodePages();
    EXPECT_EQ(pages.charset, c.charset);
    EXPECT_EQ(pages.legacy, c.legacy);
  }
  // Must come before the skip, which returns from the test and would leave the last locale set for
  // the tests that follow.
  std::setlocale(LC_CTYPE, "C");
  if (!missing.empty()) GTEST_SKIP() << "needs the locale " << missing << " (scripts/install-deps generates it)";
}

// A file as the user's locale reads it, saves it unedited, and saves it
// after a character that the file's code page lacks was typed.
struct LocaleRow {
  // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
  // digits and underscores, as googletest demands.
  const char* name;
  const char* locale;
  std::string bytes;
  std::u16string text;
  const char* codePage;
  std::u16string typed;
  // The whole file, any mark included. It is in UTF-8 or UTF-16, as the typed character is one the
  // file's code page lacks.
  std::string afterTyping;
};

class LocaleFiles : public testing::TestWithParam<LocaleRow> {
 protected:
  // googletest calls this after a skip or a failed check as well, so no row leaves its locale
  // behind.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(LocaleFiles, ReadSavedAndTypedInto) {
  const LocaleRow& row = GetParam();
  if (!std::setlocale(LC_ALL, row.locale))
    GTEST_SKIP() << "needs the locale " << row.locale << " (scripts/install-deps generates it)";
  // Called without code pages, so the locale set above decides how the bytes are read. The calls
  // below rely on the same locale, which must not change in between.
  const LoadedText loaded = DecodeFileBytes(row.bytes);
  EXPECT_EQ(loaded.text, row.text);
  EXPECT_EQ(loaded.format, FileFormat(false, false, row.codePage));
  const EncodedText unedited = EncodeFileBytes(loaded.text, loaded.format);
  // An unedited file has to come back byte for byte, even where it holds duplicates or undefined
  // bytes that its code page cannot map both ways.
  EXPECT_EQ(unedited.mark + unedited.body, row.bytes);
  EXPECT_EQ(unedited.format, loaded.format);
  const EncodedText typed = EncodeFileBytes(loaded.text + row.typed, loaded.format);
  EXPECT_EQ(typed.mark + typed.body, row.afterTyping);
  // Read under the same locale, the new bytes must give the old text plus the typed character.
  // This would fail if kept bytes sent a UTF-8 file back to the legacy code page.
  EXPECT_EQ(DecodeFileBytes(typed.mark + typed.body).text, loaded.text + row.typed);
}

// clang-format off
const LocaleRow kLocaleRows[] = {
    {"windows1252GermanUnderGermanUtf8", "de_DE.UTF-8", "M\xFCller\r\n\xC4pfel"s, u"M\u00FCller\r\n\u00C4pfel",
     "windows-1252", u"\u0142", "M\xC3\xBCller\r\n\xC3\x84pfel\xC5\x82"s},
    {"windows1252GermanUnderC", "C", "M\xFCller\r\n\xC4pfel"s, u"M\u00FCller\r\n\u00C4pfel", "windows-1252",
     u"\u0142", "M\xC3\xBCller\r\n\xC3\x84pfel\xC5\x82"s},
    {"windows1250PolishUnderPolishUtf8", "pl_PL.UTF-8", "\xA3\xF3" "d\x9F"s, u"\u0141\u00F3" "d\u017A",
     "windows-1250", u"\u03A9", "\xC5\x81\xC3\xB3" "d\xC5\xBA\xCE\xA9"s},
    {"windows1251RussianUnderRussianUtf8", "ru_RU.UTF-8", "\xCF\xF0\xE8\xE2\xE5\xF2"s,
     u"\u041F\u0440\u0438\u0432\u0435\u0442", "windows-1251", u"\u00E4",
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xC3\xA4"s},
    {"utf8UnderC", "C", "K\xC3\xA4se"s, u"K\u00E4se", "UTF-8", u"\u0142", "K\xC3\xA4se\xC5\x82"s},
    {"pureAscii", "de_DE.UTF-8", "Abc\r\nZ"s, u"Abc\r\nZ", "UTF-8", u"\u0142", "Abc\r\nZ\xC5\x82"s},
    {"windows1252Undefined81", "de_DE.UTF-8", "a\x81"s, u"a\u0081", "windows-1252", u"\u0142",
     "a\xC2\x81\xC5\x82"s},
    // A character the locale's character set lacks, with kept bytes: UTF-16.
    {"eucJpJisX0212", "ja_JP.EUC-JP", "\x8F\xF3\xB8\xA4\xA2"s, u"\xDC8F\xDCF3\xDCB8\u3042", "EUC-JP",
     u"\U0001F600", "\xFF\xFE\x8F\xDC\xF3\xDC\xB8\xDC\x42\x30\x3D\xD8\x00\xDE"s},
    {"eucJpHalfWidthSigns", "ja_JP.EUC-JP", "\x8E\xE3\x8E\xE4"s, u"\xDC8E\xDCE3\xDC8E\xDCE4", "EUC-JP",
     u"\U0001F600", "\xFF\xFE\x8E\xDC\xE3\xDC\x8E\xDC\xE4\xDC\x3D\xD8\x00\xDE"s},
    {"big5Duplicate", "zh_TW.BIG5", "\xA2\xCC\xA4\x51"s, u"\xDCA2\xDCCC\u5341", "BIG5", u"\U0001F600",
     "\xFF\xFE\xA2\xDC\xCC\xDC\x41\x53\x3D\xD8\x00\xDE"s},
    // In UTF-8 the kept bytes would make the file windows-932 again: UTF-16.
    {"shiftJisUnderJapaneseUtf8", "ja_JP.UTF-8", "\x82\xA0\x87\x90"s, u"\u3042\xDC87\xDC90", "windows-932",
     u"\u0142", "\xFF\xFE\x42\x30\x87\xDC\x90\xDC\x42\x01"s},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, LocaleFiles, testing::ValuesIn(kLocaleRows),
                         [](const testing::TestParamInfo<LocaleRow>& info) { return std::string(info.param.name); });

// An old windows-1252 list sorts under a UTF-8 locale as it does under the
// Latin-1 locale of the same language.
TEST(LocaleFiles, LegacyListSortsAsUnderItsEightBitLocale) {
  // FC and C4 are u-umlaut and A-umlaut in windows-1252 and in Latin-1 alike, so both locales get
  // the same text to sort. As UTF-8 the bytes are invalid, which sends the UTF-8 locale to its
  // legacy code page.
  const std::string bytes = "Abc\r\nApfel\r\nMa\r\nMuller\r\nMz\r\nM\xFCller\r\nZucker\r\n\xC4pfel\r\n";
  std::u16string sorted[2];
  const char* locales[] = {"de_DE.UTF-8", "de_DE.ISO-8859-1"};
  for (int i = 0; i < 2; ++i) {
    if (!std::setlocale(LC_ALL, locales[i])) {
      // The first pass may already have set a locale, and the skip returns at once, so "C" is
      // restored here too.
      std::setlocale(LC_ALL, "C");
      GTEST_SKIP() << "needs the locale " << locales[i] << " (scripts/install-deps generates it)";
    }
    sorted[i] = SortText(DecodeFileBytes(bytes).text, {.order = SortOrder::Ascending});
  }
  std::setlocale(LC_ALL, "C");
  // Sorted by language and not by code unit: U+00C4 is above Z in number, yet the line moves from
  // the end of the list to third place, right after Apfel.
  EXPECT_EQ(sorted[0], u"Abc\r\nApfel\r\n\u00C4pfel\r\nMa\r\nMuller\r\nM\u00FCller\r\nMz\r\nZucker\r\n");
  // Guards against a sort that depends on the locale's character set and not only on its language.
  EXPECT_EQ(sorted[0], sorted[1]);
}

// Names go through both directions. A byte that is not UTF-8 is kept as in file texts, E4 as
// U+DCE4, so a file with such a name can still be opened under its exact bytes.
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
    // The kind decides what the message contains: Load adds the code and the system's text for it,
    // or a general sentence when the code is 0; Create names the file; Write shows neither code
    // nor name.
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
    // The name is passed as UTF-16 and appears in the message as UTF-8, with o-umlaut as C3 B6.
    // The error keeps kind, code and name whether or not the message shows them.
    const FileError error = MakeFileError(c.kind, c.code, u"/tmp/W\u00F6rter");
    EXPECT_STREQ(error.what(), c.message);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.fileName(), u"/tmp/W\u00F6rter");
  }
}

}  // namespace
}  // namespace kelvaro
