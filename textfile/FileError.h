// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The errors of loading and saving a file, with the messages the program
// shows.
//
//   try {
//     kelvaro::LoadTextFile(u"missing.txt");
//   } catch (const kelvaro::FileError& e) {
//     // e.kind() == FileErrorKind::Load, e.code() == ENOENT, e.what() ==
//     // "Win32 Error.  Code: 2.\nNo such file or directory"
//   }

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/SystemError.h"

namespace kelvaro {

enum class FileErrorKind { Load, Create, Write };

// what() is the message the window shows; code() is errno (0 when none);
// reason() says what went wrong with the file in the words of a
// command-line tool ("file: reason"): the system's text for code(), unless
// the save knows better ("owned by another user in a shared folder").
class FileError : public std::runtime_error {
 public:
  FileError(FileErrorKind kind, int code, std::u16string fileName, const std::string& message, std::string reason = {})
      : std::runtime_error(message),
        kind_(kind),
        code_(code),
        fileName_(std::move(fileName)),
        reason_(std::move(reason)) {}
  FileErrorKind kind() const noexcept { return kind_; }
  int code() const noexcept { return code_; }
  const std::u16string& fileName() const noexcept { return fileName_; }
  std::string reason() const { return !reason_.empty() ? reason_ : code_ != 0 ? SystemErrorText(code_) : what(); }

 private:
  FileErrorKind kind_;
  int code_;
  std::u16string fileName_;
  std::string reason_;
};

// The error with the program's message for kind: "Win32 Error.  Code: %d." LF
// and the system's text (or "A Win32 API function failed" for code 0),
// "Cannot create file %s", "Stream write error".
FileError MakeFileError(FileErrorKind kind, int code, std::u16string_view fileName);

}  // namespace kelvaro
