// Hostile files on import: a frame count is never taken beyond the frames
// whose data the file holds.
#include <gtest/gtest.h>

#include "import/import_util.h"
#include "support/hostile_media.h"

namespace {

using importtest::importPath;
using importtest::releaseImageChain;

// Frame counts claimed far past the data: the record holds the frames present
// (native: the data over the frame size; encapsulated: the frames with fragments).
TEST(OBimportHostile, FrameCountBoundedByTheData) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  struct Case {
    const char *medium;
    int32_t frames;
  } const kCases[] = {{"frames100k", 1}, {"framesmax", 1}, {"rlemax", 1}};
  for (const Case &c : kCases) {
    DBobject *record = nullptr;
    const int r = importPath(media / c.medium + "/I1", &record);
    ASSERT_NE(record, nullptr) << c.medium << " " << r;
    ASSERT_EQ(record->objectType, DB_Image);
    auto *image = static_cast<imageOB *>(record);
    EXPECT_EQ(image->numberOfFrames, c.frames) << c.medium;
    releaseImageChain(image);
  }
}

}  // namespace
