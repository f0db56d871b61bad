// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Threads that a big text may be decoded or encoded on: the program's pool,
// or whatever a test lends to cut texts its own way.
//
//   kelvaro::DecodeFileBytes(bytes, kelvaro::CurrentCodePages(), kelvaro::TextThreads::All());
//
// run(parts, work) calls work(0) .. work(parts - 1), at once where it can,
// and returns when every call has ended; count is how many parts are worth
// making. The default runs everything on the calling thread. No result
// depends on either.

#include <cstddef>
#include <functional>
#include <string>

#include "base/ThreadPool.h"

namespace kelvaro {

struct TextThreads {
  unsigned count = 1;
  std::function<void(unsigned parts, const std::function<void(unsigned part)>& work)> run;
  // The least work (bytes or code units) worth a part of its own; tests
  // make it 1 so that even short texts are cut.
  std::size_t grain = std::size_t{1} << 19;

  // Every core of the process's pool.
  static TextThreads all() { return {AvailableCores(), RunParts}; }

  unsigned partsFor(std::size_t size) const {
    if (count <= 1 || grain == 0) return 1;
    const std::size_t most = size / grain;
    return most <= 1 ? 1 : static_cast<unsigned>(most < count ? most : count);
  }
  void each(unsigned parts, const std::function<void(unsigned part)>& work) const {
    if (parts <= 1 || !run) {
      for (unsigned p = 0; p < parts; ++p) work(p);
      return;
    }
    run(parts, work);
  }
};

// A string of size zero units to be overwritten, for the big texts of a
// load or a save. Most of the time of a fresh big buffer goes to its page
// faults, which resize() would take one after the other on this thread; so
// the reserved pages are first touched on every thread, with the zero that
// resize() then writes again.
template <class String>
String FreshString(std::size_t size, const TextThreads& threads) {
  String s;
  using Unit = typename String::value_type;
  const unsigned parts = threads.partsFor(size * sizeof(Unit));
  s.reserve(size);
  if (parts > 1) {
    Unit* const room = s.data();
    constexpr std::size_t kPage = 4096 / sizeof(Unit);
    threads.each(parts, [&](unsigned p) {
      const PartRange range = PartOf(size, parts, p);
      for (std::size_t i = range.begin; i < range.end; i += kPage) room[i] = Unit();
    });
  }
  s.resize(size);
  return s;
}

}  // namespace kelvaro
