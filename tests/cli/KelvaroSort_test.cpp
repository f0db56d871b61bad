// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <linux/magic.h>
#include <locale.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// Runs the kelvaro-sort executable as a child process and compares its exit code, output streams
// and written files with expected bytes. RunTool hands over an argument vector with regular files
// as streams, while RunShell goes through bash for pipes, FIFOs, memory limits and signals; both
// return a Result. The fixture gives a test two fresh folders, one for inputs and outputs and one
// for RunTool's captured streams. Some tests hold literal tables of expected bytes; others take a
// second run of the tool, or iconv, as the reference. Tests that need a locale, root or a system
// program skip themselves when it is absent.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A file that cannot be opened reads as an empty string, the same as an empty file, so a
// comparison with "" does not prove that the file exists.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Whether the system has the locale, without changing the process's own.
bool HaveLocale(const char* name) {
  // LC_ALL_MASK asks for every category under this name, so a locale with only some of them
  // installed counts as absent. The empty base makes newlocale build a new object, which is why a
  // success has to be freed.
  const locale_t locale = newlocale(LC_ALL_MASK, name, locale_t{});
  if (locale == locale_t{}) return false;
  freelocale(locale);
  return true;
}

// A locale no system has, for the warning about a missing one.
constexpr const char* kMissingLocale = "xx_YY.UTF-8";

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file. A child started on the next line therefore sees all the bytes. An existing file is
// truncated first.
void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// What one child run left behind. exitCode stays -1 if the process could not be started, and is
// 128 plus the signal number if a signal ended it. The tables expect 0, 1 or 2, so neither case
// can pass for a normal end. out stays empty when RunTool was given its own path for standard
// output.
struct Result {
  int exitCode = -1;
  std::string out, err;
};

