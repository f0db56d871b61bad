// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/LineOrder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "lines/LineList.h"
#include "tests/lines/TraceText.h"

namespace kelvaro {
namespace {

// Checks the order of lines from the locale name up to the whole sort. A POSIX locale name is
// turned into a collation locale, a list without a given locale takes that of the process, and
// pairs of lines are compared under German rules. The last test sorts random texts twice, through
// the list and through a quicksort that calls the comparison directly, and expects the same
// sequence.
TEST(LineOrder, CollationLocaleOfAPosixName) {
  struct Case {
    const char* posix;
    const char* icu;
  };
  // The name is cut at the first "." or "@". C and POSIX, with or without a charset, give the
  // empty name, as the empty name itself does.
  const Case cases[] = {
      {"de_DE.UTF-8", "de_DE"},
      {"de_DE.utf8@euro", "de_DE"},
      {"sv_SE@collation", "sv_SE"},
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"", ""},
      {"en_US", "en_US"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posix);
    EXPECT_EQ(IcuCollationLocale(c.posix), c.icu);
  }
}

TEST(LineOrder, ListTakesTheCollationLocaleOfTheProcess) {
  // setlocale returns null and changes nothing when the locale is not installed, so the test is
  // skipped before any list is made.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  EXPECT_EQ(LineList().locale().name(), "de_DE");
  std::setlocale(LC_ALL, "C");
  // A new list is made after the switch, since the locale is read when a list is constructed
  // without one.
  EXPECT_EQ(LineList().locale().name(), "");
}

// What a user sees of the order.
TEST(LineOrder, CollationFacts) {
  struct Case {
    std::u16string_view a, b;
    int expected;
  };
  // Accents and hyphens decide only between lines whose letters are otherwise the same: "äpfel"
  // comes after "apfel" but before "Apfelsine", and "co-op" falls between "coo" and "coop". The
  // results must be exactly -1, 0 or 1, not just have the right sign.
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
      {u"\x0436", u"\x0444", -1},  // other scripts keep their own order
  };
  const LineLocale de("de_DE.UTF-8");
  for (const Case& c : cases) {
    std::string trace = Narrow(c.a);
    trace += " vs ";
    trace += Narrow(c.b);
    SCOPED_TRACE(trace);
    EXPECT_EQ(CompareLines(c.a, c.b, de), c.expected);
  }
}

std::vector<std::u16string> Sorted(LineList& list, std::u16string_view text, unsigned threads) {
  list.setText(text);
  list.sort(threads);
  std::vector<std::u16string> out;
  out.reserve(static_cast<std::size_t>(list.count()));
  for (std::int32_t i = 0; i < list.count(); ++i) out.push_back(list.get(i));
  return out;
}

// The list's quicksort asking the collator for every comparison.
std::vector<std::u16string> SortedByCollator(std::u16string_view text, const LineLocale& locale) {
  std::vector<std::u16string> lines;
  // Each line must end in CR LF. Without one, find returns npos and end + 2 wraps round to 1, so
  // the loop would not move on past the last line.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find(u"\r\n", at);
    lines.emplace_back(text.substr(at, end - at));
    at = end + 2;
  }
  QuickSort(lines.data(), static_cast<std::int64_t>(lines.size()),
            [&](const std::u16string& a, const std::u16string& b) { return CompareLines(a, b, locale); });
  return lines;
}

// The sort by collation keys must take exactly the steps of the sort that
// asks the collator for every comparison.
TEST(LineOrder, SortByKeysTakesTheStepsOfTheCollatorSort) {
  // Few characters, many of them close in the order, so that equal and nearly equal lines are
  // frequent.
  std::u16string alphabet = u"aAbB\x00e4\x00c4-' 1e\x00e9\x00df";
  alphabet += u'\xd800';  // lone surrogates too
  alphabet += u'\xdc00';
  // A fixed seed, with plain remainders instead of a library distribution, gives the same texts on
  // every run and platform.
  std::mt19937 rng(5);
  struct Case {
    int lists, lines, maxLength;
    unsigned threads;
  };
  const Case cases[] = {{400, 60, 4, 1}, {100, 300, 12, 1}, {2, 30000, 14, 4}, {1, 30000, 14, 15}};
  for (const Case& c : cases) {
    for (int round = 0; round < c.lists; ++round) {
      std::u16string text;
      for (int i = 0; i < c.lines; ++i) {
        // Lengths run from 0 to maxLength, so empty lines occur too.
        const int len = static_cast<int>(rng() % static_cast<unsigned>(c.maxLength + 1));
        for (int k = 0; k < len; ++k) text += alphabet[rng() % alphabet.size()];
        text += u"\r\n";
      }
      SCOPED_TRACE(Narrow(text));
      LineList fast("de_DE.UTF-8");
      // Lines such as "a" and "A" compare equal but differ as strings, so this also checks the
      // order in which equal lines are left.
      ASSERT_EQ(Sorted(fast, text, c.threads), SortedByCollator(text, fast.locale()));
    }
  }
}

}  // namespace
}  // namespace kelvaro
