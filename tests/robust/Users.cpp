// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/robust/Users.h"

#include <grp.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "textfile/FileError.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"

namespace robust {

// Does work in a forked child under another user's ids and brings back a string about it. RunAs
// prepares with the test's own rights, switches ids, runs the work and sends the report through a
// pipe; SaveAs builds on it with a save as the work. Own changes a path's owner when the test is
// root, without following a final link.
void Own(const std::string& path, uid_t uid, gid_t gid) {
  if (kRoot) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
  }
}

std::string RunAs(const User& who, const std::function<std::string()>& prepare,
                  const std::function<std::string()>& work) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string report = prepare ? prepare() : "";
    // A report from prepare skips both the switch and the work. Without root the ids stay the
    // caller's, whatever who says. The user id changes last because giving up root also gives up
    // the right to set groups.
    if (report.empty() && kRoot && who.uid != 0 &&
        (::setgroups(who.groups.size(), who.groups.data()) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0))
      report = "could not become the user";
    if (report.empty()) report = work();
    [[maybe_unused]] auto n = ::write(pipeFds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[512];
  // Reads to end of file before waiting, so a report larger than the pipe holds cannot leave the
  // child stuck in write and the parent in waitpid.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) report += "ended by signal " + std::to_string(WTERMSIG(status));
  return report;
}

std::string SaveAs(const User& who, const std::string& path, const std::u16string& text,
                   const std::function<std::string()>& prepare, const std::string& cacheHome,
                   const kelvaro::SaveOptions& options) {
  return RunAs(
      who,
      [&] {
        std::string report = prepare ? prepare() : "";
        // Set in the child only, so the test process keeps its own environment.
        if (report.empty() && !cacheHome.empty()) ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        return report;
      },
      [&]() -> std::string {
        try {
          if (options.unnamedTemp) {
            kelvaro::SaveTextFile(kelvaro::FileNameFromBytes(path), text, {});
          } else {
            const kelvaro::EncodedText bytes = kelvaro::EncodeFileBytes(text, {});
            kelvaro::SaveFileBytes(kelvaro::FileNameFromBytes(path), bytes.mark, bytes.body, options);
          }
          return "saved";
        } catch (const kelvaro::FileError& e) {
          return e.what();
        }
      });
}

}  // namespace robust
