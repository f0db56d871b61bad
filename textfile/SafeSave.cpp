// SPDX-License-Identifier: GPL-3.0-or-later
// The safe save: rename a complete new file over the old one when that keeps
// the file what it was, otherwise rewrite the file itself behind a backup.
#include "textfile/SafeSave.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/Descriptor.h"
#include "base/SystemError.h"
#include "textfile/FileError.h"
#include "textfile/TextFileIo.h"

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace kelvaro {
namespace {

FileError CreateError(int code, std::u16string_view fileName) {
  return MakeFileError(FileErrorKind::Create, code, fileName);
}
FileError WriteError(int code, std::u16string_view fileName) {
  return MakeFileError(FileErrorKind::Write, code, fileName);
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The target of a symbolic link, or empty with errno set.
std::string ReadLink(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Follows symbolic links in user space; only used where the kernel has
// already agreed to follow them, or to name a file it has opened.
std::string FollowLinks(std::string path, std::u16string_view fileName) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    const std::string target = ReadLink(path);
    if (target.empty()) throw CreateError(errno == 0 ? ENOENT : errno, fileName);
    path = target[0] == '/' ? target : FolderOf(path) + target;
  }
  throw CreateError(ELOOP, fileName);
}

bool HaveProc() {
  static const bool have = ::access("/proc/self/fd", X_OK) == 0;
  return have;
}

std::string RandomHex(int digits) {
  static std::random_device random;
  std::string out;
  while (static_cast<int>(out.size()) < digits) {
    char part[16];
    std::snprintf(part, sizeof part, "%08x", random());
    out += part;
  }
  out.resize(static_cast<std::size_t>(digits));
  return out;
}

void SyncFolder(const std::string& folder) {
  const Descriptor opened(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() >= 0) ::fsync(opened.get());
}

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

// The signals that end a process which has not changed them. While a save
// has a named temporary file, they remove it first; while the file itself
// is being rewritten, they wait until it is complete again.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGXFSZ};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

char gTempPath[PATH_MAX + 1];
volatile sig_atomic_t gHasTemp = 0;
volatile sig_atomic_t gDefer = 0;
volatile sig_atomic_t gPending[kSignalCount] = {};

extern "C" void OnEndingSignal(int signal) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != signal) continue;
    if (gDefer) {
      gPending[i] = 1;
      return;
    }
  }
  const int saved = errno;
  if (gHasTemp) ::unlink(gTempPath);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);  // delivered when the handler returns
  errno = saved;
}

