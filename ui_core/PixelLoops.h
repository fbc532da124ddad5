#pragma once

// Marks a pixel loop to be compiled twice, for processors with AVX2 and for the rest, the right
// one chosen when the program loads. The build targets plain x86-64, on which the loops' 32-bit
// multiplies vectorise poorly (SSE2 has no packed 32-bit multiply). Only for functions with a
// plain loop over pixels (no exceptions, no statics), and only where the compiler supports it.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
    #define HALVO_PIXEL_LOOP __attribute__ ((target_clones ("avx2", "default")))
#else
    #define HALVO_PIXEL_LOOP
#endif
