// Loading and saving files: POSIX calls, the safe save and the messages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

#include "textfile/TextFile.h"

namespace kelvaro {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so that the caller sees the result.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

FileError LoadError(int code, std::u16string_view fileName) {
  return MakeFileError(FileErrorKind::Load, code, fileName);
}
FileError CreateError(int code, std::u16string_view fileName) {
  return MakeFileError(FileErrorKind::Create, code, fileName);
}
FileError WriteError(int code, std::u16string_view fileName) {
  return MakeFileError(FileErrorKind::Write, code, fileName);
}

// The measured size first, then whatever the file still delivers: a file
// that shrank gives the bytes actually read, one that grew gives them all.
// The common case fills one buffer that is never cleared beforehand.
class FileBytes {
 public:
  FileBytes(int fd, std::size_t size, std::u16string_view fileName)
      : buffer_(std::make_unique_for_overwrite<char[]>(size)) {
    while (size_ < size) {
      const ssize_t n = ::read(fd, buffer_.get() + size_, size - size_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw LoadError(errno, fileName);
      if (n == 0) return;
      size_ += static_cast<std::size_t>(n);
    }
    std::array<char, 1 << 16> more;
    for (;;) {
      const ssize_t n = ::read(fd, more.data(), more.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw LoadError(errno, fileName);
      if (n == 0) return;
      if (grown_.empty()) grown_.assign(buffer_.get(), size_);
      grown_.append(more.data(), static_cast<std::size_t>(n));
    }
  }
  std::string_view view() const {
    return grown_.empty() ? std::string_view(buffer_.get(), size_) : std::string_view(grown_);
  }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::string grown_;
};

bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Saving through a symbolic link replaces the file it leads to, not the link.
std::string FollowLinks(std::string path, std::u16string_view fileName) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
      if (n < 0) throw CreateError(errno, fileName);
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);
    }
    path = !target.empty() && target[0] == '/' ? target : FolderOf(path) + target;
  }
  throw CreateError(ELOOP, fileName);
}

// A new file beside the target; removed again unless committed.
class TempFile {
 public:
  TempFile(const std::string& folder, std::u16string_view fileName) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
      path_ = folder + ".kelvaro-" + suffix + ".tmp";
      // Mode 0666 lets the umask decide, as for any new file.
      fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd_ >= 0) return;
      if (errno != EEXIST) break;
    }
    throw CreateError(errno, fileName);
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }
  void commit() { committed_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

void WriteAll(int fd, std::string_view bytes, std::u16string_view fileName) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw WriteError(errno, fileName);
    if (n == 0) throw WriteError(ENOSPC, fileName);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

FileError MakeFileError(FileErrorKind kind, int code, std::u16string_view fileName) {
  std::string message;
  switch (kind) {
    case FileErrorKind::Load:
      message = code == 0 ? "A Win32 API function failed"
                          : "Win32 Error.  Code: " + std::to_string(code) + ".\n" + SystemErrorText(code);
      break;
    case FileErrorKind::Create:
      message = "Cannot create file " + FileNameToBytes(fileName);
      break;
    case FileErrorKind::Write:
      message = "Stream write error";
      break;
  }
  return FileError(kind, code, std::u16string(fileName), message);
}

LoadedText LoadTextFile(std::u16string_view fileName) {
  const std::string path = FileNameToBytes(fileName);
  if (HasNul(path)) throw LoadError(EINVAL, fileName);
  // Non-blocking, so that a FIFO or a device cannot hold the load up before fstat refuses it.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) throw LoadError(errno, fileName);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) throw LoadError(errno, fileName);
  if (S_ISDIR(st.st_mode)) throw LoadError(EISDIR, fileName);
  if (!S_ISREG(st.st_mode)) throw LoadError(EOPNOTSUPP, fileName);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  const FileBytes bytes(file.get(), static_cast<std::size_t>(st.st_size), fileName);
  return DecodeFileBytes(bytes.view());
}

FileFormat SaveTextFile(std::u16string_view fileName, std::u16string_view text, const FileFormat& format) {
  const std::string name = FileNameToBytes(fileName);
  if (name.empty()) throw CreateError(ENOENT, fileName);
  if (HasNul(name)) throw CreateError(EINVAL, fileName);
  const std::string target = FollowLinks(name, fileName);

  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) throw CreateError(errno, fileName);
  if (exists) {
    // Renaming over a folder or a device would replace it; neither is a word list.
    if (S_ISDIR(st.st_mode)) throw CreateError(EISDIR, fileName);
    if (!S_ISREG(st.st_mode)) throw CreateError(EOPNOTSUPP, fileName);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw CreateError(errno, fileName);
  }

  const EncodedText bytes = EncodeFileBytes(text, format);
  const std::string folder = FolderOf(target);
  TempFile temp(folder, fileName);
  if (exists) {
    // Owner first: a change of owner clears the set-id bits that fchmod restores.
    if (::fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
      // Only root or a member of the group may hand the file over; otherwise it stays ours.
    }
    if (::fchmod(temp.fd(), st.st_mode & 07777) != 0) throw CreateError(errno, fileName);
  }
  WriteAll(temp.fd(), bytes.mark, fileName);
  WriteAll(temp.fd(), bytes.body, fileName);
  if (::fsync(temp.fd()) != 0) throw WriteError(errno, fileName);
  if (temp.close() != 0) throw WriteError(errno, fileName);
  if (::rename(temp.path().c_str(), target.c_str()) != 0) throw CreateError(errno, fileName);
  temp.commit();
  SyncFolder(folder);
  return bytes.format;
}

}  // namespace kelvaro
