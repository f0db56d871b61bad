// SPDX-License-Identifier: GPL-3.0-or-later
// Failures that only a failing disk or file server shows, made by failing
// the save's system calls one by one: each is reported, the old list is
// never lost, and where it is left only in a copy the message names that
// copy. Through the library (the window's save) and through kelvaro-sort.

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/SystemError.h"
#include "tests/robust/Files.h"
#include "tests/robust/SyscallFaults.h"
#include "tests/robust/Tool.h"
#include "textfile/FileError.h"
#include "textfile/SafeSave.h"
#include "textfile/TextFileIo.h"

namespace robust {
namespace {

namespace fs = std::filesystem;

class InjectedFaults : public TempFolder {};

enum class Road { Rename, NewName, InPlace };  // a plain file, no file yet, a hard-linked file
enum class After { Old, New, Copy, Gone };     // Copy: the old list is in the copy the message names

std::string Replace(std::string text, const std::string& what, const std::string& by) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
    text.replace(at, what.size(), by);
  return text;
}

TEST_F(InjectedFaults, EveryFailureIsReported) {
  const std::string tool = SortTool();
  if (tool.empty()) GTEST_SKIP() << "no kelvaro-sort in this build";
  if (const FaultRun probe = RunWithFaults({Fault(SYS_fsync, EIO)}, [] {}); !probe.skipped.empty())
    GTEST_SKIP() << probe.skipped;
  const std::string old = "old list\r\n", saved = "new list\r\n", input = "b\r\na\r\n";
  const std::string list = Path("list.txt"), in = Path("in.txt");
  Write(in, input);
  ASSERT_EQ(RunTool(tool, {"-o", list, in}).exitCode, 0);
  const std::string sorted = Read(list);
  fs::remove(list);

  const Fault folderSync = Fault(SYS_fsync, EIO).onFolder();
  const Fault listWrite = Fault(SYS_write, EIO).on("list.txt").always();
  const Fault listCopy = Fault(SYS_copy_file_range, EIO).on("list.txt").always();
  const Fault staleOnce = Fault(SYS_openat, ESTALE).on("list.txt");
  const Fault staleAlways = staleOnce.always();
  const Fault firstSync(SYS_fsync, EIO);
  const std::string plain = "in.txt list.txt", linked = "in.txt list.txt other-name.txt";
  const std::string kept = "in.txt list.txt {backup} other-name.txt";
  // {file}: the list's path, {backup}: the copy's, {why}: the text of the first fault's error.
  const std::string failed = "kelvaro-sort: {file}: {why}\n";
  const std::string keptFailed = "kelvaro-sort: {file}: {why}; the old content is kept in {backup}\n";
  struct Row {
    const char* name;
    Road road;
    bool tool;  // kelvaro-sort rather than the library
    std::vector<Fault> faults;
    std::vector<int> fired;
    std::string message;  // what the window shows, or kelvaro-sort's standard error; empty: saved
    After after;
    std::string left;  // the folder's names afterwards
  };
  // clang-format off
  const Row rows[] = {
      {"folder fsync after the rename", Road::Rename, false, {folderSync}, {1}, "Stream write error", After::New,
       plain},
      {"folder fsync after the rename", Road::Rename, true, {folderSync}, {1}, failed, After::New, plain},
      {"fsync of the new file", Road::Rename, false, {firstSync}, {1}, "Stream write error", After::Old, plain},
      {"fsync of the new file", Road::Rename, true, {firstSync}, {1}, failed, After::Old, plain},
      {"the rename", Road::Rename, false, {Fault(SYS_renameat, EIO).on("list.txt")}, {1},
       "Cannot create file {file}", After::Old, plain},
      {"the new file's link", Road::NewName, false, {Fault(SYS_linkat, EIO).on("list.txt")}, {1},
       "Cannot create file {file}", After::Gone, "in.txt"},
      {"folder fsync after the new file's link", Road::NewName, false, {folderSync}, {1}, "Stream write error",
       After::New, plain},
      {"folder fsync after the new file's link", Road::NewName, true, {folderSync}, {1}, failed, After::New, plain},
      {"folder fsync after the backup's creation", Road::InPlace, false, {folderSync}, {1},
       "Cannot create file {file}", After::Old, linked},
      {"folder fsync after the backup's creation", Road::InPlace, true, {folderSync}, {1}, failed, After::Old, linked},
      {"copying the old list", Road::InPlace, false, {Fault(SYS_copy_file_range, EIO)}, {1},
       "Cannot create file {file}", After::Old, linked},
      {"fsync of the rewritten file, the restore works", Road::InPlace, false, {Fault(SYS_fsync, EIO).on("list.txt")},
       {1}, "Stream write error", After::Old, linked},
      {"write, the restore works", Road::InPlace, false, {listWrite}, {1}, "Stream write error", After::Old, linked},
      {"write, the restore works", Road::InPlace, true, {listWrite}, {1}, failed, After::Old, linked},
      {"write, then the restore", Road::InPlace, false, {listWrite, listCopy}, {1, 1},
       "Stream write error\nThe old content is kept in {backup}", After::Copy, kept},
      {"write, then the restore", Road::InPlace, true, {listWrite, listCopy}, {1, 1}, keptFailed, After::Copy, kept},
      // A failed truncation may have emptied the file: the old list goes back as after a failed write.
      {"emptying the file, the restore works", Road::InPlace, false, {Fault(SYS_ftruncate, EIO).on("list.txt")}, {1},
       "Stream write error", After::Old, linked},
      {"emptying the file, then the restore", Road::InPlace, true,
       {Fault(SYS_ftruncate, EIO).on("list.txt").always()}, {2}, keptFailed, After::Copy, kept},
      {"stale handle once on opening the file", Road::Rename, false, {staleOnce}, {1}, "", After::New, plain},
      // kelvaro-sort's first opening of the file looks for an interrupted save's copy.
      {"stale handle once on opening the file", Road::Rename, true, {staleOnce.after(1)}, {1}, "", After::New, plain},
      // The second opening is the one for writing in place.
      {"stale handle once on opening the file for writing", Road::InPlace, false, {staleOnce.after(1)}, {1}, "",
       After::New, linked},
      {"stale handle on every opening", Road::Rename, false, {staleAlways}, {2}, "Cannot create file {file}",
       After::Old, plain},
      {"stale handle on every opening", Road::Rename, true, {staleAlways}, {3}, failed, After::Old, plain},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (row.tool ? ", kelvaro-sort" : ", library"));
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path() != in) fs::remove(entry.path());
    if (row.road != Road::NewName) Write(list, old);
    if (row.road == Road::InPlace) fs::create_hard_link(list, Path("other-name.txt"));

