#pragma once

// What a fuzz target checks, stated once: a broken invariant aborts with the
// condition's text, which libFuzzer reports with the input that broke it.

#include <cstdio>
#include <cstdlib>

#define ZB_FUZZ_REQUIRE(condition)                                                           \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)
