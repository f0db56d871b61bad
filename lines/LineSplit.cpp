// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/LineSplit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "base/LineBreaks.h"
#include "base/ThreadPool.h"
#include "lines/ListError.h"

namespace kelvaro {
namespace {

// Marks a stretch without a break. SplitAny reads nextStart only where breaks is above 0, so this
// value is never used as an offset.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// What ends a line of the list.
constexpr BreakSet kBreaks = kListBreaks;

// One stretch of the text and what it holds.
struct Stretch {
  std::size_t begin = 0, end = 0;
  std::size_t breaks = 0;         // an LF after a CR is part of the CR's break
  std::size_t nextStart = kNone;  // where the line after its last break starts
  bool nul = false;               // end is the text's first NUL
};

// The NUL is found first; the breaks before it are counted without a branch.
template <class Char>
void Survey(std::basic_string_view<Char> text, Stretch& s) {
  // The search sees this stretch alone. A stretch behind another one's NUL is still surveyed, and
  // SplitAny discards it afterwards.
  const std::size_t nul = text.substr(s.begin, s.end - s.begin).find(Char{0});
  if (nul != std::basic_string_view<Char>::npos) {
    s.nul = true;
    s.end = s.begin + nul;
  }
  // This count must equal the number of entries Fill writes for the stretch, since SplitAny sizes
  // the array and places each stretch's slice by it.
  const std::size_t breaks = CountBreaks<kBreaks>(text, s.begin, s.end);
  s.breaks = breaks;
  if (breaks == 0) return;
  // The last break ends just before q; a CR there may pair with an LF behind the stretch.
  const std::size_t q = LineStart<kBreaks>(text, s.end);
  s.nextStart = q;
  // In "a\r\nb" cut after the CR, q is 2 and the next line starts at 3, past the LF that opens the
  // following stretch.
  if (text[q - 1] == '\r' && q < text.size() && text[q] == '\n' && !s.nul) s.nextStart = q + 1;
}

// Writes one span for each break that ends in the stretch. start is where the line running into
// the stretch began, perhaps several stretches earlier, so a line that crosses a cut is written by
// the stretch holding its break. For "ab\ncd\n" from start 0 the spans are {0, 2} and {3, 2}.
template <class Char>
void Fill(std::basic_string_view<Char> text, std::size_t length, const Stretch& s, std::size_t start, LineSpan* out) {
  for (std::size_t i = s.begin; i < s.end; ++i) {
    if (!EndsBreak<kBreaks>(text, i)) continue;
    const Char c = text[i];
    // The CR may be the last unit of the stretch before; start has then already been set past this
    // LF.
    if (c == '\n' && i > 0 && text[i - 1] == '\r') continue;  // the CR ended the line
    *out++ = {static_cast<std::uint32_t>(start),
              static_cast<std::uint32_t>(i + 1 - BreakLength<kBreaks>(text, i) - start)};
    start = i + 1;
    // Tested against the text's length, not s.end, because the LF may lie in the next stretch.
    if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++start;
  }
}

template <class Char>
bool Same(std::basic_string_view<Char> text, const LineSpan& a, const LineSpan& b) {
  return a.length == b.length &&
         std::memcmp(text.data() + a.offset, text.data() + b.offset, a.length * sizeof(Char)) == 0;
}

// Works in two parallel passes: Survey counts the breaks of each stretch, running sums turn the
// counts into slices of the result, and Fill writes each slice. The slices don't overlap, so no
// lock is needed.
template <class Char>
SplitText SplitAny(std::basic_string_view<Char> text, unsigned parts) {
  parts = std::max(parts, 1u);
  std::vector<Stretch> stretches(parts);
  for (unsigned p = 0; p < parts; ++p) {
    // The cut goes by size alone, so it may fall inside a line or between a CR and its LF.
    const PartRange range = PartOf(text.size(), parts, p);
    stretches[p].begin = range.begin;
    stretches[p].end = range.end;
  }
  RunParts(parts, [&](unsigned p) { Survey(text, stretches[p]); });
  // Everything behind the first NUL is dropped.
  for (unsigned p = 0; p < parts; ++p) {
    // The first stretch in text order with a NUL holds the text's first one. Survey moved its end
    // to that NUL, so the last remaining end is the length of the text.
    if (stretches[p].nul) {
      stretches.resize(p + 1);
      break;
    }
  }
  SplitText result;
  result.length = stretches.back().end;
  std::size_t lines = 0;
  for (const Stretch& s : stretches) lines += s.breaks;
  // A last line without a break counts too: "a\nb" has two lines, "a\n" one and an empty text
  // none.
  const bool tail = result.length > 0 && !EndsBreak<kBreaks>(text, result.length - 1);
  lines += tail ? 1 : 0;
  // Has to come before the 32-bit casts below, and before count() narrows the number of lines to
  // int32.
  if (lines > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) || result.length > kMaxListText)
    throw OutOfMemory();