// Runs the tool with stdin from a file and stdout, stderr into files.
Result RunTool(const std::vector<std::string>& args, const std::string& input, const std::string& locale,
               const fs::path& io, const char* stdoutPath, const std::vector<std::string>& extraEnv = {}) {
  // Regular files serve for all three streams, so neither side can block on a full pipe and the
  // parent need not read while the child runs. Inputs and outputs of many megabytes pass through
  // here unchanged.
  Write(io / "stdin", input);
  // The captured streams go to a folder of their own, which lets the Rows test count the files in
  // the other folder after a run and notice one that the tool left behind.
  const std::string out = stdoutPath ? stdoutPath : (io / "stdout").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The path given here is a temporary that ends with the statement. That works because
  // posix_spawn_file_actions_addopen copies the string. The opens themselves happen in the child,
  // in the order they are added.
  posix_spawn_file_actions_addopen(&actions, 0, (io / "stdin").c_str(), O_RDONLY, 0);
  // O_TRUNC matters because a test runs the tool many times with the same folder: without it, a
  // short output would keep the tail of a longer one before it. With a device such as /dev/full as
  // the path, the flags have nothing to create or cut.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> env;
  // The child inherits the environment of the test except for what would change its language or
  // option parsing. The prefix "LANG" catches LANGUAGE as well as LANG, and "LC_" catches LC_ALL,
  // which would otherwise outrank the two categories set below. POSIXLY_CORRECT goes because it
  // stops option parsing at the first file name.
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    if (!var.starts_with("LC_") && !var.starts_with("LANG") && !var.starts_with("POSIXLY_CORRECT=")) env.push_back(*e);
  }
  // A row can put back what the filter took out, for example LC_ALL, which then outranks LC_CTYPE
  // and LC_COLLATE wherever it stands in the list. A row should not name those two categories
  // itself, as they are appended afterwards and would then occur twice.
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // English system messages, whatever the locale of the rest.
  env.push_back("LC_CTYPE=" + locale);
  env.push_back("LC_COLLATE=" + locale);
  // posix_spawn wants pointers to non-const characters but does not write through them, so casting
  // away the const of the literal is sound. This first element is the program's argv[0].
  std::vector<char*> envp, argv{const_cast<char*>(KELVARO_SORT)};
  // The pointers lead into the strings of env, so env must be complete before this loop. A later
  // push_back could reallocate the vector and move short strings, whose characters live inside the
  // string object.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The arguments arrive const, but argv needs writable pointers. The copy has to live until
  // posix_spawn has returned, because argv only points into it.
  std::vector<std::string> argsCopy = args;
  for (auto& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  Result result;
  pid_t pid = 0;
  // posix_spawn takes the path as it stands, without a search of PATH. It reports failure by its
  // return value, and the block is then skipped, leaving exitCode at -1.
  if (posix_spawn(&pid, KELVARO_SORT, &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Follows the shell's convention, so results from here and from RunShell compare alike: a
    // normal end gives the status itself, and an end by signal 9 gives 128 + 9 = 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // A path given by the caller is not read back. For /dev/full that is essential, since reading
  // that device yields zero bytes without end.
  if (!stdoutPath) result.out = Read(io / "stdout");
  result.err = Read(io / "stderr");
  return result;
}

// Holds the two temporary folders of one test. googletest makes a new object for each test, so no
// test sees another's files. Inputs, outputs and the shell's working folder belong in dir_, and
// io_ is for the streams that RunTool captures.
class KelvaroSort : public testing::Test {
 protected:
  // A fatal failure in here keeps the test body from running, so a body can rely on both folders
  // being there.
  void SetUp() override {
    for (fs::path* dir : {&dir_, &io_}) {
      std::string pattern = (fs::temp_directory_path() / "kelvaro-sort-XXXXXX").string();
      // mkdtemp replaces the six X in place, which is why it gets the writable buffer of the
      // string. Afterwards pattern holds the real name, and the folder exists with access for its
      // owner alone.
      ASSERT_NE(mkdtemp(pattern.data()), nullptr);
      *dir = pattern;
    }
  }
  // Runs after failed and skipped tests too, so a body may return early without clearing up its
  // files. A mount inside the folder is different: the test has to undo that itself before it
  // ends.
  void TearDown() override {
    fs::remove_all(dir_);
    fs::remove_all(io_);
  }
  // "@name" stands for a path in the test's folder.
  std::string expand(std::string s) const {
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir_.string() + "/");
    return s;
  }
  // Between rows of the Rows test, dir_ must hold nothing but in.txt, because the number of its
  // entries is checked after each row.
  fs::path dir_, io_;
};

// Six lines with "apple" twice, two case variants of each word, one empty line and no break at the
// end. The expected results have five lines: the second "apple" is gone, and the last line has
// gained a CR LF like the others.
const std::string kExample = "pear\r\nApple\r\napple\r\n\r\nPear\r\napple";
// F5 and F6, with --window-order.
const std::string kWindowAscending = "\r\napple\r\nApple\r\npear\r\nPear\r\n";
// The exact reverse of the ascending window order. The case variants swap places too, so "Pear"
// stands before "pear" here and after it there.
const std::string kWindowDescending = "Pear\r\npear\r\nApple\r\napple\r\n\r\n";
// The total order: case variants by their code units, capitals first.
const std::string kAscending = "\r\nApple\r\napple\r\nPear\r\npear\r\n";
// Also an exact reverse, this time of the total order. 'A' is 0x41 and 'a' is 0x61, so ascending
// puts "Apple" first and descending puts "apple" first.
const std::string kDescending = "pear\r\nPear\r\napple\r\nApple\r\n\r\n";

// A table of single runs. A row's input is given both on standard input and as in.txt, so the
// arguments alone decide which of the two is read.
TEST_F(KelvaroSort, Rows) {
  struct Case {
    // Shown through SCOPED_TRACE when a check fails, so it should tell the rows apart.
    const char* name;
    std::vector<std::string> args;
    std::string input;   // standard input, and the content of @in.txt
    std::string output;  // standard output, or with outputFile that file's content
    // In these rows 0 is success, 1 is a sort that failed or a check that found disorder, and 2 is
    // wrong usage. With -c or -C, an input that cannot be read also gives 2, which keeps it apart
    // from a list that is merely unsorted.
    int exitCode;
    // The whole of standard error, compared exactly. An empty string therefore also asserts that
    // the run gave no warning.
    std::string error;
    // A plain name inside the folder, without '@'. When it is set, standard output must be empty
    // and this file must hold the expected bytes. Failing rows name in.txt here with its original
    // content, which proves that a sort in place left the file as it was.
    const char* outputFile = nullptr;
    // Sets character type and collation only. Messages stay English unless the row's environment
    // also sets LC_ALL or LANGUAGE.
    const char* locale = "de_DE.UTF-8";
    // Written before the run and deleted after it, so one row's extra files cannot turn up among
    // the arguments or leftovers of the next.
    std::vector<std::pair<std::string, std::string>> files = {};  // more files in the folder
    std::vector<std::string> env = {};                            // more environment
  };
  // The s suffix keeps the zero bytes, where a plain literal would end at the first one. The first
  // NUL is at offset 1, the number that the row using this text expects in its message. In the
  // table, literals are split after hex escapes, as in "\xFF\xFE" "a", because a hex escape takes
  // in every hex digit that follows it.
  const std::string utf16Zebra = "Z\0e\0b\0r\0a\0\n\0A\0p\0f\0e\0l\0\n\0"s;
  // clang-format off
  const Case cases[] = {
      {"worked example", {"--window-order"}, kExample, kWindowAscending, 0, ""},
      {"worked example descending", {"-r", "--window-order"}, kExample, kWindowDescending, 0, ""},
      {"worked example in the total order", {}, kExample, kAscending, 0, ""},
      {"worked example descending in the total order", {"-r"}, kExample, kDescending, 0, ""},
      {"F5 keeps copies that a case variant parts", {"--window-order", "--line-end=lf"}, "a\nA\na\n", "a\nA\na\n", 0,
       ""},
      {"the total order keeps no line twice", {"--line-end=lf"}, "a\nA\na\n", "A\na\n", 0, ""},
      {"long option from a file", {"--descending", "@in.txt"}, kExample, kDescending, 0, ""},
      {"dash is standard input", {"-"}, kExample, kAscending, 0, ""},
      {"empty input", {}, "", "", 0, ""},
      {"LF and CR line ends", {}, "b\na\rc", "a\nb\nc\n", 0, ""},
      {"CR LF in, CR LF out", {}, "b\r\na\nc", "a\r\nb\r\nc\r\n", 0, ""},
      {"a lone CR first is the window's CR LF", {}, "b\ra\nc", "a\r\nb\r\nc\r\n", 0, ""},
      {"no break, to a stream: LF", {"@in.txt", "@b.txt"}, "b", "a\nb\n", 0, "", nullptr, "de_DE.UTF-8",
       {{"b.txt", "a\r\n"}}},
      {"no break, to a file: CR LF", {"-o", "@out.txt"}, "b", "b\r\n", 0, "", "out.txt"},
      {"--line-end=crlf overrides an LF input", {"--line-end=crlf"}, "b\na\n", "a\r\nb\r\n", 0, ""},
      {"LF in, LF written to a file", {"-o", "@out.txt"}, "b\na\n", "a\nb\n", 0, "", "out.txt"},
      {"UTF-16 big-endian comes back little-endian", {},
       "\xFE\xFF\0b\0\n\0a"s, "\xFF\xFE" "a\0\n\0b\0\n\0"s, 0, ""},
      {"UTF-8 signature stays at the start", {}, "\xEF\xBB\xBF" "b\r\na", "\xEF\xBB\xBF" "a\r\nb\r\n", 0, ""},
      {"Latin-1 bytes survive", {}, "M\xFCsli\nK\xE4se\n", "K\xE4se\nM\xFCsli\n", 0, ""},
      {"windows-1252 list sorts as text", {}, "Zucker\n\xC4pfel\nM\xFCller\nMz\nApfel",
       "Apfel\n\xC4pfel\nM\xFCller\nMz\nZucker\n", 0, ""},
      {"8-bit bytes under the C locale", {}, "b\n\xC3\xA4\na", "a\n\xC3\xA4\nb\n", 0, "", nullptr, "C"},
      {"output file", {"-o", "@out.txt", "@in.txt"}, kExample, kAscending, 0, "", "out.txt"},
      {"output file in place", {"-r", "--output=@in.txt", "@in.txt"}, kExample, kDescending, 0, "", "in.txt"},
      {"joined short options", {"-ro@out.txt"}, kExample, kDescending, 0, "", "out.txt"},
      {"long option with separate name", {"--output", "@out.txt", "-"}, kExample, kAscending, 0, "", "out.txt"},
      {"dash dash ends the options", {"--", "-r"}, "", "", 1, "kelvaro-sort: -r: No such file or directory\n"},
      {"an option after a file", {"@in.txt", "-r"}, kExample, kDescending, 0, ""},
      {"POSIXLY_CORRECT: after a file, an option is a file", {"@in.txt", "-r"}, kExample, "", 1,
       "kelvaro-sort: -r: No such file or directory\n", nullptr, "de_DE.UTF-8", {}, {"POSIXLY_CORRECT=1"}},
      {"missing input", {"@missing.txt"}, "", "", 1, "kelvaro-sort: @missing.txt: No such file or directory\n"},
      {"folder as input", {"@"}, "", "", 1, "kelvaro-sort: @: Is a directory\n"},
      {"output in a missing folder", {"-o", "@no/out.txt"}, "a", "", 1,
       "kelvaro-sort: @no/out.txt: No such file or directory\n"},
      {"folder as output", {"-o", "@"}, "a", "", 1, "kelvaro-sort: @: Is a directory\n"},
      {"NUL in UTF-8 writes nothing", {"-o", "@in.txt", "@in.txt"}, "b\na\0c"s, "b\na\0c"s, 1,
       "kelvaro-sort: @in.txt: NUL byte at offset 3; the text after it would be lost\n", "in.txt"},
      {"NUL in UTF-16 without a mark", {"-o", "@in.txt", "@in.txt"}, utf16Zebra, utf16Zebra, 1,
       "kelvaro-sort: @in.txt: NUL byte at offset 1; the text after it would be lost\n"
       "kelvaro-sort: @in.txt: it looks like UTF-16LE without a byte-order mark\n", "in.txt"},
      {"NUL in Japanese UTF-16 without a mark", {}, "\x8A\x30\x93\x30\x54\x30\n\0\x71\x67\xAC\x4E\n\0"s, "", 1,
       "kelvaro-sort: standard input: NUL byte at offset 7; the text after it would be lost\n"
       "kelvaro-sort: standard input: it looks like UTF-16LE without a byte-order mark\n"},
      {"NUL code unit after a mark", {}, "\xFF\xFE" "a\0\0\0b\0"s, "", 1,
       "kelvaro-sort: standard input: NUL byte at offset 4; the text after it would be lost\n"},
      {"standard input by name", {"/dev/stdin"}, kExample, kAscending, 0, ""},
      {"two inputs, no final breaks, second in UTF-16", {"@in.txt", "@b.txt"}, "b\na", "a\nb\nc\n", 0, "",
       nullptr, "de_DE.UTF-8", {{"b.txt", "\xFE\xFF\0c\0\n\0a"s}}},
      {"three inputs, the first decides the encoding", {"@b.txt", "@in.txt", "@c.txt"}, "b\na",
       "\xFF\xFE" "a\0\n\0b\0\n\0c\0\n\0d\0\n\0"s, 0, "", nullptr, "de_DE.UTF-8",
       {{"b.txt", "\xFF\xFE" "c\0"s}, {"c.txt", "\xEF\xBB\xBF" "d"}}},
      {"a merged line with a kept byte turns a UTF-8 list into UTF-16", {"@in.txt", "@b.txt"}, "b\na",
       "\xFF\xFE" "a\0\n\0b\0\n\0c\0\x82\xDC\n\0"s, 0, "", nullptr, "ja_JP.UTF-8",
       {{"b.txt", "c\x82"}}},
      {"a merged character the 8-bit locale lacks turns the list into UTF-16", {"@in.txt", "@b.txt"}, "b\na",
       "\xFF\xFE" "a\0\n\0b\0\n\0\x42\x01\n\0"s, 0, "", nullptr, "de_DE.ISO-8859-1",
       {{"b.txt", "\xFF\xFE\x42\x01"s}}},
      {"output to a device", {"-o", "/dev/null", "@in.txt"}, kExample, "", 0, ""},
      {"output to standard output by name", {"-o", "/dev/stdout"}, kExample, kAscending, 0, ""},
      {"LF line ends", {"--line-end=lf"}, kExample, "\nApple\napple\nPear\npear\n", 0, ""},
      {"LF line ends in UTF-16", {"--line-end", "lf"}, "\xFF\xFE" "b\0\r\0\n\0a\0"s, "\xFF\xFE" "a\0\n\0b\0\n\0"s,
       0, ""},
      {"abbreviated long option", {"--desc"}, kExample, kDescending, 0, ""},
      {"check: sorted", {"-c"}, kAscending, "", 0, ""},
      {"check: case variants in any arrangement", {"-c", "--window-order"}, "a\nA\na\nb\n", "", 0, ""},
      {"check: F5's result", {"-c", "--window-order"}, kWindowAscending, "", 0, ""},
      {"check: the total order puts capitals first", {"-c"}, kWindowAscending, "", 1,
       "kelvaro-sort: standard input:3: disorder: Apple\n"},
      {"check: the total order has no copies apart", {"-c"}, "A\na\nA\n", "", 1,
       "kelvaro-sort: standard input:3: disorder: A\n"},
      {"check: sorted descending", {"--check", "-r"}, kDescending, "", 0, ""},
      {"check: F6's result", {"--check", "-r", "--window-order"}, kWindowDescending, "", 0, ""},
      {"check: unsorted", {"-c"}, "apple\npear\nbanana\n", "", 1, "kelvaro-sort: standard input:3: disorder: banana\n"},
      {"check: ascending is not descending", {"-cr"}, kAscending, "", 1,
       "kelvaro-sort: standard input:2: disorder: Apple\n"},
      {"check: duplicate", {"-c"}, "a\nb\nb\n", "", 1, "kelvaro-sort: standard input:3: duplicate: b\n"},
      {"check: the order runs across inputs", {"-c", "@in.txt", "@b.txt"}, "a\nc", "", 1,
       "kelvaro-sort: @b.txt:1: disorder: b\n", nullptr, "de_DE.UTF-8", {{"b.txt", "b\nd\n"}}},
      {"check: a missing file is trouble, not disorder", {"-c", "@missing.txt"}, "", "", 2,
       "kelvaro-sort: @missing.txt: No such file or directory\n"},
      {"check: a folder is trouble", {"-C", "@"}, "", "", 2, "kelvaro-sort: @: Is a directory\n"},
      {"check: a NUL is trouble", {"-c"}, "a\nb\0"s, "", 2,
       "kelvaro-sort: standard input: NUL byte at offset 3; the text after it would be lost\n"},
      {"check: usage is trouble", {"-c", "-x"}, "", "", 2,
       "kelvaro-sort: invalid option -- 'x'\nTry 'kelvaro-sort --help' for more information.\n"},
      {"check: the first disorder, not a later NUL", {"-c"}, "b\na\n\0"s, "", 1,
       "kelvaro-sort: standard input:2: disorder: a\n"},
      {"-C: sorted", {"-C"}, "a\nb\n", "", 0, ""},
      {"-C: unsorted, nothing said", {"-C"}, "b\na\n", "", 1, ""},
      {"--check=quiet", {"--check=quiet"}, "b\na\n", "", 1, ""},
      {"--check=silent, abbreviated, in capitals", {"--check=SIL"}, "b\nb\n", "", 1, ""},
      {"--check=diagnose-first names the line", {"--check=d"}, "b\na\n", "", 1,
       "kelvaro-sort: standard input:2: disorder: a\n"},
      {"--check= is ambiguous", {"--check="}, "", "", 2,
       "kelvaro-sort: ambiguous argument '' for '--check'\nValid arguments are: 'diagnose-first', 'quiet', "
       "'silent'\nTry 'kelvaro-sort --help' for more information.\n"},
      {"check: UTF-16 with its mark", {"-c"}, "\xFF\xFE" "b\0\r\0\n\0a\0"s, "", 1,
       "kelvaro-sort: standard input:2: disorder: a\n"},
      {"check: a UTF-8 signature is no part of the first line", {"-c"}, "\xEF\xBB\xBF" "a\nb\n", "", 0, ""},
      {"check: windows-1252 shown in UTF-8", {"-c"}, "Zucker\nM\xFCller\n", "", 1,
       "kelvaro-sort: standard input:2: disorder: M\xC3\xBCller\n"},
      {"check: a control character is shown, not sent", {"-c"}, "b\n\x1B]0;x\a\n", "", 1,
       "kelvaro-sort: standard input:2: disorder: <U+001B>]0;x<U+0007>\n"},
      {"check: a byte that decoded to nothing", {"-c", "--encoding=utf-8"}, "b\na\xFF\n", "", 1,
       "kelvaro-sort: standard input:2: disorder: a<xFF>\n", nullptr, "C.UTF-8"},
      {"check: the line in an 8-bit locale's character set", {"-c"}, "z\n\xE4\n", "", 1,
       "kelvaro-sort: standard input:2: disorder: \xE4\n", nullptr, "de_DE.ISO-8859-1"},
      {"check: what the 8-bit locale lacks", {"-c"}, "\xFF\xFE" "z\0\n\0\x42\x01"s, "", 1,
       "kelvaro-sort: standard input:2: disorder: <U+0142>\n", nullptr, "de_DE.ISO-8859-1"},
      {"-u and -f do what the sort always does", {"-u", "-f"}, kExample, kAscending, 0, ""},
      {"--unique and --ignore-case", {"--unique", "--ignore-case"}, kExample, kAscending, 0, ""},
      {"--reverse is -r", {"--reverse"}, kExample, kDescending, 0, ""},
      {"a second -o", {"-o", "@out.txt", "--output=@b.txt", "@in.txt"}, kExample, "", 2,
       "kelvaro-sort: multiple output files specified\nTry 'kelvaro-sort --help' for more information.\n"},
      {"--line-end=LF in capitals", {"--line-end=LF"}, "b\r\na\r\n", "a\nb\n", 0, ""},
      {"--line-end=c abbreviated", {"--line-end=c"}, "b\na\n", "a\r\nb\r\n", 0, ""},
      {"--report=J abbreviated", {"--report=J", "-o", "/dev/null"}, "a\n", "", 0,
       "{\"lines_read\":1,\"lines_written\":1,\"exact_copies_removed\":0,\"exact_copies_kept\":0,\"look_alike\":{\"normalization\":"
       "{\"groups\":0,\"examples\":[]},\"white_space\":{\"groups\":0,\"examples\":[]},\"invisible\":{\"groups\":0,"
       "\"examples\":[]},\"case\":{\"groups\":0,\"examples\":[]}},"
       "\"inputs\":[{\"name\":\"standard input\",\"encoding\":\"UTF-8\"}]}\n"},
      {"German under LC_ALL", {"-c"}, "b\na\n", "", 1, "kelvaro-sort: Standardeingabe:2: Unordnung: a\n", nullptr,
       "de_DE.UTF-8", {}, {"LC_ALL=de_DE.UTF-8"}},
      {"German under LANGUAGE", {"@missing.txt"}, "", "", 1,
       "kelvaro-sort: @missing.txt: Datei oder Verzeichnis nicht gefunden\n", nullptr, "C.UTF-8", {},
       {"LANGUAGE=de", "LANG=C.UTF-8"}},
      {"getopt's messages in German", {"-x"}, "", "", 2,
       "kelvaro-sort: Ung\xC3\xBCltige Option -- x\n\xC2\xBBkelvaro-sort --help\xC2\xAB gibt weitere Informationen.\n",
       nullptr, "de_DE.UTF-8", {}, {"LC_ALL=de_DE.UTF-8"}},
      {"German in an 8-bit locale's character set", {"--line-end=x"}, "", "", 2,
       "kelvaro-sort: ung\xFCltiges Argument \xBBx\xAB f\xFCr \xBB--line-end\xAB\nG\xFCltige Argumente sind: 'crlf', "
       "'lf'\n\xBBkelvaro-sort --help\xAB gibt weitere Informationen.\n", nullptr, "de_DE.ISO-8859-1", {},
       {"LC_ALL=de_DE.ISO-8859-1"}},
      {"English under LANGUAGE=en", {"-c"}, "b\na\n", "", 1, "kelvaro-sort: standard input:2: disorder: a\n", nullptr,
       "de_DE.UTF-8", {}, {"LANGUAGE=en", "LC_ALL=de_DE.UTF-8"}},
      {"English under C, whatever LANGUAGE says", {"-x"}, "", "", 2,
       "kelvaro-sort: invalid option -- 'x'\nTry 'kelvaro-sort --help' for more information.\n", nullptr, "C", {},
       {"LANGUAGE=de", "LC_ALL=C"}},
      {"control characters in a name", {"@bad\033]0;x\a.txt"}, "", "", 1,
       "kelvaro-sort: '@bad'$'\\033'']0;x'$'\\a''.txt': No such file or directory\n"},
      {"a name that is not UTF-8", {"@it's\xFF"}, "", "", 1,
       "kelvaro-sort: '@it'\\''s'$'\\377': No such file or directory\n"},
      {"missing locale", {}, "b\na\n", "a\nb\n", 0,
       "kelvaro-sort: warning: the locale 'xx_YY.UTF-8' is not available; lines are ordered by the root "
       "collation\n", nullptr, kMissingLocale},
      {"unknown option", {"-x"}, "", "", 2,
       "kelvaro-sort: invalid option -- 'x'\nTry 'kelvaro-sort --help' for more information.\n"},
      {"unknown long option", {"--bogus"}, "", "", 2,
       "kelvaro-sort: unrecognized option '--bogus'\nTry 'kelvaro-sort --help' for more information.\n"},
      {"output name missing", {"-o"}, "", "", 2,
       "kelvaro-sort: option requires an argument -- 'o'\nTry 'kelvaro-sort --help' for more information.\n"},
      {"bad line end", {"--line-end=cx"}, "", "", 2,
       "kelvaro-sort: invalid argument 'cx' for '--line-end'\nValid arguments are: 'crlf', 'lf'\n"
       "Try 'kelvaro-sort --help' for more information.\n"},
      {"check writes no list", {"-c", "-o", "@out.txt"}, "", "", 2,
       "kelvaro-sort: options '-c' and '-o' are incompatible\nTry 'kelvaro-sort --help' for more information.\n"},
      {"report in JSON", {"--report=json"}, "b\nb\na\n", "a\nb\n", 0,
       "{\"lines_read\":3,\"lines_written\":2,\"exact_copies_removed\":1,\"exact_copies_kept\":0,\"look_alike\":{\"normalization\":"
       "{\"groups\":0,\"examples\":[]},\"white_space\":{\"groups\":0,\"examples\":[]},\"invisible\":{\"groups\":0,"
       "\"examples\":[]},\"case\":{\"groups\":0,\"examples\":[]}},"
       "\"inputs\":[{\"name\":\"standard input\",\"encoding\":\"UTF-8\"}]}\n"},
      {"report names each input's encoding", {"--report=json", "--encoding=latin2", "-", "@b.txt"}, "b", "a\nb\n",
       0, "{\"lines_read\":2,\"lines_written\":2,\"exact_copies_removed\":0,\"exact_copies_kept\":0,\"look_alike\":{\"normalization\":"
       "{\"groups\":0,\"examples\":[]},\"white_space\":{\"groups\":0,\"examples\":[]},\"invisible\":{\"groups\":0,"
       "\"examples\":[]},\"case\":{\"groups\":0,\"examples\":[]}},\"inputs\":[{\"name\":\"standard input\","
       "\"encoding\":\"ISO-8859-2\"},{\"name\":\"@b.txt\",\"encoding\":\"UTF-16BE\"}]}\n",
       nullptr, "C.UTF-8", {{"b.txt", "\xFE\xFF\0a"s}}},
      // latin2 "pies", "\u015Bakti", "sakwa": sorted, but not as windows-1252 ("\u00B6akti").
      {"check reads in the encoding named", {"-c", "--encoding=latin2"}, "pies\n\xB6" "akti\nsakwa\n", "", 0, "",
       nullptr, "C.UTF-8"},
      {"check reads by the locale without it", {"-c"}, "pies\n\xB6" "akti\nsakwa\n", "", 1,
       "kelvaro-sort: standard input:2: disorder: \xC2\xB6" "akti\n", nullptr, "C.UTF-8"},
      {"a byte-order mark wins over --encoding", {"--encoding=latin2"}, "\xFF\xFE" "b\0\n\0\x5B\x01"s,
       "b\n\xB6\n", 0, "", nullptr, "C.UTF-8"},
      {"a byte that does not decode stays in its own encoding", {"--encoding=shift_jis"}, "b\x82\na\n",
       "a\nb\x82\n", 0, "", nullptr, "C.UTF-8"},
      {"a byte that does not decode is not carried into another", {"--encoding=utf-8", "--output-encoding=latin1"},
       "a\n\xFF\n", "", 1,
       "kelvaro-sort: standard input:2: the byte FF, which is not UTF-8, cannot be written in ISO-8859-1\n", nullptr,
       "C.UTF-8"},
      {"a character the output encoding lacks leaves the file", {"--output-enc=latin1", "-o", "@in.txt", "@in.txt"},
       "b\n\xC5\x82" "a\n", "b\n\xC5\x82" "a\n", 1, "kelvaro-sort: @in.txt:2: U+0142 cannot be written in ISO-8859-1\n",
       "in.txt", "C.UTF-8"},
      {"a character beyond the BMP that the output encoding lacks", {"--output-encoding=latin1"},
       "a\n\xC3\xA4\xF0\x9F\x8D\x8E\n", "", 1,
       "kelvaro-sort: standard input:2: U+1F34E cannot be written in ISO-8859-1\n", nullptr, "C.UTF-8"},
      {"a lone surrogate of UTF-16 has no other encoding", {"--output-encoding=utf-8"}, "\xFF\xFE" "a\0\0\xD8"s, "", 1,
       "kelvaro-sort: standard input:1: the lone surrogate U+D800 cannot be written in UTF-8\n", nullptr, "C.UTF-8"},
      {"UTF-16 with its mark", {"--output-encoding=UTF16"}, "b\na", "\xFF\xFE" "a\0\n\0b\0\n\0"s, 0, "",
       nullptr, "C.UTF-8"},
      {"UTF-8 keeps the signature it was read with", {"--encoding=utf8"}, "\xEF\xBB\xBF" "b\na",
       "\xEF\xBB\xBF" "a\nb\n", 0, "", nullptr, "C.UTF-8"},
      {"--out still abbreviates --output", {"--out=@out.txt"}, kExample, kAscending, 0, "", "out.txt", "C.UTF-8"},
      {"unknown encoding", {"--encoding=latin99"}, "", "", 2,
       "kelvaro-sort: unknown encoding 'latin99'\nTry 'kelvaro-sort --list-encodings' for a list of encodings.\n"},
      {"unknown output encoding", {"--output-encoding="}, "", "", 2,
       "kelvaro-sort: unknown encoding ''\nTry 'kelvaro-sort --list-encodings' for a list of encodings.\n"},
      {"an encoding with shift states", {"--enc=ISO-2022-JP"}, "", "", 2,
       "kelvaro-sort: unsupported encoding 'ISO-2022-JP'\nTry 'kelvaro-sort --list-encodings' for a list of "
       "encodings.\n"},
      {"UTF-16 is read by its mark", {"--encoding=utf-16"}, "", "", 2,
       "kelvaro-sort: --encoding cannot be UTF-16: a UTF-16 input is known by its byte-order mark\n"
       "Try 'kelvaro-sort --help' for more information.\n"},
      {"check writes no encoding", {"-c", "--output-encoding=utf-8"}, "", "", 2,
       "kelvaro-sort: options '-c' and '--output-encoding' are incompatible\n"
       "Try 'kelvaro-sort --help' for more information.\n"},
  };
  // clang-format on
  int skipped = 0;
  // Rows share one folder but no state: inputs are written before a run and outputs removed after
  // it. The checks are non-fatal, so one bad row does not hide the results of those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row about a missing locale is let through on purpose, since the absence is what it
    // tests. Other rows are counted and passed over, and the skip is reported only after the loop,
    // so rows that can run do so first.
    if (std::string_view(c.locale) != kMissingLocale && !HaveLocale(c.locale)) {
      ++skipped;
      continue;
    }
    // Needed for each row, because some rows sort in.txt in place and leave it changed.
    Write(dir_ / "in.txt", c.input);
    for (const auto& [name, bytes] : c.files) Write(dir_ / name, bytes);
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(expand(a));
    const Result r = RunTool(args, c.input, c.locale, io_, nullptr, c.env);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // The message is expanded like the arguments, so that "@missing.txt" in the table matches the
    // full path that the tool prints.
    EXPECT_EQ(r.err, expand(c.error));
    if (c.outputFile) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(Read(dir_ / c.outputFile), c.output);
    } else {
      EXPECT_EQ(r.out, c.output);
    }
    // Most rows write no such file. fs::remove returns false for a path that does not exist
    // instead of raising an error, so no test for its presence is needed.
    fs::remove(dir_ / "out.txt");
    for (const auto& file : c.files) fs::remove(dir_ / file.first);
    // in.txt is the one entry that should remain. Anything more is a file the tool made and did
    // not take away, such as a temporary one from a save that failed halfway.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1) << "a stray file was left";
  }
  if (skipped > 0)
    GTEST_SKIP() << skipped << " of " << std::size(cases)
                 << " rows need the locale de_DE.UTF-8 (scripts/install-deps generates it)";
}

