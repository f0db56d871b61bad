// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The encodings the window offers to read a file in, in the order and the
// groups of its menu, each with the converter name that textfile's CodePage
// takes.
//
//   for (const FileEncoding& e : FileEncodings()) ...
//   // {"Mitteleuropäisch", "Mitteleuropäisch (ISO-8859-2)", "ISO-8859-2", "ISO-8859-2", false}
//   FindFileEncoding("IBM850")->shortName;  // "CP850", as the status bar shows it

#include <span>
#include <string_view>

struct FileEncoding {
  const char* group;      // UTF-8: the submenu; null for an entry of the menu itself
  const char* title;      // UTF-8: the entry, "Westeuropäisch (Windows-1252)"
  const char* shortName;  // the status bar's name, "Windows-1252"
  const char* codePage;   // the converter's, "windows-1252"
  bool newSection;        // a separator goes before it
};

std::span<const FileEncoding> FileEncodings();
// The entry of a converter name as FileEncodings() gives it; null when none.
const FileEncoding* FindFileEncoding(std::string_view codePage);
