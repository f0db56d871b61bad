// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Line breaks: which characters end a line, as data, and the one scanner
// that finds, counts and converts them, in UTF-16 and in UTF-8.
//
//   IsBreak<kListBreaks>(u'\f');                  // true: FF ends a line of the list
//   IsBreak<kLoadBreaks>(u'\f');                  // false: a file's FF is read as it is
//   WithCrLf<kLoadBreaks>(u"a\nb\rc\u2028d");     // u"a\r\nb\r\nc\r\nd"
//   CountBreaks<kListBreaks>(std::u16string_view(u"a\r\nb\vc"), 0, 6);  // 2
//
// Every set holds LF and CR, and in every set CR LF is one break. In UTF-8
// a break of several bytes is found at its last byte.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kelvaro {

struct BreakSet {
  std::uint16_t controls = 0;       // bit c: the control character c (below U+0010)
  bool nextLine = false;            // U+0085 NEL
  bool lineSeparator = false;       // U+2028
  bool paragraphSeparator = false;  // U+2029
};

constexpr std::uint16_t ControlBit(char c) { return static_cast<std::uint16_t>(1u << c); }

// What reading a file makes CR LF. VT, FF, NEL and U+2029 stay in the text.
inline constexpr BreakSet kLoadBreaks{.controls = ControlBit('\n') | ControlBit('\r'), .lineSeparator = true};
// What text put into the editor makes CR LF: U+2028 stays as it is.
inline constexpr BreakSet kPasteBreaks{.controls = ControlBit('\n') | ControlBit('\r')};
// What ends a line of the list, of the sort and of its check. NEL does not.
inline constexpr BreakSet kListBreaks{
    .controls = ControlBit('\n') | ControlBit('\v') | ControlBit('\f') | ControlBit('\r'),
    .lineSeparator = true,
    .paragraphSeparator = true};

template <BreakSet Set>
constexpr bool kHasCrLf = (Set.controls & ControlBit('\n')) != 0 && (Set.controls & ControlBit('\r')) != 0;

// Whether the code unit, code point or single byte c is a control break.
template <BreakSet Set, class Unit>
constexpr bool IsControlBreak(Unit c) {
  static_assert(kHasCrLf<Set>);
  constexpr unsigned kLo = static_cast<unsigned>(std::countr_zero(Set.controls));
  constexpr unsigned kWidth = static_cast<unsigned>(std::bit_width(Set.controls)) - kLo;
  if constexpr (Set.controls == ((1u << (kLo + kWidth)) - (1u << kLo))) {
    return static_cast<Unit>(c - kLo) < kWidth;  // one run, one comparison
  } else {
    // One comparison for each control of the set, summed rather than
    // joined by ||: where the result is counted, no branch is taken.
    const auto matches = [c]<std::size_t... B>(std::index_sequence<B...>) {
      return (0u + ... + (((Set.controls >> B) & 1) != 0 ? static_cast<unsigned>(c == static_cast<Unit>(B)) : 0u));
    };
    return matches(std::make_index_sequence<16>{}) != 0;
  }
}

// Whether the UTF-16 code unit (or code point) c ends a line.
template <BreakSet Set, class Unit>
constexpr bool IsBreak(Unit c) {
  bool is = IsControlBreak<Set>(c);
  if constexpr (Set.lineSeparator && Set.paragraphSeparator)
    is |= (c | 1) == 0x2029;  // the two differ in the last bit
  else if constexpr (Set.lineSeparator)
    is |= c == 0x2028;
  else if constexpr (Set.paragraphSeparator)
    is |= c == 0x2029;
  if constexpr (Set.nextLine) is |= c == 0x85;
  return is;
}

// Whether text[i] is the last unit of a break. In UTF-8 that is a control,
// the third byte of E2 80 A8 (U+2028) or E2 80 A9 (U+2029), or the second
// of C2 85 (NEL); no other sequence holds these bytes in this order, since
// E2 and C2 are never trail bytes.
template <BreakSet Set>
constexpr bool EndsBreak(std::u16string_view text, std::size_t i) {
  return IsBreak<Set>(text[i]);
}
template <BreakSet Set>
constexpr bool EndsBreak(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = at(i);
  if (IsControlBreak<Set>(c)) return true;
  if constexpr (Set.lineSeparator || Set.paragraphSeparator) {
    const bool last = Set.lineSeparator && Set.paragraphSeparator ? (c | 1) == 0xA9
                      : Set.lineSeparator                         ? c == 0xA8
                                                                  : c == 0xA9;
    if (last && i >= 2 && at(i - 1) == 0x80 && at(i - 2) == 0xE2) return true;
  }
  if constexpr (Set.nextLine) {
    if (c == 0x85 && i >= 1 && at(i - 1) == 0xC2) return true;
  }
  return false;
}

// The units of the break that ends at text[i] (a CR of a CR LF aside).
template <BreakSet Set>
constexpr std::size_t BreakLength(std::u16string_view, std::size_t) {
  return 1;
}
template <BreakSet Set>
constexpr std::size_t BreakLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  return c < 0x80 ? 1 : c == 0x85 ? 2 : 3;
}

