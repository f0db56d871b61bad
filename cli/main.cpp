// kelvaro-sort: the program's F5 and F6 for a file or a pipe.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lines/SortText.h"
#include "textfile/TextFile.h"

namespace {

using kelvaro::FileErrorKind;

constexpr const char* kProgram = "kelvaro-sort";

constexpr const char* kHelp =
    "Usage: kelvaro-sort [-r|--descending] [-o FILE|--output=FILE] [FILE]\n"
    "Sorts the lines of a word list as Kelvaro's F5 does, or as F6 does with -r:\n"
    "in the collation order of the locale, case ignored, dropping every line that\n"
    "is an exact copy of its neighbour. Every line of the result ends with CR LF.\n"
    "\n"
    "Reads FILE, or standard input when FILE is absent or \"-\". A file that begins\n"
    "with a UTF-16 byte-order mark is UTF-16; any other is 8-bit text (the manual\n"
    "tells its code page). The result keeps the input's encoding and code page.\n"
    "\n"
    "  -r, --descending     sort in descending order\n"
    "  -o, --output=FILE    write FILE instead of standard output; FILE may be\n"
    "                       the input, and is replaced only once the new list\n"
    "                       is complete\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
    "2 for wrong usage.\n";

struct Options {
  kelvaro::SortOrder order = kelvaro::SortOrder::Ascending;
  std::optional<std::string> input;
  std::optional<std::string> output;
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string problem;
};

Options Parse(int argc, char** argv) {
  Options options;
  bool optionsEnded = false;
  const auto operand = [&](std::string_view arg) {
    if (options.input) throw UsageError{"more than one input file"};
    options.input = std::string(arg);
  };
  const auto needValue = [&](int& i, std::string_view option) {
    if (i + 1 >= argc) throw UsageError{"option '" + std::string(option) + "' needs a file name"};
    return std::string(argv[++i]);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      operand(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg.starts_with("--")) {
      if (arg == "--descending") {
        options.order = kelvaro::SortOrder::Descending;
      } else if (arg == "--help") {
        options.help = true;
      } else if (arg == "--version") {
        options.version = true;
      } else if (arg == "--output") {
        options.output = needValue(i, arg);
      } else if (arg.starts_with("--output=")) {
        options.output = std::string(arg.substr(9));
      } else {
        throw UsageError{"unknown option '" + std::string(arg) + "'"};
      }
    } else {
      for (std::size_t j = 1; j < arg.size(); ++j) {
        if (arg[j] == 'r') {
          options.order = kelvaro::SortOrder::Descending;
        } else if (arg[j] == 'o') {
          options.output = j + 1 < arg.size() ? std::string(arg.substr(j + 1)) : needValue(i, "-o");
          break;
        } else {
          throw UsageError{"unknown option '-" + std::string(1, arg[j]) + "'"};
        }
      }
    }
  }
  if (options.output && options.output->empty()) throw UsageError{"the output file name is empty"};
  return options;
}

// The whole of standard input, whatever it is (a pipe, a terminal, a file).
std::string ReadStandardInput() {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw kelvaro::MakeFileError(FileErrorKind::Load, errno, u"-");
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

void WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw kelvaro::MakeFileError(FileErrorKind::Write, n < 0 ? errno : ENOSPC, u"");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

int Fail(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), reason.c_str());
  return 1;
}

int Run(const Options& options) {
  const bool fromStdin = !options.input || *options.input == "-";
  const std::string inputName = fromStdin ? "standard input" : *options.input;
  const std::string outputName = options.output ? *options.output : "standard output";
  std::string failedFile = inputName;
  try {
    kelvaro::LoadedText loaded =
        fromStdin ? kelvaro::DecodeFileBytes(ReadStandardInput())
                  : kelvaro::LoadTextFile(kelvaro::FileNameFromBytes(*options.input));
    // The list sorts in the decoded buffer itself rather than in a copy.
    std::u16string sorted = kelvaro::SortText(std::move(loaded.text), options.order);
    failedFile = outputName;
    if (options.output) {
      kelvaro::SaveTextFile(kelvaro::FileNameFromBytes(*options.output), sorted, loaded.format);
    } else {
      kelvaro::EncodedText bytes = kelvaro::EncodeFileBytes(sorted, loaded.format);
      std::u16string().swap(sorted);
      WriteStandardOutput(bytes.mark);
      WriteStandardOutput(bytes.body);
    }
    return 0;
  } catch (const kelvaro::FileError& e) {
    return Fail(failedFile, e.code() != 0 ? kelvaro::SystemErrorText(e.code()) : e.what());
  } catch (const std::bad_alloc&) {
    return Fail(failedFile, kelvaro::SystemErrorText(ENOMEM));
  } catch (const std::exception& e) {
    return Fail(failedFile, e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Options options;
  try {
    options = Parse(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s; try '%s --help'\n", kProgram, e.problem.c_str(), kProgram);
    return 2;
  }
  if (options.help || options.version) {
    if (options.help)
      std::fputs(kHelp, stdout);
    else
      std::printf("%s %s\n", kProgram, KELVARO_VERSION);
    if (std::fflush(stdout) != 0) return Fail("standard output", kelvaro::SystemErrorText(errno));
    return 0;
  }
  return Run(options);
}
