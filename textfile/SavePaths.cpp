// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/SavePaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "textfile/FileIdentity.h"

namespace kelvaro::detail {

// Turns a path into a folder held open plus a leaf, so that later calls reach the entry from the
// descriptor even when the folder is renamed meanwhile. OpenPlace does the split, and LocateFile
// builds on it to find where an open file lives, asking /proc when the leaf is a link. The rest
// syncs a folder and judges, from an error code or from mode and owners, whether a folder refuses
// a write.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Asked each time: a process may lose /proc (a new mount namespace, a chroot).
bool HaveProc() { return ::access("/proc/self/fd", X_OK) == 0; }

// The slash stays, so "/a" gives "/", while a bare "a" gives an empty string, which OpenPlace
// opens as ".".
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int OpenPlace(const std::string& name, Place& place) {
  place.shown = FolderOf(name);
  place.leaf = NameOf(name);
  if (place.leaf.empty() || place.leaf == "." || place.leaf == "..") return EISDIR;
  place.folder.reset(::open(place.shown.empty() ? "." : place.shown.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return place.folder.get() >= 0 ? 0 : errno;
}

namespace {

// The kernel's name for the file behind fd, when /proc tells it.
std::string KernelName(int fd) {
  if (!HaveProc()) return {};
  std::string name(4096, '\0');
  const ssize_t n = ::readlink(ProcPath(fd).c_str(), name.data(), name.size());
  // readlink cuts silently, so a result that fills the buffer counts as cut; a pipe's name has no
  // leading slash.
  if (n <= 0 || static_cast<std::size_t>(n) >= name.size() || name[0] != '/') return {};
  name.resize(static_cast<std::size_t>(n));
  return name;
}

}  // namespace

bool LocateFile(int fd, const struct stat& st, const Place& named, Place& found, bool* replaced) {
  *replaced = false;
  struct stat leaf;
  if (::fstatat(named.folder.get(), named.leaf.c_str(), &leaf, AT_SYMLINK_NOFOLLOW) != 0) {
    *replaced = true;
    return false;
  }
  if (!S_ISLNK(leaf.st_mode)) {
    *replaced = !SameFile(leaf, st);
    // A replaced leaf still fills found, so *replaced must be checked as well as the result.
    found.folder.reset(::fcntl(named.folder.get(), F_DUPFD_CLOEXEC, 0));
    found.leaf = named.leaf;
    found.shown = named.shown;
    return found.folder.get() >= 0;
  }
  // Reached through a link: the kernel's own name, if it still leads there.
  const std::string name = KernelName(fd);
  if (name.empty() || OpenPlace(name, found) != 0) return false;
  struct stat there;
  return ::fstatat(found.folder.get(), found.leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(there, st);
}

int SyncFolder(int folder) {
  // fsync fails on an O_PATH descriptor, so the folder is opened again for reading.
  const Descriptor opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return 0;
  if (::fsync(opened.get()) == 0 || errno == EINVAL) return 0;
  return errno;
}

bool FolderRefuses(int code) { return code == EACCES || code == EPERM || code == EROFS; }

bool SharedFolderRefuses(int folder, const struct stat& file) {
  struct stat st;
  if (::fstat(folder, &st) != 0) return false;
  // In a 1777 folder of root's, another user's file is refused but root's own is not.
  const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
  return shared && (S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode)) && file.st_uid != ::geteuid() &&
         file.st_uid != st.st_uid;
}

}  // namespace kelvaro::detail
