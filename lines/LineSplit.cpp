// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/LineSplit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "base/ThreadPool.h"

namespace kelvaro {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

bool IsBreak(char16_t c) {
  // LF, VT, FF, CR; U+2028, U+2029.
  return static_cast<char16_t>(c - u'\n') <= u'\r' - u'\n' || (c | 1) == u'\u2029';
}

// A break ends at text[i]: LF, VT, FF, CR, or the last byte of U+2028 or
// U+2029 (E2 80 A8, E2 80 A9). No other sequence holds these bytes in this
// order: E2 is never a trail byte.
bool EndsBreak(std::u16string_view text, std::size_t i) { return IsBreak(text[i]); }
bool EndsBreak(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  return static_cast<unsigned char>(c - '\n') <= '\r' - '\n' ||
         ((c | 1) == 0xA9 && i >= 2 && static_cast<unsigned char>(text[i - 1]) == 0x80 &&
          static_cast<unsigned char>(text[i - 2]) == 0xE2);
}

// The units of the break that ends at text[i].
std::size_t BreakLength(std::u16string_view, std::size_t) { return 1; }
std::size_t BreakLength(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) >= 0xA8 ? 3 : 1;
}

// One stretch of the text and what it holds.
struct Stretch {
  std::size_t begin = 0, end = 0;
  std::size_t breaks = 0;         // an LF after a CR is part of the CR's break
  std::size_t nextStart = kNone;  // where the line after its last break starts
  bool nul = false;               // end is the text's first NUL
};

// One pass with no branch per code unit but the NUL test.
template <class Char>
void Survey(std::basic_string_view<Char> text, Stretch& s) {
  std::size_t breaks = 0, i = s.begin;
  Char previous = s.begin > 0 ? text[s.begin - 1] : 0;
  for (; i < s.end; ++i) {
    const Char c = text[i];
    if (c == 0) {
      s.nul = true;
      break;
    }
    if constexpr (std::is_same_v<Char, char16_t>) {
      breaks += static_cast<std::size_t>(IsBreak(c)) -
                static_cast<std::size_t>(c == u'\n' && previous == u'\r');
    } else {
      breaks += static_cast<std::size_t>(EndsBreak(text, i)) -
                static_cast<std::size_t>(c == '\n' && previous == '\r');
    }
    previous = c;
  }
  s.end = i;
  s.breaks = breaks;
  if (breaks == 0) return;
  std::size_t q = s.end;
  while (!EndsBreak(text, q - 1)) --q;
  // q - 1 is the last break; a CR there may pair with an LF behind the stretch.
  s.nextStart = q;
  if (text[q - 1] == '\r' && q < text.size() && text[q] == '\n' && !s.nul) s.nextStart = q + 1;
}

template <class Char>
void Fill(std::basic_string_view<Char> text, std::size_t length, const Stretch& s, std::size_t start,
          LineSpan* out) {
  for (std::size_t i = s.begin; i < s.end; ++i) {
    if (!EndsBreak(text, i)) continue;
    const Char c = text[i];
    if (c == '\n' && i > 0 && text[i - 1] == '\r') continue;  // the CR ended the line
    *out++ = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i + 1 - BreakLength(text, i) - start)};
    start = i + 1;
    if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++start;
  }
}

template <class Char>
bool Same(std::basic_string_view<Char> text, const LineSpan& a, const LineSpan& b) {
  return a.length == b.length &&
         std::memcmp(text.data() + a.offset, text.data() + b.offset, a.length * sizeof(Char)) == 0;
}

