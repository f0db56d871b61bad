// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/robust/Tool.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace robust {
namespace {

// Runs a program in a forked child and returns its exit state and what it printed. RunTool makes
// three pipes, lets the child set its descriptors, limits and ids before execv, then feeds the
// input and drains both outputs from one poll loop, so neither side stalls the other on a full
// pipe. Now times that loop by a clock that setting the system time does not move.
double Now() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Pipe(int fds[2]) {
  // Close-on-exec keeps the extra pipe ends out of the program, which would otherwise hold the
  // write end of its own input and never see it end. The dup2 copies on 0, 1 and 2 do not carry
  // the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

// Makes a single read, so a blocking descriptor should be polled first. EINTR leaves fd open for
// another try; any other error ends the stream as end of file does.
void ReadSome(int& fd, std::string& sink) {
  char buffer[65536];
  const ssize_t k = ::read(fd, buffer, sizeof buffer);
  if (k > 0) {
    sink.append(buffer, static_cast<std::size_t>(k));
  } else if (k == 0 || errno != EINTR) {
    ::close(fd);
    fd = -1;
  }
}

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                const ToolOptions& options) {
  ::signal(SIGPIPE, SIG_IGN);  // a child may exit before it has read its input
  int in[2], out[2], err[2];
  Pipe(in);
  Pipe(out);
  Pipe(err);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(in[0], 0);
    if (options.stdoutFile.empty()) {
      ::dup2(out[1], 1);
    } else {
      const int fd = ::open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 1);
    }
    ::dup2(err[1], 2);
    if (options.fileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Groups go first and the user last: after setuid to an ordinary user the process may no
    // longer change its groups.
    if (options.gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(options.gid)) != 0))
      ::_exit(125);
    if (options.uid >= 0 && ::setuid(static_cast<uid_t>(options.uid)) != 0) ::_exit(125);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);

  ToolRun run;
  std::size_t written = 0;
  int inFd = in[1];
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  int outFd = out[0], errFd = err[0];
  const double deadline = Now() + options.seconds;
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    const double left = deadline - Now();
    if (left <= 0) {
      run.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    // Rounded up to at least 1 ms: 0.0004 s left gives 0 + 1, so the last moments do not spin on
    // zero timeouts.
    const int ready = ::poll(fds, n, static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const ssize_t k = ::write(inFd, input.data() + written, input.size() - written);
        if (k > 0) written += static_cast<std::size_t>(k);
        // EAGAIN only means the pipe is full. Another error, such as EPIPE from a program that
        // stopped reading, ends the feeding but not the collecting of output.
        if ((k < 0 && errno != EAGAIN) || written == input.size()) {
          ::close(inFd);
          inFd = -1;
        }
      } else {
        const bool out = fds[i].fd == outFd;
        ReadSome(out ? outFd : errFd, out ? run.out : run.err);
      }
    }
  }
  for (int fd : {inFd, outFd, errFd})
    if (fd >= 0) ::close(fd);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace robust
