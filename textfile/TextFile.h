#pragma once
// Word-list files: the bytes of a file to the editor's text and back.
//
//   kelvaro::LoadedText in = kelvaro::LoadTextFile(u"words.txt");
//   // in.text has CR LF line ends and stops before the first U+0000;
//   // in.format.unicodeFile is true when the file began with FF FE or FE FF.
//   kelvaro::SaveTextFile(u"words.txt", in.text, in.format);
//   // FF FE + UTF-16LE, or the code page's bytes without a mark.
//
// 8-bit files use the code page of the user's LC_CTYPE locale
// (CurrentCodePage()). A byte that does not decode becomes the lone
// surrogate U+DC00 + byte and is written back as that byte. With UTF-8 as
// the code page a leading EF BB BF is the file's signature, kept in the
// format rather than in the text. A save never loses the old content and
// keeps the file what it was: links, owner, mode, ACL, attributes
// (textfile/SafeSave.h).

#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvaro {

// How a list is written back: chosen by the last file read.
struct FileFormat {
  bool unicodeFile = false;   // FF FE + UTF-16LE
  bool utf8Signature = false; // 8-bit with a leading EF BB BF (UTF-8 code page only)
  friend bool operator==(const FileFormat&, const FileFormat&) = default;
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

// The text-level core. Without a code page name they use CurrentCodePage().
LoadedText DecodeFileBytes(std::string_view bytes);  // includes ConvertLineBreaks and the NUL cut
LoadedText DecodeFileBytes(std::string_view bytes, const std::string& codePage);
std::u16string ConvertLineBreaks(std::u16string_view text);
// The file's bytes for a text: the mark or signature (possibly empty), then the body.
struct EncodedText {
  std::string mark;
  std::string body;
};
EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format);
EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format,
                            const std::string& codePage);

// The file operations. Names are UTF-16; on disk they are UTF-8.
LoadedText LoadTextFile(std::u16string_view fileName);
void SaveTextFile(std::u16string_view fileName, std::u16string_view text, const FileFormat& format);

// File names: UTF-16 <-> the UTF-8 bytes on disk. A byte of a name that is
// not UTF-8 is carried as U+DC00 + byte, so every name on disk can be reached.
std::string FileNameToBytes(std::u16string_view fileName);
std::u16string FileNameFromBytes(std::string_view bytes);

// strerror(code) without trailing blanks, control characters and full stops.
std::string SystemErrorText(int code);

// The code page name for the current LC_CTYPE (nl_langinfo(CODESET));
// "windows-1252" for a plain ASCII locale.
std::string CurrentCodePage();

}  // namespace kelvaro
