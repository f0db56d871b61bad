// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A new file for a save (textfile/SafeSave.h): the temporary file of the
// rename road, the backup of the in-place road, made in a folder held open.
//
//   kelvaro::detail::NewFile temp(guard, true);
//   if (int e = temp.create(place.folder.get(), ".kelvaro-", ".tmp", 0600, true)) ...
//   WriteAll(temp.fd(), bytes);
//   if (int e = temp.name()) ...   // now .kelvaro-<16 hex digits>.tmp in that folder
//   ::renameat(folder, temp.leaf().c_str(), folder, "words.txt");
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

  // 0 or errno. Named files are called prefix + random + suffix. folder
  // stays open for the life of this object.
  int create(int folder, const std::string& prefix, const std::string& suffix, mode_t mode, bool unnamed);

  int fd() const { return fd_.get(); }
  // The name in the folder; empty while the file has none.
  const std::string& leaf() const { return leaf_; }

  // Gives an unnamed file its random name; 0 or errno.
  int name();

  // Links an unnamed file in as leaf, which must not exist; 0 or errno.
  int linkAs(const std::string& leaf);
  bool named() const { return !leaf_.empty(); }

  int close() { return fd_.close(); }
  // The name now belongs to the file it was renamed to, or is to stay.
  void keep();
  void discard();

 private:
  std::string candidate() const;

  SignalGuard& guard_;
  bool removeOnSignal_;
  Descriptor fd_;
  int folder_ = -1;
  std::string prefix_, suffix_, leaf_;
};

}  // namespace kelvaro::detail
