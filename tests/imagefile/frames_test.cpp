#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dicom/DCODaccess.h"
#include "dicom/DCODframes.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "dicom/DCODwriter.h"
#include "fixtures.h"
#include "imagefile/IFdicomCodecs.h"

namespace {

struct Dataset {
  DCdata *d = nullptr;
  explicit Dataset(const std::string &path) {
    DCODnewData(&d);
    DCODsetPath(d, path.c_str());
  }
  ~Dataset() { DCODdeleteData(&d); }
  // Every frame of the pixel data, fetched through its callbacks.
  std::vector<std::vector<uint8_t>> frames(bool &ok) {
    std::vector<std::vector<uint8_t>> out;
    ok = true;
    DCelement *e = DCODfindElement(d, nullptr, DCM_PixelData, 0);
    if (!e) {
      ok = false;
      return out;
    }
    for (DCODlistNode *n = e->values.head; n; n = n->next) {
      DCvalue *v = reinterpret_cast<DCvalue *>(n);
      uint32_t size = 0;
      void *buf = DCODfetchFrame(v, &size);
      if (!buf) {
        ok = false;
        continue;
      }
      const uint8_t *p = static_cast<const uint8_t *>(buf);
      out.emplace_back(p, p + size);
      if (v->release)
        v->release(buf);
      else
        free(buf);
    }
    return out;
  }
};

std::vector<uint8_t> reference(const std::string &prefix, int frame) {
  return readFile(fixtureDir() + "/" + prefix + "_f" + std::to_string(frame) + ".ref");
}

}  // namespace

TEST(IFcodecFrames, EncapsulatedFramesDecodeThroughHooks) {
  IFregisterDicomCodecs();
  struct Row {
    const char *name;
    int frames;
  } rows[] = {{"jpeg8_rgb", 1}, {"jpeg8_grey_2frames", 2}, {"jpeg12_grey", 1},
              {"ls16_grey", 1}, {"rle8_rgb", 1},           {"rle16_grey_2frames", 2}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Dataset ds(fixtureDir() + "/" + r.name + ".dcm");
    ASSERT_EQ(DCODreadFile(ds.d), 1);
    bool ok = false;
    auto frames = ds.frames(ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ((int)frames.size(), r.frames);
    for (int i = 0; i < r.frames; i++) {
      std::vector<uint8_t> ref = reference(r.name, i + 1);
      // RLE colour with Planar Configuration 0 comes interleaved, as the
      // reference.
      EXPECT_EQ(frames[(size_t)i], ref) << "frame " << i + 1;
    }
  }
}

TEST(IFcodecFrames, HooksRefuseBadInput) {
  EXPECT_EQ(DCODdecodeJpegFrame(nullptr, nullptr, 1, 0, 0), nullptr);
  EXPECT_EQ(DCODcompressRleFrame(nullptr, nullptr, nullptr), 10);
  // A frame whose stream is cut gives no buffer (the writer reports 28).
  std::vector<uint8_t> bytes = readFile(fixtureDir() + "/jpeg8_rgb.dcm");
  std::string path = ::testing::TempDir() + "qy_cut_" + std::to_string(getpid()) + ".dcm";
  bytes.resize(bytes.size() - 200);
  writeFile(path, bytes);
  IFregisterDicomCodecs();
  Dataset ds(path);
  if (DCODreadFile(ds.d) == 1) {
    bool ok = true;
    auto frames = ds.frames(ok);
    EXPECT_FALSE(ok);
  }
  unlink(path.c_str());
}

// Transcoding: frames read from one encapsulated syntax are written in
// another; the independent toolkit reads the result back.
TEST(IFcodecFrames, TranscodeThroughFrameWriters) {
  IFregisterDicomCodecs();
  struct Row {
    const char *source, *syntax;
    int frames;
  } rows[] = {{"rle16_grey_2frames", "1.2.840.10008.1.2.4.70", 2},
              {"ls16_grey", "1.2.840.10008.1.2.5", 1},
              {"jpeg8_grey_2frames", "1.2.840.10008.1.2.1", 2}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.source) + " to " + r.syntax);
    std::string out = ::testing::TempDir() + "qy_tc_" + std::to_string(getpid()) + ".dcm";
    {
      Dataset ds(fixtureDir() + "/" + r.source + ".dcm");
      ASSERT_EQ(DCODreadFile(ds.d), 1);
      ASSERT_EQ(DCODset(ds.d, DCOD_SET_TRANSFER_SYNTAX, r.syntax, 0), 1);
      ASSERT_EQ(DCODpreparePixelData(ds.d, 0, 0), 1);
      BAstream *s = BAstreamOpen(out.c_str(), "wb");
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(DCODsetStream(ds.d, s), 1);
      EXPECT_EQ(DCODwriteStream(ds.d), 1);
      s->close(s);
    }
    Dataset back(out);
    ASSERT_EQ(DCODreadFile(back.d), 1);
    bool ok = false;
    auto frames = back.frames(ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ((int)frames.size(), r.frames);
    for (int i = 0; i < r.frames; i++) EXPECT_EQ(frames[(size_t)i], reference(r.source, i + 1));
    // DCMTK decodes what we wrote.
    std::string tool = std::string(r.syntax) == "1.2.840.10008.1.2.5"      ? "dcmdrle"
                       : std::string(r.syntax) == "1.2.840.10008.1.2.4.70" ? "dcmdjpeg"
                                                                           : "dcmdump";
    if (haveTool(tool.c_str())) {
      std::string sink = out + ".native";
      EXPECT_TRUE(run(
          tool +
          (tool == "dcmdump" ? " -q '" + out + "' >/dev/null" : " '" + out + "' '" + sink + "'") +
          " 2>/dev/null"));
      unlink(sink.c_str());
    }
    unlink(out.c_str());
  }
}

