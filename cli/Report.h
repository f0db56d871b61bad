// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report after a sort: how many lines came in and went out, how many
// exact copies the result still holds, and the groups of lines in the
// result that look alike without being exact copies, so that the sort kept
// all of them.
//
//   std::vector<std::u16string_view> out = {u"apple", u"Apple", u"pear"};
//   Report r = MakeReport(out, 4);   // 4 read, 3 written, 1 copy removed
//   r.kinds[kCase].groups == 1;      // lines 1 and 2 differ only in case
//   MakeReport({u"a", u"A", u"a"}, 3, true).copiesKept == 1;  // line 3; the
//                                    // case group is lines 1 and 2 alone
//   r.inputs = {{"words.txt", "windows-1252"}};  // "words.txt: read as windows-1252"
//   ReportText(r, out, true);        // the summary for a UTF-8 terminal
//   ReportJson(r, out);              // the same as one JSON object
//
// The kinds: equal after Unicode normalization (NFC); differing only by
// white space at either end; only by invisible characters (the default
// ignorable code points: U+00AD, U+200B, U+200D, U+FEFF, ...); only in case
// (simple case folding). Each kind is a key on its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::cli {

enum LookAlikeKind { kNormalization, kWhiteSpace, kInvisible, kCase, kLookAlikeKinds };

struct LookAlikeGroup {
  std::vector<std::size_t> lines;  // indexes into the result, ascending
};

struct LookAlikes {
  std::size_t groups = 0;
  std::vector<LookAlikeGroup> examples;  // the first shown, by their first line
};

struct ReportInput {
  std::string name;      // as messages name it: "standard input" for "-"
  std::string encoding;  // what its text was read in
};

struct Report {
  std::size_t linesRead = 0;
  std::size_t linesWritten = 0;
  std::size_t copiesKept = 0;  // lines that are exact copies of an earlier one
  std::array<LookAlikes, kLookAlikeKinds> kinds;
  std::vector<ReportInput> inputs;  // the caller's to fill
};

inline constexpr std::size_t kExampleGroups = 3;

inline constexpr std::size_t kAllGroups = SIZE_MAX;

// With copiesPossible, the result may hold a line twice (the window's
// order): the copies are counted, and each group shows a text once. Each
// kind lists its first shownGroups groups (kAllGroups: every one).
Report MakeReport(std::span<const std::u16string_view> result, std::size_t linesRead, bool copiesPossible = false,
                  std::size_t shownGroups = kExampleGroups);

// Line numbers count from 1. Without utf8, characters outside ASCII are
// shown as <U+XXXX>. Each listed group shows its first few lines, or with
// allLines every one; the JSON form shows every line.
std::string ReportText(const Report& report, std::span<const std::u16string_view> result, bool utf8,
                       bool allLines = false);
std::string ReportJson(const Report& report, std::span<const std::u16string_view> result);

}  // namespace kelvaro::cli
