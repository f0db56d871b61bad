// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/LineBreaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {
namespace {

struct Membership {
  char32_t c;
  std::string utf8;
  bool load, paste, list;
};

// Python's str.splitlines also breaks at NEL and U+001C..U+001E; none of
// the program's sets does, and U+2028 is the one break that reading a file
// and pasting treat differently.
const Membership kCharacters[] = {
    {U'\n', "\n", true, true, true},
    {U'\r', "\r", true, true, true},
    {U'\v', "\v", false, false, true},
    {U'\f', "\f", false, false, true},
    {U'\u2028', "\xE2\x80\xA8", true, false, true},
    {U'\u2029', "\xE2\x80\xA9", false, false, true},
    {U'\u0085', "\xC2\x85", false, false, false},
    {U'\u001C', "\x1C", false, false, false},
    {U'\u001D', "\x1D", false, false, false},
    {U'\u001E', "\x1E", false, false, false},
    {U'\t', "\t", false, false, false},
    {U'\u000E', "\x0E", false, false, false},
    {U'\0', std::string(1, '\0'), false, false, false},
};

TEST(BreakSets, WhatEachSetEnds) {
  for (const Membership& row : kCharacters) {
    SCOPED_TRACE(static_cast<unsigned>(row.c));
    const auto unit = static_cast<char16_t>(row.c);
    EXPECT_EQ(IsBreak<kLoadBreaks>(unit), row.load);
    EXPECT_EQ(IsBreak<kPasteBreaks>(unit), row.paste);
    EXPECT_EQ(IsBreak<kListBreaks>(unit), row.list);
    EXPECT_EQ(IsBreak<kListBreaks>(row.c), row.list);
    // In UTF-8 behind other text, at its last byte and nowhere before it.
    const std::string bytes = "ab" + row.utf8;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool last = i + 1 == bytes.size();
      EXPECT_EQ(EndsBreak<kLoadBreaks>(bytes, i), last && row.load) << "byte " << i;
      EXPECT_EQ(EndsBreak<kPasteBreaks>(bytes, i), last && row.paste) << "byte " << i;
      EXPECT_EQ(EndsBreak<kListBreaks>(bytes, i), last && row.list) << "byte " << i;
    }
    // Without its lead byte the rest of a sequence ends nothing.
    for (std::size_t from = 1; from < row.utf8.size(); ++from) {
      const std::string tail = row.utf8.substr(from);
      EXPECT_FALSE(EndsBreak<kListBreaks>(tail, tail.size() - 1)) << "from byte " << from;
    }
  }
  // Every other code unit, the neighbours of the breaks included, ends no line.
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    bool listed = false;
    for (const Membership& row : kCharacters) listed |= row.c == c;
    if (listed) continue;
    const auto unit = static_cast<char16_t>(c);
    ASSERT_FALSE(IsBreak<kLoadBreaks>(unit) || IsBreak<kPasteBreaks>(unit) || IsBreak<kListBreaks>(unit))
        << static_cast<unsigned>(c);
  }
}

// One text in both encodings, holding every break and a NEL.
const std::u16string kText = u"a\rb\nc\r\nd\ve\ff\u2028g\u2029h\u0085i\r";
const std::string kBytes = "a\rb\nc\r\nd\ve\ff\xE2\x80\xA8g\xE2\x80\xA9h\xC2\x85i\r";

TEST(CountBreaks, SameInUtf16AndUtf8AndWhereverTheRangesAreCut) {
  struct Case {
    const char* name;
    std::size_t (*utf16)(std::u16string_view, std::size_t, std::size_t);
    std::size_t (*utf8)(std::string_view, std::size_t, std::size_t);
    std::size_t breaks;
  };
  const Case cases[] = {
      {"load", CountBreaks<kLoadBreaks, char16_t>, CountBreaks<kLoadBreaks, char>, 5},
      {"paste", CountBreaks<kPasteBreaks, char16_t>, CountBreaks<kPasteBreaks, char>, 4},
      {"list", CountBreaks<kListBreaks, char16_t>, CountBreaks<kListBreaks, char>, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.utf16(kText, 0, kText.size()), c.breaks);
    EXPECT_EQ(c.utf8(kBytes, 0, kBytes.size()), c.breaks);
    // A CR LF or a sequence cut between two ranges still counts once.
    for (std::size_t cut = 0; cut <= kText.size(); ++cut)
      EXPECT_EQ(c.utf16(kText, 0, cut) + c.utf16(kText, cut, kText.size()), c.breaks) << "cut " << cut;
    for (std::size_t cut = 0; cut <= kBytes.size(); ++cut)
      EXPECT_EQ(c.utf8(kBytes, 0, cut) + c.utf8(kBytes, cut, kBytes.size()), c.breaks) << "cut " << cut;
  }
}

// The lines are those of Python's str.splitlines, but for the NEL, which
// Python breaks at and the list does not.
TEST(LineScanner, WalksTheLinesOfTheList) {
  const std::u16string text = u"a\rb\nc\r\nd\ve\ff\u2028g\u2029h\u0085i\r";
  const std::vector<std::u16string_view> expected = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h\u0085i"};
  const std::u16string_view t = text;
  std::vector<std::u16string_view> lines;
  std::vector<std::size_t> starts;
  for (std::size_t p = 0; p < t.size();) {
    const std::size_t end = LineEnd<kListBreaks>(t, p);
    starts.push_back(p);
    lines.push_back(t.substr(p, end - p));
    EXPECT_EQ(LineStart<kListBreaks>(t, end), p);
    if (end == t.size()) break;
    p = AfterBreak<kListBreaks>(t, end);
  }
  EXPECT_EQ(lines, expected);
  for (std::size_t p = 0; p < t.size(); ++p) {
    const bool start = std::find(starts.begin(), starts.end(), p) != starts.end();
    EXPECT_EQ(IsLineStart<kListBreaks>(t, p), start) << "at " << p;  // never between CR and LF
  }
  for (std::size_t k = 1; k < starts.size(); ++k) EXPECT_EQ(LineBefore<kListBreaks>(t, starts[k]), lines[k - 1]);
  EXPECT_EQ(LineBefore<kListBreaks>(t, t.size()), lines.back());
}

TEST(WithCrLf, EveryBreakOfTheSetBecomesCrLf) {
  struct Case {
    std::u16string text;
    std::u16string load;
    std::u16string paste;
  };
  const Case cases[] = {
      {u"a\nb\rc\r\nd", u"a\r\nb\r\nc\r\nd", u"a\r\nb\r\nc\r\nd"},
      {u"\r\r\n\n\n\r", u"\r\n\r\n\r\n\r\n\r\n", u"\r\n\r\n\r\n\r\n\r\n"},
      {u"a\u2028b\u2029c", u"a\r\nb\u2029c", u"a\u2028b\u2029c"},
      {u"\v\f\u0085\t", u"\v\f\u0085\t", u"\v\f\u0085\t"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.load));
    EXPECT_EQ(WithCrLf<kLoadBreaks>(c.text), c.load);
    EXPECT_EQ(WithCrLf<kPasteBreaks>(c.text), c.paste);
  }
}

}  // namespace
}  // namespace kelvaro
