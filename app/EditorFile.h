// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's file: loading a file into the editor and saving the editor's
// text, in the encoding and 8-bit code page that the last file read chose.
//
//   EditorFile file(editor);
//   file.load(u"words.txt");                // the editor shows the file; isUnicodeFile() set
//   file.load(u"words.txt", "ISO-8859-2");  // the same, its 8-bit text read in ISO-8859-2
//   file.save(u"copy.txt");                 // FF FE + UTF-16LE when isUnicodeFile(), else 8-bit
//
// A file that holds a NUL is refused (NulInFile): the editor's text would
// end there, and the next save would lose the rest of the file.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "textfile/FileFormat.h"
#include "textfile/NulBytes.h"

class Editor;

// what() is the window's message, in German and UTF-8: where the NUL is and,
// when the file looks like one, which UTF-16 or UTF-32 it is.
class NulInFile : public std::runtime_error {
 public:
  NulInFile(std::u16string_view fileName, std::size_t offset, const std::optional<kelvaro::WideText>& look);
  std::size_t offset() const noexcept { return offset_; }

 private:
  std::size_t offset_;
};

class EditorFile {
 public:
  explicit EditorFile(Editor& editor) : editor_(editor) {}

  // Replaces the editor's text with the file's (no change when equal) and
  // takes over the file's format. encoding names the code page of an 8-bit
  // file (a UTF-16 byte-order mark still makes it UTF-16), and the format
  // keeps it; empty: the locale's rule. A failed load changes nothing.
  void load(std::u16string_view fileName, const std::string& encoding = {});
  // Writes the editor's whole text in the format of the last load. A text
  // that the file's code page cannot hold is written in the locale's
  // character set, which from then on is the format.
  void save(std::u16string_view fileName);

  bool isUnicodeFile() const { return format_.unicodeFile; }
  const kelvaro::FileFormat& format() const { return format_; }
  // The encoding the user named for the file read, as long as saves keep it; else empty.
  const std::string& readIn() const { return readIn_; }

 private:
  Editor& editor_;
  void keepFormat(const kelvaro::FileFormat& written);

  kelvaro::FileFormat format_;  // lasts as long as the editor, through New
  // The encoding the user named for the last file read, or empty: a save must
  // read back as the text in the way that file was read.
  std::string readIn_;
};
