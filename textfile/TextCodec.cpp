// SPDX-License-Identifier: GPL-3.0-or-later
// The text-level core: bytes and a flag to text, text and a flag to bytes.
#include "textfile/TextCodec.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <optional>
#include <vector>

#include "base/LineBreaks.h"
#include "base/ThreadPool.h"
#include "base/Utf8.h"
#include "textfile/CodePage.h"
#include "textfile/FileFormat.h"
#include "textfile/TextFileIo.h"
#include "textfile/Utf8.h"

namespace kelvaro {
namespace {

struct CountUnits {
  std::size_t n = 0;
  void put(char16_t) { ++n; }
  void pair() { n += 2; }
};

struct WriteUnits {
  char16_t* p;
  void put(char16_t c) { *p++ = c; }
  void pair() {
    *p++ = u'\r';
    *p++ = u'\n';
  }
};

struct AppendUnits {
  std::u16string& text;
  void put(char16_t c) { text.push_back(c); }
  void pair() { text.append(u"\r\n", 2); }
};

// The text of units that come one for one from positions 0 .. n - 1 of the
// file (UTF-16 code units, bytes of a single-byte code page), up to the
// first unit 0, with every line end made CR LF. Each part is measured and
// then filled in its own place, so the text is allocated once at its exact
// size; parts are cut after a unit that is not CR, where the line-end rule
// keeps no state.
template <class UnitAt>
std::u16string UnitsWithLineBreaks(std::size_t n, const UnitAt& unitAt, const TextThreads& threads) {
  const unsigned parts = threads.partsFor(n);
  std::vector<std::size_t> cuts(parts + 1, n);
  cuts[0] = 0;
  for (unsigned k = 1; k < parts; ++k) {
    std::size_t at = std::max(cuts[k - 1], PartStart(n, parts, k));
    while (at > 0 && at < n && unitAt(at - 1) == u'\r') ++at;
    cuts[k] = at;
  }
  struct Part {
    std::size_t end = 0;    // the first unit 0, or the cut
    std::size_t units = 0;  // what the part gives
    bool nul = false;
  };
  std::vector<Part> measured(parts);
  threads.each(parts, [&](unsigned k) {
    CountUnits count;
    CrLfFilter<kLoadBreaks, CountUnits> filter(count);
    Part& part = measured[k];
    part.end = cuts[k + 1];
    for (std::size_t i = cuts[k]; i < cuts[k + 1]; ++i) {
      const char16_t c = unitAt(i);
      if (c == 0) {
        part.end = i;
        part.nul = true;
        break;
      }
      filter.put(c);
    }
    part.units = count.n;
  });
  // Nothing behind the first unit 0 counts.
  unsigned used = 0;
  std::vector<std::size_t> at(parts + 1, 0);
  while (used < parts) {
    at[used + 1] = at[used] + measured[used].units;
    if (measured[used++].nul) break;
  }
  std::u16string text = FreshString<std::u16string>(at[used], threads);
  threads.each(used, [&](unsigned k) {
    WriteUnits write{text.data() + at[k]};
    CrLfFilter<kLoadBreaks, WriteUnits> filter(write);
    for (std::size_t i = cuts[k]; i < measured[k].end; ++i) filter.put(unitAt(i));
  });
  return text;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian, const TextThreads& threads) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 2;
  const int hi = bigEndian ? 0 : 1;
  return UnitsWithLineBreaks(
      (bytes.size() - 2) / 2,
      [&](std::size_t i) { return static_cast<char16_t>(b[2 * i + hi] << 8 | b[2 * i + 1 - hi]); }, threads);
}

std::u16string DecodeWith(std::string_view bytes, CodePage& codePage, const TextThreads& threads) {
  if (const auto* table = codePage.singleByteTable()) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    return UnitsWithLineBreaks(
        bytes.size(), [&](std::size_t i) { return (*table)[b[i]]; }, threads);
  }
  // Line ends are made as the converter's pieces come. An LF byte, which
  // every such code page keeps as itself, is the most a break can grow by.
  std::u16string text;
  text.reserve(bytes.size() + static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
  AppendUnits append{text};
  CrLfFilter<kLoadBreaks, AppendUnits> filter(append);
  codePage.decode(bytes, [&](std::u16string_view chunk) {
    for (const char16_t c : chunk) {
      if (c == 0) return false;
      filter.put(c);
    }
    return true;
  });
  return text;
}

std::string_view BeforeNul(std::string_view bytes) {
  if (const void* nul = std::memchr(bytes.data(), 0, bytes.size()))
    return bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
  return bytes;
}

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

void WriteLittleEndian(std::u16string_view text, char* p) {
  for (char16_t c : text) {
    *p++ = static_cast<char>(c & 0xFF);
    *p++ = static_cast<char>(c >> 8);
  }
}

constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";
constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

}  // namespace

