// Images of impossible geometry, as a broken modality writes them: the
// layout check names the fault, and the reader refuses them.
#include <gtest/gtest.h>

#include "imagefile/IFimageInfo.h"
#include "ifreader/ifreader_util.h"
#include "support/hostile_media.h"

namespace {

using iftest::Opened;

TEST(IFlayoutHostile, ImpossibleGeometryIsNamedAndRefused) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  struct Case {
    const char *medium;
    int32_t fault;
  } const kCases[] = {
      {"huge", IF_LAYOUT_TOO_LARGE},  {"zero", IF_LAYOUT_NO_SIZE},
      {"bits0", IF_LAYOUT_BITS},      {"bits64", IF_LAYOUT_BITS},
      {"highbit99", IF_LAYOUT_BITS},  {"short", IF_LAYOUT_NO_PIXEL_DATA},
      {"framesmax", IF_LAYOUT_SOUND}, {"frames100k", IF_LAYOUT_SOUND},
  };
  for (const Case &c : kCases) {
    // The false keeps the destructor of Opened from deleting the file, which belongs to the shared
    // media.
    Opened f(media / c.medium + "/I1", false);
    // image() only casts the record, so a null one must stop here before the layout check gets it.
    ASSERT_NE(f.image(), nullptr) << c.medium;
    EXPECT_EQ(IFcheckImageLayout(f.image()).fault, c.fault) << c.medium;
    EXPECT_EQ(f.info != nullptr, c.fault == IF_LAYOUT_SOUND) << c.medium;
    // The two sound cases, framesmax and frames100k, must come out with a frame count of one; a
    // refused case must carry its reason in initStatus.
    if (f.info)
      EXPECT_EQ(f.info->numberOfFrames, 1) << c.medium;
    else
      EXPECT_EQ(f.initStatus, IF_ERR_LAYOUT) << c.medium;
  }
}

}  // namespace
