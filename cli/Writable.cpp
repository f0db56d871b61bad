// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Writable.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/LineBreaks.h"
#include "base/ThreadPool.h"
#include "base/Utf8.h"
#include "cli/Encodings.h"
#include "cli/Lines.h"
#include "cli/Translate.h"
#include "textfile/CodePage.h"

namespace kelvaro::cli {
namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

// A cut moved off the middle of a surrogate pair.
std::size_t Cut(std::u16string_view text, std::size_t at) { return at > 0 && utf8::PairAt(text, at - 1) ? at + 1 : at; }

// The mask matches U+D800 to U+DFFF, both halves. A true pair is stepped over whole; what remains
// is lone. The index returned counts from the start of text, not from from.
std::size_t FirstLoneSurrogate(std::u16string_view text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const char16_t c = text[i];
    if ((c & 0xF800) != 0xD800) continue;
    if (utf8::PairAt(text, i)) {
      ++i;
      continue;
    }
    return i;
  }
  return kNone;
}

// The encoded bytes are thrown away, as only success or failure matters.
bool Exact(CodePage& page, std::u16string_view text) {
  return page.encode(text, [](std::string_view) {});
}

// The first character that page lacks in a text that holds one: the half
// that holds it, again and again, so the search costs one encoding.
std::size_t FirstLacking(CodePage& page, std::u16string_view text) {
  // Everything before from can be encoded, and the first lacking character lies between from and
  // to.
  std::size_t from = 0, to = text.size();
  while (to - from > 1) {
    // With eight units and the lacking one at index 5, mid is 4, 6 and 5, and the range shrinks to
    // 4-8, 4-6 and 5-6.
    const std::size_t mid = Cut(text, from + (to - from) / 2);
    // For a lone pair Cut moves mid up to to, so the range could not shrink and the loop would not
    // end.
    if (mid >= to) break;  // a surrogate pair
    if (Exact(page, text.substr(from, mid - from)))
      from = mid;
    else
      to = mid;
  }
  return from;
}

std::string CodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

std::optional<Unwritable> FirstUnwritable(std::u16string_view text, const FileFormat& from,
                                          std::string_view fromEncoding, const FileFormat& to) {
  if (from.unicodeFile == to.unicodeFile && (to.unicodeFile || SameEncoding(from.codePage, to.codePage)))
    return std::nullopt;
  // UTF-8 and UTF-16 have a form for every character, so for them the surrogate search alone
  // decides.
  const bool codePage = !to.unicodeFile && !SameEncoding(to.codePage, "UTF-8");
  const unsigned parts = text.size() < (std::size_t{1} << 20) ? 1 : std::min(AvailableCores(), 16u);
  std::vector<std::size_t> found(parts, kNone);
  RunParts(parts, [&](unsigned p) {
    // Both ends go through the same Cut, so neighbouring parts meet exactly and no pair is split
    // between them.
    const std::size_t begin = Cut(text, PartStart(text.size(), parts, p));
    const std::size_t end = Cut(text, PartStart(text.size(), parts, p + 1));
    std::size_t first = begin < end ? FirstLoneSurrogate(text, begin, end) : kNone;
    if (codePage && begin < end) {
      // Each part makes its own converter, so the threads share none.
      CodePage page(to.codePage);
      // Only the text ahead of the first lone surrogate is tried, since a lacking character there
      // comes earlier and replaces it.
      const std::u16string_view before = text.substr(begin, (first == kNone ? end : first) - begin);
      if (!Exact(page, before)) first = begin + FirstLacking(page, before);
    }
    found[p] = first;
  });
  // The parts are in text order, so the first one with a find holds the earliest in the whole
  // text.
  const auto part = std::find_if(found.begin(), found.end(), [](std::size_t at) { return at != kNone; });
  if (part == found.end()) return std::nullopt;
  const std::size_t at = *part;
  const std::string target = to.unicodeFile ? "UTF-16" : to.codePage;
  const char16_t c = text[at];
  std::string what;
  // In an input that is not UTF-16, U+DC82 stands for the byte 82. In a UTF-16 input the same unit
  // is reported as a lone surrogate.
  if (!from.unicodeFile && c >= 0xDC00 && c <= 0xDCFF) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>(c - 0xDC00));
    what = Format(Tr("the byte %s, which is not %s,"), {byte, fromEncoding});
  } else if (utf8::PairAt(text, at)) {
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
    what = CodePoint(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[at + 1] - 0xDC00));
  } else {
    what = (c & 0xF800) == 0xD800 ? Format(Tr("the lone surrogate %s"), {CodePoint(c)}) : CodePoint(c);
  }
  // Counts the lines that end before the one holding at, then adds one.
  return Unwritable{CountLines(text.substr(0, LineStart<kListBreaks>(text, at))) + 1,
                    Format(Tr("%s cannot be written in %s"), {what, target})};
}

}  // namespace kelvaro::cli
