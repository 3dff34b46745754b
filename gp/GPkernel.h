// What every kernel shares: operand fetch, the float-to-integer rule,
// contiguity copies, and the kernel tables the descriptors point to.
#pragma once

#include <array>
#include <cstdint>

#include "gp/GPdispatch.h"

class GParray;
struct GPopNode;

// Float to integer: truncation toward zero through a 64-bit integer; NaN and
// values outside the 64-bit range give the value with only the sign bit set.
int64_t GPtruncToInt64(double v);
// Double to float, rounded to nearest; beyond the float range it gives the
// largest float or infinity as rounding says, without undefined behaviour.
float GPdoubleToFloat(double v);

// Fetches inputs 0..nIn-1 and output 0 into in[] and *out: -127 for a
// missing input, -111 for a missing output, inputs first.
int GPkFetch(GPopNode* op, int nIn, GParray** in, GParray** out);
// Data pointer by element width (1, 2, 4, 8 or 16); null when no storage.
void* GPkData(GParray* a, int width);
// Pointer one step along dimension k, with the stepper of that width.
void* GPkStep(const GParray* a, int width, int k, void* p);
// Starts of rows 0..n-1 of a (at most) two-dimensional operand whose row 0
// starts at first, stepping along dimension 1; a contiguous array's rows lie
// one stride apart (the generic step costs more than a small tile's work).
void GPkRowStarts(GParray* a, int width, uint8_t* first, int64_t n, uint8_t** rows);
// The same in a new[] table from the array's data; null when out of memory.
uint8_t** GPkRowTable(GParray* a, int width, int64_t height);

// Contiguity copy: when a has no contiguous leading dimension, *copy receives
// a contiguous temporary holding a's contents (else null). Returns a status.
int GPkContiguousCopy(GParray* a, GParray** copy);
// Copies a temporary back into the operand it stood for; returns the status.
int GPkCopyBack(GParray* temp, GParray* dest);

// Kernel tables, in the positions of the descriptors' type lists.
extern const std::array<GPkernel, 11> GPkernelsRotateRA;
extern const std::array<GPkernel, 11> GPkernelsConstant;
extern const std::array<GPkernel, 11> GPkernelsMirrorHor;
extern const std::array<GPkernel, 11> GPkernelsMirrorVer;
extern const std::array<GPkernel, 121> GPkernelsConvert;
extern const std::array<GPkernel, 11> GPkernelsAdd;
extern const std::array<GPkernel, 11> GPkernelsSub;
extern const std::array<GPkernel, 10> GPkernelsReSizeBC;
extern const std::array<GPkernel, 10> GPkernelsReSizeCS;
extern const std::array<GPkernel, 11> GPkernelsReSizeBL;
extern const std::array<GPkernel, 11> GPkernelsReSizeBLI;
extern const std::array<GPkernel, 11> GPkernelsReSizeNN;
extern const std::array<GPkernel, 16> GPkernelsReSizeLutBL;
extern const std::array<GPkernel, 16> GPkernelsReSizeLutBLI;
extern const std::array<GPkernel, 16> GPkernelsReSizeLutNN;
extern const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetNN;
extern const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetBC;
extern const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetBL;
extern const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetBLI;
extern const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetCS;
extern const std::array<GPkernel, 11> GPkernelsReSizeFrameNN;
extern const std::array<GPkernel, 10> GPkernelsLookupTable;
extern const std::array<GPkernel, 36> GPkernelsLookupTableOffset;
extern const std::array<GPkernel, 10> GPkernelsExtrema;
extern const std::array<GPkernel, 10> GPkernelsMoments;
extern const std::array<GPkernel, 10> GPkernelsBound;
extern const std::array<GPkernel, 10> GPkernelsHistogram;

// Named members of the families (the 1-byte bodies).
int GPkRotateRA_cC(GPopNode* op);
int GPkConstant_cC(GPopNode* op);
int GPkMirrorHor_cC(GPopNode* op);
int GPkMirrorVer_cC(GPopNode* op);
int GPkConvert_cC_cC(GPopNode* op);
int GPkAdd_cC(GPopNode* op);
int GPkSub_cC(GPopNode* op);
