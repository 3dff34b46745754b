// The image-file reader: the pixel layout of one stored image, and its frames
// read one at a time into a buffer the caller owns, arranged for display.
//
// Out of memory: frame, palette and overlay buffers are checked allocations
// reported as IF_ERR_* statuses (the codecs' as CODEC_ERR_MEMORY). Working
// buffers in standard containers are guarded where they are sized from the
// file: IFreadMultiFrames, the overlay reader and the RLE and bitmap codecs
// catch std::bad_alloc and report IF_ERR_EXCEPTION or a CODEC_ERR_* status.
// Small fixed containers are not checked: their failure ends the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Ob_db/Db/DBrecords.h"
#include "base/BAstream.h"
#include "dicom/DCODfragments.h"

struct IFframeSet;

// Reader statuses.
enum : int32_t {
  IF_ERR_ITEM = -1,
  IF_ERR_COLOR_MEMORY = -55012,
  IF_ERR_READ = -55013,
  IF_ERR_FRAME_INDEX = -55014,
  IF_ERR_UNPACK_MEMORY = -55017,
  IF_ERR_PALETTE_INFO = -55025,
  IF_ERR_PALETTE_CONVERT = -55033,
  IF_ERR_OPEN = -55036,
  IF_ERR_EXCEPTION = -55041,
  IF_ERR_SYNTAX = -55042,       // a transfer syntax the reader does not decode
  IF_ERR_LAYOUT = -55043,       // pixel module fields the reader cannot hand out
  IF_ERR_OTHER_IMAGE = -55044,  // the file holds another image than its record names
  IF_ERR_NOT_IMAGE = -55045,    // the file holds an object of a class that is no image
};

// Statuses of the palette table reads (IFreadPaletteData); the first frame
// read reports them as IF_ERR_PALETTE_INFO or IF_ERR_EXCEPTION.
enum : int32_t {
  IF_PALETTE_ERR_SEGMENTS = 4,  // an exception while expanding segments
  IF_PALETTE_ERR_TABLE = 6,     // a table cannot be read or expanded to its size
  IF_PALETTE_ERR_MEMORY = 7,
};

// Compression codes of a stored image (IMAGEINFO::compression), from its
// transfer syntax.
enum {
  IF_COMPRESSION_UNDECODED = -1,  // refused: JPEG-LS, JPEG 2000, deflate, MPEG, unknown UIDs
  IF_COMPRESSION_NONE = 0,        // native (also an image without a syntax)
  // JPEG processes 1 to 17 (syntaxes 1.2.840.10008.1.2.4.50 to .66, except
  // the lossless .57 and .58): the syntax's last number minus 47.
  IF_COMPRESSION_JPEG_FIRST = 3,
  IF_COMPRESSION_JPEG_LAST = 19,
  IF_COMPRESSION_LOSSLESS = 20,  // lossless JPEG (.57, .58, .70)
  IF_COMPRESSION_RLE = 21,
  IF_COMPRESSION_LOSSLESS16 = 22,  // the private 16-bit lossless syntax: not read
};

// File formats of a stored image (IMAGEINFO::fileFormat), from the message
// type of its import information.
enum {
  IF_FORMAT_ACR_NEMA = 1,
  IF_FORMAT_DICOM = 2,
  IF_FORMAT_INTERFILE = 3,
  IF_FORMAT_HITACHI = 4,
  IF_FORMAT_J_MOVIE = 5,
  IF_FORMAT_HPTIFF = 6,
  IF_FORMAT_PINNACLE = 8,
  IF_FORMAT_ATLTIFF = 11,
  IF_FORMAT_UNKNOWN = 10000,
};

// Palette colour descriptor. The caller allocates the three tables at the
// entry count and entry type (1 byte per entry for 'C'/'c', 2 for 'S'/'s').
struct IFpaletteInfo {
  int32_t byteOrder;            // 1 big-endian file
  int32_t pixelRepresentation;  // non-zero: signed
  int32_t entries;              // 0: no palette
  void *red, *green, *blue;
  int32_t redOffset, redLength, greenOffset, greenLength, blueOffset, blueLength;
  int32_t segmented;
  char entryType;
  int32_t firstMapped;  // pixel value of entry 0
};

// What a file was when its header was read, from the descriptor read: the
// change time moves at every write and no caller can set it back, so a file
// replaced in place with its modification time put back differs.
struct IFfileStamp {
  uint64_t device, inode;
  int64_t size, modifiedNs, changedNs;
  bool operator==(const IFfileStamp &) const = default;
};

struct IMAGEINFO {
  std::atomic<int32_t> refCount;
  int32_t closed;
  int32_t bigEndian;
  void *frameBuffer;
  int32_t pixelDataOffset;
  int32_t frameSize;
  int32_t rows, columns;
  int32_t bitsAllocated, bitsStored, samplesPerPixel, planarConfiguration, highBit,
      pixelRepresentation;
  char photometric[20];
  int32_t resBitsAllocated, resBitsStored, resSamplesPerPixel, resPlanarConfiguration, resHighBit,
      resPixelRepresentation;
  char resPhotometric[18];
  char resElementType;
  int32_t minimum, maximum;
  int32_t computeMinMax;
  int32_t numberOfFrames;
  int32_t currentFrame;
  BAstream *stream;
  int32_t compression;         // IF_COMPRESSION_*
  int32_t fileFormat;          // IF_FORMAT_*
  DCODframeGroups *fragments;  // encapsulated data: the fragments of each frame
  int16_t sourceId;
  char path[302];
  IFpaletteInfo palette;
  imageOB *image;
  IFframeSet *overlays;
  // Recorded length of the pixel data value: every read stays inside it.
  int32_t pixelDataLength;
  // Bytes between the starts of two native frames.
  int64_t frameStride;
  // Native data held as 16-bit words in a big-endian file (wider samples,
  // or OW): byte-swapped in pairs counted from the value's first byte.
  int32_t swapWords;
  // The file whose header the record's layout came from, as its descriptor
  // gave it then: every later open for the pixels must find that file.
  IFfileStamp headerStamp;
  bool headerStamped;
  // Reads of one record are serialised.
  std::mutex lock;
};

