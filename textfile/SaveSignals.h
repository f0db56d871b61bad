// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signals that would end the process in the middle of a save
// (textfile/SafeSave.h), caught for as long as the save runs.
//
//   kelvaro::detail::SignalGuard guard;  // where they are SIG_DFL
//   guard.setTemp(folder, name);  // an ending signal now removes name in folder first
//   guard.defer(true);     // an ending signal now waits for the guard's end
//   // ~SignalGuard: the old handlers back, then every signal that waited
//
// The handler's state is the process's: one guard at a time.

#include <signal.h>

#include <string>

namespace kelvaro::detail {

// The signals that end a process which has not changed them. While a save
// has a named temporary file, they remove it first; while the file itself
// is being rewritten, they wait until it is complete again.
inline constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGXFSZ};
inline constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

class SignalGuard {
 public:
  SignalGuard();
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // folder stays open while it is set.
  void setTemp(int folder, const std::string& name);
  void clearTemp();
  void defer(bool on);

 private:
  struct sigaction old_[kSignalCount];
  bool installed_[kSignalCount] = {};
};

}  // namespace kelvaro::detail
