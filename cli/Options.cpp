// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Options.h"

#include <getopt.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Encodings.h"
#include "cli/Translate.h"

namespace kelvaro::cli {
namespace {

// Turns the argument vector into an Options value. ParseOptions runs getopt_long over kLongOptions
// and a string of short letters, and one switch stores what each option asks for, with helpers
// that turn names and sizes into values. What depends on several options at once, the output
// format and the forbidden combinations, is settled after the loop, when their order on the
// command line no longer matters. Wrong usage goes to standard error first and is then thrown as
// UsageError, which carries only a hint for the caller. The help and version texts stand here too.
enum LongOnly {
  // Starts above every value of an unsigned char: getopt_long returns these through the same int
  // as the short letters, so a lower number could be taken for a letter's case.
  kHelpOption = 256,
  kVersionOption,
  kLineEndOption,
  kReportOption,
  kEncodingOption,
  kListOption,
  kWindowOrderOption,
  kParallelOption
};

// With a null flag, getopt_long returns the last field, so a long name with a letter there lands
// in the same case as the short option, and --descending and --reverse both act as -r. The row of
// nulls ends the table.
constexpr option kLongOptions[] = {
    {"buffer-size", required_argument, nullptr, 'S'},
    {"check", optional_argument, nullptr, 'c'},
    {"descending", no_argument, nullptr, 'r'},
    {"encoding", required_argument, nullptr, kEncodingOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"ignore-case", no_argument, nullptr, 'f'},
    {"line-end", required_argument, nullptr, kLineEndOption},
    {"list-encodings", no_argument, nullptr, kListOption},
    // To getopt the same as --output, which comes first, so that "--out"
    // still abbreviates --output; the index tells them apart.
    {"output", required_argument, nullptr, 'o'},
    {"output-encoding", required_argument, nullptr, 'o'},
    {"parallel", required_argument, nullptr, kParallelOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"report", optional_argument, nullptr, kReportOption},
    {"reverse", no_argument, nullptr, 'r'},
    {"temporary-directory", required_argument, nullptr, 'T'},
    {"unique", no_argument, nullptr, 'u'},
    {"version", no_argument, nullptr, kVersionOption},
    {"window-order", no_argument, nullptr, kWindowOrderOption},
    {nullptr, 0, nullptr, 0},
};
// Counted from 0 in the table above. A row added or removed before it shifts the number, and the
// assertion below then stops the build.
constexpr int kOutputEncodingIndex = 9;
static_assert(std::string_view(kLongOptions[kOutputEncodingIndex].name) == "output-encoding");

// Replaces UsageError's default hint when an encoding name is refused, as a list of names helps
// more there than the help text.
constexpr const char* kListHint = TrLater("Try 'kelvaro-sort --list-encodings' for a list of encodings.\n");

// Several names may carry one value, as "quiet" and "silent" do for --check; Chosen compares
// values, not names, when it looks for doubt.
struct Choice {
  const char* name;
  int value;
};

// The value of an option's argument: a choice's name in any case, or an
// abbreviation that leaves no doubt (choices of one value may share it).
int Chosen(const char* asked, const char* option, std::initializer_list<Choice> choices) {
  // Only this many characters are compared, which is what admits abbreviations. An empty argument
  // matches every choice, so "--line-end=" ends as ambiguous.
  const std::size_t length = std::strlen(asked);
  const Choice* found = nullptr;
  bool ambiguous = false;
  for (const Choice& choice : choices) {
    // An argument longer than the choice fails here, since the choice's terminating NUL differs
    // from the next character: "lfx" does not match "lf".
    if (strncasecmp(choice.name, asked, length) != 0) continue;
    // A name given in full wins at once, even if an earlier choice also begins with it.
    if (std::strlen(choice.name) == length) return choice.value;
    // Doubt arises only between different values. For "--check=s" only "silent" matches and gives
    // 1; two matches that both meant 1 would be accepted as well.
    if (found != nullptr && found->value != choice.value) ambiguous = true;
    if (found == nullptr) found = &choice;
  }
  if (found != nullptr && !ambiguous) return found->value;
  std::string valid;
  for (const Choice& choice : choices) valid += (valid.empty() ? "'" : ", '") + std::string(choice.name) + "'";
  const std::string message = Format(
      ambiguous ? Tr("ambiguous argument '%s' for '--%s'") : Tr("invalid argument '%s' for '--%s'"), {asked, option});
  std::fprintf(stderr, "kelvaro-sort: %s\n%s\n", message.c_str(),
               Format(Tr("Valid arguments are: %s"), {valid}).c_str());
  throw UsageError{};
}

// Never returns, so the checks at the end of ParseOptions can call it as plain statements, and the
// first conflict found is the only one reported.
[[noreturn]] void Incompatible(const char* first, const char* second) {
  std::fprintf(stderr, "kelvaro-sort: %s\n",
               Format(Tr("options '%s' and '%s' are incompatible"), {first, second}).c_str());
  throw UsageError{};
}

// The encoding a name stands for; usage errors for one that cannot be used.
NamedEncoding KnownEncoding(const char* asked) {
  // The messages below quote the name as the user typed it, while the callers store the name found
  // here.
  NamedEncoding found = FindEncoding(asked);
  if (found.kind == NamedEncoding::kUnknown) {
    std::fprintf(stderr, "kelvaro-sort: %s\n", Format(Tr("unknown encoding '%s'"), {asked}).c_str());
    throw UsageError{kListHint};
  }
  if (found.kind == NamedEncoding::kUnsupported) {
    std::fprintf(stderr, "kelvaro-sort: %s\n", Format(Tr("unsupported encoding '%s'"), {asked}).c_str());
    throw UsageError{kListHint};
  }
  return found;
}

// sort(1)'s SIZE: a number, in KiB without a suffix, or with one of
// b K M G T P E (any case) or %.
std::optional<Options::BufferSize> ParseBufferSize(std::string_view text) {
  std::uint64_t amount = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Checked before the multiplication, because unsigned overflow would wrap silently. Up to this
    // bound, amount * 10 + 9 still fits in 64 bits whatever the next digit is.
    if (amount > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    amount = amount * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  // Refuses text without a leading digit ("", "K", "-5") and anything with more than one character
  // after the digits ("10KB").
  if (i == 0 || text.size() - i > 1) return std::nullopt;
  const char suffix = i < text.size() ? text[i] : 'K';
  if (suffix == '%') {
    // A share is kept as the bare percentage, not as bytes; the flag in the result tells the two
    // apart.
    if (amount > 100) return std::nullopt;
    return Options::BufferSize{amount, true};
  }
  // The position of a letter is its power of 1024: b is 0, k is 1, m is 2. So "500M" is multiplied
  // twice and gives 524288000, and "64" without a suffix gives 65536.
  static constexpr std::string_view kSuffixes = "bkmgtpe";
  // The inner cast matters for bytes above 127: tolower is undefined for a negative char.
  const std::size_t power = kSuffixes.find(static_cast<char>(std::tolower(static_cast<unsigned char>(suffix))));
  if (power == std::string_view::npos) return std::nullopt;
  for (std::size_t p = 0; p < power; ++p) {
    // Tested before every step, so a size past 64 bits is refused rather than wrapped: "15E"
    // passes, but "16E" has reached 2^54 before its last step, one more than the bound, and is
    // refused.
    if (amount > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
    amount *= 1024;
  }
  return Options::BufferSize{amount, false};
}

}  // namespace

// An option added to kLongOptions has to be described here by hand as well.
const char* const kHelp = TrLater(
    "Usage: kelvaro-sort [OPTION]... [FILE]...\n"
    "  or:  kelvaro-sort -c|-C [-r] [--window-order] [FILE]...\n"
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
    "                       first line that breaks the order and name it\n"
    "  -C, --check=quiet, --check=silent\n"
    "                       the same, without naming the line\n"
    "  -f, --ignore-case    accepted: the order always ignores case\n"
    "  -u, --unique         accepted: the sort always drops exact copies\n"
    "  -r, --descending, --reverse\n"
    "                       sort (or check) in descending order\n"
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
    "                       text (the default: a few examples of each kind),\n"
    "                       all (every group and line) or json (all of them)\n"
    "  -S, --buffer-size=SIZE\n"
    "                       use at most SIZE of memory: a list that needs more\n"
    "                       is sorted in runs written to temporary files, which\n"
    "                       are then merged; SIZE is in KiB, or has a suffix b,\n"
    "                       K, M, G, T (powers of 1024) or % (of the memory);\n"
    "                       without it, what the memory available allows\n"
    "  -T, --temporary-directory=DIR\n"
    "                       write those files in DIR rather than in $TMPDIR or\n"
    "                       /tmp; with several -T they are shared among them\n"
    "      --parallel=N     sort on at most N threads\n"
    "  -q, --quiet          show no progress line on the terminal; with -c,\n"
    "                       as -C\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "The arguments END, FORM and the check's may be abbreviated, in any case.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, holds a\n"
    "NUL or is too large for memory, or the result cannot be written in the\n"
    "encoding asked for, 2 for wrong usage. With -c or -C: 0 when the input is\n"
    "sorted, 1 when it is not, 2 for any trouble.\n");

// clang-format off
const char* const kVersion = "kelvaro-sort (Kelvaro) " KELVARO_VERSION "\n";
const char* const kVersionNotice = TrLater(
    "Copyright (C) 2026 Kelvaro developers\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n");
// clang-format on

Options ParseOptions(int argc, char** argv) {
  Options options;
  // getopt names the program by argv[0]; the messages name the tool alone.
  static char name[] = "kelvaro-sort";
  // Changes the caller's array. The buffer is static because argv[0] still points to it after the
  // return, and writable because argv holds char*.
  argv[0] = name;
  optind = 0;  // a full reset, which also reads POSIXLY_CORRECT again
  // Lets getopt print its own messages, which the default case below relies on when it throws
  // without printing.
  opterr = 1;
  // Kept apart from options.outputFormat, which --encoding can fill too; the check against -c must
  // know which of the two options was given.
  std::optional<FileFormat> outputEncoding;
  for (;;) {
    // getopt_long sets this for long options only. Without the reset on every turn, a -o after
    // --output-encoding would still see the old index and be read as an encoding.
    int index = -1;
    // A colon marks a letter that takes an argument. c has none, so in "-c quiet" the second word
    // is an operand; only --check=quiet passes one.
    const int c = getopt_long(argc, argv, "cCfqro:uS:T:", kLongOptions, &index);
    if (c == -1) break;
    switch (c) {
      case 'c':
        options.check = true;
        // Null for -c and a bare --check, which leave quiet as it was, so "-q -c" stays quiet.
        // With an argument it is set either way: --check=diagnose-first turns off an earlier -q.
        if (optarg != nullptr)
          options.quiet = Chosen(optarg, "check", {{"diagnose-first", 0}, {"quiet", 1}, {"silent", 1}}) == 1;
        break;
      case 'C':
        options.check = true;
        options.quiet = true;
        break;
      case 'q': options.quiet = true; break;
      case 'f':  // the order always ignores case
      case 'u':  // and the sort always drops copies
        break;
      case 'r': options.order = SortOrder::Descending; break;
      case 'o':
        // -o, --output and --output-encoding all arrive as 'o'; only the table index separates the
        // last one.
        if (index == kOutputEncodingIndex) {
          const NamedEncoding e = KnownEncoding(optarg);
          outputEncoding = e.kind == NamedEncoding::kUtf16 ? FileFormat(true) : FileFormat(false, false, e.name);
        } else {
          // Asks whether a name was given, not whether it has text, so a second -o is refused even
          // after an empty or identical name.
          if (options.output) {
            std::fprintf(stderr, "kelvaro-sort: %s\n", Tr("multiple output files specified"));
            throw UsageError{};
          }
          options.output = optarg;
        }
        break;
      case kEncodingOption: {
        const NamedEncoding e = KnownEncoding(optarg);
        if (e.kind == NamedEncoding::kUtf16) {
          std::fprintf(stderr, "kelvaro-sort: %s\n",
                       Tr("--encoding cannot be UTF-16: a UTF-16 input is known by its byte-order mark"));
          throw UsageError{};
        }
        options.encoding = e.name;
        break;
      }
      case kListOption: options.listEncodings = true; break;
      case kLineEndOption:
        options.lineEnd = static_cast<LineEnd>(Chosen(
            optarg, "line-end", {{"crlf", static_cast<int>(LineEnd::CrLf)}, {"lf", static_cast<int>(LineEnd::Lf)}}));
        break;
      case kReportOption:
        // A bare --report means Text; None stays reserved for no --report at all, which the check
        // against -c depends on.
        options.report = optarg == nullptr
                             ? ReportForm::Text
                             : static_cast<ReportForm>(Chosen(optarg, "report",
                                                              {{"text", static_cast<int>(ReportForm::Text)},
                                                               {"all", static_cast<int>(ReportForm::All)},
                                                               {"json", static_cast<int>(ReportForm::Json)}}));
        break;
      case 'S': {
        const auto size = ParseBufferSize(optarg);
        if (!size) {
          std::fprintf(stderr, "kelvaro-sort: %s\n", Format(Tr("invalid -S argument '%s'"), {optarg}).c_str());
          throw UsageError{};
        }
        options.bufferSize = size;
        break;
      }
      case 'T': options.temporaryFolders.emplace_back(optarg); break;
      case kParallelOption: {
        char* end = nullptr;
        // strtoul sets errno on overflow but does not clear it on success, so an old value would
        // make a good number look wrong.
        errno = 0;
        const unsigned long n = std::strtoul(optarg, &end, 10);
        // In turn: no digits, something after them, zero, overflow, a minus sign. Zero is refused
        // because Options::parallel uses it for every core, and the minus because strtoul would
        // accept "-1" and return the largest unsigned long.
        if (end == optarg || *end != '\0' || n == 0 || errno != 0 || optarg[0] == '-') {
          std::fprintf(stderr, "kelvaro-sort: %s\n",
                       Format(Tr("invalid number after '--parallel': '%s'"), {optarg}).c_str());
          throw UsageError{};
        }
        // Capped before the cast, so 5000000000 becomes 1024 instead of losing its high bits in
        // the narrower type.
        options.parallel = static_cast<unsigned>(std::min<unsigned long>(n, 1024));
        break;
      }
      case kHelpOption: options.help = true; break;
      case kVersionOption: options.version = true; break;
      case kWindowOrderOption: options.windowOrder = true; break;
      default:  // getopt has said what was wrong
        throw UsageError{};
    }
  }
  // getopt_long has moved the operands behind the options by now, or stopped at the first one
  // under POSIXLY_CORRECT; either way they start at optind.
  for (int i = optind; i < argc; ++i) options.operands.emplace_back(argv[i]);
  options.outputFormat = outputEncoding;
  // --output-encoding wins wherever it stood. With --encoding=latin2 alone the result is asked for
  // in ISO-8859-2 too; with neither option the format stays empty.
  if (!outputEncoding && options.encoding) options.outputFormat = FileFormat(false, false, *options.encoding);
  // Comes before the checks, so "--help -c -o x" still shows the help. Errors met inside the loop
  // have been thrown already.
  if (options.help || options.version || options.listEncodings) return options;
  if (options.output && options.output->empty()) {
    std::fprintf(stderr, "kelvaro-sort: %s\n", Tr("the output file name is empty"));
    throw UsageError{};
  }
  if (options.check && options.output) Incompatible("-c", "-o");
  if (options.check && options.report != ReportForm::None) Incompatible("-c", "--report");
  // Tests the local value, since options.outputFormat is also set by --encoding, which may be
  // combined with -c.
  if (options.check && outputEncoding) Incompatible("-c", "--output-encoding");
  return options;
}

}  // namespace kelvaro::cli
