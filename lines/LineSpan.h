#pragma once
// Where one line of a list lies in the list's text buffer.

#include <cstddef>

namespace kelvaro {

struct LineSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

}  // namespace kelvaro
