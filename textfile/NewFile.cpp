// SPDX-License-Identifier: GPL-3.0-or-later
#include "textfile/NewFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "textfile/SavePaths.h"

namespace kelvaro::detail {
namespace {

std::string RandomHex(int digits) {
  static std::random_device random;
  std::string out;
  while (static_cast<int>(out.size()) < digits) {
    // Eight digits a draw: 10 digits would take two draws, and the last six of the 16 are cut off
    // below.
    char part[16];
    std::snprintf(part, sizeof part, "%08x", random());
    out += part;
  }
  out.resize(static_cast<std::size_t>(digits));
  return out;
}

}  // namespace

NewFile::~NewFile() {
  fd_.reset();
  discard();
}

int NewFile::create(int folder, const std::string& prefix, const std::string& suffix, mode_t mode, bool unnamed) {
  folder_ = folder;
  prefix_ = prefix;
  suffix_ = suffix;
  // Without /proc, linkAs could not link an unnamed file in, so a named one is made at once.
  if (unnamed && HaveProc()) {
    fd_.reset(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fd_.get() >= 0) return 0;
    // These errors mean O_TMPFILE is not supported here, so a named file follows; ENOSPC, say, is
    // returned.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string leaf = candidate();
    // Registered before the file exists, so that a signal right after its creation still finds the
    // name to remove.
    if (removeOnSignal_) guard_.setTemp(folder_, leaf);
    fd_.reset(::openat(folder_, leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (fd_.get() >= 0) {
      leaf_ = leaf;
      return 0;
    }
    if (removeOnSignal_) guard_.clearTemp();
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int NewFile::name() {
  if (!leaf_.empty()) return 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string leaf = candidate();
    if (removeOnSignal_) guard_.setTemp(folder_, leaf);
    const int e = linkAs(leaf);
    if (e == 0) {
      leaf_ = leaf;
      return 0;
    }
    if (removeOnSignal_) guard_.clearTemp();
    if (e != EEXIST) return e;
  }
  return EEXIST;
}

int NewFile::linkAs(const std::string& leaf) {
  // The /proc path is a symbolic link, which AT_SYMLINK_FOLLOW resolves to the open file. leaf_
  // stays unset, so the destructor does not remove a name given by linkAs alone.
  if (::linkat(AT_FDCWD, ProcPath(fd_.get()).c_str(), folder_, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

void NewFile::keep() {
  if (removeOnSignal_) guard_.clearTemp();
  // With no leaf left, discard and the destructor remove nothing from the folder.
  leaf_.clear();
}

void NewFile::discard() {
  if (leaf_.empty()) return;
  ::unlinkat(folder_, leaf_.c_str(), 0);
  keep();
}

std::string NewFile::candidate() const { return prefix_ + RandomHex(16) + suffix_; }

}  // namespace kelvaro::detail