template <class Char>
SplitText SplitAny(std::basic_string_view<Char> text, unsigned parts) {
  parts = std::max(parts, 1u);
  std::vector<Stretch> stretches(parts);
  for (unsigned p = 0; p < parts; ++p) {
    stretches[p].begin = text.size() / parts * p + std::min<std::size_t>(p, text.size() % parts);
    stretches[p].end = text.size() / parts * (p + 1) + std::min<std::size_t>(p + 1, text.size() % parts);
  }
  RunParts(parts, [&](unsigned p) { Survey(text, stretches[p]); });
  // Everything behind the first NUL is dropped.
  for (unsigned p = 0; p < parts; ++p) {
    if (stretches[p].nul) {
      stretches.resize(p + 1);
      break;
    }
  }
  SplitText result;
  result.length = stretches.back().end;
  std::size_t lines = 0;
  for (const Stretch& s : stretches) lines += s.breaks;
  const bool tail = result.length > 0 && !EndsBreak(text, result.length - 1);
  lines += tail ? 1 : 0;
  if (lines > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      result.length > kMaxListText)
    throw std::runtime_error("Out of memory");

  std::vector<std::size_t> starts(stretches.size()), firsts(stretches.size());
  std::size_t start = 0, first = 0;
  for (std::size_t p = 0; p < stretches.size(); ++p) {
    starts[p] = start;
    firsts[p] = first;
    if (stretches[p].breaks > 0) start = stretches[p].nextStart;
    first += stretches[p].breaks;
  }
  result.lines.resize(lines);
  RunParts(static_cast<unsigned>(stretches.size()), [&](unsigned p) {
    Fill(text, result.length, stretches[p], starts[p], result.lines.data() + firsts[p]);
  });
  if (tail)
    result.lines.back() = {static_cast<std::uint32_t>(start),
                           static_cast<std::uint32_t>(result.length - start)};
  return result;
}

template <class Char>
std::basic_string<Char> JoinAny(std::basic_string_view<Char> text, const std::vector<LineSpan>& lines,
                                JoinOptions options, unsigned parts) {
  const std::size_t n = lines.size();
  parts = static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(n, 1)));
  const auto begin = [&](unsigned p) { return n / parts * p + std::min<std::size_t>(p, n % parts); };
  const auto kept = [&](std::size_t i) {
    return !options.dropCopies || i == 0 || !Same(text, lines[i], lines[i - 1]);
  };
  // First the size of each part's share, then each part fills its own.
  std::vector<std::size_t> sizes(parts);
  const auto keep = std::make_unique_for_overwrite<bool[]>(std::max<std::size_t>(n, 1));
  RunParts(parts, [&](unsigned p) {
    std::size_t size = 0;
    for (std::size_t i = begin(p), e = begin(p + 1); i < e; ++i) {
      keep[i] = kept(i);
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

std::u16string JoinLines(std::u16string_view text, const std::vector<LineSpan>& lines,
                         JoinOptions options, unsigned parts) {
  return JoinAny(text, lines, options, parts);
}
std::string JoinLines(std::string_view text, const std::vector<LineSpan>& lines, JoinOptions options,
                      unsigned parts) {
  return JoinAny(text, lines, options, parts);
}

void KeepJoinedLines(std::u16string_view text, std::vector<LineSpan>& lines, JoinOptions options,
                     unsigned parts) {
  const std::size_t n = lines.size();
  parts = static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(n, 1)));
  const auto begin = [&](unsigned p) { return n / parts * p + std::min<std::size_t>(p, n % parts); };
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
      LineSpan* w = lines.data() + begin(p);
      for (std::size_t i = begin(p), e = begin(p + 1); i < e; ++i)
        if (keep[i]) *w++ = lines[i];
    });
    std::size_t size = kept[0];
    for (unsigned p = 1; p < parts; ++p) {
      if (size != begin(p))
        std::memmove(lines.data() + size, lines.data() + begin(p), kept[p] * sizeof(LineSpan));
      size += kept[p];
    }
    lines.resize(size);
  }
  if (options.reversed) {
    const std::size_t m = lines.size(), half = m / 2;
    const unsigned swaps = static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(half, 1)));
    RunParts(swaps, [&](unsigned p) {
      for (std::size_t i = half / swaps * p + std::min<std::size_t>(p, half % swaps),
                       e = half / swaps * (p + 1) + std::min<std::size_t>(p + 1, half % swaps);
           i < e; ++i)
        std::swap(lines[i], lines[m - 1 - i]);
    });
  }
}

}  // namespace kelvaro
