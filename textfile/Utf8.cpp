// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/LineBreaks.h"
#include "base/ThreadPool.h"
#include "base/Utf8.h"

namespace kelvaro::utf8 {
namespace {

// What a file's line ends are.
constexpr BreakSet kBreaks = kLoadBreaks;
// Bytes from here to 0x7F never end a line.
constexpr unsigned kPlainFrom = static_cast<unsigned>(std::bit_width(kBreaks.controls));

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kBelowControls = 0x0101010101010101ULL * kPlainFrom;

// True when none of the 8 bytes is a non-ASCII byte or a byte below
// kPlainFrom (CR, LF and a few other controls); false can also mean "look
// closer".
bool PlainAscii(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return ((w | (w - kBelowControls)) & kHighBits) == 0;
}

// The text of n bytes with every line end made CR LF, written from out;
// the end of what was written, or null at the first byte that starts no
// sequence when undecodable is Stop. Every choice looks only at the bytes up
// to the next LF, which is why the bytes can be cut after any LF.
char16_t* DecodeInto(const unsigned char* p, std::size_t n, char16_t* out, Undecodable undecodable) {
  std::size_t i = 0;
  const auto crlf = [&] {
    *out++ = u'\r';
    *out++ = u'\n';
  };
  while (i < n) {
    while (i + 8 <= n && PlainAscii(p + i)) {
      for (int k = 0; k < 8; ++k) out[k] = p[i + k];
      out += 8;
      i += 8;
    }
    while (i < n && p[i] >= kPlainFrom && p[i] < 0x80) *out++ = p[i++];
    if (i == n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      if (c == '\r') {
        crlf();
        if (i < n && p[i] == '\n') ++i;
      } else if (IsControlBreak<kBreaks>(c)) {
        crlf();
      } else {
        *out++ = c;
      }
      continue;
    }
    // One character of two or more bytes, or one undecodable byte.
    char32_t cp = 0;
    const std::size_t len = SequenceAt<Sequences::WellFormed>(p + i, n - i, cp);
    if (len == 0) {
      if (undecodable == Undecodable::Stop) return nullptr;
      *out++ = static_cast<char16_t>(0xDC00 + c);
      ++i;
      continue;
    }
    i += len;
    if (IsBreak<kBreaks>(cp))
      crlf();
    else
      out = PutUtf16(cp, out);
  }
  return out;
}

// The CR LF pairs of n bytes: the line ends that keep their size.
std::size_t CrLfPairs(const unsigned char* p, std::size_t n) {
  std::size_t pairs = 0;
  for (std::size_t i = 1; i < n; ++i) pairs += (p[i - 1] == '\r') & (p[i] == '\n');
  return pairs;
}

// What n bytes give when they are valid UTF-8: a unit per byte that is no
// trail byte, one more for a four-byte sequence, for a lone control break
// and for U+2028 (each becomes CR LF). For bytes that are not valid it is no
// less than what DecodeInto writes before it stops.
std::size_t UnitsIfValid(const unsigned char* p, std::size_t n) {
  static_assert(!kBreaks.nextLine && !kBreaks.paragraphSeparator, "only U+2028 is counted");
  std::size_t trail = 0, four = 0, controls = 0, separators = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    trail += (b & 0xC0) == 0x80;
    four += b >= 0xF0;
    controls += IsControlBreak<kBreaks>(b);
  }
  if constexpr (kBreaks.lineSeparator) {
    for (std::size_t i = 2; i < n; ++i) separators += (p[i - 2] == 0xE2) & (p[i - 1] == 0x80) & (p[i] == 0xA8);
  }
  return n - trail + four + controls - 2 * CrLfPairs(p, n) + separators;
}

std::optional<std::u16string> DecodeAll(const unsigned char* p, std::size_t n, Undecodable undecodable) {
  // No UTF-8 sequence gives more code units than it has bytes, so the bytes
  // and the line ends that grow give a bound that is exact for ASCII.
  std::size_t controls = 0;
  for (std::size_t i = 0; i < n; ++i) controls += IsControlBreak<kBreaks>(p[i]);
  // A lone control break grows by one unit; a CR LF pair keeps its size.
  std::u16string text(n + controls - 2 * CrLfPairs(p, n), u'\0');
  const char16_t* end = DecodeInto(p, n, text.data(), undecodable);
  if (end == nullptr) return std::nullopt;
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

}  // namespace

std::vector<std::size_t> CutsAfterLineFeeds(std::string_view bytes, unsigned parts) {
  std::vector<std::size_t> cuts(parts + 1, bytes.size());
  cuts[0] = 0;
  for (unsigned k = 1; k < parts; ++k) {
    std::size_t at = std::max(cuts[k - 1], PartStart(bytes.size(), parts, k));
    if (at > 0 && at < bytes.size() && bytes[at - 1] != '\n') {
      const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
      at = lf == nullptr ? bytes.size() : static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1;
    }
    cuts[k] = at;
  }
  return cuts;
}

std::optional<std::u16string> DecodeLines(std::string_view bytes, Undecodable undecodable, const TextThreads& threads) {
  const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned parts = threads.partsFor(bytes.size());
  if (parts <= 1) return DecodeAll(p, bytes.size(), undecodable);
  // Each part between two cuts is measured, then decoded into its own place.
  const std::vector<std::size_t> cuts = CutsAfterLineFeeds(bytes, parts);
  std::vector<std::size_t> at(parts + 1, 0);
  threads.each(parts, [&](unsigned k) { at[k + 1] = UnitsIfValid(p + cuts[k], cuts[k + 1] - cuts[k]); });
  for (unsigned k = 0; k < parts; ++k) at[k + 1] += at[k];
  std::u16string text = FreshString<std::u16string>(at[parts], threads);
  // 1: decoded as measured; 0: a byte that starts no sequence.
  std::vector<signed char> result(parts, 1);
  threads.each(parts, [&](unsigned k) {
    const char16_t* end = DecodeInto(p + cuts[k], cuts[k + 1] - cuts[k], text.data() + at[k], Undecodable::Stop);
    result[k] = static_cast<signed char>(end == nullptr ? 0 : end == text.data() + at[k + 1] ? 1 : -1);
  });
  const bool undecodableSeen = std::find(result.begin(), result.end(), 0) != result.end();
  if (undecodableSeen && undecodable == Undecodable::Stop) return std::nullopt;
  if (undecodableSeen || std::find(result.begin(), result.end(), -1) != result.end())
    return DecodeAll(p, bytes.size(), undecodable);  // kept bytes change the measure
  return text;
}

std::vector<std::size_t> CutsOutsidePairs(std::u16string_view text, unsigned parts) {
  std::vector<std::size_t> cuts(parts + 1, text.size());
  cuts[0] = 0;
  for (unsigned k = 1; k < parts; ++k) {
    std::size_t at = std::max(cuts[k - 1], PartStart(text.size(), parts, k));
    // The only cut that changes the bytes splits a high and a low surrogate.
    if (at > 0 && at < text.size() && IsHighSurrogate(text[at - 1]) && IsLowSurrogate(text[at])) ++at;
    cuts[k] = at;
  }
  return cuts;
}

namespace {

std::optional<std::string> Encode(std::u16string_view text, const TextThreads& threads, bool validOnly) {
  const unsigned parts = threads.partsFor(text.size());
  const std::vector<std::size_t> cuts = CutsOutsidePairs(text, parts);
  std::vector<std::size_t> at(parts + 1, 0);
  std::vector<char> lone(parts, 0);  // a flag a part, each set by its own thread
  threads.each(parts, [&](unsigned k) {
    bool found = false;
    at[k + 1] = EncodedSize<kFileBytes>(text.substr(cuts[k], cuts[k + 1] - cuts[k]), validOnly ? &found : nullptr);
    if (found) lone[k] = 1;
  });
  if (std::find(lone.begin(), lone.end(), 1) != lone.end()) return std::nullopt;
  for (unsigned k = 0; k < parts; ++k) at[k + 1] += at[k];
  std::string bytes = FreshString<std::string>(at[parts], threads);
  threads.each(parts, [&](unsigned k) {
    EncodeInto<kFileBytes>(text.substr(cuts[k], cuts[k + 1] - cuts[k]), bytes.data() + at[k]);
  });
  return bytes;
}

}  // namespace

std::string EncodeText(std::u16string_view text, const TextThreads& threads) {
  return std::move(*Encode(text, threads, false));
}

std::optional<std::string> EncodeValidText(std::u16string_view text, const TextThreads& threads) {
  return Encode(text, threads, true);
}

bool IsWellFormed(std::string_view bytes) {
  const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, sizeof w);
      if (w & kHighBits) break;
      i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    if (i == n) break;
    char32_t cp = 0;
    const std::size_t len = SequenceAt<Sequences::WellFormed>(p + i, n - i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool KeptBytesReadBack(std::u16string_view text) {
  std::vector<unsigned char> run;
  const auto runReadsBack = [&run] {
    // A sequence of kept bytes can only start and end inside their run: the
    // bytes of a character or an ASCII byte next to it are no trail bytes.
    for (std::size_t k = 0; k < run.size(); ++k) {
      char32_t cp = 0;
      if (SequenceAt<Sequences::WellFormed>(run.data() + k, run.size() - k, cp) != 0) return false;
    }
    run.clear();
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      run.push_back(static_cast<unsigned char>(c - 0xDC00));
      continue;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      return false;  // U+FFFD, or an ASCII byte
    }
    if (!runReadsBack()) return false;
  }
  return runReadsBack();
}

}  // namespace kelvaro::utf8
