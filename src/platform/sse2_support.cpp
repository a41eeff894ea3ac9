/*
 * Fixes the answer at compile time where the target settles it, and otherwise asks the processor
 * through CPUID leaf 1.
 */
#include "platform/sse2_support.h"

#if ZB_HAS_SSE2_LOOPS && !defined(__SSE2__)
#include <cpuid.h>
#endif

namespace zb {

bool ProcessorRunsSse2Loops() {
#if defined(__SSE2__)
  return true;
#elif ZB_HAS_SSE2_LOOPS
  // A function-local static, so CPUID is queried on the first call alone.
  static const bool runs = [] {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
  }();
  return runs;
#else
  return false;
#endif
}

}  // namespace zb
