// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving files: POSIX calls and the messages; the save itself is SafeSave.
#include "textfile/TextFileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/Descriptor.h"
#include "base/SystemError.h"
#include "textfile/FileError.h"
#include "textfile/SafeSave.h"
#include "textfile/TextCodec.h"

namespace kelvaro {
namespace {

FileError LoadError(int code, std::u16string_view fileName) {
  return MakeFileError(FileErrorKind::Load, code, fileName);
}
FileError CreateError(int code, std::u16string_view fileName) {
  return MakeFileError(FileErrorKind::Create, code, fileName);
}

// The measured size first, then whatever the file still delivers: a file
// that shrank gives the bytes actually read, one that grew gives them all.
// The common case fills one buffer that is never cleared beforehand.
class FileBytes {
 public:
  // Reads to the end of the file before it returns, so a built object holds everything read()
  // delivered; a failed read throws and no half-filled object is left.
  FileBytes(int fd, std::size_t size, std::u16string_view fileName)
      : buffer_(std::make_unique_for_overwrite<char[]>(size)) {
    // One read() may give less than asked, so size_ counts what has arrived and the next call asks
    // only for the rest. A measured size of 0 skips this loop.
    while (size_ < size) {
      const ssize_t n = ::read(fd, buffer_.get() + size_, size - size_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw LoadError(errno, fileName);
      if (n == 0) return;
      size_ += static_cast<std::size_t>(n);
    }
    // Runs even when the size was right: only a read() that returns 0 proves that the file ends
    // here.
    std::array<char, 1 << 16> more;
    for (;;) {
      const ssize_t n = ::read(fd, more.data(), more.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw LoadError(errno, fileName);
      if (n == 0) return;
      // Happens once, on the first extra chunk. Measured 10 bytes with 5 more found: grown_ takes
      // the 10, then the 5, and view() shows 15.
      if (grown_.empty()) grown_.assign(buffer_.get(), size_);
      grown_.append(more.data(), static_cast<std::size_t>(n));
    }
  }
  // Lent from this object, so the view must not outlive it. As n is above 0 at each append, a
  // non-empty grown_ means it holds the whole content.
  std::string_view view() const {
    return grown_.empty() ? std::string_view(buffer_.get(), size_) : std::string_view(grown_);
  }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::string grown_;
};

// c_str() ends at the first NUL for open(), so a name such as "a\0b" would reach the file "a"
// instead.
bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

}  // namespace

// The code comes in by value, so calls made while building the message cannot change it through
// errno. Only Load puts it in the text, but each kind hands it to FileError.
FileError MakeFileError(FileErrorKind kind, int code, std::u16string_view fileName) {
  std::string message;
  switch (kind) {
    case FileErrorKind::Load:
      message = code == 0 ? "A Win32 API function failed"
                          : "Win32 Error.  Code: " + std::to_string(code) + ".\n" + SystemErrorText(code);
      break;
    case FileErrorKind::Create: message = "Cannot create file " + FileNameToBytes(fileName); break;
    case FileErrorKind::Write: message = "Stream write error"; break;
  }
  return FileError(kind, code, std::u16string(fileName), message);
}

LoadedText LoadTextFile(std::u16string_view fileName) { return LoadTextFile(fileName, TextThreads{}); }

LoadedText LoadTextFile(std::u16string_view fileName, const TextThreads& threads) {
  LoadedText loaded;
  // Decoding happens inside the callback because the bytes are gone once ReadTextFile returns.
  ReadTextFile(fileName, [&](std::string_view bytes) { loaded = DecodeFileBytes(bytes, CurrentCodePages(), threads); });
  return loaded;
}

void ReadTextFile(std::u16string_view fileName, const std::function<void(std::string_view)>& use) {
  const std::string path = FileNameToBytes(fileName);
  if (HasNul(path)) throw LoadError(EINVAL, fileName);
  // Non-blocking, so that a FIFO or a device cannot hold the load up before fstat refuses it.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) throw LoadError(errno, fileName);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) throw LoadError(errno, fileName);
  // open() with O_RDONLY succeeds on a directory, so the refusal has to come from here, ahead of
  // the broader test that would give it a different code.
  if (S_ISDIR(st.st_mode)) throw LoadError(EISDIR, fileName);
  if (!S_ISREG(st.st_mode)) throw LoadError(EOPNOTSUPP, fileName);
  const int flags = ::fcntl(file.get(), F_GETFL);
  // A failed F_GETFL gives -1, which has every bit set and must not be written back as flags.
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  const FileBytes bytes(file.get(), static_cast<std::size_t>(st.st_size), fileName);
  use(bytes.view());
}

namespace {

// Called ahead of encoding and SaveFileBytes, so a bad name fails before either starts. Loading
// needs no test for an empty name: open() itself reports ENOENT.
void CheckSaveName(std::u16string_view fileName) {
  const std::string name = FileNameToBytes(fileName);
  if (name.empty()) throw CreateError(ENOENT, fileName);
  if (HasNul(name)) throw CreateError(EINVAL, fileName);
}

}  // namespace

FileFormat SaveTextFile(std::u16string_view fileName, std::u16string_view text, const FileFormat& format) {
  CheckSaveName(fileName);
  const EncodedText bytes = EncodeFileBytes(text, format);
  SaveFileBytes(fileName, bytes.mark, bytes.body);
  return bytes.format;
}

FileFormat SaveTextFile(std::u16string_view fileName, std::u16string_view text, const FileFormat& format,
                        const LocaleCodePages& codePages) {
  CheckSaveName(fileName);
  const EncodedText bytes = EncodeFileBytes(text, format, codePages);
  SaveFileBytes(fileName, bytes.mark, bytes.body);
  return bytes.format;
}

void SaveEncodedFile(std::u16string_view fileName, std::string_view mark, std::string_view body) {
  CheckSaveName(fileName);
  SaveFileBytes(fileName, mark, body);
}

void SaveEncodedFile(std::u16string_view fileName, std::string_view mark, std::span<const std::string_view> body) {
  CheckSaveName(fileName);
  SaveFileBytes(fileName, mark, body);
}

}  // namespace kelvaro
