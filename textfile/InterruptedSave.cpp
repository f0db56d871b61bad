// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/InterruptedSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/Descriptor.h"
#include "textfile/FileError.h"
#include "textfile/SafeSave.h"
#include "textfile/SavePaths.h"
#include "textfile/SaveRoads.h"
#include "textfile/TextFileIo.h"

namespace kelvaro {
namespace {

// Strict, so of two copies with the same time to the nanosecond the one seen first stays.
bool Newer(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                              : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// A save still under way holds its copy locked.
bool InUse(int folder, const char* name) {
  // O_NONBLOCK keeps the open from waiting on a FIFO. A copy that cannot be opened counts as not
  // in use; a shared lock gained here goes when the descriptor closes.
  const Descriptor copy(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return copy.get() >= 0 && ::flock(copy.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// The newest copy of ours in folder whose name holds mark (or starts with
// prefix); found.backup and newest are updated.
void Look(const detail::Place& folder, const std::string& mark, const std::string& prefix,
          std::optional<InterruptedSave>& found, struct stat& newest) {
  const int listing = ::openat(folder.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  // From here the stream owns the descriptor: closedir closes it, and only a failed fdopendir
  // leaves that to us.
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    // An empty prefix must be ruled out first, since every name starts with it.
    if (name.find(mark) == std::string_view::npos && (prefix.empty() || !name.starts_with(prefix))) continue;
    struct stat st;
    if (::fstatat(listing, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || InUse(listing, entry->d_name))
      continue;
    // found and newest carry over from the folder searched before, so the result is the newest
    // across both.
    if (found && !Newer(st, newest)) continue;
    found = InterruptedSave{folder.shown + entry->d_name};
    newest = st;
  }
  ::closedir(entries);
}

}  // namespace

std::optional<InterruptedSave> FindInterruptedSave(std::u16string_view fileName) {
  detail::Place named;
  if (detail::OpenPlace(FileNameToBytes(fileName), named) != 0) return std::nullopt;
  // Follows a symbolic link, so st and the mark made from it describe the file the link leads to;
  // O_PATH asks for no read permission on it.
  const Descriptor file(::openat(named.folder.get(), named.leaf.c_str(), O_PATH | O_CLOEXEC));
  struct stat st;
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::optional<InterruptedSave> found;
  struct stat newest {};
  const std::string mark = detail::BackupMark(st);
  detail::Place at;
  bool replaced = false;
  if (detail::LocateFile(file.get(), st, named, at, &replaced))
    Look(at, mark, detail::BackupNameStart(at.leaf), found, newest);
  if (detail::Place cache; detail::OpenCacheFolder(false, cache).empty()) Look(cache, mark, {}, found, newest);
  return found;
}

void RestoreInterruptedSave(std::u16string_view fileName, const InterruptedSave& found) {
  const std::u16string backupName = FileNameFromBytes(found.backup);
  std::string bytes;
  ReadTextFile(backupName, [&](std::string_view content) { bytes.assign(content); });
  // The mark is empty because the bytes already hold any mark the file had. An error thrown here
  // skips the unlink below, so the copy survives a failed restore.
  SaveFileBytes(fileName, {}, bytes);
  ::unlink(found.backup.c_str());
}

}  // namespace kelvaro
