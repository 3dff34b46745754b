// One run-time codec library over an IJG-style JPEG library. Built four times
// (see CMakeLists.txt), each time against another jpeglib.h:
//   KVT_LIB_ENTRY  name of the exported instance function
//   KVT_LOSSLESS   1 for the lossless table layout (SetSimpleLossless at entry 9)
// Samples wider than 8 bits (BITS_IN_JSAMPLE 12 or 16) travel as 16-bit values.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include "jpeglib.h"
#include "jerror.h"
}

#include "imagefile/codeclibs/KVTjpegLib.h"

#ifndef KVT_LOSSLESS
#define KVT_LOSSLESS 0
#endif

#if KVT_LOSSLESS
#include "imagefile/codeclibs/KVTlosslessFast.h"
#endif

#if KVT_LOSSLESS
typedef KVTjpeglsOps Ops;
#else
typedef KVTjpegOps Ops;
#endif

namespace {

// Dec and Enc each embed one buffer of this size, so coded data passes through the stream record
// in blocks of at most 4096 bytes.
const size_t kIoBufferSize = 4096;
// False when JSAMPLE is one byte, true for the 12 and 16 bit builds. It decides which of each pair
// of scanline functions works; the other one raises JERR_NOTIMPL.
const bool kWide = sizeof(JSAMPLE) > 1;

// What lives in the driver's error-manager storage.
struct LibError {
  // Must stay the first field: the library sees just this part through cinfo.err, and
  // errorExitTrampoline casts that pointer back to LibError.
  jpeg_error_mgr mgr;
  KVTjpegExitRoutine exitRoutine;
};
static_assert(sizeof(LibError) <= KVT_JPEG_ERROR_MANAGER_BYTES, "error manager storage too small");
// With the size check above, this keeps the memset in InitStdError from reaching the recovery
// context stored behind the manager.
static_assert(offsetof(KVTjpegErrorStorage, recovery) == KVT_JPEG_ERROR_MANAGER_BYTES,
              "recovery context must follow the error manager");

struct Dec {
  // Must stay first, because GetErrorManager reads the handle as a j_common_ptr.
  jpeg_decompress_struct cinfo;
  jpeg_source_mgr src;
  BAstream *stream;
  // Set after jpeg_create_decompress has returned, so a creation that ends in the error routine
  // leaves it false and DestroyDecompress does not touch a half-built object.
  bool created;
  JOCTET buffer[kIoBufferSize];
#if KVT_LOSSLESS
  // The whole image decoded by the library's own decoder; its rows are
  // handed out as IJG's would be.
  bool fast;
  kvtls::Image image;
  // Next row to hand out; it stands in for cinfo.output_scanline while fast is set.
  int32_t fastRow;
#endif
};

#if KVT_LOSSLESS
// One sample buffer per thread, shared by the handles used on it. Read all rows of one image
// before another handle decodes on the same thread, and keep a handle on the thread that called
// ReadHeader, since DestroyDecompress releases the calling thread's buffer.
thread_local std::vector<uint16_t> t_samples;
bool isFast(void *h) { return static_cast<Dec *>(h)->fast; }
#else
// Lets the shared functions test isFast in builds where Dec has no such field.
constexpr bool isFast(void *) { return false; }
#endif

struct Enc {
  jpeg_compress_struct cinfo;
  jpeg_destination_mgr dst;
  BAstream *stream;
  bool created;
  JOCTET buffer[kIoBufferSize];
};

Dec *dec(void *h) { return static_cast<Dec *>(h); }
Enc *enc(void *h) { return static_cast<Enc *>(h); }

// Fatal errors go to the driver's routine with the handle the driver knows.
void errorExitTrampoline(j_common_ptr c) {
  // The driver's routine is expected not to return: the library's code after an error relies on
  // error_exit never coming back, so a return ends in abort.
  LibError *e = reinterpret_cast<LibError *>(c->err);
  if (e->exitRoutine) e->exitRoutine(c->client_data);
  // No recovery point: nothing sensible is left to do.
  std::abort();
}

// Warnings are counted by the library, never printed.
void silentMessage(j_common_ptr) {}

// ---- error manager ----

void *InitStdError(KVTjpegInstance *, void *storage) {
  if (!storage) return nullptr;
  LibError *e = new (storage) LibError;
  // Clear first, then let jpeg_std_error fill in its defaults, then replace two of them. In
  // another order the defaults would overwrite the hooks below, and the stock error_exit ends the
  // process.
  std::memset(e, 0, sizeof *e);
  jpeg_std_error(&e->mgr);
  e->mgr.error_exit = errorExitTrampoline;
  e->mgr.output_message = silentMessage;
  e->exitRoutine = nullptr;
  return storage;
}

// Call after InitStdError, which resets the routine to null.
void SetErrorExit(KVTjpegInstance *, void *errorManager, KVTjpegExitRoutine exitRoutine) {
  if (errorManager) static_cast<LibError *>(errorManager)->exitRoutine = exitRoutine;
}

// ---- stream source: reads through the stream record ----

void srcInit(j_decompress_ptr) {}
void srcTerm(j_decompress_ptr) {}

// Never suspends: it either supplies at least one byte or leaves through ERREXIT. A short read is
// fine, since bytes_in_buffer takes the count actually read.
boolean srcFill(j_decompress_ptr cinfo) {
  Dec *d = dec(cinfo->client_data);
  size_t n = d->stream ? d->stream->read(d->buffer, 1, kIoBufferSize, d->stream) : 0;
  // A stream that ends before the image does is an error, not grey padding.
  if (n == 0) ERREXIT(cinfo, JERR_INPUT_EOF);
  d->src.next_input_byte = d->buffer;
  d->src.bytes_in_buffer = n;
  return TRUE;
}

// Drops whole buffers until the rest of the skip lies inside the current one. With 1000 bytes left
// and count 5000, the first pass leaves 4000 to skip; after a refill of 4096 bytes the pointer
// moves 4000 and 96 remain. Skipping past the end of the stream raises the error in srcFill.
void srcSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr *s = cinfo->src;
  while (count > (long)s->bytes_in_buffer) {
    count -= (long)s->bytes_in_buffer;
    s->bytes_in_buffer = 0;
    srcFill(cinfo);
  }
  s->next_input_byte += count;
  s->bytes_in_buffer -= (size_t)count;
}

