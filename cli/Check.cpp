// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Check.h"

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "base/LineBreaks.h"
#include "base/ThreadPool.h"
#include "cli/Lines.h"
#include "lines/LineOrder.h"

namespace kelvaro::cli {
namespace {

// The last line of a text, if it has one.
std::optional<std::u16string_view> LastLine(std::u16string_view t) {
  if (t.empty()) return std::nullopt;
  if (IsBreak<kListBreaks>(t.back())) return LineBefore<kListBreaks>(t, t.size());
  return t.substr(LineStart<kListBreaks>(t, t.size()));
}

struct Found {
  std::size_t at;  // where the offending line starts
  Offence::Kind kind;
};

// The first offence among the lines that start in [from, to), each compared
// with the line before it (before, for the first, when there is one).
std::optional<Found> Scan(std::u16string_view t, std::size_t from, std::size_t to,
                          std::optional<std::u16string_view> before, SortOrder order, EqualLines equal,
                          const std::string& localeName) {
  const LineLocale locale(localeName);
  std::size_t p = from;
  while (p < to) {
    const std::size_t q = LineEnd<kListBreaks>(t, p);
    const std::u16string_view line = t.substr(p, q - p);
    if (before) {
      if (*before == line) return Found{p, Offence::kDuplicate};
      // -2, a comparison the collator could not make, counts as sorting before.
      const int c = equal == EqualLines::ByCodeUnits ? CompareLinesTotally(*before, line, locale)
                                                     : CompareLines(*before, line, locale);
      if (order == SortOrder::Ascending ? c > 0 : c < 0) return Found{p, Offence::kDisorder};
    }
    before = line;
    if (q == t.size()) break;
    p = AfterBreak<kListBreaks>(t, q);
  }
  return std::nullopt;
}

std::optional<Found> CheckText(std::u16string_view t, std::optional<std::u16string_view> before, SortOrder order,
                               EqualLines equal, const std::string& localeName, unsigned threads) {
  if (threads == 0) threads = t.size() < (1u << 20) ? 1 : std::min(AvailableCores(), 8u);
  if (threads == 1) return Scan(t, 0, t.size(), before, order, equal, localeName);
  // Parts that begin at line starts; each also compares its first line with
  // the line before it.
  std::vector<std::size_t> starts;
  for (unsigned k = 0; k <= threads; ++k) {
    std::size_t p = PartStart(t.size(), threads, k);
    while (p < t.size() && !IsLineStart<kListBreaks>(t, p)) ++p;
    starts.push_back(std::max(p, starts.empty() ? 0 : starts.back()));
  }
  std::vector<std::optional<Found>> found(threads);
  RunParts(threads, [&](unsigned k) {
    const std::size_t from = starts[k], to = starts[k + 1];
    if (from < to)
      found[k] = Scan(t, from, to, from == 0 ? before : LineBefore<kListBreaks>(t, from), order, equal, localeName);
  });
  for (const std::optional<Found>& f : found)
    if (f) return f;
  return std::nullopt;
}

}  // namespace

std::optional<Offence> CheckLines(const std::vector<std::u16string_view>& texts, SortOrder order, EqualLines equal,
                                  unsigned threads) {
  const char* collate = std::setlocale(LC_COLLATE, nullptr);
  const std::string localeName = collate != nullptr ? collate : "";
  std::optional<std::u16string_view> before;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::u16string_view t = texts[i];
    if (const auto found = CheckText(t, before, order, equal, localeName, threads)) {
      const std::size_t end = LineEnd<kListBreaks>(t, found->at);
      return Offence{i, CountLines(t.substr(0, found->at)) + 1, t.substr(found->at, end - found->at), found->kind};
    }
    if (const auto last = LastLine(t)) before = last;
  }
  return std::nullopt;
}

}  // namespace kelvaro::cli
