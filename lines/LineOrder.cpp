#include "lines/LineOrder.h"

#include <unicode/ucnv.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <vector>

namespace kelvaro {
namespace {

// Default 8-bit code page of a language, as the 9x family knew it.
std::string CodePageOf(std::string_view locale) {
  const std::string_view language = locale.substr(0, locale.find_first_of("_-"));
  struct Entry {
    const char* page;
    const char* languages;  // space-separated
  };
  static constexpr Entry kTable[] = {
      {"windows-1250", " cs pl hu sk sl hr ro sq bs "},
      {"windows-1251", " ru uk be bg mk sr kk ky tt mn "},
      {"windows-1253", " el "},
      {"windows-1254", " tr az uz "},
      {"windows-1255", " he yi "},
      {"windows-1256", " ar fa ur "},
      {"windows-1257", " et lv lt "},
      {"windows-1258", " vi "},
      {"windows-874", " th "},
      {"windows-932", " ja "},
      {"windows-949", " ko "},
  };
  if (language == "zh") {
    const bool traditional = locale.find("TW") != std::string_view::npos ||
                             locale.find("HK") != std::string_view::npos ||
                             locale.find("MO") != std::string_view::npos ||
                             locale.find("Hant") != std::string_view::npos;
    return traditional ? "windows-950" : "windows-936";
  }
  if (!language.empty()) {
    for (const Entry& e : kTable) {
      const std::string_view list = e.languages;
      for (std::size_t at = list.find(language); at != std::string_view::npos;
           at = list.find(language, at + 1)) {
        if (at > 0 && at + language.size() < list.size() && list[at - 1] == ' ' &&
            list[at + language.size()] == ' ')
          return e.page;
      }
    }
  }
  return "windows-1252";
}

int Sign(UCollationResult r) {
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::u16string WithoutMarks(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (!IsWordSortMark(c)) out.push_back(c);
  }
  return out;
}

bool HasMarks(std::u16string_view s) {
  return std::any_of(s.begin(), s.end(), IsWordSortMark);
}

int Collate(const UCollator* c, std::u16string_view a, std::u16string_view b) {
  return Sign(ucol_strcoll(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                           static_cast<int32_t>(b.size())));
}

// Through the code page and back: what the 9x family compared is the text
// the 8-bit buffer holds. A line whose bytes do not fit its buffer (a
// double-byte code page) converts to nothing and compares as empty.
std::u16string ThroughCodePage(std::u16string_view line, UConverter* cnv) {
  if (line.empty() || cnv == nullptr) return std::u16string();
  std::vector<char> bytes(line.size());
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(cnv);
  const int32_t n = ucnv_fromUChars(cnv, bytes.data(), static_cast<int32_t>(bytes.size()),
                                    line.data(), static_cast<int32_t>(line.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::u16string();
  std::u16string back(static_cast<std::size_t>(n) * 2 + 1, u'\0');
  status = U_ZERO_ERROR;
  ucnv_resetToUnicode(cnv);
  const int32_t m = ucnv_toUChars(cnv, back.data(), static_cast<int32_t>(back.size()),
                                  bytes.data(), n, &status);
  if (U_FAILURE(status)) return std::u16string();
  back.resize(static_cast<std::size_t>(m));
  return back;
}

}  // namespace

std::string IcuCollationLocale(std::string_view posixName) {
  std::string_view name = posixName.substr(0, posixName.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::string();
  return std::string(name);
}

std::string CurrentCollationLocale() {
  const char* name = std::setlocale(LC_COLLATE, nullptr);
  return IcuCollationLocale(name == nullptr ? "" : name);
}

LineLocale::LineLocale(std::string_view name)
    : name_(IcuCollationLocale(name)), codePage_(CodePageOf(name_)) {
  UErrorCode status = U_ZERO_ERROR;
  collator_ = ucol_open(name_.c_str(), &status);
  if (U_FAILURE(status)) {
    if (collator_ != nullptr) ucol_close(collator_);
    collator_ = nullptr;
  } else {
    ucol_setStrength(collator_, UCOL_SECONDARY);
  }
  status = U_ZERO_ERROR;
  converter_ = ucnv_open(codePage_.c_str(), &status);
  if (U_FAILURE(status)) {
    if (converter_ != nullptr) ucnv_close(converter_);
    converter_ = nullptr;
  } else {
    // The 9x family put '?' for a character its code page lacks.
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(converter_, "?", 1, &status);
  }
}

LineLocale::~LineLocale() {
  if (collator_ != nullptr) ucol_close(collator_);
  if (converter_ != nullptr) ucnv_close(converter_);
}

std::uint32_t PlatformId() { return kPlatformNT; }

LineComparison LineComparisonFor(std::uint32_t platformId) {
  return (platformId & 2u) != 0 ? &CompareLinesNT : &CompareLines9x;
}

int CompareLinesNT(std::u16string_view first, std::u16string_view second,
                   const LineLocale& locale) {
  const UCollator* c = locale.collator();
  if (c == nullptr) return -2;
  if (HasMarks(first) || HasMarks(second)) {
    const int r = Collate(c, WithoutMarks(first), WithoutMarks(second));
    if (r != 0) return r;
  }
  return Collate(c, first, second);
}

int CompareLines9x(std::u16string_view first, std::u16string_view second,
                   const LineLocale& locale) {
  if (locale.converter() == nullptr) return -2;
  return CompareLinesNT(ThroughCodePage(first, locale.converter()),
                        ThroughCodePage(second, locale.converter()), locale);
}

LineComparison ProgramLineComparison() {
  static const LineComparison chosen = LineComparisonFor(PlatformId());
  return chosen;
}

}  // namespace kelvaro
