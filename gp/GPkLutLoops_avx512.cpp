// The LUT resizers' element-wise loops for AVX-512 (no fused multiply-add).
#define GP_LUT_LOOPS gpLutLoopsAvx512
#include "gp/GPkLutLoops.inc"
