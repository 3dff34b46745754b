// Drivers of the four run-time JPEG codec libraries.
//
// Fatal library errors come back through setjmp/longjmp: the library calls
// the driver's exit routine, which resumes the recovery context stored right
// after the error manager. Everything a driver changes after setjmp and reads
// after a longjmp is volatile, and no frame that longjmp skips owns anything
// with a destructor.
#include "imagefile/CodecJpeg.h"

#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "base/MMfolders.h"
#include "imagefile/codeclibs/KVTjpegLib.h"
#include "platform/win/kernel/module.h"

namespace {

// The values index kLibs, g_instances and kExitRoutines, so a new library must take the same place
// in each table. kLibCount stays last because it sizes them.
enum Lib { kJpeg8 = 0, kJpeg12 = 1, kLossless8 = 2, kLossless16 = 3, kLibCount = 4 };

struct LibInfo {
  const char *windowsName;  // the name callers use
  const char *fileName;     // our shared library on this system
  const char *entry;
  bool lossless;
  bool wide;  // rows of 16-bit samples
};

const LibInfo kLibs[kLibCount] = {
    {"jpeg8.dll", "libqyjpeg8.so", "jpeg8_kvt_get_instance", false, false},
    {"jpeg12.dll", "libqyjpeg12.so", "jpeg12_kvt_get_instance", false, true},
    {"jpegls8.dll", "libqyjpegls8.so", "jpegls8_kvt_get_instance", true, false},
    {"jpegls16.dll", "libqyjpegls16.so", "jpegls16_kvt_get_instance", true, true},
};

// Null until a library is first used. Release on store and acquire on load let a thread that sees
// the pointer also see what it points to, without taking the lock.
std::atomic<KVTjpegInstance *> g_instances[kLibCount];
std::mutex g_loadLock;
std::string g_testFolder;  // under g_loadLock

// Operations a driver uses, taken from either table layout.
struct Ops {
  KVTjpegInstance *self;
  KVTnewHandle NewCompress;
  KVThandleOp FreeCompress;
  KVThandlePtrOp SetCompressErrorManager;
  KVThandleIntOp SetImageWidth, SetImageHeight, SetInputComponents, SetInColorSpace, SetDataPrecision;
  // Stays null for the lossy libraries, so calls to it must sit behind a check of
  // LibInfo::lossless.
  KVThandleInt2Op SetSimpleLossless;
  KVThandleGetInt GetNextScanline;
  KVTnewHandle NewDecompress;
  KVThandleOp FreeDecompress;
  KVThandlePtrOp SetDecompressErrorManager;
  KVThandleIntOp SetColorTransform, SetDecompressOption;
  KVThandleGetPtr GetErrorManager;
  KVThandleGetInt GetOutputWidth, GetOutputHeight, GetColorComponents, GetOutputComponents, GetOutputScanline;
  KVTsetErrorExit SetErrorExit;
  KVTinitStdError InitStdError;
  KVThandleOp CreateDecompress, DestroyDecompress, StartDecompress, FinishDecompress;
  KVTreadHeader ReadHeader;
  KVTscanlines8 ReadScanlines;
  KVTscanlines16 ReadScanlinesWide;
  KVTsetStream SetSourceStream, SetDestinationStream;
  KVThandleOp CreateCompress, DestroyCompress;
  KVThandleIntOp StartCompress;
  KVThandleOp FinishCompress;
  KVTscanlines8 WriteScanlines;
  KVTscanlines16 WriteScanlinesWide;
  KVThandleOp SetDefaults;
  KVThandleInt2Op SetQuality;
};

// Copies by name, so the two table types may differ in layout while the drivers work with one. T
// must be the library's real table type, or pointers would come from the wrong offsets. An
// operation added to Ops but not here stays null from the memset in resolve.
template <class T>
void fill(Ops &o, const T *t) {
  o.NewCompress = t->NewCompress;
  o.FreeCompress = t->FreeCompress;
  o.SetCompressErrorManager = t->SetCompressErrorManager;
  o.SetImageWidth = t->SetImageWidth;
  o.SetImageHeight = t->SetImageHeight;
  o.SetInputComponents = t->SetInputComponents;
  o.SetInColorSpace = t->SetInColorSpace;
  o.SetDataPrecision = t->SetDataPrecision;
  o.GetNextScanline = t->GetNextScanline;
  o.NewDecompress = t->NewDecompress;
  o.FreeDecompress = t->FreeDecompress;
  o.SetDecompressErrorManager = t->SetDecompressErrorManager;
  o.SetColorTransform = t->SetColorTransform;
  o.SetDecompressOption = t->SetDecompressOption;
  o.GetErrorManager = t->GetErrorManager;
  o.GetOutputWidth = t->GetOutputWidth;
  o.GetOutputHeight = t->GetOutputHeight;
  o.GetColorComponents = t->GetColorComponents;
  o.GetOutputComponents = t->GetOutputComponents;
  o.GetOutputScanline = t->GetOutputScanline;
  o.SetErrorExit = t->SetErrorExit;
  o.InitStdError = t->InitStdError;
  o.CreateDecompress = t->CreateDecompress;
  o.DestroyDecompress = t->DestroyDecompress;
  o.StartDecompress = t->StartDecompress;
  o.FinishDecompress = t->FinishDecompress;
  o.ReadHeader = t->ReadHeader;
  o.ReadScanlines = t->ReadScanlines;
  o.ReadScanlinesWide = t->ReadScanlinesWide;
  o.SetSourceStream = t->SetSourceStream;
  o.SetDestinationStream = t->SetDestinationStream;
  o.CreateCompress = t->CreateCompress;
  o.DestroyCompress = t->DestroyCompress;
  o.StartCompress = t->StartCompress;
  o.FinishCompress = t->FinishCompress;
  o.WriteScanlines = t->WriteScanlines;
  o.WriteScanlinesWide = t->WriteScanlinesWide;
  o.SetDefaults = t->SetDefaults;
  o.SetQuality = t->SetQuality;
}

HMODULE loadModule(const std::string &path) { return LoadLibraryA(path.c_str()); }

// Once a test folder is set it is the only place searched, with no fallback to the installed
// library. The caller holds g_loadLock, which guards the string.
HMODULE loadCodecModule(Lib lib, const std::string &testFolder) {
  const LibInfo &info = kLibs[lib];
  if (!testFolder.empty()) return loadModule(testFolder + "/" + info.fileName);
  return CodecLoadLibrary(info.windowsName);
}

// The second look under the lock is for a thread that waited while another did the loading. A
// failure is not recorded, so a later call tries again. The pointer is published only after its
// ops table is known to be there.
KVTjpegInstance *instanceOf(Lib lib) {
  KVTjpegInstance *inst = g_instances[lib].load(std::memory_order_acquire);
  if (inst) return inst;
  std::lock_guard<std::mutex> g(g_loadLock);
  inst = g_instances[lib].load(std::memory_order_acquire);
  if (inst) return inst;
  HMODULE module = loadCodecModule(lib, g_testFolder);
  if (!module) return nullptr;
  FARPROC entry = GetProcAddress(module, kLibs[lib].entry);
  if (!entry) return nullptr;
  KVTgetInstance get = reinterpret_cast<KVTgetInstance>(reinterpret_cast<void (*)(void)>(entry));
  inst = get();
  if (!inst || !inst->ops) return nullptr;
  g_instances[lib].store(inst, std::memory_order_release);
  return inst;
}

// The type behind ops depends on the lossless flag, and a wrong cast would call wrong functions.
// After false the table holds only nulls and must not be used.
bool resolve(Lib lib, Ops &o) {
  std::memset(&o, 0, sizeof o);
  KVTjpegInstance *inst = instanceOf(lib);
  if (!inst) return false;
  o.self = inst;
  if (kLibs[lib].lossless) {
    const KVTjpeglsOps *t = static_cast<const KVTjpeglsOps *>(inst->ops);
    fill(o, t);
    o.SetSimpleLossless = t->SetSimpleLossless;
  } else {
    fill(o, static_cast<const KVTjpegOps *>(inst->ops));
  }
  return true;
}

// The exit routine of each library: back to the driver's recovery context.
template <int L>
void exitRoutine(void *handle) {
  // The library passes just its handle, so the template argument has to tell which instance it
  // belongs to; hence one routine per library. The instance must stay in g_instances while a
  // driver runs, or a fatal error ends in the abort below.
  KVTjpegInstance *inst = g_instances[L].load(std::memory_order_acquire);
  void *mgr = nullptr;
  if (inst) {
    KVThandleGetPtr get = kLibs[L].lossless ? static_cast<const KVTjpeglsOps *>(inst->ops)->GetErrorManager
                                            : static_cast<const KVTjpegOps *>(inst->ops)->GetErrorManager;
    mgr = get(inst, handle);
  }
  // Without a manager there is no context to resume, and returning would carry on inside the
  // library after a fatal error.
  if (!mgr) std::abort();
  // The cast holds only if the manager's address is that of the driver's KVTjpegErrorStorage. The
  // driver has not returned yet, which longjmp requires.
  std::longjmp(static_cast<KVTjpegErrorStorage *>(mgr)->recovery, 1);
}

const KVTjpegExitRoutine kExitRoutines[kLibCount] = {exitRoutine<0>, exitRoutine<1>, exitRoutine<2>, exitRoutine<3>};

// The lossless test comes first: photometric 9 gives KVT_JPEG_COLOR_YBR for jpeg8 but
// KVT_JPEG_COLOR_KEEP for jpegls8.
int32_t colorTransform(Lib lib, int32_t photometric) {
  // Lossless streams and RGB-labelled data keep their samples as stored;
  // the YBR photometric codes say the stream holds YCbCr.
  if (kLibs[lib].lossless || photometric == 4) return KVT_JPEG_COLOR_KEEP;
  if (photometric >= 8 && photometric <= 10) return KVT_JPEG_COLOR_YBR;
  return KVT_JPEG_COLOR_DEFAULT;
}

// Decodes one frame from the source stream into the attached result block, or into a new one if
// there is none. The header's geometry is compared with the source description before memory is
// allocated or a row written. Once the handle exists, both ways out, the normal end and the
// recovery branch, destroy and free it. A new block is kept only on success; it then belongs to
// the record and goes with CodecImageFree.
int32_t decompress(CodecImage *img, Lib lib) {
  if (!img) return CODEC_ERR_ARGUMENT;
  CodecImageDescriptor *src = &img->source;
  CodecImageDescriptor *res = &img->result;
  if (src->ioKind != CODEC_IO_STREAM || !src->stream) return CODEC_ERR_ARGUMENT;
  Ops ops;
  if (!resolve(lib, ops)) return CODEC_ERR_MEMORY;
  void *handle = ops.NewDecompress(ops.self);
  if (!handle) return CODEC_ERR_MEMORY;
  // An error before the header is read leaves the result at 0 x 0 rather than at an earlier
  // frame's size.
  res->width = 0;
  res->height = 0;
  const bool wide = kLibs[lib].wide;

  KVTjpegErrorStorage err;
  void *mgr = ops.InitStdError(ops.self, &err);
  ops.SetDecompressErrorManager(ops.self, handle, mgr);
  ops.SetErrorExit(ops.self, mgr, kExitRoutines[lib]);
  uint8_t *volatile allocated = nullptr;
  // Must come before CreateDecompress: a fatal error there would otherwise jump to a context not
  // yet filled in. The handle and res are not changed after this point, so they are still valid
  // when the exit routine jumps back.
  if (setjmp(err.recovery)) {
    ops.DestroyDecompress(ops.self, handle);
    ops.FreeDecompress(ops.self, handle);
    if (allocated) {
      // Only a block allocated here is taken back. One the caller attached stays, with the rows
      // already written to it.
      if (res->data == allocated) {
        res->data = nullptr;
        res->memorySize = 0;
      }
      std::free(allocated);
    }
    return CODEC_ERR_FATAL;
  }

  int32_t status = CODEC_OK;
  ops.CreateDecompress(ops.self, handle);
  ops.SetSourceStream(ops.self, handle, src->stream);
  ops.ReadHeader(ops.self, handle, 1);
  // The colour choice fixes the output geometry: it is checked before
  // StartDecompress, which allocates the library's buffers for the image.
  ops.SetColorTransform(ops.self, handle, colorTransform(lib, src->photometric));

  const int32_t width = ops.GetOutputWidth(ops.self, handle);
  const int32_t height = ops.GetOutputHeight(ops.self, handle);
  const int32_t components = ops.GetOutputComponents(ops.self, handle);
  // Row length in bytes. The layout check accepts only the packed size: 1024 for 512 pixels of one
  // wide component, 1536 for three 8-bit ones. Source width, height and samplesPerPixel are
  // compared only where positive, so unset fields accept what the stream says.
  const int64_t rowSize = (int64_t)ops.GetColorComponents(ops.self, handle) * width;
  const int64_t need = rowSize * height;
  res->width = width;
  res->height = height;
  uint8_t *rows = nullptr;
  if (wide ? components != 1 : (components != 1 && components != 3)) {
    status = CODEC_ERR_OUTPUT;
  } else if (width <= 0 || height <= 0 || rowSize != (int64_t)components * (wide ? 2 : 1) * width ||
             (src->width > 0 && src->width != width) || (src->height > 0 && src->height != height) ||
             (src->samplesPerPixel > 0 && src->samplesPerPixel != components) || need > INT32_MAX) {
    // The stream must describe the frame the dataset announces; nothing is
    // written otherwise.
    status = CODEC_ERR_LAYOUT;
  } else if (!res->data) {
    allocated = static_cast<uint8_t *>(std::calloc(1, (size_t)need));
    if (!allocated) {
      status = CODEC_ERR_MEMORY;
    } else {
      res->data = allocated;
      res->memorySize = (int32_t)need;
      res->memoryPosition = 0;
      res->fixedSize = 0;
      if (res->ioKind == CODEC_IO_NONE) res->ioKind = CODEC_IO_MEMORY;
      rows = allocated;
    }
  } else if (res->memoryPosition < 0 || need > (int64_t)res->memorySize - res->memoryPosition) {
    status = CODEC_ERR_LAYOUT;  // a lent block is never written past
  } else {
    // Rows start at memoryPosition, which is not moved: a caller collecting several frames in one
    // block must advance it between calls.
    rows = res->data + res->memoryPosition;
  }

  if (status == CODEC_OK) {
    ops.StartDecompress(ops.self, handle);
    if (lib == kJpeg12 || lib == kLossless16) ops.SetDecompressOption(ops.self, handle, 2);
    // The block was sized from the values before StartDecompress, so a change stops here, before a
    // row could run past its end.
    if (ops.GetOutputWidth(ops.self, handle) != width || ops.GetOutputHeight(ops.self, handle) != height ||
        ops.GetOutputComponents(ops.self, handle) != components)
      status = CODEC_ERR_LAYOUT;
  }

  if (status == CODEC_OK) {
    for (;;) {
      int32_t line = ops.GetOutputScanline(ops.self, handle);
      if (line >= height) break;
      uint8_t *row = rows + (int64_t)line * rowSize;
      int32_t got = wide ? ops.ReadScanlinesWide(ops.self, handle, reinterpret_cast<uint16_t **>(&row), 1)
                         : ops.ReadScanlines(ops.self, handle, &row, 1);
      if (got != 1) {
        status = CODEC_ERR_READ;
        break;
      }
    }
  }

  if (status == CODEC_OK) {
    // The pixel format is filled in only after the last row. On failure it stays as it was,
    // although width and height may already show the header's values.
    res->encoding = CODEC_ENCODING_PIXELS;
    res->samplesPerPixel = components;
    if (lib == kJpeg12) {
      res->bitsAllocated = 16, res->bitsStored = 12, res->highBit = 11;
    } else if (lib == kLossless16) {
      res->bitsAllocated = 16, res->bitsStored = 16, res->highBit = 15;
    } else {
      res->bitsAllocated = 8, res->bitsStored = 8, res->highBit = 7;
    }
    res->byteOrder = BA_BYTE_ORDER_LITTLE;
    res->planarConfiguration = 0;
    img->red = img->green = img->blue = nullptr;
    res->photometric = components == 3 ? 4 : 2;
  }

  ops.FinishDecompress(ops.self, handle);  // may still fail: lands in the recovery branch
  ops.DestroyDecompress(ops.self, handle);
  ops.FreeDecompress(ops.self, handle);
  if (status != CODEC_OK && allocated) {
    if (res->data == allocated) {
      res->data = nullptr;
      res->memorySize = 0;
    }
    std::free(allocated);
  }
  return status;
}

// Codes the source block into the result stream. The description is checked before a library is
// loaded. Rows are passed on as they lie in the block and planarConfiguration is not consulted, so
// samples of a pixel must be interleaved. The stream is not closed here, and after an error it may
// hold part of an image.
int32_t compress(CodecImage *img, Lib lib) {
  if (!img) return CODEC_ERR_ARGUMENT;
  CodecImageDescriptor *src = &img->source;
  CodecImageDescriptor *res = &img->result;
  if (!src->data || res->ioKind != CODEC_IO_STREAM || !res->stream) return CODEC_ERR_ARGUMENT;
  const bool wide = kLibs[lib].wide;
  const int32_t samples = src->samplesPerPixel < 1 ? 1 : src->samplesPerPixel;
  // The library decides the sample size, not bitsAllocated: 512 one-sample pixels make rows of
  // 1024 bytes for a wide library and 512 for the others.
  const int64_t rowBytes = (int64_t)src->width * samples * (wide ? 2 : 1);
  // Every row read must lie in the source block.
  if (src->width <= 0 || src->height <= 0 || samples > 4 || rowBytes * src->height > (int64_t)src->memorySize ||
      src->memoryPosition != 0)
    return CODEC_ERR_LAYOUT;
  Ops ops;
  if (!resolve(lib, ops)) return CODEC_ERR_MEMORY;
  void *handle = ops.NewCompress(ops.self);
  if (!handle) return CODEC_ERR_MEMORY;

  KVTjpegErrorStorage err;
  void *mgr = ops.InitStdError(ops.self, &err);
  ops.SetCompressErrorManager(ops.self, handle, mgr);
  ops.SetErrorExit(ops.self, mgr, kExitRoutines[lib]);
  // Only the handle needs releasing here, since this driver allocates no pixel memory.
  if (setjmp(err.recovery)) {
    ops.DestroyCompress(ops.self, handle);
    ops.FreeCompress(ops.self, handle);
    return CODEC_ERR_FATAL;
  }

  int32_t status = CODEC_OK;
  ops.CreateCompress(ops.self, handle);
  ops.SetDestinationStream(ops.self, handle, res->stream);
  ops.SetImageWidth(ops.self, handle, src->width);
  ops.SetImageHeight(ops.self, handle, src->height);
  ops.SetInputComponents(ops.self, handle, samples);
  if (lib == kJpeg12) ops.SetDataPrecision(ops.self, handle, 12);
  if (lib == kLossless16) ops.SetDataPrecision(ops.self, handle, 16);
  // As in libjpeg, the defaults are derived from the input colour space, so it is set first.
  // Lossless mode and quality follow SetDefaults, which would otherwise replace them.
  ops.SetInColorSpace(ops.self, handle, CodecJpegColorSpace(src->photometric));
  ops.SetDefaults(ops.self, handle);
  if (kLibs[lib].lossless) ops.SetSimpleLossless(ops.self, handle, 1, 0);
  ops.SetQuality(ops.self, handle, res->quality, 1);
  ops.StartCompress(ops.self, handle, 1);
  for (;;) {
    int32_t r = ops.GetNextScanline(ops.self, handle);
    if (r >= src->height) break;
    uint8_t *row = src->data + (int64_t)r * rowBytes;
    int32_t put = wide ? ops.WriteScanlinesWide(ops.self, handle, reinterpret_cast<uint16_t **>(&row), 1)
                       : ops.WriteScanlines(ops.self, handle, &row, 1);
    if (put != 1) {
      status = CODEC_ERR_WRITE;
      break;
    }
  }
  // The stream is completed only when each row was accepted; after a failed write the handle is
  // destroyed unfinished.
  if (status == CODEC_OK) ops.FinishCompress(ops.self, handle);
  ops.DestroyCompress(ops.self, handle);
  ops.FreeCompress(ops.self, handle);
  return status;
}

}  // namespace

