// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a failed system call left in errno, as text and as a result.
//
//   if (const int e = kelvaro::WriteAll(fd, bytes)) throw Failure{name, kelvaro::SystemErrorText(e)};
//   // SystemErrorText(ENOSPC) is "No space left on device"

#include <string>
#include <string_view>

namespace kelvaro {

// strerror(code) without trailing blanks, control characters and full stops.
std::string SystemErrorText(int code);

// Writes every byte, again after EINTR and short writes; 0, or the errno of
// the write that failed (ENOSPC for a write that wrote nothing).
int WriteAll(int fd, std::string_view bytes);

}  // namespace kelvaro
