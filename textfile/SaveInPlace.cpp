// SPDX-License-Identifier: GPL-3.0-or-later
// The in-place road: the file itself is rewritten behind a fsynced backup,
// for files that a rename would change.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// At most size bytes of name, not ending inside a UTF-8 sequence.
std::string Cut(const std::string& name, std::size_t size) {
  if (name.size() <= size) return name;
  std::size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

std::string Hex(unsigned long long value) {
  char text[20];
  std::snprintf(text, sizeof text, "%llx", value);
  return text;
}

// Another save of the same file by us waits; one that holds the file
// longer than this is an error rather than a hang.
int LockForWriting(int fd) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return 0;  // a file system without locks
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return EWOULDBLOCK;
}

bool Ours(int folder) {
  struct stat st;
  return ::fstat(folder, &st) == 0 && st.st_uid == ::geteuid();
}

// One place for the cache folder: base/kelvaro.
std::string OpenCacheIn(const std::string& base, bool create, Place& place) {
  place.shown = base + "/kelvaro";
  Descriptor folder(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0 && errno == ENOENT && create) {
    Place parent;
    if (OpenPlace(base, parent) != 0) return SystemErrorText(ENOENT);
    if (!Ours(parent.folder.get())) {
      place.shown = parent.shown.size() > 1 ? parent.shown.substr(0, parent.shown.size() - 1) : parent.shown;
      return "not a folder of the user's own";
    }
    ::mkdirat(parent.folder.get(), parent.leaf.c_str(), 0700);
    folder.reset(::openat(parent.folder.get(), parent.leaf.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (folder.get() < 0) return SystemErrorText(errno);
  if (create && Ours(folder.get())) ::mkdirat(folder.get(), "kelvaro", 0700);
  place.folder.reset(::openat(folder.get(), "kelvaro", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (place.folder.get() < 0) {
    const int e = errno;
    struct stat st;
    if (::fstatat(folder.get(), "kelvaro", &st, AT_SYMLINK_NOFOLLOW) == 0) return "not a folder of the user's own";
    return SystemErrorText(e);
  }
  struct stat st;
  if (::fstat(place.folder.get(), &st) != 0 || st.st_uid != ::geteuid()) {
    place.folder.reset();
    return "not a folder of the user's own";
  }
  if ((st.st_mode & 077) != 0 && ::fchmod(place.folder.get(), 0700) != 0) {
    place.folder.reset();
    return SystemErrorText(errno);
  }
  place.shown += "/";
  return {};
}

}  // namespace

std::string BackupNameStart(const std::string& leaf) { return Cut(leaf, 160) + ".kelvaro-backup-"; }

std::string BackupMark(const struct stat& st) {
  return ".kelvaro-backup-" + Hex(st.st_dev) + "-" + Hex(st.st_ino) + "-";
}

std::string BackupPrefix(const std::string& leaf, const struct stat& st) { return Cut(leaf, 160) + BackupMark(st); }

std::string OpenCacheFolder(bool create, Place& place) {
  std::vector<std::string> bases;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') bases.push_back(xdg);
  // The home the user database gives, where HOME is missing or another user's
  // (a shell that changed user and kept HOME).
  const char* home = std::getenv("HOME");
  const bool absolute = home != nullptr && home[0] == '/';
  struct stat st;
  if (absolute) bases.push_back(std::string(home) + "/.cache");
  if (!absolute || (::stat(home, &st) == 0 && st.st_uid != ::geteuid()))
    if (const passwd* user = ::getpwuid(::geteuid());
        user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/')
      bases.push_back(std::string(user->pw_dir) + "/.cache");
  std::string reason = SystemErrorText(ENOENT);
  place.shown = "~/.cache/kelvaro";
  for (std::size_t i = 0; i < bases.size(); ++i) {
    if (std::find(bases.begin(), bases.begin() + static_cast<std::ptrdiff_t>(i), bases[i]) !=
        bases.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    reason = OpenCacheIn(bases[i], create, place);
    if (reason.empty()) return {};
  }
  return reason;
}

void SaveInPlace(const SaveJob& job, int file, const struct stat& old, const Place* at, const std::string& leaf) {
  if (const int e = LockForWriting(file)) throw CreateError(e, job.fileName, "locked by another program");
  job.guard.defer(true);

  // The cache place before the backup, which refers to its folder.
  Place cache;
  NewFile backup(job.guard, false);
  const Place* where = at;
  const std::string prefix = BackupPrefix(leaf, old);
  int e = at != nullptr ? backup.create(at->folder.get(), prefix, "", 0600, job.options.unnamedTemp) : EACCES;
  if (FolderRefuses(e)) {
    if (const std::string why = OpenCacheFolder(true, cache); !why.empty())
      throw CreateError(e, job.fileName, "no place for a backup copy: " + cache.shown + ": " + why);
    where = &cache;
    e = backup.create(cache.folder.get(), prefix, "", 0600, job.options.unnamedTemp);
  }
  // Locked while the save runs, so that no one takes it for the copy of an
  // interrupted save; a file system without locks only loses that hint.
  if (e == 0) (void)::flock(backup.fd(), LOCK_EX | LOCK_NB);
  if (e == 0) e = CopyBytes(file, backup.fd());
  if (e == 0 && ::fsync(backup.fd()) != 0) e = errno;
  if (e == 0) e = backup.name();
  if (e == 0) e = SyncFolder(where->folder.get());
  if (e != 0) throw CreateError(e, job.fileName);

  // A failed truncation may have emptied the file: it is put back as after a failed write.
  e = ::ftruncate(file, 0) == 0 ? 0 : errno;
  if (e == 0) e = WriteAll(file, job.mark);
  for (const std::string_view piece : job.body)
    if (e == 0) e = WriteAll(file, piece);
  if (e == 0 && ::fsync(file) != 0) e = errno;
  if (e != 0) {
    const bool restored = ::ftruncate(file, 0) == 0 && ::lseek(file, 0, SEEK_SET) == 0 &&
                          CopyBytes(backup.fd(), file) == 0 && ::fsync(file) == 0;
    if (!restored) {
      const std::string kept = where->shown + backup.leaf();
      backup.keep();
      throw FileError(FileErrorKind::Write, e, std::u16string(job.fileName),
                      "Stream write error\nThe old content is kept in " + kept,
                      SystemErrorText(e) + "; the old content is kept in " + kept);
    }
    throw WriteError(e, job.fileName);
  }
  backup.discard();
}

}  // namespace kelvaro::detail
