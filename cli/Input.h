// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The inputs of a run: each operand read to its end, whatever it is (a
// regular file, a FIFO, a device, /dev/stdin, a process substitution), and
// decoded on its own as the program loads a file.
//
//   MemoryBudget budget(false);
//   InputText a = ReadInput("a.txt", budget, CurrentCodePages());  // throws Failure
//   InputText b = ReadInput("-", budget, {"ISO-8859-2", ""});      // standard input
//   // b.encoding == "ISO-8859-2", or "UTF-16LE" after FF FE
//   budget.refusal("a.txt");  // "too large to sort in memory (needs about ...)"
//
// An input that holds a NUL (a 00 byte, or a U+0000 code unit after a
// UTF-16 byte-order mark) is refused: decoding would drop what follows it.
// An input whose bytes, with those read before, would not fit into the
// memory the process may use is refused before it is read, or, for a
// stream, as soon as it outgrows it; where the budget lets streams
// outgrow it, such a stream is thrown as OutgrownStream instead:
//
//   budget.streamsOutgrow(true, "");
//   try { ReadInput("-", budget, pages); } catch (const OutgrownStream& s) { /* sort in runs */ }

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/Descriptor.h"
#include "cli/Failure.h"
#include "cli/Options.h"
#include "textfile/TextCodec.h"

namespace kelvaro::cli {

class MemoryBudget {
 public:
  explicit MemoryBudget(bool check);
  // From now on 8-bit inputs are reckoned as sorted on their UTF-8 bytes,
  // which needs less than a decoded copy.
  void expectUtf8() { utf8_ = true; }
  bool expectsUtf8() const { return utf8_; }
  // Reckons every 8-bit input, those let in included, as decoded after all;
  // false when they no longer fit.
  bool dropUtf8();
  // Throws Failure for name when inputBytes more would not fit.
  void reserve(const std::string& name, std::uint64_t inputBytes, bool unicode);
  // What a stream that outgrows the budget gives: with intoRuns, false from
  // reserveStream, so that it is sorted in runs; else the refusal with hint.
  void streamsOutgrow(bool intoRuns, std::string hint);
  bool reserveStream(const std::string& name, std::uint64_t inputBytes, bool unicode);
  void commit(std::uint64_t inputBytes, bool unicode);
  // The failure for inputs that were let in but could not be sorted after
  // all: the size the inputs read so far need, or, where that was less
  // than there was, that they need more than there was.
  Failure refusal(const std::string& name) const;

 private:
  std::uint64_t neededWith(std::uint64_t inputBytes, bool unicode) const;

  bool check_;
  bool streamsIntoRuns_ = false;
  std::string streamHint_;
  std::uint64_t available_;
  std::uint64_t needed_ = 0;  // of the inputs read so far
  bool utf8_ = false;
  std::uint64_t utf8Bytes_ = 0;  // of the inputs reckoned as UTF-8
};

// The bytes of an input kept as they were read, for a sort on them.
class KeptBytes {
 public:
  KeptBytes() = default;
  KeptBytes(std::unique_ptr<char[]> data, std::size_t size) : data_(std::move(data)), size_(size) {}
  // Nothing kept (an empty input kept holds a buffer all the same).
  bool empty() const { return data_ == nullptr; }
  std::string_view view() const { return {data_.get(), size_}; }
  void clear() { *this = {}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

struct InputText {
  LoadedText loaded;
  // What it was read in: "UTF-16LE" or "UTF-16BE" after a mark, else the
  // code page of its 8-bit text.
  std::string encoding;
  // The input's first line break, LF or CR LF (a lone CR counts as CR LF);
  // nothing when it has none.
  std::optional<LineEnd> lineEnd;
  // Read with keepUtf8 and well-formed UTF-8 (signature and all): the bytes,
  // in place of loaded.text, which stays empty; loaded.format is the one
  // decoding gives.
  KeptBytes utf8;
};

// A stream that outgrew the budget while it was read: the bytes read of
// it, and where the rest is to be read from.
struct StreamRest {
  Descriptor opened;  // none for standard input
  int fd = -1;
  KeptBytes head;
};
struct OutgrownStream {
  std::shared_ptr<StreamRest> rest;
};

// The first break of a file's bytes, 8-bit or UTF-16 after its mark.
std::optional<LineEnd> FirstLineEnd(std::string_view bytes);

// The code pages inputs are read in: --encoding's, else the locale's.
LocaleCodePages InputCodePages(const Options& options);

// "-" is standard input; the name in messages is "standard input". The
// 8-bit text of an input without a UTF-16 mark is read in codePages.
// With keepUtf8, well-formed UTF-8 is kept as it is rather than decoded.
InputText ReadInput(const std::string& operand, MemoryBudget& budget, const LocaleCodePages& codePages,
                    bool keepUtf8 = false);

// The bytes of an input kept as UTF-8, decoded as ReadInput would have
// decoded them; they are freed.
LoadedText DecodeKept(KeptBytes& bytes, const LocaleCodePages& codePages);

// The UTF-8 signature's length at the start of bytes, 3 or 0.
std::size_t Utf8SignatureLength(std::string_view bytes);

// An input read piece by piece, for the check: each piece is whole lines,
// decoded as ReadInput would decode the whole input, and given to take
// until it returns false. Whether a UTF-8 locale reads a regular file as
// UTF-8 is known from a first pass over its bytes; a stream goes on in the
// legacy code page from its first piece that is not UTF-8. A NUL read is a
// Failure. Memory stays a few pieces of 1 MB, or the longest line.
void StreamInput(const std::string& operand, const LocaleCodePages& codePages,
                 const std::function<bool(std::u16string_view)>& take);

// What StreamInput learnt of a regular file before its first piece: the
// format, encoding and first line end that ReadInput gives for it.
struct StreamedFormat {
  FileFormat format;
  std::string encoding;
  std::optional<LineEnd> lineEnd;
};

// The same for an open regular file read from its offset, named name in
// messages; seen, when given, is filled before the first piece.
void StreamInput(int fd, const std::string& name, const LocaleCodePages& codePages,
                 const std::function<bool(std::u16string_view)>& take, StreamedFormat* seen = nullptr);

std::string DisplayName(const std::string& operand);

}  // namespace kelvaro::cli