  std::vector<std::size_t> starts(stretches.size()), firsts(stretches.size());
  std::size_t start = 0, first = 0;
  // A stretch without a break hands start on unchanged. "ab\ncd" cut into "a", "b\nc" and "d"
  // gives starts 0, 0, 3 and firsts 0, 0, 1; start ends at 3, where the tail "cd" begins.
  for (std::size_t p = 0; p < stretches.size(); ++p) {
    starts[p] = start;
    firsts[p] = first;
    if (stretches[p].breaks > 0) start = stretches[p].nextStart;
    first += stretches[p].breaks;
  }
  result.lines.resize(lines);
  RunParts(static_cast<unsigned>(stretches.size()),
           [&](unsigned p) { Fill(text, result.length, stretches[p], starts[p], result.lines.data() + firsts[p]); });
  if (tail)
    result.lines.back() = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(result.length - start)};
  return result;
}

template <class Char>
std::basic_string<Char> JoinAny(std::basic_string_view<Char> text, const std::vector<LineSpan>& lines,
                                JoinOptions options, unsigned parts) {
  const std::size_t n = lines.size();
  // At most one part per line, and still one part for an empty list.
  parts = static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(n, 1)));
  const auto begin = [&](unsigned p) { return PartStart(n, parts, p); };
  // Looks at the list neighbour even across a part's edge, so the first line of a run of copies is
  // kept however the list is cut.
  const auto kept = [&](std::size_t i) { return !options.dropCopies || i == 0 || !Same(text, lines[i], lines[i - 1]); };
  // First the size of each part's share, then each part fills its own.
  std::vector<std::size_t> sizes(parts);
  // Separate bools, because parts write neighbouring flags at the same time; the packed bits of a
  // vector<bool> would race.
  const auto keep = std::make_unique_for_overwrite<bool[]>(std::max<std::size_t>(n, 1));
  RunParts(parts, [&](unsigned p) {
    std::size_t size = 0;
    for (std::size_t i = begin(p), e = begin(p + 1); i < e; ++i) {
      keep[i] = kept(i);
      // Two more for CR LF, added in size_t since a 32-bit sum could wrap.
      if (keep[i]) size += std::size_t{lines[i].length} + 2;
    }
    sizes[p] = size;
  });
  std::size_t total = 0;
  std::vector<std::size_t> at(parts);
  for (unsigned p = 0; p < parts; ++p) {
    at[p] = total;
    total += sizes[p];
  }
  std::basic_string<Char> out(total, Char{0});
  RunParts(parts, [&](unsigned p) {
    const std::size_t b = begin(p), e = begin(p + 1);
    if (options.reversed) {
      // Part p ends where the parts before it begin, counted from the back.
      Char* w = out.data() + total - at[p];
      for (std::size_t i = b; i < e; ++i) {
        if (!keep[i]) continue;
        // Steps back by the whole line, then writes it forwards. For "a" and "bc" in one part, w
        // goes from 7 to 4 to 0, giving "bc\r\na\r\n".
        w -= std::size_t{lines[i].length} + 2;
        Char* c = std::copy_n(text.data() + lines[i].offset, lines[i].length, w);
        c[0] = '\r';
        c[1] = '\n';
      }
    } else {
      Char* w = out.data() + at[p];
      for (std::size_t i = b; i < e; ++i) {
        if (!keep[i]) continue;
        w = std::copy_n(text.data() + lines[i].offset, lines[i].length, w);
        *w++ = '\r';
        *w++ = '\n';
      }
    }
  });
  return out;
}

}  // namespace

