// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/Descriptor.h"
#include "base/SystemError.h"
#include "base/ThreadPool.h"
#include "cli/Failure.h"
#include "cli/Quote.h"
#include "cli/Translate.h"
#include "textfile/FileError.h"
#include "textfile/FileFormat.h"
#include "textfile/InterruptedSave.h"
#include "textfile/SafeSave.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"
#include "textfile/TextThreads.h"

namespace kelvaro::cli {
namespace {

struct SystemError {
  int code;
};

void WriteAll(int fd, std::string_view bytes) {
  if (const int e = kelvaro::WriteAll(fd, bytes)) throw SystemError{e};
}

// The body's bytes in blocks, each written once and never cleared first:
// every part of the lines fills blocks of its own, in one pass over its
// lines, and the pieces stand in the order of the lines.
struct LinePieces {
  std::vector<std::unique_ptr<char[]>> blocks;
  std::vector<std::string_view> pieces;
};

constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

// Encodes the lines in parts on every core and hands each part to take, in
// the order of the lines, as soon as it and every part before it are made:
// a stream is written while later parts are still being encoded.
template <class Lines, class LineEnd, class Encoder>
void EncodeLinesInOrder(const Lines& lines, LineEnd lineEnd, const Encoder& encoder,
                        const std::function<void(LinePieces&)>& take) {
  const std::size_t n = lines.lines.size();
  const unsigned parts = static_cast<unsigned>(std::clamp<std::size_t>(n / 4096, 1, AvailableCores()));
  const auto begin = [&](unsigned p) { return PartStart(n, parts, p); };
  std::vector<LinePieces> made(parts);
  const auto encode = [&](unsigned p) {
    LinePieces& part = made[p];
    // What the part's lines can take at most, read off the spans alone, so
    // that a small part asks for no more than it can use.
    std::size_t left = 0;
    for (std::size_t i = begin(p), e = begin(p + 1); i < e; ++i) left += lines.lines[i].length + lineEnd.size();
    char *start = nullptr, *w = nullptr, *end = nullptr;
    const auto close = [&] {
      if (w != start) part.pieces.emplace_back(start, static_cast<std::size_t>(w - start));
    };
    for (std::size_t i = begin(p), e = begin(p + 1); i < e; ++i) {
      const auto line = lines.line(i);
      const std::size_t most = encoder.mostSize(line.size() + lineEnd.size());
      if (static_cast<std::size_t>(end - w) < most) {
        close();
        const std::size_t size = std::max(most, std::min(kBlockBytes, encoder.mostSize(left)));
        part.blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        start = w = part.blocks.back().get();
        end = start + size;
      }
      w = encoder.write(lineEnd, encoder.write(line, w));
      left -= line.size() + lineEnd.size();
    }
    close();
  };

  std::mutex mutex;
  std::condition_variable madeOne;
  std::vector<char> ready(parts, 0);
  bool abandoned = false;
  std::exception_ptr takeFailed;
  const auto taker = [&] {
    try {
      for (unsigned p = 0; p < parts; ++p) {
        {
          std::unique_lock lock(mutex);
          madeOne.wait(lock, [&] { return ready[p] != 0 || abandoned; });
          if (!ready[p]) return;
        }
        take(made[p]);
        made[p] = {};  // its blocks are done with
      }
    } catch (...) {
      takeFailed = std::current_exception();
    }
  };
  // The encoding is part 0, so that where no other thread is free it is all
  // done before the taker starts, and the taker never waits for it.
  RunParts(2, [&](unsigned role) {
    if (role == 1) return taker();
    try {
      RunParts(parts, [&](unsigned p) {
        encode(p);
        const std::lock_guard lock(mutex);
        ready[p] = 1;
        madeOne.notify_all();
      });
    } catch (...) {
      const std::lock_guard lock(mutex);
      abandoned = true;
      madeOne.notify_all();
      throw;
    }
  });
  if (takeFailed) std::rethrow_exception(takeFailed);
}

// The bytes of lines that are UTF-8 already, for EncodeLinesInOrder.
struct Utf8Copier {
  static std::size_t mostSize(std::size_t bytes) { return bytes; }
  static char* write(std::string_view piece, char* out) {
    std::memcpy(out, piece.data(), piece.size());
    return out + piece.size();
  }
};

// The descriptor that a name such as /dev/stdout or /proc/self/fd/3 stands
// for, or -1. Written to as it is: a safe save would replace whatever file
// the shell opened there instead of writing into it.
int DescriptorName(std::string_view name) {
  if (name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!name.starts_with(prefix)) continue;
    name.remove_prefix(prefix.size());
    int fd = -1;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (ec == std::errc() && end == name.data() + name.size() && fd >= 0) return fd;
  }
  return -1;
}

// Standard output, or the descriptor that the output's name stands for; -1
// for any other name.
int StreamDescriptor(const std::optional<std::string>& output) {
  return output ? DescriptorName(*output) : STDOUT_FILENO;
}

// The bytes to standard output or a descriptor's name as a stream, to a
// FIFO or a device by plain writes, to a regular file by the safe save.
void Deliver(const std::optional<std::string>& output, std::string_view mark, std::span<const std::string_view> body) {
  const auto writeAll = [&](int fd) {
    WriteAll(fd, mark);
    for (const std::string_view piece : body) WriteAll(fd, piece);
  };
  if (const int fd = StreamDescriptor(output); fd >= 0) {
    writeAll(fd);
    return;
  }
  struct stat st;
  if (::stat(output->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A FIFO waits for its reader, as with any filter.
    Descriptor opened(OpenStreamTarget(FileNameFromBytes(*output)));
    writeAll(opened.get());
    if (opened.close() != 0 && errno != EINTR) throw SystemError{errno};
    return;
  }
  SaveEncodedFile(FileNameFromBytes(*output), mark, body);
}

void Deliver(const std::optional<std::string>& output, std::string_view mark, std::string_view body) {
  Deliver(output, mark, std::span<const std::string_view>(&body, 1));
}

// Runs work, every failure named after the output.
template <class Work>
void Delivered(const std::optional<std::string>& output, Work&& work) {
  try {
    work();
  } catch (const SystemError& e) {
    throw Failure{output ? *output : Tr("standard output"), SystemErrorText(e.code)};
  } catch (const FileError& e) {
    throw Failure{output ? *output : Tr("standard output"), e.reason()};
  }
}

}  // namespace

void WarnOfInterruptedSaves(const std::vector<std::string>& files) {
  std::vector<std::string> warned;
  for (const std::string& file : files) {
    if (file == "-" || DescriptorName(file) >= 0) continue;
    if (std::find(warned.begin(), warned.end(), file) != warned.end()) continue;
    warned.push_back(file);
    const auto found = FindInterruptedSave(FileNameFromBytes(file));
    if (!found) continue;
    const std::string message = "kelvaro-sort: " +
                                Format(Tr("warning: %s: a save of it was interrupted; the old list is kept in %s"),
                                       {QuoteFileName(file), QuoteFileName(found->backup)}) +
                                "\n";
    std::fputs(message.c_str(), stderr);
  }
}

void RequireFormat(const FileFormat& made, const FileFormat& asked) {
  if (made.unicodeFile == asked.unicodeFile && (asked.unicodeFile || made.codePage == asked.codePage)) return;
  throw Failure{"", Format(Tr("the list cannot be written in %s"), {asked.unicodeFile ? "UTF-16" : asked.codePage})};
}

LocaleCodePages ReadBackPages(const FileFormat& format, bool formatAsked) {
  if (!formatAsked) return CurrentCodePages();
  return {format.unicodeFile || format.codePage.empty() ? "UTF-8" : format.codePage, ""};
}

namespace {

template <class Lines, class LineEnd, class Encoder>
void WriteLines(const std::optional<std::string>& output, std::string_view mark, const Lines& lines, LineEnd lineEnd,
                const Encoder& encoder) {
  Delivered(output, [&] {
    if (const int fd = StreamDescriptor(output); fd >= 0) {
      WriteAll(fd, mark);
      EncodeLinesInOrder(lines, lineEnd, encoder, [fd](LinePieces& part) {
        for (const std::string_view piece : part.pieces) WriteAll(fd, piece);
      });
      return;
    }
    LinePieces all;
    EncodeLinesInOrder(lines, lineEnd, encoder, [&all](LinePieces& part) {
      for (auto& block : part.blocks) all.blocks.push_back(std::move(block));
      all.pieces.insert(all.pieces.end(), part.pieces.begin(), part.pieces.end());
    });
    Deliver(output, mark, all.pieces);
  });
}

}  // namespace

void WriteResult(const std::optional<std::string>& output, const SpannedLines& lines, std::u16string_view lineEnd,
                 const PieceEncoder& encoder) {
  WriteLines(output, encoder.mark(), lines, lineEnd, encoder);
}

void WriteResult(const std::optional<std::string>& output, std::string_view mark, const Utf8Lines& lines,
                 std::string_view lineEnd) {
  WriteLines(output, mark, lines, lineEnd, Utf8Copier{});
}

bool OutputIsFile(const std::optional<std::string>& output) {
  if (!output) return false;
  struct stat st;
  if (::stat(output->c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

int ResultStream(const std::optional<std::string>& output) { return StreamDescriptor(output); }

void WriteResultBytes(const std::optional<std::string>& output, std::string_view mark,
                      std::span<const std::string_view> body) {
  Delivered(output, [&] { Deliver(output, mark, body); });
}

void WriteResult(const std::optional<std::string>& output, std::u16string&& text, const FileFormat& format,
                 bool formatAsked) {
  Delivered(output, [&] {
    const EncodedText bytes = EncodeFileBytes(text, format, ReadBackPages(format, formatAsked), TextThreads::all());
    if (formatAsked) RequireFormat(bytes.format, format);
    std::u16string().swap(text);
    Deliver(output, bytes.mark, bytes.body);
  });
}

void WriteResult(const std::optional<std::string>& output, std::u16string_view text, const FileFormat& format,
                 bool formatAsked) {
  Delivered(output, [&] {
    const EncodedText bytes = EncodeFileBytes(text, format, ReadBackPages(format, formatAsked), TextThreads::all());
    if (formatAsked) RequireFormat(bytes.format, format);
    Deliver(output, bytes.mark, bytes.body);
  });
}

}  // namespace kelvaro::cli
