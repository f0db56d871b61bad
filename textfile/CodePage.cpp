// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "base/Utf8.h"

namespace kelvaro {
namespace {

// Windows' ANSI code page of each language: a locale's language with its
// territory ("zh_TW") first, then the language alone ("zh").
struct LegacyRow {
  std::string_view codePage;
  std::string_view languages;  // separated by blanks
};
constexpr LegacyRow kLegacyCodePages[] = {
    {"windows-1252", "C POSIX de en fr es it nl pt da sv nb nn no fi is ca eu gl ga"},
    {"windows-1250", "cs pl sk hu hr sl ro sq bs sr@latin"},
    {"windows-1251", "ru uk be bg sr mk"},
    {"windows-1253", "el"},
    {"windows-1254", "tr az"},
    {"windows-1255", "he"},
    {"windows-1256", "ar fa ur"},
    {"windows-1257", "lt lv et"},
    {"windows-1258", "vi"},
    {"windows-874", "th"},
    {"windows-932", "ja"},
    {"windows-936", "zh zh_CN zh_SG"},
    {"windows-949", "ko"},
    {"windows-950", "zh_TW zh_HK zh_MO"},
};
constexpr std::string_view kDefaultLegacyCodePage = "windows-1252";

// The character sets of Japanese 8-bit locales, as nl_langinfo names them,
// in ICU's tables nearest to the system's: ICU's own EUC-JP and Shift_JIS
// read the system's 〜 ‖ − as ～ ∥ －, and its EUC-JP writes some 280
// characters in NEC's codes, which the system does not read.
struct SystemTable {
  std::string_view charset;
  const char* converter;
};
constexpr SystemTable kSystemTables[] = {
    {"EUC-JP", "ibm-954_P101-2007"},
    {"SHIFT_JIS", "ibm-943_P130-1999"},
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

const char* SystemTableFor(std::string_view charset) {
  for (const SystemTable& row : kSystemTables)
    if (SameIgnoringCase(row.charset, charset)) return row.converter;
  return nullptr;
}

bool Lists(std::string_view languages, std::string_view key) {
  while (!languages.empty()) {
    const auto blank = languages.find(' ');
    if (languages.substr(0, blank) == key) return true;
    if (blank == std::string_view::npos) break;
    languages.remove_prefix(blank + 1);
  }
  return false;
}

std::string_view LegacyFor(std::string_view key) {
  for (const LegacyRow& row : kLegacyCodePages)
    if (Lists(row.languages, key)) return row.codePage;
  return {};
}

constexpr std::size_t kChunk = 1 << 15;
// Multi-byte input is converted in slices that end after a line feed, which
// is never part of a longer sequence in the code pages of any locale.
constexpr std::size_t kSlice = 1 << 16;
constexpr std::size_t kLongestSlice = 1 << 24;

bool IsEscape(char16_t c) { return c >= 0xDC00 && c <= 0xDCFF; }

// Each byte of an undecodable sequence becomes U+DC00 + byte.
void ToUnicodeKeepBytes(const void*, UConverterToUnicodeArgs* args, const char* codeUnits, int32_t length,
                        UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  std::array<UChar, 32> escaped{};
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    escaped[n++] = static_cast<UChar>(0xDC00 + static_cast<unsigned char>(codeUnits[i]));
    if (n == static_cast<int32_t>(escaped.size()) || i + 1 == length) {
      *err = U_ZERO_ERROR;
      ucnv_cbToUWriteUChars(args, escaped.data(), n, 0, err);
      if (U_FAILURE(*err)) return;
      n = 0;
    }
  }
  *err = U_ZERO_ERROR;
}

// U+DC00 + byte goes back to its byte; everything else unmappable is
// substituted, and a character the code page lacks is reported in *lost.
void FromUnicodeKeepBytes(const void* context, UConverterFromUnicodeArgs* args, const UChar* codeUnits, int32_t length,
                          UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason <= UCNV_IRREGULAR && length == 1 && IsEscape(codeUnits[0])) {
    const char byte = static_cast<char>(codeUnits[0] - 0xDC00);
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, &byte, 1, 0, err);
    return;
  }
  if (reason == UCNV_UNASSIGNED) *static_cast<bool*>(const_cast<void*>(context)) = true;
  UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, codePoint, reason, err);
}

