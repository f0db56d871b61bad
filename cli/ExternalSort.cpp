// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ExternalSort.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unicode/ucol.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Descriptor.h"
#include "base/LineBreaks.h"
#include "base/SystemError.h"
#include "base/ThreadPool.h"
#include "cli/Encodings.h"
#include "cli/Failure.h"
#include "cli/Input.h"
#include "cli/Lines.h"
#include "cli/Memory.h"
#include "cli/Output.h"
#include "cli/Quote.h"
#include "cli/Translate.h"
#include "cli/Writable.h"
#include "lines/LineOrder.h"
#include "lines/ListError.h"
#include "lines/SortKeys.h"
#include "lines/SortText.h"
#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"
#include "textfile/TextThreads.h"

namespace kelvaro::cli {
namespace {

// A run's text takes about this many times its UTF-16 bytes while it is
// sorted and written (the text, its lines, the sort keys, a part of records).
constexpr std::uint64_t kRunPeakFactor = 4;
// The least that each run being merged reads at a time.
constexpr std::size_t kLeastReadBuffer = std::size_t{64} << 10;
constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;
// Descriptors kept free for the inputs, the output and the safe save.
constexpr rlim_t kSpareDescriptors = 24;

// The memory a sort may take: -S, else what is available.
std::uint64_t BudgetOf(const Options& options) {
  const std::uint64_t available = AvailableMemory();
  if (!options.bufferSize) return available;
  if (options.bufferSize->percent) return available / 100 * options.bufferSize->amount;
  return options.bufferSize->amount;
}

// What the runs may take of it. What the process maps beyond what it
// touches (thread heaps, ICU's data, freed blocks kept) counts under
// ulimit -v, so without -S the runs stay well below what is available.
std::uint64_t RunBudget(const Options& options, std::uint64_t budget) {
  return options.bufferSize ? budget : budget / 3;
}

// A private file in one of the temporary folders, gone when closed.
class TempFile {
 public:
  explicit TempFile(const std::string& folder) : folder_(folder) {
    fd_.reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
    if (fd_.get() < 0) {
      // Where the file system has no unnamed files: a name, dropped at once.
      std::string pattern = folder + "/kelvaro-sort.XXXXXX";
      fd_.reset(::mkostemp(pattern.data(), O_CLOEXEC));
      if (fd_.get() < 0) throw Failure{folder, SystemErrorText(errno)};
      if (::unlink(pattern.c_str()) != 0) throw Failure{folder, SystemErrorText(errno)};
    }
  }
  int fd() const { return fd_.get(); }
  const std::string& folder() const { return folder_; }
  std::uint64_t size() const { return size_; }

  void write(std::string_view bytes) {
    if (const int e = WriteAll(fd_.get(), bytes)) throw Failure{folder_, SystemErrorText(e)};
    size_ += bytes.size();
  }

 private:
  std::string folder_;
  Descriptor fd_;
  std::uint64_t size_ = 0;
};

// Where the temporary files go, taken in turn.
class TempFolders {
 public:
  explicit TempFolders(const Options& options) : folders_(options.temporaryFolders) {
    if (folders_.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      folders_.emplace_back(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    }
  }
  std::unique_ptr<TempFile> make() { return std::make_unique<TempFile>(folders_[next_++ % folders_.size()]); }

 private:
  std::vector<std::string> folders_;
  std::size_t next_ = 0;
};

// A record of a run: the line's code units, its sort key without the word
// sort's marks, its key as it is (only where it has marks), padded so that
// every record starts at an even offset.
struct RecordHead {
  std::uint32_t units;
  std::uint32_t key;
  std::uint32_t markedKey;
};

std::size_t PaddedKeys(const RecordHead& h) { return (h.key + h.markedKey + 1) & ~std::size_t{1}; }
std::size_t RecordSize(const RecordHead& h) { return sizeof(RecordHead) + PaddedKeys(h) + 2 * std::size_t{h.units}; }

struct Record {
  std::string_view key, markedKey;  // markedKey empty: the same as key
  std::u16string_view line;
};

int Compare(const Record& a, const Record& b) {
  if (const int k = a.key.compare(b.key); k != 0) return k;
  if (!a.markedKey.empty() || !b.markedKey.empty()) {
    const std::string_view x = a.markedKey.empty() ? a.key : a.markedKey;
    const std::string_view y = b.markedKey.empty() ? b.key : b.markedKey;
    if (const int k = x.compare(y); k != 0) return k;
  }
  return a.line.compare(b.line);
}

// Appends the record of a line.
void AppendRecord(const UCollator* collator, std::u16string_view line, std::string& out, std::u16string& scratch) {
  const std::size_t head = out.size();
  out.resize(head + sizeof(RecordHead));
  const OrderKeySizes keys = AppendOrderKeys(collator, line, out, scratch);
  const RecordHead h{static_cast<std::uint32_t>(line.size()), keys.key, keys.markedKey};
  if (((h.key + h.markedKey) & 1) != 0) out += '\0';
  out.append(reinterpret_cast<const char*>(line.data()), line.size() * 2);
  std::memcpy(out.data() + head, &h, sizeof h);
}

// The records of a run, read piece by piece from its file.
class RunReader {
 public:
  RunReader(const TempFile* file, std::size_t buffer, std::uint64_t start = 0)
      : file_(file), buffer_(std::max(buffer, kLeastReadBuffer)), offset_(start) {}

