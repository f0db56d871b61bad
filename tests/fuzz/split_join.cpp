// SPDX-License-Identifier: GPL-3.0-or-later
// Splitting a text into a line list and joining it again. For any text:
//  - the list holds exactly the lines of the plain split;
//  - the joined text is those lines, each followed by CR LF, with no other
//    break and no NUL, and splitting it again gives the same lines;
//  - deleting adjacent copies leaves what deleting from the back would, and
//    the distinct text, either way round, is those lines joined;
//  - splitting and joining in any number of parts gives what one part gives;
//  - an index outside the list is refused.

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "lines/LineList.h"
#include "lines/LineSplit.h"
#include "lines/ListError.h"
#include "tests/fuzz/Check.h"
#include "tests/fuzz/FuzzText.h"

namespace {

std::vector<std::u16string> Lines(const kelvaro::LineList& list) {
  std::vector<std::u16string> out;
  for (std::int32_t i = 0; i < list.count(); ++i) {
    out.push_back(list.get(i));
    FUZZ_CHECK(list.line(i) == out.back());
  }
  return out;
}

bool Refused(const kelvaro::LineList& list, std::int32_t index) {
  try {
    list.get(index);
  } catch (const kelvaro::ListError& e) {
    return e.index() == index;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = fuzz::TextOf(data, size);
  const std::vector<std::u16string> plain = fuzz::PlainSplit(text);

  kelvaro::LineList list;
  list.setText(text);
  FUZZ_CHECK(Lines(list) == plain);

  const std::u16string joined = list.text();
  std::vector<std::u16string> back;
  FUZZ_CHECK(fuzz::SplitJoined(joined, back));
  FUZZ_CHECK(back == plain);

  kelvaro::LineList again;
  again.setText(joined);
  FUZZ_CHECK(again.text() == joined);

  FUZZ_CHECK(Refused(list, -1));
  FUZZ_CHECK(Refused(list, list.count()));

  std::vector<std::u16string> unique = plain;
  for (std::size_t i = unique.size(); i-- > 1;) {
    if (unique[i] == unique[i - 1]) unique.erase(unique.begin() + static_cast<std::ptrdiff_t>(i));
  }
  const std::u16string distinct = list.distinctText();
  const std::u16string reversed = list.distinctText(true);
  list.deleteAdjacentCopies();
  FUZZ_CHECK(Lines(list) == unique);
  FUZZ_CHECK(distinct == list.text());
  std::u16string backwards;
  for (std::size_t i = unique.size(); i-- > 0;) backwards += unique[i] + u"\r\n";
  FUZZ_CHECK(reversed == backwards);

  const kelvaro::SplitText one = kelvaro::SplitLines(text, 1);
  for (unsigned parts : {2u, 3u, 8u, 15u}) {
    const kelvaro::SplitText many = kelvaro::SplitLines(text, parts);
    FUZZ_CHECK(many.length == one.length);
    FUZZ_CHECK(many.lines.size() == one.lines.size());
    for (std::size_t i = 0; i < one.lines.size(); ++i)
      FUZZ_CHECK(many.lines[i].offset == one.lines[i].offset && many.lines[i].length == one.lines[i].length);
    const kelvaro::JoinOptions options{.dropCopies = (parts & 1) != 0, .reversed = parts > 4};
    FUZZ_CHECK(kelvaro::JoinLines(text, many.lines, options, parts) == kelvaro::JoinLines(text, one.lines, options, 1));
  }
  return 0;
}
