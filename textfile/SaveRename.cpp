// SPDX-License-Identifier: GPL-3.0-or-later
// The rename road: a complete new file takes the name, the old one goes
// with the rename. Also how a file that does not exist yet is made.
#include <fcntl.h>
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

}  // namespace

bool SaveByRename(const SaveJob& job, const std::string& path, const std::string& reach, const struct stat& old) {
  const std::string folder = FolderOf(path);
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
  if (!CopyIdentity(temp.fd(), reach, old)) return false;
  if (::fsync(temp.fd()) != 0) throw WriteError(errno, job.fileName);
  if (const int e = temp.name()) {
    if (FolderRefuses(e)) return false;
    throw CreateError(e, job.fileName);
  }
  if (temp.close() != 0) throw WriteError(errno, job.fileName);
  if (::rename(temp.path().c_str(), path.c_str()) != 0) {
    const int e = errno;
    temp.discard();
    // A mount point, or a sticky folder that keeps others' files.
    if (FolderRefuses(e) || e == EBUSY || e == EXDEV) return false;
    throw CreateError(e, job.fileName);
  }
  temp.keep();
  SyncFolder(folder);
  return true;
}

bool SaveAsNewFile(const SaveJob& job, const std::string& path) {
  const std::string folder = FolderOf(path);
  NewFile temp(job.guard, true);
  // Mode 0666 lets the umask and the folder's default ACL decide, as for any new file.
  if (const int e = temp.create(folder, ".kelvaro-", ".tmp", 0666, job.options.unnamedTemp))
    throw CreateError(e, job.fileName);
  WriteBody(job, temp.fd());
  if (::fsync(temp.fd()) != 0) throw WriteError(errno, job.fileName);
  if (!temp.named()) {
    if (const int e = temp.linkAs(path)) {
      if (e == EEXIST) return false;
      throw CreateError(e, job.fileName);
    }
    if (temp.close() != 0) {
      const int e = errno;
      ::unlink(path.c_str());
      throw WriteError(e, job.fileName);
    }
  } else {
    if (temp.close() != 0) throw WriteError(errno, job.fileName);
    if (::rename(temp.path().c_str(), path.c_str()) != 0) throw CreateError(errno, job.fileName);
    temp.keep();
  }
  SyncFolder(folder);
  return true;
}

}  // namespace kelvaro::detail
