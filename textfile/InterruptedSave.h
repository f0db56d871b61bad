// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A save that rewrites the file itself (textfile/SafeSave.h) keeps a copy of
// the old bytes until the new ones are complete. When it was interrupted
// (power lost, the process killed), the copy is still there, beside the file
// or in the cache folder, and this finds it again.
//
//   if (const auto found = kelvaro::FindInterruptedSave(u"words.txt")) {
//     // found->backup: "./words.txt.kelvaro-backup-803-1a2b-0f3e…"
//     kelvaro::RestoreInterruptedSave(u"words.txt", *found);  // old bytes back, the copy gone
//   }
//
// Only copies of the user's own count; a copy is recognised by the device
// and inode of its file, whatever name the file is reached by.

#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

struct InterruptedSave {
  std::string backup;  // the copy's path, as messages show it
};

// The newest copy an interrupted save of fileName left; none when there is
// none or fileName is no regular file.
std::optional<InterruptedSave> FindInterruptedSave(std::u16string_view fileName);

// Puts the copy's bytes back into fileName by a safe save and removes the
// copy. Throws FileError: the save's errors, or a Load error for the copy.
void RestoreInterruptedSave(std::u16string_view fileName, const InterruptedSave& found);

}  // namespace kelvaro
