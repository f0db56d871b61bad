// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ThreadPool.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvaro {
namespace {

TEST(RunParts, EveryPartRunsOnce) {
  for (const unsigned parts : {0u, 1u, 2u, 7u, 64u, 1000u}) {
    SCOPED_TRACE(parts);
    std::vector<std::atomic<int>> runs(parts);
    RunParts(parts, [&](unsigned p) { runs[p].fetch_add(1); });
    for (unsigned p = 0; p < parts; ++p) EXPECT_EQ(runs[p].load(), 1) << "part " << p;
  }
}

TEST(RunParts, NestedJobsFinish) {
  // Every part of the outer job waits for a job of its own: this deadlocks
  // if a job could wait for a part that no thread has taken.
  constexpr unsigned kOuter = 32, kInner = 16;
  std::atomic<unsigned> total{0};
  RunParts(kOuter,
           [&](unsigned) { RunParts(kInner, [&](unsigned) { RunParts(2, [&](unsigned) { total.fetch_add(1); }); }); });
  EXPECT_EQ(total.load(), kOuter * kInner * 2);
}

TEST(RunParts, ThrowingPartRethrowsAfterEveryPartEnded) {
  for (const unsigned parts : {1u, 2u, 50u}) {
    SCOPED_TRACE(parts);
    std::atomic<unsigned> ended{0};
    try {
      RunParts(parts, [&](unsigned p) {
        ended.fetch_add(1);
        if (p == parts / 2) throw std::runtime_error("part " + std::to_string(p));
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "part " + std::to_string(parts / 2));
    }
    EXPECT_EQ(ended.load(), parts);
  }
  // The pool is still whole afterwards.
  std::atomic<unsigned> after{0};
  RunParts(8, [&](unsigned) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 8u);
}

TEST(AvailableCores, FollowsTheAffinityMask) {
  // In a child, so the test's own mask stays as it was.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    int first = 0;
    cpu_set_t now;
    if (::sched_getaffinity(0, sizeof now, &now) != 0) ::_exit(2);
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &now)) ++first;
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(3);
    if (AvailableCores() != 1) ::_exit(4);
    // A pool made after the fork, on one core, still runs every part.
    std::atomic<unsigned> runs{0};
    RunParts(10, [&](unsigned) { runs.fetch_add(1); });
    ::_exit(runs.load() == 10 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  cpu_set_t mask;
  ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  EXPECT_EQ(AvailableCores(), static_cast<unsigned>(CPU_COUNT(&mask)));
}

TEST(PartOf, CoversEveryItemInOrder) {
  struct Case {
    std::size_t n;
    unsigned parts;
  };
  for (const Case c : {Case{0, 1}, Case{0, 4}, Case{1, 4}, Case{10, 3}, Case{12, 4}, Case{1000003, 15}}) {
    SCOPED_TRACE(testing::Message() << c.n << " in " << c.parts);
    std::size_t at = 0, least = c.n, most = 0;
    for (unsigned p = 0; p < c.parts; ++p) {
      const PartRange r = PartOf(c.n, c.parts, p);
      EXPECT_EQ(r.begin, at);
      EXPECT_LE(r.begin, r.end);
      least = std::min(least, r.end - r.begin);
      most = std::max(most, r.end - r.begin);
      at = r.end;
    }
    EXPECT_EQ(at, c.n);
    EXPECT_LE(most - least, 1u);
  }
  EXPECT_EQ(PartOf(10, 3, 0).end, 4u);
  EXPECT_EQ(PartOf(10, 3, 2).begin, 7u);
}

}  // namespace
}  // namespace kelvaro