  // The next record, valid until the next call; false at the end.
  bool next() {
    at_ += taken_;
    taken_ = 0;
    if (!ensure(sizeof(RecordHead))) return false;
    RecordHead h;
    std::memcpy(&h, buffer_.data() + at_, sizeof h);
    const std::size_t size = RecordSize(h);
    if (!ensure(size)) throw Failure{file_->folder(), SystemErrorText(EIO)};
    const char* p = buffer_.data() + at_ + sizeof h;
    record_.key = {p, h.key};
    record_.markedKey = {p + h.key, h.markedKey};
    record_.line = {reinterpret_cast<const char16_t*>(p + PaddedKeys(h)), h.units};
    taken_ = size;
    return true;
  }
  const Record& record() const { return record_; }

 private:
  // Whether n bytes from at_ are in the buffer, after reading more.
  bool ensure(std::size_t n) {
    if (filled_ - at_ >= n) return true;
    std::memmove(buffer_.data(), buffer_.data() + at_, filled_ - at_);
    filled_ -= at_;
    at_ = 0;
    if (buffer_.size() < n) buffer_.resize(n);
    while (filled_ < n && offset_ < file_->size()) {
      const ssize_t got =
          ::pread(file_->fd(), buffer_.data() + filled_, buffer_.size() - filled_, static_cast<off_t>(offset_));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Failure{file_->folder(), SystemErrorText(errno)};
      if (got == 0) break;
      filled_ += static_cast<std::size_t>(got);
      offset_ += static_cast<std::uint64_t>(got);
    }
    return filled_ - at_ >= n;
  }

  const TempFile* file_;
  std::vector<char> buffer_;  // new[]'s alignment: records start at even offsets
  std::size_t at_ = 0, filled_ = 0, taken_ = 0;
  std::uint64_t offset_;
  Record record_;
};

// Every this many records a run keeps one, with where it starts, so that a
// merge of a part of the order can start near its beginning.
constexpr std::uint64_t kSampleEvery = 4096;

Record ParseRecord(std::string_view bytes) {
  RecordHead h;
  std::memcpy(&h, bytes.data(), sizeof h);
  const char* p = bytes.data() + sizeof h;
  return {{p, h.key}, {p + h.key, h.markedKey}, {reinterpret_cast<const char16_t*>(p + PaddedKeys(h)), h.units}};
}

struct Sample {
  std::uint64_t offset;
  std::string record;  // its bytes, at an even address of their own
};

struct Run {
  std::unique_ptr<TempFile> file;
  std::uint64_t records = 0;
  std::vector<Sample> samples;

  // Takes the records of bytes, written at the file's end, into the count.
  void sample(std::string_view bytes) {
    const std::uint64_t base = file->size() - bytes.size();
    for (std::size_t at = 0; at < bytes.size();) {
      RecordHead h;
      std::memcpy(&h, bytes.data() + at, sizeof h);
      const std::size_t size = RecordSize(h);
      if (records++ % kSampleEvery == 0) samples.push_back({base + at, std::string(bytes.substr(at, size))});
      at += size;
    }
  }
};

// One line that updates itself on a terminal.
class Progress {
 public:
  explicit Progress(bool shown) : shown_(shown) {}
  ~Progress() {
    if (shown_ && drawn_) std::fputs("\r\x1b[K", stderr);
  }
  void show(std::uint64_t read, std::size_t runs, std::uint64_t written, unsigned pass, unsigned percent,
            bool now = false) {
    if (!shown_) return;
    const auto t = std::chrono::steady_clock::now();
    if (!now && drawn_ && t - last_ < std::chrono::milliseconds(250)) return;
    last_ = t;
    drawn_ = true;
    const std::string line = pass == 0 ? Format(Tr("%s read, %s runs written (%s)"),
                                                {FormatSize(read), std::to_string(runs), FormatSize(written)})
                                       : Format(Tr("%s read, %s runs written (%s), merge pass %s: %s merged"),
                                                {FormatSize(read), std::to_string(runs), FormatSize(written),
                                                 std::to_string(pass), std::to_string(percent) + "%"});
    std::fprintf(stderr, "\r\x1b[Kkelvaro-sort: %s", line.c_str());
  }

