// SPDX-License-Identifier: GPL-3.0-or-later
// The report's figures: the look-alike groups of every kind, found in parts
// on every core.
#include "cli/Report.h"

#include <unicode/unorm2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ThreadPool.h"
#include "cli/KeyTable.h"
#include "cli/LookAlike.h"

namespace kelvaro::cli {
namespace {

using detail::kAhead;
using detail::KeyTable;
using detail::KindKeys;
using detail::Part;
using detail::Special;

// The groups of one kind from its specials and the plain lines that joined
// them; a group needs two different texts. In linear time: only the groups
// shown get a list of their lines.
LookAlikes Groups(std::span<const std::u16string_view> lines, const KindKeys& keys,
                  const std::vector<std::vector<std::uint32_t>>& representatives,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& plains, const std::vector<bool>& copies,
                  std::size_t shownGroups) {
  // visit(representative special, line) for every line that has a special
  // key or joined one, and is not a copy of an earlier line.
  const auto eachMember = [&](const auto& visit) {
    const auto member = [&](std::uint32_t r, std::uint32_t line) {
      if (copies.empty() || !copies[line]) visit(r, line);
    };
    for (std::size_t p = 0; p < keys.parts.size(); ++p)
      for (std::size_t s = 0; s < keys.parts[p]->size(); ++s) member(representatives[p][s], (*keys.parts[p])[s].line);
    for (const auto& [r, line] : plains) member(r, line);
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
  // The groups, and the first shownGroups by their first line.
  LookAlikes result;
  std::vector<std::uint32_t> shown;  // representatives, by first line
  for (std::uint32_t r = 0; r < keys.count; ++r)
    if (shared[r].differ) shown.push_back(r);
  result.groups = shown.size();
  const auto byFirst = [&](std::uint32_t a, std::uint32_t b) { return shared[a].first < shared[b].first; };
  if (shown.size() > shownGroups) {
    std::nth_element(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(shownGroups), shown.end(), byFirst);
    shown.resize(shownGroups);
  }
  std::sort(shown.begin(), shown.end(), byFirst);
  std::vector<std::uint32_t> slot(keys.count, kNone);  // where a shown group stands
  for (std::size_t i = 0; i < shown.size(); ++i) slot[shown[i]] = static_cast<std::uint32_t>(i);
  result.examples.resize(shown.size());
  eachMember([&](std::uint32_t r, std::uint32_t line) {
    if (slot[r] != kNone) result.examples[slot[r]].lines.push_back(line);
  });
  for (LookAlikeGroup& group : result.examples) std::sort(group.lines.begin(), group.lines.end());
  return result;
}

// Runs work(0) .. work(count - 1) on every core; one part stays on the
// calling thread.
void InParts(unsigned count, const std::function<void(unsigned)>& work) {
  if (count > 1) {
    RunParts(count, work);
  } else {
    work(0);
  }
}

// Each kind's table of its special keys, and for every special the
// number of the one that stands for its key.
struct KindTables {
  std::array<KindKeys, kLookAlikeKinds> keys;
  std::array<std::unique_ptr<KeyTable>, kLookAlikeKinds> tables;
  std::array<std::vector<std::vector<std::uint32_t>>, kLookAlikeKinds> representatives;

  bool empty() const {
    return std::none_of(tables.begin(), tables.end(), [](const auto& t) { return t != nullptr; });
  }
};

KindTables InsertSpecials(const std::vector<Part>& parts) {
  const auto partCount = static_cast<unsigned>(parts.size());
  KindTables t;
  for (int kind = 0; kind < kLookAlikeKinds; ++kind) {
    for (const Part& part : parts) {
      t.keys[kind].bases.push_back(t.keys[kind].count);
      t.keys[kind].parts.push_back(&part.specials[kind]);
      t.keys[kind].count += part.specials[kind].size();
    }
    if (t.keys[kind].count == 0) continue;
    t.tables[kind] = std::make_unique<KeyTable>(t.keys[kind]);
    t.representatives[kind].resize(partCount);
  }
  if (t.empty()) return t;
  InParts(partCount, [&](unsigned p) {
    for (const auto& table : t.tables)
      if (table) table->clear(p, partCount);
  });
  InParts(partCount, [&](unsigned p) {
    for (int kind = 0; kind < kLookAlikeKinds; ++kind) {
      const std::vector<Special>& own = parts[p].specials[kind];
      if (own.empty()) continue;
      const auto base = static_cast<std::uint32_t>(t.keys[kind].bases[p]);
      std::vector<std::uint32_t>& representative = t.representatives[kind][p];
      representative.resize(own.size());
      for (std::uint32_t s = 0; s < own.size(); ++s) {
        if (s + kAhead < own.size()) t.tables[kind]->prefetch(own[s + kAhead].hash);
        representative[s] = t.tables[kind]->insert(own[s], base + s);
      }
    }
  });
  return t;
}

// A line whose key is itself joins the special key it equals.
void JoinPlainLines(std::span<const std::u16string_view> result, std::vector<Part>& parts, const KindTables& t) {
  InParts(static_cast<unsigned>(parts.size()), [&](unsigned p) {
    Part& part = parts[p];
    std::array<std::size_t, kLookAlikeKinds> next{};  // the part's next special of each kind
    std::uint64_t hashes[kAhead];
    for (std::size_t batch = part.from; batch < part.to; batch += kAhead) {
      const std::size_t end = std::min(part.to, batch + kAhead);
      for (std::size_t i = batch; i < end; ++i) {
        hashes[i - batch] = detail::HashOf(result[i]);
        for (const auto& table : t.tables)
          if (table) table->prefetch(hashes[i - batch]);
      }
      for (std::size_t i = batch; i < end; ++i) {
        for (int kind = 0; kind < kLookAlikeKinds; ++kind) {
          if (!t.tables[kind]) continue;
          const std::vector<Special>& own = part.specials[kind];
          if (next[kind] < own.size() && own[next[kind]].line == i) {
            ++next[kind];
            continue;
          }
          if (const std::int64_t s = t.tables[kind]->find(result[i], hashes[i - batch]); s >= 0)
            part.plains[kind].emplace_back(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(i));
        }
      }
    }
  });
}

// Which lines are exact copies of an earlier line of the result. In the
// window's order a copy stands in the run of lines that compare equal to
// it, wherever in that run; a hash of every text finds it in linear time.
std::vector<bool> CopiesOfEarlierLines(std::span<const std::u16string_view> result) {
  std::vector<bool> copies(result.size(), false);
  std::unordered_set<std::u16string_view> seen;
  seen.reserve(result.size());
  for (std::size_t i = 0; i < result.size(); ++i) copies[i] = !seen.insert(result[i]).second;
  return copies;
}

}  // namespace

Report MakeReport(std::span<const std::u16string_view> result, std::size_t linesRead, bool copiesPossible,
                  std::size_t shownGroups) {
  Report report;
  report.linesRead = linesRead;
  report.linesWritten = result.size();
  const std::vector<bool> copies = copiesPossible ? CopiesOfEarlierLines(result) : std::vector<bool>();
  report.copiesKept = static_cast<std::size_t>(std::count(copies.begin(), copies.end(), true));
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) nfc = nullptr;

