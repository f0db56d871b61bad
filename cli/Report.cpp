#include "cli/Report.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "textfile/Utf8.h"

namespace kelvaro::cli {
namespace {

constexpr std::size_t kExampleLines = 5;

// The key of a line for one kind (keyOf below): false when the key is the
// line itself; otherwise the key is appended to pool.

bool NormalizationKey(std::u16string_view line, std::u16string& pool, const UNormalizer2* nfc) {
  // Nothing below U+0300 changes under NFC.
  if (std::all_of(line.begin(), line.end(), [](char16_t c) { return c < 0x300; })) return false;
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<int32_t>(line.size());
  if (unorm2_quickCheck(nfc, line.data(), length, &status) == UNORM_YES || U_FAILURE(status)) return false;
  std::u16string normal(line.size() * 3 + 4, u'\0');
  status = U_ZERO_ERROR;
  const int32_t n = unorm2_normalize(nfc, line.data(), length, normal.data(), static_cast<int32_t>(normal.size()),
                                     &status);
  if (U_FAILURE(status)) return false;
  normal.resize(static_cast<std::size_t>(n));
  if (normal == line) return false;
  pool += normal;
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

bool IsInvisible(UChar32 c) {
  return c >= 0xAD && u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool InvisibleKey(std::u16string_view line, std::u16string& pool) {
  if (std::all_of(line.begin(), line.end(), [](char16_t c) { return c < 0xAD; })) return false;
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

bool CaseKey(std::u16string_view line, std::u16string& pool) {
  // Most lines are plain ASCII: lower case alone means no key of their own.
  bool ascii = true, upper = false;
  for (const char16_t u : line) {
    ascii &= u < 0x80;
    upper |= u >= u'A' && u <= u'Z';
  }
  if (ascii && !upper) return false;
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

// Runs work(part) for part in [0, parts), on threads where it can.
template <class Work>
void InParts(unsigned parts, const Work& work) {
  std::vector<std::thread> workers;
  std::vector<std::exception_ptr> errors(parts);
  const auto run = [&](unsigned part) {
    try {
      work(part);
    } catch (...) {
      errors[part] = std::current_exception();
    }
  };
  for (unsigned part = 1; part < parts; ++part) {
    try {
      workers.emplace_back(run, part);
    } catch (const std::system_error&) {
      run(part);
    }
  }
  run(0);
  for (std::thread& w : workers) w.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

// Groups the lines whose keys are equal; a group needs two different texts.
// The keys and their hashes are made in parts, one thread each.
template <class KeyOf>
LookAlikes Group(const std::vector<std::u16string_view>& lines, const KeyOf& keyOf, unsigned parts) {
  struct Special {
    std::uint32_t line;
    std::uint32_t part;
    std::size_t offset, length;
  };
  std::vector<std::u16string> pools(parts);
  std::vector<std::vector<Special>> partSpecials(parts);
  // The hash of every line's key: of the special key, or of the line itself.
  std::vector<std::size_t> hashes(lines.size());
  const std::hash<std::u16string_view> hash;
  const std::size_t per = (lines.size() + parts - 1) / parts;
  InParts(parts, [&](unsigned part) {
    const std::size_t from = std::min(lines.size(), part * per), to = std::min(lines.size(), from + per);
    std::u16string& pool = pools[part];
    std::size_t units = 0;
    for (std::size_t i = from; i < to; ++i) units += lines[i].size();
    pool.reserve(units + units / 2);  // a key may grow: NFC, case folding
    for (std::size_t i = from; i < to; ++i) {
      const std::size_t before = pool.size();
      if (keyOf(lines[i], pool)) {
        partSpecials[part].push_back({static_cast<std::uint32_t>(i), part, before, pool.size() - before});
        hashes[i] = hash(std::u16string_view(pool).substr(before));
      } else {
        hashes[i] = hash(lines[i]);
      }
    }
  });
  std::vector<Special> specials;
  for (const auto& part : partSpecials) specials.insert(specials.end(), part.begin(), part.end());
  LookAlikes result;
  if (specials.empty()) return result;
  const auto keyAt = [&](const Special& s) {
    return std::u16string_view(pools[s.part]).substr(s.offset, s.length);
  };

  // A flat table of the special keys; each key's first special stands for
  // it. An entry holds 32 bits of the hash and the special's index + 1, so
  // that most probes never look at the key. The probes miss the cache, so
  // each slot is fetched ahead of its use.
  std::size_t capacity = 16;
  while (capacity < specials.size() * 2) capacity *= 2;
  const std::size_t mask = capacity - 1;
  std::vector<std::uint64_t> table(capacity, 0);
  constexpr std::size_t kAhead = 16;
  const auto tagOf = [](std::size_t h) { return static_cast<std::uint64_t>(h >> 32 | 1) << 32; };
  const auto probe = [&](std::u16string_view key, std::size_t h) -> std::uint64_t& {
    const std::uint64_t tag = tagOf(h);
    for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
      std::uint64_t& entry = table[slot];
      if (entry == 0 || ((entry & ~0xFFFFFFFFull) == tag && keyAt(specials[(entry & 0xFFFFFFFFu) - 1]) == key))
        return entry;
    }
  };
  // (representative special, line) for every line that shares a key.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> members;
  std::vector<std::uint32_t> count(specials.size(), 0);
  std::vector<std::uint32_t> representative(specials.size());
  for (std::uint32_t s = 0; s < specials.size(); ++s) {
    if (s + kAhead < specials.size()) __builtin_prefetch(&table[hashes[specials[s + kAhead].line] & mask], 1);
    const std::size_t h = hashes[specials[s].line];
    std::uint64_t& entry = probe(keyAt(specials[s]), h);
    if (entry == 0) entry = tagOf(h) | (s + 1);
    representative[s] = static_cast<std::uint32_t>(entry & 0xFFFFFFFFu) - 1;
    ++count[representative[s]];
  }
  // A line whose key is itself joins the special keys it equals.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> plains;
  for (std::uint32_t i = 0, next = 0; i < lines.size(); ++i) {
    if (next < specials.size() && specials[next].line == i) {
      ++next;
      continue;
    }
    if (i + kAhead < lines.size()) __builtin_prefetch(&table[hashes[i + kAhead] & mask]);
    if (const std::uint64_t entry = probe(lines[i], hashes[i]); entry != 0) {
      const auto special = static_cast<std::uint32_t>(entry & 0xFFFFFFFFu) - 1;
      plains.emplace_back(special, i);
      ++count[special];
    }
  }
  for (std::uint32_t s = 0; s < specials.size(); ++s)
    if (count[representative[s]] >= 2) members.emplace_back(representative[s], specials[s].line);
  for (const auto& p : plains) members.push_back(p);
  // By group, then by line; groups then go by their first line.
  std::sort(members.begin(), members.end());
  std::vector<LookAlikeGroup> groups;
  for (std::size_t i = 0; i < members.size();) {
    LookAlikeGroup group;
    std::size_t j = i;
    for (; j < members.size() && members[j].first == members[i].first; ++j) group.lines.push_back(members[j].second);
    i = j;
    const std::u16string_view first = lines[group.lines.front()];
    if (std::any_of(group.lines.begin(), group.lines.end(), [&](std::size_t k) { return lines[k] != first; }))
      groups.push_back(std::move(group));
  }
  std::sort(groups.begin(), groups.end(),
            [](const LookAlikeGroup& a, const LookAlikeGroup& b) { return a.lines.front() < b.lines.front(); });
  result.groups = groups.size();
  if (groups.size() > kExampleGroups) groups.resize(kExampleGroups);
  result.examples = std::move(groups);
  return result;
}

void AppendUtf8(std::string& out, UChar32 c) {
  const char16_t units[2] = {static_cast<char16_t>(U16_LEAD(c)), static_cast<char16_t>(U16_TRAIL(c))};
  const char16_t single = static_cast<char16_t>(c);
  utf8::Encode(U_IS_BMP(c) ? std::u16string_view(&single, 1) : std::u16string_view(units, 2),
               [&](char b) { out += b; });
}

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
    U16_NEXT(line.data(), i, line.size(), c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      char text[8];
      std::snprintf(text, sizeof text, "<x%02X>", static_cast<unsigned>(c - 0xDC00));
      out += text;
    } else if (!utf8 || U_IS_SURROGATE(c) || u_iscntrl(c) || IsInvisible(c) || u_charType(c) == U_FORMAT_CHAR ||
               (u_isUWhiteSpace(c) && c != ' ') || (kind == kNormalization && u_getCombiningClass(c) != 0)) {
      out += CodePoint(c);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out + "\"";
}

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

constexpr const char* kTitles[kLookAlikeKinds] = {
    "equal after Unicode normalization (NFC)",
    "differ only by white space at either end",
    "differ only by invisible characters",
    "differ only in case",
};
constexpr const char* kJsonNames[kLookAlikeKinds] = {"normalization", "white_space", "invisible", "case"};

}  // namespace

Report MakeReport(const std::vector<std::u16string_view>& result, std::size_t linesRead) {
  Report report;
  report.linesRead = linesRead;
  report.linesWritten = result.size();
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  // The kinds are independent, and the case kind, where most lines have a
  // key of their own, is split further.
  const bool big = result.size() >= 50000;
  const unsigned caseParts = big ? std::clamp(std::thread::hardware_concurrency(), 1u, 4u) : 1;
  const auto kind = [&](unsigned k) {
    switch (k) {
      case kNormalization:
        report.kinds[k] = Group(
            result,
            [nfc](std::u16string_view l, std::u16string& p) { return nfc != nullptr && NormalizationKey(l, p, nfc); },
            1);
        break;
      case kWhiteSpace:
        report.kinds[k] = Group(result, WhiteSpaceKey, 1);
        break;
      case kInvisible:
        report.kinds[k] = Group(result, InvisibleKey, 1);
        break;
      default:
        report.kinds[k] = Group(result, CaseKey, caseParts);
    }
  };
  if (big) {
    InParts(kLookAlikeKinds, kind);
  } else {
    for (unsigned k = 0; k < kLookAlikeKinds; ++k) kind(k);
  }
  return report;
}

std::string ReportText(const Report& report, const std::vector<std::u16string_view>& result, bool utf8) {
  std::string out;
  const auto line = [&](const std::string& text) { out += text + "\n"; };
  line("kelvaro-sort: report");
  line("  lines read:           " + std::to_string(report.linesRead));
  line("  lines written:        " + std::to_string(report.linesWritten));
  line("  exact copies removed: " + std::to_string(report.linesRead - report.linesWritten));
  line("  lines that look alike but are not exact copies (all kept):");
  for (int k = 0; k < kLookAlikeKinds; ++k) {
    const LookAlikes& kind = report.kinds[k];
    line("    " + std::string(kTitles[k]) + ": " + std::to_string(kind.groups) +
         (kind.groups == 1 ? " group" : " groups"));
    for (const LookAlikeGroup& group : kind.examples) {
      std::string text = "      ";
      for (std::size_t m = 0; m < group.lines.size() && m < kExampleLines; ++m) {
        if (m > 0) text += ", ";
        text += "line " + std::to_string(group.lines[m] + 1) + " " +
                Shown(result[group.lines[m]], static_cast<LookAlikeKind>(k), utf8);
      }
      if (group.lines.size() > kExampleLines)
        text += ", and " + std::to_string(group.lines.size() - kExampleLines) + " others";
      line(text);
    }
  }
  return out;
}

std::string ReportJson(const Report& report, const std::vector<std::u16string_view>& result) {
  std::string out = "{\"lines_read\":" + std::to_string(report.linesRead) +
                    ",\"lines_written\":" + std::to_string(report.linesWritten) +
                    ",\"exact_copies_removed\":" + std::to_string(report.linesRead - report.linesWritten) +
                    ",\"look_alike\":{";
  for (int k = 0; k < kLookAlikeKinds; ++k) {
    const LookAlikes& kind = report.kinds[k];
    if (k > 0) out += ',';
    out += "\"" + std::string(kJsonNames[k]) + "\":{\"groups\":" + std::to_string(kind.groups) + ",\"examples\":[";
    for (std::size_t g = 0; g < kind.examples.size(); ++g) {
      const LookAlikeGroup& group = kind.examples[g];
      if (g > 0) out += ',';
      out += "{\"lines\":" + std::to_string(group.lines.size()) + ",\"first\":[";
      for (std::size_t m = 0; m < group.lines.size() && m < kExampleLines; ++m) {
        if (m > 0) out += ',';
        out += "{\"line\":" + std::to_string(group.lines[m] + 1) + ",\"text\":" + JsonString(result[group.lines[m]]) +
               "}";
      }
      out += "]}";
    }
    out += "]}";
  }
  return out + "}}\n";
}

}  // namespace kelvaro::cli
