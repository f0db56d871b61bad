// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report's table of look-alike keys (cli/Report.h): one kind's special
// keys, filled by several threads at once without a lock.
//
//   kelvaro::cli::detail::KeyTable table(keys);     // keys: the kind's specials of every part
//   table.Clear(p, parts);                          // every slice p, before any Insert
//   std::uint32_t r = table.Insert(special, s);     // the special that stands for its key
//   std::int64_t found = table.Find(line, HashOf(line));  // that number, or -1

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace kelvaro::cli::detail {

// A 64-bit hash of a key, eight bytes a step; the table takes its slot from
// the low bits and a tag from the high ones.
inline std::uint64_t HashOf(std::u16string_view key) {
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
  std::u16string_view keyView() const { return {key, length}; }
};

// One kind's special keys: each part's in line order, numbered on from
// the parts before.
struct KindKeys {
  std::size_t count = 0;
  std::vector<std::size_t> bases;  // the number of the part's first special
  std::vector<const std::vector<Special>*> parts;

  const Special& at(std::size_t s) const {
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
  void clear(unsigned slice, unsigned slices) {
    const std::size_t per = (mask_ + slices) / slices;
    const std::size_t from = std::min(mask_ + 1, slice * per);
    std::memset(entries_.get() + from, 0, (std::min(mask_ + 1, from + per) - from) * sizeof(std::uint64_t));
  }

  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&entries_[hash & mask_]); }

  // The number of the special that stands for the key of special s: s
  // itself when it came first.
  std::uint32_t insert(const Special& special, std::uint32_t s) {
    const std::uint64_t tag = tagOf(special.hash), mine = tag | (s + 1);
    for (std::size_t slot = special.hash & mask_;; slot = (slot + 1) & mask_) {
      std::atomic_ref<std::uint64_t> entry(entries_[slot]);
      std::uint64_t seen = entry.load(std::memory_order_acquire);
      if (seen == 0 && entry.compare_exchange_strong(seen, mine, std::memory_order_acq_rel)) return s;
      if (matches(seen, tag, special.keyView())) return static_cast<std::uint32_t>(seen & kIndex) - 1;
    }
  }

  // The number of the special that stands for the key, or -1. Only once
  // every insertion has ended.
  std::int64_t find(std::u16string_view key, std::uint64_t hash) const {
    const std::uint64_t tag = tagOf(hash);
    for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const std::uint64_t entry = entries_[slot];
      if (entry == 0) return -1;
      if (matches(entry, tag, key)) return static_cast<std::int64_t>(entry & kIndex) - 1;
    }
  }

 private:
  static constexpr std::uint64_t kIndex = 0xFFFFFFFFu;
  static std::uint64_t tagOf(std::uint64_t hash) { return (hash >> 32 | 1) << 32; }
  bool matches(std::uint64_t entry, std::uint64_t tag, std::u16string_view key) const {
    return (entry & ~kIndex) == tag && keys_.at((entry & kIndex) - 1).keyView() == key;
  }

  struct Free {
    void operator()(std::uint64_t* p) const { ::operator delete(p); }
  };
  const KindKeys& keys_;
  std::unique_ptr<std::uint64_t[], Free> entries_;
  std::size_t mask_ = 0;
};

// How far ahead of their use the slots are fetched.
inline constexpr std::size_t kAhead = 16;

}  // namespace kelvaro::cli::detail
