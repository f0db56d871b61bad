#pragma once
// The editor's line object: loading a file into the editor and saving the
// editor's text, in the encoding that the last file read chose.
//
//   MemoLines Lines(memo);
//   Lines.LoadTextFile(u"words.txt");  // the editor shows the file; UnicodeFile() set
//   Lines.SaveTextFile(u"copy.txt");   // FF FE + UTF-16LE when UnicodeFile(), else 8-bit

#include <string>
#include <string_view>

#include "textfile/TextFile.h"

class Memo;

class MemoLines {
 public:
  explicit MemoLines(Memo& memo) : memo_(memo) {}

  // Replaces the editor's text with the file's (no change when equal) and
  // takes over the file's format. A failed load changes nothing.
  void LoadTextFile(std::u16string_view fileName);
  // Writes the editor's whole text in the format of the last load.
  void SaveTextFile(std::u16string_view fileName) const;

  bool UnicodeFile() const { return format_.unicodeFile; }
  const kelvaro::FileFormat& Format() const { return format_; }

 private:
  Memo& memo_;
  kelvaro::FileFormat format_;  // lasts as long as the editor, through New
};