 private:
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
};

class ExternalSorter {
 public:
  ExternalSorter(const Options& options, std::uint64_t budget, ReadSoFar readSoFar = {})
      : options_(options),
        budget_(budget),
        readSoFar_(std::move(readSoFar)),
        folders_(options),
        locale_(CurrentCollationLocale()),
        progress_(::isatty(STDERR_FILENO) == 1 && !options.quiet) {}

  void run() {
    readRuns();
    mergeAll();
  }

 private:
  unsigned threads() const {
    return options_.parallel != 0 ? std::min(options_.parallel, AvailableCores()) : AvailableCores();
  }

  // The open descriptor of an input: a regular file as it is, a stream
  // first copied to a temporary file, so that it is decoded as a whole;
  // a stream partly read already (rest) is copied from its first byte.
  int openInput(const std::string& operand, const std::string& name, Descriptor& opened,
                std::unique_ptr<TempFile>& copy, StreamRest* rest) {
    int fd = -1;
    if (rest != nullptr) {
      opened.reset(rest->opened.release());
      fd = rest->fd;
    } else {
      const bool standardInput = operand == "-";
      opened.reset(standardInput ? -1 : ::open(operand.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
      fd = standardInput ? STDIN_FILENO : opened.get();
      if (fd < 0) throw Failure{name, SystemErrorText(errno)};
      struct stat st;
      if (::fstat(fd, &st) != 0) throw Failure{name, SystemErrorText(errno)};
      if (S_ISDIR(st.st_mode)) throw Failure{name, SystemErrorText(EISDIR)};
      if (S_ISREG(st.st_mode)) return fd;
    }
    copy = folders_.make();
    if (rest != nullptr) {
      copy->write(rest->head.view());
      written_ += rest->head.view().size();
      rest->head.clear();
    }
    std::string buffer(kWriteBuffer, '\0');
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Failure{name, SystemErrorText(errno)};
      if (n == 0) break;
      copy->write({buffer.data(), static_cast<std::size_t>(n)});
      written_ += static_cast<std::uint64_t>(n);
    }
    if (::lseek(copy->fd(), 0, SEEK_SET) != 0) throw Failure{copy->folder(), SystemErrorText(errno)};
    return copy->fd();
  }

  void readRuns() {
    std::vector<std::string> names = options_.operands;
    if (names.empty()) names.emplace_back("-");
    codePages_ = InputCodePages(options_);
    const LocaleCodePages& codePages = codePages_;
    runUnits_ = std::max<std::uint64_t>(budget_ / (2 * kRunPeakFactor), 1);
    std::uint64_t readBefore = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string name = DisplayName(names[i]);
      std::size_t lineBefore = 0;  // of this input, for the unwritable line's number
      if (i < readSoFar_.inputs.size()) {
        takeRead(i, name, readSoFar_.inputs[i]);
        continue;
      }
      Descriptor opened;
      std::unique_ptr<TempFile> copy;
      const bool outgrown = i == readSoFar_.inputs.size() && readSoFar_.stream;
      const int fd = openInput(names[i], name, opened, copy, outgrown ? readSoFar_.stream.get() : nullptr);
      StreamedFormat seen;
      bool first = true;
      StreamInput(
          fd, name, codePages,
          [&](std::u16string_view piece) {
            if (first) startInput(i, seen);
            first = false;
            takePiece(piece, name, seen, lineBefore);
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            progress_.show(readBefore + static_cast<std::uint64_t>(std::max<off_t>(at, 0)), runs_.size(), written_, 0,
                           0);
            return true;
          },
          &seen);
      if (first) startInput(i, seen);
      endInput();
      struct stat st;
      if (::fstat(fd, &st) == 0) readBefore += static_cast<std::uint64_t>(st.st_size);
    }
    readTotal_ = readBefore;
    if (!text_.empty() || runs_.empty()) writeRun();
  }

  // A piece of an input's whole lines, checked for the result's format.
  void takePiece(std::u16string_view piece, const std::string& name, const StreamedFormat& seen,
                 std::size_t& lineBefore) {
    if (checkFormat_) {
      if (const auto unwritable = FirstUnwritable(piece, seen.format, seen.encoding, resultFormat_))
        throw Failure{
            "", QuoteFileName(name) + ":" + std::to_string(lineBefore + unwritable->line) + ": " + unwritable->reason};
      lineBefore += CountLines(piece);
    }
    if (!lone_ && !TextSurvey(piece, TextThreads::all()).validUnicode()) lone_ = true;
    if (!encoder_ && !fallback_) {
      const FileFormat made =
          EncodeFileBytes(piece, resultFormat_, ReadBackPages(resultFormat_, formatAsked_), TextThreads::all()).format;
      if (made != resultFormat_) fallback_ = made;
    }
    take(piece);
  }

