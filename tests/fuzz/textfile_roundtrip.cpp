// SPDX-License-Identifier: GPL-3.0-or-later
// File bytes to text and back. For any bytes:
//  - the text holds no NUL and only CR LF breaks, and the format says UTF-16
//    exactly when the bytes begin with FF FE or FE FF;
//  - a UTF-16 file gives the code units after the mark, cut at the first NUL,
//    with their line ends made CR LF, and is written back as FF FE + LE;
//  - decode -> encode -> decode gives the same text, and the same format
//    unless a NUL cut an 8-bit file;
//  - an 8-bit file that loading does not change (no NUL, CR LF breaks only)
//    is written back byte for byte, in the code page it was read in;
//  - any text, the file's own with typed characters and units after it, is
//    saved in a format that reads back as that text: the file's own, UTF-8
//    for valid Unicode where the locale reads UTF-8, or UTF-16 with a mark;
//    the window's and kelvaro-sort's piece by piece road writes the same.
// The code pages are those of the environment's locale (run it under
// de_DE.UTF-8, C, and the UTF-8 and 8-bit locales of scripts/fuzz).

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/Check.h"
#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"
#include "textfile/TextThreads.h"

namespace {

using kelvaro::DecodeFileBytes;
using kelvaro::EncodeFileBytes;

bool StartsWithMark(std::string_view b) {
  return b.size() >= 2 && ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF'));
}

// The line-end rule, written out plainly.
std::u16string PlainLineBreaks(std::u16string_view t) {
  std::u16string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c == u'\r') {
      out += u"\r\n";
      if (i + 1 < t.size() && t[i + 1] == u'\n') ++i;
    } else if (c == u'\n' || c == u'\x2028') {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string CutAtNul(std::u16string_view t) { return std::u16string(t.substr(0, t.find(u'\0'))); }

std::u16string Units(std::string_view b, bool bigEndian) {
  std::u16string u;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(b[bigEndian ? i + 1 : i]);
    const auto hi = static_cast<unsigned char>(b[bigEndian ? i : i + 1]);
    u += static_cast<char16_t>(lo | hi << 8);
  }
  return u;
}

std::string LittleEndian(std::u16string_view t) {
  std::string b;
  for (char16_t c : t) {
    b += static_cast<char>(c & 0xFF);
    b += static_cast<char>(c >> 8);
  }
  return b;
}

bool OnlyCrLfBreaks(std::u16string_view t) { return PlainLineBreaks(t) == t && t.find(u'\0') == t.npos; }

// An unedited 8-bit file must come back as it was.
void CheckUnchanged8Bit(const std::string& bytes) {
  const kelvaro::LoadedText in = DecodeFileBytes(bytes);
  FUZZ_CHECK(!in.format.unicodeFile);
  const kelvaro::EncodedText out = EncodeFileBytes(in.text, in.format);
  FUZZ_CHECK(out.mark + out.body == bytes);
  FUZZ_CHECK(out.format == in.format);
}

// A kept byte U+DC00 + byte, or any other half of a pair on its own.
bool HasLoneSurrogate(std::u16string_view t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool high = t[i] >= 0xD800 && t[i] <= 0xDBFF;
    const bool low = t[i] >= 0xDC00 && t[i] <= 0xDFFF;
    if (high && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF)
      ++i;
    else if (high || low)
      return true;
  }
  return false;
}

// The bytes of the piece by piece road, a line a piece.
std::string PieceBytes(kelvaro::PieceEncoder encoder, std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  for (std::u16string_view rest = text; !rest.empty();) {
    const std::size_t lf = rest.find(u'\n');
    lines.push_back(rest.substr(0, lf == rest.npos ? rest.size() : lf + 1));
    rest.remove_prefix(lines.back().size());
  }
  for (const std::u16string_view line : lines) encoder.measure(line);
  std::string body(encoder.measured(), '\0');
  char* end = body.data();
  for (const std::u16string_view line : lines) {
    FUZZ_CHECK(encoder.size(line) <= encoder.mostSize(line.size()));
    end = encoder.write(line, end);
  }
  FUZZ_CHECK(end == body.data() + body.size());
  return encoder.mark() + body;
}

// A save of the text in the format it came with reads back as the text, in
// the format the rule picks; the piece by piece road agrees.
void CheckSavedReadsBack(std::u16string_view text, const kelvaro::FileFormat& format) {
  const kelvaro::EncodedText saved = EncodeFileBytes(text, format);
  const kelvaro::LoadedText reread = DecodeFileBytes(saved.mark + saved.body);
  FUZZ_CHECK(reread.text == text);
  FUZZ_CHECK(reread.format.unicodeFile == saved.format.unicodeFile);
  const kelvaro::LocaleCodePages pages = kelvaro::CurrentCodePages();
  const bool utf8Possible = pages.charset == "UTF-8" && !HasLoneSurrogate(text);
  if (saved.format.unicodeFile) {
    // UTF-16 is the file's own, or the last resort.
    FUZZ_CHECK(format.unicodeFile ? saved.format == format
                                  : saved.format == kelvaro::FileFormat(true) && !utf8Possible);
  } else {
    FUZZ_CHECK(!format.unicodeFile);
    const std::string& own = format.codePage.empty() ? pages.charset : format.codePage;
    FUZZ_CHECK(saved.format.codePage == own || (saved.format.codePage == "UTF-8" && utf8Possible));
    // A signature only where the file had one or the text begins with U+FEFF.
    if (saved.format.utf8Signature)
      FUZZ_CHECK(saved.format.codePage == "UTF-8" && (format.utf8Signature || text.starts_with(u'\uFEFF')));
  }
  if (const auto encoder = kelvaro::PieceEncoder::forFormat(format)) {
    FUZZ_CHECK(PieceBytes(*encoder, text) == saved.mark + saved.body);
    kelvaro::PieceEncoder settled = *encoder;
    settled.measure(text);
    FUZZ_CHECK(settled.format() == saved.format);
  }
}

