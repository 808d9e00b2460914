#pragma once
// FUZZ_CHECK(condition, message): a broken invariant stops the fuzzer with
// the message, so that libFuzzer keeps the input that broke it.
// scratchFolder(tag): a fresh folder under $TMPDIR (else /tmp) for targets
// whose readers take files; scripts/fuzz.sh points TMPDIR at memory.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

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

inline std::string scratchFolder(const char* tag)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/ktr-" + tag + "-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder.data()) != nullptr, "no scratch folder in %s", folder.c_str());
    return folder;
}
