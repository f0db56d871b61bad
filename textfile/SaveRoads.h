// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The roads of a save (textfile/SafeSave.h), for SafeSave.cpp, which looks
// at the file and picks one.
//
//   kelvaro::detail::SaveJob job{fileName, mark, body, options, guard};
//   if (!SaveByRename(job, at, fd, st)) SaveInPlace(job, file, st, &at, at.leaf);
//   if (!SaveAsNewFile(job, at)) ...  // something of that name appeared: look again
//
// Each throws FileError ("Cannot create file %s", "Stream write error") for
// job.fileName.

#include <sys/stat.h>

#include <span>
#include <string>
#include <string_view>

#include "textfile/FileError.h"
#include "textfile/SafeSave.h"
#include "textfile/SavePaths.h"
#include "textfile/SaveSignals.h"

namespace kelvaro::detail {

// What one save writes, and the name its errors give.
struct SaveJob {
  std::u16string_view fileName;
  std::string_view mark;
  std::span<const std::string_view> body;
  SaveOptions options;
  SignalGuard& guard;
};

inline FileError CreateError(int code, std::u16string_view fileName) {
  return MakeFileError(FileErrorKind::Create, code, fileName);
}
inline FileError WriteError(int code, std::u16string_view fileName) {
  return MakeFileError(FileErrorKind::Write, code, fileName);
}
// "Cannot create file %s" with a line that says why.
FileError CreateError(int code, std::u16string_view fileName, std::string_view reason);

// A complete new file renamed over the old one (leaf of at, opened as the
// O_PATH descriptor old); false where that would change the file.
bool SaveByRename(const SaveJob& job, const Place& at, int oldFd, const struct stat& old);

// A file that does not exist yet; false when something of that name
// appeared meanwhile.
bool SaveAsNewFile(const SaveJob& job, const Place& at);

// Keeps a copy, empties and writes the file itself (opened for writing as
// file), and puts the old bytes back when that fails. at: where the file
// lives, or null when that cannot be named (the backup then goes to the
// cache folder); leaf names the backup.
void SaveInPlace(const SaveJob& job, int file, const struct stat& old, const Place* at, const std::string& leaf);

// The start of the name of a backup of the file st, named leaf:
// "<leaf, at most 160 bytes>.kelvaro-backup-<device>-<inode>-", whose part
// up to "backup-" is BackupNameStart(leaf).
std::string BackupPrefix(const std::string& leaf, const struct stat& st);
std::string BackupNameStart(const std::string& leaf);
// What every backup of the file st has in its name.
std::string BackupMark(const struct stat& st);

// The folder for backups that a file's own folder cannot take: "kelvaro" in
// $XDG_CACHE_HOME, else in $HOME/.cache (the home the user database gives
// when HOME is not set); only a folder of the user's own (no link, 0700), made (create)
// where missing, and only inside a folder of the user's own. Empty (and
// place.shown the folder with its slash), or why not, with the folder tried
// last in place.shown.
std::string OpenCacheFolder(bool create, Place& place);

}  // namespace kelvaro::detail
