// SPDX-License-Identifier: GPL-3.0-or-later
// The report as one JSON object.
#include <unicode/utf16.h>

#include <cstdio>
#include <span>
#include <string>

#include "cli/Report.h"
#include "cli/ReportForm.h"
#include "textfile/TextFileIo.h"

namespace kelvaro::cli {
namespace {

using detail::AppendUtf8;

// Takes UTF-16 and returns a quoted JSON string in UTF-8; ill-formed UTF-16 is accepted too.
std::string JsonString(std::u16string_view line) {
  std::string out = "\"";
  for (std::size_t i = 0; i < line.size();) {
    const char16_t u = line[i];
    if (u == '"' || u == '\\') {
      out += '\\';
      out += static_cast<char>(u);
      ++i;
    } else if (u < 0x20 || U16_IS_SURROGATE(u)) {
      if (U16_IS_LEAD(u) && i + 1 < line.size() && U16_IS_TRAIL(line[i + 1])) {
        AppendUtf8(out, U16_GET_SUPPLEMENTARY(u, line[i + 1]));
        i += 2;
        continue;
      }
      char text[8];
      std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(u));
      out += text;
      ++i;
    } else {
      if (u < 0x80)
        out += static_cast<char>(u);
      else
        AppendUtf8(out, u);
      ++i;
    }
  }
  return out + "\"";
}

// Indexed by LookAlikeKind, so the order must match that enum.
constexpr const char* kJsonNames[kLookAlikeKinds] = {"normalization", "white_space", "invisible", "case"};

}  // namespace

// The result must be the one the report was made from, because the groups hold indexes into it.
std::string ReportJson(const Report& report, std::span<const std::u16string_view> result) {
  // The removed count is an unsigned difference, 4 read and 3 written giving 1, so linesRead must
  // not be below linesWritten.
  std::string out = "{\"lines_read\":" + std::to_string(report.linesRead) +
                    ",\"lines_written\":" + std::to_string(report.linesWritten) +
                    ",\"exact_copies_removed\":" + std::to_string(report.linesRead - report.linesWritten) +
                    ",\"exact_copies_kept\":" + std::to_string(report.copiesKept) + ",\"look_alike\":{";
  for (int k = 0; k < kLookAlikeKinds; ++k) {
    const LookAlikes& kind = report.kinds[k];
    if (k > 0) out += ',';
    out += '"';
    out += kJsonNames[k];
    // The group count covers all groups found, while examples holds just those MakeReport listed:
    // 10 groups with the default limit show 3. A kind without groups still appears, with 0 and an
    // empty array.
    out += "\":{\"groups\":" + std::to_string(kind.groups) + ",\"examples\":[";
    for (std::size_t g = 0; g < kind.examples.size(); ++g) {
      const LookAlikeGroup& group = kind.examples[g];
      if (g > 0) out += ',';
      out += "{\"lines\":" + std::to_string(group.lines.size()) + ",\"first\":[";
      // Every line of the group is written; kExampleLines does not apply here.
      for (std::size_t m = 0; m < group.lines.size(); ++m) {
        if (m > 0) out += ',';
        out +=
            "{\"line\":" + std::to_string(group.lines[m] + 1) + ",\"text\":" + JsonString(result[group.lines[m]]) + "}";
      }
      out += "]}";
    }
    out += "]}";
  }
  out += "},\"inputs\":[";
  for (std::size_t i = 0; i < report.inputs.size(); ++i) {
    if (i > 0) out += ',';
    // A name that is not UTF-8 keeps its bytes as \udcXX.
    out += "{\"name\":" + JsonString(FileNameFromBytes(report.inputs[i].name)) +
           ",\"encoding\":" + JsonString(FileNameFromBytes(report.inputs[i].encoding)) + "}";
  }
  return out + "]}\n";
}

}  // namespace kelvaro::cli
