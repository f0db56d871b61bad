// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of kelvaro-sort, read with getopt_long: unambiguous
// abbreviations of long options, "--", POSIXLY_CORRECT and getopt's own
// messages.
//
//   char* argv[] = {"kelvaro-sort", "--desc", "--line-end=lf", "a.txt", nullptr};
//   Options o = ParseOptions(4, argv);  // o.order == Descending, o.lineEnd == Lf,
//                                       // o.operands == {"a.txt"}
//
// Wrong usage throws UsageError after getopt (or the parser) has printed
// what was wrong; the caller adds the hint and exits with 2.

#include <optional>
#include <string>
#include <vector>

#include "lines/SortText.h"

namespace kelvaro::cli {

enum class LineEnd { CrLf, Lf };
enum class ReportForm { None, Text, Json };

struct Options {
  SortOrder order = SortOrder::Ascending;
  std::optional<std::string> output;  // -o; the bytes as given
  std::vector<std::string> operands;  // empty: standard input
  LineEnd lineEnd = LineEnd::CrLf;
  bool check = false;
  ReportForm report = ReportForm::None;
  bool help = false;
  bool version = false;
};

struct UsageError {};

Options ParseOptions(int argc, char** argv);

extern const char* const kHelp;
extern const char* const kVersion;

}  // namespace kelvaro::cli
