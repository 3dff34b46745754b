// A program that links the image-file library decodes encapsulated frames
// without registering anything itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dicom/DCODaccess.h"
#include "dicom/DCODframes.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"

namespace {

std::vector<uint8_t> readBytes(const std::string &path) {
  std::vector<uint8_t> out;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
  }
  return out;
}

}  // namespace

TEST(CodecStart, EncapsulatedFramesDecodeWithoutRegistration) {
  DCODcodecHooks hooks;
  DCODgetCodecHooks(&hooks);
  // Nothing was registered or loaded before this point, so hooks that are set come from linking
  // the library alone.
  EXPECT_TRUE(hooks.decodeJpeg && hooks.decodeLossless && hooks.decodeRle);
  EXPECT_TRUE(hooks.compressJpeg && hooks.compressLossless && hooks.compressRle);

  // JPEG, lossless JPEG and RLE: the first frame as the independent
  // decoder's reference pixels.
  const std::string dir = std::string(QY_TEST_DATA) + "/imagefile/";
  for (const char *name : {"jpeg8_rgb", "ls16_grey", "rle16_grey_2frames"}) {
    SCOPED_TRACE(name);
    DCdata *d = nullptr;
    ASSERT_EQ(DCODnewData(&d), DCOD_OK);
    DCODsetPath(d, (dir + name + ".dcm").c_str());
    ASSERT_EQ(DCODreadFile(d), DCOD_OK);
    DCelement *pixels = DCODfindElement(d, nullptr, DCM_PixelData, 0);
    // Passing nullptr asks for the first value, so only frame one is compared, even for the file
    // with two.
    DCvalue *first = pixels ? DCODnextValue(pixels, nullptr) : nullptr;
    uint32_t size = 0;
    void *frame = first ? DCODfetchFrame(first, &size) : nullptr;
    EXPECT_NE(frame, nullptr);
    if (frame) {
      const std::vector<uint8_t> ref = readBytes(dir + name + "_f1.ref");
      // The decoded buffer may be longer than the reference; only the first ref.size() bytes are
      // compared, and this check keeps that range inside the buffer.
      ASSERT_LE(ref.size(), size_t(size));
      EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t *>(frame),
                                     static_cast<uint8_t *>(frame) + ref.size()),
                ref);
      // A value with its own release function must get its frame back through it; otherwise the
      // frame is freed with free.
      if (first->release)
        first->release(frame);
      else
        free(frame);
    }
    // Comes last because first was found through d and its release is still read above.
    DCODdeleteData(&d);
  }
}
