// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines of a text, counted as the line list splits them
// (kListBreaks: CR LF counts as one break, and a break at the very end
// starts no further line), and the lines of the sort's own output.
//
//   CountLines(u"a\r\nb\vc");             // 3
//   const CrLfLines lines(u"b\r\na\r\n");   // lines.view() == {u"b", u"a"}

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <string_view>

namespace kelvaro::cli {

std::size_t CountLines(std::u16string_view text);

// The lines of a text in which every line ends with CR LF or LF and holds
// no other break, as the sort gives it; split on every core.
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
