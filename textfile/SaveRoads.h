// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The roads of a save (textfile/SafeSave.h), for SafeSave.cpp, which looks
// at the file and picks one.
//
//   kelvaro::detail::SaveJob job{fileName, mark, body, options, guard};
//   if (!SaveByRename(job, path, reach, st)) SaveInPlace(job, reach, path, st);
//   if (!SaveAsNewFile(job, path)) ...  // a file of that name appeared: look again
//
// Each throws FileError ("Cannot create file %s", "Stream write error") for
// job.fileName.

#include <sys/stat.h>

#include <span>
#include <string>
#include <string_view>

#include "textfile/FileError.h"
#include "textfile/SafeSave.h"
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

// A complete new file renamed over the old one (path; reach opens it);
// false where that would change the file.
bool SaveByRename(const SaveJob& job, const std::string& path, const std::string& reach, const struct stat& old);

// A file that does not exist yet; false when one appeared meanwhile.
bool SaveAsNewFile(const SaveJob& job, const std::string& path);

// Keeps a copy, empties and writes the file itself, and puts the old bytes
// back when that fails.
void SaveInPlace(const SaveJob& job, const std::string& reach, const std::string& path, const struct stat& old);

}  // namespace kelvaro::detail