// ---- stream destination ----

void dstInit(j_compress_ptr cinfo) {
  Enc *e = enc(cinfo->client_data);
  e->dst.next_output_byte = e->buffer;
  e->dst.free_in_buffer = kIoBufferSize;
}

boolean dstEmpty(j_compress_ptr cinfo) {
  Enc *e = enc(cinfo->client_data);
  // Writes the full buffer size and ignores free_in_buffer, which the library need not have
  // brought up to date when it calls this.
  if (!e->stream || e->stream->write(e->buffer, 1, kIoBufferSize, e->stream) != kIoBufferSize)
    ERREXIT(cinfo, JERR_FILE_WRITE);
  e->dst.next_output_byte = e->buffer;
  e->dst.free_in_buffer = kIoBufferSize;
  return TRUE;
}

void dstTerm(j_compress_ptr cinfo) {
  Enc *e = enc(cinfo->client_data);
  // The bytes still waiting are the size less the free space: with 4000 free, 96 are written.
  // jpeg_finish_compress makes this call, so an image that is destroyed without FinishCompress
  // loses its tail.
  size_t n = kIoBufferSize - e->dst.free_in_buffer;
  if (n > 0 && (!e->stream || e->stream->write(e->buffer, 1, n, e->stream) != n))
    ERREXIT(cinfo, JERR_FILE_WRITE);
}

// ---- decompression ----