// Translates a Windows name to the local file, ignoring case: JPEG8.DLL becomes libqyjpeg8.so,
// while an unknown name is tried as given. The system loader's own search comes first, the
// program's folder second, and null means the library was not loaded from either.
HMODULE CodecLoadLibrary(const char *fileName) {
  if (!fileName) return nullptr;
  const char *file = fileName;
  for (const LibInfo &info : kLibs)
    if (strcasecmp(fileName, info.windowsName) == 0) file = info.fileName;
  HMODULE m = loadModule(file);
  if (m) return m;
  // Then the program's library folder.
  char *folder = MMgetLibraryFolder();
  char *path = folder ? MMjoinPath(folder, file) : nullptr;
  if (path) m = loadModule(path);
  std::free(path);
  std::free(folder);
#ifdef QY_CODEC_DIR
  // A build tree run: the libraries sit in the build's codec folder (the
  // program's run path names it too, but not every loader honours it, e.g.
  // under the address sanitizer's dlopen).
  if (!m) m = loadModule(std::string(QY_CODEC_DIR) + "/" + file);
#endif
  return m;
}

// Clearing the instances makes the next use load again, from the new folder or, after null or an
// empty string, by the normal search. No driver may be running meanwhile, because the exit
// routines look up their instance in g_instances.
void CodecSetLibraryFolderForTest(const char *folder) {
  std::lock_guard<std::mutex> g(g_loadLock);
  g_testFolder = folder ? folder : "";
  for (auto &i : g_instances) i.store(nullptr, std::memory_order_release);
}

