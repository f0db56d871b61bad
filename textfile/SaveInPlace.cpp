// SPDX-License-Identifier: GPL-3.0-or-later
// The in-place road: the file itself is rewritten behind a fsynced backup,
// for files that a rename would change.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/Descriptor.h"
#include "base/SystemError.h"
#include "textfile/FileIdentity.h"
#include "textfile/NewFile.h"
#include "textfile/SavePaths.h"
#include "textfile/SaveRoads.h"

namespace kelvaro::detail {
namespace {

// Copies every byte of from (from its start) to the end of to; 0 or errno.
int CopyBytes(int from, int to) {
  loff_t in = 0;
  for (;;) {
    const ssize_t n = ::copy_file_range(from, &in, to, nullptr, 1 << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return errno;
    break;
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), in);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (const int e = WriteAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return e;
    in += n;
  }
}

// The folder for a backup when the file's own folder takes no new file.
std::string CacheFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* user = ::getpwuid(::geteuid());
      home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return {};
    base = std::string(home) + "/.cache";
  }
  ::mkdir(base.c_str(), 0700);
  const std::string folder = base + "/kelvaro";
  ::mkdir(folder.c_str(), 0700);
  return folder + "/";
}

}  // namespace

void SaveInPlace(const SaveJob& job, const std::string& reach, const std::string& path, const struct stat& old) {
  Descriptor file(::open(reach.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) throw CreateError(errno, job.fileName);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) throw CreateError(errno, job.fileName);
  if (!SameFile(st, old)) throw CreateError(ESTALE, job.fileName);
  job.guard.defer(true);

  NewFile backup(job.guard, false);
  std::string backupFolder = FolderOf(path);
  const std::string prefix = NameOf(path).substr(0, 160) + ".kelvaro-backup-";
  int e = backup.create(backupFolder, prefix, "", 0600, job.options.unnamedTemp);
  if (FolderRefuses(e)) {
    backupFolder = CacheFolder();
    e = backupFolder.empty() ? e : backup.create(backupFolder, prefix, "", 0600, job.options.unnamedTemp);
  }
  if (e == 0) e = CopyBytes(file.get(), backup.fd());
  if (e == 0 && ::fsync(backup.fd()) != 0) e = errno;
  if (e == 0) e = backup.name();
  if (e != 0) throw CreateError(e, job.fileName);
  SyncFolder(backupFolder);

  if (::ftruncate(file.get(), 0) != 0) throw CreateError(errno, job.fileName);
  e = WriteAll(file.get(), job.mark);
  for (const std::string_view piece : job.body)
    if (e == 0) e = WriteAll(file.get(), piece);
  if (e == 0 && ::fsync(file.get()) != 0) e = errno;
  if (e != 0) {
    const bool restored = ::ftruncate(file.get(), 0) == 0 && ::lseek(file.get(), 0, SEEK_SET) == 0 &&
                          CopyBytes(backup.fd(), file.get()) == 0 && ::fsync(file.get()) == 0;
    if (!restored) {
      const std::string where = backup.path();
      backup.keep();
      throw FileError(FileErrorKind::Write, e, std::u16string(job.fileName),
                      "Stream write error\nThe old content is kept in " + where);
    }
    throw WriteError(e, job.fileName);
  }
  file.reset();
  backup.discard();
}

}  // namespace kelvaro::detail