LocaleCodePages CodePagesOf(std::string_view locale, std::string_view codeset) {
  if (codeset.empty() || IsUtf8Name(codeset) || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" ||
      codeset == "US-ASCII")
    return {"UTF-8", LegacyCodePage(locale)};
  return {std::string(codeset), {}};
}

LocaleCodePages CurrentCodePages() {
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  const char* codeset = nl_langinfo(CODESET);
  return CodePagesOf(locale ? locale : "C", codeset ? codeset : "");
}

std::u16string ConvertLineBreaks(std::u16string_view text) { return WithCrLf<kLoadBreaks>(text); }

bool IsUtf8Name(std::string_view name) {
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

LoadedText DecodeFileBytes(std::string_view bytes) { return DecodeFileBytes(bytes, CurrentCodePages()); }

LoadedText DecodeFileBytes(std::string_view bytes, const LocaleCodePages& codePages, const TextThreads& threads) {
  LoadedText loaded;
  const bool little = StartsWith(bytes, kLittleEndianMark);
  if (little || StartsWith(bytes, kBigEndianMark)) {
    loaded.format.unicodeFile = true;
    loaded.text = DecodeUtf16(bytes, !little, threads);
    return loaded;
  }
  if (!IsUtf8Name(codePages.charset)) {
    CodePage page(codePages.charset);
    loaded.text = DecodeWith(bytes, page, threads);
    loaded.format.codePage = page.name();
    return loaded;
  }
  // The text ends at the first 00, so only the bytes before it must be UTF-8.
  std::string_view body = BeforeNul(bytes);
  const bool signature = StartsWith(body, kUtf8Signature);
  if (signature) body.remove_prefix(kUtf8Signature.size());
  std::optional<std::u16string> text =
      utf8::DecodeLines(body, codePages.legacy.empty() ? utf8::Undecodable::Keep : utf8::Undecodable::Stop, threads);
  if (text) {
    loaded.text = std::move(*text);
    loaded.format.utf8Signature = signature;
    loaded.format.codePage = "UTF-8";
    return loaded;
  }
  CodePage legacy(codePages.legacy);
  loaded.text = DecodeWith(bytes, legacy, threads);
  loaded.format.codePage = legacy.name();
  return loaded;
}

EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format) {
  return EncodeFileBytes(text, format, CurrentCodePages());
}

EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format, const TextThreads& threads) {
  return EncodeFileBytes(text, format, CurrentCodePages(), threads);
}

namespace {

// Whether the units hold a surrogate that is not half of a pair.
bool HasLoneSurrogate(std::u16string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Most texts hold no surrogate at all: eight units at a time.
    while (i + 8 <= n) {
      bool any = false;
      for (std::size_t k = 0; k < 8; ++k) any |= (text[i + k] & 0xF800) == 0xD800;
      if (any) break;
      i += 8;
    }
    const std::size_t end = std::min(n, i + 8);
    for (; i < end; ++i) {
      if ((text[i] & 0xF800) != 0xD800) continue;
      if (!utf8::IsHighSurrogate(text[i]) || i + 1 == n || !utf8::IsLowSurrogate(text[i + 1])) return true;
      ++i;  // the pair's low half; a pair may end past end
    }
  }
  return false;
}

bool StartsLikeUtf16(std::string_view mark, std::string_view body) {
  return mark.empty() && (StartsWith(body, kLittleEndianMark) || StartsWith(body, kBigEndianMark));
}

// Whether the bytes read back as the text, by the whole reading.
bool ReadsBack(const EncodedText& out, std::u16string_view text, const LocaleCodePages& codePages,
               const TextThreads& threads) {
  if (out.mark.empty()) return DecodeFileBytes(out.body, codePages, threads).text == text;
  return DecodeFileBytes(out.mark + out.body, codePages, threads).text == text;
}