// Gives the number that compress passes to SetInColorSpace. Palette images (3) share the code of
// grey ones (2), so their indexes are coded like grey samples. The YBR codes 8 to 10 fall
// together, and an unlisted photometric gives 0.
int32_t CodecJpegColorSpace(int32_t photometric) {
  switch (photometric) {
    case 1: case 2: case 3: return 1;
    case 4: return 2;
    case 7: return 4;
    case 8: case 9: case 10: return 3;
    default: return 0;
  }
}

// These eight entry points fix the library and do not look at bitsAllocated; the four functions
// after them choose by it.
int32_t CodecJpeg8Decompress(CodecImage *img) { return decompress(img, kJpeg8); }
int32_t CodecJpeg12Decompress(CodecImage *img) { return decompress(img, kJpeg12); }
int32_t CodecLossless8Decompress(CodecImage *img) { return decompress(img, kLossless8); }
int32_t CodecLossless16Decompress(CodecImage *img) { return decompress(img, kLossless16); }
int32_t CodecJpeg8Compress(CodecImage *img) { return compress(img, kJpeg8); }
int32_t CodecJpeg12Compress(CodecImage *img) { return compress(img, kJpeg12); }
int32_t CodecLossless8Compress(CodecImage *img) { return compress(img, kLossless8); }
int32_t CodecLossless16Compress(CodecImage *img) { return compress(img, kLossless16); }

