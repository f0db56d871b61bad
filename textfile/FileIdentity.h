// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What makes a file the file it is, beyond its bytes, as far as a save
// (textfile/SafeSave.h) must keep it: which inode it is, whether it is a
// mount point, and the attributes, ACL and mode that a new file in its
// place must take over.
//
//   if (!kelvaro::detail::SameFile(now, old)) ...         // replaced meanwhile
//   if (kelvaro::detail::IsMountRoot(fd)) ...             // no rename can replace it
//   if (!kelvaro::detail::CopyIdentity(temp, &path, -1, old)) ...  // the new file would differ

#include <sys/stat.h>

#include <string>

namespace kelvaro::detail {

inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The root of a mount, which no rename can replace.
bool IsMountRoot(int fd);

// Gives the new file the old one's attributes (its ACL among them) and mode;
// false where it cannot take them all. The old file is read by fromPath
// (following links) or, when that is null, by the readable fromFd. The new
// file's owner is set already.
bool CopyIdentity(int to, const std::string* fromPath, int fromFd, const struct stat& old);

}  // namespace kelvaro::detail
