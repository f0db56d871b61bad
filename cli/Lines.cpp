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

void AppendCrLfLines(std::u16string_view text, std::vector<std::u16string_view>& lines) {
  lines.reserve(lines.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')));
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  for (const char16_t* p = begin; p < end;) {
    const char16_t* q = std::find(p, end, u'\n');
    lines.emplace_back(p, static_cast<std::size_t>(q - p - (q > p && q[-1] == u'\r' ? 1 : 0)));
    p = q + 1;
  }
}

}  // namespace kelvaro::cli
