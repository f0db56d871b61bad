// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli/Encodings.h"

namespace kelvaro::cli {
namespace {

enum LongOnly {
  kHelpOption = 256,
  kVersionOption,
  kLineEndOption,
  kReportOption,
  kEncodingOption,
  kListOption,
  kWindowOrderOption
};

constexpr option kLongOptions[] = {
    {"check", no_argument, nullptr, 'c'},
    {"descending", no_argument, nullptr, 'r'},
    {"encoding", required_argument, nullptr, kEncodingOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"line-end", required_argument, nullptr, kLineEndOption},
    {"list-encodings", no_argument, nullptr, kListOption},
    // To getopt the same as --output, which comes first, so that "--out"
    // still abbreviates --output; the index tells them apart.
    {"output", required_argument, nullptr, 'o'},
    {"output-encoding", required_argument, nullptr, 'o'},
    {"report", optional_argument, nullptr, kReportOption},
    {"version", no_argument, nullptr, kVersionOption},
    {"window-order", no_argument, nullptr, kWindowOrderOption},
    {nullptr, 0, nullptr, 0},
};
constexpr int kOutputEncodingIndex = 7;
static_assert(std::string_view(kLongOptions[kOutputEncodingIndex].name) == "output-encoding");

constexpr const char* kListHint = "Try 'kelvaro-sort --list-encodings' for a list of encodings.\n";

[[noreturn]] void InvalidArgument(const char* value, const char* option, const char* valid) {
  std::fprintf(stderr, "kelvaro-sort: invalid argument '%s' for '--%s'\nValid arguments are: %s\n", value, option,
               valid);
  throw UsageError{};
}

[[noreturn]] void Incompatible(const char* first, const char* second) {
  std::fprintf(stderr, "kelvaro-sort: options '%s' and '%s' are incompatible\n", first, second);
  throw UsageError{};
}

// The encoding a name stands for; usage errors for one that cannot be used.
NamedEncoding KnownEncoding(const char* asked) {
  NamedEncoding found = FindEncoding(asked);
  if (found.kind == NamedEncoding::kUnknown) {
    std::fprintf(stderr, "kelvaro-sort: unknown encoding '%s'\n", asked);
    throw UsageError{kListHint};
  }
  if (found.kind == NamedEncoding::kUnsupported) {
    std::fprintf(stderr, "kelvaro-sort: unsupported encoding '%s'\n", asked);
    throw UsageError{kListHint};
  }
  return found;
}

}  // namespace

const char* const kHelp =
    "Usage: kelvaro-sort [OPTION]... [FILE]...\n"
    "  or:  kelvaro-sort -c [-r] [--window-order] [FILE]...\n"
    "Sorts the lines of word lists in the collation order of the locale, case\n"
    "ignored, and drops every exact copy. Lines that the order counts as equal\n"
    "(case variants) go in the order of their code units, so the result holds\n"
    "no line twice and does not depend on the order of the input; sorting it\n"
    "again gives it back unchanged. With --window-order the result is exactly\n"
    "what Kelvaro's F5 gives (F6 with -r), where such lines stand as F5's\n"
    "quicksort leaves them and only an exact copy of a neighbour is dropped.\n"
    "\n"
    "Reads every FILE, or standard input when there is none or FILE is \"-\". A\n"
    "FILE may be any readable stream (a pipe, a FIFO, a device, /dev/stdin). Each\n"
    "is decoded on its own, as the program opens a file: UTF-16 when it begins\n"
    "with a byte-order mark, otherwise 8-bit text (the manual tells its code\n"
    "page); each contributes its own lines. A NUL character is an error: nothing\n"
    "is written. The result is written in the encoding and code page of the\n"
    "first FILE, unless --encoding or --output-encoding names one.\n"
    "\n"
    "  -c, --check          check that the input is sorted and holds no two\n"
    "                       neighbouring copies; write nothing, exit 1 at the\n"
    "                       first line that breaks the order\n"
    "  -r, --descending     sort (or check) in descending order\n"
    "      --window-order   sort as F5 (F6) does in the window: lines that\n"
    "                       compare equal keep the arrangement of its steps,\n"
    "                       and copies they separate stay; -c then checks\n"
    "                       that order, in which they may stand in any\n"
    "                       arrangement\n"
    "  -o, --output=FILE    write FILE instead of standard output; FILE may be\n"
    "                       an input, and a regular file is replaced only once\n"
    "                       the new list is complete\n"
    "      --encoding=NAME  read every FILE's 8-bit text in NAME rather than in\n"
    "                       the locale's code page, and write the result in\n"
    "                       NAME; a FILE that begins with a UTF-16 byte-order\n"
    "                       mark is still read as UTF-16\n"
    "      --output-encoding=NAME\n"
    "                       write the result in NAME: utf-8, utf-16 (little-\n"
    "                       endian with a byte-order mark) or a code page. A\n"
    "                       character NAME lacks, or a byte that did not decode\n"
    "                       in another encoding, is an error: nothing is written\n"
    "      --list-encodings show the names NAME may take and exit: one encoding\n"
    "                       a line, its name and then its aliases\n"
    "      --line-end=END   end every line with END: crlf (as the program saves)\n"
    "                       or lf; without it, the line end of the first FILE,\n"
    "                       or with none there, LF on a stream and CR LF in a\n"
    "                       file written with -o\n"
    "      --report[=FORM]  after the sort, describe on standard error the\n"
    "                       encoding each FILE was read in, what the sort\n"
    "                       removed and which lines only look alike; FORM is\n"
    "                       text (the default) or json\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 on success (with -c: the input is sorted), 1 when a file\n"
    "cannot be read or written, holds a NUL or is too large for memory, or the\n"
    "result cannot be written in the encoding asked for (with -c: also when the\n"
    "input is not sorted), 2 for wrong usage.\n";

// clang-format off
const char* const kVersion =
    "kelvaro-sort (Kelvaro) " KELVARO_VERSION "\n"
    "Copyright (C) 2026 Kelvaro developers\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
// clang-format on

Options ParseOptions(int argc, char** argv) {
  Options options;
  // getopt names the program by argv[0]; the messages name the tool alone.
  static char name[] = "kelvaro-sort";
  argv[0] = name;
  optind = 0;  // a full reset, which also reads POSIXLY_CORRECT again
  opterr = 1;
  std::optional<FileFormat> outputEncoding;
  for (;;) {
    int index = -1;
    const int c = getopt_long(argc, argv, "cro:", kLongOptions, &index);
    if (c == -1) break;
    switch (c) {
      case 'c': options.check = true; break;
      case 'r': options.order = SortOrder::Descending; break;
      case 'o':
        if (index == kOutputEncodingIndex) {
          const NamedEncoding e = KnownEncoding(optarg);
          outputEncoding = e.kind == NamedEncoding::kUtf16 ? FileFormat(true) : FileFormat(false, false, e.name);
        } else {
          options.output = optarg;
        }
        break;
      case kEncodingOption: {
        const NamedEncoding e = KnownEncoding(optarg);
        if (e.kind == NamedEncoding::kUtf16) {
          std::fputs("kelvaro-sort: --encoding cannot be UTF-16: a UTF-16 input is known by its byte-order mark\n",
                     stderr);
          throw UsageError{};
        }
        options.encoding = e.name;
        break;
      }
      case kListOption: options.listEncodings = true; break;
      case kLineEndOption:
        if (std::strcmp(optarg, "crlf") == 0)
          options.lineEnd = LineEnd::CrLf;
        else if (std::strcmp(optarg, "lf") == 0)
          options.lineEnd = LineEnd::Lf;
        else
          InvalidArgument(optarg, "line-end", "'crlf', 'lf'");
        break;
      case kReportOption:
        if (optarg == nullptr || std::strcmp(optarg, "text") == 0)
          options.report = ReportForm::Text;
        else if (std::strcmp(optarg, "json") == 0)
          options.report = ReportForm::Json;
        else
          InvalidArgument(optarg, "report", "'text', 'json'");
        break;
      case kHelpOption: options.help = true; break;
      case kVersionOption: options.version = true; break;
      case kWindowOrderOption: options.windowOrder = true; break;
      default:  // getopt has said what was wrong
        throw UsageError{};
    }
  }
  for (int i = optind; i < argc; ++i) options.operands.emplace_back(argv[i]);
  options.outputFormat = outputEncoding;
  if (!outputEncoding && options.encoding) options.outputFormat = FileFormat(false, false, *options.encoding);
  if (options.help || options.version || options.listEncodings) return options;
  if (options.output && options.output->empty()) {
    std::fputs("kelvaro-sort: the output file name is empty\n", stderr);
    throw UsageError{};
  }
  if (options.check && options.output) Incompatible("-c", "-o");
  if (options.check && options.report != ReportForm::None) Incompatible("-c", "--report");
  if (options.check && outputEncoding) Incompatible("-c", "--output-encoding");
  return options;
}

}  // namespace kelvaro::cli
