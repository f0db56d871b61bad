// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LookAlike.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace kelvaro::cli::detail {
namespace {

// What one pass over a line tells every kind: the highest code unit and
// whether there is an ASCII capital.
struct Scan {
  char16_t highest = 0;
  bool asciiUpper = false;
};

Scan ScanLine(std::u16string_view line) {
  char16_t highest = 0;
  bool upper = false;
  for (const char16_t u : line) {
    highest = std::max(highest, u);
    upper |= static_cast<char16_t>(u - u'A') < 26;
  }
  return {highest, upper};
}

// The key of a line for one kind: false when the key is the line itself;
// otherwise the key is appended to pool.

bool NormalizationKey(std::u16string_view line, std::u16string& pool, const UNormalizer2* nfc) {
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<int32_t>(line.size());
  if (unorm2_quickCheck(nfc, line.data(), length, &status) == UNORM_YES || U_FAILURE(status)) return false;
  // NFC makes a text at most three times as long.
  const std::size_t start = pool.size();
  pool.resize(start + line.size() * 3 + 4);
  status = U_ZERO_ERROR;
  const int32_t n = unorm2_normalize(nfc, line.data(), length, pool.data() + start,
                                     static_cast<int32_t>(pool.size() - start), &status);
  if (U_FAILURE(status) || std::u16string_view(pool).substr(start, static_cast<std::size_t>(n)) == line) {
    pool.resize(start);
    return false;
  }
  pool.resize(start + static_cast<std::size_t>(n));
  return true;
}

bool WhiteSpaceKey(std::u16string_view line, std::u16string& pool) {
  const auto space = [](char16_t c) { return u_isUWhiteSpace(c) != 0; };  // all of them are in the BMP
  if (line.empty() || (!space(line.front()) && !space(line.back()))) return false;
  std::size_t from = 0, to = line.size();
  while (from < to && space(line[from])) ++from;
  while (to > from && space(line[to - 1])) --to;
  pool.append(line.substr(from, to - from));
  return true;
}

}  // namespace

bool IsInvisible(UChar32 c) { return c >= 0xAD && u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT); }

namespace {

bool InvisibleKey(std::u16string_view line, std::u16string& pool) {
  bool any = false;
  const std::size_t start = pool.size();
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t at = i;
    UChar32 c;
    U16_NEXT(line.data(), i, line.size(), c);
    if (IsInvisible(c))
      any = true;
    else
      pool.append(line.substr(at, i - at));
  }
  if (!any) pool.resize(start);
  return any;
}

bool CaseKey(std::u16string_view line, std::u16string& pool, bool ascii) {
  // Simple case folding keeps every code point in its plane, so the key has
  // the line's length and is written in place.
  const std::size_t start = pool.size();
  pool.resize(start + line.size());
  char16_t* out = pool.data() + start;
  if (ascii) {
    for (const char16_t u : line) *out++ = u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u;
    return true;
  }
  bool changed = false;
  for (std::size_t i = 0; i < line.size();) {
    const char16_t u = line[i];
    if (u < 0x80) {
      const bool isUpper = u >= u'A' && u <= u'Z';
      changed |= isUpper;
      *out++ = isUpper ? static_cast<char16_t>(u + 32) : u;
      ++i;
      continue;
    }
    UChar32 c;
    U16_NEXT(line.data(), i, line.size(), c);
    UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (U_IS_BMP(folded) != U_IS_BMP(c)) folded = c;  // never so in Unicode; kept safe all the same
    changed |= folded != c;
    if (U_IS_BMP(folded)) {
      *out++ = static_cast<char16_t>(folded);
    } else {
      *out++ = static_cast<char16_t>(U16_LEAD(folded));
      *out++ = static_cast<char16_t>(U16_TRAIL(folded));
    }
  }
  if (!changed) pool.resize(start);
  return changed;
}

}  // namespace

void MakeKeys(std::span<const std::u16string_view> lines, Part& part, const UNormalizer2* nfc) {
  // Many lines have a case key, never longer than the line: room for all of
  // them at once spares the copies of a growing pool.
  std::size_t units = 0;
  for (std::size_t i = part.from; i < part.to; ++i) units += lines[i].size();
  part.pools[kCase].reserve(units);
  for (std::size_t i = part.from; i < part.to; ++i) {
    const std::u16string_view line = lines[i];
    const Scan scan = ScanLine(line);
    const auto add = [&](int kind, auto&& keyOf) {
      std::u16string& pool = part.pools[kind];
      const std::size_t before = pool.size();
      if (keyOf(pool))
        part.specials[kind].push_back(
            {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(pool.size() - before), before, nullptr, 0});
    };
    // Nothing below U+0300 changes under NFC, nor is invisible below U+00AD;
    // a line of ASCII without capitals folds to itself.
    if (scan.highest >= 0x300 && nfc != nullptr)
      add(kNormalization, [&](std::u16string& pool) { return NormalizationKey(line, pool, nfc); });
    add(kWhiteSpace, [&](std::u16string& pool) { return WhiteSpaceKey(line, pool); });
    if (scan.highest >= 0xAD) add(kInvisible, [&](std::u16string& pool) { return InvisibleKey(line, pool); });
    if (scan.highest >= 0x80 || scan.asciiUpper)
      add(kCase, [&](std::u16string& pool) { return CaseKey(line, pool, scan.highest < 0x80); });
  }
  for (int kind = 0; kind < kLookAlikeKinds; ++kind) {
    for (Special& s : part.specials[kind]) {
      s.key = part.pools[kind].data() + s.offset;
      s.hash = HashOf(s.keyView());
    }
  }
}

}  // namespace kelvaro::cli::detail