void *NewDecompress(KVTjpegInstance *) {
  // Zeroed memory matters: created starts false and stream null, so DestroyDecompress does nothing
  // on a handle that was never created. A failed allocation comes back as null.
  Dec *d = static_cast<Dec *>(std::calloc(1, sizeof(Dec)));
  if (d) d->cinfo.client_data = d;
  return d;
}
// Frees the handle alone. DestroyDecompress has to run first, or the memory held by the library's
// own pools leaks.
void FreeDecompress(KVTjpegInstance *, void *h) { std::free(h); }
// Needed before CreateDecompress, which already reports its errors through this manager.
void SetDecompressErrorManager(KVTjpegInstance *, void *h, void *mgr) {
  dec(h)->cinfo.err = static_cast<jpeg_error_mgr *>(mgr);
}
void CreateDecompress(KVTjpegInstance *, void *h) {
  Dec *d = dec(h);
  // Set before the call so that an error during creation reaches the driver with its handle, and
  // again afterwards because creation resets the struct.
  d->cinfo.client_data = d;
  jpeg_create_decompress(&d->cinfo);
  d->cinfo.client_data = d;
  d->created = true;
}
void DestroyDecompress(KVTjpegInstance *, void *h) {
  Dec *d = dec(h);
  if (d->created) jpeg_destroy_decompress(&d->cinfo);
  d->created = false;
#if KVT_LOSSLESS
  if (d->fast) kvtls::release(&t_samples);
  d->fast = false;
#endif
}
// Belongs after CreateDecompress, which would clear cinfo.src, and before ReadHeader. The empty
// buffer makes the library's first read go through srcFill.
void SetSourceStream(KVTjpegInstance *, void *h, BAstream *stream) {
  Dec *d = dec(h);
  d->stream = stream;
  d->src.init_source = srcInit;
  d->src.fill_input_buffer = srcFill;
  d->src.skip_input_data = srcSkip;
  d->src.resync_to_restart = jpeg_resync_to_restart;
  d->src.term_source = srcTerm;
  d->src.next_input_byte = nullptr;
  d->src.bytes_in_buffer = 0;
  d->cinfo.src = &d->src;
}
int32_t ReadHeader(KVTjpegInstance *, void *h, int32_t requireImage) {
  Dec *d = dec(h);
#if KVT_LOSSLESS
  // Forget any earlier image, so a handle used again does not serve old rows if this decode fails.
  d->fast = false;
  d->image = kvtls::Image();
  d->image.samples = &t_samples;
  // On success the whole image is decoded here, not in StartDecompress, and cinfo never sees a
  // header. That is why the later functions check fast before they use cinfo.
  if (requireImage && d->stream && kvtls::decode(d->stream, BITS_IN_JSAMPLE, &d->image)) {
    d->fast = true;
    d->fastRow = 0;
    return JPEG_HEADER_OK;
  }
#endif
  // Without requireImage the result can be JPEG_HEADER_TABLES_ONLY, which skips the precision
  // check and is returned as it is.
  int32_t r = jpeg_read_header(&d->cinfo, requireImage ? TRUE : FALSE);
  // A stream of higher precision than this library's samples cannot be decoded.
  if (r == JPEG_HEADER_OK && d->cinfo.data_precision > BITS_IN_JSAMPLE)
    ERREXIT1(&d->cinfo, JERR_BAD_PRECISION, d->cinfo.data_precision);
  return r;
}
// Call between ReadHeader, which fills in the colour spaces and component count, and
// StartDecompress, which acts on them. Modes not handled here leave the library's own choice in
// place.
void SetColorTransform(KVTjpegInstance *, void *h, int32_t mode) {
  Dec *d = dec(h);
  if (isFast(h)) return;  // lossless samples are kept as they are
  if (mode == KVT_JPEG_COLOR_KEEP) {
    // Equal input and output spaces mean no conversion, so YCbCr data is delivered as YCbCr.
    d->cinfo.out_color_space = d->cinfo.jpeg_color_space;
  } else if (mode == KVT_JPEG_COLOR_YBR && d->cinfo.num_components == 3) {
    // Overrides the library's guess about the stored colours. It applies to three components
    // alone; a greyscale image in this mode keeps its defaults.
    d->cinfo.jpeg_color_space = JCS_YCbCr;
    d->cinfo.out_color_space = JCS_RGB;
  }
  // The output geometry is known from here on, so that a driver can check
  // it before StartDecompress allocates anything for the image.
  jpeg_calc_output_dimensions(&d->cinfo);
}
void StartDecompress(KVTjpegInstance *, void *h) {
  if (!isFast(h)) jpeg_start_decompress(&dec(h)->cinfo);
}
// Rows always arrive as whole samples of the library's width; nothing to set.
void SetDecompressOption(KVTjpegInstance *, void *, int32_t) {}
void FinishDecompress(KVTjpegInstance *, void *h) {
  Dec *d = dec(h);
  if (isFast(h)) return;
  // jpeg_finish_decompress raises an error when rows are still unread, so an image given up early
  // is aborted instead. Either way the object can be used again.
  if (d->cinfo.output_scanline < d->cinfo.output_height)
    jpeg_abort_decompress(&d->cinfo);
  else
    jpeg_finish_decompress(&d->cinfo);
}
void *GetErrorManager(KVTjpegInstance *, void *h) {
  // Both handle kinds keep their jpeg struct first: err is its first field.
  return reinterpret_cast<j_common_ptr>(h)->err;
}
#if KVT_LOSSLESS
#define KVT_FAST(h, fastValue, value) (isFast(h) ? (fastValue) : (value))
// Rows of the image decoded here, as IJG hands them out.
template <class Sample>
int32_t fastRows(Dec *d, Sample **rows, int32_t count) {
  const kvtls::Image &im = d->image;
  // Samples per row, not pixels: components are interleaved, so 512 pixels of 3 components give
  // 1536.
  const size_t n = size_t(im.width) * size_t(im.components);
  int32_t done = 0;
  // Stops at the requested count or the last row. With height 10, fastRow 8 and count 4 it copies
  // two rows and returns 2; the next call returns 0.
  for (; done < count && d->fastRow < im.height; ++done, ++d->fastRow) {
    const uint16_t *from = im.samples->data() + size_t(d->fastRow) * n;
    // Converted one by one, as the buffer holds 16-bit values whatever the library's sample width.
    for (size_t i = 0; i < n; ++i) rows[done][i] = Sample(from[i]);
  }
  return done;
}
#else
// A macro, not a function, because fastValue names Dec fields that do not exist in this build; the
// preprocessor drops it before it is compiled.
#define KVT_FAST(h, fastValue, value) (value)
#endif

