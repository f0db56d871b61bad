// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How much memory the process may still take, and what a list will need.
//
//   std::uint64_t free = AvailableMemory();   // MemAvailable, the cgroup's
//                                             // room and ulimit -v, the least
//   if (NeededFor(size, /*unicode=*/false, /*check=*/false) > free) ...
//   FormatSize(1500000000) == "1.5 GB"

#include <cstdint>
#include <string>

namespace kelvaro::cli {

// The least of MemAvailable, the room left under the cgroup's memory.max
// (or v1 limit) and the address space left under RLIMIT_AS, less the
// worker threads' stacks. UINT64_MAX when
// none of them can be read.
std::uint64_t AvailableMemory();

// Under ulimit -v, lets every thread allocate from the one heap, so that the
// address space the process maps is what AvailableMemory counted. Called
// before any thread starts.
void ShareHeapsUnderAddressLimit();

// The peak a run needs for bytes of input: the bytes, the decoded text, the
// lines, the sort keys and the result. Checking needs less: no keys, no result.
std::uint64_t NeededFor(std::uint64_t inputBytes, bool unicode, bool check);
// The same for UTF-8 sorted on its own bytes: no decoded text.
std::uint64_t NeededForUtf8(std::uint64_t inputBytes);

std::string FormatSize(std::uint64_t bytes);

}  // namespace kelvaro::cli