// An RLE segment offset pointing past its fragment (into the next frame) is
// refused, whatever lies there.
TEST(IFcodecFrames, RleSegmentsStayInTheirFragment) {
  IFregisterDicomCodecs();
  std::vector<uint8_t> bytes = readFile(fixtureDir() + "/rle16_grey_2frames.dcm");
  const uint8_t header[8] = {2, 0, 0, 0, 64, 0, 0, 0};
  size_t at = 0;
  while (at + 8 <= bytes.size() && memcmp(&bytes[at], header, 8) != 0) at++;
  ASSERT_LT(at + 8, bytes.size());
  ASSERT_GE(at, 8u);
  uint32_t fragment = bytes[at - 4] | (bytes[at - 3] << 8) | (bytes[at - 2] << 16) |
                      ((uint32_t)bytes[at - 1] << 24);
  uint32_t beyond = fragment + 10;
  for (int i = 0; i < 4; i++) bytes[at + 8 + i] = (uint8_t)(beyond >> (8 * i));
  std::string path = ::testing::TempDir() + "qy_rlefrag_" + std::to_string(getpid()) + ".dcm";
  writeFile(path, bytes);
  {
    Dataset ds(path);
    ASSERT_EQ(DCODreadFile(ds.d), 1);
    DCelement *e = DCODfindElement(ds.d, nullptr, DCM_PixelData, 0);
    ASSERT_NE(e, nullptr);
    DCvalue *first = reinterpret_cast<DCvalue *>(e->values.head);
    DCvalue *second = reinterpret_cast<DCvalue *>(e->values.head->next);
    uint32_t size = 0;
    EXPECT_EQ(DCODfetchFrame(first, &size), nullptr);
    void *ok = DCODfetchFrame(second, &size);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t *>(ok), static_cast<uint8_t *>(ok) + size),
              reference("rle16_grey_2frames", 2));
    free(ok);
  }
  unlink(path.c_str());
}

namespace {

// pydicom's pixels of each file, written beside it as "<path>.pixels": every
// frame in the layout its header states (planes for Planar Configuration 1,
// interleaved samples otherwise), 8-bit samples.
bool pydicomPixels(const std::vector<std::string> &paths) {
  std::string command =
      "/usr/bin/python3 -c \"import sys, pydicom\n"
      "for p in sys.argv[1:]:\n"
      "  ds = pydicom.dcmread(p)\n"
      "  a = ds.pixel_array.reshape(int(ds.get('NumberOfFrames', 1)), ds.Rows, ds.Columns, -1)\n"
      "  if ds.get('PlanarConfiguration', 0) == 1: a = a.transpose(0, 3, 1, 2)\n"
      "  open(p + '.pixels', 'wb').write(a.astype('uint8').tobytes())\"";
  for (const std::string &p : paths) command += " '" + p + "'";
  return run(command + " 2>/dev/null");
}

// Frames of 3-sample pixels, interleaved, laid out as planes instead (as a file
// that says Planar Configuration 1 holds them).
std::vector<uint8_t> asPlanes(const std::vector<uint8_t> &interleaved, size_t pixels) {
  constexpr size_t kSamples = 3;
  std::vector<uint8_t> planes(interleaved.size());
  const size_t frame = pixels * kSamples;
  for (size_t f = 0; frame && f + frame <= interleaved.size(); f += frame)
    for (size_t p = 0; p < pixels; ++p)
      for (size_t s = 0; s < kSamples; ++s)
        planes[f + s * pixels + p] = interleaved[f + p * kSamples + s];
  return planes;
}

}  // namespace

