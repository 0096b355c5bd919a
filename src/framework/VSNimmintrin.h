// VSNimmintrin.h - the x86 intrinsics for the AVX-512 kernels. GCC 12 warns
// that the undefined source operand of some AVX-512 intrinsics (shifts,
// rotates) is used uninitialized once they are inlined; it is never read, so
// the warning is silenced for this header alone.
#pragma once

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
