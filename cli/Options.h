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
//   char* argv[] = {"kelvaro-sort", "-c", "--window-order", nullptr};
//   ParseOptions(3, argv);  // .check, .windowOrder: checks F5's order
//
//   char* argv[] = {"kelvaro-sort", "--enc=latin2", "--output-enc=utf-16", nullptr};
//   ParseOptions(3, argv);  // .encoding == "ISO-8859-2", .outputFormat == FileFormat(true)
//
//   char* argv[] = {"kelvaro-sort", "-S", "500M", "-T", "/var/tmp", "--parallel=4", nullptr};
//   ParseOptions(6, argv);  // .bufferSize->amount == 500 << 20, .temporaryFolders == {"/var/tmp"}
//
// Wrong usage throws UsageError after getopt (or the parser) has printed
// what was wrong; the caller adds the error's hint, translated, and exits
// with 2. kHelp and kVersionNotice are English, to be translated too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Translate.h"
#include "lines/SortText.h"
#include "textfile/FileFormat.h"

namespace kelvaro::cli {

enum class LineEnd { CrLf, Lf };
enum class ReportForm { None, Text, All, Json };

struct Options {
  SortOrder order = SortOrder::Ascending;
  std::optional<std::string> output;  // -o; the bytes as given
  std::vector<std::string> operands;  // empty: standard input
  // --line-end; without it the first input's line end (InputText::lineEnd).
  std::optional<LineEnd> lineEnd;
  bool check = false;
  bool quiet = false;  // -q: no progress line; -C, --check=quiet or silent: the exit status alone
  // --window-order: F5's arrangement of lines that compare equal, rather
  // than the total order (their code units), which leaves no line twice.
  bool windowOrder = false;
  ReportForm report = ReportForm::None;
  // --encoding: the name every input's 8-bit text is read in.
  std::optional<std::string> encoding;
  // --output-encoding, else --encoding's code page: the format asked for.
  std::optional<FileFormat> outputFormat;
  // -S: the memory budget, in bytes or as a share of the memory (percent).
  struct BufferSize {
    std::uint64_t amount = 0;
    bool percent = false;
  };
  std::optional<BufferSize> bufferSize;
  std::vector<std::string> temporaryFolders;  // -T, in the order given
  unsigned parallel = 0;                      // --parallel; 0: every core
  bool help = false;
  bool version = false;
  bool listEncodings = false;
};

struct UsageError {
  const char* hint = TrLater("Try 'kelvaro-sort --help' for more information.\n");
};

Options ParseOptions(int argc, char** argv);

extern const char* const kHelp;
extern const char* const kVersion;        // its first line, the same in every language
extern const char* const kVersionNotice;  // the rest, translated

}  // namespace kelvaro::cli
