// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/SaveSignals.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kelvaro::detail {
namespace {

// Catches ending signals during a save through file-level state, since the handler receives only
// the signal number. The guard installs the handler, setTemp and defer choose what it does, and
// the destructor puts the old actions back and raises what waited. The fences keep the compiler
// from reordering the flag writes around them.
char gTempName[NAME_MAX + 1];
volatile sig_atomic_t gTempFolder = -1;
volatile sig_atomic_t gHasTemp = 0;
volatile sig_atomic_t gDefer = 0;
volatile sig_atomic_t gPending[kSignalCount] = {};

extern "C" void OnEndingSignal(int signal) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != signal) continue;
    if (gDefer) {
      gPending[i] = 1;
      return;
    }
  }
  const int saved = errno;
  if (gHasTemp) ::unlinkat(gTempFolder, gTempName, 0);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);  // delivered when the handler returns
  errno = saved;
}

}  // namespace

SignalGuard::SignalGuard() {
  struct sigaction ours = {};
  ours.sa_handler = OnEndingSignal;
  ours.sa_flags = SA_RESTART;
  sigemptyset(&ours.sa_mask);
  // Each blocks the others, so no second ending signal interrupts the handler.
  for (int s : kSignals) sigaddset(&ours.sa_mask, s);
  for (int i = 0; i < kSignalCount; ++i) {
    gPending[i] = 0;
    // A signal that is ignored, as SIGHUP under nohup, or already handled stays as it was.
    installed_[i] = ::sigaction(kSignals[i], nullptr, &old_[i]) == 0 && !(old_[i].sa_flags & SA_SIGINFO) &&
                    old_[i].sa_handler == SIG_DFL && ::sigaction(kSignals[i], &ours, nullptr) == 0;
  }
}

SignalGuard::~SignalGuard() {
  clearTemp();
  gDefer = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  for (int i = 0; i < kSignalCount; ++i)
    if (installed_[i]) ::sigaction(kSignals[i], &old_[i], nullptr);
  // With SIG_DFL back, the first raise normally ends the process, so this loop comes last.
  for (int i = 0; i < kSignalCount; ++i)
    if (installed_[i] && gPending[i]) ::raise(kSignals[i]);
}

void SignalGuard::setTemp(int folder, const std::string& name) {
  // The flag drops before the name changes and rises last, so the handler never unlinks a
  // half-copied name.
  clearTemp();
  if (name.size() > NAME_MAX) return;
  std::memcpy(gTempName, name.c_str(), name.size() + 1);
  gTempFolder = folder;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gHasTemp = 1;
}

void SignalGuard::clearTemp() {
  gHasTemp = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void SignalGuard::defer(bool on) {
  gDefer = on ? 1 : 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace kelvaro::detail
