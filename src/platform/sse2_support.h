#pragma once

// Whether the SSE2 loops of the search and the conversion may run. Where the
// compiler targets SSE2 (every x86-64 build) they always may. The 32-bit
// build targets processors older than SSE2, so there those loops alone are
// compiled for it and chosen at run time by what the processor reports.

#if defined(__SSE2__)
#define ZB_HAS_SSE2_LOOPS 1
#define ZB_SSE2_TARGET
#elif defined(__i386__) && defined(__GNUC__)
#define ZB_HAS_SSE2_LOOPS 1
#define ZB_SSE2_TARGET __attribute__((target("sse2")))
#else
#define ZB_HAS_SSE2_LOOPS 0
#endif

namespace zb {

// True when the SSE2 loops are built and this processor runs them.
bool ProcessorRunsSse2Loops();

}  // namespace zb