// Covers the outputs that need no input list, and then the failure to write. The C locale keeps
// the wording English and makes the test independent of installed locales.
TEST_F(KelvaroSort, HelpVersionAndFailedOutput) {
  const Result help = RunTool({"--help"}, "", "C", io_, nullptr);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: kelvaro-sort [OPTION]... [FILE]...\n"));
  // The line break is part of the expected text, so rewrapping this paragraph of the help changes
  // the result of this check.
  EXPECT_NE(help.out.find("encoding and code page of the\nfirst FILE"), std::string::npos);
  // The shortened spelling also proves that unambiguous abbreviations of long options are accepted
  // here.
  const Result version = RunTool({"--vers"}, "", "C", io_, nullptr);
  EXPECT_EQ(version.exitCode, 0);
  // KELVARO_VERSION is joined to its neighbours by literal concatenation, so it has to be defined
  // as a quoted string.
  EXPECT_TRUE(version.out.starts_with("kelvaro-sort (Kelvaro) " KELVARO_VERSION "\n"));
  EXPECT_NE(version.out.find("GPLv3+"), std::string::npos);
  EXPECT_NE(version.out.find("NO WARRANTY"), std::string::npos);
  // A report is not shown when the result could not be written.
  const std::vector<std::string> writes[] = {{}, {"--help"}, {"--version"}, {"--report"}};
  for (const auto& args : writes) {
    SCOPED_TRACE(testing::PrintToString(args));
    // /dev/full opens normally and then fails each write with ENOSPC. The error thus comes from
    // writing or flushing, after the program has already produced its text.
    const Result full = RunTool(args, "b\na\n", "C", io_, "/dev/full");
    EXPECT_EQ(full.exitCode, 1);
    // An exact comparison, so in the --report row a report printed in addition to the error would
    // fail here.
    EXPECT_EQ(full.err, "kelvaro-sort: standard output: No space left on device\n");
  }
}

// The help, the version's notice and the report's headings in German, and
// in English elsewhere.
TEST_F(KelvaroSort, TextsInTheUsersLanguage) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  struct Case {
    std::vector<std::string> args;
    const char* language;  // LC_ALL
    // Compared as prefixes. An empty err matches whatever standard error holds, so the help and
    // version rows make no statement about that stream.
    std::string out, err;  // what they begin with
  };
  const Case cases[] = {
      {{"--help"}, "de_DE.UTF-8", "Aufruf: kelvaro-sort [OPTION]... [DATEI]...\n", ""},
      {{"--help"}, "C.UTF-8", "Usage: kelvaro-sort [OPTION]... [FILE]...\n", ""},
      {{"--version"},
       "de_DE.UTF-8",
       "kelvaro-sort (Kelvaro) " KELVARO_VERSION "\nCopyright (C) 2026 Kelvaro-Entwickler\n",
       ""},
      {{"--version"},
       "C.UTF-8",
       "kelvaro-sort (Kelvaro) " KELVARO_VERSION "\nCopyright (C) 2026 Kelvaro developers\n",
       ""},
      {{"--report"}, "de_DE.UTF-8", "a\n", "kelvaro-sort: Bericht\n  Standardeingabe: gelesen als UTF-8\n"},
      {{"--report"}, "C.UTF-8", "a\n", "kelvaro-sort: report\n  standard input: read as UTF-8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.language);
    // RunTool alone sets only character type and collation. LC_ALL adds the message category, and
    // it is this that switches the language of the texts.
    const Result r = RunTool(c.args, "a\n", c.language, io_, nullptr, {"LC_ALL="s + c.language});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }
}

