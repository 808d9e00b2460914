#pragma once
// FUZZ_CHECK(condition, message): a broken invariant stops the fuzzer with
// the message, so that libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                                  \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n  ", __FILE__,    \
                         __LINE__, #condition);                                     \
            std::fprintf(stderr, __VA_ARGS__);                                      \
            std::fprintf(stderr, "\n");                                             \
            std::abort();                                                           \
        }                                                                           \
    } while (false)
