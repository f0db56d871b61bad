#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Whether the system has the locale, without changing the process's own.
bool HaveLocale(const char* name) {
  const locale_t locale = newlocale(LC_ALL_MASK, name, locale_t{});
  if (locale == locale_t{}) return false;
  freelocale(locale);
  return true;
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Result {
  int exitCode = -1;
  std::string out, err;
};

// Runs the tool with stdin from a file and stdout, stderr into files.
Result RunTool(const std::vector<std::string>& args, const std::string& input, const std::string& locale,
           const fs::path& io, const char* stdoutPath) {
  Write(io / "stdin", input);
  const std::string out = stdoutPath ? stdoutPath : (io / "stdout").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (io / "stdin").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("LC_") && !std::string_view(*e).starts_with("LANG")) env.push_back(*e);
  // English system messages, whatever the locale of the rest.
  env.push_back("LC_CTYPE=" + locale);
  env.push_back("LC_COLLATE=" + locale);
  std::vector<char*> envp, argv{const_cast<char*>(KELVARO_SORT)};
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argsCopy = args;
  for (auto& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  Result result;
  pid_t pid = 0;
  if (posix_spawn(&pid, KELVARO_SORT, &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (!stdoutPath) result.out = Read(io / "stdout");
  result.err = Read(io / "stderr");
  return result;
}

class KelvaroSort : public testing::Test {
 protected:
  void SetUp() override {
    for (fs::path* dir : {&dir_, &io_}) {
      std::string pattern = (fs::temp_directory_path() / "kelvaro-sort-XXXXXX").string();
      ASSERT_NE(mkdtemp(pattern.data()), nullptr);
      *dir = pattern;
    }
  }
  void TearDown() override {
    fs::remove_all(dir_);
    fs::remove_all(io_);
  }
  // "@name" stands for a path in the test's folder.
  std::string Expand(std::string s) const {
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir_.string() + "/");
    return s;
  }
  fs::path dir_, io_;
};

const std::string kExample = "pear\r\nApple\r\napple\r\n\r\nPear\r\napple";
const std::string kAscending = "\r\napple\r\nApple\r\npear\r\nPear\r\n";
const std::string kDescending = "Pear\r\npear\r\nApple\r\napple\r\n\r\n";

TEST_F(KelvaroSort, Rows) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;   // standard input, and the content of @in.txt
    std::string output;  // standard output, or with outputFile that file's content
    int exitCode;
    std::string error;
    const char* outputFile = nullptr;
    const char* locale = "de_DE.UTF-8";
  };
  const Case cases[] = {
      {"worked example", {}, kExample, kAscending, 0, ""},
      {"worked example descending", {"-r"}, kExample, kDescending, 0, ""},
      {"long option from a file", {"--descending", "@in.txt"}, kExample, kDescending, 0, ""},
      {"dash is standard input", {"-"}, kExample, kAscending, 0, ""},
      {"empty input", {}, "", "", 0, ""},
      {"LF and CR line ends", {}, "b\na\rc", "a\r\nb\r\nc\r\n", 0, ""},
      {"UTF-16 big-endian comes back little-endian", {},
       "\xFE\xFF\0b\0\n\0a"s, "\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0"s, 0, ""},
      {"UTF-8 signature stays at the start", {}, "\xEF\xBB\xBF" "b\r\na", "\xEF\xBB\xBF" "a\r\nb\r\n", 0, ""},
      {"Latin-1 bytes survive", {}, "M\xFCsli\nK\xE4se\n", "K\xE4se\r\nM\xFCsli\r\n", 0, ""},
      {"windows-1252 list sorts as text", {}, "Zucker\n\xC4pfel\nM\xFCller\nMz\nApfel",
       "Apfel\r\n\xC4pfel\r\nM\xFCller\r\nMz\r\nZucker\r\n", 0, ""},
      {"8-bit bytes under the C locale", {}, "b\n\xC3\xA4\na", "a\r\n\xC3\xA4\r\nb\r\n", 0, "", nullptr, "C"},
      {"output file", {"-o", "@out.txt", "@in.txt"}, kExample, kAscending, 0, "", "out.txt"},
      {"output file in place", {"-r", "--output=@in.txt", "@in.txt"}, kExample, kDescending, 0, "", "in.txt"},
      {"joined short options", {"-ro@out.txt"}, kExample, kDescending, 0, "", "out.txt"},
      {"long option with separate name", {"--output", "@out.txt", "-"}, kExample, kAscending, 0, "", "out.txt"},
      {"dash dash ends the options", {"--", "-r"}, "", "", 1, "kelvaro-sort: -r: No such file or directory\n"},
      {"missing input", {"@missing.txt"}, "", "", 1, "kelvaro-sort: @missing.txt: No such file or directory\n"},
      {"folder as input", {"@"}, "", "", 1, "kelvaro-sort: @: Is a directory\n"},
      {"output in a missing folder", {"-o", "@no/out.txt"}, "a", "", 1,
       "kelvaro-sort: @no/out.txt: No such file or directory\n"},
      {"folder as output", {"-o", "@"}, "a", "", 1, "kelvaro-sort: @: Is a directory\n"},
      {"unknown option", {"-x"}, "", "", 2, "kelvaro-sort: unknown option '-x'; try 'kelvaro-sort --help'\n"},
      {"unknown long option", {"--reverse"}, "", "", 2,
       "kelvaro-sort: unknown option '--reverse'; try 'kelvaro-sort --help'\n"},
      {"two inputs", {"a", "b"}, "", "", 2, "kelvaro-sort: more than one input file; try 'kelvaro-sort --help'\n"},
      {"output name missing", {"-o"}, "", "", 2,
       "kelvaro-sort: option '-o' needs a file name; try 'kelvaro-sort --help'\n"},
      {"version", {"--version"}, "", "kelvaro-sort " KELVARO_VERSION "\n", 0, ""},
  };
  int skipped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!HaveLocale(c.locale)) {
      ++skipped;
      continue;
    }
    Write(dir_ / "in.txt", c.input);
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(Expand(a));
    const Result r = RunTool(args, c.input, c.locale, io_, nullptr);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, Expand(c.error));
    if (c.outputFile) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(Read(dir_ / c.outputFile), c.output);
    } else {
      EXPECT_EQ(r.out, c.output);
    }
    fs::remove(dir_ / "out.txt");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1) << "a stray file was left";
  }
  if (skipped > 0)
    GTEST_SKIP() << skipped << " of " << std::size(cases)
                 << " rows need the locale de_DE.UTF-8 (scripts/install-deps generates it)";
}

TEST_F(KelvaroSort, HelpAndFailedOutput) {
  const Result help = RunTool({"--help"}, "", "C", io_, nullptr);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: kelvaro-sort [-r|--descending] [-o FILE|--output=FILE] [FILE]\n"));
  const std::vector<std::string> writes[] = {{}, {"--help"}, {"--version"}};
  for (const auto& args : writes) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Result full = RunTool(args, "b\na\n", "C", io_, "/dev/full");
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "kelvaro-sort: standard output: No space left on device\n");
  }
}

}  // namespace
