#include "lines/SortKeys.h"

#include <sys/mman.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "lines/LineOrder.h"

namespace kelvaro {
namespace {

// Keys are stored in 8-byte words, zero after their terminator, so they
// compare a word at a time. A key holds no 0 byte before its terminator,
// which makes word order the same as byte order.
using Word = std::uint64_t;

struct KeyItem {
  Word prefix;            // the key's first word, in byte order
  Word second;            // its second word (zero when the key ended)
  std::uint32_t word;     // where the key starts in the key words
  std::uint32_t line;     // index of the line; top bit: it has marks
};

constexpr std::uint32_t kMarks = 0x80000000u;

constexpr bool HasZeroByte(Word x) {
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

inline Word Load(const Word* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

inline int CompareWords(const Word* a, const Word* b) {
  for (;; ++a, ++b) {
    const Word x = Load(a), y = Load(b);
    if (x != y) return x < y ? -1 : 1;
    if (HasZeroByte(x)) return 0;
  }
}

inline const Word* AfterKey(const Word* p) {
  while (!HasZeroByte(Load(p))) ++p;
  return p + 1;
}

// The word sort: the key without marks decides; only a tie goes on to the
// key of the line as it is, stored right behind it when the line has marks.
inline int CompareItems(const KeyItem& a, const KeyItem& b, const Word* keys) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  const Word* ka = keys + a.word;
  const Word* kb = keys + b.word;
  // A zero byte in a word means both keys end inside it.
  if (!HasZeroByte(a.prefix)) {
    if (a.second != b.second) return a.second < b.second ? -1 : 1;
    if (!HasZeroByte(a.second)) {
      const int r = CompareWords(ka + 2, kb + 2);
      if (r != 0) return r;
    }
  }
  if (((a.line | b.line) & kMarks) == 0) return 0;
  return CompareWords((a.line & kMarks) != 0 ? AfterKey(ka) : ka,
                      (b.line & kMarks) != 0 ? AfterKey(kb) : kb);
}

// Key words in pages of their own: a freed buffer goes back to the system at
// once, wherever it lies, and growing it moves pages rather than copying.
class WordPages {
 public:
  WordPages() = default;
  explicit WordPages(std::size_t words) { Resize(words); }
  WordPages(WordPages&& other) noexcept
      : words_(std::exchange(other.words_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  WordPages& operator=(WordPages&& other) noexcept {
    if (this != &other) {
      Release();
      words_ = std::exchange(other.words_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~WordPages() { Release(); }

  Word* data() const { return words_; }
  std::size_t size() const { return size_; }

  // Keeps the first min(size(), words) words.
  void Resize(std::size_t words) {
    if (words == 0) words = 1;
    if (words > std::numeric_limits<std::size_t>::max() / sizeof(Word) - kPage)
      throw std::runtime_error("Out of memory");
    const std::size_t bytes = Bytes(words);
    void* p = words_ == nullptr
                  ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                  : ::mremap(words_, Bytes(size_), bytes, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::runtime_error("Out of memory");
    words_ = static_cast<Word*>(p);
    size_ = bytes / sizeof(Word);
  }

  void Release() {
    if (words_ != nullptr) ::munmap(words_, Bytes(size_));
    words_ = nullptr;
    size_ = 0;
  }

 private:
  static constexpr std::size_t kPage = 4096;
  static std::size_t Bytes(std::size_t words) {
    return (words * sizeof(Word) + kPage - 1) / kPage * kPage;
  }

  Word* words_ = nullptr;
  std::size_t size_ = 0;
};

class KeyWriter {
 public:
  explicit KeyWriter(std::size_t estimateWords) : words_(estimateWords) {}

  // Appends the key of s, padded with zeros to whole words; gives its offset.
  std::size_t Append(const UCollator* c, const char16_t* s, std::size_t length) {
    if (length > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      throw std::runtime_error("Out of memory");
    const std::size_t at = used_;
    Reserve(length + 4);
    const int32_t len = static_cast<int32_t>(length);
    int32_t k = ucol_getSortKey(c, s, len, Bytes(at), Available());
    if (k > Available()) {
      Reserve(static_cast<std::size_t>(k) / 8 + 1);
      k = ucol_getSortKey(c, s, len, Bytes(at), Available());
    }
    if (k <= 0 || k > Available()) throw std::runtime_error("Out of memory");
    const std::size_t words = (static_cast<std::size_t>(k) + 7) / 8;
    std::memset(Bytes(at) + k, 0, words * 8 - static_cast<std::size_t>(k));
    used_ += words;
    return at;
  }

  std::size_t used() const { return used_; }
  const Word* data() const { return words_.data(); }
  void Release() { words_.Release(); }

 private:
  std::uint8_t* Bytes(std::size_t word) {
    return reinterpret_cast<std::uint8_t*>(words_.data() + word);
  }
  int32_t Available() const {
    return static_cast<int32_t>(std::min<std::size_t>(
        (words_.size() - used_) * 8, static_cast<std::size_t>(std::numeric_limits<int32_t>::max())));
  }
  void Reserve(std::size_t words) {
    if (words_.size() - used_ >= words) return;
    words_.Resize(std::max(words_.size() * 2, used_ + words));
  }

  WordPages words_;
  std::size_t used_ = 0;
};

// Builds the keys of lines [begin, end); item offsets are relative to writer.
void BuildKeys(const UCollator* c, const char16_t* text, const LineSpan* lines,
               std::int64_t begin, std::int64_t end, KeyItem* items, KeyWriter& writer) {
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
    if (at > std::numeric_limits<std::uint32_t>::max()) throw std::runtime_error("Out of memory");
    items[i].word = static_cast<std::uint32_t>(at);
    items[i].line = static_cast<std::uint32_t>(i) | (marks ? kMarks : 0);
  }
}

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

std::size_t EstimateWords(const LineSpan* lines, std::int64_t begin, std::int64_t end) {
  std::size_t chars = 0;
  for (std::int64_t i = begin; i < end; ++i) chars += lines[i].length;
  return chars / 3 + static_cast<std::size_t>(end - begin) * 2 + 16;
}

}  // namespace

QuickSortResult SortLinesByKeys(const UCollator* collator, const char16_t* text,
                                LineSpan* lines, std::int64_t n, unsigned threads) {
  if (n < 2) return {};
  if (n > std::int64_t{std::numeric_limits<std::int32_t>::max()})
    throw std::runtime_error("Out of memory");
  if (threads == 0) {
    threads = n < 50000 ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  }
  threads = static_cast<unsigned>(std::min<std::int64_t>(threads, n));

  const auto items = std::make_unique_for_overwrite<KeyItem[]>(static_cast<std::size_t>(n));
  // One writer per thread; a single thread's writer holds every key.
  std::vector<KeyWriter> writers;
  WordPages joined;
  const Word* keys;
  if (threads == 1) {
    writers.emplace_back(EstimateWords(lines, 0, n));
    BuildKeys(collator, text, lines, 0, n, items.get(), writers[0]);
    keys = writers[0].data();
  } else {
    const std::int64_t per = (n + threads - 1) / threads;
    std::vector<std::unique_ptr<UCollator, CollatorCloser>> clones;
    for (unsigned t = 0; t < threads; ++t) {
      UErrorCode status = U_ZERO_ERROR;
      clones.emplace_back(ucol_clone(collator, &status));
      if (U_FAILURE(status) || clones.back() == nullptr) throw std::runtime_error("Out of memory");
      const std::int64_t b = std::min(n, t * per), e = std::min(n, b + per);
      writers.emplace_back(EstimateWords(lines, b, e));
    }
    std::vector<std::exception_ptr> errors(threads);
    const auto work = [&](unsigned t) {
      try {
        const std::int64_t b = std::min(n, t * per), e = std::min(n, b + per);
        BuildKeys(clones[t].get(), text, lines, b, e, items.get(), writers[t]);
      } catch (...) {
        errors[t] = std::current_exception();
      }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      try {
        workers.emplace_back(work, t);
      } catch (const std::system_error&) {
        // No thread to be had (a process limit): this part is done here.
        work(t);
      }
    }
    for (std::thread& w : workers) w.join();
    for (const std::exception_ptr& e : errors)
      if (e) std::rethrow_exception(e);
    std::size_t total = 0;
    for (const KeyWriter& w : writers) total += w.used();
    if (total > std::numeric_limits<std::uint32_t>::max()) throw std::runtime_error("Out of memory");
    // Each part is released as soon as it is copied, so the keys are held
    // about once, not twice.
    joined = WordPages(total);
    std::size_t base = 0;
    for (unsigned t = 0; t < threads; ++t) {
      std::copy_n(writers[t].data(), writers[t].used(), joined.data() + base);
      const std::int64_t b = std::min(n, t * per), e = std::min(n, b + per);
      for (std::int64_t i = b; i < e; ++i) items[i].word += static_cast<std::uint32_t>(base);
      base += writers[t].used();
      writers[t].Release();
    }
    keys = joined.data();
  }
  for (std::int64_t i = 0; i < n; ++i) {
    const Word* key = keys + items[i].word;
    items[i].prefix = Load(key);
    items[i].second = HasZeroByte(items[i].prefix) ? 0 : Load(key + 1);
  }

  const Word* k = keys;
  const QuickSortResult result = QuickSort(
      items.get(), n, [k](const KeyItem& a, const KeyItem& b) { return CompareItems(a, b, k); });

  // The keys go before the lines are put in order, so the two never peak together.
  writers.clear();
  joined.Release();
  std::vector<LineSpan> sorted(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i)
    sorted[static_cast<std::size_t>(i)] = lines[items[i].line & ~kMarks];
  std::copy(sorted.begin(), sorted.end(), lines);
  return result;
}

}  // namespace kelvaro