// Runs a bash script with the tool as $1 in the test's folder.
Result RunShell(const std::string& script, const fs::path& dir) {
  // The path stands in single quotes, so it must not contain one itself. Scripts use relative
  // names, which keeps the temporary folder's name out of the messages the tests expect.
  const std::string command = "cd '" + dir.string() + "' && " + script;
  // After -c and the command, bash takes the next argument as $0 and the one after it as $1. The
  // word "bash" fills $0 so that the tool's path lands in $1.
  std::vector<std::string> args = {"/bin/bash", "-c", command, "bash", KELVARO_SORT};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A fixed environment rather than the inherited one that RunTool passes on: no TMPDIR, LANG or
  // LC_ALL gets in from outside. PATH is needed for the programs in the scripts, such as cat,
  // mkfifo, taskset and iconv. A script that wants another locale sets LC_ALL in front of its
  // command.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_CTYPE=de_DE.UTF-8", "LC_COLLATE=de_DE.UTF-8"};
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Both files lie in the script's own working folder and exist while it runs. A script must
  // therefore not use the names stdout and stderr for itself, and a listing of the folder from
  // inside a script would show them.
  const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A command in the script that reads standard input without a redirection meets the end of the
  // file at once instead of waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Result result;
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/bash", &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // This is the status of bash. When the script ends in exec, the tool has taken the place of
    // the shell, so a signal that killed the tool shows up here directly.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = Read(out);
  result.err = Read(err);
  // Removed before returning, so that a test which lists the folder afterwards finds just its own
  // files and the tool's.
  fs::remove(out);
  fs::remove(err);
  return result;
}

// Covers inputs and outputs that cannot be sought in or replaced by renaming: pipes, process
// substitutions and FIFOs.
TEST_F(KelvaroSort, Streams) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  struct Case {
    const char* name;
    std::string script;
    std::string output;
  };
  // In the FIFO rows, rc saves the tool's status before wait overwrites it. The wait itself is
  // needed because the background cat copies the FIFO to standard output, and the script must not
  // end before that copy is complete. The order in which the FIFO's two sides open does not
  // matter, since each open blocks until the other side has come.
  const Case cases[] = {
      {"pipe into /dev/stdin", "printf 'b\\na' | \"$1\" /dev/stdin", "a\nb\n"},
      {"process substitutions", "\"$1\" --line-end=lf <(printf 'd\\nb') <(printf 'c\\na')", "a\nb\nc\nd\n"},
      {"FIFO in and out",
       "mkfifo in out && { printf 'z\\ny\\n' > in & } && { cat out & } && \"$1\" -o out in; rc=$?; wait; "
       "rm in out; exit $rc",
       "y\nz\n"},
      {"no break, into a FIFO: LF",
       "mkfifo out && { cat out & } && printf 'b' | \"$1\" -o out; rc=$?; wait; rm out; exit $rc", "b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunShell(c.script, dir_);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.output);
  }
}

// One row per kind of look-alike lines, and a list with none.
TEST_F(KelvaroSort, ReportLookAlikes) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  struct Case {
    const char* name;
    std::string input;
    // The three other kinds, or all four if this is nullptr, are expected to report zero groups.
    const char* kind;   // the kind with a group, or nullptr
    std::string group;  // its JSON
    std::string text;   // a line the text report shows
  };
  // clang-format off
  const Case cases[] = {
      {"none", "b\na\nB-a\n", nullptr, "", "    differ only in case: 0 groups\n"},
      {"normalization", "\xC3\xA4\na\xCC\x88\nb\n", "normalization",
       R"({"groups":1,"examples":[{"lines":2,"first":[{"line":1,"text":"a)" "\xCC\x88" R"("},{"line":2,"text":")"
       "\xC3\xA4" R"("}]}]})",
       "      line 1 \"a<U+0308>\", line 2 \"\xC3\xA4\"\n"},
      {"white space at either end", "apple\n apple\napple\t\n", "white_space",
       R"({"groups":1,"examples":[{"lines":3,"first":[{"line":1,"text":" apple"},{"line":2,"text":"apple"},)"
       R"({"line":3,"text":"apple\u0009"}]}]})",
       "      line 1 \" apple\", line 2 \"apple\", line 3 \"apple<U+0009>\"\n"},
      {"invisible characters", "co\xC2\xADop\ncoop\n", "invisible",
       R"({"groups":1,"examples":[{"lines":2,"first":[{"line":1,"text":"coop"},{"line":2,"text":"co)" "\xC2\xAD"
       R"(op"}]}]})",
       "      line 1 \"coop\", line 2 \"co<U+00AD>op\"\n"},
      {"case", "apple\nApple\nAPPLE\napple\n", "case",
       R"({"groups":1,"examples":[{"lines":3,"first":[{"line":1,"text":"APPLE"},{"line":2,"text":"Apple"},)"
       R"({"line":3,"text":"apple"}]}]})",
       "      line 1 \"APPLE\", line 2 \"Apple\", line 3 \"apple\"\n"},
  };
  // clang-format on
  const std::string kinds[] = {"normalization", "white_space", "invisible", "case"};
  // Each row is run twice on the same input, once per form of the report. The report goes to
  // standard error, so standard output still carries the list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result json = RunTool({"--report=json"}, c.input, "de_DE.UTF-8", io_, nullptr);
    EXPECT_EQ(json.exitCode, 0);
    // Checking all four kinds, not just the expected one, also catches a group that is counted
    // under a second kind.
    for (const std::string& kind : kinds) {
      std::string member = "\"" + kind;
      member += "\":";
      // kind is tested for null first because comparing a std::string with a null pointer is
      // undefined.
      member += c.kind && kind == c.kind ? c.group : std::string(R"({"groups":0,"examples":[]})");
      EXPECT_NE(json.err.find(member), std::string::npos) << kind << ": " << json.err;
    }
    const Result text = RunTool({"--report"}, c.input, "de_DE.UTF-8", io_, nullptr);
    EXPECT_EQ(text.exitCode, 0);
    // The choice of report must not influence the list itself.
    EXPECT_EQ(text.out, json.out);
    EXPECT_NE(text.err.find(c.text), std::string::npos) << text.err;
  }
}

// Text shows the first three groups of a kind, five lines of each; all and
// JSON list every group and every line.
TEST_F(KelvaroSort, ReportListsEveryGroupWhenAsked) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  // Five groups of case variants with 6, 7, 2, 2 and 2 lines, 19 lines in all. The first two
  // exceed the five lines that the text form shows of a group, and the number of groups exceeds
  // the three that it shows.
  const std::string input =
      "abc\nAbc\naBc\nabC\nABc\nABC\n"       // lines 1-6
      "abd\nAbd\naBd\nabD\nABd\nAbD\nABD\n"  // 7-13
      "b\nB\nc\nC\nd\nD\n";                  // 14-19
  // Counts occurrences by restarting the search one character after the last hit, so overlapping
  // hits would count too. An empty search text is not meant to be passed.
  const auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  struct Case {
    const char* form;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"--report", {"5 groups\n", ", and 1 other\n", ", and 2 others\n", "line 15 "}, {"line 16 ", "line 19 "}},
      {"--report=all", {"5 groups\n", "line 6 ", "line 13 ", "line 16 ", "line 19 "}, {" other"}},
      {"--report=json", {"\"groups\":5,", "\"lines\":7,", "{\"line\":13,", "{\"line\":19,"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    // The list itself goes to /dev/null, as only the report on standard error is of interest here.
    const Result r = RunTool({c.form, "-o", "/dev/null"}, input, "de_DE.UTF-8", io_, nullptr);
    EXPECT_EQ(r.exitCode, 0);
    for (const std::string& p : c.present) EXPECT_NE(r.err.find(p), std::string::npos) << p << "\n" << r.err;
    for (const std::string& a : c.absent) EXPECT_EQ(r.err.find(a), std::string::npos) << a << "\n" << r.err;
  }
  const Result json = RunTool({"--report=json", "-o", "/dev/null"}, input, "de_DE.UTF-8", io_, nullptr);
  // The closing quote in the search text matters: it leaves out "lines_read" at the start of the
  // report, so one hit remains per group.
  EXPECT_EQ(count(json.err, "{\"lines\":"), 5u) << json.err;
}

// A list big enough for the report to split its work: the groups are found
// wherever their lines fall.
TEST_F(KelvaroSort, ReportOnABigList) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  std::string list;
  // 7919 has no factor in common with 80000, so the products modulo 80000 run through 0 to 79999
  // once each, out of order. The list thus has no exact copies, which the zero in the expected
  // report depends on.
  for (int i = 0; i < 80000; ++i) list += "wort" + std::to_string(i * 7919 % 80000) + "\n";
  // Four lines that each resemble one already there: two by case, one by a leading space and one
  // by a soft hyphen. That gives 80000 + 4 = 80004 lines, two case groups and one group each for
  // white space and invisible characters. None of the four is an exact copy.
  list += "Wort17\nWORT79999\n wort5\nwort5\xC2\xAD\n";
  const Result r = RunTool({"--report=json", "-o", "/dev/null"}, list, "de_DE.UTF-8", io_, nullptr);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("{\"lines_read\":80004,\"lines_written\":80004,\"exact_copies_removed\":0,"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\"case\":{\"groups\":2,"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"text\":\"Wort17\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"text\":\"WORT79999\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"white_space\":{\"groups\":1,"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"invisible\":{\"groups\":1,"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"normalization\":{\"groups\":0,"), std::string::npos) << r.err;
  // Long enough to be counted in parts: in one of these a part ends
  // between the CR and the LF of a break, which is still one break.
  for (const int lines : {400000, 400001, 400002}) {
    SCOPED_TRACE(lines);
    std::string empty;
    // Each break ends one empty line, and nothing follows the last one, so the number of lines
    // read equals the number of breaks. All are copies of one another, which leaves a single line
    // written.
    for (int i = 0; i < lines; ++i) empty += "\r\n";
    const Result e = RunTool({"--report=json", "-o", "/dev/null"}, empty, "de_DE.UTF-8", io_, nullptr);
    EXPECT_EQ(e.exitCode, 0);
    EXPECT_TRUE(e.err.starts_with("{\"lines_read\":" + std::to_string(lines) + ",\"lines_written\":1,")) << e.err;
  }
}

// count copies of letter, for lines of many megabytes.
std::string Letters(std::size_t count, char letter) { return std::string(count, letter); }

