#pragma once
// Threads for the sort: how many the process may use, and running a fixed
// number of parts at once.
//
//   RunParts(AvailableCores(), [&](unsigned part) { Build(part); });
//
// A part whose thread cannot start (a process limit) runs on the calling
// thread after the others, so every part always runs exactly once. The first
// exception of any part is rethrown once every started part has ended.

#include <functional>

namespace kelvaro {

// The processors in the process's affinity mask (at least 1): under
// `taskset -c 0` this is 1, however many the machine has.
unsigned AvailableCores();

void RunParts(unsigned parts, const std::function<void(unsigned part)>& work);

}  // namespace kelvaro
