// Every frame of the public test files (python3-pydicom) that the independent
// reader (DCMTK made native, read by pydicom) and this project both decode is
// bit-exact through the dataset's frames (DCODfetchFrame); through the
// image-file reader (IFreadMultiFrames) every frame of them and of their
// re-encodings is bit-exact with its range, or refused by a named status.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <cstring>
#include <string>
#include <vector>

#include "dicom/DCOD.h"
#include "dicom/DCODtags.h"
#include "ifreader_util.h"
#include "imagefile/IFdicomCodecs.h"
#include "owned_by.h"

using namespace iftest;

namespace {

const char *const kDecodedSyntaxes[] = {
    "1.2.840.10008.1.2",      "1.2.840.10008.1.2.1",    "1.2.840.10008.1.2.2",  // native
    "1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.57",
    "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.5"};

bool decodedSyntax(const char *uid) {
  for (const char *s : kDecodedSyntaxes)
    if (uid && strcmp(uid, s) == 0) return true;
  return false;
}

std::vector<std::string> publicFiles() {
  std::vector<std::string> out;
  const std::string dir = publicFile("");
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dcm") == 0)
        out.push_back(dir + name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A frame of interleaved samples, little-endian, from one stored in planes
// and/or big-endian (each sample reversed by its own width, as pydicom and
// the dataset writer do).
std::vector<uint8_t> canonical(std::vector<uint8_t> f, int samples, int bytesPerSample, bool planar,
                               bool bigEndian) {
  if (bigEndian && bytesPerSample > 1)
    for (size_t i = 0; i + bytesPerSample <= f.size(); i += bytesPerSample)
      std::reverse(f.begin() + i, f.begin() + i + bytesPerSample);
  if (planar && samples > 1) {
    const size_t pixels = f.size() / samples / bytesPerSample;
    std::vector<uint8_t> out(f.size());
    for (size_t p = 0; p < pixels; ++p)
      for (int s = 0; s < samples; ++s)
        memcpy(&out[(p * samples + s) * bytesPerSample], &f[(s * pixels + p) * bytesPerSample],
               bytesPerSample);
    f.swap(out);
  }
  return f;
}

using Dataset = OwnedBy<DCdata, DCODdeleteData>;

Dataset readDataset(const std::string &path, int32_t *status) {
  DCdata *d = nullptr;
  DCODnewData(&d);
  Dataset owned(d);
  DCODsetPath(d, path.c_str());
  *status = DCODreadFile(d);
  return owned;
}

struct Tally {
  int files = 0, frames = 0;
};

void compareDatasetFrames(const std::string &path, const OracleImage &o, Tally &t) {
  int32_t status = 0;
  Dataset owned = readDataset(path, &status);
  DCdata *d = owned.get();
  ASSERT_EQ(status, 1);
  DCelement *px = DCODfindElement(d, nullptr, DCM_PixelData, 0);
  ASSERT_NE(px, nullptr);
  // The frame by the geometry (the value may hold padding after the frames).
  const size_t samples = (size_t)o.rows * o.columns * o.samples;
  const size_t frameBytes = o.bitsAllocated < 8 ? (samples * o.bitsAllocated + 7) / 8
                            : o.photometric == "YBR_FULL_422"
                                ? samples / 3 * 2  // Y Y Cb Cr per pair
                                : samples * (o.bitsAllocated / 8);
  ASSERT_LE(frameBytes * o.frames, o.data.size());
  const int bps = std::max(o.bitsAllocated / 8, 1);
  const bool rle = strcmp(DCODgetText(d, DCM_TransferSyntaxUID), "1.2.840.10008.1.2.5") == 0;
  const bool encapsulated = DCODisEncapsulated(d);
  const int filePlanar = DCODgetTopLong(d, DCM_PlanarConfiguration);
  int k = 0, decoded = 0;
  for (DCvalue *v = DCODnextValue(px, nullptr); v; v = DCODnextValue(px, v), ++k) {
    uint32_t size = 0;
    void *buf = DCODfetchFrame(v, &size);
    if (!buf) continue;  // not decoded here (colour RLE above 8 bits)
    std::vector<uint8_t> ours(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + size);
    free(buf);
    // JPEG interleaves; native and RLE frames are laid out as the file says.
    const bool planar = encapsulated && !rle ? false : filePlanar == 1;
    ours = canonical(ours, o.samples, bps, planar, v->byteOrder == BA_BYTE_ORDER_BIG);
    std::vector<uint8_t> theirs(o.data.begin() + k * frameBytes,
                                o.data.begin() + (k + 1) * frameBytes);
    theirs = canonical(theirs, o.samples, bps, o.planar == 1, false);
    EXPECT_EQ(ours == theirs, true) << "dataset frame " << k + 1 << " (" << ours.size()
                                    << " bytes, " << theirs.size() << " expected)";
    ++decoded;
  }
  EXPECT_EQ(k, o.frames);
  t.frames += decoded;
  if (decoded) ++t.files;
}

// Every status the reader answers a refusal with.
bool namedStatus(int32_t status) {
  static const int32_t kNamed[] = {IF_ERR_ITEM,
                                   IF_ERR_COLOR_MEMORY,
                                   IF_ERR_READ,
                                   IF_ERR_FRAME_INDEX,
                                   IF_ERR_UNPACK_MEMORY,
                                   IF_ERR_PALETTE_INFO,
                                   IF_ERR_PALETTE_CONVERT,
                                   IF_ERR_OPEN,
                                   IF_ERR_EXCEPTION,
                                   IF_ERR_SYNTAX,
                                   IF_ERR_LAYOUT};
  return std::find(std::begin(kNamed), std::end(kNamed), status) != std::end(kNamed);
}

// Kinds without a result element type, or not narrowed: refused by design.
bool refusedKind(const OracleImage &o) {
  return o.bitsAllocated < 8 || (o.samples == 3 && o.bitsAllocated != 8) ||
         (o.samples == 1 && o.bitsAllocated > 16);
}

// The least and greatest sample of an arranged frame: 4-byte colour pixels
// (the fourth byte is none), or 8- or 16-bit grey samples.
std::pair<int32_t, int32_t> frameRange(const IMAGEINFO *info, const uint8_t *buf) {
  const size_t pixels = (size_t)info->rows * info->columns;
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (size_t i = 0; i < pixels; ++i) {
    int32_t v[3];
    int n = 1;
    if (info->resElementType == 'L') {
      n = 3;
      for (int k = 0; k < 3; ++k) v[k] = buf[4 * i + k];
    } else if (info->resElementType == 'C' || info->resElementType == 'c') {
      v[0] = info->resElementType == 'c' ? (int8_t)buf[i] : buf[i];
    } else {
      const uint16_t w = (uint16_t)(buf[2 * i] | (buf[2 * i + 1] << 8));
      v[0] = info->resElementType == 's' ? (int16_t)w : w;
    }
    for (int k = 0; k < n; ++k) {
      lo = std::min(lo, v[k]);
      hi = std::max(hi, v[k]);
    }
  }
  return {lo, hi};
}

struct ReaderTally {
  int files = 0, frames = 0, refusedFiles = 0, refusedFrames = 0;
};

// The reader shows every frame as the independent reader decodes it, with
// its range, or refuses it by a named status.
void compareReaderFrames(const std::string &path, const std::string &syntax, const OracleImage &o,
                         ReaderTally &t) {
  Opened f(path, false);
  // Not an image (RT dose and the like): the import refuses it.
  if (!f.record || f.record->objectType != DB_Image) return;
  if (!f.info) {
    EXPECT_TRUE(namedStatus(f.initStatus)) << f.initStatus;
    if (f.initStatus == IF_ERR_SYNTAX) {
      EXPECT_FALSE(decodedSyntax(syntax.c_str())) << "a syntax the reader decodes is refused";
    } else if (o.ok) {
      EXPECT_TRUE(refusedKind(o)) << "a kind the reader hands out is refused: " << f.initStatus;
    }
    ++t.refusedFiles;
    return;
  }
  EXPECT_TRUE(decodedSyntax(syntax.c_str())) << "a syntax the reader does not decode is opened";
  if (o.ok) {
    EXPECT_EQ(f.info->numberOfFrames, o.frames);
  }
  bool shown = false;
  for (int n = 1; n <= f.info->numberOfFrames; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> buf = f.buffer();
    const int32_t status = IFreadMultiFrames(f.info, n, buf.data());
    if (status != 0) {
      EXPECT_TRUE(namedStatus(status)) << status;
      if (o.ok) {
        EXPECT_TRUE(refusedKind(o)) << "a frame the reader hands out is refused: " << status;
      }
      ++t.refusedFrames;
      continue;
    }
    ASSERT_TRUE(o.ok) << "a frame the independent reader does not decode is shown";
    std::vector<uint8_t> want = expectedFrame(o, n);
    // Native YBR_FULL_422 is turned into RGB here by a formula of this
    // reader's own (no decoder is involved): within 1 of it.
    const int tolerance = o.photometric == "YBR_FULL_422" ? 1 : 0;
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i)
      worst = std::max(worst, std::abs((int)buf[i] - (int)want[i]));
    EXPECT_LE(worst, tolerance) << "reader frame " << n;
    const std::pair<int32_t, int32_t> range = frameRange(f.info, buf.data());
    EXPECT_EQ(f.info->minimum, range.first) << "reader frame " << n;
    EXPECT_EQ(f.info->maximum, range.second) << "reader frame " << n;
    ++t.frames;
    shown = true;
  }
  if (shown) ++t.files;
}

std::string syntaxOf(const std::string &path) {
  int32_t status = 0;
  Dataset d = readDataset(path, &status);
  const char *uid = status == 1 ? DCODgetText(d.get(), DCM_TransferSyntaxUID) : nullptr;
  return uid ? uid : "";
}

TEST(PublicFrames, BitExactThroughBothPaths) {
  IFregisterDicomCodecs();
  std::vector<std::string> eligible;
  for (const std::string &path : publicFiles()) {
    int32_t status = 0;
    Dataset d = readDataset(path, &status);
    if (status == 1 && DCODfindElement(d.get(), nullptr, DCM_PixelData, 0) &&
        decodedSyntax(DCODgetText(d.get(), DCM_TransferSyntaxUID)))
      eligible.push_back(path);
  }
  if (eligible.empty()) GTEST_SKIP() << "public test files (python3-pydicom) are not installed";
  std::vector<OracleImage> oracles = oracle(eligible);
  Tally dataset;
  int oracleFiles = 0;
  for (size_t i = 0; i < eligible.size(); ++i) {
    if (!oracles[i].ok) continue;  // the independent reader does not decode it
    ++oracleFiles;
    SCOPED_TRACE(eligible[i]);
    compareDatasetFrames(eligible[i], oracles[i], dataset);
  }
  if (oracleFiles == 0)
    GTEST_SKIP() << "the independent reader (dcmtk, python3-pydicom) is not installed";
  printf("public frames: dataset %d frames of %d files\n", dataset.frames, dataset.files);
  EXPECT_GE(dataset.files, 30);
}

// Through the image reader: every public file with pixel data, and every
// native one re-encoded by DCMTK in implicit VR, in big endian, and in big
// endian from implicit VR (8-bit data then held as OW words).
TEST(PublicFrames, ReaderShowsRightOrRefuses) {
  if (!haveTools({"dcmconv"})) GTEST_SKIP() << "dcmconv (dcmtk) is missing";
  IFregisterDicomCodecs();
  TempDir dir;
  std::vector<std::string> files;
  for (const std::string &path : publicFiles()) {
    int32_t status = 0;
    Dataset d = readDataset(path, &status);
    if (status != 1 || !DCODfindElement(d.get(), nullptr, DCM_PixelData, 0)) continue;
    files.push_back(path);
    const std::string syntax = syntaxOf(path);
    if (syntax != "1.2.840.10008.1.2" && syntax != "1.2.840.10008.1.2.1" &&
        syntax != "1.2.840.10008.1.2.2")
      continue;
    const std::string base = dir / path.substr(path.rfind('/') + 1);
    if (run("dcmconv +ti '" + path + "' '" + base + ".ti.dcm'")) {
      files.push_back(base + ".ti.dcm");
      if (run("dcmconv +tb '" + base + ".ti.dcm' '" + base + ".ti.tb.dcm'"))
        files.push_back(base + ".ti.tb.dcm");
    }
    if (run("dcmconv +tb '" + path + "' '" + base + ".tb.dcm'")) files.push_back(base + ".tb.dcm");
  }
  if (files.empty()) GTEST_SKIP() << "public test files (python3-pydicom) are not installed";
  std::vector<OracleImage> oracles = oracle(files);
  if (std::none_of(oracles.begin(), oracles.end(), [](const OracleImage &o) { return o.ok; }))
    GTEST_SKIP() << "the independent reader (dcmtk, python3-pydicom) is not installed";
  ReaderTally t;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    compareReaderFrames(files[i], syntaxOf(files[i]), oracles[i], t);
  }
  printf("reader: %d frames of %d files shown; %d files and %d frames refused, of %zu files\n",
         t.frames, t.files, t.refusedFiles, t.refusedFrames, files.size());
  EXPECT_GE(t.files, 55);
}

}  // namespace
