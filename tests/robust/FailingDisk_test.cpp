// SPDX-License-Identifier: GPL-3.0-or-later
// Failing disks and impossible names: a clear error, the old file intact,
// nothing left behind. The library's own errors first, then the same
// situations through kelvaro-sort, whose save is the program's safe save.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/robust/Files.h"
#include "tests/robust/Tool.h"
#include "textfile/FileError.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"

namespace robust {
namespace {

namespace fs = std::filesystem;
using kelvaro::FileError;
using kelvaro::FileErrorKind;
using kelvaro::FileNameFromBytes;

class FailingDisk : public TempFolder {};

const std::string kLongName = std::string(300, 'n') + ".txt";  // longer than NAME_MAX

TEST_F(FailingDisk, LoadRefusesWhatIsNoFile) {
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"/dev/zero", EOPNOTSUPP},  // endless
      {"/dev/null", EOPNOTSUPP},
      {Path(kLongName), ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      kelvaro::LoadTextFile(FileNameFromBytes(c.path));
      ADD_FAILURE() << "loaded";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Win32 Error.  Code: " + std::to_string(c.code) + ".\n", 0), 0u)
          << e.what();
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.kind(), FileErrorKind::Load);
    }
  }
}

// A file the program reads measures 0 bytes but holds more: all of it loads.
TEST_F(FailingDisk, LoadReadsPastAWrongSize) {
  const std::string content = Read("/proc/self/mountinfo");
  ASSERT_FALSE(content.empty());
  ASSERT_EQ(fs::file_size("/proc/self/mountinfo"), 0u);
  const kelvaro::LoadedText in = kelvaro::LoadTextFile(u"/proc/self/mountinfo");
  EXPECT_EQ(in.text.size(),
            content.size() + static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')));
}

TEST_F(FailingDisk, SaveRefusesImpossibleNames) {
  fs::create_directory(Path("locked"));
  ::chmod(Path("locked").c_str(), 0555);
  struct Case {
    std::string path;
    bool needsNonRoot;
  };
  const Case cases[] = {
      {Path(kLongName), false},
      {Path(kLongName + "/list.txt"), false},
      {Path("locked/list.txt"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(folder_.size()));
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes everywhere
    try {
      kelvaro::SaveTextFile(FileNameFromBytes(c.path), u"list", {});
      ADD_FAILURE() << "saved";
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), "Cannot create file " + c.path);
      EXPECT_EQ(e.kind(), FileErrorKind::Create);
    }
    EXPECT_EQ(Listing(), "locked");
    EXPECT_TRUE(fs::is_empty(Path("locked")));
  }
}

TEST_F(FailingDisk, SortToolKeepsTheOldFile) {
  const std::string tool = SortTool();
  if (tool.empty()) GTEST_SKIP() << "no kelvaro-sort in this build";
  if (const std::string why = LocaleMissing(); !why.empty()) GTEST_SKIP() << why;
  const std::string input(100000, 'x');  // one line, well past the size limit below
  struct Case {
    const char* name;
    std::function<std::string()> setUp;  // makes the folder's files, gives the -o target
    long fileSizeLimit;
    bool permissions;  // a case that root, who may write anything, runs as nobody
  };
  const Case cases[] = {
      {"disk full (file size limit)", [&] { return Path("list.txt"); }, 1000, false},
      {"input is the output, disk full", [&] { return Path("in.txt"); }, 1000, false},
      {"target is a folder",
       [&] {
         fs::remove(Path("list.txt"));
         fs::create_directory(Path("list.txt"));
         return Path("list.txt");
       },
       -1, false},
      {"missing folder", [&] { return Path("gone/list.txt"); }, -1, false},
      {"name too long", [&] { return Path(kLongName); }, -1, false},
      {"read-only target",
       [&] {
         ::chmod(Path("list.txt").c_str(), 0444);
         return Path("list.txt");
       },
       -1, true},
      // Written in place behind a backup, which puts the old list back.
      {"unwritable folder, disk full",
       [&] {
         ::chmod(folder_.c_str(), 0555);
         return Path("list.txt");
       },
       1000, true},
  };
  const bool root = ::geteuid() == 0;
  ToolOptions asNobody;
  if (const passwd* nobody = ::getpwnam("nobody"); root && nobody != nullptr) {
    asNobody.uid = static_cast<int>(nobody->pw_uid);
    asNobody.gid = static_cast<int>(nobody->pw_gid);
    // The build may lie where nobody cannot reach it.
    if (RunTool(tool, {"--version"}, "", asNobody).exitCode != 0) asNobody.uid = -1;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.permissions && root && asNobody.uid < 0) continue;
    TearDown();
    SetUp();
    Write(Path("in.txt"), input);
    Write(Path("list.txt"), "old list\r\n");
    ToolOptions options;
    options.fileSizeLimit = c.fileSizeLimit;
    if (c.permissions && root) {
      for (const std::string& p : {folder_, Path("in.txt"), Path("list.txt")})
        ASSERT_EQ(::chown(p.c_str(), static_cast<uid_t>(asNobody.uid), static_cast<gid_t>(asNobody.gid)), 0);
      options.uid = asNobody.uid;
      options.gid = asNobody.gid;
    }
    const std::string target = c.setUp();
    const std::string before = Listing();

    const ToolRun run = RunTool(tool, {"-o", target, Path("in.txt")}, "", options);
    ::chmod(folder_.c_str(), 0700);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("kelvaro-sort: " + target + ": ", 0), 0u) << run.err;
    EXPECT_EQ(Read(Path("in.txt")), input);
    if (fs::is_regular_file(Path("list.txt"))) {
      EXPECT_EQ(Read(Path("list.txt")), "old list\r\n");
    }
    EXPECT_EQ(Listing(), before) << "a file was left or removed";
  }
}

// Standard output that cannot take the result is an error, not a success.
TEST_F(FailingDisk, SortToolReportsAFailedStandardOutput) {
  const std::string tool = SortTool();
  if (tool.empty()) GTEST_SKIP() << "no kelvaro-sort in this build";
  Write(Path("in.txt"), std::string(100000, 'x'));
  struct Case {
    const char* name;
    std::string stdoutFile;
    long fileSizeLimit;
  };
  const Case cases[] = {
      {"full device", "/dev/full", -1},
      {"file size limit", Path("out.txt"), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolOptions options;
    options.stdoutFile = c.stdoutFile;
    options.fileSizeLimit = c.fileSizeLimit;
    const ToolRun run = RunTool(tool, {Path("in.txt")}, "", options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("kelvaro-sort: ", 0), 0u) << run.err;
  }
}

}  // namespace
}  // namespace robust
