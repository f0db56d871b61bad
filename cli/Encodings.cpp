// SPDX-License-Identifier: GPL-3.0-or-later
// ICU's alias table, read for names only: the conversions themselves are
// textfile's.
#include "cli/Encodings.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kelvaro::cli {
namespace {

// ICU's own name of the converter that name stands for, or nullptr.
const char* ConverterOf(const std::string& name) {
  if (name.empty()) return nullptr;  // ICU would give its default converter
  UErrorCode err = U_ZERO_ERROR;
  const char* converter = ucnv_getAlias(name.c_str(), 0, &err);
  return U_SUCCESS(err) ? converter : nullptr;
}

constexpr const char* kStandards[] = {"MIME", "IANA", "WINDOWS"};

// The name a converter is kept under: the first standard's name that leads
// back to it.
std::string KeptName(const char* converter) {
  for (const char* standard : kStandards) {
    UErrorCode err = U_ZERO_ERROR;
    const char* name = ucnv_getStandardName(converter, standard, &err);
    if (name == nullptr || U_FAILURE(err)) continue;
    const char* back = ConverterOf(name);
    if (back != nullptr && std::strcmp(back, converter) == 0) return name;
  }
  return converter;
}

NamedEncoding::Kind KindOf(const char* converter) {
  UErrorCode err = U_ZERO_ERROR;
  const std::unique_ptr<UConverter, void (*)(UConverter*)> cnv(ucnv_open(converter, &err), ucnv_close);
  if (U_FAILURE(err) || !cnv) return NamedEncoding::kUnknown;
  switch (ucnv_getType(cnv.get())) {
    // A line feed byte is a line feed and never part of a longer sequence,
    // and no state carries from one line to the next.
    case UCNV_SBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
    case UCNV_UTF8: return NamedEncoding::kEightBit;
    case UCNV_UTF16: return std::strcmp(converter, "UTF-16") == 0 ? NamedEncoding::kUtf16 : NamedEncoding::kUnsupported;
    default: return NamedEncoding::kUnsupported;
  }
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "IBM850" before "ibm-1006": case ignored, a run of digits by its value.
bool NaturalLess(std::string_view a, std::string_view b) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      std::string_view x = a.substr(i, ei - i), y = b.substr(j, ej - j);
      while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
      while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = ei;
      j = ej;
      continue;
    }
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[j]));
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  return a < b;  // the same but for case or leading zeros: still one order
}

}  // namespace

NamedEncoding FindEncoding(std::string_view asked) {
  const std::string name(asked);
  const char* converter = ConverterOf(name);
  if (converter == nullptr) return {NamedEncoding::kUnknown, name};
  const NamedEncoding::Kind kind = KindOf(converter);
  if (kind == NamedEncoding::kUnknown) return {kind, name};
  return {kind, KeptName(converter)};
}

bool SameEncoding(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const char* x = ConverterOf(std::string(a));
  const char* y = ConverterOf(std::string(b));
  return x != nullptr && y != nullptr && std::strcmp(x, y) == 0;
}

bool SameFormat(const FileFormat& a, const FileFormat& b) {
  return a.unicodeFile == b.unicodeFile && (a.unicodeFile || SameEncoding(a.codePage, b.codePage));
}

std::string EncodingList() {
  struct Line {
    std::string name;
    std::string text;
  };
  std::vector<Line> lines;
  const int32_t count = ucnv_countAvailable();
  for (int32_t i = 0; i < count; ++i) {
    const char* converter = ucnv_getAvailableName(i);
    if (converter == nullptr || KindOf(converter) <= NamedEncoding::kUnsupported) continue;
    Line line{KeptName(converter), {}};
    std::vector<std::string> names{line.name};
    const auto add = [&](const char* alias) {
      if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualIgnoringCase(n, alias); }))
        names.emplace_back(alias);
    };
    UErrorCode err = U_ZERO_ERROR;
    const std::uint16_t aliases = ucnv_countAliases(converter, &err);
    for (std::uint16_t a = 0; U_SUCCESS(err) && a < aliases; ++a)
      if (const char* alias = ucnv_getAlias(converter, a, &err); alias != nullptr && U_SUCCESS(err)) add(alias);
    for (const std::string& n : names) line.text += (line.text.empty() ? "" : " ") + n;
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return NaturalLess(a.name, b.name); });
  std::string out;
  for (const Line& line : lines) out += line.text + "\n";
  return out;
}

}  // namespace kelvaro::cli
