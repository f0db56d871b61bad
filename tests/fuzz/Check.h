// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A failed property prints what broke and aborts, so that libFuzzer keeps
// the input as a crash and the seed replay fails loudly.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)
