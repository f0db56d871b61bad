// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Word-list files: a file to the editor's text and back.
//
//   kelvaro::LoadedText in = kelvaro::LoadTextFile(u"words.txt");
//   // in.text has CR LF line ends and stops before the first U+0000;
//   // in.format.unicodeFile is true when the file began with FF FE or FE FF,
//   // in.format.codePage names the 8-bit code page it was read in.
//   in.format = kelvaro::SaveTextFile(u"words.txt", in.text, in.format);
//   // FF FE + UTF-16LE, or the code page's bytes without a mark.
//
// The bytes are those of textfile/TextCodec.h in the code pages of the
// user's locale. A save never loses the old content and keeps the file what
// it was: links, owner, mode, ACL, attributes (textfile/SafeSave.h).
// Failures are FileError (textfile/FileError.h).

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "textfile/FileError.h"
#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"
#include "textfile/TextThreads.h"

namespace kelvaro {

// Names are UTF-16; on disk they are UTF-8.
LoadedText LoadTextFile(std::u16string_view fileName);
LoadedText LoadTextFile(std::u16string_view fileName, const TextThreads& threads);
// The file's bytes, read as LoadTextFile reads them and with its errors, lent
// to use while it runs; what use throws ends the read.
void ReadTextFile(std::u16string_view fileName, const std::function<void(std::string_view)>& use);
// Returns the format actually written, which later saves should use.
FileFormat SaveTextFile(std::u16string_view fileName, std::u16string_view text, const FileFormat& format);
// The same, for a file whose bytes are read in codePages rather than in the
// locale's way (an encoding the user named).
FileFormat SaveTextFile(std::u16string_view fileName, std::u16string_view text, const FileFormat& format,
                        const LocaleCodePages& codePages);
// Bytes already made (by a PieceEncoder, say), with SaveTextFile's checks and errors.
void SaveEncodedFile(std::u16string_view fileName, std::string_view mark, std::string_view body);
void SaveEncodedFile(std::u16string_view fileName, std::string_view mark, std::span<const std::string_view> body);

// File names: UTF-16 <-> the UTF-8 bytes on disk. A byte of a name that is
// not UTF-8 is carried as U+DC00 + byte, so every name on disk can be reached.
std::string FileNameToBytes(std::u16string_view fileName);
std::u16string FileNameFromBytes(std::string_view bytes);

}  // namespace kelvaro