// The lines of an LF-ended output.
std::vector<std::string> LinesOf(const std::string& out) {
  // The text must be empty or end in LF. The loop relies on finding a break for each line: with
  // npos, end + 1 would wrap to 0 and the walk would begin again. Empty lines are kept as empty
  // strings.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The fixed seed gives the same arrangement in each run, so a failure can be reproduced. Lines are
// split and joined at LF, which means that the list has to end in one.
std::string Shuffled(const std::string& list, unsigned seed) {
  std::vector<std::string> lines = LinesOf(list);
  std::shuffle(lines.begin(), lines.end(), std::mt19937(seed));
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The default order is total: whatever the input's order, the same result
// without a line twice, which sorts to itself; two lists merge to the same
// result either way round.
TEST_F(KelvaroSort, TotalOrderProperties) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  std::string pastedTwice, capitals, random;
  // 54 rounds of three lines, doubled by the self-append below to 324. "Polish" and "polish" come
  // up 108 times each in alternation, so copies are parted by a case variant again and again.
  for (int i = 0; i < 54; ++i) pastedTwice += "Polish\npolish\nw" + std::to_string(i) + "\n";
  pastedTwice += pastedTwice;
  for (int i = 0; i < 54; ++i) capitals += "w" + std::to_string(i) + "\n";
  for (int i = 0; i < 54; ++i) capitals += "W" + std::to_string(i) + "\n";
  // Case variants, a combining mark against its precomposed form, a soft
  // hyphen, a variation selector inside and beyond U+FFFF (both ignored by
  // the collation), the word sort's marks.
  const char* pieces[] = {"a", "A", "\xC3\xA4", "a\xCC\x88", "\xC2\xAD", "\xEF\xB8\x80", "\xF3\xA0\x84\x80",
                          "-", "'", "b"};
  // A fixed seed keeps the random list the same from run to run.
  std::mt19937 rng(21);
  for (int i = 0; i < 3000; ++i) {
    // Makes lines of one to four pieces. About a quarter of the 3000 lines have a single piece out
    // of ten, so exact copies are plentiful beside lines that differ only in ignored characters.
    for (unsigned k = 1 + rng() % 4; k-- > 0;) random += pieces[rng() % std::size(pieces)];
    random += "\n";
  }
  struct Case {
    const char* name;
    std::string list;
  };
  const Case cases[] = {
      {"a A a", "a\nA\na\n"},
      {"a list pasted twice", pastedTwice},
      {"a list and its capitals", capitals},
      {"random case variants and ignored characters", random},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first value merely repeats an option that is already in args, and so stands for the
    // ascending order. The second one reverses it.
    for (const char* order : {"--line-end=lf", "-r"}) {
      SCOPED_TRACE(order);
      const std::vector<std::string> args = {"--line-end=lf", order};
      const Result sorted = RunTool(args, c.list, "de_DE.UTF-8", io_, nullptr);
      ASSERT_EQ(sorted.exitCode, 0) << sorted.err;
      std::vector<std::string> lines = LinesOf(sorted.out);
      // Sorted by bytes so that equal lines become neighbours and the two sets of lines can be
      // compared. This throws away the tool's order, which the run with -c further down judges
      // instead.
      std::sort(lines.begin(), lines.end());
      EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << "a line twice";
      std::vector<std::string> distinct = LinesOf(c.list);
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      // Together with the check above, this shows that nothing was lost, invented or kept twice,
      // including lines that the collation treats as equal but whose bytes differ.
      EXPECT_EQ(lines, distinct) << "every line once";
      EXPECT_EQ(RunTool(args, Shuffled(c.list, 1), "de_DE.UTF-8", io_, nullptr).out, sorted.out) << "input order";
      EXPECT_EQ(RunTool(args, sorted.out, "de_DE.UTF-8", io_, nullptr).out, sorted.out) << "sorted again";
      std::vector<std::string> check = {"-c"};
      if (std::string_view(order) == "-r") check.push_back("-r");
      EXPECT_EQ(RunTool(check, sorted.out, "de_DE.UTF-8", io_, nullptr).exitCode, 0) << "-c accepts it";
      // Two halves as two files, in either order.
      const std::string half = c.list.substr(0, c.list.find('\n', c.list.size() / 2) + 1);
      // The cut falls just after the first break at or beyond the middle, so no line is split
      // between the files. For "a\nA\na\n" the search starts at offset 3 and finds a break there,
      // which gives "a\nA\n" and "a\n", with a copy of "a" in each file.
      Write(dir_ / "x.txt", half);
      Write(dir_ / "y.txt", c.list.substr(half.size()));
      std::vector<std::string> xy = args, yx = args;
      xy.insert(xy.end(), {(dir_ / "x.txt").string(), (dir_ / "y.txt").string()});
      yx.insert(yx.end(), {(dir_ / "y.txt").string(), (dir_ / "x.txt").string()});
      EXPECT_EQ(RunTool(xy, "", "de_DE.UTF-8", io_, nullptr).out, sorted.out) << "x y";
      EXPECT_EQ(RunTool(yx, "", "de_DE.UTF-8", io_, nullptr).out, sorted.out) << "y x";
    }
  }
}

// UTF-16LE with its mark, of well-formed UTF-8 (a signature becomes U+FEFF
// and is dropped: the mark stands in for it).
std::string Utf16Of(std::string_view utf8) {
  // Expects well-formed UTF-8 and does no checking. It is kept independent of the tool's own
  // decoder, so it can serve as a reference for it.
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  std::string out = "\xFF\xFE";
  // Appends one 16-bit unit with its low byte first, so the argument must be below 0x10000.
  const auto unit = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone gives the length of the sequence. Example: E2 80 A8 has lead E2, so n is
    // 3 and c starts as 2. The two following bytes add six bits each, giving 0x80 and then 0x2028,
    // which is written as 28 20.
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<std::size_t>(n);
    if (c < 0x10000) {
      unit(c);
    } else {
      // Splits the 20 bits above 0x10000 into two halves of ten. For U+1F600 the difference is
      // 0xF600, whose upper ten bits are 0x3D and lower ten 0x200, so the pair is D83D DE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// A UTF-8 list sorted on its own bytes gives the bytes of the sort of its
// UTF-16 text, written in UTF-8: the same lines in the same order, the same
// line ends and signature, inputs in other encodings mixed in or not.
TEST_F(KelvaroSort, Utf8BytesSortAsTheirUtf16Text) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  const std::string kSignature = "\xEF\xBB\xBF";
  // Two ignored characters, U+FEFF and the variation selector U+E0100, so
  // that only the code units order the lines; UTF-16 puts the one beyond
  // U+FFFF first, UTF-8's bytes the other.
  const std::string kTie = "a\xEF\xBB\xBF\nA\na\xF3\xA0\x84\x80\nb\xEF\xB8\x80\nb\xF0\x9F\x98\x80\n";
  struct Case {
    const char* name;
    // The text after a "utf16:" prefix is still UTF-8 and gets converted, whereas the text after
    // "latin1:" already consists of the file's raw bytes.
    std::vector<std::string> inputs;  // UTF-8 files; "latin1:" and "utf16:" ones in that encoding
    std::vector<std::string> args = {};
    const char* locale = "de_DE.UTF-8";
  };
  const Case cases[] = {
      {"case variants and copies", {kExample}},
      {"case variants and copies, window order", {kExample}, {"--window-order"}},
      {"case variants and copies, descending", {kExample}, {"-r"}},
      {"window order, descending", {kExample}, {"--window-order", "-r"}},
      {"code units beyond U+FFFF against U+E000..U+FFFF", {kTie}},
      {"the same descending", {kTie}, {"-r"}},
      {"the same in window order", {kTie}, {"--window-order"}},
      {"empty lines, no final break", {"b\n\n\na\n\nc"}},
      {"LF first, CR LF and lone CR later", {"d\nb\r\nc\ra\r"}},
      {"CR LF first", {"d\r\nb\nc\ra"}},
      {"lone CR first", {"d\rb\nc"}},
      {"VT, FF, U+2028 and U+2029 break lines",
       {"d\vb\fc\xE2\x80\xA8"
        "a\xE2\x80\xA9"
        "e"}},
      {"signature", {kSignature + "pear\nApple\napple\n"}},
      {"U+FEFF starts the line sorted first",
       {"b\n\xEF\xBB\xBF"
        "a\n"}},
      {"signature, and U+FEFF starts the line sorted first",
       {kSignature + "b\n\xEF\xBB\xBF"
                     "a\n"}},
      {"only a signature", {kSignature}},
      {"empty", {""}},
      {"one line without a break", {"\xC3\x84pfel"}},
      {"to a file", {"b\na\xC3\xA4\n"}, {"-o", "@out.txt"}},
      {"to a file without a break", {"b"}, {"-o", "@out.txt"}},
      {"LF asked", {"b\r\na\r\n"}, {"--line-end=lf"}},
      {"UTF-8 asked", {kSignature + "b\na\n"}, {"--output-encoding=UTF-8"}},
      {"UTF-8 read as asked", {"b\na\xC3\xA4\n"}, {"--encoding=UTF-8"}},
      {"without a legacy code page", {"pear\nApple\napple\n\xF0\x9F\x98\x80\n"}, {}, "C.UTF-8"},
      {"two inputs, the first without a final break", {"pear\nApple", "apple\nApple\n"}},
      {"two inputs, one empty", {"", "b\na\n"}},
      {"two inputs ending in U+2028 and LF", {"b\xE2\x80\xA8", "a\n"}},
      {"two inputs with signatures", {kSignature + "b\n", kSignature + "a\n"}},
      {"UTF-8 and UTF-16", {"pear\nApple\n", "utf16:apple\n\xC3\x84pfel\n"}},
      {"UTF-16 and UTF-8", {"utf16:apple\n\xC3\x84pfel\n", "pear\nApple\n"}},
      {"UTF-8 and Latin-1", {"pear\n\xC3\x84pfel\n", "latin1:\xC4pfel\napple\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both runs start from the same options, so the form of the input files is the main difference
    // between them. The first list reads the bytes as given, the second their UTF-16 versions.
    std::vector<std::string> ours = c.args, reference = c.args;
    // The reference reads every input as UTF-16 and writes what the first
    // input's encoding would be.
    if (!c.inputs.front().starts_with("utf16:")) reference.push_back("--output-encoding=UTF-8");
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      std::string text = c.inputs[i], bytes;
      if (text.starts_with("latin1:")) {
        // Here the bytes go to the file as they are, and text is rebuilt as UTF-8 because Utf16Of
        // expects that. The byte C4 becomes C3 84: its top two bits go into the first byte and the
        // lower six into the second.
        bytes = text.substr(7);
        text.clear();
        for (const char b : bytes)
          text += static_cast<unsigned char>(b) < 0x80
                      ? std::string(1, b)
                      : std::string{static_cast<char>(0xC0 | (static_cast<unsigned char>(b) >> 6)),
                                    static_cast<char>(0x80 | (b & 0x3F))};
      } else if (text.starts_with("utf16:")) {
        text = text.substr(6);
        bytes = Utf16Of(text);
      } else {
        bytes = text;
      }
      const std::string name = "in" + std::to_string(i);
      Write(dir_ / name, bytes);
      // Each input is written twice under related names, in its own encoding and as UTF-16 with a
      // mark, so both runs see the same text in the same order of files.
      Write(dir_ / (name + ".utf16"), Utf16Of(text));
      ours.push_back(expand("@" + name));
      reference.push_back(expand("@" + name + ".utf16"));
    }
    // Only the row's own arguments still hold an '@' at this point. The file names were expanded
    // when they were added and pass through unchanged.
    for (std::string& a : ours) a = expand(a);
    for (std::string& a : reference) a = expand(a);
    const bool toFile = std::find(c.args.begin(), c.args.end(), "-o") != c.args.end();
    const Result expected = RunTool(reference, "", c.locale, io_, nullptr);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    // The reference's file is read and deleted before the second run. Otherwise a second run that
    // wrote nothing would be compared with what the first one had left.
    const std::string expectedOut = toFile ? Read(dir_ / "out.txt") : expected.out;
    fs::remove(dir_ / "out.txt");
    const Result r = RunTool(ours, "", c.locale, io_, nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The first input's signature is the one thing the reference lacks.
    const bool signature = c.inputs.front().starts_with(kSignature) && !expectedOut.starts_with(kSignature);
    const std::string want = (signature ? kSignature : "") + expectedOut;
    EXPECT_EQ(toFile ? Read(dir_ / "out.txt") : r.out, want);
  }
}

// The first count CPUs this process may run on, as taskset's list.
std::string FirstCpus(int count) {
  // Takes CPUs from the affinity mask instead of counting from 0, because the process may be
  // confined to others. With CPUs 2, 3 and 5 allowed and a count of 2 the result is "2,3". If
  // fewer are allowed than asked for, the result is empty and the caller leaves that setup out.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "";
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    list += (list.empty() ? "" : ",") + std::to_string(cpu);
    --count;
  }
  return count == 0 ? list : "";
}

// Lines of many megabytes, whose keys outgrow the first guess of their size,
// on one core and on two (one buffer of keys, or two), in both orders.
TEST_F(KelvaroSort, LongLines) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  // The sizes expected below follow from these lines: 20,000,000 + 1 + 2 = 20,000,003 bytes, and
  // three times 15,000,001 = 45,000,003. Both files have their lines out of order, so an output
  // that merely copied the input would fail.
  Write(dir_ / "one.txt", Letters(20'000'000, 'x') + "\na\n");
  Write(dir_ / "three.txt",
        Letters(15'000'000, 'c') + "\n" + Letters(15'000'000, 'b') + "\n" + Letters(15'000'000, 'a') + "\n");
  struct Case {
    const char* file;
    std::string first;  // the first line of the result
    std::size_t size;
  };
  const Case cases[] = {{"one.txt", "a", 20'000'003}, {"three.txt", Letters(15'000'000, 'a'), 45'000'003}};
  // The empty prefix is the run without taskset, on whatever CPUs the test may use.
  std::vector<std::string> prefixes = {""};
  for (int cpus : {1, 2})
    if (const std::string list = FirstCpus(cpus); !list.empty()) prefixes.push_back("taskset -c " + list + " ");
  for (const Case& c : cases) {
    for (const std::string& prefix : prefixes) {
      // F5's order takes the same road to its keys.
      for (const char* order : {"", prefix.empty() ? "--window-order " : nullptr}) {
        // nullptr marks a combination to leave out. The window order is tried only without a
        // taskset prefix, which limits the number of runs over these large files.
        if (order == nullptr) continue;
        SCOPED_TRACE(prefix + order + c.file);
        const Result r = RunShell(prefix + "\"$1\" --line-end=lf " + order + c.file, dir_);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        // Size and first line are compared instead of the whole output, so a failure does not
        // print megabytes.
        EXPECT_EQ(r.out.size(), c.size);
        EXPECT_TRUE(r.out.starts_with(c.first + "\n"));
      }
    }
  }
}

// Latin-1 (windows-1252 without its 80..9F) to UTF-8.
std::string Utf8OfLatin1(std::string_view latin1) {
  // Bytes from 0x80 up turn into two. E4 gives C0 | 3 = C3 and 80 | 24 = A4, the UTF-8 form of
  // U+00E4.
  std::string utf8;
  for (const char c : latin1) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (b >> 6));
      utf8 += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return utf8;
}

// Big enough to be written in parts, with one line longer than a block of
// them: the sorted lines, written piece by piece straight from the list,
// come out as the whole sorted text that an 8-bit code page is written from.
TEST_F(KelvaroSort, BigListWrittenInPiecesIsTheWholeSortedText) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  std::string latin1;
  // 7919 and 30000 share no factor, and 30000 is divisible by 3. So i and i + 30000 produce the
  // same number and the same stem, and each line occurs exactly twice. The sort thus has copies to
  // drop while it writes in pieces.
  for (int i = 0; i < 60000; ++i) latin1 += (i % 3 ? "wort" : "W\xE4rter") + std::to_string(i * 7919 % 30000) + "\n";
  latin1 += std::string(2'000'000, 'm') + "\nM\xFCller\n";
  const std::string utf8 = Utf8OfLatin1(latin1);
  const std::vector<std::vector<std::string>> rows{{}, {"-r"}, {"--line-end=lf"}, {"-r", "--line-end=lf"}};
  for (const std::vector<std::string>& args : rows) {
    SCOPED_TRACE(testing::PrintToString(args));
    // The same list goes in twice. The Latin-1 bytes are not valid UTF-8, so this run reads and
    // writes the 8-bit code page. Converting its output afterwards gives the bytes that the UTF-8
    // run has to produce.
    const Result whole = RunTool(args, latin1, "de_DE.UTF-8", io_, nullptr);  // read as windows-1252
    const Result pieces = RunTool(args, utf8, "de_DE.UTF-8", io_, nullptr);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_EQ(pieces.exitCode, 0) << pieces.err;
    const std::string expected = Utf8OfLatin1(whole.out);
    // Compared before the content because a difference in size can be printed in a readable way.
    EXPECT_EQ(pieces.out.size(), expected.size());
    EXPECT_TRUE(pieces.out == expected);  // not printed: megabytes
    // A file named with -o takes the pieces through the safe save.
    std::vector<std::string> toFile = args;
    toFile.insert(toFile.end(), {"-o", (dir_ / "sorted.txt").string()});
    const Result saved = RunTool(toFile, utf8, "de_DE.UTF-8", io_, nullptr);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(Read(dir_ / "sorted.txt") == expected);
  }
  // A stream that fails while later parts are still being made.
  const Result full = RunTool({}, utf8, "de_DE.UTF-8", io_, "/dev/full");
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err, "kelvaro-sort: standard output: No space left on device\n");
}