// RLE segments are planes; the frame handed on is what the dataset says:
// interleaved for Planar Configuration 0 (the public files), planes for 1
// (our own writer's RLE, which says 1). pydicom decodes the same files.
TEST(IFcodecFrames, RleColourFramesFollowPlanarConfiguration) {
  const std::string samples = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
  if (access((samples + "SC_rgb_rle.dcm").c_str(), R_OK) != 0 ||
      !run("/usr/bin/python3 -c 'import pydicom' 2>/dev/null"))
    GTEST_SKIP() << "pydicom or its test files (python3-pydicom) are not installed";
  IFregisterDicomCodecs();
  // Re-encoded by our RLE writer: the dataset now says 1. From RLE, and from
  // native colour by pixel (planar configuration 0), whose samples the
  // writer gathers plane by plane.
  const std::string tag = std::to_string(getpid()) + ".dcm";
  const std::string planar = ::testing::TempDir() + "qy_rle_planar_" + tag;
  const std::string fromNative = ::testing::TempDir() + "qy_rle_native_" + tag;
  for (const auto &[from, to] : {std::pair{samples + "SC_rgb_rle_2frame.dcm", planar},
                                 std::pair{samples + "SC_rgb_small_odd.dcm", fromNative}}) {
    Dataset ds(from);
    ASSERT_EQ(DCODreadFile(ds.d), 1);
    ASSERT_EQ(DCODset(ds.d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.5", 0), 1);
    ASSERT_EQ(DCODpreparePixelData(ds.d, 0, 0), 1);
    BAstream *s = BAstreamOpen(to.c_str(), "wb");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(DCODsetStream(ds.d, s), 1);
    EXPECT_EQ(DCODwriteStream(ds.d), 1);
    s->close(s);
  }
  const std::vector<std::string> files = {samples + "SC_rgb_rle.dcm",
                                          samples + "SC_rgb_rle_2frame.dcm", planar,
                                          samples + "SC_rgb_small_odd.dcm", fromNative};
  // pydicom's copies go to a folder of ours, beside nothing of the package's.
  const std::string dir = ::testing::TempDir() + "qy_rle_pc_" + std::to_string(getpid());
  ASSERT_TRUE(run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"));
  std::vector<std::string> copies;
  for (size_t i = 0; i < files.size(); ++i) {
    copies.push_back(dir + "/f" + std::to_string(i) + ".dcm");
    ASSERT_TRUE(run("cp '" + files[i] + "' '" + copies.back() + "'"));
  }
  ASSERT_TRUE(pydicomPixels(copies));
  size_t equal = 0, total = 0;
  const int32_t wantPlanar[] = {0, 0, 1, 0, 1};
  // Whose pixels pydicom read are the ones expected: a re-encoded file's are
  // its source's.
  const size_t expectedFrom[] = {0, 1, 1, 3, 3};
  for (size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(files[i]);
    Dataset ds(copies[i]);
    ASSERT_EQ(DCODreadFile(ds.d), 1);
    EXPECT_EQ(DCODgetTopLong(ds.d, DCM_PlanarConfiguration), wantPlanar[i]);
    bool ok = false;
    std::vector<uint8_t> ours;
    for (const std::vector<uint8_t> &f : ds.frames(ok)) ours.insert(ours.end(), f.begin(), f.end());
    EXPECT_TRUE(ok);
    std::vector<uint8_t> theirs = readFile(copies[expectedFrom[i]] + ".pixels");
    if (wantPlanar[i] != wantPlanar[expectedFrom[i]])
      theirs = asPlanes(theirs,
                        size_t(DCODgetTopLong(ds.d, DCM_Rows) * DCODgetTopLong(ds.d, DCM_Columns)));
    ASSERT_EQ(ours.size(), theirs.size());
    size_t same = 0;
    for (size_t k = 0; k < ours.size(); ++k) same += ours[k] == theirs[k];
    EXPECT_EQ(same, ours.size());
    equal += same;
    total += ours.size();
  }
  printf("RLE colour samples equal to pydicom: %zu/%zu\n", equal, total);
  run("rm -rf '" + dir + "'");
  unlink(planar.c_str());
  unlink(fromNative.c_str());
}
