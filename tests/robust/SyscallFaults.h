// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// System calls that fail on demand, for failures a normal disk never shows.
// A child runs under a seccomp filter that hands the chosen calls to this
// process, which fails those a rule names and lets every other one through.
//
//   const robust::FaultRun run = robust::RunWithFaults(
//       {robust::Fault(SYS_fsync, EIO).onFolder()},  // the first fsync of a folder
//       [] { kelvaro::SaveFileBytes(u"list.txt", {}, "new\r\n"); });
//   if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
//   // run.fired[0] == 1; the child's exit, standard output and error as RunTool gives them
//
// The child's standard input is /dev/null; it exits 0 when the function
// returns, which may also exec a program (the filter stays). A child that
// outlives its time is killed.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace robust {

constexpr int kEvery = -1;

// Calls of number call fail with error; by default the first one only.
//
//   robust::Fault(SYS_write, EIO).on("list.txt").always()  // every write to list.txt
//   robust::Fault(SYS_openat, ESTALE).on("list.txt").after(1)  // the second opening of it
//
// on: only calls about the file or folder name (its last part or its whole
// path). What a call is about: the new name of a rename or link, the name
// an *at call opens or makes (a /proc/self/fd/N name as that descriptor),
// the file copy_file_range writes to, else the descriptor of the first
// argument. onFolder: only calls about a folder.
struct Fault {
  Fault(long call, int error) : call(call), error(error) {}
  Fault on(std::string file) const {
    return with([&](Fault& f) { f.name = std::move(file); });
  }
  Fault onFolder() const {
    return with([](Fault& f) { f.folder = true; });
  }
  // Lets the first calls through.
  Fault after(int calls) const {
    return with([&](Fault& f) { f.skip = calls; });
  }
  Fault always() const {
    return with([](Fault& f) { f.times = kEvery; });
  }

  long call;
  int error;
  std::string name;  // empty for any
  bool folder = false;
  int skip = 0;
  int times = 1;  // or kEvery

 private:
  template <typename Change>
  Fault with(Change change) const {
    Fault f = *this;
    change(f);
    return f;
  }
};

struct FaultRun {
  int exitCode = -1;  // -1 when the child did not exit normally
  int signal = 0;
  bool timedOut = false;
  std::string out, err;
  std::vector<int> fired;  // per fault, the calls it failed
  std::string failed;      // those calls, one a line: "fsync /tmp/x: EIO"
  std::string skipped;     // why no faults can be made here; then nothing ran
};

FaultRun RunWithFaults(const std::vector<Fault>& faults, const std::function<void()>& child, int seconds = 120);

}  // namespace robust
