// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileEncodings.h"

#include <algorithm>
#include <iterator>

namespace {

// The Windows code pages of the languages, their ISO and DOS kin, and the
// Unix encodings of the same scripts. ICU's Big5 is its windows-950.
constexpr FileEncoding kFileEncodings[] = {
    {nullptr, "Unicode (UTF-8)", "UTF-8", "UTF-8", true},
    {"Westeuropäisch", "Westeuropäisch (Windows-1252)", "Windows-1252", "windows-1252", true},
    {"Westeuropäisch", "Westeuropäisch (ISO-8859-1)", "ISO-8859-1", "ISO-8859-1", false},
    {"Westeuropäisch", "Westeuropäisch (ISO-8859-15)", "ISO-8859-15", "ISO-8859-15", false},
    {"Westeuropäisch", "Westeuropäisch (DOS, CP850)", "CP850", "IBM850", false},
    {"Westeuropäisch", "Westeuropäisch (DOS, CP437)", "CP437", "IBM437", false},
    {"Mitteleuropäisch", "Mitteleuropäisch (Windows-1250)", "Windows-1250", "windows-1250", false},
    {"Mitteleuropäisch", "Mitteleuropäisch (ISO-8859-2)", "ISO-8859-2", "ISO-8859-2", false},
    {"Baltisch", "Baltisch (Windows-1257)", "Windows-1257", "windows-1257", false},
    {"Baltisch", "Baltisch (ISO-8859-13)", "ISO-8859-13", "ISO-8859-13", false},
    {"Kyrillisch", "Kyrillisch (Windows-1251)", "Windows-1251", "windows-1251", false},
    {"Kyrillisch", "Kyrillisch (ISO-8859-5)", "ISO-8859-5", "ISO-8859-5", false},
    {"Kyrillisch", "Kyrillisch (KOI8-R)", "KOI8-R", "KOI8-R", false},
    {"Kyrillisch", "Kyrillisch, Ukrainisch (KOI8-U)", "KOI8-U", "KOI8-U", false},
    {"Kyrillisch", "Kyrillisch (DOS, CP866)", "CP866", "IBM866", false},
    {"Griechisch", "Griechisch (Windows-1253)", "Windows-1253", "windows-1253", false},
    {"Griechisch", "Griechisch (ISO-8859-7)", "ISO-8859-7", "ISO-8859-7", false},
    {"Türkisch", "Türkisch (Windows-1254)", "Windows-1254", "windows-1254", false},
    {"Türkisch", "Türkisch (ISO-8859-9)", "ISO-8859-9", "ISO-8859-9", false},
    {nullptr, "Hebräisch (Windows-1255)", "Windows-1255", "windows-1255", true},
    {nullptr, "Arabisch (Windows-1256)", "Windows-1256", "windows-1256", false},
    {nullptr, "Thailändisch (Windows-874)", "Windows-874", "windows-874", false},
    {nullptr, "Vietnamesisch (Windows-1258)", "Windows-1258", "windows-1258", false},
    {"Ostasiatisch", "Chinesisch, vereinfacht (GBK, Windows-936)", "Windows-936", "windows-936", true},
    {"Ostasiatisch", "Chinesisch, vereinfacht (GB18030)", "GB18030", "GB18030", false},
    {"Ostasiatisch", "Chinesisch, traditionell (Big5, Windows-950)", "Windows-950", "windows-950", false},
    {"Ostasiatisch", "Japanisch (Shift_JIS, Windows-932)", "Windows-932", "windows-932", false},
    {"Ostasiatisch", "Japanisch (EUC-JP)", "EUC-JP", "EUC-JP", false},
    {"Ostasiatisch", "Koreanisch (UHC, Windows-949)", "Windows-949", "windows-949", false},
    {"Ostasiatisch", "Koreanisch (EUC-KR)", "EUC-KR", "EUC-KR", false},
};

}  // namespace

// The span views the static table itself, so nothing is copied and it stays valid for the whole
// run. Row order matters to the caller: createEncodingMenu compares a row's group only with the
// submenu it opened last, so the rows of one group must not have another group's rows between
// them, or the group would get a second submenu.
std::span<const FileEncoding> FileEncodings() { return kFileEncodings; }

// Matches the converter name exactly, case included: "windows-1252" finds its row, while the short
// name "Windows-1252" does not. The result points into the static table, so the caller never frees
// it and may keep it.
const FileEncoding* FindFileEncoding(std::string_view codePage) {
  // Comparing a string_view with a const char* compares the characters, not the addresses, and
  // reads up to the terminating null. So codePage, unlike group, must not be null in a row. The
  // names in the table are distinct; were one repeated, the first row would win.
  const auto* found = std::find_if(std::begin(kFileEncodings), std::end(kFileEncodings),
                                   [codePage](const FileEncoding& e) { return e.codePage == codePage; });
  // The end pointer lies one past the last row and must not be read, so a miss becomes null.
  // openDocument relies on this: without a row, the status bar shows the file name alone.
  return found == std::end(kFileEncodings) ? nullptr : found;
}
