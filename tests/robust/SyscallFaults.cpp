// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/robust/SyscallFaults.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include "tests/robust/Tool.h"

namespace robust {
namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
// Zero marks an architecture without a filter here; StartChild tests for it and reports a reason
// instead of installing the program.
constexpr std::uint32_t kArch = 0;
#endif

double Now() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The jump taken on a false comparison is fixed at 0, so a comparison that fails falls through to
// the next instruction. Filter relies on this.
sock_filter Op(std::uint16_t code, std::uint32_t k, std::uint8_t jumpIfTrue = 0) {
  return sock_filter{code, jumpIfTrue, 0, k};
}

// The calls of faults go to the listener; every other call, and every call
// of another architecture, passes.
std::vector<sock_filter> Filter(const std::vector<Fault>& faults) {
  // The set drops duplicates: two faults on the same call need just one comparison, and the jump
  // distances below count comparisons.
  std::set<long> calls;
  for (const Fault& f : faults) calls.insert(f.call);
  std::vector<sock_filter> program;
  program.push_back(Op(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  // A matching architecture skips one instruction, the ALLOW that follows; any other runs into it.
  // Call numbers differ between architectures, so this test must come before the number is loaded.
  program.push_back(Op(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1));
  program.push_back(Op(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(Op(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  // Each jump must land on the final USER_NOTIF, and its distance counts from the instruction
  // after it. With three calls the comparisons sit at 4, 5 and 6, ALLOW at 7 and USER_NOTIF at 8,
  // so the distances are 3, 2 and 1.
  auto left = static_cast<std::uint8_t>(calls.size());
  for (const long call : calls)
    program.push_back(Op(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), left--));
  program.push_back(Op(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(Op(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  return program;
}

// Sends why (empty: all is well) and the listener, when there is one.
void SendListener(int socket, const std::string& why, int listener) {
  // The text is never empty, because ReceiveListener takes a message of zero bytes for a failure.
  const std::string text = why.empty() ? "ok" : why;
  iovec part{const_cast<char*>(text.data()), text.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (listener >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &listener, sizeof(int));
  }
  // MSG_NOSIGNAL turns a closed peer into an error; without it SIGPIPE would kill the child here.
  while (::sendmsg(socket, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

// The text and the listener the child sent; -1 without one.
int ReceiveListener(int socket, double deadline, std::string& text) {
  pollfd ready{socket, POLLIN, 0};
  // The added millisecond rounds up: 0.4 ms left becomes a wait of 1, not 0, and a deadline
  // already past still gets one short look.
  while (::poll(&ready, 1, static_cast<int>(std::max(0.0, deadline - Now()) * 1000) + 1) < 0 && errno == EINTR) {
  }
  // A timeout leaves revents at 0, and a child that died before sending gives a hang-up without
  // data. In both cases text stays as it was.
  if ((ready.revents & POLLIN) == 0) return -1;
  char buffer[512];
  iovec part{buffer, sizeof buffer};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  if (n <= 0) return -1;
  text.assign(buffer, static_cast<std::size_t>(n));
  // Stays -1 when the child sent only a reason, so a caller can get a text without a listener.
  int listener = -1;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
      std::memcpy(&listener, CMSG_DATA(header), sizeof(int));
  return listener;
}

// Runs in the forked child and never returns. The standard streams are set up before the filter
// goes in, because from then on a call named by a fault blocks until the supervisor answers it.
[[noreturn]] void StartChild(int socket, int out, int err, const std::vector<sock_filter>& program,
                             const std::function<void()>& child) {
  // The pipe ends are close-on-exec but their dup2 copies are not, so 0, 1 and 2 survive if the
  // child executes another program.
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  std::string why;
  int listener = -1;
  // no_new_privs comes first because the kernel otherwise refuses a filter from a process without
  // CAP_SYS_ADMIN.
  if (kArch == 0) {
    why = "no seccomp filter for this architecture";
  } else if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    why = std::string("no_new_privs: ") + std::strerror(errno);
  } else {
    sock_fprog filter{static_cast<unsigned short>(program.size()), const_cast<sock_filter*>(program.data())};
    listener =
        static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
    if (listener < 0) why = std::string("no seccomp user notification here: ") + std::strerror(errno);
  }
  // The filter is already active while the parent has no listener yet, so faults must not name
  // sendmsg: nobody could answer it.
  SendListener(socket, why, listener);
  // The reason travels over the socket, not in the exit code.
  if (!why.empty()) ::_exit(0);
  // Only the supervisor holds the listener: when it goes, the calls fail
  // rather than wait for an answer that never comes.
  ::close(listener);
  ::close(socket);
  // _exit flushes no stdio buffers, so child must flush what it printed itself. An escaping
  // exception becomes exit code 70, a normal return 0.
  try {
    child();
  } catch (...) {
    ::_exit(70);
  }
  ::_exit(0);
}

// Gives an empty string on failure. The kernel appends the 10 characters " (deleted)" to the link
// of an unlinked open file; cutting them turns "/tmp/a (deleted)" back into "/tmp/a", so faults
// still match by name.
std::string Link(const std::string& path) {
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n <= 0) return {};
  target.resize(static_cast<std::size_t>(n));
  if (target.ends_with(" (deleted)")) target.resize(target.size() - 10);
  return target;
}

// What a call is about, as the supervisor sees it.
struct About {
  std::string path;  // empty when it cannot be seen
  bool folder = false;
};

// stat goes through the /proc link to the open file itself, so folder is right even after its name
// is gone.
About FdAbout(pid_t pid, long fd) {
  const std::string proc = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  struct stat st;
  return {Link(proc), ::stat(proc.c_str(), &st) == 0 && S_ISDIR(st.st_mode)};
}

// A string in the child's memory, read page by page.
std::string ReadString(pid_t pid, std::uint64_t address) {
  const int memory = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (memory < 0) return {};
  std::string text;
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  while (text.size() < 4096) {
    char buffer[4096];
    // No read crosses a page border, so a string that ends just before an unmapped page is still
    // read. With pages of 4096 bytes and an address of 0x1ff0, the first read takes 16 bytes and
    // the next starts at 0x2000.
    const std::uint64_t size = std::min<std::uint64_t>(sizeof buffer, page - address % page);
    const ssize_t n = ::pread(memory, buffer, size, static_cast<off_t>(address));
    // A failed read keeps what was gathered so far; when the first one fails the result is empty,
    // which PathAbout treats as no path.
    if (n <= 0) break;
    const auto k = static_cast<std::size_t>(n);
    const char* end = static_cast<const char*>(std::memchr(buffer, '\0', k));
    text.append(buffer, end != nullptr ? static_cast<std::size_t>(end - buffer) : k);
    if (end != nullptr) break;
    address += k;
  }
  ::close(memory);
  return text;
}

// Finds the absolute path a call is about, resolved as the child would resolve it, not as this
// process would.
About PathAbout(pid_t pid, long folder, std::uint64_t address) {
  const std::string path = ReadString(pid, address);
  if (path.empty()) return FdAbout(pid, folder);  // AT_EMPTY_PATH, or unreadable
  // "self" would mean the supervisor if it were looked up here, so the number is taken to the
  // child's own descriptor table. Only a plain number qualifies; "/proc/self/fd/7/x" goes on as an
  // ordinary path.
  for (const std::string_view prefix : {"/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (!path.starts_with(prefix)) continue;
    const std::string number = path.substr(prefix.size());
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
      return FdAbout(pid, std::stol(number));
  }
  std::string full = path;
  if (path[0] != '/') {
    const std::string base =
        folder == AT_FDCWD ? Link("/proc/" + std::to_string(pid) + "/cwd") : FdAbout(pid, folder).path;
    if (base.empty()) return {};
    full = base + "/" + path;
  }
  // Strips endings that would hide the last component from Names: "/a/b/./" becomes "/a/b/." and
  // then "/a/b". A lone "/" stays.
  while (full.size() > 1 && (full.ends_with("/") || full.ends_with("/.")))
    full.resize(full.size() - (full.ends_with("/") ? 1 : 2));
  // The call has not run yet, so a file or folder it is about to create does not exist here and
  // folder is false.
  struct stat st;
  return {full, ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)};
}

// For calls with two files this picks the destination: the new name of a rename or link, the
// output descriptor of copy_file_range. Faults on those calls must name the target, not the
// source.
About Describe(const seccomp_data& call, pid_t pid) {
  // Arguments arrive as 64-bit values, and a negative int may come without sign extension. Going
  // through int turns 0xFFFFFF9C back into -100, which is AT_FDCWD.
  const auto fd = [&](int i) { return static_cast<long>(static_cast<int>(call.args[i])); };
  switch (call.nr) {
    case SYS_copy_file_range: return FdAbout(pid, fd(2));
    case SYS_openat:
    case SYS_openat2:
    case SYS_mkdirat:
    case SYS_unlinkat:
    case SYS_newfstatat:
    case SYS_mknodat: return PathAbout(pid, fd(0), call.args[1]);
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat: return PathAbout(pid, fd(2), call.args[3]);
    case SYS_symlinkat: return PathAbout(pid, fd(1), call.args[2]);
#ifdef SYS_open
    case SYS_open:
    case SYS_creat:
    case SYS_unlink:
    case SYS_mkdir:
    case SYS_truncate: return PathAbout(pid, AT_FDCWD, call.args[0]);
    case SYS_rename:
    case SYS_link: return PathAbout(pid, AT_FDCWD, call.args[1]);
#endif
    // Calls not listed are taken to have a descriptor as first argument, as write, fsync and
    // ftruncate do.
    default: return FdAbout(pid, fd(0));
  }
}

std::string CallName(int nr) {
  switch (nr) {
    case SYS_fsync: return "fsync";
    case SYS_fdatasync: return "fdatasync";
    case SYS_write: return "write";
    case SYS_pwrite64: return "pwrite64";
    case SYS_ftruncate: return "ftruncate";
    case SYS_copy_file_range: return "copy_file_range";
    case SYS_openat: return "openat";
    case SYS_renameat: return "renameat";
    case SYS_renameat2: return "renameat2";
    case SYS_linkat: return "linkat";
    default: return "call " + std::to_string(nr);
  }
}

// An empty name matches any path, even an unknown one. Otherwise the whole path or its last
// component must be equal: "a.db" matches "/tmp/x/a.db" but not "/tmp/xa.db".
bool Names(const Fault& fault, const About& about) {
  if (fault.folder && !about.folder) return false;
  if (fault.name.empty()) return true;
  const auto slash = about.path.rfind('/');
  return about.path == fault.name || (slash != std::string::npos && about.path.substr(slash + 1) == fault.name);
}

// Answers the calls of the child, failing those the faults name.
class Supervisor {
 public:
  // Keeps references to faults and run, so both must outlive the supervisor. The kernel's
  // structures can be larger than those of the headers, so the buffers take the larger size,
  // rounded up to 64-bit words: 80 bytes give 11 words.
  Supervisor(const std::vector<Fault>& faults, FaultRun& run) : faults_(faults), run_(run), seen_(faults.size(), 0) {
    run_.fired.assign(faults.size(), 0);
    seccomp_notif_sizes sizes{};
    if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
      sizes = {sizeof(seccomp_notif), sizeof(seccomp_notif_resp), sizeof(seccomp_data)};
    request_.resize(std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)) / 8 + 1);
    response_.resize(std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)) / 8 + 1);
  }

  // One call; false when the listener is done with.
  bool answer(int listener) {
    // The kernel rejects a request buffer that is not zeroed, so this is needed before each
    // receive.
    std::fill(request_.begin(), request_.end(), 0);
    auto* call = reinterpret_cast<seccomp_notif*>(request_.data());
    // ENOENT means the calling thread was killed or interrupted before its request was fetched.
    // The listener still works, so this is no reason to stop.
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, call) != 0) return errno == ENOENT || errno == EINTR;
    const About about = Describe(call->data, static_cast<pid_t>(call->pid));
    int error = 0;
    for (std::size_t i = 0; i < faults_.size(); ++i) {
      const Fault& f = faults_[i];
      if (f.call != call->data.nr) continue;
      // Only a fault that asks for a name or a folder depends on the path; others match without
      // it.
      if (about.path.empty() && (!f.name.empty() || f.folder)) blind_ = true;
      if (!Names(f, about)) continue;
      const int n = seen_[i]++;
      // The first fault that applies decides the error, but later matching ones still count the
      // call. With skip 2 and times 1, calls 0 and 1 pass, 2 fails and 3 passes again.
      if (error != 0 || n < f.skip || (f.times != kEvery && n >= f.skip + f.times)) continue;
      error = f.error;
      ++run_.fired[i];
      const char* code = ::strerrorname_np(error);
      run_.failed += CallName(call->data.nr) + " " + about.path + ": " + (code != nullptr ? code : "?") + "\n";
    }
    std::fill(response_.begin(), response_.end(), 0);
    auto* reply = reinterpret_cast<seccomp_notif_resp*>(response_.data());
    reply->id = call->id;
    reply->error = -error;
    // CONTINUE makes the kernel run the real call, and it demands that error and val are both 0;
    // the fill above sees to val.
    reply->flags = error != 0 ? 0 : SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, reply) != 0 && errno != ENOENT) return false;
    return true;
  }

  // Some calls that a fault names could not be seen into, and none failed.
  bool blind() const {
    // One fired fault shows that the child could be looked into, so a single unreadable path does
    // not discard the run.
    return blind_ && std::all_of(run_.fired.begin(), run_.fired.end(), [](int n) { return n == 0; });
  }

 private:
  const std::vector<Fault>& faults_;
  FaultRun& run_;
  // Matching calls so far, one count per fault at the same index as in faults_.
  std::vector<int> seen_;
  std::vector<std::uint64_t> request_, response_;
  bool blind_ = false;
};

}  // namespace

// Forks a child that runs under the filter, then serves its listener and both output pipes from
// one loop. They must be served together: the child stops in a faulted call until it is answered,
// and stops in a write when a pipe is full. Changes child makes to memory stay in the fork. A
// non-empty skipped gives the reason why the faults could not be tested.
FaultRun RunWithFaults(const std::vector<Fault>& faults, const std::function<void()>& child, int seconds) {
  FaultRun run;
  const std::vector<sock_filter> program = Filter(faults);
  int sockets[2], out[2], err[2];
  // SEQPACKET keeps message borders, so one recvmsg gets the whole text together with its
  // descriptor.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    run.skipped = "no socket pair";
    return run;
  }
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    run.skipped = "no pipes";
    return run;
  }
  std::fflush(nullptr);  // else the child writes what this process has not yet
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(sockets[0]);
    ::close(out[0]);
    ::close(err[0]);
    StartChild(sockets[1], out[1], err[1], program, child);
  }
  ::close(sockets[1]);
  ::close(out[1]);
  ::close(err[1]);
  // The time limit covers the handshake as well as the run.
  const double deadline = Now() + seconds;
  std::string hello;
  int listener = pid > 0 ? ReceiveListener(sockets[0], deadline, hello) : -1;
  ::close(sockets[0]);
  if (hello != "ok" && !hello.empty()) run.skipped = hello;

  Supervisor supervisor(faults, run);
  int outFd = out[0], errFd = err[0];
  bool reaped = pid < 0;
  int status = 0;
  // Goes on after the child is reaped until both pipes are done, so output still buffered in them
  // is not lost.
  while (!reaped || outFd >= 0 || errFd >= 0) {
    if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    if (Now() > deadline) {
      // When the child has ended but another process still holds a pipe open, the loop stops here
      // without calling it a timeout.
      run.timedOut = !reaped;
      break;
    }
    pollfd fds[3];
    nfds_t n = 0;
    if (listener >= 0) fds[n++] = {listener, POLLIN, 0};
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    // Reached when the child has closed its outputs but still runs; the pause keeps the loop from
    // spinning until waitpid sees it end.
    if (n == 0) {
      const timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
      continue;
    }
    // The 50 ms limit brings the loop back to waitpid and the deadline even when nothing is ready.
    if (::poll(fds, n, 50) < 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == listener) {
        // A hang-up without POLLIN means that no process uses the filter any more.
        if ((fds[i].revents & POLLIN) == 0 || !supervisor.answer(listener)) {
          ::close(listener);
          listener = -1;
        }
        continue;
      }
      const bool out = fds[i].fd == outFd;
      ReadSome(out ? outFd : errFd, out ? run.out : run.err);
    }
  }
  for (int fd : {listener, outFd, errFd})
    if (fd >= 0) ::close(fd);
  // After SIGKILL a blocking wait is enough, and it leaves no zombie. Such a run reports SIGKILL
  // in signal, unless the child ended by itself just before.
  if (!reaped) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pid < 0) run.skipped = "fork failed";
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  // A reason found earlier is kept, since it explains more than the blindness that may follow from
  // it.
  if (run.skipped.empty() && supervisor.blind())
    run.skipped = "the calls of the child cannot be looked into (/proc/PID/fd, /proc/PID/mem)";
  return run;
}

}  // namespace robust
