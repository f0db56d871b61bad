// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/SavePaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/Descriptor.h"

namespace kelvaro::detail {

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool HaveProc() {
  static const bool have = ::access("/proc/self/fd", X_OK) == 0;
  return have;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncFolder(const std::string& folder) {
  const Descriptor opened(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() >= 0) ::fsync(opened.get());
}

bool FolderRefuses(int code) { return code == EACCES || code == EPERM || code == EROFS; }

}  // namespace kelvaro::detail