void Check(UErrorCode err) {
  if (err == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (U_FAILURE(err)) throw std::runtime_error(u_errorName(err));
}

// What a single-byte code page decodes each byte to (the bytes that do not
// come back as themselves escaped), and that table read backwards.
struct SingleByteTables {
  std::array<char16_t, 256> decode;
  std::vector<int16_t> encode;  // -1: not in the table
};

// Built once per code page and process; the tables never change.
std::shared_ptr<const SingleByteTables> CachedTables(
    const std::string& canonical, const std::function<std::shared_ptr<const SingleByteTables>()>& build) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const SingleByteTables>> tables;
  const std::lock_guard lock(mutex);
  auto& entry = tables[canonical];
  if (!entry) entry = build();
  return entry;
}

// The characters that a multi-byte code page maps both ways: a bit for each
// unit of the BMP, and the set itself for the rest.
struct RoundTrips {
  RoundTrips() = default;
  ~RoundTrips() { uset_close(set); }
  RoundTrips(const RoundTrips&) = delete;
  RoundTrips& operator=(const RoundTrips&) = delete;
  bool has(char16_t unit) const { return (bmp[unit >> 6] >> (unit & 63)) & 1; }
  std::array<std::uint64_t, (1 << 16) / 64> bmp{};
  USet* set = nullptr;  // frozen: read by any thread
};

std::shared_ptr<const RoundTrips> BuildRoundTrips(const UConverter* cnv) {
  auto trips = std::make_shared<RoundTrips>();
  UErrorCode err = U_ZERO_ERROR;
  trips->set = uset_openEmpty();
  ucnv_getUnicodeSet(cnv, trips->set, UCNV_ROUNDTRIP_SET, &err);
  Check(err);
  uset_freeze(trips->set);
  for (int32_t i = 0, n = uset_getItemCount(trips->set); i < n; ++i) {
    UChar32 start = 0, end = -1;
    err = U_ZERO_ERROR;
    if (uset_getItem(trips->set, i, &start, &end, nullptr, 0, &err) != 0) continue;  // a string
    for (UChar32 c = start; c <= std::min<UChar32>(end, 0xFFFF); ++c)
      trips->bmp[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  return trips;
}

// Built once per code page and process, as the single-byte tables are.
std::shared_ptr<const RoundTrips> CachedRoundTrips(const UConverter* cnv) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const RoundTrips>> built;
  UErrorCode err = U_ZERO_ERROR;
  const char* canonical = ucnv_getName(cnv, &err);
  Check(err);
  const std::lock_guard lock(mutex);
  auto& entry = built[canonical];
  if (!entry) entry = BuildRoundTrips(cnv);
  return entry;
}

}  // namespace

std::string LegacyCodePage(std::string_view locale) {
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  const auto at = locale.find('@');
  const std::string_view territory = locale.substr(0, std::min(locale.find('.'), at));                      // "zh_TW"
  const std::string_view modifier = at == std::string_view::npos ? std::string_view() : locale.substr(at);  // "@latin"
  for (const std::string& key :
       {std::string(territory) + std::string(modifier), std::string(language) + std::string(modifier),
        std::string(territory), std::string(language)}) {
    const std::string_view found = LegacyFor(key);
    if (!found.empty()) return std::string(found);
  }
  return std::string(kDefaultLegacyCodePage);
}

