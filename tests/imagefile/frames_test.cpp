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
      std::vector<uint8_t> got = frames[(size_t)i];
      if (std::string(r.name) == "rle8_rgb") {
        // RLE colour comes back as planes; the reference is interleaved.
        std::vector<uint8_t> inter(got.size());
        size_t n = got.size() / 3;
        for (size_t p = 0; p < n; p++)
          for (size_t s = 0; s < 3; s++) inter[p * 3 + s] = got[s * n + p];
        got.swap(inter);
      }
      EXPECT_EQ(got, ref) << "frame " << i + 1;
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