unsigned PartsFor(std::size_t units) { return units < (std::size_t{1} << 20) ? 1 : AvailableCores(); }

SplitText SplitLines(std::u16string_view text, unsigned parts) { return SplitAny(text, parts); }
SplitText SplitLines(std::string_view text, unsigned parts) { return SplitAny(text, parts); }

std::u16string JoinLines(std::u16string_view text, const std::vector<LineSpan>& lines, JoinOptions options,
                         unsigned parts) {
  return JoinAny(text, lines, options, parts);
}
std::string JoinLines(std::string_view text, const std::vector<LineSpan>& lines, JoinOptions options, unsigned parts) {
  return JoinAny(text, lines, options, parts);
}

namespace {

template <class Char>
void KeepJoined(std::basic_string_view<Char> text, std::vector<LineSpan>& lines, JoinOptions options, unsigned parts) {
  const std::size_t n = lines.size();
  parts = static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(n, 1)));
  const auto begin = [&](unsigned p) { return PartStart(n, parts, p); };
  if (options.dropCopies && n > 1) {
    // The copies are found before any entry moves; then each part closes
    // its own gaps, and the parts move together.
    const auto keep = std::make_unique_for_overwrite<bool[]>(n);
    std::vector<std::size_t> kept(parts);
    RunParts(parts, [&](unsigned p) {
      std::size_t k = 0;
      for (std::size_t i = begin(p), e = begin(p + 1); i < e; ++i) {
        keep[i] = i == 0 || !Same(text, lines[i], lines[i - 1]);
        k += keep[i];
      }
      kept[p] = k;
    });
    RunParts(parts, [&](unsigned p) {
      // w never gets ahead of i, so no entry is overwritten before it is read.
      LineSpan* w = lines.data() + begin(p);
      for (std::size_t i = begin(p), e = begin(p + 1); i < e; ++i)
        if (keep[i]) *w++ = lines[i];
    });
    std::size_t size = kept[0];
    for (unsigned p = 1; p < parts; ++p) {
      // Parts close up in ascending order, and source and target may overlap. size is at most
      // begin(p), so a move never reaches the entries of a later part.
      if (size != begin(p)) std::memmove(lines.data() + size, lines.data() + begin(p), kept[p] * sizeof(LineSpan));
      size += kept[p];
    }
    lines.resize(size);
  }
  if (options.reversed) {
    // With five lines, half is 2: 0 swaps with 4, 1 with 3, and the middle one stays. Each i owns
    // its pair, so the parts don't collide.
    const std::size_t m = lines.size(), half = m / 2;
    const unsigned swaps = static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(half, 1)));
    RunParts(swaps, [&](unsigned p) {
      for (std::size_t i = PartStart(half, swaps, p), e = PartStart(half, swaps, p + 1); i < e; ++i)
        std::swap(lines[i], lines[m - 1 - i]);
    });
  }
}

}  // namespace

void KeepJoinedLines(std::u16string_view text, std::vector<LineSpan>& lines, JoinOptions options, unsigned parts) {
  KeepJoined(text, lines, options, parts);
}
void KeepJoinedLines(std::string_view text, std::vector<LineSpan>& lines, JoinOptions options, unsigned parts) {
  KeepJoined(text, lines, options, parts);
}

}  // namespace kelvaro