int32_t GetOutputWidth(KVTjpegInstance *, void *h) {
  return KVT_FAST(h, dec(h)->image.width, (int32_t)dec(h)->cinfo.output_width);
}
int32_t GetOutputHeight(KVTjpegInstance *, void *h) {
  return KVT_FAST(h, dec(h)->image.height, (int32_t)dec(h)->cinfo.output_height);
}
// Bytes per output pixel: rows of wide samples take two bytes per sample.
int32_t GetColorComponents(KVTjpegInstance *, void *h) {
  // Three components give 3 in the 8-bit build and 6 in the wide ones, while GetOutputComponents
  // gives 3 in both.
  return KVT_FAST(h, dec(h)->image.components, dec(h)->cinfo.output_components) * (int32_t)sizeof(JSAMPLE);
}
int32_t GetOutputComponents(KVTjpegInstance *, void *h) {
  return KVT_FAST(h, dec(h)->image.components, dec(h)->cinfo.output_components);
}
int32_t GetOutputScanline(KVTjpegInstance *, void *h) {
  return KVT_FAST(h, dec(h)->fastRow, (int32_t)dec(h)->cinfo.output_scanline);
}

int32_t ReadScanlines(KVTjpegInstance *, void *h, uint8_t **rows, int32_t count) {
  Dec *d = dec(h);
  // ERREXIT does not return. A negative count must stop here, as the cast to the unsigned
  // JDIMENSION would turn it into a huge one.
  if (kWide || count < 0) ERREXIT(&d->cinfo, JERR_NOTIMPL);
#if KVT_LOSSLESS
  if (d->fast) return fastRows(d, rows, count);
#endif
  // May deliver fewer rows than asked for, so callers should go by the returned number.
  return (int32_t)jpeg_read_scanlines(&d->cinfo, reinterpret_cast<JSAMPARRAY>(rows), (JDIMENSION)count);
}
int32_t ReadScanlinesWide(KVTjpegInstance *, void *h, uint16_t **rows, int32_t count) {
  Dec *d = dec(h);
  if (!kWide || count < 0) ERREXIT(&d->cinfo, JERR_NOTIMPL);
#if KVT_LOSSLESS
  if (d->fast) return fastRows(d, rows, count);
#endif
  // The cast fits because this point is reached in wide builds alone, where JSAMPLE is two bytes.
  return (int32_t)jpeg_read_scanlines(&d->cinfo, reinterpret_cast<JSAMPARRAY>(rows), (JDIMENSION)count);
}

