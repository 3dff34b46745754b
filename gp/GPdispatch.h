// Operator descriptors and the typed dispatcher: finds the kernel for the
// element types of an operator's operands and runs it, frame by frame when
// an operand is a frame vector.
#pragma once

#include <cstdint>

struct GPopNode;

typedef int (*GPkernel)(GPopNode* op);

struct GPtypeList {
  int32_t count;
  const int32_t* codes;
};

struct GPopDescriptor {
  int32_t mode;               // 0 per-operand matching, 1 common-type matching
  const GPtypeList* types;    // mode 1: one list; mode 0: one per operand
  int32_t typeListCount;
  GPtypeList inputs;          // declared input types (mode 1); 13 = variable
  GPtypeList outputs;         // declared output types (mode 1)
  const GPkernel* kernels;
  int32_t kernelCount;
};

int GPpromoteTypes(int a, int b);
int GPmatchKernel(const GPopDescriptor* desc, GPopNode* op);
int GPdispatch(const GPopDescriptor* desc, GPopNode* op);