  // An input the sort in memory had read, taken in pieces of whole lines
  // as a stream's would be; its text is freed.
  void takeRead(std::size_t index, const std::string& name, InputText& input) {
    const StreamedFormat seen{input.loaded.format, input.encoding, input.lineEnd};
    startInput(index, seen);
    const std::u16string text = std::move(input.loaded.text);
    std::size_t lineBefore = 0;
    for (std::u16string_view rest = text; !rest.empty();) {
      std::size_t cut = std::min<std::size_t>(rest.size(), kWriteBuffer);
      while (cut < rest.size() && !IsBreak<kListBreaks>(rest[cut - 1])) ++cut;
      if (cut < rest.size() && rest[cut - 1] == u'\r' && rest[cut] == u'\n') ++cut;
      takePiece(rest.substr(0, cut), name, seen, lineBefore);
      rest.remove_prefix(cut);
    }
    endInput();
  }

  // An input without a final break still ends its last line.
  void endInput() {
    if (!text_.empty() && !IsBreak<kListBreaks>(text_.back())) text_ += u"\r\n";
  }

  // Adds a piece of whole lines to the run, which is written whenever it
  // is full; a run ends with a line, so a line longer than a run is one.
  void take(std::u16string_view piece) {
    while (!piece.empty()) {
      const std::size_t room = runUnits_ > text_.size() ? runUnits_ - text_.size() : 1;
      if (piece.size() < room) {
        text_ += piece;
        return;
      }
      std::size_t end = room - 1;
      while (end < piece.size() && !IsBreak<kListBreaks>(piece[end])) ++end;
      if (end < piece.size() && piece[end] == u'\r' && end + 1 < piece.size() && piece[end + 1] == u'\n') ++end;
      end = std::min(end + 1, piece.size());
      text_ += piece.substr(0, end);
      piece.remove_prefix(end);
      writeRun();
    }
  }

  // The first input's format and line end decide the result's.
  void startInput(std::size_t index, const StreamedFormat& seen) {
    if (index != 0) return;
    firstLineEnd_ = seen.lineEnd;
    resultFormat_ = seen.format;
    formatAsked_ = options_.outputFormat.has_value();
    if (formatAsked_ && !SameFormat(seen.format, *options_.outputFormat)) resultFormat_ = *options_.outputFormat;
    checkFormat_ = formatAsked_;
    encoder_ = PieceEncoder::forFormat(resultFormat_, ReadBackPages(resultFormat_, formatAsked_));
    // Other formats are made of blocks of lines, in the format that the
    // whole text would get, learnt from every piece as it is read.
    if (!encoder_) return;
    if (formatAsked_) RequireFormat(encoder_->format(), resultFormat_);
  }

  // Sorts the text read so far and writes it as a run.
  void writeRun() {
    const SpannedLines sorted =
        SortLines(std::move(text_),
                  {.order = options_.order, .threads = SortThreads(threads()), .equalLines = EqualLines::ByCodeUnits});
    text_ = std::u16string();
    Run run{folders_.make(), 0, {}};
    const std::size_t n = sorted.lines.size();
    const unsigned parts = static_cast<unsigned>(std::clamp<std::size_t>(n / 4096, 1, threads()));
    std::vector<UCollator*> collators(parts, nullptr);
    const auto closeCollators = [&] {
      for (UCollator* c : collators)
        if (c != nullptr) ucol_close(c);
    };
    for (UCollator*& c : collators) {
      UErrorCode status = U_ZERO_ERROR;
      if (locale_.collator() != nullptr) c = ucol_clone(locale_.collator(), &status);
      if (U_FAILURE(status)) {
        closeCollators();
        throw Failure{"", u_errorName(status)};
      }
    }
    // Blocks of lines, each made into records on every core, then written.
    constexpr std::size_t kBlockLines = std::size_t{1} << 16;
    std::vector<std::string> made(parts);
    std::vector<std::u16string> scratch(parts);
    try {
      for (std::size_t begin = 0; begin < n; begin += kBlockLines) {
        const std::size_t count = std::min(kBlockLines, n - begin);
        RunParts(parts, [&](unsigned p) {
          made[p].clear();
          const auto [from, to] = PartOf(count, parts, p);
          for (std::size_t i = begin + from; i < begin + to; ++i)
            AppendRecord(collators[p], sorted.line(i), made[p], scratch[p]);
        });
        for (const std::string& bytes : made) {
          run.file->write(bytes);
          run.sample(bytes);
          written_ += bytes.size();
        }
        progress_.show(0, runs_.size(), written_, 0, 0);
      }
    } catch (...) {
      closeCollators();
      throw;
    }
    closeCollators();
    runs_.push_back(std::move(run));
  }

