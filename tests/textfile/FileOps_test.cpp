// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "textfile/FileError.h"
#include "textfile/FileFormat.h"
#include "textfile/SaveRoads.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Checks loading and saving against real files: the errors reported, what a failed save leaves
// behind, and which file, mode and bytes a good one produces. Each FileOps test works in a fresh
// temporary folder that the fixture removes afterwards, and leftOvers shows whether a save left
// stray names there. The backup name test at the end needs no folder and feeds made-up file data
// to the name builder.
class FileOps : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelvaro-textfile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives the owner access again in case a test took it away, as remove_all must list and change
    // the folder. The error_code overloads keep a failure here from throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::string pathOf(const std::string& name) const { return (dir_ / name).string(); }
  static std::u16string nameOf(const std::string& path) { return FileNameFromBytes(path); }

  static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Names in the folder other than the ones a test made itself.
  std::string leftOvers(std::initializer_list<std::string> expected) const {
    std::string extra;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      // Only unexpected names count: an expected one that is missing goes unnoticed, and
      // subfolders are not entered.
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) extra += name + " ";
    }
    return extra;
  }

  fs::path dir_;
};

TEST_F(FileOps, LoadErrors) {
  writeFile(pathOf("locked"), "secret");
  ::chmod(pathOf("locked").c_str(), 0);
  // Nothing has the fifo open for writing, so an ordinary blocking open for reading would wait
  // forever instead of failing.
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* message;
    bool needsNonRoot;
  };
  const Case cases[] = {
      {pathOf("missing.txt"), "Win32 Error.  Code: 2.\nNo such file or directory", false},
      {pathOf("no/such/folder.txt"), "Win32 Error.  Code: 2.\nNo such file or directory", false},
      {dir_.string(), "Win32 Error.  Code: 21.\nIs a directory", false},
      {pathOf("fifo"), "Win32 Error.  Code: 95.\nOperation not supported", false},  // must not block
      {pathOf("locked"), "Win32 Error.  Code: 13.\nPermission denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads everything
    try {
      LoadTextFile(nameOf(c.path));
      ADD_FAILURE() << "loaded";
    } catch (const FileError& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.kind(), FileErrorKind::Load);
      EXPECT_EQ(e.fileName(), nameOf(c.path));
    }
  }
}

TEST_F(FileOps, SaveErrorsLeaveEverythingAsItWas) {
  // The folder stays writable, so a rename could replace this file despite its mode 0444; the
  // refusal expected below has to respect the file's own permissions.
  writeFile(pathOf("readonly.txt"), "old list");
  ::chmod(pathOf("readonly.txt").c_str(), 0444);
  fs::create_directory(pathOf("folder"));
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
  // Each link names the other, so following either never reaches a file.
  fs::create_symlink("loop2", pathOf("loop1"));
  fs::create_symlink("loop1", pathOf("loop2"));
  struct Case {
    std::string path;
    bool needsNonRoot;
  };
  const Case cases[] = {
      {pathOf("no-folder/list.txt"), false},
      {pathOf("folder"), false},
      {pathOf("fifo"), false},
      {pathOf("loop1"), false},
      {pathOf("readonly.txt"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes everything
    try {
      SaveTextFile(nameOf(c.path), u"new list", FileFormat{});
      ADD_FAILURE() << "saved";
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), "Cannot create file " + c.path);
      EXPECT_EQ(e.kind(), FileErrorKind::Create);
    }
    // Checked after each case that runs, so harm done to a file other than the one being saved
    // shows too, as does a temporary file left behind.
    EXPECT_EQ(readFile(pathOf("readonly.txt")), "old list");
    EXPECT_TRUE(fs::is_directory(pathOf("folder")));
    EXPECT_TRUE(fs::is_empty(pathOf("folder")));
    EXPECT_TRUE(fs::is_fifo(pathOf("fifo")));
    EXPECT_EQ(leftOvers({"readonly.txt", "folder", "fifo", "loop1", "loop2"}), "");
  }
}

// A write beyond RLIMIT_FSIZE fails with EFBIG once SIGXFSZ is ignored; the
// limit lives in a child so that the test process keeps its own.
TEST_F(FileOps, FailedWriteKeepsTheOldFile) {
  struct Case {
    const char* name;
    rlim_t limit;
    FileFormat format;
  };
  // The 1000 characters take 1000 bytes in the 8-bit form and 2002 in UTF-16 with its two-byte
  // mark, so a limit of 100 stops the body and a limit of 1 falls inside the mark. A write that
  // crosses the limit is first cut short; only the next one gets EFBIG.
  const Case cases[] = {
      {"8-bit body cut short", 100, FileFormat{}},
      {"UTF-16 body cut short", 100, FileFormat{true, false}},
      {"UTF-16 mark cut short", 1, FileFormat{true, false}},
  };
  const std::string path = pathOf("list.txt");
  const std::u16string text(1000, u'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, "old list");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::string report = "saved";
      try {
        SaveTextFile(nameOf(path), text, c.format);
      } catch (const FileError& e) {
        // Message, code and kind travel as one string, so the parent compares all three at once;
        // on Linux it expects "Stream write error 27 write".
        report = e.what() + " "s + std::to_string(e.code()) + (e.kind() == FileErrorKind::Write ? " write" : "");
      }
      // The size limit applies to files, not pipes, so the report gets through. Leaving by _exit
      // then skips TearDown, which would delete the folder the parent still checks.
      [[maybe_unused]] auto n = ::write(pipeFds[1], report.data(), report.size());
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(report, "Stream write error " + std::to_string(EFBIG) + " write");
    EXPECT_EQ(readFile(path), "old list");
    EXPECT_EQ(leftOvers({"list.txt"}), "");
  }
}

