// The LUT resizers' element-wise loops for AVX2 (no fused multiply-add).
#define GP_LUT_LOOPS gpLutLoopsAvx2
#include "gp/GPkLutLoops.inc"
