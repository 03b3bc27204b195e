// The harnesses' property check: a broken property ends the run the way a crash does (abort), so
// libFuzzer keeps the input as a reproducer and the corpus replay fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fuzz_property_broken(const char* file, int line, const char* condition,
                                              const char* what) {
    std::fprintf(stderr, "%s:%d: property broken: %s (%s)\n", file, line, what, condition);
    std::abort();
}

#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition)) fuzz_property_broken(__FILE__, __LINE__, #condition, what);              \
    } while (0)
