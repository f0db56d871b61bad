// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/LineSplit.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/lines/TraceText.h"
#include "tests/lines/Utf8Of.h"

namespace kelvaro {
namespace {

// Checks that splitting a text into lines and joining them again gives the same result for any
// tried number of parts, in UTF-16 and in UTF-8. The splitter returns only offsets and lengths, so
// the Texts overloads cut the lines out of the text that was split, and Utf8Lines turns expected
// UTF-16 lines into bytes. Fixed cases pin the rules for breaks first; the random tests then take
// the result on one part as their reference. Joining is checked directly and through
// KeepJoinedLines followed by a plain join.
std::vector<std::u16string> Texts(std::u16string_view text, const SplitText& split) {
  std::vector<std::u16string> out;
  for (const LineSpan& s : split.lines) out.emplace_back(text.substr(s.offset, s.length));
  return out;
}

std::vector<std::string> Texts(std::string_view text, const SplitText& split) {
  std::vector<std::string> out;
  for (const LineSpan& s : split.lines) out.emplace_back(text.substr(s.offset, s.length));
  return out;
}

std::vector<std::string> Utf8Lines(const std::vector<std::u16string>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::u16string& line : lines) out.push_back(*Utf8Of(line));
  return out;
}

// Every cut of the text into parts falls somewhere: inside a CR LF, on a
// NUL, behind the last break.
TEST(LineSplit, AnyNumberOfPartsGivesTheSameLines) {
  using std::u16string_view;
  struct Case {
    u16string_view text;
    std::vector<std::u16string> lines;
  };
  // A break ends a line and opens none after it, so "a\r\n\r\n" has two lines, not three. CR LF is
  // one break but LF CR is two: "\r\r\r\n\n" reads as CR, CR, CR LF, LF and gives four empty
  // lines. The texts with a NUL need an explicit length, as a view made from the bare literal
  // would stop at the NUL.
  const Case cases[] = {
      {u"", {}},
      {u"\r\n", {u""}},
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\r\n\r\n", {u"a", u""}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"a\r\r\nb", {u"a", u"", u"b"}},
      {u"\r\r\r\n\n", {u"", u"", u"", u""}},
      {u"ab\u2028\u2029c\vd\fe", {u"ab", u"", u"c", u"d", u"e"}},
      {u16string_view(u"a\r\nb\0c\r\nd", 9), {u"a", u"b"}},
      {u16string_view(u"a\r\0\nb", 5), {u"a"}},
      {u16string_view(u"\0a\r\n", 4), {}},
      {u"longer line\r\nand more\r\n\r\nthe end", {u"longer line", u"and more", u"", u"the end"}},
  };
  for (const Case& c : cases) {
    // Two more parts than characters, so that some parts must be empty; the empty text runs with 1
    // and 2.
    for (unsigned parts = 1; parts <= c.text.size() + 2; ++parts) {
      SCOPED_TRACE(::testing::Message() << Narrow(c.text) << ", " << parts << " parts");
      const SplitText split = SplitLines(c.text, parts);
      EXPECT_EQ(Texts(c.text, split), c.lines);
      // Without a NUL, find gives npos, the largest value, and the minimum is the size. In
      // "a\r\nb\0c\r\nd" the NUL is at 4, so the length is 4 and "b" still counts as a line.
      EXPECT_EQ(split.length, std::min(c.text.size(), c.text.find(u'\0')));
    }
    // In UTF-8 the lines are the UTF-8 of these, also where a part cuts the
    // three bytes of U+2028 or U+2029.
    const std::string bytes = *Utf8Of(c.text);
    for (unsigned parts = 1; parts <= bytes.size() + 2; ++parts) {
      SCOPED_TRACE(::testing::Message() << Narrow(c.text) << ", UTF-8, " << parts << " parts");
      const SplitText split = SplitLines(std::string_view(bytes), parts);
      EXPECT_EQ(Texts(bytes, split), Utf8Lines(c.lines));
      EXPECT_EQ(split.length, std::min(bytes.size(), bytes.find('\0')));
    }
  }
}

TEST(LineSplit, RandomBreaksAgreeAcrossParts) {
  std::mt19937 rng(11);
  // Eight characters, with CR and LF in it twice: two neighbours form a CR LF once in 16 times on
  // average. The literal's closing NUL has index 8 and is never drawn.
  const char16_t alphabet[] = u"ab\r\n\r\n\f\x2028";
  for (int round = 0; round < 300; ++round) {
    std::u16string text(rng() % 200, u'a');
    for (char16_t& c : text) c = alphabet[rng() % 8];
    const SplitText one = SplitLines(text, 1);
    for (unsigned parts : {2u, 3u, 7u, 15u, 64u}) {
      SCOPED_TRACE(::testing::Message() << Narrow(text) << ", " << parts << " parts");
      const SplitText many = SplitLines(text, parts);
      ASSERT_EQ(Texts(text, many), Texts(text, one));
      ASSERT_EQ(many.length, one.length);
    }
    const std::string bytes = *Utf8Of(text);
    for (unsigned parts : {1u, 2u, 3u, 7u, 15u, 64u}) {
      SCOPED_TRACE(::testing::Message() << Narrow(text) << ", UTF-8, " << parts << " parts");
      ASSERT_EQ(Texts(bytes, SplitLines(std::string_view(bytes), parts)), Utf8Lines(Texts(text, one)));
    }
  }
}

TEST(LineSplit, JoinDropsCopiesAndReversesOnAnyNumberOfParts) {
  const std::u16string text = u"x\r\nx\r\ny\r\nx\r\nz\r\nz\r\n";
  const SplitText split = SplitLines(text, 1);
  struct Case {
    JoinOptions options;
    std::u16string_view joined;
  };
  // Only neighbouring copies fall together: x x y x z z becomes x y x z, where the second x stays
  // because y stands between.
  const Case cases[] = {
      {{}, u"x\r\nx\r\ny\r\nx\r\nz\r\nz\r\n"},
      {{.dropCopies = true}, u"x\r\ny\r\nx\r\nz\r\n"},
      {{.reversed = true}, u"z\r\nz\r\nx\r\ny\r\nx\r\nx\r\n"},
      {{.dropCopies = true, .reversed = true}, u"z\r\nx\r\ny\r\nx\r\n"},
  };
  for (const Case& c : cases) {
    for (unsigned parts = 1; parts <= 8; ++parts) {
      SCOPED_TRACE(::testing::Message() << Narrow(c.joined) << ", " << parts << " parts");
      EXPECT_EQ(JoinLines(text, split.lines, c.options, parts), c.joined);
      // Keeping the lines that would be joined, and joining them plainly.
      std::vector<LineSpan> kept = split.lines;
      // Changes the list in place, hence the copy for each run. The plain join after it neither
      // drops nor reverses, so kept must already hold the final lines in their final order.
      KeepJoinedLines(text, kept, c.options, parts);
      EXPECT_EQ(JoinLines(text, kept, {}, 1), c.joined);
      // The same lines in UTF-8.
      const std::string bytes = *Utf8Of(text);
      // Split anew, because spans of the UTF-8 text count bytes and not UTF-16 units.
      EXPECT_EQ(JoinLines(std::string_view(bytes), SplitLines(std::string_view(bytes), 1).lines, c.options, parts),
                *Utf8Of(c.joined));
    }
  }
  EXPECT_EQ(JoinLines(u"", {}, {.dropCopies = true, .reversed = true}, 4), u"");
  std::vector<LineSpan> none;
  KeepJoinedLines(u"", none, {.dropCopies = true, .reversed = true}, 4);
  EXPECT_TRUE(none.empty());
}

// Runs of copies across part boundaries, odd and even counts, 1..16 parts.
TEST(LineSplit, KeptLinesAreTheJoinedLinesOnAnyNumberOfParts) {
  std::mt19937 random(5);
  // Up to 199 lines of one letter out of three, so about a third of the neighbours are copies; a
  // round may also have no line.
  for (int round = 0; round < 30; ++round) {
    std::u16string text;
    for (std::size_t i = 0, n = random() % 200; i < n; ++i)
      text += std::u16string(1, static_cast<char16_t>(u'a' + random() % 3)) + u"\r\n";
    const SplitText split = SplitLines(text, 1);
    for (const JoinOptions options : {JoinOptions{.dropCopies = true}, JoinOptions{.reversed = true},
                                      JoinOptions{.dropCopies = true, .reversed = true}}) {
      for (unsigned parts = 1; parts <= 16; ++parts) {
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << parts << " parts");
        std::vector<LineSpan> kept = split.lines;
        KeepJoinedLines(text, kept, options, parts);
        // Both joins run on one part, which leaves KeepJoinedLines as the only step that varies
        // with parts.
        EXPECT_EQ(JoinLines(text, kept, {}, 1), JoinLines(text, split.lines, options, 1));
      }
    }
  }
}

}  // namespace
}  // namespace kelvaro
