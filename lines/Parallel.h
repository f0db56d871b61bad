// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Threads for the sort: how many the process may use, and running a fixed
// number of parts at once.
//
//   RunParts(AvailableCores(), [&](unsigned part) { Build(part); });
//
// The parts run on threads kept for the life of the process (started on
// first use, one fewer than AvailableCores(); a child after fork starts its
// own) and on the calling thread, which takes parts too: a part may call
// RunParts again, and where fewer threads could start (a process limit) the
// calling thread runs more of the parts. Every part runs exactly once; the
// first exception of any part is rethrown once every part has ended.

#include <functional>

namespace kelvaro {

// The processors in the process's affinity mask (at least 1): under
// `taskset -c 0` this is 1, however many the machine has.
unsigned AvailableCores();

void RunParts(unsigned parts, const std::function<void(unsigned part)>& work);

}  // namespace kelvaro
