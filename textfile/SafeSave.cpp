// SPDX-License-Identifier: GPL-3.0-or-later
// The safe save: rename a complete new file over the old one when that keeps
// the file what it was, otherwise rewrite the file itself behind a backup.
#include "textfile/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <span>
#include <string>

#include "base/Descriptor.h"
#include "textfile/FileIdentity.h"
#include "textfile/SavePaths.h"
#include "textfile/SaveRoads.h"
#include "textfile/SaveSignals.h"
#include "textfile/TextFileIo.h"

namespace kelvaro::detail {
namespace {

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
    if (target[0] == '/')
      path = target;
    else
      path.replace(FolderOf(path).size(), std::string::npos, target);  // the link's name by its target
  }
  throw CreateError(ELOOP, fileName);
}

class Save {
 public:
  Save(std::u16string_view fileName, std::string_view mark, std::span<const std::string_view> body,
       const SaveOptions& options)
      : job_{fileName, mark, body, options, guard_} {}

  void run() {
    const std::string name = FileNameToBytes(job_.fileName);
    // A name that appears meanwhile is looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Descriptor target(::open(name.c_str(), O_PATH | O_CLOEXEC));
      if (target.get() >= 0) {
        existing(target.get(), name);
        return;
      }
      if (errno != ENOENT) throw CreateError(errno, job_.fileName);
      // Missing, or a symbolic link whose target is missing: the kernel has
      // followed the links up to that point, so user space may name the end.
      if (SaveAsNewFile(job_, FollowLinks(name, job_.fileName))) return;
    }
    throw CreateError(EEXIST, job_.fileName);
  }

 private:
  // The file the kernel opened, by a path that reaches it.
  std::string pathOf(int fd, const std::string& name, const struct stat& st) {
    struct stat found;
    if (HaveProc()) {
      std::string path = ReadLink(ProcPath(fd));
      if (!path.empty() && path[0] == '/' && ::stat(path.c_str(), &found) == 0 && SameFile(found, st)) return path;
    }
    std::string path = FollowLinks(name, job_.fileName);
    if (::stat(path.c_str(), &found) != 0) throw CreateError(errno, job_.fileName);
    if (!SameFile(found, st)) throw CreateError(ESTALE, job_.fileName);
    return path;
  }

  void existing(int fd, const std::string& name) {
    struct stat st;
    if (::fstat(fd, &st) != 0) throw CreateError(errno, job_.fileName);
    // Renaming over a folder or a device would replace it; neither is a word list.
    if (S_ISDIR(st.st_mode)) throw CreateError(EISDIR, job_.fileName);
    if (!S_ISREG(st.st_mode)) throw CreateError(EOPNOTSUPP, job_.fileName);
    const std::string path = pathOf(fd, name, st);
    const std::string reach = HaveProc() ? ProcPath(fd) : path;
    if (::faccessat(AT_FDCWD, reach.c_str(), W_OK, AT_EACCESS) != 0) throw CreateError(errno, job_.fileName);
    if (st.st_nlink == 1 && !IsMountRoot(fd) && SaveByRename(job_, path, reach, st)) return;
    SaveInPlace(job_, reach, path, st);
  }

  // Before job_, which refers to it.
  SignalGuard guard_;
  SaveJob job_;
};

}  // namespace
}  // namespace kelvaro::detail

namespace kelvaro {

void SaveFileBytes(std::u16string_view fileName, std::string_view mark, std::span<const std::string_view> body,
                   const SaveOptions& options) {
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> lock(oneAtATime);
  detail::Save(fileName, mark, body, options).run();
}

void SaveFileBytes(std::u16string_view fileName, std::string_view mark, std::string_view body,
                   const SaveOptions& options) {
  SaveFileBytes(fileName, mark, std::span<const std::string_view>(&body, 1), options);
}

}  // namespace kelvaro
