// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths and folders of a save (textfile/SafeSave.h).
//
//   kelvaro::detail::FolderOf("/home/ann/words.txt");  // "/home/ann/"
//   kelvaro::detail::NameOf("/home/ann/words.txt");    // "words.txt"
//   kelvaro::detail::ProcPath(3);                      // "/proc/self/fd/3", where HaveProc()
//   kelvaro::detail::SyncFolder("/home/ann/");         // a rename in it is on disk

#include <string>

namespace kelvaro::detail {

std::string ProcPath(int fd);
bool HaveProc();

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

void SyncFolder(const std::string& folder);

// The folder takes no new file (or no rename) of ours, so the save goes
// another way.
bool FolderRefuses(int code);

}  // namespace kelvaro::detail