// Picks the library from the source description: 8 bits allocated go to jpeg8, 16 allocated with
// 12 stored to jpeg12, and 16 stored are refused because the lossy libraries end at 12. An unset
// bitsAllocated of -1 counts as 8-bit.
int32_t CodecJpegDecompress(CodecImage *img) {
  if (!img) return CODEC_ERR_ARGUMENT;
  if (img->source.bitsAllocated <= 8) return CodecJpeg8Decompress(img);
  if (img->source.bitsAllocated > 16 || img->source.bitsStored > 12) return CODEC_ERR_LAYOUT;
  return CodecJpeg12Decompress(img);
}

int32_t CodecJpegCompress(CodecImage *img) {
  if (!img) return CODEC_ERR_ARGUMENT;
  if (img->source.bitsAllocated <= 8) return CodecJpeg8Compress(img);
  if (img->source.bitsAllocated > 16 || img->source.bitsStored > 12) return CODEC_ERR_LAYOUT;
  return CodecJpeg12Compress(img);
}

// Unlike the lossy choice, bitsStored does not matter here: 12-bit data in 16-bit words goes to
// jpegls16, and the result is then described with 16 bits stored.
int32_t CodecLosslessDecompress(CodecImage *img) {
  if (!img) return CODEC_ERR_ARGUMENT;
  if (img->source.bitsAllocated <= 8) return CodecLossless8Decompress(img);
  if (img->source.bitsAllocated > 16) return CODEC_ERR_LAYOUT;
  return CodecLossless16Decompress(img);
}

