// The image-file reader: frames of a stored image read from its file
// (native or encapsulated pixel data), decoded and arranged for display.
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Ob_db/Db/BAsourceStream.h"
#include "Ob_db/Db/DBalloc.h"
#include "base/BAnetFile.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODframes.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "imagefile/CodecImage.h"
#include "imagefile/CodecJpeg.h"
#include "imagefile/CodecRle.h"
#include "imagefile/IFimageInfo.h"
#include "imagefile/IFmediumFile.h"
#include "imagefile/IFoverlay.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"

namespace {

int32_t fileFormat(const char *type) {
  static const struct {
    const char *name;
    int32_t code;
  } kFormats[] = {{"INTERFILE", IF_FORMAT_INTERFILE}, {"ACR_NEMA", IF_FORMAT_ACR_NEMA},
                  {"DICOM", IF_FORMAT_DICOM},         {"HITACHI", IF_FORMAT_HITACHI},
                  {"HPTIFF", IF_FORMAT_HPTIFF},       {"PINNACLE", IF_FORMAT_PINNACLE},
                  {"J_MOVIE", IF_FORMAT_J_MOVIE},     {"ATLTIFF", IF_FORMAT_ATLTIFF}};
  for (const auto &f : kFormats)
    if (strcmp(type, f.name) == 0) return f.code;
  return IF_FORMAT_UNKNOWN;
}

bool noFragmentTable(int32_t format) {
  return format == IF_FORMAT_J_MOVIE || format == IF_FORMAT_HPTIFF || format == IF_FORMAT_ATLTIFF;
}

}  // namespace

int32_t IFcompressionFromSyntax(const char *uid) {
  static const char kPrefix[] = "1.2.840.10008.1.2";
  if (!uid || !uid[0]) return IF_COMPRESSION_NONE;
  if (strcmp(uid, "1.2.999.7.51.1.4.1") == 0) return IF_COMPRESSION_LOSSLESS16;
  if (strncmp(uid, kPrefix, sizeof kPrefix - 1) != 0) return IF_COMPRESSION_UNDECODED;
  const char *rest = uid + sizeof kPrefix - 1;
  if (!*rest || strcmp(rest, ".1") == 0 || strcmp(rest, ".2") == 0) return IF_COMPRESSION_NONE;
  if (strcmp(rest, ".5") == 0) return IF_COMPRESSION_RLE;
  if (strncmp(rest, ".4.", 3) != 0 || !isdigit((unsigned char)rest[3]))
    return IF_COMPRESSION_UNDECODED;
  char *end = nullptr;
  long v = strtol(rest + 3, &end, 10);
  if (!end || *end != 0) return IF_COMPRESSION_UNDECODED;
  if (v == 57 || v == 58 || v == 70) return IF_COMPRESSION_LOSSLESS;
  // JPEG-LS (.80, .81), JPEG 2000 (.90 to .93), MPEG and the rest fall out.
  const long jpeg = v - 47;
  if (jpeg >= IF_COMPRESSION_JPEG_FIRST && jpeg <= IF_COMPRESSION_JPEG_LAST) return (int32_t)jpeg;
  return IF_COMPRESSION_UNDECODED;
}

int32_t IFisSeriesLevelImage(imageOB *image) {
  if (!image) return 0;
  return strcmp(image->systemId, "SERIES") == 0 && strcmp(image->creationDate, "NULL") == 0;
}

