// Typed N-dimensional arrays of the image-processing engine.
#pragma once

#include <cstdint>

// Element type codes; code n has letter n of GP_TYPE_LETTERS.
enum : int32_t {
  GP_x = 0,      // complex of two doubles
  GP_d = 1,      // double
  GP_f = 2,      // float
  GP_L = 3,      // unsigned 32-bit
  GP_I = 4,      // unsigned 32-bit (ranked below L)
  GP_l = 5,      // signed 32-bit
  GP_i = 6,      // signed 32-bit (ranked below l)
  GP_S = 7,      // unsigned 16-bit
  GP_s = 8,      // signed 16-bit
  GP_C = 9,      // unsigned 8-bit
  GP_c = 10,     // signed 8-bit
  GP_b = 11,     // lowest rank; never made
  GP_p = 12,     // frame vector
  GP_u = 13,     // variable (descriptors) / invalid (arrays)
  GP_undet = 14  // not yet decided
};
#define GP_TYPE_LETTERS "xdfLIliSsCcbpuuu"

// Engine status codes (0 is success).
enum : int32_t {
  GP_OK = 0,
  GP_E_NOARRAY = -15,
  GP_E_WORKTABLE = -31,
  GP_E_NULLNODE_EVAL = -47,
  GP_E_NULLNODE_COMPUTE = -63,
  GP_E_NOMETHOD = -95,
  GP_E_NOOUTPUT = -111,
  GP_E_NOINPUT = -127,
  GP_E_BADARG = -143,
  GP_E_DIMS = -159,
  GP_E_LAIDOUT = -191,
  GP_E_BADTYPE = -207,
  GP_E_FRAMES = -223,
  GP_E_SHAPE = -239,
  GP_E_MOMENTS = -255,
  GP_E_OBJNOARRAY = -271,
  GP_E_NOMEM = -287,
  GP_E_NOTCONTIG = -319
};

struct GPcomplex {
  double re;
  double im;
};

struct GPdataNode;

class GParray {
public:
  int32_t dataNotOwned;
  int32_t ndims;
  int32_t contiguousDims;
  int32_t* heapDims;
  int32_t inlineDims[8];
  int32_t* dims;
  int32_t* heapStrides;
  int32_t inlineStrides[10];
  int32_t* strides;
  int32_t type;
  int32_t status;
  void* data;
  int32_t state;
  alignas(8) unsigned char inlineData[24];
  int32_t refCount;

  // An array without shape.
  GParray();
  // An array of ndims sizes, type undetermined.
  GParray(int ndims, const int32_t* sizes);
  // Typed form: the shape followed by the type code.
  GParray(int ndims, const int32_t* sizes, int32_t typeCode);
  // Frees the storage the array owns (never its frames).
  ~GParray();
  GParray(const GParray&) = delete;
  GParray& operator=(const GParray&) = delete;

  // Construction forms on an existing array; none frees what it held.
  void InitEmpty();
  void InitShape(int ndims, const int32_t* sizes);
  void InitTyped(int ndims, const int32_t* sizes, int32_t typeCode);
  void InitVector(int n);
  void InitDoubleVector(int n);
  void InitFrames(int n);
  // Region-of-interest structure and extrema result; 0 or -287.
  int InitRoi(int n, const int32_t* sizes, int runs, int typeCode);
  int InitExtrema(int n);

  void CopyShape(const GParray* other);
  void SetLength(int n);

  void LayoutStrides();
  int GetContiguousDims();
  int GetDimSize(int n) const;
  int GetSizeFrom(int n) const;
  int GetSizeUpTo(int n) const;
  int GetElementSize() const;
  // Element count in 64 bits; -1 when a size is negative.
  int64_t ElementCount() const;

  uint8_t* GetBytes();
  uint16_t* GetShorts();
  uint32_t* GetInts();
  double* GetDoubles();
  GPcomplex* GetComplex();
  void* GetData(int k, void* p);
  void AttachData(void* buffer);

  uint8_t* StepBytes(int k, uint8_t* p) const;
  uint16_t* StepShorts(int k, uint16_t* p) const;
  uint32_t* StepInts(int k, uint32_t* p) const;
  double* StepDoubles(int k, double* p) const;
  GPcomplex* StepComplex(int k, GPcomplex* p) const;

  GParray** GetFrames();
  GParray** GetFrameSlot(int n);
  void FreeFrames();
  void FreeWithFrames();
  // Element count of the array in slot 2 (the extrema coordinate vector);
  // -1 when the vector has no such frame.
  int GetThirdFrameSize();
  // The coordinate frames of the extrema result as 32-bit elements; null
  // when the frame is missing or its storage cannot be had.
  uint32_t* GetThirdFrameInts();
  uint32_t* GetFourthFrameInts();

  // A view of source between two corners (no copy); the status word holds
  // the maker's status and the caller deletes the array when it is not 0.
  void InitSub(GParray* source, GParray* c1, GParray* c2);
  // Region frames: entries of the dimension vector (frame 2).
  int GetRoiDimCount();
  int GetRoiDim(int k);

  int AddRef();
  void FreeStorage();
  void Destroy();

  GParray* EvaluateInto(GPdataNode* root);

private:
  void ResetCommon();
  void SetDims(int n, const int32_t* sizes);
  void* AllocData(int64_t elementSize, bool clearComplex);
  void Relayout();
  void* Step(int k, void* p, int esize, bool useContiguous) const;
};

int GPsameShape(const GParray* a, const GParray* b);
int GPsameFrameShape(const GParray* a, const GParray* b);
GParray* GPfirstLeafArray(GParray* a);
GParray* GPnewArrayOfShape(const GParray* a);
// A new array of a's shape and type code, without data (null for a null a
// or when memory runs out).
GParray* GPnewArrayLike(const GParray* a);
// Frees a heap array outright, with its frames when it is a frame vector
// that owns them.
void GPdestroyArray(GParray* a, bool withFrames);
