// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/FileIdentity.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace kelvaro::detail {
namespace {

// Extended attribute names of a file (by path, following links, or by
// descriptor); false when they cannot be listed.
bool AttributeNames(const std::string* path, int fd, std::vector<std::string>& names) {
  names.clear();
  std::string list(1024, '\0');
  for (;;) {
    const ssize_t n =
        path ? ::listxattr(path->c_str(), list.data(), list.size()) : ::flistxattr(fd, list.data(), list.size());
    if (n < 0 && errno == ERANGE) {
      list.resize(list.size() * 4);
      continue;
    }
    if (n < 0) return errno == ENOTSUP;
    list.resize(static_cast<std::size_t>(n));
    break;
  }
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = list.find('\0', start);
    const std::size_t stop = end == std::string::npos ? list.size() : end;
    if (stop > start) names.push_back(list.substr(start, stop - start));
    start = stop + 1;
  }
  return true;
}

// The value of an attribute; false when it is absent or unreadable.
bool AttributeValue(const std::string* path, int fd, const std::string& name, std::string& value) {
  value.assign(256, '\0');
  for (;;) {
    const ssize_t n = path ? ::getxattr(path->c_str(), name.c_str(), value.data(), value.size())
                           : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (n < 0 && errno == ERANGE) {
      value.resize(value.size() * 4 + 65536);
      continue;
    }
    if (n < 0) return false;
    value.resize(static_cast<std::size_t>(n));
    return true;
  }
}

}  // namespace

bool IsMountRoot(int fd) {
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO, &sx) != 0) return false;
  return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

bool CopyIdentity(int to, const std::string* fromPath, int fromFd, const struct stat& old) {
  std::vector<std::string> oldNames, newNames;
  if (!AttributeNames(fromPath, fromFd, oldNames) || !AttributeNames(nullptr, to, newNames)) return false;
  // An ACL inherited from the folder, or a label the new file was born with.
  for (const std::string& name : newNames) {
    if (std::find(oldNames.begin(), oldNames.end(), name) != oldNames.end()) continue;
    if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) return false;
  }
  std::string value, present;
  for (const std::string& name : oldNames) {
    if (!AttributeValue(fromPath, fromFd, name, value)) return false;
    if (AttributeValue(nullptr, to, name, present) && present == value) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  // After the ACL, whose mask the group bits then repeat.
  if (::fchmod(to, old.st_mode & 07777) != 0) return false;
  struct stat now;
  return ::fstat(to, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

}  // namespace kelvaro::detail
