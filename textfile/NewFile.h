// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A new file for a save (textfile/SafeSave.h): the temporary file of the
// rename road, the backup of the in-place road.
//
//   kelvaro::detail::NewFile temp(guard, true);
//   if (int e = temp.create("/home/ann/", ".kelvaro-", ".tmp", 0600, true)) ...
//   WriteAll(temp.fd(), bytes);
//   if (int e = temp.name()) ...   // now /home/ann/.kelvaro-<16 hex digits>.tmp
//   ::rename(temp.path().c_str(), "/home/ann/words.txt");
//   temp.keep();                   // else the destructor removes it

#include <sys/types.h>

#include <string>

#include "base/Descriptor.h"
#include "textfile/SaveSignals.h"

namespace kelvaro::detail {

// A new file in a folder that gets a name only once it is complete, where
// the file system allows (O_TMPFILE); otherwise a named file that is
// removed again unless kept.
class NewFile {
 public:
  // removeOnSignal: an ending signal removes the named file (textfile/SaveSignals.h).
  NewFile(SignalGuard& guard, bool removeOnSignal) : guard_(guard), removeOnSignal_(removeOnSignal) {}
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // 0 or errno. Named files are called folder + prefix + random + suffix.
  int create(const std::string& folder, const std::string& prefix, const std::string& suffix, mode_t mode,
             bool unnamed);

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  // Gives an unnamed file its random name; 0 or errno.
  int name();

  // Links an unnamed file in as path, which must not exist; 0 or errno.
  int linkAs(const std::string& path);
  bool named() const { return !path_.empty(); }

  int close() { return fd_.close(); }
  // The name now belongs to the file it was renamed to, or is to stay.
  void keep();
  void discard();

 private:
  std::string candidate() const;

  SignalGuard& guard_;
  bool removeOnSignal_;
  Descriptor fd_;
  std::string folder_, prefix_, suffix_, path_;
};

}  // namespace kelvaro::detail
