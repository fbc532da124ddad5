#pragma once

// Marks a pixel loop to be compiled twice, for processors with AVX2 and for the rest, the right
// one chosen when the program loads. The build targets plain x86-64, on which the loops' 32-bit
// multiplies vectorise poorly (SSE2 has no packed 32-bit multiply). Only for functions with a
// plain loop over pixels (no exceptions, no statics), and only where the compiler supports it.
//
// HALVO_PROCESSOR_VERSIONS: whether functions can be built in versions for several processors
// (GCC's function multi-versioning). Not under the thread sanitizer: the loader runs the code that
// chooses a version before the sanitizer's runtime is ready, and the sanitizer instruments it.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(__SANITIZE_THREAD__)
    #define HALVO_PROCESSOR_VERSIONS 1
    #define HALVO_PIXEL_LOOP __attribute__ ((target_clones ("avx2", "default")))
#else
    #define HALVO_PROCESSOR_VERSIONS 0
    #define HALVO_PIXEL_LOOP
#endif
