// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <vector>

#include "cli/Failure.h"
#include "lines/Parallel.h"

namespace kelvaro::cli {
namespace {

struct SystemError {
  int code;
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError{errno};
    if (n == 0) throw SystemError{ENOSPC};
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

TextThreads Threads() { return {AvailableCores(), RunParts}; }

// The body's bytes in a buffer of their own, which is never cleared first:
// each part of the lines writes its share where the sizes put it.
struct LineBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

LineBytes EncodeLines(const SpannedLines& lines, std::u16string_view lineEnd, const PieceEncoder& encoder) {
  const std::size_t n = lines.lines.size();
  const unsigned parts = static_cast<unsigned>(std::clamp<std::size_t>(n / 4096, 1, AvailableCores()));
  const auto begin = [&](unsigned p) { return n / parts * p + std::min<std::size_t>(p, n % parts); };
  const std::size_t endSize = encoder.size(lineEnd);
  std::vector<std::size_t> at(parts + 1, 0);
  RunParts(parts, [&](unsigned p) {
    std::size_t size = 0;
    for (std::size_t i = begin(p), e = begin(p + 1); i < e; ++i) size += encoder.size(lines.line(i)) + endSize;
    at[p + 1] = size;
  });
  for (unsigned p = 0; p < parts; ++p) at[p + 1] += at[p];
  LineBytes bytes{std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(at[parts], 1)), at[parts]};
  RunParts(parts, [&](unsigned p) {
    char* w = bytes.data.get() + at[p];
    for (std::size_t i = begin(p), e = begin(p + 1); i < e; ++i)
      w = encoder.write(lineEnd, encoder.write(lines.line(i), w));
  });
  return bytes;
}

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

// The bytes to standard output or a descriptor's name as a stream, to a
// FIFO or a device by plain writes, to a regular file by the safe save.
void Deliver(const std::optional<std::string>& output, std::string_view mark, std::string_view body) {
  int fd = output ? DescriptorName(*output) : STDOUT_FILENO;
  if (fd >= 0) {
    WriteAll(fd, mark);
    WriteAll(fd, body);
    return;
  }
  struct stat st;
  if (::stat(output->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A FIFO waits for its reader, as with any filter.
    fd = ::open(output->c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw SystemError{errno};
    try {
      WriteAll(fd, mark);
      WriteAll(fd, body);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0 && errno != EINTR) throw SystemError{errno};
    return;
  }
  SaveEncodedFile(FileNameFromBytes(*output), mark, body);
}

// Runs work, every failure named after the output.
template <class Work>
void Delivered(const std::optional<std::string>& output, Work&& work) {
  try {
    work();
  } catch (const SystemError& e) {
    throw Failure{output ? *output : "standard output", SystemErrorText(e.code)};
  } catch (const FileError& e) {
    throw Failure{output ? *output : "standard output", e.code() != 0 ? SystemErrorText(e.code()) : e.what()};
  }
}

}  // namespace

void WriteResult(const std::optional<std::string>& output, const SpannedLines& lines, std::u16string_view lineEnd,
                 const PieceEncoder& encoder) {
  Delivered(output, [&] {
    const LineBytes bytes = EncodeLines(lines, lineEnd, encoder);
    Deliver(output, encoder.mark(), bytes.view());
  });
}

void WriteResult(const std::optional<std::string>& output, std::u16string&& text, const FileFormat& format) {
  Delivered(output, [&] {
    const EncodedText bytes = EncodeFileBytes(text, format, Threads());
    std::u16string().swap(text);
    Deliver(output, bytes.mark, bytes.body);
  });
}

void WriteResult(const std::optional<std::string>& output, std::u16string_view text, const FileFormat& format) {
  Delivered(output, [&] {
    const EncodedText bytes = EncodeFileBytes(text, format, Threads());
    Deliver(output, bytes.mark, bytes.body);
  });
}

}  // namespace kelvaro::cli
