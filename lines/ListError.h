// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The errors a line list raises: for an index outside 0 to count() - 1,
// and for a text it cannot hold or sort in the memory it can have.
//
//   try { list.get(7); }
//   catch (const kelvaro::ListError& e) {
//     e.what();   // "List index out of bounds (7)"
//     e.index();  // 7
//   }
//   try { list.setText(hugeText); }
//   catch (const kelvaro::OutOfMemory& e) { e.what(); }  // "Out of memory"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kelvaro {

class ListError : public std::runtime_error {
 public:
  explicit ListError(std::int32_t index)
      : std::runtime_error("List index out of bounds (" + std::to_string(index) + ")"), index_(index) {}

  std::int32_t index() const noexcept { return index_; }

 private:
  std::int32_t index_;
};

class OutOfMemory : public std::runtime_error {
 public:
  OutOfMemory() : std::runtime_error("Out of memory") {}
};

}  // namespace kelvaro
