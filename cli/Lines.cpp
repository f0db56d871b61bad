// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Lines.h"

#include <algorithm>
#include <vector>

#include "base/LineBreaks.h"
#include "base/ThreadPool.h"

namespace kelvaro::cli {
namespace {

// Below this many code units a text is split on the calling thread alone.
constexpr std::size_t kPartUnits = 1 << 18;

unsigned PartsFor(std::size_t units) {
  return static_cast<unsigned>(std::clamp<std::size_t>(units / kPartUnits, 1, 4 * std::size_t{AvailableCores()}));
}

}  // namespace

std::size_t CountLines(std::u16string_view text) {
  if (text.empty()) return 0;
  // Every break ends a line; the text after the last one, when there is
  // any, is one more.
  const unsigned parts = PartsFor(text.size());
  std::vector<std::size_t> breaks(parts, 0);
  const std::size_t per = (text.size() + parts - 1) / parts;
  RunParts(parts, [&](unsigned part) {
    const std::size_t from = std::min(text.size(), part * per);
    breaks[part] = CountBreaks<kListBreaks>(text, from, std::min(text.size(), from + per));
  });
  std::size_t n = IsBreak<kListBreaks>(text.back()) ? 0 : 1;
  for (const std::size_t b : breaks) n += b;
  return n;
}

CrLfLines::CrLfLines(std::u16string_view text) {
  // The text is cut after an LF near every part's nominal start; each part
  // counts its lines, then writes them where the counts before it end.
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  const unsigned parts = PartsFor(text.size());
  std::vector<const char16_t*> starts(parts + 1, end);
  starts[0] = begin;
  for (unsigned part = 1; part < parts; ++part) {
    const char16_t* nominal = std::max(begin + PartStart(text.size(), parts, part), starts[part - 1]);
    const char16_t* lf = std::find(nominal, end, u'\n');
    starts[part] = lf == end ? end : lf + 1;
  }
  std::vector<std::size_t> counts(parts + 1, 0);
  RunParts(parts, [&](unsigned part) {
    const char16_t* from = starts[part];
    const char16_t* to = starts[part + 1];
    // A last line without an LF counts as well.
    counts[part + 1] = static_cast<std::size_t>(std::count(from, to, u'\n')) + (from < to && to[-1] != u'\n' ? 1 : 0);
  });
  for (unsigned part = 0; part < parts; ++part) counts[part + 1] += counts[part];
  size_ = counts[parts];
  const std::size_t bytes = std::max<std::size_t>(size_, 1) * sizeof(std::u16string_view);
  lines_.reset(static_cast<std::u16string_view*>(::operator new(bytes)));
  RunParts(parts, [&](unsigned part) {
    std::u16string_view* out = lines_.get() + counts[part];
    const char16_t* const to = starts[part + 1];
    for (const char16_t* p = starts[part]; p < to;) {
      const char16_t* q = std::find(p, to, u'\n');
      new (out++) std::u16string_view(p, static_cast<std::size_t>(q - p - (q > p && q[-1] == u'\r' ? 1 : 0)));
      p = q + 1;
    }
  });
}

}  // namespace kelvaro::cli