    const FaultRun run = RunWithFaults(row.faults, [&] {
      if (row.tool) {
        ::execl(tool.c_str(), tool.c_str(), "-o", list.c_str(), in.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      try {
        kelvaro::SaveFileBytes(kelvaro::FileNameFromBytes(list), {}, saved);
      } catch (const kelvaro::FileError& e) {
        std::fputs(e.what(), stdout);
      }
      std::fflush(stdout);
    });
    ASSERT_EQ(run.skipped, "");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.fired, row.fired) << run.failed;

    std::string backup;
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().filename().string().find(".kelvaro-backup-") != std::string::npos)
        backup = entry.path().filename().string();
    const std::string why = kelvaro::SystemErrorText(row.faults[0].error);
    const std::string message =
        Replace(Replace(Replace(row.message, "{file}", list), "{backup}", Path(backup)), "{why}", why);
    EXPECT_EQ(row.tool ? run.err : run.out, message);
    EXPECT_EQ(run.exitCode, row.tool && !row.message.empty() ? 1 : 0);
    switch (row.after) {
      case After::Old: EXPECT_EQ(Read(list), old); break;
      case After::New: EXPECT_EQ(Read(list), row.tool ? sorted : saved); break;
      case After::Copy:
        EXPECT_NE(backup, "") << "no copy of the old list";
        if (!backup.empty()) {
          EXPECT_EQ(Read(Path(backup)), old);
        }
        break;
      case After::Gone: EXPECT_FALSE(fs::exists(list)); break;
    }
    EXPECT_EQ(Listing(), Replace(row.left, "{backup}", backup));
  }
}

}  // namespace
}  // namespace robust
