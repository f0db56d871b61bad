// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/SystemError.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvaro {

std::string SystemErrorText(int code) {
  char buffer[256];
  // The GNU strerror_r may return a static string and leave buffer untouched, so only its result
  // is used.
  std::string text = strerror_r(code, buffer, sizeof buffer);
  while (!text.empty()) {
    // Unsigned, so that UTF-8 bytes from 0x80 up end the trimming instead of passing for control
    // characters.
    const auto c = static_cast<unsigned char>(text.back());
    if (c != ' ' && c != '.' && c >= 0x20 && c != 0x7F) break;
    text.pop_back();
  }
  return text;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Zero sets no errno, and trying again could loop forever.
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace kelvaro