int32_t CodecLosslessCompress(CodecImage *img) {
  if (!img) return CODEC_ERR_ARGUMENT;
  if (img->source.bitsAllocated <= 8) return CodecLossless8Compress(img);
  if (img->source.bitsAllocated > 16) return CODEC_ERR_LAYOUT;
  return CodecLossless16Compress(img);
}

// Wraps the caller's pixels in a temporary record for jpeg8. Rows must be packed without padding:
// 100 x 50 pixels in RGB are 15000 bytes. Returns 1 for success and 0 for failure, unlike the
// codec statuses, where 0 is success.
int32_t CodecJpegCompressExport(BAstream *stream, int32_t width, int32_t height, int32_t quality, int32_t grey,
                                const uint8_t *pixels) {
  if (!stream || !pixels || width <= 0 || height <= 0) return 0;
  CodecImage img;
  CodecImageInit(&img);
  CodecImageDescriptor *s = &img.source;
  s->width = width;
  s->height = height;
  s->bitsAllocated = 8;
  s->bitsStored = 8;
  s->highBit = 7;
  s->encoding = CODEC_ENCODING_PIXELS;
  s->planarConfiguration = 0;
  s->photometric = grey ? 2 : 4;
  s->samplesPerPixel = grey ? 1 : 3;
  int64_t size = (int64_t)width * height * s->samplesPerPixel;
  if (size > INT32_MAX) return 0;
  CodecImageSetMemory(s, const_cast<uint8_t *>(pixels), (int32_t)size, 0);
  CodecImageSetStream(&img.result, stream);
  img.result.quality = quality;
  int32_t status = CodecJpeg8Compress(&img);
  // Detaches the lent pixels and stream first, because CodecImageFree would free the one and close
  // the other.
  CodecImageResetIo(&img.source);
  CodecImageResetIo(&img.result);
  CodecImageFree(&img);
  return status == CODEC_OK ? 1 : 0;
}
