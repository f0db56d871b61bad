// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Check.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/LineBreaks.h"
#include "base/ThreadPool.h"
#include "cli/Lines.h"
#include "cli/ReportForm.h"
#include "lines/LineOrder.h"
#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"

namespace kelvaro::cli {
namespace {

// The last line of a text, if it has one.
std::optional<std::u16string_view> LastLine(std::u16string_view t) {
  // An empty piece has no last line; take then keeps the line it remembered from earlier.
  if (t.empty()) return std::nullopt;
  // A closing break does not open another, empty line: "a\r\nb\r\n" gives "b", and so does
  // "a\r\nb".
  if (IsBreak<kListBreaks>(t.back())) return LineBefore<kListBreaks>(t, t.size());
  return t.substr(LineStart<kListBreaks>(t, t.size()));
}

using Locales = std::vector<std::unique_ptr<LineLocale>>;
// From this many units on a text is checked in parts, on this many threads at most.
constexpr std::size_t kPartedCheck = std::size_t{1} << 16;
constexpr unsigned kCheckThreads = 4;

struct Found {
  std::size_t at;  // where the offending line starts
  Offence::Kind kind;
};

// The first offence among the lines that start in [from, to), each compared
// with the line before it (before, for the first, when there is one).
std::optional<Found> Scan(std::u16string_view t, std::size_t from, std::size_t to,
                          std::optional<std::u16string_view> before, SortOrder order, EqualLines equal,
                          const LineLocale& locale) {
  std::size_t p = from;
  while (p < to) {
    const std::size_t q = LineEnd<kListBreaks>(t, p);
    const std::u16string_view line = t.substr(p, q - p);
    if (before) {
      // Tested ahead of the collator and whatever equal says, so identical neighbours are reported
      // as a duplicate in either mode.
      if (*before == line) return Found{p, Offence::kDuplicate};
      // -2, a comparison the collator could not make, counts as sorting before.
      const int c = equal == EqualLines::ByCodeUnits ? CompareLinesTotally(*before, line, locale)
                                                     : CompareLines(*before, line, locale);
      // A result of 0 passes in both directions, so lines that differ but compare equal are no
      // offence.
      if (order == SortOrder::Ascending ? c > 0 : c < 0) return Found{p, Offence::kDisorder};
    }
    before = line;
    // A last line without a break ends the scan here, as there is no break left to step over.
    if (q == t.size()) break;
    p = AfterBreak<kListBreaks>(t, q);
  }
  return std::nullopt;
}

// A collator for each part, made once: opening one costs more than a piece's comparisons.
const LineLocale& LocaleOf(Locales& locales, unsigned part, const std::string& name) {
  // Each part uses only its own slot, so threads can fill the slots without a lock.
  if (!locales[part]) locales[part] = std::make_unique<LineLocale>(name);
  return *locales[part];
}

std::optional<Found> CheckText(std::u16string_view t, std::optional<std::u16string_view> before, SortOrder order,
                               EqualLines equal, const std::string& localeName, unsigned threads, Locales& locales) {
  // The size threshold applies only when threads is 0; a count given by the caller is used even
  // for a short text.
  if (threads == 0) threads = t.size() < kPartedCheck ? 1 : std::min(AvailableCores(), kCheckThreads);
  // Grown before any part runs, because a resize would move the slots under the threads. It never
  // shrinks, so collators last from piece to piece.
  if (locales.size() < threads) locales.resize(threads);
  if (threads == 1) return Scan(t, 0, t.size(), before, order, equal, LocaleOf(locales, 0, localeName));
  // Parts that begin at line starts; each also compares its first line with
  // the line before it.
  std::vector<std::size_t> starts;
  for (unsigned k = 0; k <= threads; ++k) {
    std::size_t p = PartStart(t.size(), threads, k);
    while (p < t.size() && !IsLineStart<kListBreaks>(t, p)) ++p;
    // A line longer than a part pushes several starts to the same place; the parts between them
    // are empty and are skipped below.
    starts.push_back(std::max(p, starts.empty() ? 0 : starts.back()));
  }
  std::vector<std::optional<Found>> found(threads);
  RunParts(threads, [&](unsigned k) {
    const std::size_t from = starts[k], to = starts[k + 1];
    if (from < to)
      found[k] = Scan(t, from, to, from == 0 ? before : LineBefore<kListBreaks>(t, from), order, equal,
                      LocaleOf(locales, k, localeName));
  });
  // Parts follow the text's order, so the first one with a find holds the earliest offence,
  // whichever thread finished first.
  for (const std::optional<Found>& f : found)
    if (f) return f;
  return std::nullopt;
}

std::string CodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(c));
  return text;
}

}  // namespace