// Whether text[i] is an LF that closes a CR LF.
template <class Char>
constexpr bool ClosesCrLf(std::basic_string_view<Char> text, std::size_t i) {
  return text[i] == Char('\n') && i > 0 && text[i - 1] == Char('\r');
}

// The breaks in [from, to); a CR LF counts once, by its CR, so that a pair
// cut between two ranges belongs to the range that holds the CR. Without a
// branch after the first units, so that the loop runs in vector steps.
template <BreakSet Set, class Char>
constexpr std::size_t CountBreaks(std::basic_string_view<Char> text, std::size_t from, std::size_t to) {
  // From here on every unit that the test looks back at lies inside the text.
  constexpr std::size_t kBehind = sizeof(Char) == 1 && (Set.lineSeparator || Set.paragraphSeparator) ? 2 : 1;
  std::size_t breaks = 0, i = from;
  for (; i < to && i < kBehind; ++i) breaks += EndsBreak<Set>(text, i) && !ClosesCrLf(text, i);
  const Char* const t = text.data();
  for (; i < to; ++i) {
    const auto c = static_cast<std::make_unsigned_t<Char>>(t[i]);
    bool ends = IsControlBreak<Set>(c);
    if constexpr (sizeof(Char) == 1) {
      const auto b1 = static_cast<unsigned char>(t[i - 1]);
      if constexpr (Set.lineSeparator || Set.paragraphSeparator) {
        const auto b2 = static_cast<unsigned char>(t[i - 2]);
        const bool last = Set.lineSeparator && Set.paragraphSeparator ? (c | 1) == 0xA9
                          : Set.lineSeparator                         ? c == 0xA8
                                                                      : c == 0xA9;
        ends |= last & (b1 == 0x80) & (b2 == 0xE2);
      }
      if constexpr (Set.nextLine) ends |= (c == 0x85) & (b1 == 0xC2);
    } else {
      ends = IsBreak<Set>(c);
    }
    breaks += static_cast<std::size_t>(ends) - static_cast<std::size_t>((c == '\n') & (t[i - 1] == Char('\r')));
  }
  return breaks;
}

// Where the line that holds position p - 1, or ends at p, starts: after the
// last break before p, or 0.
template <BreakSet Set, class Char>
constexpr std::size_t LineStart(std::basic_string_view<Char> text, std::size_t p) {
  while (p > 0 && !EndsBreak<Set>(text, p - 1)) --p;
  return p;
}

// UTF-16 only from here on.

// Where the line that holds position from ends: its break, or the end.
template <BreakSet Set>
constexpr std::size_t LineEnd(std::u16string_view text, std::size_t from) {
  while (from < text.size() && !IsBreak<Set>(text[from])) ++from;
  return from;
}

// Where the next line starts after the break at i.
template <BreakSet Set>
constexpr std::size_t AfterBreak(std::u16string_view text, std::size_t i) {
  return i + (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1);
}

// Whether a line starts at p: at 0, or after a break that is not the CR of
// a CR LF.
template <BreakSet Set>
constexpr bool IsLineStart(std::u16string_view text, std::size_t p) {
  return p == 0 || (IsBreak<Set>(text[p - 1]) && !(text[p - 1] == u'\r' && p < text.size() && text[p] == u'\n'));
}

// The line that ends just before the line start p > 0.
template <BreakSet Set>
constexpr std::u16string_view LineBefore(std::u16string_view text, std::size_t p) {
  const std::size_t end = p >= 2 && text[p - 2] == u'\r' && text[p - 1] == u'\n' ? p - 2 : p - 1;
  const std::size_t start = LineStart<Set>(text, end);
  return text.substr(start, end - start);
}

// Every break of set becomes CR LF as the units stream past, a CR LF staying
// one; no lookahead, so the units may come in pieces. Out has put(char16_t)
// and pair(), which stands for CR LF.
template <BreakSet Set, class Out>
class CrLfFilter {
 public:
  explicit CrLfFilter(Out& out) : out_(out) {}
  void put(char16_t c) {
    if (c == u'\n') {
      if (!afterCr_) out_.pair();
      afterCr_ = false;
      return;
    }
    afterCr_ = c == u'\r';
    if (IsBreak<Set>(c))
      out_.pair();
    else
      out_.put(c);
  }

 private:
  Out& out_;
  bool afterCr_ = false;
};

// The text with every break of set made CR LF, allocated once at its size.
template <BreakSet Set>
std::u16string WithCrLf(std::u16string_view text) {
  struct Count {
    std::size_t n = 0;
    void put(char16_t) { ++n; }
    void pair() { n += 2; }
  } count;
  {
    CrLfFilter<Set, Count> filter(count);
    for (const char16_t c : text) filter.put(c);
  }
  std::u16string converted(count.n, u'\0');
  struct Write {
    char16_t* p;
    void put(char16_t c) { *p++ = c; }
    void pair() {
      *p++ = u'\r';
      *p++ = u'\n';
    }
  } write{converted.data()};
  CrLfFilter<Set, Write> filter(write);
  for (const char16_t c : text) filter.put(c);
  return converted;
}

}  // namespace kelvaro
