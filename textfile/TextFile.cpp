// The text-level core: bytes and a flag to text, text and a flag to bytes.
#include "textfile/TextFile.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <optional>

#include "textfile/CodePage.h"
#include "textfile/Utf8.h"

namespace kelvaro {
namespace {

// Every line end becomes CR LF as the units stream past; no lookahead needed.
template <class Out>
class LineBreaks {
 public:
  // Keeps a reference to the sink, so the sink must outlive the filter. One filter serves one pass
  // over one text, since afterCr_ carries over between units.
  explicit LineBreaks(Out& out) : out_(out) {}
  void put(char16_t c) {
    if (c == u'\n') {
      if (!afterCr_) out_.pair();
      afterCr_ = false;
      return;
    }
    // A CR writes its pair at once and sets the flag, so an LF right after it adds nothing: CR LF
    // LF gives two line ends, and LF CR also gives two. U+2028 becomes a line end too but leaves
    // the flag clear, so an LF after it counts separately.
    afterCr_ = c == u'\r';
    if (afterCr_ || c == u'\u2028')
      out_.pair();
    else
      out_.put(c);
  }

 private:
  Out& out_;
  bool afterCr_ = false;
};

struct CountUnits {
  std::size_t n = 0;
  void put(char16_t) { ++n; }
  void pair() { n += 2; }
};

// Has the same put and pair as CountUnits but does no bounds check. The counting pass must have
// sized the buffer for exactly the units written here.
struct WriteUnits {
  char16_t* p;
  void put(char16_t c) { *p++ = c; }
  void pair() {
    *p++ = u'\r';
    *p++ = u'\n';
  }
};

// Runs feed twice, once to measure and once to fill, so the text is
// allocated once at its exact size.
template <class Feed>
std::u16string WithLineBreaks(const Feed& feed) {
  CountUnits count;
  {
    LineBreaks<CountUnits> filter(count);
    feed(filter);
  }
  std::u16string text(count.n, u'\0');
  WriteUnits write{text.data()};
  {
    LineBreaks<WriteUnits> filter(write);
    feed(filter);
  }
  return text;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  // Skips the two-byte mark. The caller has matched that mark, so at least two bytes are present
  // and the subtraction below cannot wrap.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 2;
  // An odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 units.
  const std::size_t units = (bytes.size() - 2) / 2;
  // Offset of the high byte within a pair. Little-endian 41 00 has hi = 1, so the unit is b[1] <<
  // 8 | b[0] = 0x0041.
  const int hi = bigEndian ? 0 : 1;
  // Only a pair with both bytes zero ends the text, as ordinary UTF-16 letters often contain one
  // zero byte. Finding the end first lets both passes share it.
  std::size_t end = 0;
  while (end < units && (b[2 * end] | b[2 * end + 1]) != 0) ++end;
  return WithLineBreaks([&](auto& filter) {
    for (std::size_t i = 0; i < end; ++i)
      filter.put(static_cast<char16_t>(b[2 * i + hi] << 8 | b[2 * i + 1 - hi]));
  });
}

std::u16string DecodeWith(std::string_view bytes, CodePage& codePage) {
  if (const auto* table = codePage.singleByteTable()) {
    return WithLineBreaks([&](auto& filter) {
      for (const char b : bytes) {
        const char16_t c = (*table)[static_cast<unsigned char>(b)];
        // Leaves the feed, not DecodeWith, so the counting and the writing pass stop at the same
        // byte.
        if (c == 0) return;
        filter.put(c);
      }
    });
  }
  // Converted once; the line ends are then made in the units.
  std::u16string units;
  units.reserve(bytes.size());
  codePage.decode(bytes, [&](std::u16string_view chunk) {
    // Without a NUL, nul is npos and substr takes the whole chunk. With one, the units before it
    // are kept and the callback returns false.
    const auto nul = chunk.find(u'\0');
    units.append(chunk.substr(0, nul));
    return nul == std::u16string_view::npos;
  });
  return ConvertLineBreaks(units);
}

std::string_view BeforeNul(std::string_view bytes) {
  if (const void* nul = std::memchr(bytes.data(), 0, bytes.size()))
    return bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
  return bytes;
}

bool IsUtf8Name(std::string_view name) {
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  // substr clamps to the length available, so input shorter than the prefix compares unequal.
  return bytes.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";
constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

}  // namespace

LocaleCodePages CodePagesOf(std::string_view locale, std::string_view codeset) {
  // An ASCII character set, or none reported, is treated as UTF-8 with a legacy fallback. Any
  // other character set gets no fallback.
  if (codeset.empty() || IsUtf8Name(codeset) || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" ||
      codeset == "US-ASCII")
    return {"UTF-8", LegacyCodePage(locale)};
  return {std::string(codeset), {}};
}

LocaleCodePages CurrentCodePages() {
  // A null argument only queries the locale. Until the program calls setlocale itself, the answer
  // is "C".
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  const char* codeset = nl_langinfo(CODESET);
  return CodePagesOf(locale ? locale : "C", codeset ? codeset : "");
}

std::u16string ConvertLineBreaks(std::u16string_view text) {
  return WithLineBreaks([&](auto& filter) {
    for (char16_t c : text) filter.put(c);
  });
}

LoadedText DecodeFileBytes(std::string_view bytes) { return DecodeFileBytes(bytes, CurrentCodePages()); }

LoadedText DecodeFileBytes(std::string_view bytes, const LocaleCodePages& codePages) {
  LoadedText loaded;
  // The UTF-16 marks are tested before the locale is consulted, so they win under every character
  // set.
  const bool little = StartsWith(bytes, kLittleEndianMark);
  if (little || StartsWith(bytes, kBigEndianMark)) {
    loaded.format.unicodeFile = true;
    loaded.text = DecodeUtf16(bytes, !little);
    return loaded;
  }
  if (!IsUtf8Name(codePages.charset)) {
    CodePage page(codePages.charset);
    loaded.text = DecodeWith(bytes, page);
    loaded.format.codePage = page.name();
    return loaded;
  }
  // The text ends at the first 00, so only the bytes before it must be UTF-8.
  std::string_view body = BeforeNul(bytes);
  const bool signature = StartsWith(body, kUtf8Signature);
  if (signature) body.remove_prefix(kUtf8Signature.size());
  // With a legacy page to fall back on, one undecodable byte abandons the UTF-8 reading. Without
  // one, such bytes are kept and the file stays UTF-8.
  std::optional<std::u16string> text = utf8::DecodeLines(
      body, codePages.legacy.empty() ? utf8::Undecodable::Keep : utf8::Undecodable::Stop);
  if (text) {
    loaded.text = std::move(*text);
    loaded.format.utf8Signature = signature;
    loaded.format.codePage = "UTF-8";
    return loaded;
  }
  CodePage legacy(codePages.legacy);
  // Starts again from the full bytes, not body, so a leading EF BB BF is decoded here as ordinary
  // characters.
  loaded.text = DecodeWith(bytes, legacy);
  loaded.format.codePage = legacy.name();
  return loaded;
}

EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format) {
  return EncodeFileBytes(text, format, CurrentCodePages());
}

EncodedText EncodeFileBytes(std::u16string_view text, const FileFormat& format,
                            const LocaleCodePages& codePages) {
  EncodedText out;
  out.format = format;
  // FileFormat has no field for byte order, so text read from a big-endian file also goes out
  // little-endian.
  if (format.unicodeFile) {
    out.mark = kLittleEndianMark;
    out.body.resize(2 * text.size());
    char* p = out.body.data();
    for (char16_t c : text) {
      *p++ = static_cast<char>(c & 0xFF);
      *p++ = static_cast<char>(c >> 8);
    }
    return out;
  }
  CodePage page(format.codePage.empty() ? codePages.charset : format.codePage);
  // Records the page actually used, so a format that named none comes back with a name for later
  // saves.
  out.format.codePage = page.name();
  if (page.isUtf8()) {
    if (format.utf8Signature) out.mark = kUtf8Signature;
    out.body = utf8::EncodeText(text);
    return out;
  }
  out.format.utf8Signature = false;
  // The first pass only adds up chunk sizes and learns whether the page holds every character. The
  // second pass copies into a body of exactly that size.
  std::size_t n = 0;
  const bool exact = page.encode(text, [&](std::string_view chunk) { n += chunk.size(); });
  // Nothing may become "?" that the locale's own character set can hold.
  if (!exact && page.name() != codePages.charset && !codePages.charset.empty())
    return EncodeFileBytes(text, FileFormat(false, false, codePages.charset), codePages);
  out.body.resize(n);
  char* p = out.body.data();
  page.encode(text, [&](std::string_view chunk) {
    std::memcpy(p, chunk.data(), chunk.size());
    p += chunk.size();
  });
  return out;
}

std::string FileNameToBytes(std::u16string_view fileName) {
  std::string bytes;
  // Exact for ASCII names; other characters need more bytes and the string grows.
  bytes.reserve(fileName.size());
  utf8::Encode(fileName, [&](char b) { bytes += b; });
  return bytes;
}

std::u16string FileNameFromBytes(std::string_view bytes) {
  std::u16string name;
  name.reserve(bytes.size());
  utf8::Decode(bytes, [&](char16_t c) {
    name += c;
    return true;
  });
  return name;
}

std::string SystemErrorText(int code) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that need not point into buffer, so the text is taken
  // from the return value.
  std::string text = strerror_r(code, buffer, sizeof buffer);
  while (!text.empty()) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, fall
    // below 0x20 and be trimmed off. Only trailing spaces, full stops and control characters go.
    const auto c = static_cast<unsigned char>(text.back());
    if (c != ' ' && c != '.' && c >= 0x20 && c != 0x7F) break;
    text.pop_back();
  }
  return text;
}

}  // namespace kelvaro
