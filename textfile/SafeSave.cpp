// SPDX-License-Identifier: GPL-3.0-or-later
// The safe save: rename a complete new file over the old one when that keeps
// the file what it was, otherwise rewrite the file itself behind a backup.
// The kernel resolves every name, under its rules for links in shared folders.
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

// One literal, kept whole in the program's data rather than built at each use.
constexpr std::string_view kOthersInSharedFolder = "owned by another user in a shared folder";

// The file the kernel opened as target (O_PATH), opened again with flags:
// by its handle where /proc gives one, else where it lives (at), else by name.
int OpenAgain(int target, const Place* at, const std::string& name, int flags) {
  if (HaveProc()) return ::open(ProcPath(target).c_str(), flags);
  if (at != nullptr) return ::openat(at->folder.get(), at->leaf.c_str(), flags | O_NOFOLLOW);
  return ::open(name.c_str(), flags);
}

class Save {
 public:
  Save(std::u16string_view fileName, std::string_view mark, std::span<const std::string_view> body,
       const SaveOptions& options)
      : job_{fileName, mark, body, options, guard_} {}

  void run() {
    const std::string name = FileNameToBytes(job_.fileName);
    // A name that appears, changes or goes meanwhile (another save of it) is
    // looked at again; so is a handle gone stale before anything was written.
    bool staleOnce = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
      try {
        if (once(name)) return;
      } catch (const FileError& e) {
        if (e.kind() != FileErrorKind::Create || e.code() != ESTALE || staleOnce) throw;
        staleOnce = true;
      }
    }
    throw CreateError(ESTALE, job_.fileName);
  }

 private:
  bool once(const std::string& name) {
    Place place;
    if (const int e = OpenPlace(name, place)) throw CreateError(e, job_.fileName);
    const Descriptor target(::openat(place.folder.get(), place.leaf.c_str(), O_PATH | O_CLOEXEC));
    if (target.get() >= 0) return existing(target.get(), name, place);
    if (errno != ENOENT) throw CreateError(errno, job_.fileName);
    struct stat st;
    if (::fstatat(place.folder.get(), place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) throw CreateError(errno, job_.fileName);
      return SaveAsNewFile(job_, place);
    }
    if (!S_ISLNK(st.st_mode)) return false;
    // A link to a missing file: the kernel creates the file it names, then
    // it is saved as an existing one.
    const Descriptor made(
        ::openat(place.folder.get(), place.leaf.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666));
    if (made.get() < 0 && errno != EEXIST) throw CreateError(errno, job_.fileName);
    return false;
  }

  // The file the kernel opened as target (O_PATH) by name, in place.
  bool existing(int target, const std::string& name, const Place& place) {
    struct stat st;
    if (::fstat(target, &st) != 0) throw CreateError(errno, job_.fileName);
    if (S_ISDIR(st.st_mode)) throw CreateError(EISDIR, job_.fileName);
    Place at;
    bool replaced = false;
    const bool located = LocateFile(target, st, place, at, &replaced);
    // Where /proc names every open file, a name that leads elsewhere changed meanwhile.
    if (!located && HaveProc()) return false;
    // Another save has just replaced the file (or is renaming over it). A
    // rename of ours still leaves a whole list at the name, the later save's;
    // writing the old file itself would not.
    const bool going = replaced || st.st_nlink == 0;
    if (located && SharedFolderRefuses(at.folder.get(), st))
      throw CreateError(EACCES, job_.fileName, kOthersInSharedFolder);
    // Renaming over a device or a FIFO would replace it; neither is a word list.
    if (!S_ISREG(st.st_mode)) throw CreateError(EOPNOTSUPP, job_.fileName);
    const int access = HaveProc() ? ::faccessat(AT_FDCWD, ProcPath(target).c_str(), W_OK, AT_EACCESS)
                       : located  ? ::faccessat(at.folder.get(), at.leaf.c_str(), W_OK, AT_EACCESS)
                                  : ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS);
    if (access != 0) throw CreateError(errno, job_.fileName);
    if ((st.st_nlink == 1 || going) && located && !IsMountRoot(target) && SaveByRename(job_, at, target, st))
      return true;
    if (going) return false;

    // The file itself, opened again for writing: by the kernel's handle where
    // /proc gives one, else by name, and only if it is still the same file.
    const Descriptor file(OpenAgain(target, located ? &at : nullptr, name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
      if (errno == ESTALE || errno == ENOENT) return false;
      throw CreateError(errno, job_.fileName);
    }
    struct stat now;
    if (::fstat(file.get(), &now) != 0) throw CreateError(errno, job_.fileName);
    if (!SameFile(now, st)) return false;
    SaveInPlace(job_, file.get(), st, located ? &at : nullptr, place.leaf);
    return true;
  }

  // Before job_, which refers to it.
  SignalGuard guard_;
  SaveJob job_;
};

}  // namespace

int OpenStream(std::u16string_view fileName) {
  const std::string name = FileNameToBytes(fileName);
  Place place;
  if (const int e = OpenPlace(name, place)) throw CreateError(e, fileName);
  const Descriptor target(::openat(place.folder.get(), place.leaf.c_str(), O_PATH | O_CLOEXEC));
  struct stat st;
  if (target.get() < 0 || ::fstat(target.get(), &st) != 0) throw CreateError(errno, fileName);
  if (S_ISDIR(st.st_mode)) throw CreateError(EISDIR, fileName);
  Place at;
  bool replaced = false;
  const bool located = LocateFile(target.get(), st, place, at, &replaced);
  if (replaced) throw CreateError(ESTALE, fileName);
  if (located && SharedFolderRefuses(at.folder.get(), st)) throw CreateError(EACCES, fileName, kOthersInSharedFolder);
  Descriptor opened(OpenAgain(target.get(), located ? &at : nullptr, name, O_WRONLY | O_NOCTTY | O_CLOEXEC));
  struct stat now;
  if (opened.get() < 0 || ::fstat(opened.get(), &now) != 0) throw CreateError(errno, fileName);
  if (!SameFile(now, st)) throw CreateError(ESTALE, fileName);
  return opened.release();
}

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

int OpenStreamTarget(std::u16string_view fileName) { return detail::OpenStream(fileName); }

}  // namespace kelvaro
