#pragma once
// Whether x86 vector code can be compiled here. Each routine that has such code also keeps a plain
// version and picks one per processor at run time (__builtin_cpu_supports); every version gives the
// same bits.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELTRANE_X86_VECTORS 1
#include <immintrin.h>
#else
#define VELTRANE_X86_VECTORS 0
#endif
