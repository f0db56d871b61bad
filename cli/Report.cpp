// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Report.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>

#include "base/ThreadPool.h"
#include "base/Utf8.h"

namespace kelvaro::cli {
namespace {

constexpr std::size_t kExampleLines = 5;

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

bool IsInvisible(UChar32 c) {
  return c >= 0xAD && u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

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

// A 64-bit hash of a key, eight bytes a step; the table takes its slot from
// the low bits and a tag from the high ones.
std::uint64_t HashOf(std::u16string_view key) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
  std::size_t size = key.size() * sizeof(char16_t);
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (size * 0xC2B2AE3D27D4EB4Full);
  for (; size >= 8; size -= 8, bytes += 8) {
    std::uint64_t v;
    std::memcpy(&v, bytes, 8);
    h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  std::uint64_t v = 0;
  std::memcpy(&v, bytes, size);
  h = (h ^ v) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 32;
  h *= 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 29);
}

// A line whose key for one kind is not the line itself.
struct Special {
  std::uint32_t line;
  std::uint32_t length;
  std::size_t offset;  // in its part's pool; a pointer once the pools are complete
  const char16_t* key;
  std::uint64_t hash;
  std::u16string_view Key() const { return {key, length}; }
};

// One part of consecutive lines: its special keys for every kind, in line
// order, and then the lines whose own text equals some special key.
struct Part {
  std::size_t from = 0, to = 0;
  std::array<std::u16string, kLookAlikeKinds> pools;
  std::array<std::vector<Special>, kLookAlikeKinds> specials;
  std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, kLookAlikeKinds> plains;  // (special, line)
};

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
      s.hash = HashOf(s.Key());
    }
  }
}

// One kind's special keys: each part's in line order, numbered on from
// the parts before.
struct KindKeys {
  std::size_t count = 0;
  std::vector<std::size_t> bases;             // the number of the part's first special
  std::vector<const std::vector<Special>*> parts;

  const Special& At(std::size_t s) const {
    const std::size_t p = static_cast<std::size_t>(std::upper_bound(bases.begin(), bases.end(), s) - bases.begin()) - 1;
    return (*parts[p])[s - bases[p]];
  }
};

// A flat table of one kind's special keys, filled by several threads at
// once: each key's first special to arrive stands for it (which one does
// not change the groups). An entry holds 32 bits of the hash and the
// special's number + 1, so that most probes never look at a key. The probes
// miss the cache, so slots are fetched ahead of their use.
class KeyTable {
 public:
  explicit KeyTable(const KindKeys& keys) : keys_(keys) {
    std::size_t capacity = 16;
    while (capacity < keys.count * 2) capacity *= 2;
    mask_ = capacity - 1;
    entries_.reset(static_cast<std::uint64_t*>(::operator new(capacity * sizeof(std::uint64_t))));
  }

  // Every slice must be cleared before the first insertion. In slices on
  // several threads: each thread is then the first to touch its pages, and
  // the kernel clears them faster than one thread could.
  void Clear(unsigned slice, unsigned slices) {
    const std::size_t per = (mask_ + slices) / slices;
    const std::size_t from = std::min(mask_ + 1, slice * per);
    std::memset(entries_.get() + from, 0, (std::min(mask_ + 1, from + per) - from) * sizeof(std::uint64_t));
  }

  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&entries_[hash & mask_]); }

  // The number of the special that stands for the key of special s: s
  // itself when it came first.
  std::uint32_t Insert(const Special& special, std::uint32_t s) {
    const std::uint64_t tag = Tag(special.hash), mine = tag | (s + 1);
    for (std::size_t slot = special.hash & mask_;; slot = (slot + 1) & mask_) {
      std::atomic_ref<std::uint64_t> entry(entries_[slot]);
      std::uint64_t seen = entry.load(std::memory_order_acquire);
      if (seen == 0 && entry.compare_exchange_strong(seen, mine, std::memory_order_acq_rel)) return s;
      if (Matches(seen, tag, special.Key())) return static_cast<std::uint32_t>(seen & kIndex) - 1;
    }
  }

  // The number of the special that stands for the key, or -1. Only once
  // every insertion has ended.
  std::int64_t Find(std::u16string_view key, std::uint64_t hash) const {
    const std::uint64_t tag = Tag(hash);
    for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const std::uint64_t entry = entries_[slot];
      if (entry == 0) return -1;
      if (Matches(entry, tag, key)) return static_cast<std::int64_t>(entry & kIndex) - 1;
    }
  }

 private:
  static constexpr std::uint64_t kIndex = 0xFFFFFFFFu;
  static std::uint64_t Tag(std::uint64_t hash) { return (hash >> 32 | 1) << 32; }
  bool Matches(std::uint64_t entry, std::uint64_t tag, std::u16string_view key) const {
    return (entry & ~kIndex) == tag && keys_.At((entry & kIndex) - 1).Key() == key;
  }

  struct Free {
    void operator()(std::uint64_t* p) const { ::operator delete(p); }
  };
  const KindKeys& keys_;
  std::unique_ptr<std::uint64_t[], Free> entries_;
  std::size_t mask_ = 0;
};