std::string LineForMessage(std::u16string_view line, bool utf8, const std::string& charset) {
  std::string out;
  const FileFormat page(false, false, charset);
  for (std::size_t i = 0; i < line.size();) {
    char32_t c = line[i];
    std::size_t units = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] < 0xE000) {
      // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in hex.
      c = 0x10000 + ((c - 0xD800) << 10) + (line[i + 1] - 0xDC00);
      units = 2;
    }
    // Must precede the surrogate test below, which covers this range too: DCE9 is shown as <xE9>,
    // not as <U+DCE9>.
    if (c >= 0xDC80 && c <= 0xDCFF) {
      char text[8];
      std::snprintf(text, sizeof text, "<x%02X>", static_cast<unsigned>(c - 0xDC00));
      out += text;
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c < 0xE000)) {
      out += CodePoint(c);
    } else if (c < 0x7F || utf8) {
      detail::AppendUtf8(out, static_cast<UChar32>(c));
    } else {
      const std::string bytes = CodePageBytes(line.substr(i, units), page);
      // A real question mark took the ASCII branch above, so "?" here means that the character set
      // lacks the character.
      out += bytes == "?" ? CodePoint(c) : bytes;
    }
    i += units;
  }
  return out;
}

OrderCheck::OrderCheck(SortOrder order, EqualLines equal, unsigned threads)
    : order_(order), equal_(equal), threads_(threads) {
  // A null locale only queries the setting. The result is copied because a later setlocale may
  // overwrite it.
  const char* collate = std::setlocale(LC_COLLATE, nullptr);
  localeName_ = collate != nullptr ? collate : "";
}

void OrderCheck::nextInput() {
  // The first call leaves the index at 0. before_ is kept, so order is checked across inputs.
  if (started_) ++input_;
  started_ = true;
  linesBefore_ = 0;
}

std::optional<Offence> OrderCheck::take(std::u16string_view t) {
  std::optional<std::u16string_view> before;
  if (before_) before = *before_;
  if (const auto found = CheckText(t, before, order_, equal_, localeName_, threads_, locales_)) {
    const std::size_t end = LineEnd<kListBreaks>(t, found->at);
    // The offence starts a line, so the text ahead of it is whole lines: with 2 lines in earlier
    // pieces and none ahead in this one, the number is 2 + 0 + 1 = 3.
    return Offence{input_, linesBefore_ + CountLines(t.substr(0, found->at)) + 1, t.substr(found->at, end - found->at),
                   found->kind};
  }
  linesBefore_ += CountLines(t);
  // Copied, since the caller's piece may be gone by the next call.
  if (const auto last = LastLine(t)) before_ = std::u16string(*last);
  return std::nullopt;
}

std::optional<Offence> CheckLines(const std::vector<std::u16string_view>& texts, SortOrder order, EqualLines equal,
                                  unsigned threads) {
  OrderCheck check(order, equal, threads);
  for (const std::u16string_view t : texts) {
    check.nextInput();
    if (auto offence = check.take(t)) return offence;
  }
  return std::nullopt;
}

}  // namespace kelvaro::cli
