// The portable build of the LUT resizers' element-wise loops and the choice
// of a level's build.
#define GP_LUT_LOOPS gpLutLoopsPortable
#include "gp/GPkLutLoops.inc"

#include "gp/GPfastRender.h"

#if defined(__x86_64__)
extern const GPkLutLoops gpLutLoopsAvx2;
extern const GPkLutLoops gpLutLoopsAvx512;
#endif

const GPkLutLoops& GPkLutLoopsFor(int isa) {
#if defined(__x86_64__)
  if (isa >= GP_ISA_AVX512) return gpLutLoopsAvx512;
  if (isa == GP_ISA_AVX2) return gpLutLoopsAvx2;
#endif
  (void)isa;
  return gpLutLoopsPortable;
}