EncodedText Utf16Bytes(std::u16string_view text, const FileFormat& format, const TextThreads& threads) {
  EncodedText out;
  out.format = format;
  out.mark = kLittleEndianMark;
  out.body = FreshString<std::string>(2 * text.size(), threads);
  const unsigned parts = threads.partsFor(text.size());
  threads.each(parts, [&](unsigned k) {
    const std::size_t begin = text.size() / parts * k;
    const std::size_t end = k + 1 == parts ? text.size() : text.size() / parts * (k + 1);
    WriteLittleEndian(text.substr(begin, end - begin), out.body.data() + 2 * begin);
  });
  return out;
}

EncodedText Utf8Bytes(std::u16string_view text, const std::string& name, bool signature, const TextThreads& threads) {
  EncodedText out;
  out.format = FileFormat(false, signature, name);
  if (signature) out.mark = kUtf8Signature;
  out.body = utf8::EncodeText(text, threads);
  return out;
}

// The text in UTF-8 when it is valid Unicode; nothing is written otherwise.
std::optional<EncodedText> ValidUtf8(std::u16string_view text, const std::string& name, bool signature,
                                     const TextThreads& threads) {
  std::optional<std::string> body = utf8::EncodeValidText(text, threads);
  if (!body) return std::nullopt;
  EncodedText out;
  out.format = FileFormat(false, signature, name);
  if (signature) out.mark = kUtf8Signature;
  out.body = std::move(*body);
  return out;
}

// The text in UTF-8, when the bytes read back as it.
std::optional<EncodedText> InUtf8(std::u16string_view text, const std::string& name, bool signature,
                                  const LocaleCodePages& codePages, const TextThreads& threads) {
  if (IsUtf8Name(codePages.charset)) {
    if (std::optional<EncodedText> out = ValidUtf8(text, name, signature, threads)) return out;
    // Kept bytes make another code page's file, or characters, where the
    // locale has a legacy code page; without one they stay kept bytes.
    if (!codePages.legacy.empty() || !utf8::KeptBytesReadBack(text)) return std::nullopt;
    EncodedText out = Utf8Bytes(text, name, signature, threads);
    if (StartsLikeUtf16(out.mark, out.body)) return std::nullopt;
    return out;
  }
  EncodedText out = Utf8Bytes(text, name, signature, threads);
  if (!ReadsBack(out, text, codePages, threads)) return std::nullopt;
  return out;
}

// The text in an 8-bit code page other than UTF-8, when the bytes read back as it.
std::optional<EncodedText> InCodePage(std::u16string_view text, CodePage& page, const LocaleCodePages& codePages,
                                      const TextThreads& threads) {
  if (!page.carries(text)) return std::nullopt;
  EncodedText out;
  out.format = FileFormat(false, false, page.name());
  if (page.singleByteTable()) {
    // What carries has passed, a single-byte code page writes a byte a unit.
    out.body.resize(text.size());
    char* p = out.body.data();
    page.encode(text, [&](std::string_view chunk) {
      std::memcpy(p, chunk.data(), chunk.size());
      p += chunk.size();
    });
  } else {
    // Two bytes a unit hold most texts of these code pages; the room not
    // written to is never touched.
    out.body.reserve(2 * text.size());
    page.encode(text, [&](std::string_view chunk) { out.body += chunk; });
  }
  if (StartsLikeUtf16(out.mark, out.body)) return std::nullopt;
  // Read in the very code page, the bytes give the text; a reading in
  // another, or as UTF-8 where they happen to be valid, is tried out.
  const bool readsUtf8 = IsUtf8Name(codePages.charset);
  const bool samePage = page.name() == (readsUtf8 ? codePages.legacy : codePages.charset);
  if ((!samePage || (readsUtf8 && utf8::IsWellFormed(out.body))) && !ReadsBack(out, text, codePages, threads))
    return std::nullopt;
  return out;
}

}  // namespace

EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format, const LocaleCodePages& codePages,
                            const TextThreads& threads) {
  if (format.unicodeFile) return Utf16Bytes(text, format, threads);
  // A U+FEFF first would read as the signature without one before it.
  const bool startsWithMark = !text.empty() && text.front() == u'\uFEFF';
  CodePage page(format.codePage.empty() ? codePages.charset : format.codePage);
  if (page.isUtf8()) {
    if (std::optional<EncodedText> out =
            InUtf8(text, page.name(), format.utf8Signature || startsWithMark, codePages, threads))
      return std::move(*out);
    // What UTF-8 cannot give back here, only UTF-16 can.
  } else {
    if (std::optional<EncodedText> out = InCodePage(text, page, codePages, threads)) return std::move(*out);
    if (IsUtf8Name(codePages.charset))
      if (std::optional<EncodedText> out = ValidUtf8(text, "UTF-8", startsWithMark, threads)) return std::move(*out);
  }
  return Utf16Bytes(text, FileFormat(true), threads);
}

