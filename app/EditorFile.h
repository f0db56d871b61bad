// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's file: loading a file into the editor and saving the editor's
// text, in the encoding and 8-bit code page that the last file read chose.
//
//   EditorFile file(editor);
//   file.load(u"words.txt");  // the editor shows the file; isUnicodeFile() set
//   file.save(u"copy.txt");   // FF FE + UTF-16LE when isUnicodeFile(), else 8-bit

#include <string>
#include <string_view>

#include "textfile/FileFormat.h"

class Editor;

class EditorFile {
 public:
  explicit EditorFile(Editor& editor) : editor_(editor) {}

  // Replaces the editor's text with the file's (no change when equal) and
  // takes over the file's format. A failed load changes nothing.
  void load(std::u16string_view fileName);
  // Writes the editor's whole text in the format of the last load. A text
  // that the file's code page cannot hold is written in the locale's
  // character set, which from then on is the format.
  void save(std::u16string_view fileName);

  bool isUnicodeFile() const { return format_.unicodeFile; }
  const kelvaro::FileFormat& format() const { return format_; }

 private:
  Editor& editor_;
  kelvaro::FileFormat format_;  // lasts as long as the editor, through New
};
