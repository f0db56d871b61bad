// SPDX-License-Identifier: GPL-3.0-or-later
// The rename road: a complete new file takes the name, the old one goes
// with the rename. Also how a file that does not exist yet is made.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "base/SystemError.h"
#include "textfile/FileIdentity.h"
#include "textfile/NewFile.h"
#include "textfile/SavePaths.h"
#include "textfile/SaveRoads.h"

namespace kelvaro::detail {
namespace {

void WriteBody(const SaveJob& job, int fd) {
  if (const int e = WriteAll(fd, job.mark)) throw WriteError(e, job.fileName);
  for (const std::string_view piece : job.body)
    if (const int e = WriteAll(fd, piece)) throw WriteError(e, job.fileName);
}

// The old file's attributes and mode onto the new one.
bool TakeIdentity(int to, const Place& at, int oldFd, const struct stat& old) {
  if (HaveProc()) {
    const std::string path = ProcPath(oldFd);
    return CopyIdentity(to, &path, -1, old);
  }
  const Descriptor readable(
      ::openat(at.folder.get(), at.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  return readable.get() >= 0 && ::fstat(readable.get(), &st) == 0 && SameFile(st, old) &&
         CopyIdentity(to, nullptr, readable.get(), old);
}

// Gives the complete file in the folder the name leaf, which must not
// exist; 0 or errno (EEXIST when something took the name).
int MoveToFreeName(int folder, const std::string& from, const std::string& leaf) {
  if (::renameat2(folder, from.c_str(), folder, leaf.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a link fails the same way on any name.
  if (::linkat(folder, from.c_str(), folder, leaf.c_str(), 0) != 0) return errno;
  ::unlinkat(folder, from.c_str(), 0);
  return 0;
}

}  // namespace

FileError CreateError(int code, std::u16string_view fileName, std::string_view reason) {
  std::string shown(reason);
  if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z') shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
  const FileError plain = MakeFileError(FileErrorKind::Create, code, fileName);
  return FileError(FileErrorKind::Create, code, std::u16string(fileName), std::string(plain.what()) + "\n" + shown,
                   std::string(reason));
}

bool SaveByRename(const SaveJob& job, const Place& at, int oldFd, const struct stat& old) {
  const int folder = at.folder.get();
  NewFile temp(job.guard, true);
  if (const int e = temp.create(folder, ".kelvaro-", ".tmp", 0600, job.options.unnamedTemp)) {
    if (FolderRefuses(e)) return false;
    throw CreateError(e, job.fileName);
  }
  // Owner first: a change of owner clears the set-id bits that the mode brings back.
  struct stat now;
  if (::fstat(temp.fd(), &now) != 0) throw CreateError(errno, job.fileName);
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(temp.fd(), old.st_uid, old.st_gid) != 0)
    return false;
  WriteBody(job, temp.fd());
  // After the write, which may clear set-id bits and capabilities.
  if (!TakeIdentity(temp.fd(), at, oldFd, old)) return false;
  if (::fsync(temp.fd()) != 0) throw WriteError(errno, job.fileName);
  if (const int e = temp.name()) {
    if (FolderRefuses(e)) return false;
    throw CreateError(e, job.fileName);
  }
  if (temp.close() != 0) throw WriteError(errno, job.fileName);
  if (::renameat(folder, temp.leaf().c_str(), folder, at.leaf.c_str()) != 0) {
    const int e = errno;
    temp.discard();
    // A mount point, or a sticky folder that keeps others' files.
    if (FolderRefuses(e) || e == EBUSY || e == EXDEV) return false;
    throw CreateError(e, job.fileName);
  }
  temp.keep();
  if (const int e = SyncFolder(folder)) throw WriteError(e, job.fileName);
  return true;
}

bool SaveAsNewFile(const SaveJob& job, const Place& at) {
  const int folder = at.folder.get();
  NewFile temp(job.guard, true);
  // Mode 0666 lets the umask and the folder's default ACL decide, as for any new file.
  if (const int e = temp.create(folder, ".kelvaro-", ".tmp", 0666, job.options.unnamedTemp))
    throw CreateError(e, job.fileName);
  WriteBody(job, temp.fd());
  if (::fsync(temp.fd()) != 0) throw WriteError(errno, job.fileName);
  // Neither way follows or replaces what another process put at the name meanwhile.
  if (!temp.named()) {
    if (const int e = temp.linkAs(at.leaf)) {
      if (e == EEXIST) return false;
      throw CreateError(e, job.fileName);
    }
    if (temp.close() != 0) {
      const int e = errno;
      ::unlinkat(folder, at.leaf.c_str(), 0);
      throw WriteError(e, job.fileName);
    }
  } else {
    if (temp.close() != 0) throw WriteError(errno, job.fileName);
    if (const int e = MoveToFreeName(folder, temp.leaf(), at.leaf)) {
      if (e == EEXIST) return false;
      throw CreateError(e, job.fileName);
    }
    temp.keep();
  }
  if (const int e = SyncFolder(folder)) throw WriteError(e, job.fileName);
  return true;
}

}  // namespace kelvaro::detail