std::string CodePageBytes(std::u16string_view text, const FileFormat& format) {
  CodePage page(format.codePage.empty() ? CurrentCodePages().charset : format.codePage);
  if (page.isUtf8()) return utf8::EncodeText(text);
  std::string bytes;
  page.encode(text, [&](std::string_view chunk) { bytes += chunk; });
  return bytes;
}

TextSurvey::TextSurvey(std::u16string_view text, const TextThreads& threads) : TextSurvey(text, text, threads) {}

TextSurvey::TextSurvey(std::u16string_view lines, std::u16string_view start, const TextThreads& threads)
    : startsWithMark_(!start.empty() && start.front() == u'\uFEFF') {
  const unsigned parts = threads.partsFor(lines.size());
  const std::vector<std::size_t> cuts = utf8::CutsOutsidePairs(lines, parts);
  // One flag a part, each written by its own thread.
  std::vector<char> lone(parts, 0);
  threads.each(parts, [&](unsigned k) {
    if (HasLoneSurrogate(lines.substr(cuts[k], cuts[k + 1] - cuts[k]))) lone[k] = 1;
  });
  lone_ = std::find(lone.begin(), lone.end(), 1) != lone.end();
}

std::optional<PieceEncoder> PieceEncoder::forFormat(const FileFormat& format) {
  return forFormat(format, CurrentCodePages());
}

std::optional<PieceEncoder> PieceEncoder::forFormat(const FileFormat& format, const LocaleCodePages& codePages) {
  PieceEncoder encoder;
  encoder.format_ = format;
  if (format.unicodeFile) {
    encoder.utf16_ = true;
    encoder.mark_ = kLittleEndianMark;
    return encoder;
  }
  // Where EncodeFileBytes decides from a TextSurvey alone.
  const CodePage page(format.codePage.empty() ? codePages.charset : format.codePage);
  if (!page.isUtf8() || !IsUtf8Name(codePages.charset) || codePages.legacy.empty()) return std::nullopt;
  encoder.format_.codePage = page.name();
  if (format.utf8Signature) encoder.mark_ = kUtf8Signature;
  return encoder;
}

void PieceEncoder::measure(std::u16string_view piece) {
  const bool first = units_ == 0 && !piece.empty();
  units_ += piece.size();
  if (utf16_) return;
  // A pair cut between two pieces counts as two lone surrogates, as each
  // piece's own bytes would have them.
  bool lone = false;
  utf8Bytes_ += utf8::EncodedSize<utf8::kFileBytes>(piece, &lone);
  settle(!lone, first && piece.front() == u'\uFEFF');
}

void PieceEncoder::settle(const TextSurvey& survey) { settle(survey.validUnicode(), survey.startsWithMark()); }

void PieceEncoder::settle(bool validUnicode, bool startsWithMark) {
  if (utf16_) return;
  if (!validUnicode) {
    utf16_ = true;
    mark_ = kLittleEndianMark;
    format_ = FileFormat(true);
  } else if (startsWithMark) {
    mark_ = kUtf8Signature;
    format_.utf8Signature = true;
  }
}

std::size_t PieceEncoder::size(std::u16string_view piece) const {
  return utf16_ ? 2 * piece.size() : utf8::EncodedSize<utf8::kFileBytes>(piece);
}

char* PieceEncoder::write(std::u16string_view piece, char* out) const {
  if (!utf16_) return utf8::EncodeInto<utf8::kFileBytes>(piece, out);
  WriteLittleEndian(piece, out);
  return out + 2 * piece.size();
}

std::string FileNameToBytes(std::u16string_view fileName) {
  std::string bytes(utf8::EncodedSize<utf8::kNameBytes>(fileName), '\0');
  utf8::EncodeInto<utf8::kNameBytes>(fileName, bytes.data());
  return bytes;
}

std::u16string FileNameFromBytes(std::string_view bytes) {
  std::u16string name(bytes.size(), u'\0');
  const char16_t* end = utf8::DecodeInto<utf8::Sequences::WellFormed>(bytes.data(), bytes.size(), name.data());
  name.resize(static_cast<std::size_t>(end - name.data()));
  return name;
}

}  // namespace kelvaro