constexpr std::size_t kAhead = 16;

// The groups of one kind from its specials and the plain lines that joined
// them; a group needs two different texts. In linear time: only the groups
// shown get a list of their lines.
LookAlikes Groups(std::span<const std::u16string_view> lines, const KindKeys& keys,
                  const std::vector<std::vector<std::uint32_t>>& representatives,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& plains) {
  // visit(representative special, line) for every line that has a special
  // key or joined one.
  const auto eachMember = [&](const auto& visit) {
    for (std::size_t p = 0; p < keys.parts.size(); ++p)
      for (std::size_t s = 0; s < keys.parts[p]->size(); ++s) visit(representatives[p][s], (*keys.parts[p])[s].line);
    for (const auto& [r, line] : plains) visit(r, line);
  };
  constexpr std::uint32_t kNone = UINT32_MAX;
  struct Shared {
    std::uint32_t count = 0;
    std::uint32_t first = kNone;  // the lowest line
    std::uint32_t text = kNone;   // a line whose text the others are compared with
    bool differ = false;
  };
  std::vector<Shared> shared(keys.count);
  eachMember([&](std::uint32_t r, std::uint32_t) { ++shared[r].count; });
  eachMember([&](std::uint32_t r, std::uint32_t line) {
    Shared& key = shared[r];
    if (key.count < 2) return;
    key.first = std::min(key.first, line);
    if (key.text == kNone)
      key.text = line;
    else if (!key.differ && lines[line] != lines[key.text])
      key.differ = true;
  });
  // The groups, and the first few by their first line.
  LookAlikes result;
  std::vector<std::uint32_t> shown;  // representatives, by first line
  for (std::uint32_t r = 0; r < keys.count; ++r) {
    if (!shared[r].differ) continue;
    ++result.groups;
    const auto at = std::upper_bound(shown.begin(), shown.end(), r, [&](std::uint32_t a, std::uint32_t b) {
      return shared[a].first < shared[b].first;
    });
    if (at - shown.begin() < static_cast<std::ptrdiff_t>(kExampleGroups)) {
      shown.insert(at, r);
      if (shown.size() > kExampleGroups) shown.pop_back();
    }
  }
  result.examples.resize(shown.size());
  eachMember([&](std::uint32_t r, std::uint32_t line) {
    if (!shared[r].differ) return;
    const auto at = std::find(shown.begin(), shown.end(), r);
    if (at != shown.end()) result.examples[static_cast<std::size_t>(at - shown.begin())].lines.push_back(line);
  });
  for (LookAlikeGroup& group : result.examples) std::sort(group.lines.begin(), group.lines.end());
  return result;
}