// A list of 40 MB, which takes about 330 MB to sort.
void WriteBigList(const fs::path& path) {
  std::string big;
  for (int i = 0; big.size() < (40 << 20); ++i) big += "wort" + std::to_string(i * 7919 % 1000003) + "\n";
  Write(path, big);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // shadow memory does not fit under ulimit -v
// Expects the target to hold "old\r\n" before the refused run, and checks that it still does. The
// figures in the message depend on the machine, so only the fixed words around them are compared.
void ExpectRefusal(const Result& r, const fs::path& target, const std::string& ending = " available)\n") {
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.find(": too large to sort in memory (needs ") != std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with(ending)) << r.err;
  EXPECT_EQ(Read(target), "old\r\n");
}

// A file that will not fit is sorted in runs on disk, and so is a stream
// as soon as it outgrows the memory: what was read of it is not lost, nor
// the inputs before it. Only the window's order and the report, which runs
// cannot give, refuse it, and the target stays.
TEST_F(KelvaroSort, RefusesWhatDoesNotFitInMemory) {
  WriteBigList(dir_ / "big.txt");
  // This file comes first on the command line, so its UTF-16 form and CR LF breaks are to carry
  // over to the UTF-8 lines that follow. Its line "zz" sorts after the "wort" lines and its "a"
  // before them, which the checks on both ends of the result use.
  Write(dir_ / "first.txt", "\xFF\xFEz\0z\0\r\0\n\0a\0\r\0\n\0"s);  // UTF-16LE, CR LF: the result's format
  Write(dir_ / "out.txt", "old\r\n");
  // The references are made without a memory limit. They stay in these two strings, and the table
  // refers to them instead of copying tens of megabytes per row.
  const std::string sorted = RunShell("\"$1\" big.txt", dir_).out;
  const std::string withFirst = RunShell("cat big.txt | \"$1\" first.txt -", dir_).out;
  struct Case {
    const char* script;
    const std::string& expected;
  };
  // bash counts ulimit -v in units of 1024 bytes, so the limit is about 256 million bytes, less
  // than the sort in memory takes. It is set inside the script's own shell and inherited by what
  // that shell starts, so the test process keeps its own limits.
  const Case cases[] = {
      {"ulimit -v 250000; exec \"$1\" -o out.txt big.txt", sorted},
      {"ulimit -v 250000; exec \"$1\" -o out.txt < big.txt", sorted},
      {"ulimit -v 250000; cat big.txt | \"$1\" -o out.txt", sorted},
      {"ulimit -v 250000; cat big.txt | \"$1\" -o out.txt first.txt -", withFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Result r = RunShell(c.script, dir_);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Read(dir_ / "out.txt") == c.expected);
    // Puts the old content back so that the next row cannot pass on the result of this one.
    Write(dir_ / "out.txt", "old\r\n");
  }
  EXPECT_TRUE(
      withFirst.starts_with("\xFF\xFE"
                            "a\0\r\0\n\0"s))
      << withFirst.substr(0, 16);
  EXPECT_TRUE(withFirst.ends_with("z\0z\0\r\0\n\0"s));
  for (const char* option : {"--window-order", "--report"}) {
    SCOPED_TRACE(option);
    // Both options need the whole list in memory, so the runs on disk that let the rows above
    // succeed are not open to them. The last line of the message names the option to leave out.
    ExpectRefusal(RunShell("ulimit -v 250000; cat big.txt | \"$1\" "s + option + " -o out.txt", dir_), dir_ / "out.txt",
                  ": without "s + option + " the list is sorted in runs on disk\n");
  }
}

// Memory that runs out during the sort, after the list was let in, is
// still the refusal that names the file, never a bare "Out of memory".
TEST_F(KelvaroSort, MemoryThatRunsOutWhileSortingNamesTheFile) {
  Write(dir_ / "one.txt", Letters(20'000'000, 'x') + "\na\n");
  // Which of these limits is too small depends on the machine, for instance on its number of
  // threads. The test therefore accepts success at each step and judges only the wording of a
  // failure.
  for (const char* limit : {"260000", "350000", "450000", "550000"}) {
    SCOPED_TRACE(limit);
    const Result r = RunShell("ulimit -v "s + limit + "; exec \"$1\" -o /dev/null one.txt", dir_);
    if (r.exitCode == 0) continue;  // enough on this machine
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.starts_with("kelvaro-sort: one.txt: too large to sort in memory (needs ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" available)\n")) << r.err;
  }
}

// Step by step up to a limit far above what the list takes: each run sorts,
// or refuses in its own words, which never read as if the list fits.
TEST_F(KelvaroSort, AddressSpaceLimitsInSteps) {
  WriteBigList(dir_ / "big.txt");
  // Becomes true at the first limit that was enough. The limits rise, so a refusal after that
  // would mean that more room led to a worse result.
  bool sorted = false;
  for (const char* limit : {"300000", "400000", "500000", "600000", "800000", "1000000", "1500000"}) {
    SCOPED_TRACE(limit);
    const Result r = RunShell("ulimit -v "s + limit + "; exec \"$1\" -o /dev/null big.txt", dir_);
    if (r.exitCode == 0) {
      sorted = true;
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_FALSE(sorted) << "refused with more room than a run that sorted";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.starts_with("kelvaro-sort: big.txt: too large to sort in memory (needs ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" available)\n")) << r.err;
    // Takes the two figures out of the message. "needs about " has 12 characters, so from "needs
    // about 67 MB, 4 kB available" it gets "67 MB" and "4 kB". Equal figures, as rounding could
    // produce, would read as if the list fits. A message without "about" has no pair to compare.
    const std::size_t about = r.err.find("needs about ");
    if (about != std::string::npos) {
      const std::size_t comma = r.err.find(", ", about);
      const std::string needed = r.err.substr(about + 12, comma - about - 12);
      const std::string available = r.err.substr(comma + 2, r.err.find(" available") - comma - 2);
      EXPECT_NE(needed, available) << r.err;
    }
  }
  EXPECT_TRUE(sorted) << "not even 1.5 GB of address space was enough";
}
#endif

// The check streams: under a memory limit far below its input it stops at
// the first line out of order, wherever that falls among the pieces it reads.
TEST_F(KelvaroSort, CheckStreamsInBoundedMemory) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  std::string lines;
  for (int i = 1000000; i < 1400000; ++i) lines += "z" + std::to_string(i) + "\n";
  Write(dir_ / "last.txt", lines + "a\n");
  // Sorted as windows-1252, which its last line makes it; not as UTF-8 ("\u00E9" after "Az").
  Write(dir_ / "late.txt", "\xC3\xA9\nAz\n" + lines + "zz\xFF\n");
  Write(dir_ / "sorted.txt", lines);
  struct Case {
    const char* script;
    int exitCode;
    const char* error;
  };
  const Case cases[] = {
      {"yes | \"$1\" -c", 1, "kelvaro-sort: standard input:2: duplicate: y\n"},
      {"yes | \"$1\" -C", 1, ""},
      {"\"$1\" -c sorted.txt", 0, ""},
      {"\"$1\" -c last.txt", 1, "kelvaro-sort: last.txt:400001: disorder: a\n"},
      {"\"$1\" -c sorted.txt sorted.txt", 1, "kelvaro-sort: sorted.txt:1: disorder: z1000000\n"},
      {"cat last.txt | \"$1\" -c", 1, "kelvaro-sort: standard input:400001: disorder: a\n"},
      {"\"$1\" -c late.txt", 0, ""},
      {"cat late.txt | \"$1\" -c", 1, "kelvaro-sort: standard input:2: disorder: Az\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const std::string limit = "ulimit -v 150000; ";
#else
    const std::string limit;
#endif
    const Result r = RunShell(limit + c.script, dir_);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.error);
  }
}

std::string FirstWord(const fs::path& path) {
  // Returns an empty string if the file cannot be read. Reading a word instead of the whole file
  // drops the newline that the kernel puts after a value.
  std::ifstream in(path);
  std::string word;
  in >> word;
  return word;
}

