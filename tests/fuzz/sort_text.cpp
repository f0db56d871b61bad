// SPDX-License-Identifier: GPL-3.0-or-later
// The sort of a text, both directions. For any text:
//  - the ascending result is lines each ending in CR LF, in the line order
//    of the user's collation locale, no two neighbours identical;
//  - its lines are exactly the distinct lines of the input;
//  - the descending result is the ascending one reversed, line for line;
//  - sorting on one thread or on 2, 3, 8 or 15 gives the same text, also
//    when every range, however short, may go to another thread;
//  - a text with a UTF-8 form sorts in UTF-8 to the UTF-8 of the result.

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lines/LineOrder.h"
#include "lines/SortText.h"
#include "tests/fuzz/Check.h"
#include "tests/fuzz/FuzzText.h"
#include "tests/lines/Utf8Of.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kelvaro::LineLocale locale(kelvaro::CurrentCollationLocale());
  const std::u16string text = fuzz::TextOf(data, size);

  const std::u16string up = kelvaro::SortText(text, {.order = kelvaro::SortOrder::Ascending});
  const std::u16string down = kelvaro::SortText(text, {.order = kelvaro::SortOrder::Descending});

  std::vector<std::u16string> ascending, descending;
  FUZZ_CHECK(fuzz::SplitJoined(up, ascending));
  FUZZ_CHECK(fuzz::SplitJoined(down, descending));

  for (std::size_t i = 1; i < ascending.size(); ++i) {
    FUZZ_CHECK(ascending[i - 1] != ascending[i]);
    FUZZ_CHECK(kelvaro::CompareLines(ascending[i - 1], ascending[i], locale) <= 0);
  }

  const std::vector<std::u16string> input = fuzz::PlainSplit(text);
  const std::set<std::u16string> expected(input.begin(), input.end());
  const std::set<std::u16string> got(ascending.begin(), ascending.end());
  FUZZ_CHECK(got == expected);
  FUZZ_CHECK(ascending.size() <= input.size());

  std::reverse(descending.begin(), descending.end());
  FUZZ_CHECK(descending == ascending);

  const std::string& name = locale.name();
  FUZZ_CHECK(kelvaro::SortText(text, {.order = kelvaro::SortOrder::Ascending, .locale = name, .threads = 1}) == up);
  for (unsigned threads : {2u, 3u, 8u, 15u})
    FUZZ_CHECK(kelvaro::SortText(text, {.order = kelvaro::SortOrder::Ascending,
                                        .locale = name,
                                        .threads = kelvaro::SortThreads(threads, 2)}) == up);

  // The lines that writers take instead of the text join to the text.
  for (const auto order : {kelvaro::SortOrder::Ascending, kelvaro::SortOrder::Descending}) {
    const kelvaro::SpannedLines lines =
        kelvaro::SortLines(std::u16string(text), {.order = order, .locale = name, .threads = 1});
    std::u16string joined;
    for (std::size_t i = 0; i < lines.lines.size(); ++i) joined.append(lines.line(i)).append(u"\r\n");
    FUZZ_CHECK(joined == (order == kelvaro::SortOrder::Ascending ? up : down));
  }

  if (const std::optional<std::string> bytes = kelvaro::Utf8Of(text)) {
    FUZZ_CHECK(kelvaro::SortUtf8Text(*bytes, {.order = kelvaro::SortOrder::Ascending}) == kelvaro::Utf8Of(up));
    FUZZ_CHECK(kelvaro::SortUtf8Text(*bytes, {.order = kelvaro::SortOrder::Descending,
                                              .locale = name,
                                              .threads = kelvaro::SortThreads(3, 2)}) == kelvaro::Utf8Of(down));
  }
  return 0;
}
