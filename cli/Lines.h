// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines of a text, split as the line list splits it: LF, VT, FF, CR,
// U+2028 and U+2029 each end a line, CR LF counts as one break, and a break
// at the very end starts no further line.
//
//   std::vector<std::u16string_view> lines;
//   AppendLines(u"a\r\nb\vc", lines);   // lines == {u"a", u"b", u"c"}

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

namespace kelvaro::cli {

inline bool IsLineBreak(char16_t c) {
  // LF, VT, FF, CR are 0A to 0D; U+2028 and U+2029 differ in the last bit.
  return static_cast<char16_t>(c - u'\n') <= 3 || (c | 1) == u'\u2029';
}

void AppendLines(std::u16string_view text, std::vector<std::u16string_view>& lines);

// The number of lines AppendLines would give.
std::size_t CountLines(std::u16string_view text);

// The lines of a text in which every line ends with CR LF or LF and holds
// no other break, as the sort gives it; split on every core.
//
//   const CrLfLines lines(u"b\r\na\r\n");   // lines.view() == {u"b", u"a"}
class CrLfLines {
 public:
  explicit CrLfLines(std::u16string_view text);
  std::span<const std::u16string_view> view() const { return {lines_.get(), size_}; }

 private:
  // Raw memory, so that the threads that write the views are the first to
  // touch its pages rather than one thread zeroing all of it before.
  struct Free {
    void operator()(std::u16string_view* p) const { ::operator delete(p); }
  };
  std::unique_ptr<std::u16string_view[], Free> lines_;
  std::size_t size_ = 0;
};

}  // namespace kelvaro::cli
