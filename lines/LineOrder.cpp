// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/LineOrder.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <clocale>
#include <cstring>

namespace kelvaro {
namespace {

// Leaves -2 free to mean that there is no collator.
int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0; }

std::u16string WithoutMarks(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (!IsWordSortMark(c)) out.push_back(c);
  }
  return out;
}

bool HasMarks(std::u16string_view s) { return std::any_of(s.begin(), s.end(), IsWordSortMark); }

int Collate(const UCollator* c, std::u16string_view a, std::u16string_view b) {
  return Sign(ucol_strcoll(c, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size())));
}

}  // namespace

std::string IcuCollationLocale(std::string_view posixName) {
  // Cuts at whichever mark comes first, so "de_DE@euro" also gives "de_DE"; with neither mark,
  // npos keeps the whole name.
  std::string_view name = posixName.substr(0, posixName.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::string();
  return std::string(name);
}

std::string CurrentCollationLocale() {
  // A null second argument only queries the locale. A later setlocale call may overwrite the
  // returned buffer, so the name is copied into a string at once.
  const char* name = std::setlocale(LC_COLLATE, nullptr);
  return IcuCollationLocale(name == nullptr ? "" : name);
}

LineLocale::LineLocale(std::string_view name) : name_(IcuCollationLocale(name)) {
  UErrorCode status = U_ZERO_ERROR;
  collator_ = ucol_open(name_.c_str(), &status);
  // Warnings are not failures: when ICU falls back to a parent locale or the root, the collator is
  // kept.
  if (U_FAILURE(status)) {
    if (collator_ != nullptr) ucol_close(collator_);
    collator_ = nullptr;
  } else {
    ucol_setStrength(collator_, UCOL_SECONDARY);
  }
}

LineLocale::~LineLocale() {
  if (collator_ != nullptr) ucol_close(collator_);
}

int CompareLines(std::u16string_view first, std::u16string_view second, const LineLocale& locale) {
  const UCollator* c = locale.collator();
  if (c == nullptr) return -2;
  // Without marks the first pass would compare the very same text, so the two copies are saved.
  // "co-op" against "cooper" is decided here as "coop" before "cooper"; against "coop" it ties and
  // goes on to the full comparison.
  if (HasMarks(first) || HasMarks(second)) {
    const int r = Collate(c, WithoutMarks(first), WithoutMarks(second));
    if (r != 0) return r;
  }
  return Collate(c, first, second);
}

int CompareLinesTotally(std::u16string_view first, std::u16string_view second, const LineLocale& locale) {
  // Without a collator the code units alone still order every line.
  const int r = locale.collator() != nullptr ? CompareLines(first, second, locale) : 0;
  if (r != 0) return r;
  const int units = first.compare(second);
  // compare may return any positive or negative number; this reduces it to -1, 0 or +1.
  return (units > 0) - (units < 0);
}

}  // namespace kelvaro
