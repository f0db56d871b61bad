// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text-level core: the bytes of a file to the editor's text and back,
// with no file involved.
//
//   kelvaro::LoadedText in = kelvaro::DecodeFileBytes("\xEF\xBB\xBFpear\nApple\r");
//   // on a UTF-8 locale: in.text == u"pear\r\nApple\r\n",
//   // in.format.codePage == "UTF-8", in.format.utf8Signature
//   kelvaro::EncodedText out = kelvaro::EncodeFileBytes(in.text, in.format);
//   // out.mark == "\xEF\xBB\xBF", out.body == "pear\r\nApple\r\n"
//
// A file that begins with FF FE or FE FF is UTF-16; any other is 8-bit, in
// the code pages of textfile/FileFormat.h. A byte that does not decode
// becomes the lone surrogate U+DC00 + byte and is written back as that
// byte. In UTF-8 a leading EF BB BF is the file's signature, kept in the
// format rather than in the text. A file is written back in the code page
// it was read in, unless the text holds a character that the code page
// lacks: then it is written in the locale's character set, and the format
// that EncodeFileBytes returns says so.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "textfile/FileFormat.h"
#include "textfile/TextThreads.h"

namespace kelvaro {

struct LoadedText {
  std::u16string text;  // after ConvertLineBreaks, cut at the first U+0000
  FileFormat format;
};

// Without code pages they use CurrentCodePages().
// The valid-UTF-8 test is part of the one decoding pass.
LoadedText DecodeFileBytes(std::string_view bytes);  // includes ConvertLineBreaks and the NUL cut
// Big files are decoded in parts on the threads given; the result is the same.
LoadedText DecodeFileBytes(std::string_view bytes, const LocaleCodePages& codePages, const TextThreads& threads = {});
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
EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format, const LocaleCodePages& codePages,
                            const TextThreads& threads = {});

// The bytes of a text made piece by piece (a line at a time, say) into the
// caller's own buffer, for the formats whose bytes each piece gives by
// itself: UTF-16 and UTF-8. For the same text, the mark, the bytes and the
// format are those of EncodeFileBytes, as long as no piece ends between the
// halves of a surrogate pair.
//
//   if (auto encoder = kelvaro::PieceEncoder::forFormat(format)) {
//     std::size_t size = encoder->size(u"Apfel") + encoder->size(u"\r\n");
//     char* end = encoder->write(u"\r\n", encoder->write(u"Apfel", buffer));
//   }
class PieceEncoder {
 public:
  // Nothing for the other 8-bit code pages, whose bytes can depend on the
  // whole text (a character they lack moves it to the locale's charset).
  static std::optional<PieceEncoder> forFormat(const FileFormat& format);
  static std::optional<PieceEncoder> forFormat(const FileFormat& format, const LocaleCodePages& codePages);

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

}  // namespace kelvaro