namespace {

void copyText(char *dst, size_t cap, const char *src, size_t srcCap) {
  size_t n = strnlen(src, srcCap);
  if (n >= cap) n = cap - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

void readPixelFields(IMAGEINFO *info, imageOB *image) {
  info->pixelDataOffset = image->dataOffset;
  info->frameSize = image->dataLength;
  info->pixelDataLength = image->dataLength;
  info->rows = image->lines;
  info->columns = image->columns;
  info->bitsAllocated = image->bitsAllocated;
  info->bitsStored = image->bitsStored;
  info->samplesPerPixel = image->samplesPerPixel;
  info->planarConfiguration = image->planarConfiguration;
  info->highBit = image->highBit;
  info->pixelRepresentation = image->pixelRepresentation;
  copyText(info->photometric, sizeof info->photometric, image->photometricInterpretation,
           sizeof image->photometricInterpretation);
  info->minimum = image->minPixel;
  info->maximum = image->maxPixel;
  info->numberOfFrames = image->numberOfFrames;
}

// Result element type of the result layout; 0 for a refused combination.
char elementType(const IMAGEINFO *info, bool seriesLevel) {
  int32_t ba = info->resBitsAllocated, spp = info->resSamplesPerPixel;
  bool sgn = info->resPixelRepresentation != 0;
  if (ba <= 8 && spp == 3) return 'L';
  if (ba <= 8 && spp == 1) return sgn ? 'c' : 'C';
  if (ba > 8 && spp == 1) {
    if (!sgn) return 'S';
    if (ba <= 16 || seriesLevel) return 's';
  }
  return 0;
}

void addChainReferences(imageOB *image) {
  DBaddReference(image);
  seriesOB *series = image->series;
  if (!series) return;
  DBaddReference(series);
  studyOB *study = series->study;
  if (!study) return;
  DBaddReference(study);
  if (study->patient) DBaddReference(study->patient);
}

void releaseChain(IMAGEINFO *info) {
  if (!info->image) return;
  OBimageChainFree(info->image);
  info->image = nullptr;
}

void freeFragments(IMAGEINFO *info) {
  if (info->fragments) DCODfreeFrameGroups(info->fragments);
  std::free(info->fragments);
  info->fragments = nullptr;
}

void closeFile(IMAGEINFO *info) {
  freeFragments(info);
  if (info->stream) {
    info->stream->close(info->stream);
    info->stream = nullptr;
  }
}

int64_t pixelEnd(const IMAGEINFO *info) {
  return (int64_t)info->pixelDataOffset + info->pixelDataLength;
}

// Releases a record chain the file's own import made.
void releaseScratch(DBobject *record) {
  if (record && record->objectType == DB_Image)
    OBimageChainFree(static_cast<imageOB *>(record));
  else if (record)
    OBobjectFree(record);
}

const char *refusalText(int32_t why) {
  switch (why) {
    case IF_ERR_NOT_IMAGE:
      return "the file holds no image (an object of another class)";
    case IF_ERR_READ:
      return "the file's header cannot be read";
    default:
      return "the file cannot be read";
  }
}

// Why a decoded header gave no image record.
int32_t refusalOf(DCdata *data) {
  if (!data) return IF_ERR_READ;
  DCelement *e = DCODfindElement(data, nullptr, DCM_MediaStorageSOPClassUID, 1);
  if (!e) e = DCODfindElement(data, nullptr, DCM_SOPClassUID, 1);
  const char *sopClass = e ? DCODgetElementText(e) : nullptr;
  if (!sopClass || !*sopClass) return IF_ERR_READ;
  return DCODisImageStorageClass(sopClass) ? 0 : IF_ERR_NOT_IMAGE;
}

// The record chain of the file's own header; null when it holds no image
// that can be read, *why then saying so: IF_ERR_NOT_IMAGE (an object of
// another class), IF_ERR_READ (no dataset or no class decodes), or 0 for an
// image whose data is damaged (the frame reader tells that itself). The
// caller keeps and closes the file.
imageOB *importOwnHeader(BAstream *file, int32_t *why) {
  *why = IF_ERR_EXCEPTION;
  BAstream *s = BAstreamNewBufferedDefault(file);
  if (!s) return nullptr;
  DCODconfig *config = nullptr;
  DCODheader *header = nullptr;
  DBobject *record = nullptr;
  DCODnewConfig(&config, DCOD_CFG_STREAM, s, DCOD_CFG_END);
  DCODnewHeader(&header, DCOD_HDR_END);
  int result = OB_IMPORT_FAILED;
  if (config && header) {
    try {
      result = DCODimportFile(config, header, &record);
    } catch (...) {
      result = OB_IMPORT_FAILED;
    }
  }
  const bool imported = (result == OB_IMPORT_OK || result == OB_IMPORT_PARTIAL) && record &&
                        record->objectType == DB_Image;
  if (!imported) *why = refusalOf(config ? config->data : nullptr);
  DCODdeleteConfig(&config);
  DCODdeleteHeader(&header);
  s->close(s);
  if (!imported) {
    releaseScratch(record);
    return nullptr;
  }
  return static_cast<imageOB *>(record);
}

bool sameText(const char *a, size_t aCap, const char *b, size_t bCap) {
  const size_t n = strnlen(a, aCap), m = strnlen(b, bCap);
  return n == m && memcmp(a, b, n) == 0;
}

// The fields of a record that its file's header decides: where the pixels
// are, how they are laid out, the syntax, and whose they are.
struct FileLayout {
  int32_t dataOffset, dataLength, lines, columns, bitsAllocated, bitsStored, highBit;
  int32_t pixelRepresentation, samplesPerPixel, planarConfiguration, numberOfFrames;
  std::string photometric, syntax, byteOrdering, instanceUid;
  bool operator==(const FileLayout &) const = default;
};

std::string fieldText(const char *text, size_t cap) {
  return std::string(text, strnlen(text, cap));
}

FileLayout layoutOf(const imageOB *r) {
  FileLayout l{r->dataOffset,
               r->dataLength,
               r->lines,
               r->columns,
               r->bitsAllocated,
               r->bitsStored,
               r->highBit,
               r->pixelRepresentation,
               r->samplesPerPixel,
               r->planarConfiguration,
               r->numberOfFrames,
               {},
               {},
               {},
               {}};
  l.photometric = fieldText(r->photometricInterpretation, sizeof r->photometricInterpretation);
  if (const importInfoOB *ii = r->importInfo) {
    l.syntax = fieldText(ii->transferSyntax, sizeof ii->transferSyntax);
    l.byteOrdering = fieldText(ii->byteOrdering, sizeof ii->byteOrdering);
  }
  l.instanceUid = fieldText(r->instanceUid, sizeof r->instanceUid);
  return l;
}

IFfileStamp stampOfStat(const struct stat &st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
          int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

bool stampOf(int fd, IFfileStamp *out) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  *out = stampOfStat(st);
  return true;
}

// The stamp of what the record's path names, a link as itself: false for
// anything but a regular file.
bool stampOfName(const imageOB *image, const char *path, IFfileStamp *out) {
  struct stat st;
  if (!IFstatRecordName(image, path, &st) || !S_ISREG(st.st_mode)) return false;
  *out = stampOfStat(st);
  return true;
}

// The stamp of the local file a stream reads, as it was at its open; false
// for anything else. A header noted with it after the read is noted as the
// file was before: a file changed during the read is read again.
bool streamStamp(BAstream *s, IFfileStamp *out) {
  BAstream *inner =
      s && s->kindTag == BA_STREAM_DBFILE ? reinterpret_cast<BAsourceStream *>(s)->inner : s;
  const NETFILE *f = inner ? BAstreamGetNetFile(inner) : nullptr;
  if (!f || f->fileKind != NET_LOCAL_FILE) return false;
  if (!f->statusTaken) return stampOf(f->fd, out);
  *out = stampOfStat(f->status);
  return true;
}

// Headers read lately, by path: a record just filled from its file (the
// study list reads it when a series opens) is not read again here. Bounded:
// the oldest half goes when it is full.
struct NotedHeader {
  IFfileStamp stamp;
  FileLayout layout;
  uint64_t order;
};
constexpr size_t kNotedHeadersMax = 1 << 13;  // a few MB at most
std::mutex gNotedLock;
std::unordered_map<std::string, NotedHeader> *gNoted =
    new std::unordered_map<std::string, NotedHeader>;
uint64_t gNotedOrder = 0;
// The file as each read found it at its start, by path, apart from the
// headers above: their bound must not drop what a refused file was, or
// every reopen past the bound reads it again. An entry goes when its image
// is read (IFforgetFileRead), so what stays is bounded by the files that
// failed, each once, and the reads under way.
std::unordered_map<std::string, IFfileStamp> *gReadsBegun =
    new std::unordered_map<std::string, IFfileStamp>;

void noteHeader(const std::string &path, const IFfileStamp &stamp, const FileLayout &layout) {
  std::lock_guard<std::mutex> g(gNotedLock);
  if (gNoted->size() >= kNotedHeadersMax && !gNoted->count(path)) {
    const uint64_t cut = gNotedOrder - kNotedHeadersMax / 2;
    for (auto it = gNoted->begin(); it != gNoted->end();)
      it = it->second.order < cut ? gNoted->erase(it) : std::next(it);
  }
  (*gNoted)[path] = {stamp, layout, ++gNotedOrder};
}

// The stamp noted for path with this layout; false when none is.
bool notedStamp(const std::string &path, const FileLayout &layout, IFfileStamp *stamp) {
  std::lock_guard<std::mutex> g(gNotedLock);
  const auto it = gNoted->find(path);
  if (it == gNoted->end() || !(it->second.layout == layout)) return false;
  *stamp = it->second.stamp;
  return true;
}

IFnoted headerNoted(const std::string &path, const IFfileStamp &stamp, const FileLayout &layout) {
  std::lock_guard<std::mutex> g(gNotedLock);
  const auto it = gNoted->find(path);
  if (it == gNoted->end()) return IF_NOTED_NONE;
  const IFfileStamp &was = it->second.stamp;
  if (was.device != stamp.device || was.inode != stamp.inode) return IF_NOTED_OTHER_FILE;
  return was == stamp && it->second.layout == layout ? IF_NOTED_SAME : IF_NOTED_CHANGED;
}

// The file's own header decides every pixel-layout field: a record made of
// another file (a stale database row, a DICOMDIR record whose file was
// replaced) would decode the wrong bytes. The record is corrected before
// anyone sizes a buffer from it, and a difference in size reported. A file
// whose header gives no image is refused for its own reason, never decoded
// by the record's layout. 0, or the status refusing the file:
// IF_ERR_OTHER_IMAGE when it holds another image than the record names.
int32_t takeFileLayout(IMAGEINFO *info, imageOB *image) {
  if (info->fileFormat != IF_FORMAT_DICOM && info->fileFormat != IF_FORMAT_ACR_NEMA) return 0;
  // Noted for this path with the record's layout as it is, and the file
  // under the name (its last step not followed) is the very one noted,
  // unchanged: the record's layout stands without opening the file again.
  // The frame reader's open checks the stamp once more before any pixel is
  // used; anything else (nothing noted, a link, another file, a change,
  // nothing there) takes the checks below, as before.
  const FileLayout layout = layoutOf(image);
  IFfileStamp noted{}, named{};
  if (notedStamp(info->path, layout, &noted) && stampOfName(image, info->path, &named) &&
      named == noted) {
    info->headerStamp = named;
    info->headerStamped = true;
    return 0;
  }
  // This runs on the caller's thread: a local path that is no regular file
  // (a FIFO would block the open) is left to the frame reader. An open
  // beneath a medium refuses one itself without waiting: no look by name
  // first, one path walk per image fewer.
  struct stat st;
  if (!IFopensBeneathMedium(image) && stat(info->path, &st) == 0 && !S_ISREG(st.st_mode)) return 0;
  // A file that cannot be opened is the frame reader's to tell.
  BAstream *file = IFopenRecordStream(image, info->path);
  if (!file) return 0;
  // The header is judged on the descriptor read: a name checked apart from
  // its open may be another file by the open.
  IFfileStamp stamp{};
  const bool stamped = streamStamp(file, &stamp);
  const IFnoted found = stamped ? headerNoted(info->path, stamp, layout) : IF_NOTED_NONE;
  if (found == IF_NOTED_OTHER_FILE) {
    // The record was checked against the file read then; another file now
    // bears its name and goes unread until the record is read again.
    fprintf(stderr, "IFInitIMAGEINFO: another file has taken the place of the one read: %s\n",
            info->path);
    file->close(file);
    return IF_ERR_OTHER_IMAGE;
  }
  info->headerStamp = stamp;
  info->headerStamped = stamped;
  // Read just now into this very record, and unchanged since.
  if (found == IF_NOTED_SAME) {
    file->close(file);
    return 0;
  }
  int32_t why = 0;
  imageOB *own = importOwnHeader(file, &why);
  file->close(file);
  // An old ACR-NEMA file names no class: its record's layout is all there is.
  if (!own && why == IF_ERR_READ && info->fileFormat == IF_FORMAT_ACR_NEMA) why = 0;
  if (!own) {
    if (why) fprintf(stderr, "IFInitIMAGEINFO: %s: %s\n", refusalText(why), info->path);
    return why;
  }
  const bool other = own->instanceUid[0] && image->instanceUid[0] &&
                     !sameText(own->instanceUid, sizeof own->instanceUid, image->instanceUid,
                               sizeof image->instanceUid);
  if (other) {
    fprintf(stderr,
            "IFInitIMAGEINFO: the image record names instance %.*s; the file holds %.*s: %s\n",
            (int)sizeof image->instanceUid, image->instanceUid, (int)sizeof own->instanceUid,
            own->instanceUid, info->path);
    releaseScratch(own);
    return IF_ERR_OTHER_IMAGE;
  }
  if (own->lines != image->lines || own->columns != image->columns)
    fprintf(stderr,
            "IFInitIMAGEINFO: the image record says %d rows, %d columns; the file %d, %d: %s\n",
            image->lines, image->columns, own->lines, own->columns, info->path);
  image->dataOffset = own->dataOffset;
  image->dataLength = own->dataLength;
  image->lines = own->lines;
  image->columns = own->columns;
  image->bitsAllocated = own->bitsAllocated;
  image->bitsStored = own->bitsStored;
  image->highBit = own->highBit;
  image->pixelRepresentation = own->pixelRepresentation;
  image->samplesPerPixel = own->samplesPerPixel;
  image->planarConfiguration = own->planarConfiguration;
  image->numberOfFrames = own->numberOfFrames;
  memcpy(image->photometricInterpretation, own->photometricInterpretation,
         sizeof image->photometricInterpretation);
  if (image->importInfo && own->importInfo) {
    importInfoOB *to = image->importInfo;
    const importInfoOB *from = own->importInfo;
    memcpy(to->transferSyntax, from->transferSyntax, sizeof to->transferSyntax);
    memcpy(to->byteOrdering, from->byteOrdering, sizeof to->byteOrdering);
  }
  releaseScratch(own);
  if (stamped) noteHeader(info->path, stamp, layoutOf(image));
  return 0;
}

}  // namespace

void IFnoteFileHeader(const imageOB *image, const char *path, BAstream *stream) {
  IFfileStamp stamp;
  if (!image || !path || !streamStamp(stream, &stamp)) return;
  noteHeader(path, stamp, layoutOf(image));
}

void IFnoteFileRead(const char *path, BAstream *stream) {
  if (!path) return;
  IFfileStamp stamp;
  const bool stamped = streamStamp(stream, &stamp);
  {
    std::lock_guard<std::mutex> g(gNotedLock);
    if (stamped)
      (*gReadsBegun)[path] = stamp;
    else
      gReadsBegun->erase(path);
  }
  if (stamped) noteHeader(path, stamp, FileLayout{});
}

void IFforgetFileRead(const char *path) {
  if (!path) return;
  std::lock_guard<std::mutex> g(gNotedLock);
  gReadsBegun->erase(path);
}

bool IFfileChangedSinceNoted(const imageOB *image, const char *path) {
  if (!image || !path) return false;
  IFfileStamp stamp;
  const int fd = IFopenRecordFile(image, path);
  const bool got = stampOf(fd, &stamp);
  if (fd >= 0) close(fd);
  if (!got) return false;
  std::lock_guard<std::mutex> g(gNotedLock);
  const auto it = gReadsBegun->find(path);
  return it == gReadsBegun->end() || !(it->second == stamp);
}

IFnoted IFfindNotedHeader(const imageOB *image, const char *path, int fd) {
  if (!image || !path) return IF_NOTED_NONE;
  IFfileStamp stamp;
  const int own = fd >= 0 ? -1 : IFopenRecordFile(image, path);
  const bool got = stampOf(fd >= 0 ? fd : own, &stamp);
  if (own >= 0) close(own);
  // A file gone or unreadable is what the next read tells.
  if (!got) return IF_NOTED_NONE;
  return headerNoted(path, stamp, layoutOf(image));
}

IFlayout IFcheckImageLayout(const imageOB *image) {
  IFlayout l{};
  l.compression = IF_COMPRESSION_NONE;
  if (const importInfoOB *ii = image->importInfo) {
    char syntax[sizeof ii->transferSyntax + 1];
    copyText(syntax, sizeof syntax, ii->transferSyntax, sizeof ii->transferSyntax);
    l.compression = IFcompressionFromSyntax(syntax);
  }
  auto fault = [&](int32_t f) {
    l.fault = f;
    return l;
  };
  // Compressed bytes are never handed out as pixels.
  if (l.compression == IF_COMPRESSION_UNDECODED || l.compression == IF_COMPRESSION_LOSSLESS16)
    return fault(IF_LAYOUT_SYNTAX);
  // An image of no rows has no pixel data to miss: its size is what is wrong.
  if (image->lines <= 0 || image->columns <= 0) return fault(IF_LAYOUT_NO_SIZE);
  if (image->dataOffset < 0 || image->dataLength <= 0) return fault(IF_LAYOUT_NO_PIXEL_DATA);
  if (image->numberOfFrames <= 0) return fault(IF_LAYOUT_FRAMES);
  const int32_t ba = image->bitsAllocated, bs = image->bitsStored, hb = image->highBit;
  // Bits that do not fit their allocation are refused.
  if (ba <= 0 || bs <= 0 || ba > 32 || bs > ba || hb >= ba || hb < bs - 1)
    return fault(IF_LAYOUT_BITS);
  const int32_t spp = image->samplesPerPixel ? image->samplesPerPixel : 1;
  if (spp < 0 || spp > 4) return fault(IF_LAYOUT_SAMPLES);
  l.samplesPerPixel = spp;
  const bool ybr422 = strncmp(image->photometricInterpretation, "YBR_FULL_422",
                              sizeof image->photometricInterpretation) == 0 &&
                      l.compression == IF_COMPRESSION_NONE && spp == 3 && ba == 8;
  const int64_t pixels = (int64_t)image->lines * image->columns;
  // Native YBR_FULL_422 holds two bytes per pixel (Y Y Cb Cr per pair).
  l.frameStride = ybr422 ? pixels * 2 : (pixels * ba * spp + 7) / 8;
  int64_t frameSize = ybr422 ? pixels * 2 : (pixels * ba / 8) * spp;
  frameSize += frameSize & 1;
  if (frameSize <= 0 || pixels * 4 > INT32_MAX || frameSize > INT32_MAX)
    return fault(IF_LAYOUT_TOO_LARGE);
  l.frameSize = frameSize;
  l.shortData = l.compression == IF_COMPRESSION_NONE &&
                l.frameStride * image->numberOfFrames > image->dataLength;
  return l;
}

IMAGEINFO *IFInitIMAGEINFO(imageOB *image, const char *path, int32_t *status) {
  int32_t ignored;
  if (!status) status = &ignored;
  *status = IF_ERR_EXCEPTION;
  if (!image || !path || strlen(path) > 301) return nullptr;
  IMAGEINFO *info = new (std::nothrow) IMAGEINFO();
  if (!info) return nullptr;
  info->refCount = 1;
  strcpy(info->path, path);
  info->image = image;
  addChainReferences(image);
  auto fail = [&](int32_t why) {
    IFfreeIMAGEINFO(info);
    *status = why;
    return nullptr;
  };
  if (IFisSeriesLevelImage(image)) {
    readPixelFields(info, image);
    info->resBitsAllocated = info->bitsAllocated;
    info->resBitsStored = info->bitsStored;
    info->resSamplesPerPixel = info->samplesPerPixel ? info->samplesPerPixel : 1;
    info->resPlanarConfiguration = info->planarConfiguration;
    info->resHighBit = info->highBit;
    info->resPixelRepresentation = info->pixelRepresentation;
    info->resElementType = elementType(info, true);
    strcpy(info->resPhotometric, info->resElementType == 'L' ? "RGB" : "MONOCHROME2");
    info->fileFormat = IF_FORMAT_UNKNOWN;
    *status = 0;
    return info;
  }
  info->fileFormat = IF_FORMAT_UNKNOWN;
  if (const importInfoOB *ii = image->importInfo) {
    char type[sizeof ii->messageType + 1];
    copyText(type, sizeof type, ii->messageType, sizeof ii->messageType);
    info->fileFormat = fileFormat(type);
  }
  if (const int32_t refused = takeFileLayout(info, image)) return fail(refused);
  if (const importInfoOB *ii = image->importInfo) {
    info->bigEndian = strcmp(ii->byteOrdering, "BIG_ENDIAN") == 0;
    char syntax[sizeof ii->transferSyntax + 1];
    copyText(syntax, sizeof syntax, ii->transferSyntax, sizeof ii->transferSyntax);
    info->compression = IFcompressionFromSyntax(syntax);
    // Compressed bytes are never handed out as pixels.
    if (info->compression == IF_COMPRESSION_UNDECODED ||
        info->compression == IF_COMPRESSION_LOSSLESS16) {
      const char *name = DCODuidName(syntax);
      fprintf(stderr, "IFInitIMAGEINFO: transfer syntax %s (%s) is not decoded: %s\n", syntax,
              name ? name : "unknown", path);
      return fail(IF_ERR_SYNTAX);
    }
  }
  readPixelFields(info, image);
  info->sourceId = image->sourceId;
  if (!info->photometric[0]) strcpy(info->photometric, "MONOCHROME2");
  const IFlayout layout = IFcheckImageLayout(image);
  if (layout.fault != IF_LAYOUT_SOUND) return fail(IF_ERR_LAYOUT);
  info->frameSize = (int32_t)layout.frameSize;
  info->frameStride = layout.frameStride;
  info->computeMinMax = 1;
  info->samplesPerPixel = layout.samplesPerPixel;
  if (IFGetImageLutInformation(info, image) != 0) return fail(IF_ERR_PALETTE_INFO);
  bool palette = strcmp(info->photometric, "PALETTE COLOR") == 0;
  if (palette && (info->bitsAllocated == 8 || info->bitsAllocated == 16)) {
    info->resBitsAllocated = 8;
    info->resBitsStored = 8;
    info->resSamplesPerPixel = 3;
    info->resPlanarConfiguration = 0;
    info->resHighBit = 8;
    info->resPixelRepresentation = 0;
    strcpy(info->resPhotometric, "RGB");
  } else {
    info->resBitsAllocated = info->bitsAllocated;
    info->resBitsStored = info->bitsStored;
    info->resSamplesPerPixel = info->samplesPerPixel;
    info->resPlanarConfiguration = info->planarConfiguration;
    info->resHighBit = info->highBit;
    info->resPixelRepresentation = info->pixelRepresentation;
    copyText(info->resPhotometric, sizeof info->resPhotometric, info->photometric,
             sizeof info->photometric);
  }
  info->resElementType = elementType(info, false);
  if (!info->resElementType) return fail(IF_ERR_LAYOUT);
  for (overlayMultipleOB *ov = image->overlays; ov;
       ov = static_cast<overlayMultipleOB *>(ov->next)) {
    if (!info->overlays) info->overlays = IFframeSetNew();
    if (!info->overlays) continue;
    IFoverlayPlane *plane = IFframeSetAddPlane(info->overlays);
    if (!plane) continue;
    if (IFoverlayPlaneFill(plane, image, ov) != 0)
      IFoverlayPlaneRelease(IFframeSetRemoveLast(info->overlays));
  }
  *status = 0;
  return info;
}

void IFcloseIMAGEINFO(IMAGEINFO *info) {
  if (!info) return;
  std::lock_guard<std::mutex> g(info->lock);
  // A reopened file is released by every close.
  closeFile(info);
  info->closed = 1;
}

void IFfreeIMAGEINFO(IMAGEINFO *info) {
  if (!info) return;
  IFcloseIMAGEINFO(info);
  releaseChain(info);
  IFframeSetRelease(info->overlays);
  info->overlays = nullptr;
  delete info;
}

namespace {

// The frames' fragments, grouped once per opening of the file.
int32_t groupFragments(IMAGEINFO *info) {
  DCODframeGroups *g = static_cast<DCODframeGroups *>(std::calloc(1, sizeof(DCODframeGroups)));
  if (!g) return IF_ERR_READ;
  const int32_t boundary =
      info->compression == IF_COMPRESSION_RLE ? DCOD_BOUNDARY_RLE : DCOD_BOUNDARY_JPEG;
  const int32_t status = DCODgroupFragments(info->stream, info->pixelDataOffset, pixelEnd(info), 0,
                                            info->numberOfFrames, boundary, nullptr, 0, g);
  // Fragments found before a fault still give their frames.
  if (status != DCOD_OK && g->fragmentCount == 0) {
    DCODfreeFrameGroups(g);
    std::free(g);
    return status == DCOD_READERR ? IF_ERR_READ : IF_ERR_ITEM;
  }
  info->fragments = g;
  return 0;
}

// The frame's fragments one after another in a work block (*data); their
// byte count, 0 when none could be read.
int64_t gatherFragments(IMAGEINFO *info, int32_t n, uint8_t **data) {
  const DCODframeGroups *g = info->fragments;
  const int64_t bytes = DCODframeGroupBytes(g, n - 1);
  if (bytes <= 0 || bytes > INT32_MAX) return 0;
  // Not zero-filled: every byte used is read first.
  uint8_t *block = CodecWorkBlock(CODEC_WORK_FRAGMENTS, (size_t)bytes);
  if (!block) return 0;
  *data = block;
  BAstream *s = info->stream;
  int64_t done = 0;
  for (int32_t i = g->first[n - 1]; i < g->first[n]; ++i) {
    const DCODfragment &f = g->fragments[i];
    const size_t got = BAsourceStreamReadAt(s, f.position + 8, block + done, f.length);
    done += (int64_t)got;
    if (got < f.length) break;  // a cut file: decode what is there
  }
  return done;
}

}  // namespace

int32_t IFarangeCurFrame(IMAGEINFO *info);

namespace {

int32_t readJpegFrame(IMAGEINFO *info, int32_t n) {
  if (!info->frameBuffer) return IF_ERR_FRAME_INDEX;
  const DCODframeGroups *g = info->fragments;
  if (!g || n > g->frames || g->first[n - 1] >= g->first[n]) return IF_ERR_ITEM;
  uint8_t *data = nullptr;
  const int64_t size = gatherFragments(info, n, &data);
  if (size <= 0) return IF_ERR_ITEM;
  CodecImage img;
  CodecImageInit(&img);
  CodecImageDescriptor &d = img.source;
  d.width = info->columns;
  d.height = info->rows;
  d.byteOrder = BA_BYTE_ORDER_LITTLE;
  d.bitsAllocated = info->bitsAllocated;
  d.bitsStored = info->bitsStored;
  d.highBit = info->highBit;
  d.samplesPerPixel = info->samplesPerPixel;
  d.planarConfiguration = info->planarConfiguration;
  d.pixelRepresentation = info->pixelRepresentation;
  d.photometric = DCODphotometricCode(info->photometric);
  d.encoding = CODEC_ENCODING_COMPRESSED;
  d.plane = 0;
  // The JPEG drivers read a stream: the joined fragments are one in memory.
  FILE *memory = nullptr;
  BAstream *source = nullptr;
  if (info->compression == IF_COMPRESSION_RLE) {
    CodecImageSetMemory(&img.source, data, (int32_t)size, 0);
  } else {
    memory = fmemopen(data, (size_t)size, "rb");
    source = memory ? BAstreamFromFile(memory) : nullptr;
    if (!source) {
      if (memory) fclose(memory);
      CodecImageFree(&img);
      return IF_ERR_ITEM;
    }
    CodecImageSetStream(&img.source, source);
    img.source.memorySize = (int32_t)size;
  }
  int64_t outSize =
      (int64_t)(info->bitsAllocated + 7) / 8 * info->rows * info->columns * info->samplesPerPixel;
  CodecImageSetMemory(&img.result, info->frameBuffer, (int32_t)outSize, 0);
  int32_t codec = info->compression == IF_COMPRESSION_LOSSLESS ? CodecLosslessDecompress(&img)
                  : info->compression == IF_COMPRESSION_RLE    ? CodecRleDecode(&img)
                                                               : CodecJpegDecompress(&img);
  // RLE holds one segment per sample: the planes come out one after another.
  int32_t decodedPlanar = img.result.planarConfiguration;
  CodecImageResetIo(&img.source);
  CodecImageResetIo(&img.result);
  CodecImageFree(&img);
  if (source) source->close(source);
  if (codec != CODEC_OK) return IF_ERR_ITEM;
  if (info->compression != IF_COMPRESSION_RLE)
    info->planarConfiguration = 0;
  else if (info->samplesPerPixel > 1)
    info->planarConfiguration = decodedPlanar == 1 ? 1 : 0;
  return 0;
}

// The byte at a file position, or fallback when it cannot be read.
uint8_t byteAt(BAstream *s, int64_t position, uint8_t fallback) {
  uint8_t b = fallback;
  if (s->seek(s, position, 0) != 0 || s->read(&b, 1, 1, s) != 1) return fallback;
  return b;
}

// Swaps the 16-bit words of got bytes read at start. The words count from the
// value's first byte: a frame that starts or ends inside a word takes the
// other byte of that word from beside it.
void swapFrameWords(IMAGEINFO *info, int64_t start, uint8_t *buf, int64_t got) {
  if (got <= 0) return;
  BAstream *s = info->stream;
  int64_t i = 0;
  if ((start - info->pixelDataOffset) & 1) {
    buf[0] = byteAt(s, start - 1, buf[0]);
    i = 1;
  }
  for (; i + 1 < got; i += 2) std::swap(buf[i], buf[i + 1]);
  if (i < got && start + i + 1 < pixelEnd(info)) buf[i] = byteAt(s, start + i + 1, buf[i]);
}

int32_t readRawFrame(IMAGEINFO *info, int32_t n) {
  BAstream *s = info->stream;
  int64_t start = (int64_t)info->pixelDataOffset + (int64_t)(n - 1) * info->frameStride;
  // Only the frame's own bytes: frames follow each other without padding.
  int64_t own = std::min<int64_t>(info->frameSize, info->frameStride);
  int64_t want = std::min<int64_t>(own, pixelEnd(info) - start);
  uint8_t *buf = static_cast<uint8_t *>(info->frameBuffer);
  // One read of the whole frame straight from the file.
  const size_t got = want > 0 ? BAsourceStreamReadAt(s, start, buf, (size_t)want) : 0;
  if ((double)got < 0.6 * (double)own) return IF_ERR_READ;
  if (info->swapWords) swapFrameWords(info, start, buf, (int64_t)got);
  // The unread tail never shows stale bytes.
  if ((int64_t)got < info->frameSize) memset(buf + got, 0, (size_t)info->frameSize - got);
  return IFarangeCurFrame(info);
}

// True when the native pixel data value is OW: in a big-endian file the
// element header (tag, VR, reserved, length) precedes the value.
bool pixelValueIsOW(IMAGEINFO *info) {
  const int64_t kHeader = 12;
  uint8_t h[kHeader];
  BAstream *s = info->stream;
  if (info->pixelDataOffset < kHeader || s->seek(s, info->pixelDataOffset - kHeader, 0) != 0 ||
      s->read(h, 1, kHeader, s) != kHeader)
    return false;
  const uint32_t tag = (uint32_t)h[0] << 24 | (uint32_t)h[1] << 16 | (uint32_t)h[2] << 8 | h[3];
  return tag == DCM_PixelData && h[4] == 'O' && h[5] == 'W';
}

int32_t completeFile(IMAGEINFO *info) {
  info->stream = IFopenRecordStream(info->image, info->path);
  if (!info->stream) return IF_ERR_OPEN;
  // The pixels come from the file whose header placed them, or not at all.
  IFfileStamp now;
  if (info->headerStamped && (!streamStamp(info->stream, &now) || !(now == info->headerStamp))) {
    fprintf(stderr, "IFreadMultiFrames: the file changed since its header was read: %s\n",
            info->path);
    closeFile(info);
    return IF_ERR_OPEN;
  }
  int32_t status = 0;
  if (!noFragmentTable(info->fileFormat) && info->compression != IF_COMPRESSION_NONE)
    status = groupFragments(info);
  // Big-endian words: wider samples always; 8-bit ones when stored as OW
  // (written swapped in pairs, as DCMTK reads and writes them).
  info->swapWords = info->bigEndian && info->compression == IF_COMPRESSION_NONE &&
                    (info->bitsAllocated > 8 || pixelValueIsOW(info));
  if (status == 0 && info->palette.entries > 0) {
    status = IFreadPaletteData(info->stream, &info->palette);
    // Reported in the reader's own codes.
    if (status == IF_PALETTE_ERR_TABLE)
      status = IF_ERR_PALETTE_INFO;
    else if (status != 0)
      status = IF_ERR_EXCEPTION;
  }
  if (status != 0) closeFile(info);
  return status;
}

}  // namespace

int32_t IFreadMultiFrames(IMAGEINFO *info, int32_t n, void *buffer) {
  if (!info) return IF_ERR_FRAME_INDEX;
  std::lock_guard<std::mutex> g(info->lock);
  int32_t status;
  if (info->numberOfFrames <= 0)
    status = IF_ERR_READ;
  else if (n < 1 || n > info->numberOfFrames || !buffer)
    status = IF_ERR_FRAME_INDEX;
  else {
    info->minimum = info->maximum = 0;
    info->currentFrame = n;
    info->frameBuffer = buffer;
    status = 0;
    bool colour = info->samplesPerPixel != 1 || strcmp(info->photometric, "PALETTE COLOR") == 0;
    // Nothing narrows grey samples wider than 16 bits.
    if (!colour && info->bitsAllocated > 16) status = IF_ERR_READ;
    // Work space that cannot be had ends the read, never the program.
    try {
      if (status == 0 && !info->stream) status = completeFile(info);
      if (status == 0)
        status = info->compression == IF_COMPRESSION_NONE ? readRawFrame(info, n)
                                                          : readJpegFrame(info, n);
      // Every step of a decoded frame reports its status.
      if (status == 0 && info->compression != IF_COMPRESSION_NONE) status = IFarangeCurFrame(info);
      if (status == 0 && strcmp(info->photometric, "PALETTE COLOR") == 0) {
        if (info->bitsAllocated == 16)
          status = IFconvert16bLutImageToRGBImage(info);
        else if (info->bitsAllocated == 8)
          status = IFconvert8bLutImageToRGBImage(info);
      }
    } catch (...) {
      status = IF_ERR_EXCEPTION;
    }
  }
  if (status != 0 && buffer && info->frameSize > 0) memset(buffer, 0, (size_t)info->frameSize);
  return status;
}

int32_t IFreadOverlayBits(IMAGEINFO *info) {
  IFframeSet *set = info ? info->overlays : nullptr;
  if (!set) return 0;
  std::lock_guard<std::recursive_mutex> g(set->lock);
  // Each plane its own bit, in set order: the viewer tells the planes apart
  // (one bit for all would merge them).
  int32_t bit = 0;
  for (IFoverlayPlane *p = IFframeSetFirst(set); p; p = IFframeSetNext(set, p), ++bit)
    IFoverlayPlaneReadBits(p, bit, info->currentFrame, info->stream, info->frameBuffer);
  return 0;
}

namespace {

inline uint8_t clampByte(double v) {
  int32_t i = (int32_t)v;  // toward zero
  return (uint8_t)(i < 0 ? 0 : i > 255 ? 255 : i);
}

void ybrToBgr(uint8_t *o, int32_t y, int32_t cb, int32_t cr) {
  o[0] = clampByte(y + 1.772 * (cb - 128));
  o[1] = clampByte(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128));
  o[2] = clampByte(y + 1.402 * (cr - 128));
  o[3] = 0;
}

int32_t reorganizeColorPlanes(IMAGEINFO *info) {
  uint8_t *buf = static_cast<uint8_t *>(info->frameBuffer);
  int64_t count = (int64_t)info->rows * info->columns;
  if (info->planarConfiguration != 1) {
    for (int64_t i = count - 1; i >= 0; --i) {
      uint8_t s0 = buf[3 * i], s1 = buf[3 * i + 1], s2 = buf[3 * i + 2];
      buf[4 * i] = s2;
      buf[4 * i + 1] = s1;
      buf[4 * i + 2] = s0;
      buf[4 * i + 3] = 0;
    }
    return 0;
  }
  uint8_t *planes = static_cast<uint8_t *>(std::malloc((size_t)count * 3));
  if (!planes) return IF_ERR_COLOR_MEMORY;
  memcpy(planes, buf, (size_t)count * 3);
  for (int64_t i = 0; i < count; ++i) {
    buf[4 * i] = planes[2 * count + i];
    buf[4 * i + 1] = planes[count + i];
    buf[4 * i + 2] = planes[i];
    buf[4 * i + 3] = 0;
  }
  std::free(planes);
  return 0;
}

void arrangeYbrFull(IMAGEINFO *info) {
  uint8_t *buf = static_cast<uint8_t *>(info->frameBuffer);
  int64_t count = (int64_t)info->rows * info->columns;
  for (int64_t i = 0; i < count; ++i) {
    uint8_t *p = buf + 4 * i;
    ybrToBgr(p, p[2], p[1], p[0]);
  }
}

// Native pairs of Y Y Cb Cr into two 4-byte pixels, last pair first.
void arrangeYbr422Native(IMAGEINFO *info) {
  uint8_t *buf = static_cast<uint8_t *>(info->frameBuffer);
  int64_t count = (int64_t)info->rows * info->columns;
  for (int64_t pair = (count + 1) / 2 - 1; pair >= 0; --pair) {
    uint8_t y0 = buf[4 * pair], y1 = buf[4 * pair + 1], cb = buf[4 * pair + 2],
            cr = buf[4 * pair + 3];
    if (2 * pair + 1 < count) ybrToBgr(buf + 8 * pair + 4, y1, cb, cr);
    ybrToBgr(buf + 8 * pair, y0, cb, cr);
  }
}

int32_t unpack(IMAGEINFO *info) {
  int32_t b = info->bitsAllocated;
  int64_t count = (int64_t)info->rows * info->columns;
  uint8_t *tmp = static_cast<uint8_t *>(std::calloc((size_t)info->frameSize + 4, 1));
  if (!tmp) return IF_ERR_UNPACK_MEMORY;
  memcpy(tmp, info->frameBuffer, (size_t)info->frameSize);
  uint32_t mask = (1u << b) - 1;
  uint8_t *out8 = static_cast<uint8_t *>(info->frameBuffer);
  for (int64_t i = 0; i < count; ++i) {
    int64_t pos = i * b;
    if (b <= 8) {
      int64_t k = pos / 8;
      uint32_t v = (tmp[k] | (tmp[k + 1] << 8)) >> (pos % 8);
      out8[i] = (uint8_t)(v & mask);
    } else {
      int64_t k = pos / 16;
      uint32_t w0 = tmp[2 * k] | (tmp[2 * k + 1] << 8), w1 = tmp[2 * k + 2] | (tmp[2 * k + 3] << 8);
      uint32_t v = (w0 | (w1 << 16)) >> (pos % 16);
      v &= mask;
      out8[2 * i] = (uint8_t)v;
      out8[2 * i + 1] = (uint8_t)(v >> 8);
    }
  }
  std::free(tmp);
  return 0;
}

void shiftMask(IMAGEINFO *info) {
  int32_t shift = info->highBit - info->bitsStored + 1;
  if (shift < 0) shift = 0;
  int32_t bs = info->bitsStored;
  uint32_t mask = bs >= 32 ? 0xFFFFFFFFu : (1u << bs) - 1;
  uint32_t sign = 1u << (bs - 1);
  bool sgn = info->pixelRepresentation != 0;
  int64_t count = (int64_t)info->rows * info->columns;
  uint8_t *buf = static_cast<uint8_t *>(info->frameBuffer);
  for (int64_t i = 0; i < count; ++i) {
    if (info->bitsAllocated <= 8) {
      uint32_t v = ((uint32_t)buf[i] >> shift) & mask;
      if (sgn && (v & sign)) v |= ~mask;
      buf[i] = (uint8_t)v;
    } else {
      uint32_t v = ((uint32_t)(buf[2 * i] | (buf[2 * i + 1] << 8)) >> shift) & mask;
      if (sgn && (v & sign)) v |= ~mask;
      buf[2 * i] = (uint8_t)v;
      buf[2 * i + 1] = (uint8_t)(v >> 8);
    }
  }
}

// 16-bit samples in place: shifted right by shift, kept to their stored
// bits (sign-extended from them when signed), and their least and greatest.
// Sixteen at a time where the processor has AVX2; the loop below finishes
// the rest, or does it all.
struct Range {
  int32_t lo, hi;
};

Range arrangeScalar16(uint8_t *buf, int64_t from, int64_t n, int shift, int bits, bool sgn,
                      Range r) {
  const int up = 16 - bits;
  for (int64_t i = from; i < n; ++i) {
    uint16_t w;
    memcpy(&w, buf + 2 * i, 2);
    const uint16_t kept = (uint16_t)((uint16_t)(w >> shift) << up);
    const int32_t v = sgn ? (int16_t)kept >> up : kept >> up;
    const uint16_t out = (uint16_t)v;
    memcpy(buf + 2 * i, &out, 2);
    r.lo = std::min(r.lo, v);
    r.hi = std::max(r.hi, v);
  }
  return r;
}

#if defined(__x86_64__)
// In place; returns how many samples it did (a multiple of 16) and their
// range. Unshifted samples that already lie within their stored bits (most
// frames) are only read: block by block, the range is taken first and a
// block is rewritten only when a sample lies outside, while it is still in
// the first-level cache.
__attribute__((target("avx2"))) int64_t arrangeAvx2(uint8_t *buf, int64_t n, int shift, int bits,
                                                    bool sgn, Range *r) {
  const int64_t kBlock = 1024;  // samples
  const int64_t whole = n & ~int64_t(15);
  if (whole == 0) return 0;
  const __m128i right = _mm_cvtsi32_si128(shift), up = _mm_cvtsi32_si128(16 - bits);
  // Unsigned samples are compared with their top bit flipped.
  const int32_t flipBits = sgn ? 0 : 0x8000;
  const __m256i flip = _mm256_set1_epi16((int16_t)flipBits);
  // The stored bits' least and greatest values, flipped as the samples are.
  const int32_t least = sgn ? -(1 << (bits - 1)) : 0,
                greatest = sgn ? (1 << (bits - 1)) - 1 : (1 << bits) - 1;
  const __m256i floor = _mm256_set1_epi16((int16_t)(least ^ flipBits)),
                ceiling = _mm256_set1_epi16((int16_t)(greatest ^ flipBits));
  const __m256i kMax = _mm256_set1_epi16(INT16_MAX), kMin = _mm256_set1_epi16(INT16_MIN);
  __m256i lo = kMax, hi = kMin;
  for (int64_t b = 0; b < whole; b += kBlock) {
    const int64_t e = std::min(b + kBlock, whole);
    __m256i blo = kMax, bhi = kMin;
    if (shift == 0) {
      for (int64_t i = b; i < e; i += 16) {
        const __m256i c = _mm256_xor_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(buf + 2 * i)), flip);
        blo = _mm256_min_epi16(blo, c);
        bhi = _mm256_max_epi16(bhi, c);
      }
      const __m256i outside =
          _mm256_or_si256(_mm256_cmpgt_epi16(floor, blo), _mm256_cmpgt_epi16(bhi, ceiling));
      if (_mm256_testz_si256(outside, outside)) {
        lo = _mm256_min_epi16(lo, blo);
        hi = _mm256_max_epi16(hi, bhi);
        continue;
      }
      blo = kMax;
      bhi = kMin;
    }
    for (int64_t i = b; i < e; i += 16) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(buf + 2 * i));
      v = _mm256_sll_epi16(_mm256_srl_epi16(v, right), up);
      v = sgn ? _mm256_sra_epi16(v, up) : _mm256_srl_epi16(v, up);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(buf + 2 * i), v);
      const __m256i c = _mm256_xor_si256(v, flip);
      blo = _mm256_min_epi16(blo, c);
      bhi = _mm256_max_epi16(bhi, c);
    }
    lo = _mm256_min_epi16(lo, blo);
    hi = _mm256_max_epi16(hi, bhi);
  }
  int16_t l[16], h[16];
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(l), _mm256_xor_si256(lo, flip));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(h), _mm256_xor_si256(hi, flip));
  for (int k = 0; k < 16; ++k) {
    const int32_t a = sgn ? l[k] : (uint16_t)l[k], c = sgn ? h[k] : (uint16_t)h[k];
    r->lo = std::min(r->lo, a);
    r->hi = std::max(r->hi, c);
  }
  return whole;
}
#endif