// In UTF-8 these bytes are U+2028, a break that loading makes CR LF.
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";

// The bytes with NULs dropped, every lone CR or LF and every U+2028 made
// CR LF, and no mark.
std::string Unchangeable(std::string_view bytes) {
  std::string b(bytes);
  std::erase(b, '\0');
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const char c = b[i];
    if (std::string_view(b).substr(i, 3) == kLineSeparator) {
      out += "\r\n";
      i += 2;
    } else if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < b.size() && b[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  if (StartsWithMark(out)) out.insert(0, 1, 'x');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::setlocale(LC_ALL, ""))
    std::fprintf(stderr, "textfile_roundtrip: the locale of the environment is missing; running under C\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const kelvaro::LoadedText in = DecodeFileBytes(bytes);
  FUZZ_CHECK(OnlyCrLfBreaks(in.text));
  FUZZ_CHECK(in.format.unicodeFile == StartsWithMark(bytes));
  FUZZ_CHECK(!(in.format.unicodeFile && in.format.utf8Signature));
  FUZZ_CHECK(in.format.unicodeFile == in.format.codePage.empty());

  const kelvaro::EncodedText out = EncodeFileBytes(in.text, in.format);

  // Cut into parts anywhere, down to a byte a part: the same text and bytes.
  for (unsigned parts : {2u, 3u, 8u}) {
    const kelvaro::TextThreads threads{parts,
                                       [](unsigned count, const std::function<void(unsigned)>& work) {
                                         for (unsigned p = count; p-- > 0;) work(p);
                                       },
                                       1};
    const kelvaro::LoadedText inParts = DecodeFileBytes(bytes, kelvaro::CurrentCodePages(), threads);
    FUZZ_CHECK(inParts.text == in.text);
    FUZZ_CHECK(inParts.format == in.format);
    const kelvaro::EncodedText outParts = EncodeFileBytes(in.text, in.format, threads);
    FUZZ_CHECK(outParts.mark == out.mark && outParts.body == out.body && outParts.format == out.format);
  }
  // Line by line, where the format allows it.
  if (const auto encoder = kelvaro::PieceEncoder::forFormat(in.format)) {
    FUZZ_CHECK(PieceBytes(*encoder, in.text) == out.mark + out.body);
    kelvaro::PieceEncoder settled = *encoder;
    settled.settle(kelvaro::TextSurvey(in.text));
    FUZZ_CHECK(settled.mark() == out.mark && settled.format() == out.format);
  }
  if (in.format.unicodeFile) {
    const std::u16string units = Units(std::string_view(bytes).substr(2), bytes[0] == '\xFE');
    FUZZ_CHECK(in.text == PlainLineBreaks(CutAtNul(units)));
    FUZZ_CHECK(out.mark == "\xFF\xFE");
    FUZZ_CHECK(out.body == LittleEndian(in.text));
  } else {
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      const std::u16string widened(bytes.begin(), bytes.end());
      FUZZ_CHECK(in.text == PlainLineBreaks(CutAtNul(widened)));
    }
  }

  const kelvaro::LoadedText again = DecodeFileBytes(out.mark + out.body);
  FUZZ_CHECK(again.text == in.text);
  // A kept byte just before a NUL that cut the file can read otherwise at
  // the end of the text; any other file keeps its format.
  if (in.format.unicodeFile || bytes.find('\0') == std::string::npos) {
    FUZZ_CHECK(out.format == in.format);
    FUZZ_CHECK(again.format == in.format);
  }

  // Typed characters that most code pages lack, the forms of Japanese
  // signs that converters disagree on, a character that windows-932 maps one
  // way only, and any units at all (kept bytes, lone surrogates), typed
  // after the text: each save reads back as the text saved, nothing becomes
  // "?", and where the format stays, the bytes already there stay.
  const std::u16string anyUnits = PlainLineBreaks(CutAtNul(Units(bytes, false)));
  for (const std::u16string& typed :
       {in.text + u"\u0142\U0001F600", in.text + u"\u301C\uFF5E\u2016\u2225\u00A3\uFFE0\u00AC\u2212\uF86F",
        in.text + anyUnits, anyUnits + in.text}) {
    CheckSavedReadsBack(typed, in.format);
    const kelvaro::EncodedText saved = EncodeFileBytes(typed, in.format);
    if (saved.format == out.format && typed.starts_with(in.text))
      FUZZ_CHECK(saved.body.substr(0, out.body.size()) == out.body);
  }
  CheckSavedReadsBack(anyUnits, kelvaro::FileFormat());

  if (!in.format.unicodeFile && bytes.find('\0') == std::string::npos &&
      bytes.find(kLineSeparator) == std::string::npos && OnlyCrLfBreaks(std::u16string(bytes.begin(), bytes.end()))) {
    CheckUnchanged8Bit(bytes);
  }
  CheckUnchanged8Bit(Unchangeable(bytes));

  // The other way: any text saved as UTF-16 loads as that text, line ends
  // made CR LF and cut at its first NUL.
  const std::u16string typed = Units(bytes, false);
  const kelvaro::FileFormat utf16{true, false};
  const kelvaro::EncodedText saved = EncodeFileBytes(typed, utf16);
  const kelvaro::LoadedText loaded = DecodeFileBytes(saved.mark + saved.body);
  FUZZ_CHECK(loaded.format == utf16);
  FUZZ_CHECK(loaded.text == PlainLineBreaks(CutAtNul(typed)));
  return 0;
}
