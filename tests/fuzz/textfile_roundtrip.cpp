// SPDX-License-Identifier: GPL-3.0-or-later
// File bytes to text and back. For any bytes:
//  - the text holds no NUL and only CR LF breaks, and the format says UTF-16
//    exactly when the bytes begin with FF FE or FE FF;
//  - a UTF-16 file gives the code units after the mark, cut at the first NUL,
//    with their line ends made CR LF, and is written back as FF FE + LE;
//  - decode -> encode -> decode gives the same text and format;
//  - an 8-bit file that loading does not change (no NUL, CR LF breaks only)
//    is written back byte for byte, in the code page it was read in;
//  - a typed character that this code page lacks is written in the locale's
//    character set rather than as "?" on a UTF-8 or ASCII locale.
// The code pages are those of the environment's locale (run it under
// de_DE.UTF-8, C, and the UTF-8 and 8-bit locales of scripts/fuzz).

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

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

// A byte kept as U+DC00 + byte.
bool HasKeptByte(std::u16string_view t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool low = t[i] >= 0xDC00 && t[i] <= 0xDFFF;
    const bool afterHigh = i > 0 && t[i - 1] >= 0xD800 && t[i - 1] <= 0xDBFF;
    if (low && !afterHigh) return true;
  }
  return false;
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
    FUZZ_CHECK(encoder->mark() == out.mark);
    FUZZ_CHECK(encoder->format() == out.format);
    std::string body;
    std::u16string_view rest = in.text;
    while (!rest.empty()) {
      const std::size_t lf = rest.find(u'\n');
      const std::u16string_view line = rest.substr(0, lf == rest.npos ? rest.size() : lf + 1);
      std::string piece(encoder->size(line), '\0');
      FUZZ_CHECK(encoder->write(line, piece.data()) == piece.data() + piece.size());
      body += piece;
      rest.remove_prefix(line.size());
    }
    FUZZ_CHECK(body == out.body);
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

  FUZZ_CHECK(out.format == in.format);
  const kelvaro::LoadedText again = DecodeFileBytes(out.mark + out.body);
  FUZZ_CHECK(again.text == in.text);
  FUZZ_CHECK(again.format == in.format);

  // Typed characters that most code pages lack: nothing becomes "?" where
  // the locale can hold it, and the bytes already there stay.
  if (!in.format.unicodeFile) {
    const std::u16string typed = in.text + u"\u0142\U0001F600";
    const kelvaro::EncodedText saved = EncodeFileBytes(typed, in.format);
    FUZZ_CHECK(saved.format.unicodeFile == false);
    if (saved.format.codePage == in.format.codePage) FUZZ_CHECK(saved.body.substr(0, out.body.size()) == out.body);
    if (kelvaro::CurrentCodePages().charset == "UTF-8" && !HasKeptByte(in.text)) {
      const kelvaro::LoadedText reread = DecodeFileBytes(saved.mark + saved.body);
      FUZZ_CHECK(reread.text == typed);
    }
  }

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