  std::size_t fanIn() const {
    rlimit files{};
    rlim_t room = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) room = files.rlim_cur;
    room = room > kSpareDescriptors + 2 ? room - kSpareDescriptors : 2;
    const std::uint64_t byMemory = budget_ / kLeastReadBuffer;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(std::min<std::uint64_t>(byMemory, room), 2, 1 << 16));
  }

  // The result's order: Compare, or its reverse.
  int order(const Record& a, const Record& b) const {
    const int c = Compare(a, b);
    return options_.order == SortOrder::Descending ? -c : c;
  }

  // Merges runs [from, to), from low on (all without it) and before high,
  // and hands every line, copies dropped, to take.
  template <class Take>
  void merge(std::vector<Run>& runs, std::size_t from, std::size_t to, Take&& take, const Record* low = nullptr,
             const Record* high = nullptr, std::size_t parts = 1) {
    const std::size_t count = to - from;
    const std::size_t buffer = static_cast<std::size_t>(budget_ / (2 * count * parts + 2));
    const bool shown = low == nullptr;
    std::vector<RunReader> readers;
    readers.reserve(count);
    // Each run's next record, with the first bytes of its key at hand: most
    // comparisons end there.
    struct Head {
      std::uint64_t prefix;
      std::size_t reader;
    };
    const auto headOf = [&](std::size_t r) {
      const std::string_view key = readers[r].record().key;
      unsigned char bytes[8] = {};
      std::memcpy(bytes, key.data(), std::min<std::size_t>(8, key.size()));
      std::uint64_t prefix = 0;
      for (const unsigned char b : bytes) prefix = prefix << 8 | b;
      return Head{prefix, r};
    };
    std::vector<Head> heads;
    std::vector<char> done;
    // The next record in the range, if any.
    const auto advance = [&](RunReader& reader) {
      while (reader.next()) {
        if (low != nullptr && order(reader.record(), *low) < 0) continue;
        return high == nullptr || order(reader.record(), *high) < 0;
      }
      return false;
    };
    for (std::size_t r = from; r < to; ++r) {
      std::uint64_t start = 0;
      if (low != nullptr)
        for (const Sample& sample : runs[r].samples) {
          if (order(ParseRecord(sample.record), *low) >= 0) break;
          start = sample.offset;
        }
      readers.emplace_back(runs[r].file.get(), buffer, start);
      const bool any = advance(readers.back());
      heads.push_back(any ? headOf(readers.size() - 1) : Head{0, readers.size() - 1});
      done.push_back(any ? 0 : 1);
    }
    const bool descending = options_.order == SortOrder::Descending;
    // Whether run a's record comes before run b's; an ended run never does.
    const auto before = [&](std::size_t a, std::size_t b) {
      if (done[a] != 0) return false;
      if (done[b] != 0) return true;
      const Head &x = heads[a], &y = heads[b];
      const int c =
          x.prefix != y.prefix ? (x.prefix < y.prefix ? -1 : 1) : Compare(readers[a].record(), readers[b].record());
      return descending ? c > 0 : c < 0;
    };
    // A tree of losers: each inner node keeps the run that lost there, the
    // root the winner, so a record taken costs one comparison a level.
    const std::size_t k = readers.size();
    std::vector<std::size_t> tree(k, 0);
    const auto build = [&](const auto& self, std::size_t node) -> std::size_t {
      if (node >= k) return node - k;
      const std::size_t l = self(self, 2 * node), r = self(self, 2 * node + 1);
      if (before(r, l)) {
        tree[node] = l;
        return r;
      }
      tree[node] = r;
      return l;
    };
    tree[0] = k == 1 ? 0 : build(build, 1);
    std::u16string last;
    bool any = false;
    while (done[tree[0]] == 0) {
      const std::size_t w = tree[0];
      RunReader& reader = readers[w];
      const Record& record = reader.record();
      if (!any || record.line != last) {
        take(record);
        last.assign(record.line);
        any = true;
      }
      if (advance(reader))
        heads[w] = headOf(w);
      else
        done[w] = 1;
      std::size_t winner = w;
      for (std::size_t node = (w + k) / 2; node > 0; node /= 2)
        if (before(tree[node], winner)) std::swap(tree[node], winner);
      tree[0] = winner;
      if (shown && (++merged_ & 0xFFFF) == 0) showMerge();
    }
  }

  void showMerge() {
    const std::uint64_t total = std::max<std::uint64_t>(toMerge_, 1);
    progress_.show(readTotal_, runCount_, written_, pass_,
                   static_cast<unsigned>(
                       std::min<std::uint64_t>(100, merged_ * std::max<std::size_t>(1, parts_.size()) * 100 / total)));
  }

