// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sort of lists larger than the memory budget: runs that fit are sorted
// in memory, written with their sort keys to temporary files and merged,
// in several passes when they are too many to merge at once. Exact copies
// are dropped in the merge, so the bytes written are those of the sort in
// memory.
//
//   if (const auto budget = ExternalBudget(options))  // -S 4K, or too big
//     SortExternally(options, *budget);                // throws Failure
//
// A stream that outgrows the sort in memory while it is read goes on in
// runs, with the inputs read before it:
//
//   catch (const OutgrownStream& s) { SortExternally(options, ReadSoFar{std::move(texts), s.rest}); }
//
// Only the total order merges exactly: --window-order past the budget is
// refused, and so is a report, which needs the whole list at once.
// Temporary files are private (O_TMPFILE, else unlinked as soon as made),
// so no exit or signal leaves one behind; a folder that fills up is the
// Failure "DIR: No space left on device", and the target stays untouched.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cli/Input.h"
#include "cli/Options.h"

namespace kelvaro::cli {

// The budget to sort the inputs in when they need more than it, or, for
// standard input or another stream, when -S asks for one; nothing for the
// sort in memory. Throws the refusal for what cannot be sorted in runs.
std::optional<std::uint64_t> ExternalBudget(const Options& options);

void SortExternally(const Options& options, std::uint64_t budget);

// What the sort in memory had read when a stream outgrew it: the inputs
// before it, decoded (only the first one's line end counts), and the stream.
struct ReadSoFar {
  std::vector<InputText> inputs;
  std::shared_ptr<StreamRest> stream;
};

// The same, in the budget that -S or the memory gives, for inputs whose
// first ones were read: their text is taken as it is, the stream's bytes
// read so far and its rest go to a temporary copy, and the other inputs
// are read as usual.
void SortExternally(const Options& options, ReadSoFar readSoFar);

}  // namespace kelvaro::cli
