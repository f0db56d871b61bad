// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/SortKeys.h"

#include <sys/mman.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/ThreadPool.h"
#include "base/Utf8.h"
#include "lines/LineOrder.h"
#include "lines/ListError.h"

namespace kelvaro {
namespace {

// Keys are stored in 8-byte words, zero after their terminator, so they
// compare a word at a time. A key holds no 0 byte before its terminator,
// which makes word order the same as byte order.
using Word = std::uint64_t;

// Big buffers of keys are touched once from end to end: in huge pages that
// is a fault per 2 MiB instead of one per 4 KiB. Only buffers big enough
// that the unused end of the last one hardly counts are advised.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kAdvisedBuffer = 16 * kHugePage;

// For memory that is never remapped: only the whole huge pages inside it.
void AdviseHugePages(void* data, std::size_t bytes) {
  if (bytes < kAdvisedBuffer) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The first two words of a line's key live in its item only; the key words
// hold the rest of it, so that no word is kept twice.
struct KeyItem {
  Word prefix;         // the key's first word, in byte order
  Word second;         // its second word (zero when the key ended)
  std::uint32_t word;  // where the rest of the key starts in the key words
  std::uint32_t line;  // index of the line; top bit: it has marks
};

constexpr std::uint32_t kMarks = 0x80000000u;

constexpr bool HasZeroByte(Word x) { return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0; }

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

// A whole key: its first two words and the words after them.
struct KeyRef {
  Word first;
  Word second;  // zero when the key ended in the first
  const Word* rest;
};

inline int CompareKeys(KeyRef x, KeyRef y) {
  if (x.first != y.first) return x.first < y.first ? -1 : 1;
  if (HasZeroByte(x.first)) return 0;
  if (x.second != y.second) return x.second < y.second ? -1 : 1;
  if (HasZeroByte(x.second)) return 0;
  return CompareWords(x.rest, y.rest);
}

// A key stored whole from p on.
inline KeyRef WholeKey(const Word* p) {
  const Word first = Load(p);
  return {first, HasZeroByte(first) ? 0 : Load(p + 1), p + 2};
}

// The key of the line as it is: for a line without marks the only key; for
// one with marks the second key, stored whole behind the rest of the first.
inline KeyRef LineKey(const KeyItem& a, const Word* rest) {
  if ((a.line & kMarks) == 0) return {a.prefix, a.second, rest};
  // The first key's rest is stored only when it went past two words.
  return WholeKey(HasZeroByte(a.prefix) || HasZeroByte(a.second) ? rest : AfterKey(rest));
}

// The word sort: the key without marks decides; only a tie goes on to the
// key of the line as it is.
inline int CompareItems(const KeyItem& a, const KeyItem& b, const Word* keys) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  const Word* ka = keys + a.word;
  const Word* kb = keys + b.word;
  // A zero byte in a word means both keys end inside it.
  if (!HasZeroByte(a.prefix)) {
    if (a.second != b.second) return a.second < b.second ? -1 : 1;
    if (!HasZeroByte(a.second)) {
      const int r = CompareWords(ka, kb);
      if (r != 0) return r;
    }
  }
  if (((a.line | b.line) & kMarks) == 0) return 0;
  return CompareKeys(LineKey(a, ka), LineKey(b, kb));
}

// Key words in pages of their own: a freed buffer goes back to the system at
// once, wherever it lies, and growing it moves pages rather than copying.
// A big buffer is advised to huge pages as a whole: advice on a part of a
// mapping would split it, and mremap cannot grow a split mapping.
class WordPages {
 public:
  WordPages() = default;
  explicit WordPages(std::size_t words) { resize(words); }
  WordPages(WordPages&& other) noexcept
      : words_(std::exchange(other.words_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  WordPages& operator=(WordPages&& other) noexcept {
    if (this != &other) {
      release();
      words_ = std::exchange(other.words_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~WordPages() { release(); }

  Word* data() const { return words_; }
  std::size_t size() const { return size_; }
  std::size_t bytes() const { return size_ * sizeof(Word); }

  // Keeps the first min(size(), words) words.
  void resize(std::size_t words) {
    if (words == 0) words = 1;
    if (words > std::numeric_limits<std::size_t>::max() / sizeof(Word) - kPage) throw OutOfMemory();
    const std::size_t bytes = mappedBytes(words);
    void* p = words_ == nullptr ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                : ::mremap(words_, mappedBytes(size_), bytes, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw OutOfMemory();
    if (bytes >= kAdvisedBuffer && mappedBytes(size_) < kAdvisedBuffer) ::madvise(p, bytes, MADV_HUGEPAGE);
    words_ = static_cast<Word*>(p);
    size_ = bytes / sizeof(Word);
  }

  // Moves the pages of parts, in order, into one new mapping without copying
  // them; the parts are left empty. Gives each part's first word in it.
  static std::vector<std::size_t> join(std::vector<WordPages*> parts, WordPages& joined) {
    std::size_t total = 0;
    std::vector<std::size_t> starts;
    for (const WordPages* p : parts) {
      starts.push_back(total / sizeof(Word));
      total += p->bytes();
    }
    joined.release();
    void* base = ::mmap(nullptr, std::max<std::size_t>(total, kPage), PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) throw OutOfMemory();
    joined.words_ = static_cast<Word*>(base);
    joined.size_ = std::max<std::size_t>(total, kPage) / sizeof(Word);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      WordPages& part = *parts[i];
      if (part.words_ == nullptr) continue;
      Word* at = joined.words_ + starts[i];
      if (::mremap(part.words_, part.bytes(), part.bytes(), MREMAP_MAYMOVE | MREMAP_FIXED, at) == MAP_FAILED) {
        // No room to move them (a limit on mappings): copy instead.
        if (::mprotect(at, part.bytes(), PROT_READ | PROT_WRITE) != 0) throw OutOfMemory();
        std::copy_n(part.words_, part.size_, at);
        part.release();
      }
      part.words_ = nullptr;
      part.size_ = 0;
    }
    return starts;
  }

  void release() {
    if (words_ != nullptr) ::munmap(words_, mappedBytes(size_));
    words_ = nullptr;
    size_ = 0;
  }

 private:
  static constexpr std::size_t kPage = 4096;
  static std::size_t mappedBytes(std::size_t words) { return (words * sizeof(Word) + kPage - 1) / kPage * kPage; }

  Word* words_ = nullptr;
  std::size_t size_ = 0;
};

// One thread's keys, on cache lines of its own: the writers of different
// threads never share a line they update.
class alignas(64) KeyWriter {
 public:
  explicit KeyWriter(std::size_t estimateWords) : words_(estimateWords) {}

  // Appends the key of s, padded with zeros to whole words; gives its offset.
  // With first, the key's first two words go there (the second zero when
  // the key ends in the first) and only the rest is kept.
  std::size_t append(const UCollator* c, const char16_t* s, std::size_t length, Word (*first)[2] = nullptr) {
    if (length > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) throw OutOfMemory();
    const std::size_t at = used_;
    reserve(length + 4);
    const int32_t len = static_cast<int32_t>(length);
    int32_t k = ucol_getSortKey(c, s, len, bytes(at), available());
    if (k > available()) {
      reserve(static_cast<std::size_t>(k) / 8 + 1);
      k = ucol_getSortKey(c, s, len, bytes(at), available());
    }
    if (k <= 0 || k > available()) throw OutOfMemory();
    std::size_t words = (static_cast<std::size_t>(k) + 7) / 8;
    std::memset(bytes(at) + k, 0, words * 8 - static_cast<std::size_t>(k));
    if (first != nullptr) {
      (*first)[0] = Load(words_.data() + at);
      (*first)[1] = words > 1 ? Load(words_.data() + at + 1) : 0;
      const std::size_t kept = words > 2 ? words - 2 : 0;
      std::memmove(bytes(at), bytes(at + words - kept), kept * 8);
      words = kept;
    }
    used_ += words;
    return at;
  }

  const Word* data() const { return words_.data(); }
  WordPages& pages() { return words_; }

 private:
  std::uint8_t* bytes(std::size_t word) { return reinterpret_cast<std::uint8_t*>(words_.data() + word); }
  int32_t available() const {
    return static_cast<int32_t>(std::min<std::size_t>((words_.size() - used_) * 8,
                                                      static_cast<std::size_t>(std::numeric_limits<int32_t>::max())));
  }
  void reserve(std::size_t words) {
    if (words_.size() - used_ >= words) return;
    words_.resize(std::max(words_.size() * 2, used_ + words));
  }

  WordPages words_;
  std::size_t used_ = 0;
};

// The UTF-16 of a line of well-formed UTF-8, in place of the last.
void DecodeLine(const char* bytes, std::size_t n, std::u16string& out) {
  out.resize(n);  // never more units than bytes
  const char16_t* end = utf8::DecodeInto<utf8::Sequences::Trusted>(bytes, n, out.data());
  out.resize(static_cast<std::size_t>(end - out.data()));
}

// The length of the break that ends at end in a line's stretch from begin:
// CR LF, one unit, or in UTF-8 the one byte of a control or the three of
// U+2028 and U+2029, the only other breaks.
template <class Char>
std::uint32_t BreakBefore(const Char* text, std::uint32_t begin, std::uint32_t end) {
  const Char c = text[end - 1];
  if (c == '\n' && end - 1 > begin && text[end - 2] == '\r') return 2;
  if constexpr (std::is_same_v<Char, char>) {
    if (c != '\n' && c != '\v' && c != '\f' && c != '\r') return 3;
  }
  return 1;
}

// Where each line starts, which stands in for the lines' spans while the
// keys are built and sorted: a line ends where the next one starts, less
// its break. Half the spans' memory at the sort's peak. Takes the spans and
// frees them; spans that do not lie one after the other (a list whose
// entries were moved) are kept as they are.
template <class Char>
class LineStarts {
 public:
  LineStarts(const Char* text, std::vector<LineSpan>& lines, unsigned parts)
      : text_(text), last_(lines.back()), size_(lines.size()) {
    const auto follows = [&](std::size_t i) {
      const LineSpan a = lines[i], b = lines[i + 1];
      return b.offset > a.offset && b.offset - a.offset - BreakBefore(text, a.offset, b.offset) == a.length;
    };
    std::vector<char> consecutive(parts, 1);
    RunParts(parts, [&](unsigned p) {
      for (std::size_t i = PartStart(size_ - 1, parts, p), e = PartStart(size_ - 1, parts, p + 1); i < e; ++i)
        if (!follows(i)) {
          consecutive[p] = 0;
          return;
        }
    });
    if (std::find(consecutive.begin(), consecutive.end(), 0) != consecutive.end()) {
      spans_.swap(lines);
      return;
    }
    starts_ = std::make_unique_for_overwrite<std::uint32_t[]>(size_);
    RunParts(parts, [&](unsigned p) {
      for (std::size_t i = PartStart(size_, parts, p), e = PartStart(size_, parts, p + 1); i < e; ++i)
        starts_[i] = lines[i].offset;
    });
    std::vector<LineSpan>().swap(lines);
  }
  LineSpan operator[](std::size_t i) const {
    if (!spans_.empty()) return spans_[i];
    if (i + 1 == size_) return last_;
    const std::uint32_t begin = starts_[i], end = starts_[i + 1];
    return {begin, end - begin - BreakBefore(text_, begin, end)};
  }
  // About the units of lines [begin, end).
  std::size_t units(std::size_t begin, std::size_t end) const {
    std::size_t units = 0;
    if (!spans_.empty()) {
      for (std::size_t i = begin; i < end; ++i) units += spans_[i].length;
      return units;
    }
    if (begin >= end) return 0;
    return (end == size_ ? last_.offset + last_.length : starts_[end]) - starts_[begin];
  }
  void release() {
    starts_.reset();
    std::vector<LineSpan>().swap(spans_);
  }

 private:
  const Char* text_;
  LineSpan last_;
  std::size_t size_;
  std::unique_ptr<std::uint32_t[]> starts_;
  std::vector<LineSpan> spans_;  // when they do not follow each other
};

// Builds the keys of lines [begin, end); item offsets are relative to writer.
template <class Char>
void BuildKeys(const UCollator* c, const Char* text, const LineStarts<Char>& lines, std::int64_t begin,
               std::int64_t end, KeyItem* items, KeyWriter& writer) {
  std::u16string stripped, decoded;
  for (std::int64_t i = begin; i < end; ++i) {
    const char16_t* s;
    std::size_t n;
    const LineSpan line = lines[static_cast<std::size_t>(i)];
    if constexpr (std::is_same_v<Char, char16_t>) {
      s = text + line.offset;
      n = line.length;
    } else {
      DecodeLine(text + line.offset, line.length, decoded);
      s = decoded.data();
      n = decoded.size();
    }
    const bool marks = std::any_of(s, s + n, IsWordSortMark);
    KeyItem& item = items[i];
    std::size_t at;
    Word head[2];
    if (marks) {
      stripped.clear();
      for (std::size_t k = 0; k < n; ++k)
        if (!IsWordSortMark(s[k])) stripped.push_back(s[k]);
      at = writer.append(c, stripped.data(), stripped.size(), &head);
      writer.append(c, s, n);
    } else {
      at = writer.append(c, s, n, &head);
    }
    if (at > std::numeric_limits<std::uint32_t>::max()) throw OutOfMemory();
    item.prefix = head[0];
    item.second = head[1];
    item.word = static_cast<std::uint32_t>(at);
    item.line = static_cast<std::uint32_t>(i) | (marks ? kMarks : 0);
  }
}

// The order of two lines' UTF-16 code units, -1, 0 or +1.
int CompareUnits(const char16_t* a, std::size_t m, const char16_t* b, std::size_t n) {
  const int r = std::u16string_view(a, m).compare(std::u16string_view(b, n));
  return (r > 0) - (r < 0);
}

// The same for lines of well-formed UTF-8. Bytes order them as code points
// do, which differs from UTF-16 only in that UTF-16 puts the characters
// beyond U+FFFF (surrogates, D800..DFFF) before U+E000..U+FFFF; so the
// first character that differs decides, in UTF-16's order.
int CompareUnits(const char* a, std::size_t m, const char* b, std::size_t n) {
  const std::size_t common = std::min(m, n);
  std::size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == common) return (m > n) - (m < n);
  // Back to the start of the character: continuation bytes are 10xxxxxx.
  std::size_t start = i;
  while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80) --start;
  const auto inUtf16Order = [start](const char* s) {
    const auto byte = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(s[start + k]));
    };
    const std::uint32_t lead = byte(0);
    std::uint32_t c = lead;
    if (lead >= 0xF0)
      c = (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    else if (lead >= 0xE0)
      c = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    else if (lead >= 0xC0)
      c = (lead & 0x1F) << 6 | (byte(1) & 0x3F);
    return c >= 0xE000 && c <= 0xFFFF ? c + 0x110000 : c;
  };
  const std::uint32_t x = inUtf16Order(a), y = inUtf16Order(b);
  return x < y ? -1 : 1;
}

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

template <class Char>
std::size_t EstimateWords(const LineStarts<Char>& lines, std::int64_t begin, std::int64_t end) {
  const std::size_t chars = lines.units(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
  return chars / 3 + static_cast<std::size_t>(end - begin) + 16;
}

// Lists shorter than this are sorted on the calling thread alone: starting
// threads would cost more than they save.
constexpr std::int64_t kThreadedList = 20000;

template <class Char>
QuickSortResult SortByKeys(const UCollator* collator, const Char* text, std::vector<LineSpan>& lines,
                           SortThreads threads, EqualLines equal) {
  const auto n = static_cast<std::int64_t>(lines.size());
  if (n < 2) return {};
  if (n > std::int64_t{std::numeric_limits<std::int32_t>::max()}) throw OutOfMemory();
  unsigned count = threads.count;
  if (count == 0) count = n < kThreadedList ? 1 : AvailableCores();
  count = static_cast<unsigned>(std::min<std::int64_t>(count, n));
  if (collator == nullptr) {
    // No collator orders anything: the code units alone do.
    return QuickSort(
        lines.data(), n,
        [text](const LineSpan& a, const LineSpan& b) {
          return CompareUnits(text + a.offset, a.length, text + b.offset, b.length);
        },
        QuickSortBudget(n), SortThreads(count, threads.grain));
  }
  const std::int64_t per = (n + count - 1) / count;
  const auto partBegin = [&](unsigned t) { return std::min<std::int64_t>(n, t * per); };
  const auto partEnd = [&](unsigned t) { return std::min<std::int64_t>(n, partBegin(t) + per); };

  LineStarts<Char> starts(text, lines, count);
  const auto items = std::make_unique_for_overwrite<KeyItem[]>(static_cast<std::size_t>(n));
  AdviseHugePages(items.get(), static_cast<std::size_t>(n) * sizeof(KeyItem));
  std::vector<std::unique_ptr<UCollator, CollatorCloser>> clones(count);
  for (unsigned t = 1; t < count; ++t) {
    UErrorCode status = U_ZERO_ERROR;
    clones[t].reset(ucol_clone(collator, &status));
    if (U_FAILURE(status) || clones[t] == nullptr) throw OutOfMemory();
  }
  std::vector<std::unique_ptr<KeyWriter>> writers(count);
  RunParts(count, [&](unsigned t) {
    const std::int64_t b = partBegin(t), e = partEnd(t);
    writers[t] = std::make_unique<KeyWriter>(EstimateWords(starts, b, e));
    BuildKeys(t == 0 ? collator : clones[t].get(), text, starts, b, e, items.get(), *writers[t]);
  });
  clones.clear();

  // One mapping, a region per part: the parts' pages move there as they are.
  WordPages keys;
  std::vector<WordPages*> parts;
  parts.reserve(writers.size());
  for (const auto& w : writers) parts.push_back(&w->pages());
  const std::vector<std::size_t> bases = WordPages::join(parts, keys);
  if (keys.size() > std::numeric_limits<std::uint32_t>::max()) throw OutOfMemory();
  writers.clear();
  RunParts(count, [&](unsigned t) {
    const auto base = static_cast<std::uint32_t>(bases[t]);
    if (base == 0) return;
    for (std::int64_t i = partBegin(t), e = partEnd(t); i < e; ++i) items[i].word += base;
  });

  const Word* k = keys.data();
  const SortThreads sortThreads(count, threads.grain);
  QuickSortResult result;
  if (equal == EqualLines::AsSorted) {
    result = QuickSort(
        items.get(), n, [k](const KeyItem& a, const KeyItem& b) { return CompareItems(a, b, k); }, QuickSortBudget(n),
        sortThreads);
  } else {
    const LineStarts<Char>& spans = starts;
    result = QuickSort(
        items.get(), n,
        [k, text, &spans](const KeyItem& a, const KeyItem& b) {
          const int r = CompareItems(a, b, k);
          if (r != 0) return r;
          const LineSpan x = spans[a.line & ~kMarks], y = spans[b.line & ~kMarks];
          return CompareUnits(text + x.offset, x.length, text + y.offset, y.length);
        },
        QuickSortBudget(n), sortThreads);
  }

  // The keys go before the lines are put in order, so the two never peak
  // together; each item holds its line's span for a moment, in place of
  // the prefix it no longer needs, so no second list of spans is made.
  keys.release();
  RunParts(count, [&](unsigned t) {
    for (std::int64_t i = partBegin(t), e = partEnd(t); i < e; ++i) {
      const LineSpan span = starts[items[i].line & ~kMarks];
      items[i].prefix = Word{span.offset} << 32 | span.length;
    }
  });
  starts.release();
  lines.resize(static_cast<std::size_t>(n));
  RunParts(count, [&](unsigned t) {
    for (std::int64_t i = partBegin(t), e = partEnd(t); i < e; ++i)
      lines[static_cast<std::size_t>(i)] = {static_cast<std::uint32_t>(items[i].prefix >> 32),
                                            static_cast<std::uint32_t>(items[i].prefix)};
  });
  return result;
}

// Appends a line's ICU sort key, with its 0 terminator.
void AppendKey(const UCollator* collator, std::u16string_view line, std::string& out) {
  const std::size_t at = out.size();
  std::size_t room = line.size() * 3 + 16;
  for (;;) {
    out.resize(at + room);
    const int32_t n =
        ucol_getSortKey(collator, reinterpret_cast<const UChar*>(line.data()), static_cast<int32_t>(line.size()),
                        reinterpret_cast<uint8_t*>(out.data() + at), static_cast<int32_t>(room));
    if (static_cast<std::size_t>(n) <= room) {
      out.resize(at + static_cast<std::size_t>(n));
      return;
    }
    room = static_cast<std::size_t>(n);
  }
}

}  // namespace

QuickSortResult SortLinesByKeys(const UCollator* collator, const char16_t* text, std::vector<LineSpan>& lines,
                                SortThreads threads, EqualLines equal) {
  return SortByKeys(collator, text, lines, threads, equal);
}

QuickSortResult SortLinesByKeys(const UCollator* collator, const char* text, std::vector<LineSpan>& lines,
                                SortThreads threads, EqualLines equal) {
  return SortByKeys(collator, text, lines, threads, equal);
}

OrderKeySizes AppendOrderKeys(const UCollator* collator, std::u16string_view line, std::string& out,
                              std::u16string& scratch) {
  if (collator == nullptr) return {};
  const std::size_t start = out.size();
  const bool marks = std::any_of(line.begin(), line.end(), IsWordSortMark);
  if (!marks) {
    AppendKey(collator, line, out);
    return {static_cast<std::uint32_t>(out.size() - start), 0};
  }
  scratch.clear();
  for (const char16_t c : line)
    if (!IsWordSortMark(c)) scratch += c;
  AppendKey(collator, scratch, out);
  const std::size_t stripped = out.size() - start;
  AppendKey(collator, line, out);
  return {static_cast<std::uint32_t>(stripped), static_cast<std::uint32_t>(out.size() - start - stripped)};
}

}  // namespace kelvaro
