// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 inputs sorted on their own bytes when the result is UTF-8 too:
// no UTF-16 copy of the whole list is made.
//
//   if (SortsUtf8Bytes(options)) input = ReadInput(name, budget, pages, /*keepUtf8=*/true);
//   if (const auto text = Utf8Text::of(kept)) {  // every input kept as UTF-8
//     const Utf8Lines sorted = SortUtf8Lines(text->view(), sortOptions);
//     WriteResult(options.output, Utf8ResultMark(format, sorted), sorted, "\n");
//   }
//
// The bytes are those the decoded road gives: the lines are the same, so
// are their order and the result's signature.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Input.h"
#include "cli/Options.h"
#include "lines/SortText.h"
#include "textfile/FileFormat.h"

namespace kelvaro::cli {

// Whether the options write the result of UTF-8 inputs as UTF-8 the locale
// reads back as it is, and leave the lines alone otherwise (no report).
bool SortsUtf8Bytes(const Options& options);

// The text of inputs kept as UTF-8, signatures left out: the one input's
// bytes where they lie, else all joined, each that lacks a final break
// given one, so that no two inputs' lines are joined.
class Utf8Text {
 public:
  // Nothing when one of them was not kept or the whole is more than a list
  // holds; else the bytes are taken over (kept is left empty).
  static std::optional<Utf8Text> of(std::vector<KeptBytes>& kept);
  std::string_view view() const;

 private:
  Utf8Text() = default;
  KeptBytes one_;
  std::string joined_;  // of more than one
};

// The result's signature: the format's, or one where the first line
// starts with U+FEFF, which a reading would take for it.
std::string_view Utf8ResultMark(const FileFormat& format, const Utf8Lines& sorted);

}  // namespace kelvaro::cli