// n samples of buf, in place.
Range arrange16Samples(uint8_t *buf, int64_t n, int shift, int bits, bool sgn,
                       Range r = Range{INT32_MAX, INT32_MIN}) {
  int64_t done = 0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) done = arrangeAvx2(buf, n, shift, bits, sgn, &r);
#endif
  return arrangeScalar16(buf, done, n, shift, bits, sgn, r);
}

void mergeRange(IMAGEINFO *info, int32_t lo, int32_t hi) {
  if (info->minimum >= info->maximum) {
    info->minimum = lo;
    info->maximum = hi;
  } else {
    info->minimum = std::min(info->minimum, lo);
    info->maximum = std::max(info->maximum, hi);
  }
}

int32_t shiftOf(const IMAGEINFO *info) { return std::max(info->highBit - info->bitsStored + 1, 0); }
int32_t bitsOf(const IMAGEINFO *info) { return std::min(std::max(info->bitsStored, 1), 16); }

// Shift, mask and range of 16-bit samples (a frame of at least one).
void arrange16(IMAGEINFO *info) {
  const int64_t count = (int64_t)info->rows * info->columns;
  uint8_t *buf = static_cast<uint8_t *>(info->frameBuffer);
  const Range r =
      arrange16Samples(buf, count, shiftOf(info), bitsOf(info), info->pixelRepresentation != 0);
  if (info->computeMinMax) mergeRange(info, r.lo, r.hi);
}

