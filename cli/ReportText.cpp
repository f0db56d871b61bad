// SPDX-License-Identifier: GPL-3.0-or-later
// The report as text for a terminal.
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstdio>
#include <span>
#include <string>

#include "cli/LookAlike.h"
#include "cli/Quote.h"
#include "cli/Report.h"
#include "cli/ReportForm.h"
#include "cli/Translate.h"

namespace kelvaro::cli {
namespace {

using detail::kExampleLines;

// %04X pads to at least four digits but never cuts, so U+00A0 gives "<U+00A0>" and U+1F600 gives
// "<U+1F600>". The longest form, "<U+10FFFF>", fits the buffer.
std::string CodePoint(UChar32 c) {
  char text[16];
  std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(c));
  return text;
}

// A line in quotes, every character that does not show (or, for the
// normalization kind, a combining mark) as <U+XXXX>, a byte that decoded to
// nothing as <xNN>.
std::string Shown(std::u16string_view line, LookAlikeKind kind, bool utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < line.size();) {
    UChar32 c;
    // Moves i on by one unit, or by two for a surrogate pair, which is why the loop has no step of
    // its own. An unpaired surrogate comes back as itself, and the branches below rely on that.
    U16_NEXT(line.data(), i, line.size(), c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      char text[8];
      // A unit in this range is unpaired here, so 0xDC82 shows as "<x82>". This branch must stay
      // ahead of the surrogate test, which would print it as "<U+DC82>".
      std::snprintf(text, sizeof text, "<x%02X>", static_cast<unsigned>(c - 0xDC00));
      out += text;
    } else if (!utf8 || U_IS_SURROGATE(c) || u_iscntrl(c) || detail::IsInvisible(c) || u_charType(c) == U_FORMAT_CHAR ||
               (u_isUWhiteSpace(c) && c != ' ') || (kind == kNormalization && u_getCombiningClass(c) != 0)) {
      // Without a UTF-8 terminal, everything outside printable ASCII ends up here. So do tabs and
      // other control characters in either case.
      out += CodePoint(c);
    } else {
      detail::AppendUtf8(out, c);
    }
  }
  return out + "\"";
}

// Indexed by the same number as report.kinds and LookAlikeKind, so the three must keep one order.
// The texts stay English here because the array is constant; ReportText translates them when it
// prints.
constexpr const char* kTitles[kLookAlikeKinds] = {
    TrLater("equal after Unicode normalization (NFC)"),
    TrLater("differ only by white space at either end"),
    TrLater("differ only by invisible characters"),
    TrLater("differ only in case"),
};

}  // namespace

// The line numbers in report index result directly and without a check, so result must be the very
// lines the report was made from.
std::string ReportText(const Report& report, std::span<const std::u16string_view> result, bool utf8, bool allLines) {
  const std::size_t shownLines = allLines ? SIZE_MAX : kExampleLines;
  std::string out;
  const auto line = [&](const std::string& text) { out += text + "\n"; };
  line("kelvaro-sort: " + std::string(Tr("report")));
  for (const ReportInput& input : report.inputs)
    line("  " + Format(Tr("%s: read as %s"), {QuoteFileName(input.name), input.encoding}));
  line("  " + Format(Tr("lines read:           %s"), {std::to_string(report.linesRead)}));
  line("  " + Format(Tr("lines written:        %s"), {std::to_string(report.linesWritten)}));
  line("  " + Format(Tr("exact copies removed: %s"), {std::to_string(report.linesRead - report.linesWritten)}));
  line("  " + Format(Tr("exact copies kept:    %s"), {std::to_string(report.copiesKept)}));
  line("  " + std::string(Tr("lines that look alike but are not exact copies (all kept):")));
  // Kinds without a group are printed too, with a count of 0.
  for (int k = 0; k < kLookAlikeKinds; ++k) {
    const LookAlikes& kind = report.kinds[k];
    // The count comes from kind.groups, not from the number of examples, since the report may hold
    // fewer examples than groups.
    line("    " + std::string(Tr(kTitles[k])) + ": " +
         Format(TrPlural("%s group", "%s groups", kind.groups), {std::to_string(kind.groups)}));
    for (const LookAlikeGroup& group : kind.examples) {
      std::string text = "      ";
      for (std::size_t m = 0; m < group.lines.size() && m < shownLines; ++m) {
        if (m > 0) text += ", ";
        text += Format(Tr("line %s"), {std::to_string(group.lines[m] + 1)}) + " " +
                Shown(result[group.lines[m]], static_cast<LookAlikeKind>(k), utf8);
      }
      // With five lines and a limit of three this adds ", and 2 others". With allLines the limit
      // is SIZE_MAX, so nothing is left over.
      if (group.lines.size() > shownLines)
        text += Format(TrPlural(", and %s other", ", and %s others", group.lines.size() - shownLines),
                       {std::to_string(group.lines.size() - shownLines)});
      line(text);
    }
  }
  return out;
}

}  // namespace kelvaro::cli
