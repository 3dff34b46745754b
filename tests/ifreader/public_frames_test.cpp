// Every frame of the public test files (python3-pydicom) that the independent
// reader (DCMTK made native, read by pydicom) and this project both decode is
// bit-exact, through the dataset's frames (DCODfetchFrame) and through the
// image-file reader (IFreadMultiFrames).
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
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
// and/or big-endian (pixel data is OW there: swapped in 16-bit words, as
// DCMTK and the dataset writer do).
std::vector<uint8_t> canonical(std::vector<uint8_t> f, int samples, int bytesPerSample, bool planar,
                               bool bigEndian) {
  if (bigEndian && bytesPerSample > 1)
    for (size_t i = 0; i + 2 <= f.size(); i += 2) std::swap(f[i], f[i + 1]);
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
    const bool planar = rle ? true : encapsulated ? false : filePlanar == 1;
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

void compareReaderFrames(const std::string &path, const OracleImage &o, Tally &t) {
  // Kinds without a result element type, or not narrowed: refused by design.
  if (o.bitsAllocated < 8 || (o.samples == 3 && o.bitsAllocated != 8) ||
      (o.samples == 1 && o.bitsAllocated > 16))
    return;
  Opened f(path, false);
  ASSERT_TRUE(f.record && f.record->objectType == DB_Image);
  ASSERT_NE(f.info, nullptr);
  for (int n = 1; n <= o.frames; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> buf = f.buffer();
    ASSERT_EQ(IFreadMultiFrames(f.info, n, buf.data()), 0);
    std::vector<uint8_t> want = expectedFrame(o, n);
    // Native YBR_FULL_422 is turned into RGB here by a formula of this
    // reader's own (no decoder is involved): within 1 of it.
    const int tolerance = o.photometric == "YBR_FULL_422" ? 1 : 0;
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i)
      worst = std::max(worst, std::abs((int)buf[i] - (int)want[i]));
    EXPECT_LE(worst, tolerance) << "reader frame " << n;
    ++t.frames;
  }
  ++t.files;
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
  Tally dataset, reader;
  int oracleFiles = 0;
  for (size_t i = 0; i < eligible.size(); ++i) {
    if (!oracles[i].ok) continue;  // the independent reader does not decode it
    ++oracleFiles;
    SCOPED_TRACE(eligible[i]);
    compareDatasetFrames(eligible[i], oracles[i], dataset);
    compareReaderFrames(eligible[i], oracles[i], reader);
  }
  if (oracleFiles == 0)
    GTEST_SKIP() << "the independent reader (dcmtk, python3-pydicom) is not installed";
  printf("public frames: dataset %d frames of %d files, reader %d frames of %d files\n",
         dataset.frames, dataset.files, reader.frames, reader.files);
  EXPECT_GE(dataset.files, 30);
  EXPECT_GE(reader.files, 20);
}

}  // namespace
