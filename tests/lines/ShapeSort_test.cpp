// SPDX-License-Identifier: GPL-3.0-or-later
// The exact steps on the orders users paste: a sorted list twice, two sorted
// lists one after the other, a list and its capitalised copy, an organ pipe.
// Each of them costs the quicksort about n^2 / 4 comparisons; up to 20,000
// lines the result must still be that of the literal sort.
#include <unicode/ucol.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lines/LineList.h"
#include "lines/LineOrder.h"
#include "tests/lines/LiteralSort.h"

namespace kelvaro {
namespace {

// The word sort from ICU's keys, computed here on their own: the key of the
// line without U+002D and U+0027, then the key of the line.
struct Keyed {
  std::string stripped, whole;
  int line;
};

std::string KeyOf(const UCollator* c, const std::u16string& s) {
  std::string key(16, '\0');
  for (;;) {
    const int32_t n = ucol_getSortKey(c, s.data(), static_cast<int32_t>(s.size()),
                                      reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (n <= static_cast<int32_t>(key.size())) {
      key.resize(static_cast<std::size_t>(n));
      return key;
    }
    key.resize(static_cast<std::size_t>(n));
  }
}

int CompareKeyed(const Keyed& a, const Keyed& b) {
  // char_traits<char> compares as unsigned char, as the keys order.
  const int r = a.stripped.compare(b.stripped);
  if (r != 0) return r < 0 ? -1 : 1;
  const int s = a.whole.compare(b.whole);
  return s < 0 ? -1 : s > 0 ? 1 : 0;
}

std::vector<std::u16string> LiteralResult(const std::vector<std::u16string>& lines, const LineLocale& locale) {
  std::vector<Keyed> keyed;
  keyed.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::u16string stripped;
    for (char16_t ch : lines[i])
      if (!IsWordSortMark(ch)) stripped += ch;
    keyed.push_back({KeyOf(locale.collator(), stripped), KeyOf(locale.collator(), lines[i]), static_cast<int>(i)});
  }
  LiteralSort(keyed, CompareKeyed);
  std::vector<std::u16string> out;
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(lines[static_cast<std::size_t>(k.line)]);
  return out;
}

std::u16string Word(int i, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "w%0*d", digits, i);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s;
}

// n lines in the shape; the words are in the line order already.
std::vector<std::u16string> Shaped(const std::string& shape, int n) {
  const int half = n / 2, digits = n <= 200 ? 3 : 5;
  std::vector<std::u16string> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < half; ++i) v.push_back(Word(shape == "merged" ? 2 * i : i, digits));
  for (int i = 0; i < n - half; ++i) {
    if (shape == "pasted twice") v.push_back(Word(i, digits));
    if (shape == "merged") v.push_back(Word(2 * i + 1, digits));
    if (shape == "capitalised copy") v.push_back(Upper(Word(i, digits)));
    if (shape == "organ pipe") v.push_back(Word(n - half - 1 - i, digits));
  }
  return v;
}

std::u16string Joined(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const std::u16string& line : lines) text += line + u"\r\n";
  return text;
}

TEST(ShapeSort, UsersShapesTakeTheExactSteps) {
  struct Case {
    const char* shape;
    int n;
  };
  std::vector<Case> cases;
  for (const char* shape : {"pasted twice", "merged", "capitalised copy", "organ pipe"})
    for (int n : {108, 146, 1000, 20000}) cases.push_back({shape, n});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.shape << ", " << c.n << " lines");
    const std::vector<std::u16string> input = Shaped(c.shape, c.n);
    LineList list("de_DE.UTF-8");
    list.setText(Joined(input));
    const QuickSortResult r = list.sort();
    EXPECT_FALSE(r.budgetExceeded);
    ASSERT_EQ(list.text(), Joined(LiteralResult(input, list.locale())));
  }
}

// The literal sort on the keys agrees with the one that asks CompareLines,
// and a list followed by its capitals comes out capital first.
TEST(ShapeSort, TheKeysReferenceIsTheLineOrder) {
  const LineLocale de("de_DE.UTF-8");
  for (const char* shape : {"pasted twice", "merged", "capitalised copy", "organ pipe"}) {
    SCOPED_TRACE(shape);
    std::vector<std::u16string> byLines = Shaped(shape, 108);
    LiteralSort(byLines, [&](const std::u16string& a, const std::u16string& b) { return CompareLines(a, b, de); });
    EXPECT_EQ(LiteralResult(Shaped(shape, 108), de), byLines);
  }
  const std::vector<std::u16string> copy = LiteralResult(Shaped("capitalised copy", 108), de);
  EXPECT_EQ(std::vector<std::u16string>(copy.begin(), copy.begin() + 4),
            (std::vector<std::u16string>{u"W000", u"w000", u"W001", u"w001"}));
}

}  // namespace
}  // namespace kelvaro
