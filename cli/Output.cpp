#include "cli/Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "cli/Failure.h"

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

void WriteStream(int fd, std::u16string_view text, const FileFormat& format) {
  const EncodedText bytes = EncodeFileBytes(text, format);
  WriteAll(fd, bytes.mark);
  WriteAll(fd, bytes.body);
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

}  // namespace

void WriteResult(const std::optional<std::string>& output, std::u16string_view text, const FileFormat& format) {
  const std::string name = output ? *output : "standard output";
  try {
    int fd = output ? DescriptorName(*output) : STDOUT_FILENO;
    if (fd >= 0) {
      WriteStream(fd, text, format);
      return;
    }
    struct stat st;
    if (::stat(output->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      // A FIFO waits for its reader, as with any filter.
      fd = ::open(output->c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) throw SystemError{errno};
      try {
        WriteStream(fd, text, format);
      } catch (...) {
        ::close(fd);
        throw;
      }
      if (::close(fd) != 0 && errno != EINTR) throw SystemError{errno};
      return;
    }
    SaveTextFile(FileNameFromBytes(*output), text, format);
  } catch (const SystemError& e) {
    throw Failure{name, SystemErrorText(e.code)};
  } catch (const FileError& e) {
    throw Failure{name, e.code() != 0 ? SystemErrorText(e.code()) : e.what()};
  }
}

}  // namespace kelvaro::cli