struct CodePage::Converter {
  explicit Converter(const std::string& wanted) {
    UErrorCode err = U_ZERO_ERROR;
    if (const char* table = SystemTableFor(wanted)) cnv = ucnv_open(table, &err);
    if (U_FAILURE(err) || cnv == nullptr) {
      err = U_ZERO_ERROR;
      cnv = ucnv_open(wanted.c_str(), &err);
    }
    name = wanted;
    if (U_FAILURE(err) || cnv == nullptr) {
      err = U_ZERO_ERROR;
      name = kDefaultLegacyCodePage;
      cnv = ucnv_open(name.c_str(), &err);
    }
    if (U_FAILURE(err) || cnv == nullptr) throw std::runtime_error("No converter for " + wanted);
    // A question mark, as the system conversion writes, rather than an invisible SUB.
    ucnv_setSubstString(cnv, u"?", 1, &err);
    ucnv_setToUCallBack(cnv, ToUnicodeKeepBytes, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv, FromUnicodeKeepBytes, &lost, nullptr, nullptr, &err);
    if (U_FAILURE(err)) {
      ucnv_close(cnv);
      throw std::runtime_error("No converter for " + wanted);
    }
    if (ucnv_getMaxCharSize(cnv) == 1) {
      const char* canonical = ucnv_getName(cnv, &err);
      single = CachedTables(U_SUCCESS(err) ? canonical : name, [this] { return buildSingleByteTables(); });
    }
  }
  ~Converter() { ucnv_close(cnv); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The bytes that units encode to, exactly and without a "?".
  bool encodesTo(const UChar* units, std::size_t count, const char* bytes, std::size_t size) {
    std::array<char, 32> out;
    char* target = out.data();
    const UChar* source = units;
    UErrorCode err = U_ZERO_ERROR;
    lost = false;
    ucnv_resetFromUnicode(cnv);
    ucnv_fromUnicode(cnv, &target, out.data() + out.size(), &source, units + count, nullptr, true, &err);
    const bool same = U_SUCCESS(err) && !lost && static_cast<std::size_t>(target - out.data()) == size &&
                      std::memcmp(out.data(), bytes, size) == 0;
    lost = false;
    return same;
  }

  std::shared_ptr<const SingleByteTables> buildSingleByteTables() {
    auto tables = std::make_shared<SingleByteTables>();
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      std::array<UChar, 8> units;
      UChar* target = units.data();
      const char* source = &byte;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_resetToUnicode(cnv);
      ucnv_toUnicode(cnv, &target, units.data() + units.size(), &source, &byte + 1, nullptr, true, &err);
      const auto count = static_cast<std::size_t>(target - units.data());
      const bool exact = U_SUCCESS(err) && count == 1 && !IsEscape(units[0]) && encodesTo(units.data(), 1, &byte, 1);
      tables->decode[b] = exact ? units[0] : static_cast<char16_t>(0xDC00 + b);
    }
    ucnv_resetToUnicode(cnv);
    tables->encode.assign(1 << 16, -1);
    for (int b = 0; b < 256; ++b) tables->encode[0xDC00 + b] = static_cast<int16_t>(b);
    for (int b = 0; b < 256; ++b)
      if (!IsEscape(tables->decode[b])) tables->encode[tables->decode[b]] = static_cast<int16_t>(b);
    return tables;
  }

  // Whether the sequence of size bytes, decoded to units, round-trips;
  // remembered, as the same sequences recur all through a file.
  bool roundTrips(const char* bytes, std::size_t size, const UChar* units, std::size_t count) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    signed char* known = nullptr;
    if (size == 1) {
      known = &one[b[0]];
    } else if (size == 2) {
      if (two.empty()) two.assign(1 << 16, 0);
      known = &two[static_cast<std::size_t>(b[0] << 8 | b[1])];
    }
    if (known != nullptr && *known != 0) return *known > 0;
    std::uint64_t key = 0;
    if (size > 2 && size <= 4) {
      key = size;
      for (std::size_t i = 0; i < size; ++i) key = key << 8 | b[i];
      if (const auto it = longer.find(key); it != longer.end()) return it->second;
    }
    const bool same = encodesTo(units, count, bytes, size);
    if (known != nullptr)
      *known = same ? 1 : -1;
    else if (key != 0)
      longer.emplace(key, same);
    return same;
  }

  UConverter* cnv = nullptr;
  std::string name;
  bool lost = false;  // set by the from-Unicode callback
  std::shared_ptr<const SingleByteTables> single;
  std::shared_ptr<const RoundTrips> twoWay;  // made when first asked for
  // Round-trip answers: 0 not known yet, 1 yes, -1 no.
  std::array<signed char, 256> one{};
  std::vector<signed char> two;
  std::unordered_map<std::uint64_t, bool> longer;
  // Scratch for a slice of multi-byte input.
  std::vector<UChar> units;
  std::vector<int32_t> offsets;
};

