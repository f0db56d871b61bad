#include "cli/Lines.h"

#include <algorithm>

namespace kelvaro::cli {
namespace {

template <class Each>
void ForEachLine(std::u16string_view text, Each&& each) {
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n) {
    std::size_t q = p;
    while (q < n && !IsLineBreak(text[q])) ++q;
    each(text.substr(p, q - p));
    if (q == n) return;
    p = q + (text[q] == u'\r' && q + 1 < n && text[q + 1] == u'\n' ? 2 : 1);
  }
}

}  // namespace

void AppendLines(std::u16string_view text, std::vector<std::u16string_view>& lines) {
  // One line per LF as a first guess; other breaks only grow the vector.
  lines.reserve(lines.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')) + 1);
  ForEachLine(text, [&](std::u16string_view line) { lines.push_back(line); });
}

std::size_t CountLines(std::u16string_view text) {
  std::size_t n = 0;
  ForEachLine(text, [&](std::u16string_view) { ++n; });
  return n;
}

}  // namespace kelvaro::cli