  void mergeAll() {
    const std::size_t fan = fanIn();
    runCount_ = runs_.size();
    while (runs_.size() > fan) {
      ++pass_;
      merged_ = 0;
      toMerge_ = 0;
      for (const Run& r : runs_) toMerge_ += r.records;
      std::vector<Run> next;
      for (std::size_t from = 0; from < runs_.size(); from += fan) {
        const std::size_t to = std::min(runs_.size(), from + fan);
        if (to - from == 1) {
          next.push_back(std::move(runs_[from]));
          continue;
        }
        Run out{folders_.make(), 0, {}};
        std::string bytes;
        merge(runs_, from, to, [&](const Record& r) {
          const std::size_t head = bytes.size();
          const RecordHead h{static_cast<std::uint32_t>(r.line.size()), static_cast<std::uint32_t>(r.key.size()),
                             static_cast<std::uint32_t>(r.markedKey.size())};
          bytes.resize(head + RecordSize(h), '\0');
          char* p = bytes.data() + head;
          std::memcpy(p, &h, sizeof h);
          std::memcpy(p + sizeof h, r.key.data(), r.key.size());
          std::memcpy(p + sizeof h + r.key.size(), r.markedKey.data(), r.markedKey.size());
          std::memcpy(p + sizeof h + PaddedKeys(h), r.line.data(), r.line.size() * 2);
          if (bytes.size() >= kWriteBuffer) {
            out.file->write(bytes);
            out.sample(bytes);
            written_ += bytes.size();
            bytes.clear();
          }
        });
        out.file->write(bytes);
        out.sample(bytes);
        written_ += bytes.size();
        next.push_back(std::move(out));
        for (std::size_t r = from; r < to; ++r) runs_[r].file.reset();  // its disk space back at once
      }
      runs_ = std::move(next);
    }
    ++pass_;
    merged_ = 0;
    toMerge_ = 0;
    for (const Run& r : runs_) toMerge_ += r.records;
    writeResult();
    progress_.show(readTotal_, runCount_, written_, pass_, 100, true);
  }

  // The last merge in a format whose bytes a whole text decides: blocks of
  // lines, each encoded as the text would be. Every block after the first
  // starts behind a line end, so that it is encoded as in the middle of
  // the text, and those bytes are dropped.
  template <class Flush>
  void writeBlocks(std::u16string_view end, int stream, const Flush& flush, std::string& bytes) {
    FileFormat target = resultFormat_;
    if (fallback_) target = lone_ || fallback_->unicodeFile ? FileFormat(true) : *fallback_;
    if (formatAsked_) RequireFormat(target, resultFormat_);
    const LocaleCodePages pages = ReadBackPages(resultFormat_, formatAsked_);
    std::u16string block;
    bool first = true;
    const auto encode = [&] {
      const EncodedText made = EncodeFileBytes(block, target, pages, TextThreads::all());
      if (made.format != target) throw Failure{"", Format(Tr("the list cannot be written in %s"), {target.codePage})};
      const std::size_t skip = first ? 0 : (target.unicodeFile ? 4 : 2);
      if (first) {
        mark_ = made.mark;
        if (stream >= 0) bytes += mark_;
      }
      bytes.append(made.body, skip, std::string::npos);
      first = false;
      block.assign(u"\r\n");
      flush();
    };
    merge(runs_, 0, runs_.size(), [&](const Record& r) {
      block += r.line;
      block += end;
      if (block.size() >= kWriteBuffer / 2) encode();
    });
    if (first || block.size() > 2) encode();
  }