void minMax(IMAGEINFO *info) {
  int64_t count = (int64_t)info->rows * info->columns;
  if (count <= 0) return;
  const uint8_t *buf = static_cast<const uint8_t *>(info->frameBuffer);
  bool sgn = info->pixelRepresentation != 0;
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int64_t i = 0; i < count; ++i) {
    int32_t v;
    if (info->bitsAllocated <= 8)
      v = sgn ? (int8_t)buf[i] : buf[i];
    else {
      uint16_t w = (uint16_t)(buf[2 * i] | (buf[2 * i + 1] << 8));
      v = sgn ? (int16_t)w : w;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  mergeRange(info, lo, hi);
}

// Least and greatest sample of a frame of 4-byte colour pixels (blue, green,
// red, 0): the fourth byte is no sample.
void colourRange(IMAGEINFO *info) {
  const int64_t count = (int64_t)info->rows * info->columns;
  if (count <= 0) return;
  const uint8_t *buf = static_cast<const uint8_t *>(info->frameBuffer);
  uint8_t lo = 255, hi = 0;
  for (int64_t i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      lo = std::min(lo, buf[4 * i + k]);
      hi = std::max(hi, buf[4 * i + k]);
    }
  mergeRange(info, lo, hi);
}

}  // namespace

int32_t IFarangeCurFrame(IMAGEINFO *info) {
  if (!info || !info->frameBuffer) return IF_ERR_FRAME_INDEX;
  int32_t status = 0;
  bool native422 = info->compression == IF_COMPRESSION_NONE &&
                   info->frameStride == (int64_t)info->rows * info->columns * 2 &&
                   strcmp(info->photometric, "YBR_FULL_422") == 0 && info->samplesPerPixel == 3;
  if (info->samplesPerPixel == 3 && !native422) status = reorganizeColorPlanes(info);
  bool overlays = IFframeSetCount(info->overlays) > 0;
  const char *pi = info->photometric;
  int32_t c = info->compression;
  if (strcmp(pi, "YBR_FULL") == 0 || strcmp(pi, "YBR_FULL_422") == 0 || strcmp(pi, "RGB") == 0 ||
      info->samplesPerPixel == 3) {
    if (status == 0 && overlays) IFreadOverlayBits(info);
    if (status != 0) return status;
    if (native422)
      arrangeYbr422Native(info);
    else if (strcmp(pi, "YBR_FULL") == 0 &&
             (c == IF_COMPRESSION_NONE || c == IF_COMPRESSION_LOSSLESS || c == IF_COMPRESSION_RLE))
      arrangeYbrFull(info);
    else if (strcmp(pi, "YBR_FULL_422") == 0 && c == IF_COMPRESSION_RLE)
      arrangeYbrFull(info);
    if (info->computeMinMax && info->samplesPerPixel == 3) colourRange(info);
    return 0;
  }
  // Overlay bits are taken in the machine's byte order, before masking.
  if (overlays) IFreadOverlayBits(info);
  if (info->bitsAllocated % 8 != 0) status = unpack(info);
  if (status != 0) return status;
  if (info->bitsAllocated > 8 && (int64_t)info->rows * info->columns > 0) {
    arrange16(info);
    return 0;
  }
  if (info->bitsStored != 8 || info->highBit != 7) shiftMask(info);
  if (info->computeMinMax) minMax(info);
  return 0;
}