TEST_F(FileOps, SaveReplacesTheFileSafely) {
  ::umask(022);
  writeFile(pathOf("private.txt"), "old");
  ::chmod(pathOf("private.txt").c_str(), 0640);
  // Created under umask 022 and so with mode 0644 (0666 without 022), which the relative link case
  // expects to find again.
  writeFile(pathOf("target.txt"), "old");
  fs::create_directory(pathOf("links"));
  // The target counts from the folder that holds the link; a save that resolved it against the
  // working directory would miss target.txt.
  fs::create_symlink("../target.txt", pathOf("links/link.txt"));
  fs::create_symlink(pathOf("dangling-target.txt"), pathOf("dangling.txt"));
  struct Case {
    const char* name;
    std::string saveAs;   // the name handed to the save
    std::string written;  // the file that holds the text afterwards
    fs::perms mode;
  };
  const auto p644 = fs::perms(0644), p640 = fs::perms(0640);
  const Case cases[] = {
      {"new file takes the umask", pathOf("new.txt"), pathOf("new.txt"), p644},
      {"existing file keeps its mode", pathOf("private.txt"), pathOf("private.txt"), p640},
      {"relative link leads to its target", pathOf("links/link.txt"), pathOf("target.txt"), p644},
      {"dangling link creates its target", pathOf("dangling.txt"), pathOf("dangling-target.txt"), p644},
      {"Latin-1 name on disk", pathOf("K\xE4se.txt"), pathOf("K\xE4se.txt"), p644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveTextFile(nameOf(c.saveAs), u"b\r\na", FileFormat{true, false});
    // The s suffix covers the joined literals and keeps their NULs, giving ten bytes: the mark,
    // then b, CR, LF and a in two bytes each. The literal is split after FE because b is a hex
    // digit and would extend the escape.
    EXPECT_EQ(readFile(c.written),
              "\xFF\xFE"
              "b\0\r\0\n\0a\0"s);
    EXPECT_EQ(fs::status(c.written).permissions(), c.mode);
  }
  // A rename over the name handed in, rather than over the link's target, would have turned these
  // links into plain files.
  EXPECT_TRUE(fs::is_symlink(pathOf("links/link.txt")));
  EXPECT_TRUE(fs::is_symlink(pathOf("dangling.txt")));
  EXPECT_EQ(leftOvers({"new.txt", "private.txt", "target.txt", "links", "dangling.txt", "dangling-target.txt",
                       "K\xE4se.txt"}),
            "");
}

TEST_F(FileOps, LatinOneListRoundTripsUnderUtf8Locale) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  // E4, FC, DF and C4 are each followed by an ASCII byte here, which is invalid UTF-8, so the load
  // has to fall back to the locale's old code page.
  const std::string bytes =
      "K\xE4se\r\nM\xFCsli\r\nStra\xDF"
      "e\r\n\xC4pfel";
  writeFile(pathOf("latin1.txt"), bytes);
  const LoadedText loaded = LoadTextFile(nameOf(pathOf("latin1.txt")));
  EXPECT_EQ(loaded.text.substr(0, 4), u"K\u00E4se");
  EXPECT_EQ(loaded.format, FileFormat(false, false, "windows-1252"));
  EXPECT_EQ(SaveTextFile(nameOf(pathOf("latin1.txt")), loaded.text, loaded.format), loaded.format);
  EXPECT_EQ(readFile(pathOf("latin1.txt")), bytes);
  // A character that windows-1252 lacks makes the file UTF-8, and the save says so.
  EXPECT_EQ(SaveTextFile(nameOf(pathOf("latin1.txt")), u"\u00E4\u0142", loaded.format),
            FileFormat(false, false, "UTF-8"));
  // U+00E4 becomes C3 A4 and U+0142 becomes C5 82; the first alone would still have fitted
  // windows-1252 as E4.
  EXPECT_EQ(readFile(pathOf("latin1.txt")), "\xC3\xA4\xC5\x82");
  // The locale belongs to the whole process, so later tests would otherwise run under the German
  // one.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
// A backup's name keeps whole characters of a long file name, within the
// room a name has.
TEST(BackupNames, EndAtACharacter) {
  struct stat st {};
  st.st_dev = 0x803;
  st.st_ino = 0x1a2b;
  const auto times = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    const char* name;
    std::string leaf;
    std::size_t kept;  // bytes of leaf in the backup's name
  };
  // At most 160 bytes of the name are kept, fewer where that would split a character: 53
  // three-byte characters make 159 and one more would make 162; one ASCII byte and 39 four-byte
  // characters make 157, and one more would make 161.
  const Case cases[] = {
      {"short name", "list.txt", 8},
      {"ASCII", std::string(300, 'n'), 160},
      {"two-byte characters", times("\xC3\xA4", 100), 160},
      {"three-byte characters", times("\xE2\x82\xAC", 60), 159},
      {"four-byte characters", times("\xF0\x9F\x98\x80", 50), 160},
      {"one ASCII byte, then four-byte characters", "x" + times("\xF0\x9F\x98\x80", 50), 157},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = kelvaro::detail::BackupPrefix(c.leaf, st) + "0123456789abcdef";
    EXPECT_EQ(name, c.leaf.substr(0, c.kept) + ".kelvaro-backup-803-1a2b-0123456789abcdef");
    // The longest name here has 160 + 41 = 201 bytes. Device and inode numbers of 16 hex digits
    // each would bring it to 226, still within the limit.
    EXPECT_LE(name.size(), 255u);
  }
}

}  // namespace kelvaro
