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
// format rather than in the text.
//
// A text is written in a format that the same code pages read back as that
// text: the format it was read in when its bytes do (so an unedited file
// keeps its bytes); else UTF-8 when the text is valid Unicode (no kept
// byte, no lone surrogate) and the locale reads UTF-8 files; else UTF-16
// little-endian with its mark, which carries every text and which every
// locale reads. Nothing becomes "?". The format that EncodeFileBytes returns
// says which it was, and later saves should use it.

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

// Whether a code page name is one that decoding reads as UTF-8.
bool IsUtf8Name(std::string_view name);

// Without code pages they use CurrentCodePages().
// The valid-UTF-8 test is part of the one decoding pass.
LoadedText DecodeFileBytes(std::string_view bytes);  // includes ConvertLineBreaks and the NUL cut
// Big files are decoded in parts on the threads given; the result is the same.
LoadedText DecodeFileBytes(std::string_view bytes, const LocaleCodePages& codePages, const TextThreads& threads = {});
std::u16string ConvertLineBreaks(std::u16string_view text);
// The file's bytes for a text: the mark or signature (possibly empty), then
// the body, and the format they are in (format, unless its bytes would not
// read back as the text). The text is one that loading gives: CR LF line
// ends, no U+2028, no U+0000.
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

// A text in format's 8-bit code page and nothing else (the locale's
// character set when format names none), to show a line of a file in a
// message as the file has it: what the code page lacks is "?".
std::string CodePageBytes(std::u16string_view text, const FileFormat& format);

// What decides whether UTF-8 carries a text: whether it is valid Unicode
// (no kept byte, no lone surrogate), and whether it begins with U+FEFF,
// which a reading would take for the signature. Big texts are surveyed in
// parts on the threads given.
//
//   kelvaro::TextSurvey whole(u"\uFEFFApfel\r\n\xDCE4");
//   whole.validUnicode(), whole.startsWithMark();      // false, true
//   kelvaro::TextSurvey sorted(sortedText, firstLine);  // its lines in another order
class TextSurvey {
 public:
  explicit TextSurvey(std::u16string_view text, const TextThreads& threads = {});
  // The units of a text whose lines stand in another order, and its start.
  TextSurvey(std::u16string_view lines, std::u16string_view start, const TextThreads& threads = {});
  bool validUnicode() const { return !lone_; }
  bool startsWithMark() const { return startsWithMark_; }

 private:
  bool startsWithMark_ = false;
  bool lone_ = false;
};

// The bytes of a text made piece by piece (a line at a time, say) into the
// caller's own buffer, for the formats whose bytes each piece gives by
// itself: UTF-16, and UTF-8 on a locale that reads UTF-8 files and any
// other in a legacy code page. Before the first write the encoder
// learns what the text holds, which may turn UTF-8 into UTF-16 or give it
// a signature: every piece through measure(), in order, or the whole text
// through settle(). Then the mark, the bytes and the format are those of
// EncodeFileBytes for the same text, as long as no piece ends between the
// halves of a surrogate pair.
//
//   if (auto encoder = kelvaro::PieceEncoder::forFormat(format)) {
//     encoder->measure(u"Apfel");
//     encoder->measure(u"\r\n");
//     std::size_t size = encoder->measured();
//     char* end = encoder->write(u"\r\n", encoder->write(u"Apfel", buffer));
//   }
class PieceEncoder {
 public:
  // Nothing for the other 8-bit formats, whose bytes can depend on the
  // whole text.
  static std::optional<PieceEncoder> forFormat(const FileFormat& format);
  static std::optional<PieceEncoder> forFormat(const FileFormat& format, const LocaleCodePages& codePages);

  // The next piece of the text: settles the format so far and counts the bytes.
  void measure(std::u16string_view piece);
  // The bytes of the pieces measured, in the format settled.
  std::size_t measured() const { return utf16_ ? 2 * units_ : utf8Bytes_; }
  // What the whole text holds.
  void settle(const TextSurvey& survey);

  const std::string& mark() const { return mark_; }
  const FileFormat& format() const { return format_; }
  // The bytes of one piece in the format settled so far.
  std::size_t size(std::u16string_view piece) const;
  // The most bytes that a piece of this many code units can take.
  std::size_t mostSize(std::size_t units) const { return (utf16_ ? 2 : 3) * units; }
  char* write(std::u16string_view piece, char* out) const;  // gives the end

 private:
  PieceEncoder() = default;
  void settle(bool validUnicode, bool startsWithMark);
  bool utf16_ = false;
  std::string mark_;
  FileFormat format_;
  std::size_t units_ = 0;
  std::size_t utf8Bytes_ = 0;
};

}  // namespace kelvaro