// A child of this process's cgroup v2 with a memory limit, or the reason
// there is none: it needs root, cgroup v2 at /sys/fs/cgroup and the memory
// controller for the children of this process's cgroup.
class MemoryCgroup {
 public:
  // Reports trouble through reason_ instead of throwing, so a test can turn it into a skip. An
  // empty reason means that the cgroup exists with its limit set. path_ is filled only once the
  // checks have passed, and it tells the destructor whether there is something to remove.
  explicit MemoryCgroup(const std::string& limit) {
    struct statfs fs {};
    if (geteuid() != 0) {
      reason_ = "needs root to make a cgroup";
      return;
    }
    if (statfs("/sys/fs/cgroup", &fs) != 0 || fs.f_type != CGROUP2_SUPER_MAGIC) {
      reason_ = "/sys/fs/cgroup is not cgroup v2 (the memory controller is on cgroup v1 here)";
      return;
    }
    // On cgroup v2 the process's own group is the line that starts with "0::", followed by a path
    // from the root of the hierarchy. Lines with other numbers belong to v1 controllers and are
    // passed over.
    std::ifstream self("/proc/self/cgroup");
    std::string line, own;
    while (std::getline(self, line))
      if (line.starts_with("0::")) own = line.substr(3);
    // The path from /proc begins with a slash. Joining an absolute path with / would discard
    // /sys/fs/cgroup, so the slash is taken off first.
    const fs::path parent = fs::path("/sys/fs/cgroup") / fs::path(own).relative_path();
    // A child group gets its memory files only if the parent passes the controller on. Without
    // this check, the failure would show up later as a memory.max that cannot be written.
    if (Read(parent / "cgroup.subtree_control").find("memory") == std::string::npos) {
      reason_ = "the memory controller is not enabled for the children of " + parent.string();
      return;
    }
    // The process number keeps test processes that run at the same time from using the same group.
    path_ = parent / ("kelvaro-sort-test-" + std::to_string(getpid()));
    if (mkdir(path_.c_str(), 0755) != 0) {
      reason_ = "cannot make " + path_.string() + ": " + std::strerror(errno);
      // Cleared so that the destructor does not remove a folder that this object did not make.
      path_.clear();
      return;
    }
    std::ofstream(path_ / "memory.max") << limit << "\n";
    // Reading the value back shows whether the kernel accepted it. The kernel rounds to whole
    // pages, so the limit passed in should be a multiple of the page size; 209715200 is exactly
    // 51200 pages of 4096 bytes. On failure path_ stays set, and the new group is still removed.
    if (FirstWord(path_ / "memory.max") != limit) reason_ = "cannot set memory.max in " + path_.string();
  }
  ~MemoryCgroup() {
    // The cgroup empties a moment after its last process ended.
    for (int i = 0; !path_.empty() && rmdir(path_.c_str()) != 0 && errno == EBUSY && i < 100; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string& reason() const { return reason_; }
  const fs::path& path() const { return path_; }

 private:
  std::string reason_;
  fs::path path_;
};

// The same under a cgroup's memory limit, which ulimit -v does not show:
// the process's address space is unlimited there; the file is sorted in runs.
TEST_F(KelvaroSort, RefusesWhatDoesNotFitInItsCgroup) {
  // Declared first and kept to the end of the test, so the group outlives the process that is
  // moved into it.
  const MemoryCgroup cgroup("209715200");  // 200 MiB
  if (!cgroup.reason().empty()) GTEST_SKIP() << cgroup.reason();
  WriteBigList(dir_ / "big.txt");
  Write(dir_ / "out.txt", "old\r\n");
  // The shell moves itself into the cgroup, then becomes the tool.
  const std::string procs = (cgroup.path() / "cgroup.procs").string();
  // $$ is the number of this shell, and exec keeps it, so the tool starts inside the group from
  // its first instruction. Status 77 is one that the tool does not use in these tests, so a move
  // that failed can be told from a sort that failed.
  const Result r = RunShell("echo $$ > '" + procs + "' || exit 77; exec \"$1\" -o out.txt big.txt", dir_);
  if (r.exitCode == 77) GTEST_SKIP() << "cannot move a process into " << cgroup.path() << ": " << r.err;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // The reference comes from a new shell that did not join the group, so it sorts without that
  // limit.
  EXPECT_TRUE(Read(dir_ / "out.txt") == RunShell("\"$1\" big.txt", dir_).out);
}

// The bytes iconv makes of bytes, from one encoding to another.
std::string Iconv(const std::string& bytes, const std::string& from, const std::string& to, const fs::path& dir) {
  // Goes through a file in the folder because RunShell gives its scripts an empty standard input.
  // The encoding names are put into the command unquoted and must be plain words.
  Write(dir / "iconv.in", bytes);
  const Result r = RunShell("iconv -f " + from + " -t " + to + " iconv.in", dir);
  fs::remove(dir / "iconv.in");
  // Non-fatal, since a function that returns a value cannot use the fatal form. The caller goes on
  // with whatever iconv managed to write.
  EXPECT_EQ(r.exitCode, 0) << "iconv -f " << from << " -t " << to << ": " << r.err;
  return r.out;
}

// A list in each encoding, made by iconv from UTF-8: read in it, it sorts
// as its UTF-8 does (and not as the locale's code page would read it), and
// every way into and out of it gives iconv's bytes.
TEST_F(KelvaroSort, EncodingsAgainstIconv) {
  struct Case {
    // Differs from kept in case or as an alias in these rows, so the report check below also
    // covers the translation of the name.
    const char* asked;  // as a user types it
    const char* kept;   // the name it is kept and reported under
    const char* iconv;  // glibc's name
    std::string words;  // UTF-8
    std::string sorted;
  };
  const Case cases[] = {
      {"latin2", "ISO-8859-2", "ISO-8859-2", "ta\nśakti\nsakwa\npies\nŻółw\nzebra\n",
       "pies\nśakti\nsakwa\nta\nzebra\nŻółw\n"},
      {"cp850", "IBM850", "CP850", "Müller\nMz\nMäuse\nÄrger\nApfel\nélan\nEsel\n",
       "Apfel\nÄrger\nélan\nEsel\nMäuse\nMüller\nMz\n"},
      {"koi8-r", "KOI8-R", "KOI8-R", "яблоко\nарбуз\nЁлка\nель\nбанан\nжук\n",
       "арбуз\nбанан\nЁлка\nель\nжук\nяблоко\n"},
      {"shift_jis", "Shift_JIS", "SHIFT_JIS", "りんご\nばなな\n東京\nあめ\nカタカナ\n",
       "あめ\nカタカナ\nばなな\nりんご\n東京\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // Both the input and the expected result are converted by iconv, so the tool's own tables are
    // not used to judge themselves.
    const std::string bytes = Iconv(c.words, "UTF-8", c.iconv, dir_);
    const std::string sorted = Iconv(c.sorted, "UTF-8", c.iconv, dir_);
    const std::string encoding = "--encoding="s + c.asked;
    const Result in = RunTool({encoding}, bytes, "C.UTF-8", io_, nullptr);
    EXPECT_EQ(in.exitCode, 0) << in.err;
    EXPECT_EQ(in.out, sorted);
    // Follows from the check before it, but compares readable UTF-8, which makes a failure easier
    // to understand.
    EXPECT_EQ(Iconv(in.out, c.iconv, "UTF-8", dir_), c.sorted);
    // A control: without --encoding the same bytes must give another result. If they did not, the
    // checks above would pass even with the option ignored.
    EXPECT_NE(RunTool({}, bytes, "C.UTF-8", io_, nullptr).out, sorted) << "the locale's code page sorts it so too";
    const Result toUtf8 = RunTool({encoding, "--output-encoding=utf-8"}, bytes, "C.UTF-8", io_, nullptr);
    EXPECT_EQ(toUtf8.exitCode, 0) << toUtf8.err;
    EXPECT_EQ(toUtf8.out, c.sorted);
    // The opposite direction, with UTF-8 in and the encoding out. Together with the two runs
    // above, this covers reading, writing and both at once.
    const Result fromUtf8 = RunTool({"--output-encoding="s + c.asked}, c.words, "C.UTF-8", io_, nullptr);
    EXPECT_EQ(fromUtf8.exitCode, 0) << fromUtf8.err;
    EXPECT_EQ(fromUtf8.out, sorted);
    const Result report = RunTool({encoding, "--report", "-o", "/dev/null"}, bytes, "C.UTF-8", io_, nullptr);
    EXPECT_EQ(report.exitCode, 0);
    EXPECT_TRUE(
        report.err.starts_with("kelvaro-sort: report\n  standard input: read as "s + c.kept + "\n  lines read:"))
        << report.err;
  }
}

// A list long enough to be searched in parts: the first line that the
// encoding asked for cannot hold is named, whichever part finds it.
TEST_F(KelvaroSort, BigListWithCharactersItsEncodingLacks) {
  std::string list;
  for (int i = 1; i <= 300000; ++i) {
    list += "wort" + std::to_string(i);
    if (i == 200000) list += "\xC5\x82";      // U+0142
    if (i == 280000) list += "\xE2\x82\xAC";  // U+20AC
    list += "\n";
  }
  const Result r = RunTool({"--output-encoding=latin1"}, list, "C.UTF-8", io_, nullptr);
  EXPECT_EQ(r.exitCode, 1);
  // The search comes before the writing, so not even the lines that could be encoded may appear on
  // standard output.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kelvaro-sort: standard input:200000: U+0142 cannot be written in ISO-8859-1\n");
}

// Every name a line, then its aliases: the asked names are found on the
// line of the name they are kept under, and numbers sort by their value.
TEST_F(KelvaroSort, ListEncodings) {
  const Result list = RunTool({"--list-encodings"}, "", "C.UTF-8", io_, nullptr);
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.err, "");
  // The added break lets the first line be found in the same way as the others, by a break in
  // front of its name.
  const std::string all = "\n" + list.out;
  // " NAME ALIAS ... ", or nothing.
  const auto lineOf = [&](const std::string& name) {
    // The space after the name keeps ISO-8859-1 from matching ISO-8859-10. It also means that a
    // name without aliases is not found, which suits the names looked up here.
    const std::size_t at = all.find("\n" + name + " ");
    if (at == std::string::npos) return std::string();
    // A space is put at both ends so that an alias can be searched for as a whole word even if it
    // is the first or last on its line.
    return " " + all.substr(at + 1, all.find('\n', at + 1) - at - 1) + " ";
  };
  const std::pair<const char*, const char*> aliases[] = {
      {"latin2", "ISO-8859-2"}, {"cp850", "IBM850"},        {"koi8-r", "KOI8-R"}, {"shift_jis", "Shift_JIS"},
      {"UTF-8", "UTF-8"},       {"cp1252", "windows-1252"}, {"ujis", "EUC-JP"},
  };
  for (const auto& [alias, kept] : aliases) {
    SCOPED_TRACE(alias);
    const std::string line = lineOf(kept);
    // Both sides are lowered before the search, because the list may spell an alias in other
    // letters than the user does.
    std::string lower = line, wanted = " "s + alias + " ";
    for (std::string* s : {&lower, &wanted})
      for (char& ch : *s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find(wanted), std::string::npos) << line;
    // What the list names, --encoding takes, and keeps under the list's name.
    const Result report = RunTool({"--encoding="s + alias, "--report"}, "a\n", "C.UTF-8", io_, nullptr);
    EXPECT_NE(report.err.find("standard input: read as "s + kept + "\n"), std::string::npos) << report.err;
  }
  const std::size_t two = all.find("\nISO-8859-2 "), ten = all.find("\nISO-8859-10 "),
                    fifteen = all.find("\nISO-8859-15 ");
  // A plain comparison of strings would put ISO-8859-10 before ISO-8859-2. Since npos is the
  // largest value of its type, these two checks and the one below together also prove that all
  // three names were found.
  EXPECT_LT(two, ten);
  EXPECT_LT(ten, fifteen);
  EXPECT_NE(fifteen, std::string::npos);
  EXPECT_EQ(list.out.find("ISO-2022"), std::string::npos) << "an encoding with shift states is listed";
  const Result full = RunTool({"--list-encodings"}, "", "C.UTF-8", io_, "/dev/full");
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err, "kelvaro-sort: standard output: No space left on device\n");
}

// Words with case variants, accents and the word sort's marks, each
// several times, in an order of their own.
std::string MixedWords(int count, std::uint32_t seed) {
  const char* const stems[] = {"apfel",       "Apfel",   "APFEL", "\xC3\xA4pfel", "co-op", "coop",          "co'op",
                               "Stra\u00DFe", "strasse", "zebra", "Zebra",        "",      "m\xC3\xBCller", "Mueller",
                               "-",           "'"};
  // The generator's numbers are fixed by the C++ standard, and they are used with % instead of a
  // library distribution, so a seed gives the same text with each standard library.
  std::mt19937 random(seed);
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += stems[random() % std::size(stems)];
    // Two thirds of the lines get a number from 0 to 96. With 16 stems and 98 endings, counting
    // none, there are at most 1568 different lines, so 6000 lines contain many copies. The empty
    // stem yields both empty lines and bare numbers.
    if (random() % 3 != 0) text += std::to_string(random() % 97);
    text += "\n";
  }
  return text;
}

