// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A failure that ends the run: "kelvaro-sort: FILE: reason" on standard
// error (without a file: "kelvaro-sort: reason"), a second such line for a
// hint, and exit status 1.
//
//   throw Failure{"list.txt", "NUL byte at offset 1; the text after it would be lost", hint};

#include <string>
#include <utility>

namespace kelvaro::cli {

struct Failure {
  Failure(std::string file, std::string reason, std::string hint = {})
      : file(std::move(file)), reason(std::move(reason)), hint(std::move(hint)) {}
  std::string file;  // the name as given, "standard input" / "standard output", or empty
  std::string reason;
  std::string hint;  // may be empty
};

// Prints the failure, its file quoted where it must be, and gives 1.
int PrintFailure(const Failure& failure);

}  // namespace kelvaro::cli