  // The last merge, made into the result's bytes.
  void writeResult() {
    const LineEnd lineEnd = options_.lineEnd                ? *options_.lineEnd
                            : firstLineEnd_                 ? *firstLineEnd_
                            : OutputIsFile(options_.output) ? LineEnd::CrLf
                                                            : LineEnd::Lf;
    const std::u16string_view end = lineEnd == LineEnd::Lf ? u"\n" : u"\r\n";
    const int stream = ResultStream(options_.output);
    const std::string outputName = options_.output ? *options_.output : Tr("standard output");
    std::unique_ptr<TempFile> body;  // a file's bytes until the safe save
    if (stream < 0) body = folders_.make();
    std::string bytes;
    bool settled = false;
    const auto flush = [&] {
      if (stream >= 0) {
        if (const int e = WriteAll(stream, bytes)) throw Failure{outputName, SystemErrorText(e)};
      } else {
        body->write(bytes);
        written_ += bytes.size();
      }
      bytes.clear();
    };
    // The result's format is known from its first line and from whether any
    // line holds a lone surrogate.
    const auto settle = [&](std::u16string_view firstLine) {
      encoder_->settle(TextSurvey(lone_ ? std::u16string_view(u"\xDC00", 1) : std::u16string_view(), firstLine));
      settled = true;
      if (stream >= 0) bytes += encoder_->mark();
    };
    if (!encoder_) {
      writeBlocks(end, stream, flush, bytes);
      settled = true;
    } else if (const std::vector<Record> splitters = splittersOf(); !splitters.empty()) {
      settle(firstLine());
      writeInParts(splitters, end, stream, bytes, flush);
    } else {
      merge(runs_, 0, runs_.size(), [&](const Record& r) {
        if (!settled) settle(r.line);
        const std::size_t at = bytes.size();
        bytes.resize(at + encoder_->mostSize(r.line.size() + end.size()));
        char* w = encoder_->write(end, encoder_->write(r.line, bytes.data() + at));
        bytes.resize(static_cast<std::size_t>(w - bytes.data()));
        if (bytes.size() >= kWriteBuffer) flush();
      });
    }
    if (!settled) settle({});
    flush();
    if (stream >= 0) return;
    // The safe save reads the bytes where they lie.
    std::vector<const TempFile*> files{body.get()};
    for (const auto& part : parts_) files.push_back(part.get());
    std::vector<std::string_view> views;
    const auto unmap = [&] {
      for (const std::string_view v : views) ::munmap(const_cast<char*>(v.data()), v.size());
    };
    for (const TempFile* file : files) {
      if (file->size() == 0) continue;
      void* mapped = ::mmap(nullptr, file->size(), PROT_READ, MAP_SHARED, file->fd(), 0);
      if (mapped == MAP_FAILED) {
        unmap();
        throw Failure{file->folder(), SystemErrorText(errno)};
      }
      ::madvise(mapped, file->size(), MADV_SEQUENTIAL);
      views.emplace_back(static_cast<const char*>(mapped), file->size());
    }
    try {
      WriteResultBytes(options_.output, encoder_ ? encoder_->mark() : mark_, views);
    } catch (...) {
      unmap();
      throw;
    }
    unmap();
  }

  // Where the last merge is cut into parts, one for each core that the
  // budget lets read every run: samples of the runs at even steps of the
  // order. None: one merge.
  std::vector<Record> splittersOf() const {
    const std::size_t k = runs_.size();
    const std::size_t parts = std::min<std::uint64_t>(threads(), budget_ / (2 * k * kLeastReadBuffer + 1));
    if (parts < 2) return {};
    std::vector<Record> samples;
    for (const Run& run : runs_)
      for (const Sample& sample : run.samples) samples.push_back(ParseRecord(sample.record));
    if (samples.size() < 4 * parts) return {};
    std::sort(samples.begin(), samples.end(), [&](const Record& a, const Record& b) { return order(a, b) < 0; });
    std::vector<Record> splitters;
    for (std::size_t p = 1; p < parts; ++p) splitters.push_back(samples[p * samples.size() / parts]);
    return splitters;
  }

  // The line that starts the result: the first of the runs' first records.
  std::u16string firstLine() const {
    std::string key, markedKey;
    std::u16string line;
    bool any = false;
    for (const Run& run : runs_) {
      RunReader reader(run.file.get(), kLeastReadBuffer);
      if (!reader.next()) continue;
      const Record& r = reader.record();
      if (any && order(r, Record{key, markedKey, line}) >= 0) continue;
      key.assign(r.key);
      markedKey.assign(r.markedKey);
      line.assign(r.line);
      any = true;
    }
    return line;
  }

