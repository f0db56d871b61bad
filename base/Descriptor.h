// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An open file descriptor that is closed when it goes out of scope.
//
//   kelvaro::Descriptor file(::open(path, O_RDONLY | O_CLOEXEC));
//   if (file.get() < 0) throw ...;
//   ::read(file.get(), buffer, size);  // closed at the end of the scope
//
// close() closes at once, for callers that must see its result (a write
// may report its failure only there).

#include <unistd.h>

namespace kelvaro {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace kelvaro