void AppendUtf8(std::string& out, UChar32 c) {
  const char16_t units[2] = {static_cast<char16_t>(U16_LEAD(c)), static_cast<char16_t>(U16_TRAIL(c))};
  const char16_t single = static_cast<char16_t>(c);
  char bytes[4];
  const char* end = utf8::EncodeInto<utf8::kNameBytes>(
      U_IS_BMP(c) ? std::u16string_view(&single, 1) : std::u16string_view(units, 2), bytes);
  out.append(bytes, static_cast<std::size_t>(end - bytes));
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

Report MakeReport(std::span<const std::u16string_view> result, std::size_t linesRead) {
  Report report;
  report.linesRead = linesRead;
  report.linesWritten = result.size();
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) nfc = nullptr;

  // Every step runs in parts of consecutive lines on every core; a short
  // list stays on the calling thread.
  constexpr std::size_t kPartLines = 8192;
  const auto partCount = static_cast<unsigned>(
      std::clamp<std::size_t>(result.size() / kPartLines, 1, 4 * std::size_t{AvailableCores()}));
  const auto inParts = [&](const std::function<void(unsigned)>& work) {
    if (partCount > 1) {
      RunParts(partCount, work);
    } else {
      work(0);
    }
  };
  std::vector<Part> parts(partCount);
  const std::size_t per = (result.size() + partCount - 1) / partCount;
  for (unsigned p = 0; p < partCount; ++p) {
    parts[p].from = std::min(result.size(), p * per);
    parts[p].to = std::min(result.size(), parts[p].from + per);
  }
  inParts([&](unsigned p) { MakeKeys(result, parts[p], nfc); });

  // Each kind's table of its special keys, and for every special the
  // number of the one that stands for its key.
  std::array<KindKeys, kLookAlikeKinds> keys;
  std::array<std::unique_ptr<KeyTable>, kLookAlikeKinds> tables;
  std::array<std::vector<std::vector<std::uint32_t>>, kLookAlikeKinds> representatives;
  for (int kind = 0; kind < kLookAlikeKinds; ++kind) {
    for (const Part& part : parts) {
      keys[kind].bases.push_back(keys[kind].count);
      keys[kind].parts.push_back(&part.specials[kind]);
      keys[kind].count += part.specials[kind].size();
    }
    if (keys[kind].count == 0) continue;
    tables[kind] = std::make_unique<KeyTable>(keys[kind]);
    representatives[kind].resize(partCount);
  }
  if (std::none_of(tables.begin(), tables.end(), [](const auto& t) { return t != nullptr; })) return report;
  inParts([&](unsigned p) {
    for (const auto& table : tables)
      if (table) table->Clear(p, partCount);
  });
  inParts([&](unsigned p) {
    for (int kind = 0; kind < kLookAlikeKinds; ++kind) {
      const std::vector<Special>& own = parts[p].specials[kind];
      if (own.empty()) continue;
      const auto base = static_cast<std::uint32_t>(keys[kind].bases[p]);
      std::vector<std::uint32_t>& representative = representatives[kind][p];
      representative.resize(own.size());
      for (std::uint32_t s = 0; s < own.size(); ++s) {
        if (s + kAhead < own.size()) tables[kind]->Prefetch(own[s + kAhead].hash);
        representative[s] = tables[kind]->Insert(own[s], base + s);
      }
    }
  });

  // A line whose key is itself joins the special key it equals.
  inParts([&](unsigned p) {
    Part& part = parts[p];
    std::array<std::size_t, kLookAlikeKinds> next{};  // the part's next special of each kind
    std::uint64_t hashes[kAhead];
    for (std::size_t batch = part.from; batch < part.to; batch += kAhead) {
      const std::size_t end = std::min(part.to, batch + kAhead);
      for (std::size_t i = batch; i < end; ++i) {
        hashes[i - batch] = HashOf(result[i]);
        for (const auto& table : tables)
          if (table) table->Prefetch(hashes[i - batch]);
      }
      for (std::size_t i = batch; i < end; ++i) {
        for (int kind = 0; kind < kLookAlikeKinds; ++kind) {
          if (!tables[kind]) continue;
          const std::vector<Special>& own = part.specials[kind];
          if (next[kind] < own.size() && own[next[kind]].line == i) {
            ++next[kind];
            continue;
          }
          if (const std::int64_t s = tables[kind]->Find(result[i], hashes[i - batch]); s >= 0)
            part.plains[kind].emplace_back(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(i));
        }
      }
    }
  });
  for (int kind = 0; kind < kLookAlikeKinds; ++kind) {
    if (!tables[kind]) continue;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> plains;
    for (const Part& part : parts) plains.insert(plains.end(), part.plains[kind].begin(), part.plains[kind].end());
    report.kinds[kind] = Groups(result, keys[kind], representatives[kind], plains);
  }
  return report;
}

std::string ReportText(const Report& report, std::span<const std::u16string_view> result, bool utf8) {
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

std::string ReportJson(const Report& report, std::span<const std::u16string_view> result) {
  std::string out = "{\"lines_read\":" + std::to_string(report.linesRead) +
                    ",\"lines_written\":" + std::to_string(report.linesWritten) +
                    ",\"exact_copies_removed\":" + std::to_string(report.linesRead - report.linesWritten) +
                    ",\"look_alike\":{";
  for (int k = 0; k < kLookAlikeKinds; ++k) {
    const LookAlikes& kind = report.kinds[k];
    if (k > 0) out += ',';
    out += '"';
    out += kJsonNames[k];
    out += "\":{\"groups\":" + std::to_string(kind.groups) + ",\"examples\":[";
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
