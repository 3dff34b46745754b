// Helpers of the image-file reader tests: a small writer of DICOM files with
// hand-made pixel data, import into records, and the independent reader.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Ob_db/Db/DBrecords.h"
#include "imagefile/IFimageInfo.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"
#include "dicom/DCODtags.h"

namespace iftest {

// True for a folder as well as a file; a stat that fails for whatever reason counts as absent.
inline bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Tools of the Debian packages, found where the packages put them.
inline bool haveTools(std::initializer_list<const char *> tools) {
  for (const char *t : tools)
    if (!exists(std::string("/usr/bin/") + t)) return false;
  return true;
}

// The string goes through the shell, so callers quote their own paths. Success means an exit
// status of zero; the output is dropped.
inline bool run(const std::string &cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A folder of fixtures made by the tools, removed with its files.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array. On failure
    // path stays empty, and the destructor then removes nothing.
    char name[] = "/tmp/qyifXXXXXX";
    path = mkdtemp(name) ? name : "";
  }
  ~TempDir() {
    if (!path.empty()) run("rm -rf '" + path + "'");
  }
  // Two copies would both remove the same folder.
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline std::string publicFile(const char *name) {
  return std::string("/usr/lib/python3/dist-packages/pydicom/data/test_files/") + name;
}
inline std::string fixture(const char *dir, const char *name) {
  return std::string(QY_SOURCE_DIR) + "/tests/data/" + dir + "/" + name;
}

// Explicit VR little-endian (or big-endian) dataset bytes, element by element.
struct Writer {
  std::vector<uint8_t> b;
  // Set before the first element is written. It steers u16 and u32, and through them head; le16
  // and le32 ignore it.
  bool big = false;
  void u16(uint16_t v) {
    if (big) {
      b.push_back(v >> 8);
      b.push_back(v & 0xFF);
    } else {
      b.push_back(v & 0xFF);
      b.push_back(v >> 8);
    }
  }
  // The halves are ordered here and the bytes within each half by u16: 0x01020304 becomes 01 02 03
  // 04 when big, otherwise 04 03 02 01.
  void u32(uint32_t v) {
    if (big) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  }
  // Little-endian whatever big says, for the meta group and the items of encapsulated data.
  void le16(uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
  }
  void le32(uint32_t v) {
    le16(v & 0xFFFF);
    le16(v >> 16);
  }
  // The tag goes out as two 16-bit numbers, group then element, and not as one 32-bit number:
  // 0x7FE00010 in little-endian is E0 7F 10 00.
  void head(uint32_t tag, const char *vr, uint32_t len) {
    u16(uint16_t(tag >> 16));
    u16(uint16_t(tag));
    b.push_back(vr[0]);
    b.push_back(vr[1]);
    // These four VRs take two reserved bytes and a 32-bit length, a header of 12 bytes with the
    // length at offset 8. The others get a 16-bit length and a header of 8 bytes, so their values
    // must stay below 65536 bytes.
    bool longForm = !strcmp(vr, "OB") || !strcmp(vr, "OW") || !strcmp(vr, "SQ") || !strcmp(vr, "UN");
    if (longForm) {
      u16(0);
      u32(len);
    } else {
      u16((uint16_t)len);
    }
  }
  void text(uint32_t tag, const char *vr, std::string v) {
    // DICOM values have an even length: UIDs are padded with a null byte, other text with a space.
    // The 13 characters of "1.2.3.4.5.6.7" become 14 bytes, and the length in the header counts
    // the padding.
    if (v.size() & 1) v += (!strcmp(vr, "UI") ? '\0' : ' ');
    head(tag, vr, (uint32_t)v.size());
    b.insert(b.end(), v.begin(), v.end());
  }
  void us(uint32_t tag, uint16_t v) {
    head(tag, "US", 2);
    u16(v);
  }
  void usn(uint32_t tag, std::vector<uint16_t> v) {
    head(tag, "US", (uint32_t)(2 * v.size()));
    for (uint16_t x : v) u16(x);
  }
  // The cast keeps the two's complement bits, so -2 is stored as 0xFFFE.
  void ss(uint32_t tag, std::vector<int16_t> v) {
    head(tag, "SS", (uint32_t)(2 * v.size()));
    for (int16_t x : v) u16((uint16_t)x);
  }
  // The bytes are copied as they stand, neither swapped for big nor padded to an even length; the
  // caller gives them in file order.
  void raw(uint32_t tag, const char *vr, const std::vector<uint8_t> &v) {
    head(tag, vr, (uint32_t)v.size());
    b.insert(b.end(), v.begin(), v.end());
  }
  // Unlike raw, this puts each value through u16, so the words follow the byte order of the
  // dataset.
  void words(uint32_t tag, const std::vector<uint16_t> &v) {
    head(tag, "OW", (uint32_t)(2 * v.size()));
    for (uint16_t x : v) u16(x);
  }
};

// The defaults describe one unsigned grey frame of 4 x 4 samples in 16 bits, which needs 32 bytes
// of pixel data. Nothing checks the fields against each other, so tests can describe impossible
// layouts.
struct Layout {
  int rows = 4, columns = 4, bitsAllocated = 16, bitsStored = 16, highBit = 15, pixelRepresentation = 0;
  int samples = 1, planar = 0, frames = 1;
  std::string photometric = "MONOCHROME2";
  std::string syntax = "1.2.840.10008.1.2.1";
};

// Writes a file: meta group, the pixel module of the layout, the extra
// elements (already encoded, sorted by the caller between (0028,xxxx) and
// pixel data), then the pixel data element as given (whole element bytes).
inline std::string writeFile(const Layout &l, const std::vector<uint8_t> &extra28,
                             const std::vector<uint8_t> &between, const std::vector<uint8_t> &pixelElement) {
  // The meta group is built apart because its size in bytes has to be written in front of it.
  Writer meta;
  // The explicit size is needed: the literal starts with a null byte and would otherwise give an
  // empty string.
  meta.text(DCM_FileMetaInformationVersion, "OB", std::string("\0\1", 2));
  meta.text(DCM_MediaStorageSOPClassUID, "UI", "1.2.840.10008.5.1.4.1.1.7");
  meta.text(DCM_MediaStorageSOPInstanceUID, "UI", "1.2.3.4.5.6.7");
  meta.text(DCM_TransferSyntaxUID, "UI", l.syntax);
  Writer out;
  out.b.assign(128, 0);
  out.b.insert(out.b.end(), {'D', 'I', 'C', 'M'});
  out.head(DCM_FileMetaInformationGroupLength, "UL", 4);
  out.le32((uint32_t)meta.b.size());
  out.b.insert(out.b.end(), meta.b.begin(), meta.b.end());
  Writer d;
  // Only explicit big-endian swaps the dataset. The meta group stays little-endian, as do the
  // datasets of compressed syntaxes.
  d.big = l.syntax == "1.2.840.10008.1.2.2";
  d.text(DCM_SOPClassUID, "UI", "1.2.840.10008.5.1.4.1.1.7");
  d.text(DCM_SOPInstanceUID, "UI", "1.2.3.4.5.6.7");
  d.text(DCM_Modality, "CS", "OT");
  d.text(DCM_PatientName, "PN", "Test^Reader");
  d.text(DCM_PatientID, "LO", "IF1");
  d.text(DCM_StudyInstanceUID, "UI", "1.2.3.4.5.6.8");
  d.text(DCM_SeriesInstanceUID, "UI", "1.2.3.4.5.6.9");
  // Elements must follow in ascending tag order, so a new one of group 0028 belongs at its place
  // in this run or, past PixelRepresentation, in extra28.
  d.us(DCM_SamplesPerPixel, (uint16_t)l.samples);
  d.text(DCM_PhotometricInterpretation, "CS", l.photometric);
  if (l.samples > 1) d.us(DCM_PlanarConfiguration, (uint16_t)l.planar);
  // A single frame is written without the element, so the reader has to assume one.
  if (l.frames > 1) d.text(DCM_NumberOfFrames, "IS", std::to_string(l.frames));
  d.us(DCM_Rows, (uint16_t)l.rows);
  d.us(DCM_Columns, (uint16_t)l.columns);
  d.us(DCM_BitsAllocated, (uint16_t)l.bitsAllocated);
  d.us(DCM_BitsStored, (uint16_t)l.bitsStored);
  d.us(DCM_HighBit, (uint16_t)l.highBit);
  d.us(DCM_PixelRepresentation, (uint16_t)l.pixelRepresentation);
  d.b.insert(d.b.end(), extra28.begin(), extra28.end());
  d.b.insert(d.b.end(), between.begin(), between.end());
  d.b.insert(d.b.end(), pixelElement.begin(), pixelElement.end());
  out.b.insert(out.b.end(), d.b.begin(), d.b.end());
  char p[] = "/tmp/ifreaderXXXXXX";
  // mkstemp fills in the name and creates the file; the caller removes it, usually through a
  // temporary Opened. An empty string reports failure.
  int fd = mkstemp(p);
  if (fd < 0) return "";
  ssize_t w = write(fd, out.b.data(), out.b.size());
  close(fd);
  if (w != (ssize_t)out.b.size()) return "";
  return p;
}

// Native pixel data element of the given bytes.
inline std::vector<uint8_t> nativePixels(const std::vector<uint8_t> &bytes, bool big = false, const char *vr = "OW") {
  Writer w;
  // This affects only the element header. For big-endian data the caller passes the bytes already
  // in that order.
  w.big = big;
  w.raw(DCM_PixelData, vr, bytes);
  return w.b;
}

// Encapsulated pixel data: offset table items then fragments, delimiter.
inline std::vector<uint8_t> encapsulated(const std::vector<uint32_t> &offsets,
                                         const std::vector<std::vector<uint8_t>> &fragments, bool delimiter = true) {
  // All numbers go through the le writers, since encapsulated data is little-endian. The first
  // item header starts at byte 12, the offsets at byte 20, and the fragments' items follow them.
  Writer w;
  w.le16(0x7FE0);
  w.le16(0x0010);
  w.b.insert(w.b.end(), {'O', 'B', 0, 0});
  // This value means undefined length: the element ends at the sequence delimiter instead of after
  // a count of bytes.
  w.le32(0xFFFFFFFF);
  w.le16(0xFFFE);
  w.le16(0xE000);
  // With no offsets the item is still written, with length 0, as an empty offset table.
  w.le32((uint32_t)(4 * offsets.size()));
  for (uint32_t o : offsets) w.le32(o);
  for (const auto &f : fragments) {
    w.le16(0xFFFE);
    w.le16(0xE000);
    // Fragments are not padded here, so callers pass an even number of bytes.
    w.le32((uint32_t)f.size());
    w.b.insert(w.b.end(), f.begin(), f.end());
  }
  if (delimiter) {
    w.le16(0xFFFE);
    w.le16(0xE0DD);
    w.le32(0);
  }
  return w.b;
}

// Releases an image and the records above it.
inline void releaseImageChain(imageOB *image) { OBimageChainFree(image); }

// The record the import makes of a file (null when it makes none); the
// caller releases it.
inline DBobject *importRecord(const std::string &path) {
  DCODconfig *config = nullptr;
  DCODheader *header = nullptr;
  DBobject *record = nullptr;
  DCODnewConfig(&config, DCOD_CFG_FILE_PATH, path.c_str(), DCOD_CFG_END);
  DCODnewHeader(&header, DCOD_HDR_END);
  // The result code is dropped; the caller judges by the record. Config and header are released
  // here, while the record lives on.
  DCODimportFile(config, header, &record);
  DCODdeleteConfig(&config);
  DCODdeleteHeader(&header);
  return record;
}

// Imports a file and sets up the reader on it, keeping both results for the test to inspect. It
// owns the info, the image record with its chain, and the file if temporary, so it should be
// passed by reference, not copied.
struct Opened {
  std::string path;
  bool temporary = false;
  DBobject *record = nullptr;
  // A start value that shows when the import has not set a result.
  int importResult = -99;
  IMAGEINFO *info = nullptr;
  int32_t initStatus = 0;  // of IFInitIMAGEINFO
  Opened(const std::string &p, bool temp) : path(p), temporary(temp) {
    DCODconfig *config = nullptr;
    DCODheader *header = nullptr;
    DCODnewConfig(&config, DCOD_CFG_FILE_PATH, path.c_str(), DCOD_CFG_END);
    DCODnewHeader(&header, DCOD_HDR_END);
    importResult = DCODimportFile(config, header, &record);
    DCODdeleteConfig(&config);
    DCODdeleteHeader(&header);
    // Without an image record the reader is not called: info stays null and initStatus stays 0.
    if (record && record->objectType == DB_Image) info = IFInitIMAGEINFO(image(), path.c_str(), &initStatus);
  }
  ~Opened() {
    // The info goes before the image it was made from. After a refused layout it is null here.
    IFfreeIMAGEINFO(info);
    if (record && record->objectType == DB_Image) releaseImageChain(image());
    if (temporary) unlink(path.c_str());
  }
  // An unchecked cast, valid only for a DB_Image record; a null record gives a null image.
  imageOB *image() const { return static_cast<imageOB *>(record); }
  // A buffer large enough for any arranged frame.
  std::vector<uint8_t> buffer() const {
    // Four bytes a pixel hold colour as blue, green, red, 0. The default 4 x 4 layout gets 64 + 32
    // + 16 = 112 bytes. The 0xAB filling shows up bytes the reader should have written or zeroed.
    size_t n = info ? (size_t)info->rows * info->columns * 4 + (size_t)info->frameSize + 16 : 16;
    return std::vector<uint8_t>(n, 0xAB);
  }
};

struct OracleImage {
  int rows = 0, columns = 0, bitsAllocated = 0, bitsStored = 0, highBit = 0, pixelRepresentation = 0;
  int samples = 0, frames = 0, planar = 0;
  std::string photometric;
  std::vector<uint8_t> data;
  bool ok = false;
};

// The independent reader (DCMTK decompression, pydicom element bytes), one
// run for all files (the reader starts slowly).
inline std::vector<OracleImage> oracle(const std::vector<std::string> &paths) {
  // Sized at once, so each early return still gives one entry per path, in the same order, with ok
  // false.
  std::vector<OracleImage> out(paths.size());
  if (!exists("/usr/bin/dcmconv") || !exists("/usr/bin/dcmdjpeg") || !exists("/usr/bin/python3")) return out;
  std::string cmd = "/usr/bin/python3 " + std::string(QY_SOURCE_DIR) + "/tests/ifreader/oracle.py";
  for (const std::string &p : paths) cmd += " '" + p + "'";
  cmd += " 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  // For each path the script prints a line of eleven fields followed by the raw pixel bytes. A
  // line that does not parse is skipped alone, so a failed file must have no bytes after its line
  // or the later ones shift.
  for (OracleImage &o : out) {
    char line[256];
    if (!fgets(line, sizeof line, p)) break;
    char pi[64] = {0};
    long size = 0;
    if (sscanf(line, "%d %d %d %d %d %d %d %d %d %63s %ld", &o.rows, &o.columns, &o.bitsAllocated, &o.bitsStored,
               &o.highBit, &o.pixelRepresentation, &o.samples, &o.frames, &o.planar, pi, &size) != 11)
      continue;
    o.photometric = pi;
    o.data.resize((size_t)size);
    o.ok = fread(o.data.data(), 1, (size_t)size, p) == (size_t)size;
  }
  pclose(p);
  return out;
}

// "Same pixels" of frame f (1-based) of the independent reader: grey samples
// masked to bits stored and sign-extended (8- or 16-bit little-endian), colour
// as blue, green, red, 0.
inline std::vector<uint8_t> expectedFrame(const OracleImage &o, int f) {
  size_t pixels = (size_t)o.rows * o.columns;
  std::vector<uint8_t> out;
  if (o.samples == 3 && o.photometric == "YBR_FULL_422") {
    // Raw Y Y Cb Cr pairs, by the reader's formula.
    const uint8_t *s = o.data.data() + (f - 1) * pixels * 2;
    for (size_t i = 0; i < pixels; ++i) {
      // Each group of four bytes serves two pixels: pixel 5 uses the group at byte 8 and takes its
      // second Y.
      const uint8_t *q = s + (i / 2) * 4;
      double y = q[i & 1], cb = q[2] - 128.0, cr = q[3] - 128.0;
      double v[3] = {y + 1.772 * cb, y - 0.344136 * cb - 0.714136 * cr, y + 1.402 * cr};
      for (double c : v) out.push_back((uint8_t)(c < 0 ? 0 : c > 255 ? 255 : (int)c));
      out.push_back(0);
    }
    return out;
  }
  if (o.samples == 3) {
    size_t frame = pixels * 3 * (o.bitsAllocated / 8);
    const uint8_t *s = o.data.data() + (f - 1) * frame;
    for (size_t i = 0; i < pixels; ++i) {
      uint8_t r, g, b;
      // Planar 1 stores all red bytes, then all green, then all blue; otherwise the three lie
      // together for each pixel. Both branches index single bytes, so samples are taken as 8 bits
      // wide.
      if (o.planar == 1) {
        r = s[i];
        g = s[pixels + i];
        b = s[2 * pixels + i];
      } else {
        r = s[3 * i];
        g = s[3 * i + 1];
        b = s[3 * i + 2];
      }
      out.insert(out.end(), {b, g, r, 0});
    }
    return out;
  }
  int bytes = o.bitsAllocated <= 8 ? 1 : 2;
  const uint8_t *s = o.data.data() + (f - 1) * pixels * bytes;
  // With high bit 15 and 12 bits stored the shift is 4, so 0xFFF0 gives 0xFFF.
  int shift = o.highBit - o.bitsStored + 1;
  uint32_t mask = (1u << o.bitsStored) - 1, sign = 1u << (o.bitsStored - 1);
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t v = bytes == 1 ? s[i] : (uint32_t)(s[2 * i] | (s[2 * i + 1] << 8));
    v = (v >> shift) & mask;
    // For 12 bits the sign bit is 0x800: a value of 0x800 becomes 0xFFFFF800, whose low two bytes
    // read as -2048.
    if (o.pixelRepresentation && (v & sign)) v |= ~mask;
    out.push_back((uint8_t)v);
    if (bytes == 2) out.push_back((uint8_t)(v >> 8));
  }
  return out;
}

}  // namespace iftest