CodePage::CodePage(const std::string& name) : converter_(std::make_unique<Converter>(name)) {
  name_ = converter_->name;
  UErrorCode err = U_ZERO_ERROR;
  const char* canonical = ucnv_getName(converter_->cnv, &err);
  utf8_ = U_SUCCESS(err) && std::string_view(canonical) == "UTF-8";
}

CodePage::~CodePage() = default;

const std::array<char16_t, 256>* CodePage::singleByteTable() const noexcept {
  return converter_->single ? &converter_->single->decode : nullptr;
}

void CodePage::decode(std::string_view bytes, const std::function<bool(std::u16string_view)>& sink) {
  Converter& c = *converter_;
  std::array<char16_t, kChunk> buffer;
  std::size_t filled = 0;
  const auto flush = [&] {
    const bool more = filled == 0 || sink(std::u16string_view(buffer.data(), filled));
    filled = 0;
    return more;
  };
  const auto put = [&](char16_t unit) {
    if (filled == buffer.size() && !flush()) return false;
    buffer[filled++] = unit;
    return true;
  };

  if (c.single) {
    const std::array<char16_t, 256>& table = c.single->decode;
    for (const char b : bytes)
      if (!put(table[static_cast<unsigned char>(b)])) return;
    flush();
    return;
  }

  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    // A line longer than kLongestSlice is cut where it must; a sequence cut
    // in two keeps its bytes.
    const char* sliceEnd = p + std::min(static_cast<std::size_t>(end - p), kLongestSlice);
    if (static_cast<std::size_t>(sliceEnd - p) > kSlice) {
      const void* lf = std::memchr(p + kSlice - 1, '\n', static_cast<std::size_t>(sliceEnd - p) - (kSlice - 1));
      if (lf != nullptr) sliceEnd = static_cast<const char*>(lf) + 1;
    }
    const auto sliceSize = static_cast<std::size_t>(sliceEnd - p);
    // Every code page of a locale gives at most one unit per byte; more only makes a second try.
    std::size_t capacity = sliceSize + 16;
    std::size_t produced = 0;
    for (;;) {
      c.units.resize(capacity);
      c.offsets.resize(capacity);
      UChar* target = c.units.data();
      const char* source = p;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_resetToUnicode(c.cnv);
      ucnv_toUnicode(c.cnv, &target, c.units.data() + capacity, &source, sliceEnd, c.offsets.data(), true, &err);
      if (err == U_BUFFER_OVERFLOW_ERROR) {
        capacity *= 2;
        continue;
      }
      Check(err);
      produced = static_cast<std::size_t>(target - c.units.data());
      break;
    }
    // Each run of units with one offset came from the bytes up to the next offset.
    std::size_t i = 0;
    while (i < produced) {
      const int32_t at = c.offsets[i];
      std::size_t j = i + 1;
      while (j < produced && c.offsets[j] == at) ++j;
      const int32_t next = j < produced ? c.offsets[j] : static_cast<int32_t>(sliceSize);
      // Units without a clear source (no converter of a locale gives them) stay as they are.
      const bool known = at >= 0 && next > at && static_cast<std::size_t>(next) <= sliceSize;
      const char* sequence = p + (known ? at : 0);
      const std::size_t size = known ? static_cast<std::size_t>(next - at) : 0;
      const bool keep = !known || IsEscape(c.units[i]) || c.roundTrips(sequence, size, c.units.data() + i, j - i);
      if (keep) {
        for (std::size_t k = i; k < j; ++k)
          if (!put(c.units[k])) return;
      } else {
        for (std::size_t k = 0; k < size; ++k)
          if (!put(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(sequence[k])))) return;
      }
      i = j;
    }
    p = sliceEnd;
  }
  flush();
}

