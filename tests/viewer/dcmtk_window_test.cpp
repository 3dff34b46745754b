// Build8BitLut for windows of 16 and wider against DCMTK's dcm2pnm on
// generated ramps: unsigned 12-bit, signed 16-bit rescaled by -1024, a VOI
// LUT whose largest entry fills its declared bits, and MONOCHROME1.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "part10_writer.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/model/MMwindowLevel.h"

namespace {

const char kDcm2pnm[] = "/usr/bin/dcm2pnm";
constexpr int kSide = 64;  // 4096 pixels: one per stored value of a 12-bit ramp

// The defaults describe an unsigned 12-bit MONOCHROME2 image without rescaling, so each case sets
// just what differs.
struct Image {
  bool signedPixels = false;
  int bitsStored = 12;
  bool monochrome1 = false;
  double intercept = 0;
  std::vector<uint16_t> voi;  // empty: no VOI LUT
  int voiBits = 12;
};

std::string writeFile(const Image &im, const std::string &path) {
  const char *sop = "1.2.840.10008.5.1.4.1.1.7";
  const char *uid = "1.2.826.0.1.3680043.2.1143.41.1";
  Part10 ds;
  // DICOM requires the elements of a data set in ascending tag order, so a new one has to be
  // inserted at its place and not appended.
  ds.str(0x0008, 0x0016, "UI", sop);
  ds.str(0x0008, 0x0018, "UI", uid);
  ds.str(0x0008, 0x0060, "CS", "OT");
  ds.us(0x0028, 0x0002, {1});
  ds.str(0x0028, 0x0004, "CS", im.monochrome1 ? "MONOCHROME1" : "MONOCHROME2");
  ds.us(0x0028, 0x0010, {kSide});
  ds.us(0x0028, 0x0011, {kSide});
  ds.us(0x0028, 0x0100, {16});
  ds.us(0x0028, 0x0101, {uint16_t(im.bitsStored)});
  ds.us(0x0028, 0x0102, {uint16_t(im.bitsStored - 1)});
  ds.us(0x0028, 0x0103, {uint16_t(im.signedPixels)});
  ds.str(0x0028, 0x1052, "DS", std::to_string(int(im.intercept)));
  ds.str(0x0028, 0x1053, "DS", "1");
  if (!im.voi.empty()) {
    Part10 item;
    // The descriptor holds the number of entries, the first stored value mapped, and the bits per
    // entry. The test hands the same three values to SetVoiLut.
    item.us(0x0028, 0x3002, {uint16_t(im.voi.size()), 0, uint16_t(im.voiBits)});
    item.ow(0x0028, 0x3006, im.voi);
    ds.sequence(0x0028, 0x3010, item);
  }
  std::vector<uint16_t> pixels(kSide * kSide);
  // Each pixel holds its own index, shifted by -2048 when signed. The cast keeps the two's
  // complement bits, so -2048 is written as 63488.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint16_t(im.signedPixels ? int(i) - 2048 : int(i));
  ds.ow(0x7FE0, 0x0010, pixels);
  writePart10(path, sop, uid, ds);
  return path;
}

// dcm2pnm's 8-bit levels of the file, in pixel order; empty on failure.
std::vector<int> dcmtkLevels(const std::string &path, const std::string &options) {
  std::vector<int> out;
  FILE *p = popen(
      (std::string(kDcm2pnm) + " +opb " + options + " '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char magic[3] = {0};
  int width = 0, height = 0, maximum = 0;
  // The output is read as a plain text PGM: the mark P2, width, height and maximum, then one
  // number per pixel. Another format, or a tool that fails, leaves the list empty.
  if (fscanf(p, "%2s %d %d %d", magic, &width, &height, &maximum) == 4 &&
      std::string(magic) == "P2") {
    int v = 0;
    // Output that breaks off gives a shorter list, which the caller's size check turns into a
    // failure.
    for (int i = 0; i < width * height && fscanf(p, "%d", &v) == 1; ++i) out.push_back(v);
  }
  pclose(p);
  return out;
}

Image signed16() {
  Image im;
  im.signedPixels = true;
  im.bitsStored = 16;
  // The stored ramp -2048..2047 becomes -3072..1023 after the rescale, so the tissue windows below
  // fall inside it.
  im.intercept = -1024;
  return im;
}

Image withVoi(const std::vector<uint16_t> &data) {
  Image im;
  im.voi = data;
  return im;
}

Image monochrome1() {
  Image im;
  im.monochrome1 = true;
  return im;
}

TEST(Build8BitLutAgainstDcmtk, WindowsVoiLutsAndMonochrome1) {
  struct stat st;
  if (stat(kDcm2pnm, &st) != 0) GTEST_SKIP() << "dcm2pnm (Debian package dcmtk) is not installed";
  char tmpl[] = "/tmp/qywindowXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::vector<uint16_t> squares(4096);
  // The curve runs from 0 to exactly 4095, the largest 12-bit value, and is bent in between: entry
  // 2048 maps to 1024.
  for (size_t k = 0; k < squares.size(); ++k) squares[k] = uint16_t(k * k / 4095);

  struct Case {
    const char *what;
    Image image;
    double center, width;  // width 0: the VOI LUT
  } cases[] = {
      {"12-bit, wide", {}, 2048, 1000},
      {"12-bit, width 16", {}, 100, 16},
      {"12-bit, width 17", {}, 3000.5, 17},
      {"12-bit, whole range", {}, 2048, 4096},
      {"signed 16, soft tissue", signed16(), 40, 400},
      {"signed 16, lung", signed16(), -600, 1600},
      {"signed 16, bone", signed16(), 480, 2500},
      {"VOI LUT filling 12 bits", withVoi(squares), 0, 0},
      {"MONOCHROME1", monochrome1(), 2048, 1000},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = writeFile(c.image, dir + "/case" + std::to_string(n++) + ".dcm");
    const bool voi = c.width == 0;
    char options[96];
    if (voi)
      std::snprintf(options, sizeof options, "+Wl 1");
    else
      std::snprintf(options, sizeof options, "+Ww %g %g", c.center, c.width);
    const std::vector<int> theirs = dcmtkLevels(path, options);
    ASSERT_EQ(theirs.size(), size_t(kSide * kSide)) << "dcm2pnm " << options;

    const int32_t first = c.image.signedPixels ? -2048 : 0;
    CMMmodalityLut rescale;
    rescale.SetRescale(1.0f, float(c.image.intercept));
    CMMlutCorrection correction;
    // MONOCHROME1 shows low values bright, which on our side is expressed as an inverse
    // correction.
    correction.SetInverse(c.image.monochrome1);
    CMMwindowLevel wl;
    // The data range is given in rescaled values, while Build8BitLut below starts from the stored
    // value and receives the rescale separately.
    wl.SetDataRange(float(first + c.image.intercept), float(first + 4095 + c.image.intercept));
    if (voi)
      ASSERT_TRUE(wl.SetVoiLut(int(c.image.voi.size()), 0, c.image.voiBits, c.image.voi.data()));
    else
      wl.SetCenterWidth(float(c.width), float(c.center));
    std::vector<uint8_t> ours(kSide * kSide);
    ASSERT_TRUE(wl.Build8BitLut(ours.data(), int(ours.size()), first, &rescale, &correction));
    int bad = 0, exact = 0;
    // Table entry i belongs to stored value first + i, which is also what pixel i holds, so the
    // two lists compare index by index.
    for (size_t i = 0; i < ours.size(); ++i) {
      exact += ours[i] == theirs[i];
      // A difference of one level is accepted as rounding. Larger ones fail, but just the first
      // three are printed to keep the log readable.
      if (std::abs(ours[i] - theirs[i]) > 1 && ++bad < 4)
        ADD_FAILURE() << "stored " << first + int(i) << ": " << int(ours[i]) << " vs DCMTK "
                      << theirs[i];
    }
    // DCMTK rounds the inverted levels the other way; elsewhere nearly all agree.
    if (!c.image.monochrome1) {
      // With 4096 entries, more than 3686 must match exactly, so a table that is off by one
      // throughout does not pass.
      EXPECT_GT(exact, int(ours.size()) * 9 / 10) << "mostly the same level";
    }
  }
  std::string cleanup = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

}  // namespace
