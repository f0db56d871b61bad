#include "lines/LineOrder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "lines/WideStringList.h"

#include "tests/lines/TraceText.h"

namespace kelvaro {
namespace {

TEST(LineOrder, CollationLocaleOfAPosixName) {
  struct Case {
    const char* posix;
    const char* icu;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "de_DE"}, {"de_DE.utf8@euro", "de_DE"}, {"sv_SE@collation", "sv_SE"},
      {"C", ""},                {"POSIX", ""},                {"C.UTF-8", ""},
      {"", ""},                 {"en_US", "en_US"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posix);
    EXPECT_EQ(IcuCollationLocale(c.posix), c.icu);
  }
}

TEST(LineOrder, ListTakesTheCollationLocaleOfTheProcess) {
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  EXPECT_EQ(TWideStringList().Locale().name(), "de_DE");
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(TWideStringList().Locale().name(), "");
}

TEST(LineOrder, ThePlatformFamilyChoosesTheRoad) {
  EXPECT_EQ(LineComparisonFor(kPlatformNT), &CompareLinesNT);
  EXPECT_EQ(LineComparisonFor(kPlatform9x), &CompareLines9x);
  EXPECT_EQ(LineComparisonFor(kPlatformWin32s), &CompareLines9x);
  EXPECT_EQ(ProgramLineComparison(), &CompareLinesNT);
}

// What a user sees of the order, on both roads.
TEST(LineOrder, CollationFacts) {
  struct Case {
    std::u16string_view a, b;
    int expected;
  };
  const Case cases[] = {
      {u"a", u"b", -1},
      {u"b", u"a", 1},
      {u"Apfel", u"apfel", 0},  // case ignored
      {u"STRASSE", u"strasse", 0},
      {u"\x00e4", u"a", 1},  // accents count, but ä stays beside a
      {u"\x00e4", u"b", -1},
      {u"\x00c4pfel", u"apfel", 1},
      {u"\x00e4pfel", u"Apfelsine", -1},
      {u"co-op", u"coop", -1},  // hyphenated form beside the plain one
      {u"co-op", u"Coop", -1},
      {u"co-op", u"coo", 1},
      {u"co-op", u"cooper", -1},
      {u"coop", u"co-op", 1},
      {u"o'clock", u"oclock", -1},
      {u"o'clock", u"ocm", -1},
      {u"", u"a", -1},  // empty lines first
      {u"", u"1", -1},
      {u"", u"\x00c4", -1},
      {u"", u"", 0},
      {u"1", u"a", -1},
  };
  const LineLocale de("de_DE.UTF-8");
  for (LineComparison road : {&CompareLinesNT, &CompareLines9x}) {
    for (const Case& c : cases) {
      std::string trace = Narrow(c.a);
      trace += " vs ";
      trace += Narrow(c.b);
      trace += road == &CompareLinesNT ? " (NT)" : " (9x)";
      SCOPED_TRACE(trace);
      EXPECT_EQ(road(c.a, c.b, de), c.expected);
    }
  }
}

TEST(LineOrder, NinetyFiveRoadSeesTheCodePage) {
  struct Case {
    const char* locale;
    std::u16string_view a, b;
    int expected;
  };
  const Case cases[] = {
      // Cyrillic is not in windows-1252: it becomes '?'.
      {"de_DE.UTF-8", u"\x0436", u"?", 0},
      {"de_DE.UTF-8", u"\x0436", u"\x0444", 0},
      {"ru_RU.UTF-8", u"\x0436", u"\x0444", -1},
      // A double-byte line that does not fit its buffer compares as empty.
      {"ja_JP.UTF-8", u"\x65e5\x672c", u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const LineLocale locale(c.locale);
    EXPECT_EQ(CompareLines9x(c.a, c.b, locale), c.expected);
  }
  EXPECT_EQ(CompareLinesNT(u"\x0436", u"\x0444", LineLocale("de_DE.UTF-8")), -1);
}

std::vector<std::u16string> Sorted(TWideStringList& list, std::u16string_view text,
                                   unsigned threads) {
  list.SetText(text);
  list.Sort(threads);
  std::vector<std::u16string> out;
  for (std::int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

// The sort by collation keys must take exactly the steps of the sort that
// asks the collator for every comparison.
TEST(LineOrder, SortByKeysTakesTheStepsOfTheCollatorSort) {
  const LineComparison byCollator = [](std::u16string_view a, std::u16string_view b,
                                       const LineLocale& l) { return CompareLinesNT(a, b, l); };
  std::u16string alphabet = u"aAbB\x00e4\x00c4-' 1e\x00e9\x00df";
  alphabet += u'\xd800';  // lone surrogates too
  alphabet += u'\xdc00';
  std::mt19937 rng(5);
  struct Case {
    int lists, lines, maxLength;
    unsigned threads;
  };
  const Case cases[] = {{400, 60, 4, 1}, {100, 300, 12, 1}, {2, 30000, 14, 4}};
  for (const Case& c : cases) {
    for (int round = 0; round < c.lists; ++round) {
      std::u16string text;
      for (int i = 0; i < c.lines; ++i) {
        const int len = static_cast<int>(rng() % static_cast<unsigned>(c.maxLength + 1));
        for (int k = 0; k < len; ++k) text += alphabet[rng() % alphabet.size()];
        text += u"\r\n";
      }
      SCOPED_TRACE(Narrow(text));
      TWideStringList fast("de_DE.UTF-8"), plain("de_DE.UTF-8", byCollator);
      ASSERT_EQ(Sorted(fast, text, c.threads), Sorted(plain, text, 1));
    }
  }
}

}  // namespace
}  // namespace kelvaro
