#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imagefile/AviMovieWriter.h"

namespace {

std::string tempFile(const char *name) {
  return ::testing::TempDir() + "qy_avi_" + std::to_string(getpid()) + "_" + name;
}

struct Frame {
  BITMAPINFOHEADER h{};
  std::vector<uint8_t> bits;
  Frame(int32_t width, int32_t height, uint8_t shade, uint16_t bpp = 24) {
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bpp;
    h.biCompression = BI_RGB;
    int32_t rows = height < 0 ? -height : height;
    size_t stride = (((size_t)width * bpp + 31) / 32) * 4;
    h.biSizeImage = (DWORD)(stride * (size_t)rows);
    bits.assign(h.biSizeImage, shade);
  }
};

uint32_t le32(const std::vector<uint8_t> &v, size_t at) {
  return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | ((uint32_t)v[at + 3] << 24);
}

size_t find(const std::vector<uint8_t> &v, const char *fcc, size_t from = 0) {
  for (size_t i = from; i + 4 <= v.size(); i++)
    if (memcmp(&v[i], fcc, 4) == 0) return i;
  return std::string::npos;
}

// ffprobe's answer for the video stream: "frames rate width height codec".
std::string probe(const std::string &path) {
  std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=nb_read_frames,r_frame_rate,width,height,codec_name -of csv=p=0 '" +
                    path + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return "";
  char line[256] = {0};
  std::string out = fgets(line, sizeof line, p) ? line : "";
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

TEST(IFavi, FramesFollowOnePerPeriodAndPlay) {
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  std::string path = tempFile("three.avi");
  {
    AviMovieWriter w(path.c_str(), 5);
    for (uint8_t shade : {10, 20, 30}) {
      Frame f(8, 6, shade);
      EXPECT_EQ(w.AddFrame(&f.h, f.bits.data(), nullptr), 1);
    }
    Frame other(9, 6, 40);
    EXPECT_EQ(w.AddFrame(&other.h, other.bits.data(), nullptr), 0);  // another size: refused
    EXPECT_EQ(w.GetFrameCount(), 3);
  }
  std::vector<uint8_t> file = readFile(path);
  ASSERT_GT(file.size(), 200u);
  EXPECT_EQ(memcmp(file.data(), "RIFF", 4), 0);
  EXPECT_EQ(le32(file, 4), file.size() - 8);
  size_t avih = find(file, "avih");
  EXPECT_EQ(le32(file, avih + 8), 200000u);  // microseconds per frame at 5 per second
  EXPECT_EQ(le32(file, avih + 24), 3u);
  size_t strh = find(file, "strh");
  EXPECT_EQ(le32(file, strh + 28), 1u);  // scale
  EXPECT_EQ(le32(file, strh + 32), 5u);  // rate
  EXPECT_EQ(le32(file, strh + 40), 3u);  // length: positions 0, 1, 2
  size_t idx = find(file, "idx1");
  ASSERT_NE(idx, std::string::npos);
  EXPECT_EQ(le32(file, idx + 4), 3u * 16);
  size_t movi = find(file, "movi");
  for (int i = 0; i < 3; i++) {
    size_t e = idx + 8 + 16 * (size_t)i;
    EXPECT_EQ(memcmp(&file[e], "00db", 4), 0);
    EXPECT_EQ(le32(file, e + 4), AVIIF_KEYFRAME);
    size_t chunk = movi + le32(file, e + 8);
    EXPECT_EQ(memcmp(&file[chunk], "00db", 4), 0);
    EXPECT_EQ(file[chunk + 8], 10 * (i + 1));
  }
  if (haveTool("ffprobe")) {
    EXPECT_EQ(probe(path), "rawvideo,8,6,5/1,3");
  }
  std::remove(path.c_str());
}

TEST(IFavi, CancelledDialogWritesNothingAndRetries) {
  std::string path = tempFile("cancel.avi");
  AviMovieWriter w(path.c_str(), 10);
  Frame f(4, 4, 99);
  AVISetSaveOptionsAnswer(FALSE, 0, 0);
  EXPECT_EQ(w.AddFrame(&f.h, f.bits.data(), nullptr), 0);
  EXPECT_EQ(w.GetFrameCount(), 0);
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  EXPECT_EQ(w.AddFrame(&f.h, f.bits.data(), nullptr), 1);
  EXPECT_EQ(w.GetFrameCount(), 1);
}

TEST(IFavi, TopDownFramesAreStoredBottomUp) {
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  std::string path = tempFile("topdown.avi");
  {
    AviMovieWriter w(path.c_str(), 1);
    Frame f(4, -2, 0);
    memset(f.bits.data(), 0xAA, 12);  // the top row
    EXPECT_EQ(w.AddFrame(&f.h, f.bits.data(), nullptr), 1);
  }
  std::vector<uint8_t> file = readFile(path);
  size_t strf = find(file, "strf");
  EXPECT_EQ((int32_t)le32(file, strf + 16), 2);  // positive height in the file
  size_t chunk = find(file, "00db", find(file, "movi"));
  EXPECT_EQ(file[chunk + 8], 0);          // first stored row: the bottom one
  EXPECT_EQ(file[chunk + 8 + 12], 0xAA);  // then the top row
  std::remove(path.c_str());
}

TEST(IFavi, MotionJpegChoice) {
  AVISetSaveOptionsAnswer(TRUE, mmioFOURCC('M', 'J', 'P', 'G'), 8000);
  std::string path = tempFile("mjpg.avi");
  {
    AviMovieWriter w(path.c_str(), 25);
    for (int i = 0; i < 4; i++) {
      Frame f(32, 16, (uint8_t)(i * 50), 32);
      EXPECT_EQ(w.AddFrame(&f.h, f.bits.data(), nullptr), 1);
    }
  }
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  std::vector<uint8_t> file = readFile(path);
  size_t chunk = find(file, "00dc", find(file, "movi"));
  ASSERT_NE(chunk, std::string::npos);
  EXPECT_EQ(file[chunk + 8], 0xFF);
  EXPECT_EQ(file[chunk + 9], 0xD8);
  if (haveTool("ffprobe")) {
    EXPECT_EQ(probe(path), "mjpeg,32,16,25/1,4");
  }
  std::remove(path.c_str());
}

TEST(IFavi, FailuresAreCleanAndKeepTheFileValid) {
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  AviMovieWriter missing("/nonexistent-folder/x.avi", 5);
  Frame f(8, 8, 1);
  EXPECT_EQ(missing.AddFrame(&f.h, f.bits.data(), nullptr), 0);
  EXPECT_EQ(missing.GetLastError(), AVIERR_FILEOPEN);

  // A file that would pass its size limit stops before it, readable.
  std::string path = tempFile("limit.avi");
  AVISetFileSizeLimit(2000);
  {
    AviMovieWriter w(path.c_str(), 5);
    int written = 0;
    for (int i = 0; i < 20; i++) written += w.AddFrame(&f.h, f.bits.data(), nullptr);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 20);
    EXPECT_EQ(w.GetFrameCount(), written);
  }
  AVISetFileSizeLimit(0);
  std::vector<uint8_t> file = readFile(path);
  EXPECT_LE(file.size(), 2000u);
  EXPECT_EQ(le32(file, 4), file.size() - 8);
  if (haveTool("ffprobe")) {
    std::string p = probe(path);
    EXPECT_EQ(p.substr(0, 14), "rawvideo,8,8,5");
  }
  std::remove(path.c_str());
}