class SignalGuard {
 public:
  SignalGuard() {
    struct sigaction ours = {};
    ours.sa_handler = OnEndingSignal;
    ours.sa_flags = SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (int s : kSignals) sigaddset(&ours.sa_mask, s);
    for (int i = 0; i < kSignalCount; ++i) {
      gPending[i] = 0;
      installed_[i] = ::sigaction(kSignals[i], nullptr, &old_[i]) == 0 && !(old_[i].sa_flags & SA_SIGINFO) &&
                      old_[i].sa_handler == SIG_DFL && ::sigaction(kSignals[i], &ours, nullptr) == 0;
    }
  }
  ~SignalGuard() {
    clearTemp();
    gDefer = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (int i = 0; i < kSignalCount; ++i)
      if (installed_[i]) ::sigaction(kSignals[i], &old_[i], nullptr);
    for (int i = 0; i < kSignalCount; ++i)
      if (installed_[i] && gPending[i]) ::raise(kSignals[i]);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  void setTemp(const std::string& path) {
    clearTemp();
    if (path.size() > PATH_MAX) return;
    std::memcpy(gTempPath, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gHasTemp = 1;
  }
  void clearTemp() {
    gHasTemp = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  void defer(bool on) {
    gDefer = on ? 1 : 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }

 private:
  struct sigaction old_[kSignalCount];
  bool installed_[kSignalCount] = {};
};

// A new file in a folder that gets a name only once it is complete, where
// the file system allows (O_TMPFILE); otherwise a named file that is
// removed again unless kept.
class NewFile {
 public:
  NewFile(SignalGuard& guard, bool removeOnSignal) : guard_(guard), removeOnSignal_(removeOnSignal) {}
  ~NewFile() {
    fd_.reset();
    discard();
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // 0 or errno. Named files are called folder + prefix + random + suffix.
  int create(const std::string& folder, const std::string& prefix, const std::string& suffix, mode_t mode,
             bool unnamed) {
    folder_ = folder;
    prefix_ = prefix;
    suffix_ = suffix;
    if (unnamed && HaveProc()) {
      fd_.reset(::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
      if (fd_.get() >= 0) return 0;
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path = Candidate();
      if (removeOnSignal_) guard_.setTemp(path);
      fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
      if (fd_.get() >= 0) {
        path_ = path;
        return 0;
      }
      if (removeOnSignal_) guard_.clearTemp();
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  // Gives an unnamed file its random name; 0 or errno.
  int name() {
    if (!path_.empty()) return 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path = Candidate();
      if (removeOnSignal_) guard_.setTemp(path);
      const int e = LinkAs(path);
      if (e == 0) {
        path_ = path;
        return 0;
      }
      if (removeOnSignal_) guard_.clearTemp();
      if (e != EEXIST) return e;
    }
    return EEXIST;
  }

  // Links an unnamed file in as path, which must not exist; 0 or errno.
  int LinkAs(const std::string& path) {
    if (::linkat(AT_FDCWD, ProcPath(fd_.get()).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
  }
  bool named() const { return !path_.empty(); }

  int close() { return fd_.close(); }
  // The name now belongs to the file it was renamed to, or is to stay.
  void keep() {
    if (removeOnSignal_) guard_.clearTemp();
    path_.clear();
  }
  void discard() {
    if (path_.empty()) return;
    ::unlink(path_.c_str());
    keep();
  }

 private:
  std::string Candidate() const { return folder_ + prefix_ + RandomHex(16) + suffix_; }

  SignalGuard& guard_;
  bool removeOnSignal_;
  Descriptor fd_;
  std::string folder_, prefix_, suffix_, path_;
};

bool IsMountRoot(int fd) {
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO, &sx) != 0) return false;
  return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// Extended attribute names of a file (by path, following links, or by
// descriptor); false when they cannot be listed.
bool AttributeNames(const std::string* path, int fd, std::vector<std::string>& names) {
  names.clear();
  std::string list(1024, '\0');
  for (;;) {
    const ssize_t n = path ? ::listxattr(path->c_str(), list.data(), list.size())
                           : ::flistxattr(fd, list.data(), list.size());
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

// Gives the new file the old one's attributes (its ACL among them) and mode;
// false where it cannot take them all. The new file's owner is set already.
bool CopyIdentity(int to, const std::string& from, const struct stat& old) {
  std::vector<std::string> oldNames, newNames;
  if (!AttributeNames(&from, -1, oldNames) || !AttributeNames(nullptr, to, newNames)) return false;
  // An ACL inherited from the folder, or a label the new file was born with.
  for (const std::string& name : newNames) {
    if (std::find(oldNames.begin(), oldNames.end(), name) != oldNames.end()) continue;
    if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) return false;
  }
  std::string value, present;
  for (const std::string& name : oldNames) {
    if (!AttributeValue(&from, -1, name, value)) return false;
    if (AttributeValue(nullptr, to, name, present) && present == value) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  // After the ACL, whose mask the group bits then repeat.
  if (::fchmod(to, old.st_mode & 07777) != 0) return false;
  struct stat now;
  return ::fstat(to, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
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

bool FolderRefuses(int code) { return code == EACCES || code == EPERM || code == EROFS; }

class Save {
 public:
  Save(std::u16string_view fileName, std::string_view mark, std::span<const std::string_view> body,
       const SaveOptions& options)
      : fileName_(fileName), mark_(mark), body_(body), options_(options) {}

  void run() {
    const std::string name = FileNameToBytes(fileName_);
    // A name that appears meanwhile is looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Descriptor target(::open(name.c_str(), O_PATH | O_CLOEXEC));
      if (target.get() >= 0) {
        existing(target.get(), name);
        return;
      }
      if (errno != ENOENT) throw CreateError(errno, fileName_);
      // Missing, or a symbolic link whose target is missing: the kernel has
      // followed the links up to that point, so user space may name the end.
      if (created(FollowLinks(name, fileName_))) return;
    }
    throw CreateError(EEXIST, fileName_);
  }

 private:
  // The file the kernel opened, by a path that reaches it.
  std::string pathOf(int fd, const std::string& name, const struct stat& st) {
    struct stat found;
    if (HaveProc()) {
      const std::string path = ReadLink(ProcPath(fd));
      if (!path.empty() && path[0] == '/' && ::stat(path.c_str(), &found) == 0 && SameFile(found, st)) return path;
    }
    const std::string path = FollowLinks(name, fileName_);
    if (::stat(path.c_str(), &found) != 0) throw CreateError(errno, fileName_);
    if (!SameFile(found, st)) throw CreateError(ESTALE, fileName_);
    return path;
  }

  void existing(int fd, const std::string& name) {
    struct stat st;
    if (::fstat(fd, &st) != 0) throw CreateError(errno, fileName_);
    // Renaming over a folder or a device would replace it; neither is a word list.
    if (S_ISDIR(st.st_mode)) throw CreateError(EISDIR, fileName_);
    if (!S_ISREG(st.st_mode)) throw CreateError(EOPNOTSUPP, fileName_);
    const std::string path = pathOf(fd, name, st);
    const std::string reach = HaveProc() ? ProcPath(fd) : path;
    if (::faccessat(AT_FDCWD, reach.c_str(), W_OK, AT_EACCESS) != 0) throw CreateError(errno, fileName_);
    if (st.st_nlink == 1 && !IsMountRoot(fd) && renamed(path, reach, st)) return;
    inPlace(reach, path, st);
  }

  // The rename road; false where it would change the file.
  bool renamed(const std::string& path, const std::string& reach, const struct stat& old) {
    const std::string folder = FolderOf(path);
    NewFile temp(guard_, true);
    if (const int e = temp.create(folder, ".kelvaro-", ".tmp", 0600, options_.unnamedTemp)) {
      if (FolderRefuses(e)) return false;
      throw CreateError(e, fileName_);
    }
    // Owner first: a change of owner clears the set-id bits that the mode brings back.
    struct stat now;
    if (::fstat(temp.fd(), &now) != 0) throw CreateError(errno, fileName_);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(temp.fd(), old.st_uid, old.st_gid) != 0)
      return false;
    write(temp.fd());
    // After the write, which may clear set-id bits and capabilities.
    if (!CopyIdentity(temp.fd(), reach, old)) return false;
    if (::fsync(temp.fd()) != 0) throw WriteError(errno, fileName_);
    if (const int e = temp.name()) {
      if (FolderRefuses(e)) return false;
      throw CreateError(e, fileName_);
    }
    if (temp.close() != 0) throw WriteError(errno, fileName_);
    if (::rename(temp.path().c_str(), path.c_str()) != 0) {
      const int e = errno;
      temp.discard();
      // A mount point, or a sticky folder that keeps others' files.
      if (FolderRefuses(e) || e == EBUSY || e == EXDEV) return false;
      throw CreateError(e, fileName_);
    }
    temp.keep();
    SyncFolder(folder);
    return true;
  }

  // A file that does not exist yet; false when one appeared meanwhile.
  bool created(const std::string& path) {
    const std::string folder = FolderOf(path);
    NewFile temp(guard_, true);
    // Mode 0666 lets the umask and the folder's default ACL decide, as for any new file.
    if (const int e = temp.create(folder, ".kelvaro-", ".tmp", 0666, options_.unnamedTemp))
      throw CreateError(e, fileName_);
    write(temp.fd());
    if (::fsync(temp.fd()) != 0) throw WriteError(errno, fileName_);
    if (!temp.named()) {
      if (const int e = temp.LinkAs(path)) {
        if (e == EEXIST) return false;
        throw CreateError(e, fileName_);
      }
      if (temp.close() != 0) {
        const int e = errno;
        ::unlink(path.c_str());
        throw WriteError(e, fileName_);
      }
    } else {
      if (temp.close() != 0) throw WriteError(errno, fileName_);
      if (::rename(temp.path().c_str(), path.c_str()) != 0) throw CreateError(errno, fileName_);
      temp.keep();
    }
    SyncFolder(folder);
    return true;
  }

  // The in-place road: keep a copy, empty and write the file, put the old
  // bytes back when that fails.
  void inPlace(const std::string& reach, const std::string& path, const struct stat& old) {
    Descriptor file(::open(reach.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) throw CreateError(errno, fileName_);
    struct stat st;
    if (::fstat(file.get(), &st) != 0) throw CreateError(errno, fileName_);
    if (!SameFile(st, old)) throw CreateError(ESTALE, fileName_);
    guard_.defer(true);

    NewFile backup(guard_, false);
    std::string backupFolder = FolderOf(path);
    const std::string prefix = NameOf(path).substr(0, 160) + ".kelvaro-backup-";
    int e = backup.create(backupFolder, prefix, "", 0600, options_.unnamedTemp);
    if (FolderRefuses(e)) {
      backupFolder = CacheFolder();
      e = backupFolder.empty() ? e : backup.create(backupFolder, prefix, "", 0600, options_.unnamedTemp);
    }
    if (e == 0) e = CopyBytes(file.get(), backup.fd());
    if (e == 0 && ::fsync(backup.fd()) != 0) e = errno;
    if (e == 0) e = backup.name();
    if (e != 0) throw CreateError(e, fileName_);
    SyncFolder(backupFolder);

    if (::ftruncate(file.get(), 0) != 0) throw CreateError(errno, fileName_);
    e = WriteAll(file.get(), mark_);
    for (const std::string_view piece : body_)
      if (e == 0) e = WriteAll(file.get(), piece);
    if (e == 0 && ::fsync(file.get()) != 0) e = errno;
    if (e != 0) {
      const bool restored = ::ftruncate(file.get(), 0) == 0 && ::lseek(file.get(), 0, SEEK_SET) == 0 &&
                            CopyBytes(backup.fd(), file.get()) == 0 && ::fsync(file.get()) == 0;
      if (!restored) {
        const std::string where = backup.path();
        backup.keep();
        throw FileError(FileErrorKind::Write, e, std::u16string(fileName_),
                        "Stream write error\nThe old content is kept in " + where);
      }
      throw WriteError(e, fileName_);
    }
    file.reset();
    backup.discard();
  }

  void write(int fd) {
    if (const int e = WriteAll(fd, mark_)) throw WriteError(e, fileName_);
    for (const std::string_view piece : body_)
      if (const int e = WriteAll(fd, piece)) throw WriteError(e, fileName_);
  }

  std::u16string_view fileName_;
  std::string_view mark_;
  std::span<const std::string_view> body_;
  SaveOptions options_;
  SignalGuard guard_;
};

}  // namespace

void SaveFileBytes(std::u16string_view fileName, std::string_view mark, std::span<const std::string_view> body,
                   const SaveOptions& options) {
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> lock(oneAtATime);
  Save(fileName, mark, body, options).run();
}

void SaveFileBytes(std::u16string_view fileName, std::string_view mark, std::string_view body,
                   const SaveOptions& options) {
  SaveFileBytes(fileName, mark, std::span<const std::string_view>(&body, 1), options);
}

}  // namespace kelvaro