// ---- compression ----

void *NewCompress(KVTjpegInstance *) {
  Enc *e = static_cast<Enc *>(std::calloc(1, sizeof(Enc)));
  if (e) e->cinfo.client_data = e;
  return e;
}
void FreeCompress(KVTjpegInstance *, void *h) { std::free(h); }
// As on the decoding side, the manager must be set before CreateCompress and stay valid as long as
// the handle is in use.
void SetCompressErrorManager(KVTjpegInstance *, void *h, void *mgr) {
  enc(h)->cinfo.err = static_cast<jpeg_error_mgr *>(mgr);
}
void CreateCompress(KVTjpegInstance *, void *h) {
  Enc *e = enc(h);
  e->cinfo.client_data = e;
  jpeg_create_compress(&e->cinfo);
  e->cinfo.client_data = e;
  e->created = true;
}
void DestroyCompress(KVTjpegInstance *, void *h) {
  Enc *e = enc(h);
  if (e->created) jpeg_destroy_compress(&e->cinfo);
  e->created = false;
}
// Call after CreateCompress, which clears cinfo.dest. The buffer pointers are not set here;
// dstInit does that when StartCompress runs.
void SetDestinationStream(KVTjpegInstance *, void *h, BAstream *stream) {
  Enc *e = enc(h);
  e->stream = stream;
  e->dst.init_destination = dstInit;
  e->dst.empty_output_buffer = dstEmpty;
  e->dst.term_destination = dstTerm;
  e->cinfo.dest = &e->dst;
}
// A negative size becomes 0 and does not wrap to a huge unsigned value; jpeg_start_compress then
// rejects the empty image.
void SetImageWidth(KVTjpegInstance *, void *h, int32_t v) { enc(h)->cinfo.image_width = (JDIMENSION)(v < 0 ? 0 : v); }
void SetImageHeight(KVTjpegInstance *, void *h, int32_t v) { enc(h)->cinfo.image_height = (JDIMENSION)(v < 0 ? 0 : v); }
void SetInputComponents(KVTjpegInstance *, void *h, int32_t v) { enc(h)->cinfo.input_components = v; }
void SetInColorSpace(KVTjpegInstance *, void *h, int32_t code) {
  // Codes outside 1 to 4 stay JCS_UNKNOWN, which the library compresses without colour conversion.
  J_COLOR_SPACE cs = JCS_UNKNOWN;
  switch (code) {
    case 1: cs = JCS_GRAYSCALE; break;
    case 2: cs = JCS_RGB; break;
    case 3: cs = JCS_YCbCr; break;
    case 4: cs = JCS_CMYK; break;
    default: break;
  }
  enc(h)->cinfo.in_color_space = cs;
}
void SetDataPrecision(KVTjpegInstance *, void *h, int32_t bits) { enc(h)->cinfo.data_precision = bits; }
// Needs SetInColorSpace first, since the defaults depend on the input space. It also resets the
// coding parameters, so SetQuality and SetSimpleLossless come after it.
void SetDefaults(KVTjpegInstance *, void *h) { jpeg_set_defaults(&enc(h)->cinfo); }
void SetQuality(KVTjpegInstance *, void *h, int32_t quality, int32_t forceBaseline) {
  // A true forceBaseline limits quantisation entries to 255, which baseline decoders need at low
  // quality.
  jpeg_set_quality(&enc(h)->cinfo, quality, forceBaseline ? TRUE : FALSE);
}
#if KVT_LOSSLESS
void SetSimpleLossless(KVTjpegInstance *, void *h, int32_t predictor, int32_t pointTransform) {
  Enc *e = enc(h);
  // After SetDefaults, RGB input would be stored as YCbCr; the second call below sets it back to
  // RGB.
  jpeg_simple_lossless(&e->cinfo, predictor, pointTransform);
  // A colour transform would lose the exactness lossless promises.
  jpeg_set_colorspace(&e->cinfo, e->cinfo.in_color_space);
}
#endif
void StartCompress(KVTjpegInstance *, void *h, int32_t writeAll) {
  // A true writeAll marks every table for output, giving a stream that decodes on its own.
  jpeg_start_compress(&enc(h)->cinfo, writeAll ? TRUE : FALSE);
}
// Flushes the last partial buffer through dstTerm, and raises an error if fewer rows than the
// image height were written.
void FinishCompress(KVTjpegInstance *, void *h) { jpeg_finish_compress(&enc(h)->cinfo); }
int32_t GetNextScanline(KVTjpegInstance *, void *h) { return (int32_t)enc(h)->cinfo.next_scanline; }
int32_t WriteScanlines(KVTjpegInstance *, void *h, uint8_t **rows, int32_t count) {
  Enc *e = enc(h);
  if (kWide || count < 0) ERREXIT(&e->cinfo, JERR_NOTIMPL);
  return (int32_t)jpeg_write_scanlines(&e->cinfo, reinterpret_cast<JSAMPARRAY>(rows), (JDIMENSION)count);
}
int32_t WriteScanlinesWide(KVTjpegInstance *, void *h, uint16_t **rows, int32_t count) {
  Enc *e = enc(h);
  if (!kWide || count < 0) ERREXIT(&e->cinfo, JERR_NOTIMPL);
  return (int32_t)jpeg_write_scanlines(&e->cinfo, reinterpret_cast<JSAMPARRAY>(rows), (JDIMENSION)count);
}