// What keeps a stored image's pixels from being read, judged from its
// record: the fault, IF_LAYOUT_SOUND for none.
enum IFlayoutFault : int32_t {
  IF_LAYOUT_SOUND = 0,
  IF_LAYOUT_NO_PIXEL_DATA,  // none, or the file ends before the value does
  IF_LAYOUT_NO_SIZE,        // no rows or no columns
  IF_LAYOUT_BITS,           // BitsAllocated, BitsStored or HighBit not usable
  IF_LAYOUT_SAMPLES,        // SamplesPerPixel not usable
  IF_LAYOUT_TOO_LARGE,      // a frame too large to hold
  IF_LAYOUT_FRAMES,         // no frames
  IF_LAYOUT_SYNTAX,         // a transfer syntax the reader does not decode
};
struct IFlayout {
  int32_t fault;
  int32_t compression;  // IF_COMPRESSION_* of the file's transfer syntax
  int32_t samplesPerPixel;
  int64_t frameSize;    // bytes of one frame as the reader hands it out
  int64_t frameStride;  // bytes between two native frames
  // Native pixel data shorter than its frames: the frames past it are read
  // as far as they go (a frame mostly missing fails to read).
  int32_t shortData;
};
// The layout of a file's image record (not of a series-level one).
IFlayout IFcheckImageLayout(const imageOB *image);
// The record was just filled from the file at path, read through stream:
// IFInitIMAGEINFO does not read that file's header again while the file
// (as stream's descriptor tells it) and the record's layout stay as they
// are now. Nothing is noted for a stream without a local descriptor.
void IFnoteFileHeader(const imageOB *image, const char *path, BAstream *stream);
// What is noted for path, against the file open as fd (fd < 0: the file at
// path now) and the record's layout: nothing, this very file and layout, the
// same file changed since (or the layout), or another file under the name.
enum IFnoted : int32_t { IF_NOTED_NONE, IF_NOTED_SAME, IF_NOTED_CHANGED, IF_NOTED_OTHER_FILE };
IFnoted IFfindNotedHeader(const imageOB *image, const char *path, int fd);
// A read of the file at path began, through stream (null: the file could not
// be opened): the file as it was is kept until IFforgetFileRead, whatever
// the bound on noted headers, so that a refused file is read again only
// once it changes (IFfileChangedSinceNoted). Nothing is kept for a stream
// without a local descriptor.
void IFnoteFileRead(const char *path, BAstream *stream);
// The image of the file at path was read: what its read found is no longer kept.
void IFforgetFileRead(const char *path);
// Whether the file at path (opened as the record's file) is another file
// than, or the same file changed since, the one its last read began on;
// false when the file cannot be opened. A file that opens with nothing kept
// for it counts as changed: its read could not open it (gone, and put back
// since) or had no local descriptor to tell a change by.
bool IFfileChangedSinceNoted(const imageOB *image, const char *path);

// Null when the image cannot be read; *status (when given) then says why:
// IF_ERR_SYNTAX, IF_ERR_LAYOUT, IF_ERR_OTHER_IMAGE, IF_ERR_PALETTE_INFO, or IF_ERR_EXCEPTION
// (arguments or memory); for a file whose own header gives no image,
// IF_ERR_NOT_IMAGE or IF_ERR_READ. 0 with a record.
IMAGEINFO *IFInitIMAGEINFO(imageOB *image, const char *path, int32_t *status = nullptr);
int32_t IFreadMultiFrames(IMAGEINFO *info, int32_t frame, void *buffer);
void IFcloseIMAGEINFO(IMAGEINFO *info);
void IFfreeIMAGEINFO(IMAGEINFO *info);
int32_t IFisSeriesLevelImage(imageOB *image);
int32_t IFreadOverlayBits(IMAGEINFO *info);
// Steps of a read: the compression code of a transfer syntax UID
// (IF_COMPRESSION_NONE for the native syntaxes and for none, null or empty;
// IF_COMPRESSION_UNDECODED for every syntax the reader does not decode), and
// the arrangement of the frame in the buffer.
int32_t IFcompressionFromSyntax(const char *uid);
int32_t IFarangeCurFrame(IMAGEINFO *info);

// Palette steps.
int32_t IFGetImageLutInformation(IMAGEINFO *info, imageOB *image);
int32_t IFreadPaletteData(BAstream *stream, IFpaletteInfo *palette);
int32_t IFreadSegmentedPalette(BAstream *stream, IFpaletteInfo *palette);
// The output must hold 65536 entries; nothing is written past them. Segment
// words are 16 or 8 bits (the table's bits per entry): with 8-bit words
// (one per element of words) an indirect segment's byte offset takes four of
// them, least significant first.
int32_t IFexpandSegmentedLut(const uint16_t *words, uint16_t *output, int32_t wordCount,
                             int32_t wordBits = 16);
int32_t IFconvert16bLutImageToRGBImage(IMAGEINFO *info);
int32_t IFconvert8bLutImageToRGBImage(IMAGEINFO *info);
