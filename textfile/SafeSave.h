// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a file's new content without losing the old one and without
// changing what the file is.
//
//   kelvaro::SaveFileBytes(u"words.txt", "\xFF\xFE", body);
//   // words.txt now holds the mark and the body; its owner, group, mode,
//   // ACL, extended attributes and hard links are those it had.
//
// The default road writes a new file that nobody else can open (O_TMPFILE,
// or mode 0600 where the file system lacks it), gives it the old file's
// owner, group, mode and extended attributes (the ACL among them), fsyncs
// it and renames it over the old one. Where that would change the file
// (more hard links, an owner or attribute the new file cannot take, a
// folder that takes no new file, a mount point) the old bytes are first
// copied to a fsynced backup (beside the file, or in the cache folder
// $XDG_CACHE_HOME/kelvaro or ~/.cache/kelvaro, which must be the user's
// own), then the file itself is emptied and written under an advisory lock
// (flock) that other saves of it wait for, and the old bytes are put back if
// that fails. A backup that an interrupted save leaves is found again by
// textfile/InterruptedSave.h.
//
// The kernel resolves every name: the folder is held open, a symbolic link
// is followed by the kernel (which applies protected_symlinks), and a new
// file is linked in so that nothing put at its name meanwhile is followed or
// replaced. SIGTERM, SIGINT, SIGHUP and SIGXFSZ (where they would end the
// process) remove a named temporary file first, and wait while the file
// itself is being rewritten.
//
// A file or FIFO of another user in a sticky folder that everybody may
// write is refused ("owned by another user in a shared folder"), as the
// kernel's protected_regular and protected_fifos would refuse it to an
// O_CREAT open, whatever they are set to.
//
// Failures are FileError: "Cannot create file %s" when the file cannot be
// written (with a line that says why, where the system's error would not:
// "No place for a backup copy: FOLDER: reason"), "Stream write error" when a
// write or a sync, the folder's included, fails; the old content is then
// still in the file, or the message says where the copy of it is.

#include <span>
#include <string_view>

namespace kelvaro {

struct SaveOptions {
  // false: the temporary file gets its name at creation, as on file
  // systems without O_TMPFILE.
  bool unnamedTemp = true;
};

// Saves in one process are serialised.
void SaveFileBytes(std::u16string_view fileName, std::string_view mark, std::string_view body,
                   const SaveOptions& options = {});
// The same for a body made in pieces, written one after the other.
void SaveFileBytes(std::u16string_view fileName, std::string_view mark, std::span<const std::string_view> body,
                   const SaveOptions& options = {});

// An existing FIFO or device opened to write a stream into (a save would
// replace it), by the same rules: another user's FIFO in a shared folder is
// refused. Blocks, as any writer of a FIFO does, until a reader comes.
// Throws FileError as a save does.
//
//   const kelvaro::Descriptor out(kelvaro::OpenStreamTarget(u"/run/user/1000/words.fifo"));
int OpenStreamTarget(std::u16string_view fileName);

}  // namespace kelvaro