  // The last merge in parts on every core, each into a file of its own;
  // standard output is then fed from them in order.
  template <class Flush>
  void writeInParts(const std::vector<Record>& splitters, std::u16string_view end, int stream, std::string& bytes,
                    const Flush& flush) {
    const std::size_t parts = splitters.size() + 1;
    for (std::size_t p = 0; p < parts; ++p) parts_.push_back(folders_.make());
    std::vector<std::uint64_t> partWritten(parts, 0);
    const PieceEncoder& encoder = *encoder_;
    RunParts(static_cast<unsigned>(parts), [&](unsigned p) {
      std::string out;
      const auto write = [&] {
        parts_[p]->write(out);
        partWritten[p] += out.size();
        out.clear();
      };
      merge(
          runs_, 0, runs_.size(),
          [&](const Record& r) {
            const std::size_t at = out.size();
            out.resize(at + encoder.mostSize(r.line.size() + end.size()));
            char* w = encoder.write(end, encoder.write(r.line, out.data() + at));
            out.resize(static_cast<std::size_t>(w - out.data()));
            if (out.size() >= kWriteBuffer) write();
          },
          p == 0 ? nullptr : &splitters[p - 1], p + 1 == parts ? nullptr : &splitters[p], parts);
      write();
    });
    for (const std::uint64_t n : partWritten) written_ += n;
    if (stream < 0) return;
    flush();  // the mark
    std::string buffer(kWriteBuffer, '\0');
    for (const auto& part : parts_) {
      for (std::uint64_t at = 0; at < part->size();) {
        const ssize_t n = ::pread(part->fd(), buffer.data(), buffer.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure{part->folder(), SystemErrorText(n < 0 ? errno : EIO)};
        bytes.assign(buffer.data(), static_cast<std::size_t>(n));
        flush();
        at += static_cast<std::uint64_t>(n);
      }
    }
    parts_.clear();
  }

  const Options& options_;
  std::uint64_t budget_;
  ReadSoFar readSoFar_;
  TempFolders folders_;
  LineLocale locale_;
  Progress progress_;
  std::uint64_t runUnits_ = 0;
  LocaleCodePages codePages_;
  std::u16string text_;
  std::vector<Run> runs_;
  std::size_t runCount_ = 0;
  bool lone_ = false;
  std::optional<LineEnd> firstLineEnd_;
  FileFormat resultFormat_;
  bool formatAsked_ = false, checkFormat_ = false;
  std::optional<PieceEncoder> encoder_;
  std::optional<FileFormat> fallback_;
  std::vector<std::unique_ptr<TempFile>>
      parts_;  // of the last merge, in order  // the whole text's, when not its first input's
  std::string mark_;
  std::uint64_t written_ = 0, readTotal_ = 0, merged_ = 0, toMerge_ = 0;
  unsigned pass_ = 0;
};

}  // namespace

std::optional<std::uint64_t> ExternalBudget(const Options& options) {
  if (options.check) return std::nullopt;
  const std::uint64_t budget = BudgetOf(options);
  std::vector<std::string> names = options.operands;
  if (names.empty()) names.emplace_back("-");
  std::uint64_t bytes = 0;
  bool stream = false;
  for (const std::string& name : names) {
    struct stat st;
    const int rc = name == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(name.c_str(), &st);
    if (rc != 0) return std::nullopt;  // the sort in memory names the trouble
    if (S_ISREG(st.st_mode))
      bytes += static_cast<std::uint64_t>(st.st_size);
    else
      stream = true;
  }
  const std::uint64_t needed = NeededFor(bytes, false, false);
  // The sort in memory maps more than it touches; past half the memory
  // available the runs are the safer road. -S is taken as it is.
  const std::uint64_t inMemory = options.bufferSize ? budget : budget / 2;
  // A stream's size is known only once read: it goes to runs when -S asks.
  const bool tooLarge = (bytes > 0 && needed > inMemory) || (stream && options.bufferSize);
  if (!tooLarge) return std::nullopt;
  if (options.windowOrder || options.report != ReportForm::None) {
    // A stream may still fit; the sort in memory refuses it if not.
    if (stream && needed <= inMemory) return std::nullopt;
    const std::string name = names.size() == 1 ? DisplayName(names.front()) : "";
    Failure failure(name, Format(Tr("too large to sort in memory (needs about %s, %s available)"),
                                 {FormatSize(needed), FormatSize(budget)}));
    failure.hint = options.windowOrder ? Tr("without --window-order the list is sorted in runs on disk")
                                       : Tr("without --report the list is sorted in runs on disk");
    throw failure;
  }
  return RunBudget(options, budget);
}

namespace {

void SortInRuns(const Options& options, std::uint64_t budget, ReadSoFar readSoFar) {
  // Memory that runs out all the same (a line longer than the memory) is
  // the inputs' refusal, never a bare "Out of memory".
  const std::uint64_t available = AvailableMemory();
  const auto refusal = [&] {
    const std::vector<std::string> operands =
        options.operands.empty() ? std::vector<std::string>{"-"} : options.operands;
    const std::string reason =
        Format(Tr("too large to sort in memory (needs more than the %s available)"), {FormatSize(available)});
    if (operands.size() == 1) return Failure{DisplayName(operands.front()), reason};
    std::string names;
    for (const std::string& name : operands) names += (names.empty() ? "" : ", ") + QuoteFileName(DisplayName(name));
    return Failure{"", names + ": " + reason};
  };
  try {
    ExternalSorter(options, budget, std::move(readSoFar)).run();
  } catch (const OutOfMemory&) {
    throw refusal();
  } catch (const std::bad_alloc&) {
    throw refusal();
  }
}

}  // namespace

void SortExternally(const Options& options, std::uint64_t budget) { SortInRuns(options, budget, {}); }

void SortExternally(const Options& options, ReadSoFar readSoFar) {
  SortInRuns(options, RunBudget(options, BudgetOf(options)), std::move(readSoFar));
}

}  // namespace kelvaro::cli