KVTjpegInstance *makeInstance() {
  static Ops ops;
  // Entries not assigned below stay null, so a caller can tell an absent function from a present
  // one.
  std::memset(&ops, 0, sizeof ops);
  ops.NewCompress = NewCompress;
  ops.FreeCompress = FreeCompress;
  ops.SetCompressErrorManager = SetCompressErrorManager;
  ops.SetImageWidth = SetImageWidth;
  ops.SetImageHeight = SetImageHeight;
  ops.SetInputComponents = SetInputComponents;
  ops.SetInColorSpace = SetInColorSpace;
  ops.SetDataPrecision = SetDataPrecision;
#if KVT_LOSSLESS
  ops.SetSimpleLossless = SetSimpleLossless;
#endif
  ops.GetNextScanline = GetNextScanline;
  ops.NewDecompress = NewDecompress;
  ops.FreeDecompress = FreeDecompress;
  ops.SetDecompressErrorManager = SetDecompressErrorManager;
  ops.SetColorTransform = SetColorTransform;
  ops.SetDecompressOption = SetDecompressOption;
  ops.GetErrorManager = GetErrorManager;
  ops.GetOutputWidth = GetOutputWidth;
  ops.GetOutputHeight = GetOutputHeight;
  ops.GetColorComponents = GetColorComponents;
  ops.GetOutputComponents = GetOutputComponents;
  ops.GetOutputScanline = GetOutputScanline;
  ops.SetErrorExit = SetErrorExit;
  ops.InitStdError = InitStdError;
  ops.CreateDecompress = CreateDecompress;
  ops.DestroyDecompress = DestroyDecompress;
  ops.StartDecompress = StartDecompress;
  ops.FinishDecompress = FinishDecompress;
  ops.ReadHeader = ReadHeader;
  ops.ReadScanlines = ReadScanlines;
  ops.ReadScanlinesWide = ReadScanlinesWide;
  ops.SetSourceStream = SetSourceStream;
  ops.SetDestinationStream = SetDestinationStream;
  ops.CreateCompress = CreateCompress;
  ops.DestroyCompress = DestroyCompress;
  ops.StartCompress = StartCompress;
  ops.FinishCompress = FinishCompress;
  ops.WriteScanlines = WriteScanlines;
  ops.WriteScanlinesWide = WriteScanlinesWide;
  ops.SetDefaults = SetDefaults;
  ops.SetQuality = SetQuality;
  // Both the instance and its table are static, so the caller must not free them and the pointer
  // stays good while the library is loaded.
  static KVTjpegInstance instance = {&ops};
  return &instance;
}

}  // namespace

// C linkage keeps the entry name unmangled for a lookup at run time, and default visibility
// exports it even when the build hides other symbols.
#define KVT_EXPORT extern "C" __attribute__((visibility("default")))

// Created once; a function-local static is initialised thread-safely.
KVT_EXPORT KVTjpegInstance *KVT_LIB_ENTRY(void) {
  static KVTjpegInstance *instance = makeInstance();
  return instance;
}
