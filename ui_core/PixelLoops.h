#pragma once

// Marks a function whose byte loops the compiler should also build for AVX2, picked at load time
// when the processor has it: the build targets the baseline x86-64, whose vectors are half as
// wide. Elsewhere (another compiler or processor) it marks nothing.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
 #define HALVO_PIXEL_LOOP __attribute__ ((target_clones ("avx2", "default")))
#else
 #define HALVO_PIXEL_LOOP
#endif