// A budget of a few kilobytes makes hundreds of runs, merged two at a time
// in several passes; the bytes are those of the sort in memory.
TEST_F(KelvaroSort, RunsOnDiskGiveTheSortInMemory) {
  if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  const std::string words = MixedWords(6000, 1);
  Write(dir_ / "words.txt", words);
  // Three times the same list, so each line has copies far apart that end up in different runs and
  // can be dropped only when those are merged.
  Write(dir_ / "copies.txt", words + words + words);
  Write(dir_ / "crlf.txt", std::regex_replace(MixedWords(3000, 2), std::regex("\n"), "\r\n"));
  // The long line is bigger than the budget of 2K and smaller than the one of 64K. The "zz" at the
  // end has no break, which the result has to supply.
  Write(dir_ / "long.txt", MixedWords(500, 3) + std::string(20000, 'q') + "\n" + MixedWords(500, 4) + "zz");
  Write(dir_ / "empty-lines.txt", "\n\n\na\n\n" + MixedWords(2000, 5) + "\n\n\n");
  Write(dir_ / "signed.txt", "\xEF\xBB\xBF" + MixedWords(2000, 6));
  // These bytes are not valid UTF-8. The numbers in the loop repeat after 101 lines, so 300 lines
  // hold nearly three copies of each.
  std::string latin1 = "M\xFCller\nK\xE4se\nk\xE4se\nApfel\n\xC4pfel\n";
  for (int i = 0; i < 300; ++i)
    latin1 +=
        "Stra\xDF"
        "e" +
        std::to_string(i * 37 % 101) + "\n";
  Write(dir_ / "latin1.txt", latin1);
  Write(dir_ / "polish.txt",
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA\n");
  std::string utf16 = "\xFF\xFE";
  // Each byte becomes one code unit with a zero high byte. Bytes above 0x7F turn into characters
  // from U+0080 to U+00FF rather than into what the UTF-8 meant, which is still valid UTF-16. The
  // cut at 9000 may fall inside a line.
  for (const char c : MixedWords(2000, 7).substr(0, 9000)) utf16 += std::string{c, '\0'};
  Write(dir_ / "utf16.txt", utf16);
  struct Case {
    const char* name;
    std::string script;  // @S: the budget, none for the sort in memory
  };
  const Case cases[] = {
      {"copies across runs", "\"$1\" @S copies.txt"},
      {"descending", "\"$1\" @S -r copies.txt"},
      {"CR LF", "\"$1\" @S crlf.txt"},
      {"a line longer than the budget, no final break", "\"$1\" @S long.txt"},
      {"empty lines", "\"$1\" @S empty-lines.txt"},
      {"a signature", "\"$1\" @S signed.txt"},
      {"inputs in different encodings", "\"$1\" @S words.txt utf16.txt latin1.txt signed.txt"},
      {"UTF-16 first", "\"$1\" @S utf16.txt words.txt"},
      {"UTF-16 asked for", "\"$1\" @S --output-encoding=utf-16 words.txt latin1.txt"},
      {"Latin-1 first", "\"$1\" @S latin1.txt words.txt"},
      {"Latin-1 first, then a character it lacks", "\"$1\" @S latin1.txt polish.txt words.txt"},
      {"Latin-1 asked for", "\"$1\" @S --output-encoding=latin1 words.txt latin1.txt"},
      {"a locale without a legacy code page", "LC_ALL=C.UTF-8 \"$1\" @S latin1.txt utf16.txt words.txt"},
      {"an 8-bit locale", "LC_ALL=de_DE.ISO-8859-1 \"$1\" @S latin1.txt polish.txt"},
      {"standard input", "\"$1\" @S < words.txt"},
      {"a pipe", "cat words.txt | \"$1\" @S --line-end=crlf"},
      {"into a file, in place of an input", "cp words.txt w.txt && \"$1\" @S -o w.txt w.txt copies.txt && cat w.txt"},
  };
  // Puts the budget in place of @S, so the two runs compared have the same script apart from it.
  // An empty budget leaves just an extra space.
  const auto run = [&](const std::string& script, const std::string& budget) {
    return RunShell(std::regex_replace(script, std::regex("@S"), budget), dir_);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sort in memory serves as the reference, and other tests check that one against literal
    // results.
    const Result inMemory = run(c.script, "");
    EXPECT_EQ(inMemory.exitCode, 0);
    // The small budget forces many short runs. The larger one makes fewer and also moves the
    // temporary files into the working folder.
    for (const char* budget : {"-S 2K", "-S 64K -T ."}) {
      SCOPED_TRACE(budget);
      const Result runs = run(c.script, budget);
      EXPECT_EQ(runs.exitCode, 0);
      EXPECT_EQ(runs.err, "");
      EXPECT_TRUE(runs.out == inMemory.out) << runs.out.size() << " bytes, in memory " << inMemory.out.size();
    }
  }
}

// Only the total order merges exactly: past the budget, the window's order
// and the report are refused in words that say what can sort the list.
TEST_F(KelvaroSort, RunsOnDiskRefusals) {
  // Long enough to exceed the 4K budget, so the rows that name it cannot be sorted in memory.
  Write(dir_ / "words.txt", MixedWords(3000, 8));
  Write(dir_ / "out.txt", "old\r\n");
  struct Case {
    const char* args;
    int exitCode;
    const char* error;
  };
  // A wrong argument gives status 2 and the hint about --help, while a valid request that cannot
  // be carried out gives 1. The last row shows that a missing temporary folder counts as the
  // second kind.
  const Case cases[] = {
      {"-S 4K --window-order -o out.txt words.txt", 1,
       "kelvaro-sort: words.txt: too large to sort in memory (needs about 67 MB, 4 kB available)\n"
       "kelvaro-sort: words.txt: without --window-order the list is sorted in runs on disk\n"},
      {"-S 4K --report -o out.txt words.txt", 1,
       "kelvaro-sort: words.txt: too large to sort in memory (needs about 67 MB, 4 kB available)\n"
       "kelvaro-sort: words.txt: without --report the list is sorted in runs on disk\n"},
      {"-S 4X words.txt", 2,
       "kelvaro-sort: invalid -S argument '4X'\nTry 'kelvaro-sort --help' for more information.\n"},
      {"-S 101% words.txt", 2,
       "kelvaro-sort: invalid -S argument '101%'\nTry 'kelvaro-sort --help' for more information.\n"},
      {"--parallel=0 words.txt", 2,
       "kelvaro-sort: invalid number after '--parallel': '0'\nTry 'kelvaro-sort --help' for more information.\n"},
      {"-S 4K -T missing -o out.txt words.txt", 1, "kelvaro-sort: missing: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunShell("\"$1\" "s + c.args, dir_);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.error);
    // Checked for the rows with wrong usage too, where the target must not have been opened at
    // all.
    EXPECT_EQ(Read(dir_ / "out.txt"), "old\r\n");
  }
}

// Files in a folder, the names of what is left there.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // The iterator gives entries in no particular order. Sorting lets callers compare the result
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// A temporary folder that fills up: a clear error, nothing left in it, the
// target untouched. A small tmpfs needs root; others skip.
TEST_F(KelvaroSort, RunsOnDiskInAFullFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  fs::create_directory(dir_ / "small");
  // The mount has to be undone before the fixture removes the folder, because a mount point in use
  // cannot be deleted. The checks in the loop are therefore non-fatal, so the test reaches the
  // umount at its end.
  if (RunShell("mount -t tmpfs -o size=256k kelvaro-test small", dir_).exitCode != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  Write(dir_ / "words.txt", MixedWords(40000, 9));
  Write(dir_ / "out.txt", "old\r\n");
  // The folder is named by -T for a file, by -T for a pipe, and by TMPDIR. The message has to name
  // the folder in all three cases.
  for (const char* script : {"\"$1\" -S 64K -T small -o out.txt words.txt", "cat words.txt | \"$1\" -S 1M -T small",
                             "TMPDIR=small \"$1\" -S 64K -o out.txt words.txt"}) {
    SCOPED_TRACE(script);
    const Result r = RunShell(script, dir_);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kelvaro-sort: small: No space left on device\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Read(dir_ / "out.txt"), "old\r\n");
    EXPECT_EQ(FilesIn(dir_ / "small"), std::vector<std::string>{});
    // An empty folder alone would not show space still held by a file that was deleted while open.
    // The file system's own count of used blocks does.
    EXPECT_EQ(RunShell("df --output=used small | tail -1 | tr -d ' '", dir_).out, "0\n");
  }
  RunShell("umount small", dir_);
}

// A signal while the runs are made or merged ends the sort with the
// signal's status, the target as it was and no temporary file anywhere.
TEST_F(KelvaroSort, RunsOnDiskStoppedBySignals) {
  Write(dir_ / "words.txt", MixedWords(40000, 10));
  Write(dir_ / "out.txt", "old\r\n");
  fs::create_directory(dir_ / "tmp");
  // Counts the rounds in which the signal came in time. Without it, the test would pass on a
  // machine so fast that no sort was interrupted.
  int stopped = 0;
  for (const char* signal : {"TERM", "INT", "HUP"}) {
    for (const char* delay : {"0.2", "0.6"}) {
      SCOPED_TRACE(signal + " after "s + delay + " s");
      // set -m turns on job control. Without it, a shell that is not interactive starts background
      // commands with SIGINT ignored, and the INT rounds would not stop the sort. The status from
      // wait is printed, because the script's own exit status is that of echo.
      const Result r = RunShell("set -m; \"$1\" -S 2K -T tmp -o out.txt words.txt & sleep "s + delay + "; kill -" +
                                    signal + " $!; wait $!; echo $?",
                                dir_);
      // An empty output gives -1, which fails the comparison below instead of making stoi throw.
      const int status = std::stoi(r.out.empty() ? "-1" : r.out);
      if (status == 0) continue;  // done before the signal came
      ++stopped;
      // wait reports 128 plus the signal's number: 143 for TERM, 130 for INT and 129 for HUP.
      EXPECT_EQ(status, 128 + (signal == "TERM"s ? SIGTERM : signal == "INT"s ? SIGINT : SIGHUP));
      EXPECT_EQ(Read(dir_ / "out.txt"), "old\r\n");
      EXPECT_EQ(FilesIn(dir_ / "tmp"), std::vector<std::string>{});
      // Looks in the target's folder as well, where a half-written replacement for out.txt would
      // lie. RunShell has already deleted its own two files.
      EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"out.txt", "tmp", "words.txt"}));
    }
  }
  EXPECT_GT(stopped, 0) << "every sort was done before its signal";
}

// The progress line goes to a terminal only, and -q keeps it off there too.
TEST_F(KelvaroSort, RunsOnDiskShowProgressOnATerminal) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) is missing";
  Write(dir_ / "words.txt", MixedWords(4000, 10));
  const struct {
    const char* options;
    bool terminal;
    bool shown;
  } rows[] = {{"", true, true}, {"-q", true, false}, {"--quiet", true, false}, {"", false, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.options + " on a "s + (row.terminal ? "terminal" : "pipe"));
    // script starts a shell of its own, in which $1 is not set, so the path is exported as T and
    // expanded there. The list goes to /dev/null, which leaves standard error as the stream
    // connected to the terminal.
    const std::string run = "\"$T\" "s + row.options + " -S 2K words.txt >/dev/null";
    const Result r =
        RunShell("export T=$1; " + (row.terminal ? "script -qec '" + run + "' /dev/null" : run + " 2>&1"), dir_);
    EXPECT_EQ(r.out.find("runs written") != std::string::npos, row.shown) << r.out;
    if (row.shown) {
      // A carriage return followed by the terminal sequence that erases to the end of the line.
      // Having it last means that no remains of the progress text stay on the screen.
      EXPECT_TRUE(r.out.ends_with("\r\x1b[K")) << "the line is cleared at the end";
    }
  }
}

}  // namespace