  // Every step runs in parts of consecutive lines on every core; a short
  // list stays on the calling thread.
  constexpr std::size_t kPartLines = 8192;
  const auto partCount =
      static_cast<unsigned>(std::clamp<std::size_t>(result.size() / kPartLines, 1, 4 * std::size_t{AvailableCores()}));
  std::vector<Part> parts(partCount);
  const std::size_t per = (result.size() + partCount - 1) / partCount;
  for (unsigned p = 0; p < partCount; ++p) {
    parts[p].from = std::min(result.size(), p * per);
    parts[p].to = std::min(result.size(), parts[p].from + per);
  }
  InParts(partCount, [&](unsigned p) { detail::MakeKeys(result, parts[p], nfc); });

  const KindTables tables = InsertSpecials(parts);
  if (tables.empty()) return report;
  JoinPlainLines(result, parts, tables);
  for (int kind = 0; kind < kLookAlikeKinds; ++kind) {
    if (!tables.tables[kind]) continue;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> plains;
    for (const Part& part : parts) plains.insert(plains.end(), part.plains[kind].begin(), part.plains[kind].end());
    report.kinds[kind] = Groups(result, tables.keys[kind], tables.representatives[kind], plains, copies, shownGroups);
  }
  return report;
}

}  // namespace kelvaro::cli
