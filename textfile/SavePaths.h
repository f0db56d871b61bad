// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Folders and names of a save (textfile/SafeSave.h). The kernel resolves
// every name: a folder is held open and what is in it is reached from there.
//
//   kelvaro::detail::Place place;
//   if (int e = kelvaro::detail::OpenPlace("/home/ann/words.txt", place)) ...
//   // place.folder holds /home/ann open, place.leaf is "words.txt",
//   // place.shown "/home/ann/" for messages
//   ::openat(place.folder.get(), place.leaf.c_str(), O_PATH | O_CLOEXEC);
//   if (int e = kelvaro::detail::SyncFolder(place.folder.get())) ...  // a rename in it is on disk

#include <sys/stat.h>

#include <string>

#include "base/Descriptor.h"

namespace kelvaro::detail {

std::string ProcPath(int fd);
bool HaveProc();

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// A folder held open (O_PATH, or readable where a save lists it), an entry
// in it, and the folder's name as messages show it.
struct Place {
  Descriptor folder;
  std::string leaf;
  std::string shown;
};

// Opens the folder that holds name, the kernel following links on the
// way; 0 or errno (EISDIR for a name that ends in a slash, "." or "..").
int OpenPlace(const std::string& name, Place& place);

// Where the file that the kernel opened as fd through named lives. Sets
// found and gives true when its folder is known: named itself when its leaf
// is no link, else the folder and name the kernel gives for fd if they lead
// to it. False when the leaf is a link whose end cannot be named, or is gone.
// *replaced: the leaf is now another file than fd (another save came in
// between).
bool LocateFile(int fd, const struct stat& st, const Place& named, Place& found, bool* replaced);

// A rename or new entry in the folder is on disk; 0 or errno. A folder that
// cannot be opened for reading, or whose file system cannot sync folders,
// counts as done.
int SyncFolder(int folder);

// The folder takes no new file (or no rename) of ours, so the save goes
// another way.
bool FolderRefuses(int code);

// In a sticky folder that everyone may write, a file or FIFO that belongs
// neither to us nor to the folder's owner is not ours to write: what the
// kernel's protected_regular and protected_fifos refuse to an O_CREAT open
// that finds it.
bool SharedFolderRefuses(int folder, const struct stat& file);

}  // namespace kelvaro::detail
