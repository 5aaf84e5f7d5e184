// What the processor offers the wider scans of the line-list reader, read
// once per run.
//
// Where the C library has probed the processor at start already (glibc 2.33
// and later keep what they found), it is asked: the compiler's own probe
// (__builtin_cpu_supports) links a start-up routine that asks the processor
// again, a dozen `cpuid` instructions, and in a virtual machine each of them
// traps to the host (about 7 µs each on the machines we measured, some
// 70 µs of every run that links it, even one that prints its usage).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// The header is written for C: its functions return _Bool, which Clang does
// not know in C++.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define QV_PROCESSOR_FROM_LIBC 1
#endif
#endif

namespace platform {

struct x86_features {
    bool avx2 = false;
    bool avx512bw = false;
    bool avx512vbmi = false;
    bool avx512vbmi2 = false;
    bool bmi = false;
    bool bmi2 = false;
    bool popcnt = false;
    bool lzcnt = false;
};

// The features the processor has and the system lets programs use (the
// wide registers saved on a task switch). All false off x86-64 and on
// Windows, where the wide scans are not built.
inline x86_features processor_features() {
    x86_features has;
#if defined(QV_PROCESSOR_FROM_LIBC)
    has.avx2 = CPU_FEATURE_ACTIVE(AVX2);
    has.avx512bw = CPU_FEATURE_ACTIVE(AVX512BW);
    has.avx512vbmi = CPU_FEATURE_ACTIVE(AVX512_VBMI);
    has.avx512vbmi2 = CPU_FEATURE_ACTIVE(AVX512_VBMI2);
    has.bmi = CPU_FEATURE_ACTIVE(BMI1);
    has.bmi2 = CPU_FEATURE_ACTIVE(BMI2);
    has.popcnt = CPU_FEATURE_ACTIVE(POPCNT);
    has.lzcnt = CPU_FEATURE_ACTIVE(LZCNT);
#elif defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
    __builtin_cpu_init();
    has.avx2 = __builtin_cpu_supports("avx2");
    has.avx512bw = __builtin_cpu_supports("avx512bw");
    has.avx512vbmi = __builtin_cpu_supports("avx512vbmi");
    has.avx512vbmi2 = __builtin_cpu_supports("avx512vbmi2");
    has.bmi = __builtin_cpu_supports("bmi");
    has.bmi2 = __builtin_cpu_supports("bmi2");
    has.popcnt = __builtin_cpu_supports("popcnt");
    // The compiler's probe names no lzcnt; every processor with AVX2 has it.
    has.lzcnt = has.avx2;
#endif
    return has;
}

}  // namespace platform
