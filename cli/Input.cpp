// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Descriptor.h"
#include "base/SystemError.h"
#include "base/ThreadPool.h"
#include "cli/Failure.h"
#include "cli/Memory.h"
#include "cli/Translate.h"
#include "textfile/FileFormat.h"
#include "textfile/NulBytes.h"
#include "textfile/TextCodec.h"
#include "textfile/TextThreads.h"
#include "textfile/Utf8.h"

namespace kelvaro::cli {
namespace {

bool HasMark(std::string_view bytes) {
  return bytes.size() >= 2 &&
         ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

// Bytes that grow without being cleared first.
class Bytes {
 public:
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto bigger = std::make_unique_for_overwrite<char[]>(n);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = n;
  }
  char* end() { return data_.get() + size_; }
  std::size_t room() const { return capacity_ - size_; }
  void grow(std::size_t n) { size_ += n; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  KeptBytes keep() {
    if (data_ == nullptr) reserve(1);
    KeptBytes kept(std::move(data_), size_);
    size_ = capacity_ = 0;
    return kept;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

constexpr std::size_t kChunk = 1 << 20;
// From this size on a regular file is read in parts on every core: most of
// a big read is the faults of the fresh buffer's pages.
constexpr std::size_t kPartedRead = std::size_t{4} << 20;
constexpr std::size_t kReadPart = std::size_t{1} << 20;

// Reads size bytes at offset into to, in parts at once. False when the file
// delivered fewer (it shrank); throws the first error.
bool ReadInParts(int fd, off_t offset, std::size_t size, char* to, const std::string& name) {
  const auto parts = static_cast<unsigned>(std::min<std::size_t>(AvailableCores(), size / kReadPart));
  std::vector<int> errors(parts, 0);
  std::vector<char> complete(parts, 0);
  RunParts(parts, [&](unsigned p) {
    auto [at, end] = PartOf(size, parts, p);
    while (at < end) {
      const ssize_t n = ::pread(fd, to + at, end - at, offset + static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) errors[p] = errno;
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
    complete[p] = 1;
  });
  for (int e : errors)
    if (e != 0) throw Failure{name, SystemErrorText(e)};
  return std::find(complete.begin(), complete.end(), 0) == complete.end();
}

}  // namespace

std::optional<LineEnd> FirstLineEnd(std::string_view bytes) {
  if (HasMark(bytes)) {
    const bool little = bytes[0] == '\xFF';
    const auto unit = [&](std::size_t i) {
      const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      return little ? (b << 8 | a) : (a << 8 | b);
    };
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      if (unit(i) == '\n') return LineEnd::Lf;
      if (unit(i) == '\r') return LineEnd::CrLf;
    }
    return std::nullopt;
  }
  const std::size_t at = bytes.find_first_of("\r\n");
  if (at == std::string_view::npos) return std::nullopt;
  return bytes[at] == '\n' ? LineEnd::Lf : LineEnd::CrLf;
}

MemoryBudget::MemoryBudget(bool check) : check_(check), available_(AvailableMemory()) {}

namespace {

Failure TooLarge(const std::string& name, std::uint64_t needed, std::uint64_t available) {
  // Never "needs about 252 MB, 252 MB available".
  if (FormatSize(needed) == FormatSize(available))
    return Failure{
        name, Format(Tr("too large to sort in memory (needs more than the %s available)"), {FormatSize(available)})};
  return Failure{name, Format(Tr("too large to sort in memory (needs about %s, %s available)"),
                              {FormatSize(needed), FormatSize(available)})};
}

}  // namespace

std::uint64_t MemoryBudget::neededWith(std::uint64_t inputBytes, bool unicode) const {
  return needed_ + (utf8_ && !unicode ? NeededForUtf8(inputBytes) : NeededFor(inputBytes, unicode, check_));
}

void MemoryBudget::reserve(const std::string& name, std::uint64_t inputBytes, bool unicode) {
  const std::uint64_t needed = neededWith(inputBytes, unicode);
  if (needed > available_) throw TooLarge(name, needed, available_);
}

void MemoryBudget::streamsOutgrow(bool intoRuns, std::string hint) {
  streamsIntoRuns_ = intoRuns;
  streamHint_ = std::move(hint);
}

bool MemoryBudget::reserveStream(const std::string& name, std::uint64_t inputBytes, bool unicode) {
  const std::uint64_t needed = neededWith(inputBytes, unicode);
  if (needed <= available_) return true;
  if (streamsIntoRuns_) return false;
  Failure failure = TooLarge(name, needed, available_);
  failure.hint = streamHint_;
  throw failure;
}

bool MemoryBudget::dropUtf8() {
  if (!utf8_) return true;
  utf8_ = false;
  needed_ += NeededFor(utf8Bytes_, false, check_) - NeededForUtf8(utf8Bytes_);
  utf8Bytes_ = 0;
  return needed_ + NeededFor(0, false, check_) <= available_;
}

Failure MemoryBudget::refusal(const std::string& name) const {
  const std::uint64_t needed = needed_ + NeededFor(0, false, check_);
  if (needed > available_) return TooLarge(name, needed, available_);
  // The guess was short of what the sort took.
  return Failure{
      name, Format(Tr("too large to sort in memory (needs more than the %s available)"), {FormatSize(available_)})};
}

void MemoryBudget::commit(std::uint64_t inputBytes, bool unicode) {
  // The fixed part counts once.
  if (utf8_ && !unicode) {
    needed_ += NeededForUtf8(inputBytes) - NeededForUtf8(0);
    utf8Bytes_ += inputBytes;
    return;
  }
  needed_ += NeededFor(inputBytes, unicode, check_) - NeededFor(0, unicode, check_);
}

std::string DisplayName(const std::string& operand) { return operand == "-" ? Tr("standard input") : operand; }

namespace {

// Opens an operand for reading, standard input for "-"; fd is the one to read.
int OpenInput(const std::string& operand, const std::string& name, Descriptor& opened, struct stat& st) {
  const bool standardInput = operand == "-";
  // Blocking: a FIFO that the user names is waited on, as by any filter.
  opened.reset(standardInput ? -1 : ::open(operand.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  const int fd = standardInput ? STDIN_FILENO : opened.get();
  if (fd < 0) throw Failure{name, SystemErrorText(errno)};
  if (::fstat(fd, &st) != 0) throw Failure{name, SystemErrorText(errno)};
  if (S_ISDIR(st.st_mode)) throw Failure{name, SystemErrorText(EISDIR)};
  return fd;
}

Failure NulFailure(const std::string& name, std::uint64_t at, std::string_view head) {
  std::string hint;
  if (auto utf16 = LooksLikeUtf16(head)) hint = Format(Tr("it looks like %s without a byte-order mark"), {*utf16});
  return Failure{name, Format(Tr("NUL byte at offset %s; the text after it would be lost"), {std::to_string(at)}),
                 hint};
}

constexpr std::size_t kPiece = std::size_t{1} << 18;

// Where the whole lines of bytes end: after the last LF, else after the
// last CR that is not the last byte (what follows it is no LF); 0 when no
// line is complete. wide: UTF-16, whose units start at even offsets.
std::size_t WholeLines(std::string_view bytes, bool wide, bool little) {
  if (!wide) {
    const std::size_t lf = bytes.rfind('\n');
    if (lf != std::string_view::npos) return lf + 1;
    const std::size_t cr = bytes.size() < 2 ? std::string_view::npos : bytes.rfind('\r', bytes.size() - 2);
    return cr == std::string_view::npos ? 0 : cr + 1;
  }
  const auto isUnit = [&](std::size_t i, char c) {
    return little ? bytes[i] == c && bytes[i + 1] == '\0' : bytes[i] == '\0' && bytes[i + 1] == c;
  };
  const std::size_t even = bytes.size() & ~std::size_t{1};
  for (std::size_t i = even; i >= 2; i -= 2)
    if (isUnit(i - 2, '\n')) return i;
  for (std::size_t i = even; i >= 4; i -= 2)
    if (isUnit(i - 4, '\r')) return i - 2;
  return 0;
}

// Whether a file's bytes from start on are well-formed UTF-8, read a piece
// at a time with pread (the offset stays).
bool ReadsAsUtf8(int fd, off_t start, const std::string& name) {
  std::string buffer(kPiece + 4, '\0');
  std::size_t kept = 0;
  for (off_t at = start < 0 ? 0 : start;;) {
    const ssize_t n = ::pread(fd, buffer.data() + kept, kPiece, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure{name, SystemErrorText(errno)};
    if (n == 0) return utf8::IsWellFormed({buffer.data(), kept});
    at += n;
    const std::size_t size = kept + static_cast<std::size_t>(n);
    // A sequence that may go on in the next piece waits for it.
    std::size_t cut = size;
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(buffer[cut - 1]) & 0xC0) == 0x80; ++back)
      --cut;
    if (cut > 0 && static_cast<unsigned char>(buffer[cut - 1]) >= 0xC0)
      --cut;
    else if (cut < size && (cut == 0 || static_cast<unsigned char>(buffer[cut - 1]) < 0x80))
      cut = size;  // continuation bytes without a lead: not UTF-8 anyway
    if (!utf8::IsWellFormed({buffer.data(), cut})) return false;
    std::memmove(buffer.data(), buffer.data() + cut, size - cut);
    kept = size - cut;
  }
}

}  // namespace

void StreamInput(const std::string& operand, const LocaleCodePages& codePages,
                 const std::function<bool(std::u16string_view)>& take) {
  const std::string name = DisplayName(operand);
  Descriptor opened;
  struct stat st;
  const int fd = OpenInput(operand, name, opened, st);
  StreamInput(fd, name, codePages, take);
}

void StreamInput(int fd, const std::string& name, const LocaleCodePages& codePages,
                 const std::function<bool(std::u16string_view)>& take, StreamedFormat* seen) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw Failure{name, SystemErrorText(errno)};
  const bool utf8 = codePages.charset == "UTF-8";
  // Read in a single-byte or legacy code page; whether a UTF-8 locale reads
  // a file so is known from all of its bytes, a stream's from what came.
  bool legacy = !utf8;
  if (utf8 && !codePages.legacy.empty() && S_ISREG(st.st_mode))
    legacy = !ReadsAsUtf8(fd, ::lseek(fd, 0, SEEK_CUR), name);
  std::uint64_t offset = 0;  // of buffer's first byte in the input
  std::string buffer(kPiece, '\0');
  std::size_t filled = 0;
  bool first = true, wide = false, little = false, atEnd = false;
  std::u16string text;
  while (!atEnd || filled > 0) {
    while (!atEnd && filled < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Failure{name, SystemErrorText(errno)};
      if (n == 0) atEnd = true;
      filled += static_cast<std::size_t>(n);
      if (first && filled >= 2 && !wide) {
        wide = HasMark(buffer);
        little = wide && buffer[0] == '\xFF';
      }
    }
    std::string_view bytes(buffer.data(), filled);
    std::size_t skip = 0;  // a mark or signature
    if (first && wide) skip = 2;
    if (first && !wide && utf8 && bytes.starts_with("\xEF\xBB\xBF")) skip = 3;
    const std::size_t cut = atEnd ? filled : WholeLines(bytes, wide, little);
    if (cut <= skip && !atEnd) {  // a line longer than the buffer
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (first && seen != nullptr) {
      seen->lineEnd = FirstLineEnd(bytes);
      if (wide) {
        seen->format = FileFormat(true);
        seen->encoding = little ? "UTF-16LE" : "UTF-16BE";
      } else {
        const std::string page = legacy ? (utf8 ? codePages.legacy : codePages.charset) : codePages.charset;
        seen->format = FileFormat(false, skip == 3, page);
        seen->encoding = page;
      }
    }
    std::string_view piece = bytes.substr(skip, cut - skip);
    // The lines before a NUL are checked, then the NUL ends the run.
    std::size_t nul = std::string_view::npos;
    if (wide) {
      for (std::size_t i = 0; i + 1 < piece.size() && nul == std::string_view::npos; i += 2)
        if (piece[i] == '\0' && piece[i + 1] == '\0') nul = i;
    } else {
      nul = piece.find('\0');
    }
    if (nul != std::string_view::npos) piece = piece.substr(0, WholeLines(piece.substr(0, nul), wide, little));
    text.clear();
    if (wide) {
      text.resize(piece.size() / 2);
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(piece[2 * i]), b = static_cast<unsigned char>(piece[2 * i + 1]);
        text[i] = static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b));
      }
    } else {
      std::optional<std::u16string> decoded;
      if (!legacy)
        decoded = utf8::DecodeLines(piece, codePages.legacy.empty() ? utf8::Undecodable::Keep : utf8::Undecodable::Stop,
                                    TextThreads::all());
      if (!legacy && !decoded) legacy = true;  // a stream that turned out not to be UTF-8
      if (legacy) {
        decoded = std::move(
            DecodeFileBytes(piece, {utf8 ? codePages.legacy : codePages.charset, ""}, TextThreads::all()).text);
      }
      text = std::move(*decoded);
    }
    if (!take(text)) return;
    if (nul != std::string_view::npos)
      throw NulFailure(name, offset + skip + nul,
                       first && !wide ? bytes.substr(0, kWideTextSample) : std::string_view());
    first = false;
    offset += cut;
    buffer.erase(0, cut);
    filled -= cut;
    buffer.resize(std::max(buffer.size(), kPiece), '\0');
  }
}

LocaleCodePages InputCodePages(const Options& options) {
  return options.encoding ? LocaleCodePages{*options.encoding, ""} : CurrentCodePages();
}

std::size_t Utf8SignatureLength(std::string_view bytes) { return bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

namespace {

// utf8::IsWellFormed in parts on every core, each cut before a lead byte.
bool WellFormedUtf8(std::string_view bytes) {
  const auto parts = static_cast<unsigned>(std::clamp<std::size_t>(bytes.size() / kReadPart, 1, AvailableCores()));
  std::vector<std::size_t> cuts(parts + 1, bytes.size());
  cuts[0] = 0;
  for (unsigned p = 1; p < parts; ++p) {
    std::size_t at = std::max(PartStart(bytes.size(), parts, p), cuts[p - 1]);
    while (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80) ++at;
    cuts[p] = at;
  }
  std::vector<char> good(parts, 0);
  RunParts(parts,
           [&](unsigned p) { good[p] = utf8::IsWellFormed(bytes.substr(cuts[p], cuts[p + 1] - cuts[p])) ? 1 : 0; });
  return std::find(good.begin(), good.end(), 0) == good.end();
}

std::string EncodingOf(const LoadedText& loaded, std::string_view bytes) {
  if (!loaded.format.unicodeFile) return loaded.format.codePage;
  return bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
}

}  // namespace

LoadedText DecodeKept(KeptBytes& bytes, const LocaleCodePages& codePages) {
  LoadedText loaded = DecodeFileBytes(bytes.view(), codePages, TextThreads::all());
  bytes.clear();
  return loaded;
}

InputText ReadInput(const std::string& operand, MemoryBudget& budget, const LocaleCodePages& codePages, bool keepUtf8) {
  const std::string name = DisplayName(operand);
  Descriptor opened;
  struct stat st;
  const int fd = OpenInput(operand, name, opened, st);

  Bytes bytes;
  const bool regular = S_ISREG(st.st_mode);
  if (regular && st.st_size > 0) {
    // What is left from the current offset, judged by its first two bytes.
    const off_t at = std::max<off_t>(::lseek(fd, 0, SEEK_CUR), 0);
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size - at, 0));
    char head[2] = {0, 0};
    const bool unicode = ::pread(fd, head, 2, at) == 2 && HasMark({head, 2});
    budget.reserve(name, size, unicode);
    bytes.reserve(static_cast<std::size_t>(size) + 1);
    // Then the loop below reads whatever the file has grown by, or its end.
    if (size >= kPartedRead && AvailableCores() > 1 && ::lseek(fd, 0, SEEK_CUR) == at &&
        ReadInParts(fd, at, static_cast<std::size_t>(size), bytes.end(), name) &&
        ::lseek(fd, at + static_cast<off_t>(size), SEEK_SET) == at + static_cast<off_t>(size))
      bytes.grow(static_cast<std::size_t>(size));
  }
  // A stream that outgrows the budget hands over what was read of it.
  const auto reserve = [&](std::uint64_t size, bool unicode) {
    if (regular) {
      budget.reserve(name, size, unicode);
      return;
    }
    if (budget.reserveStream(name, size, unicode)) return;
    auto rest = std::make_shared<StreamRest>();
    rest->opened.reset(opened.release());
    rest->fd = fd;
    rest->head = bytes.keep();
    throw OutgrownStream{std::move(rest)};
  };
  std::size_t scanned = 0;  // bytes already searched for a NUL
  std::optional<std::size_t> nul;
  if (bytes.size() >= 2) {
    nul = FindNul(bytes.view(), 0);
    scanned = HasMark(bytes.view()) ? bytes.size() & ~std::size_t{1} : bytes.size();
  }
  for (;;) {
    if (bytes.room() == 0) bytes.reserve(std::max(kChunk, bytes.size() * 2));
    const ssize_t n = ::read(fd, bytes.end(), bytes.room());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure{name, SystemErrorText(errno)};
    if (n == 0) break;
    bytes.grow(static_cast<std::size_t>(n));
    const std::string_view all = bytes.view();
    if (!nul && all.size() >= 2) {
      nul = FindNul(all, scanned);
      scanned = HasMark(all) ? all.size() & ~std::size_t{1} : all.size();
    }
    // After a NUL, only enough for the hint is read.
    if (nul && all.size() >= kWideTextSample) break;
    if (!regular || all.size() > static_cast<std::size_t>(st.st_size)) reserve(all.size(), HasMark(all));
  }
  if (!nul && bytes.size() == 1 && bytes.view()[0] == '\0') nul = 0;
  if (nul) throw NulFailure(name, *nul, bytes.view());
  // Only UTF-8 that decoding would read as UTF-8 is kept.
  const bool utf8 = keepUtf8 && !HasMark(bytes.view()) && IsUtf8Name(codePages.charset) &&
                    WellFormedUtf8(bytes.view().substr(Utf8SignatureLength(bytes.view())));
  if (!utf8 && budget.expectsUtf8() && !budget.dropUtf8()) reserve(0, false);
  reserve(bytes.size(), HasMark(bytes.view()));
  budget.commit(bytes.size(), HasMark(bytes.view()));
  InputText input{{}, {}, FirstLineEnd(bytes.view()), {}};
  if (utf8) {
    input.loaded.format = FileFormat(false, Utf8SignatureLength(bytes.view()) > 0, "UTF-8");
    input.encoding = "UTF-8";
    input.utf8 = bytes.keep();
    return input;
  }
  input.loaded = DecodeFileBytes(bytes.view(), codePages, TextThreads::all());
  input.encoding = EncodingOf(input.loaded, bytes.view());
  return input;
}

}  // namespace kelvaro::cli
