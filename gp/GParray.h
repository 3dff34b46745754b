// The engine's ground floor: element types, every status the engine
// returns, what it does when memory runs out, and the typed N-dimensional
// arrays everything else is built on.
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

// Statuses. 0 is success. The engine and its kernels return the negative
// codes; the object layer (GPobject.h) returns the positive ones, and hands
// the engine's codes on as they come.
enum : int32_t {
  GP_OK = 0,
  GP_E_NOARRAY = -15,           // an operand without array; a null argument of a view
  GP_E_WORKTABLE = -31,         // the bilinear kernels' neighbour table cannot be had
  GP_E_NULLNODE_EVAL = -47,     // a null data node given to the evaluation
  GP_E_NULLNODE_COMPUTE = -63,  // a null data node met while computing
  GP_E_NOMETHOD = -95,          // an operator without a method for the types
  GP_E_NOOUTPUT = -111,         // a missing output
  GP_E_NOINPUT = -127,          // a missing input
  GP_E_BADARG = -143,           // bad arguments
  GP_E_DIMS = -159,             // dimensionality the operation does not serve
  GP_E_LAIDOUT = -191,          // shape, strides or array already present
  GP_E_BADTYPE = -207,          // an input of a type the operation does not take
  GP_E_FRAMES = -223,           // a frame-vector operand (inside the dispatcher)
  GP_E_SHAPE = -239,            // shapes or sizes that do not fit together
  GP_E_MOMENTS = -255,          // a moments destination without elements
  GP_E_OBJNOARRAY = -271,       // an operand object without array
  GP_E_NOMEM = -287,            // storage cannot be had
  GP_E_NOTCONTIG = -319,        // no contiguous leading dimension where one is needed
  GP_ST_FRAMES = 1,             // frame counts that cannot be paired
  GP_ST_NOWORK = 2,             // a work object cannot be made
  GP_ST_NOPIXEL = 3,            // a mask, region or source that selects no element
  GP_ST_NULLOBJ = 4,            // null object given to GPfreeObject
  GP_ST_NOTFOUND = 7,           // no object of that name
  GP_ST_EXISTS = 8,             // name taken, or a region that has an array
  GP_ST_NOMEM = 9,              // memory ran out; too many runs in a region frame
  GP_ST_VALUEFRAMES = 11,       // several frames selected in a value object
  GP_ST_NOTROI = 14,            // not a region of interest
  GP_ST_HASRUNS = 22,           // a region frame already has runs
  GP_ST_DERIVED = 28            // derived objects still exist
};

// Out of memory. The engine never throws and never aborts: every allocation
// is checked where it is made (new (std::nothrow), or a container whose
// std::bad_alloc is caught on the spot). A call that runs out releases what
// it made and returns its no-memory status: GP_E_NOMEM from the engine and
// the kernels (GP_E_WORKTABLE for the one table the bilinear kernels name),
// GP_ST_NOMEM or GP_ST_NOWORK from the object layer; a node maker returns
// null, which evaluation reports as GP_E_NOMEM. Optional speed-ups (worker
// threads, run tables) that cannot be had are done without instead.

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
