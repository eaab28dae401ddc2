#pragma once

#include <cstdio>
#include <cstdlib>

/** Stops the run with the failed condition when a result is wrong, so that
    libFuzzer keeps the input as a finding like any crash. */
#define FUZZ_CHECK(condition)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! (condition))                                                                                             \
        {                                                                                                              \
            std::fprintf (stderr, "%s:%d: wrong result: %s\n", __FILE__, __LINE__, #condition);                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
