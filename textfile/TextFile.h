// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Word-list files: the bytes of a file to the editor's text and back.
//
//   kelvaro::LoadedText in = kelvaro::LoadTextFile(u"words.txt");
//   // in.text has CR LF line ends and stops before the first U+0000;
//   // in.format.unicodeFile is true when the file began with FF FE or FE FF,
//   // in.format.codePage names the 8-bit code page it was read in.
//   in.format = kelvaro::SaveTextFile(u"words.txt", in.text, in.format);
//   // FF FE + UTF-16LE, or the code page's bytes without a mark.
//
// 8-bit files follow the user's LC_CTYPE locale (CurrentCodePages()). On a
// UTF-8 or ASCII locale a file that is valid UTF-8 is UTF-8, and any other
// is read in the legacy Windows code page of the locale's language; on an
// 8-bit locale it is the locale's character set. A byte that does not
// decode becomes the lone surrogate U+DC00 + byte and is written back as
// that byte. In UTF-8 a leading EF BB BF is the file's signature, kept in
// the format rather than in the text. A file is written back in the code
// page it was read in, unless the text holds a character that the code page
// lacks: then it is written in the locale's character set, and the format
// that a write returns says so. A save never loses the old content and
// keeps the file what it was: links, owner, mode, ACL, attributes
// (textfile/SafeSave.h).

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/SystemError.h"
#include "textfile/TextThreads.h"

namespace kelvaro {

// How a list is written back: chosen by the last file read (or written).
struct FileFormat {
  FileFormat() = default;
  explicit FileFormat(bool unicode, bool signature = false, std::string page = {})
      : unicodeFile(unicode), utf8Signature(signature), codePage(std::move(page)) {}
  bool unicodeFile = false;    // FF FE + UTF-16LE
  bool utf8Signature = false;  // 8-bit with a leading EF BB BF (UTF-8 code page only)
  // The 8-bit code page the file was read in ("UTF-8", "windows-1252",
  // "ISO-8859-1"...); empty before any 8-bit file: the locale's character set.
  std::string codePage;
  friend bool operator==(const FileFormat&, const FileFormat&) = default;
};

// What a locale reads and writes 8-bit files in.
struct LocaleCodePages {
  // The locale's character set: what a list is written in when the file's
  // own code page lacks a character. "UTF-8" on a UTF-8 or ASCII locale.
  std::string charset;
  // With a UTF-8 charset: the code page of a file that is not valid UTF-8.
  // Empty: every 8-bit file is read in charset, undecodable bytes kept.
  std::string legacy;
};

struct LoadedText {
  std::u16string text;  // after ConvertLineBreaks, cut at the first U+0000
  FileFormat format;
};

enum class FileErrorKind { Load, Create, Write };

// what() is the message the program shows; code() is errno (0 when none).
class FileError : public std::runtime_error {
 public:
  FileError(FileErrorKind kind, int code, std::u16string fileName, const std::string& message)
      : std::runtime_error(message), kind_(kind), code_(code), fileName_(std::move(fileName)) {}
  FileErrorKind kind() const noexcept { return kind_; }
  int code() const noexcept { return code_; }
  const std::u16string& fileName() const noexcept { return fileName_; }

 private:
  FileErrorKind kind_;
  int code_;
  std::u16string fileName_;
};

// The error with the program's message for kind: "Win32 Error.  Code: %d." LF
// and the system's text (or "A Win32 API function failed" for code 0),
// "Cannot create file %s", "Stream write error".
FileError MakeFileError(FileErrorKind kind, int code, std::u16string_view fileName);

// The text-level core. Without code pages they use CurrentCodePages().
// The valid-UTF-8 test is part of the one decoding pass.
LoadedText DecodeFileBytes(std::string_view bytes);  // includes ConvertLineBreaks and the NUL cut
// Big files are decoded in parts on the threads given; the result is the same.
LoadedText DecodeFileBytes(std::string_view bytes, const LocaleCodePages& codePages,
                           const TextThreads& threads = {});
std::u16string ConvertLineBreaks(std::u16string_view text);
// The file's bytes for a text: the mark or signature (possibly empty), then
// the body, and the format they are in (the charset's when format's code
// page lacked a character of the text).
struct EncodedText {
  std::string mark;
  std::string body;
  FileFormat format;
};
EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format);
EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format, const TextThreads& threads);
// Big texts are encoded in parts on the threads given; the bytes are the same.
EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format,
                            const LocaleCodePages& codePages, const TextThreads& threads = {});

// The bytes of a text made piece by piece (a line at a time, say) into the
// caller's own buffer, for the formats whose bytes each piece gives by
// itself: UTF-16 and UTF-8. For the same text, the mark, the bytes and the
// format are those of EncodeFileBytes, as long as no piece ends between the
// halves of a surrogate pair.
//
//   if (auto encoder = kelvaro::PieceEncoder::For(format)) {
//     std::size_t size = encoder->size(u"Apfel") + encoder->size(u"\r\n");
//     char* end = encoder->write(u"\r\n", encoder->write(u"Apfel", buffer));
//   }
class PieceEncoder {
 public:
  // Nothing for the other 8-bit code pages, whose bytes can depend on the
  // whole text (a character they lack moves it to the locale's charset).
  static std::optional<PieceEncoder> For(const FileFormat& format);
  static std::optional<PieceEncoder> For(const FileFormat& format, const LocaleCodePages& codePages);

  const std::string& mark() const { return mark_; }
  const FileFormat& format() const { return format_; }
  std::size_t size(std::u16string_view piece) const;
  // The most bytes that a piece of this many code units can take.
  std::size_t mostSize(std::size_t units) const { return (utf16_ ? 2 : 3) * units; }
  char* write(std::u16string_view piece, char* out) const;  // gives the end

 private:
  PieceEncoder() = default;
  bool utf16_ = false;
  std::string mark_;
  FileFormat format_;
};

// The file operations. Names are UTF-16; on disk they are UTF-8.
LoadedText LoadTextFile(std::u16string_view fileName);
LoadedText LoadTextFile(std::u16string_view fileName, const TextThreads& threads);
// Returns the format actually written, which later saves should use.
FileFormat SaveTextFile(std::u16string_view fileName, std::u16string_view text, const FileFormat& format);
// Bytes already made (by a PieceEncoder, say), with SaveTextFile's checks and errors.
void SaveEncodedFile(std::u16string_view fileName, std::string_view mark, std::string_view body);
void SaveEncodedFile(std::u16string_view fileName, std::string_view mark, std::span<const std::string_view> body);

// File names: UTF-16 <-> the UTF-8 bytes on disk. A byte of a name that is
// not UTF-8 is carried as U+DC00 + byte, so every name on disk can be reached.
std::string FileNameToBytes(std::u16string_view fileName);
std::u16string FileNameFromBytes(std::string_view bytes);

// The code pages of the current LC_CTYPE: nl_langinfo(CODESET), and for a
// UTF-8 or ASCII one the legacy code page of the locale's language.
LocaleCodePages CurrentCodePages();
// The same for a locale name and its character set, as nl_langinfo gives it.
LocaleCodePages CodePagesOf(std::string_view locale, std::string_view codeset);

}  // namespace kelvaro