bool CodePage::encode(std::u16string_view text, const std::function<void(std::string_view)>& sink) {
  Converter& c = *converter_;
  UConverter* cnv = c.cnv;
  ucnv_resetFromUnicode(cnv);
  c.lost = false;
  std::array<char, kChunk> buffer;
  if (c.single) {
    // The bytes of the table read backwards; anything else goes through ICU
    // one character at a time.
    const std::vector<int16_t>& reverse = c.single->encode;
    bool exact = true;
    std::size_t filled = 0;
    const auto put = [&](char byte) {
      if (filled == buffer.size()) {
        sink(std::string_view(buffer.data(), filled));
        filled = 0;
      }
      buffer[filled++] = byte;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int16_t b = reverse[text[i]];
      if (b >= 0) {
        put(static_cast<char>(b));
        continue;
      }
      const bool pair = utf8::PairAt(text, i);
      const std::size_t count = pair ? 2 : 1;
      std::array<char, 16> out;
      char* target = out.data();
      const UChar* source = text.data() + i;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_resetFromUnicode(cnv);
      ucnv_fromUnicode(cnv, &target, out.data() + out.size(), &source, source + count, nullptr, true, &err);
      Check(err);
      for (const char* o = out.data(); o < target; ++o) put(*o);
      exact = exact && !c.lost;
      c.lost = false;
      i += count - 1;
    }
    if (filled > 0) sink(std::string_view(buffer.data(), filled));
    return exact;
  }
  const UChar* source = text.data();
  const UChar* const sourceLimit = text.data() + text.size();
  for (;;) {
    char* target = buffer.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv, &target, buffer.data() + buffer.size(), &source, sourceLimit, nullptr, true, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR) Check(err);
    const auto produced = static_cast<std::size_t>(target - buffer.data());
    if (produced > 0) sink(std::string_view(buffer.data(), produced));
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
  }
  const bool exact = !c.lost;
  c.lost = false;
  return exact;
}

bool CodePage::carries(std::u16string_view text) {
  Converter& c = *converter_;
  if (c.single) {
    const SingleByteTables& tables = *c.single;
    for (const char16_t unit : text) {
      const int16_t b = tables.encode[unit];
      if (b < 0 || tables.decode[static_cast<unsigned char>(b)] != unit) return false;
    }
    return true;
  }
  std::string bytes;
  std::u16string back;
  const auto readsBack = [&](std::u16string_view part) {
    bytes.clear();
    encode(part, [&](std::string_view chunk) { bytes += chunk; });
    back.clear();
    decode(bytes, [&](std::u16string_view chunk) {
      back += chunk;
      return back.size() <= part.size();
    });
    return back == part;
  };
  // A stateful converter's bytes of a line depend on the lines before it.
  if (ucnv_getType(c.cnv) != UCNV_MBCS) return readsBack(text);
  if (!c.twoWay) c.twoWay = CachedRoundTrips(c.cnv);
  const RoundTrips& trips = *c.twoWay;
  // A line feed ends every sequence, so a line reads as it does in the
  // whole: only the lines with something outside the set are tried out,
  // many at a time.
  std::u16string doubtful;
  const auto tryOut = [&] {
    const bool same = readsBack(doubtful);
    doubtful.clear();
    return same;
  };
  std::size_t tried = 0;  // the text before it is known
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (trips.has(unit)) continue;
    const bool pair = utf8::PairAt(text, i);
    if (pair && uset_contains(trips.set, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00))) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (start > tried && text[start - 1] != u'\n') --start;
    const std::size_t lf = text.find(u'\n', i);
    const std::size_t end = lf == std::u16string_view::npos ? text.size() : lf + 1;
    doubtful += text.substr(start, end - start);
    if (doubtful.size() >= kChunk && !tryOut()) return false;
    tried = end;
    i = end - 1;
  }
  return doubtful.empty() || tryOut();
}

}  // namespace kelvaro
