// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a program as a child with given input and limits, and collects what it
// printed. A child that outlives its time is killed, so a hang fails the
// test instead of stalling it.

#include <string>
#include <vector>

namespace robust {

struct ToolRun {
  int exitCode = -1;  // -1 when the child did not exit normally
  int signal = 0;     // the signal that ended it, if any
  bool timedOut = false;
  std::string out;
  std::string err;
};

struct ToolOptions {
  long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; -1 for none
  std::string stdoutFile;   // standard output goes here instead of into ToolRun::out
  int uid = -1, gid = -1;   // run as this user (root only); -1 for the caller's
  int seconds = 120;
};

// Appends what fd has ready to sink; closes fd and sets it to -1 at its end.
void ReadSome(int& fd, std::string& sink);

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& input = {},
                const ToolOptions& options = {});

}  // namespace robust
