#include "lines/SortKeys.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lines/LineOrder.h"

namespace kelvaro {
namespace {

struct KeyItem {
  std::uint64_t prefix;  // first 8 key bytes, big-endian, zero after the end
  const char* key;       // key without marks, then (if marks) key as it is
  std::uint32_t line;
  std::uint32_t marks;
};

constexpr bool HasZeroByte(std::uint64_t x) {
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

int Sign(int r) { return (r > 0) - (r < 0); }

int CompareItems(const KeyItem& a, const KeyItem& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  // A zero byte in the prefix means both keys end inside it.
  if (!HasZeroByte(a.prefix)) {
    const int r = std::strcmp(a.key + 8, b.key + 8);
    if (r != 0) return Sign(r);
  }
  if ((a.marks | b.marks) == 0) return 0;
  const char* fa = a.marks != 0 ? a.key + std::strlen(a.key) + 1 : a.key;
  const char* fb = b.marks != 0 ? b.key + std::strlen(b.key) + 1 : b.key;
  return Sign(std::strcmp(fa, fb));
}

std::uint64_t PrefixOf(const unsigned char* key) {
  std::uint64_t p = 0;
  bool ended = false;
  for (int i = 0; i < 8; ++i) {
    const unsigned b = ended ? 0u : key[i];
    ended = b == 0;
    p = (p << 8) | b;
  }
  return p;
}

class KeyWriter {
 public:
  explicit KeyWriter(std::size_t estimate) { bytes_.resize(estimate); }

  // Appends the key of s, terminator included; gives its offset.
  std::size_t Append(const UCollator* c, const char16_t* s, std::size_t length) {
    if (length > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      throw std::runtime_error("Out of memory");
    const std::size_t at = used_;
    Reserve(3 * length + 32);
    const int32_t len = static_cast<int32_t>(length);
    int32_t k = ucol_getSortKey(c, s, len, bytes_.data() + at, Available());
    if (k > Available()) {
      Reserve(static_cast<std::size_t>(k));
      k = ucol_getSortKey(c, s, len, bytes_.data() + at, Available());
    }
    if (k <= 0 || k > Available()) throw std::runtime_error("Out of memory");
    used_ += static_cast<std::size_t>(k);
    return at;
  }

  const unsigned char* data() const { return bytes_.data(); }

 private:
  int32_t Available() const {
    return static_cast<int32_t>(std::min<std::size_t>(
        bytes_.size() - used_, static_cast<std::size_t>(std::numeric_limits<int32_t>::max())));
  }
  void Reserve(std::size_t n) {
    if (bytes_.size() - used_ < n) bytes_.resize(std::max(bytes_.size() * 2, used_ + n));
  }

  std::vector<unsigned char> bytes_;
  std::size_t used_ = 0;
};

// Builds the keys of lines [begin, end) into writer and items.
void BuildKeys(const UCollator* c, const char16_t* text, const LineSpan* lines,
               std::int64_t begin, std::int64_t end, KeyItem* items, KeyWriter& writer) {
  std::vector<std::size_t> offsets(static_cast<std::size_t>(end - begin));
  std::u16string stripped;
  for (std::int64_t i = begin; i < end; ++i) {
    const char16_t* s = text + lines[i].offset;
    const std::size_t n = lines[i].length;
    const bool marks = std::any_of(s, s + n, IsWordSortMark);
    std::size_t at;
    if (marks) {
      stripped.clear();
      for (std::size_t k = 0; k < n; ++k)
        if (!IsWordSortMark(s[k])) stripped.push_back(s[k]);
      at = writer.Append(c, stripped.data(), stripped.size());
      writer.Append(c, s, n);
    } else {
      at = writer.Append(c, s, n);
    }
    offsets[static_cast<std::size_t>(i - begin)] = at;
    items[i].line = static_cast<std::uint32_t>(i);
    items[i].marks = marks ? 1 : 0;
  }
  // The buffer has stopped moving: offsets become pointers.
  for (std::int64_t i = begin; i < end; ++i) {
    const unsigned char* key = writer.data() + offsets[static_cast<std::size_t>(i - begin)];
    items[i].key = reinterpret_cast<const char*>(key);
    items[i].prefix = PrefixOf(key);
  }
}

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

}  // namespace

QuickSortResult SortLinesByKeys(const UCollator* collator, const char16_t* text,
                                LineSpan* lines, std::int64_t n, unsigned threads) {
  if (n < 2) return {};
  if (threads == 0) {
    threads = n < 50000 ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  }
  threads = static_cast<unsigned>(std::min<std::int64_t>(threads, n));

  std::vector<KeyItem> items(static_cast<std::size_t>(n));
  std::vector<std::unique_ptr<KeyWriter>> writers;
  const std::int64_t per = (n + threads - 1) / threads;
  threads = static_cast<unsigned>((n + per - 1) / per);  // no chunk starts past the end
  for (unsigned t = 0; t < threads; ++t) {
    const std::int64_t b = t * per, e = std::min(n, b + per);
    std::size_t chars = 0;
    for (std::int64_t i = b; i < e; ++i) chars += lines[i].length;
    writers.push_back(std::make_unique<KeyWriter>(chars * 2 + static_cast<std::size_t>(e - b) * 16));
  }
  if (threads == 1) {
    BuildKeys(collator, text, lines, 0, n, items.data(), *writers[0]);
  } else {
    std::vector<std::unique_ptr<UCollator, CollatorCloser>> clones;
    for (unsigned t = 0; t < threads; ++t) {
      UErrorCode status = U_ZERO_ERROR;
      clones.emplace_back(ucol_clone(collator, &status));
      if (U_FAILURE(status) || clones.back() == nullptr) throw std::runtime_error("Out of memory");
    }
    std::vector<std::exception_ptr> errors(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        try {
          const std::int64_t b = t * per, e = std::min(n, b + per);
          BuildKeys(clones[t].get(), text, lines, b, e, items.data(), *writers[t]);
        } catch (...) {
          errors[t] = std::current_exception();
        }
      });
    }
    for (std::thread& w : workers) w.join();
    for (const std::exception_ptr& e : errors)
      if (e) std::rethrow_exception(e);
  }

  const QuickSortResult result = QuickSort(items.data(), n, CompareItems);

  std::vector<LineSpan> sorted(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) sorted[static_cast<std::size_t>(i)] = lines[items[i].line];
  std::copy(sorted.begin(), sorted.end(), lines);
  return result;
}

}  // namespace kelvaro
