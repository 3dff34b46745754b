// Presentation states of a series by image key, from the generated GSPS
// files of tests/data/viewer/make_series_ps.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dicom/DCODpresentationState.h"
#include "viewer/model/MMpresentationStates.h"

namespace {

const char kSeries[] = "1.2.43.1";
const char kMulti[] = "1.2.43.1.7";  // three frames
const char kSingle[] = "1.2.43.1.8";

std::string fixture(const char *name) { return std::string(QY_TEST_DATA) + "/viewer/" + name; }

int32_t frames(const char *uid) {
  const std::string u = uid;
  return u == kMulti ? 3 : u == kSingle ? 1 : 0;
}

std::string label(DCODpresentationStateList *list, size_t i) {
  auto *state = static_cast<DCODpresentationState *>(list->GetAt(i));
  return state ? state->GetLabel() : "";
}

TEST(PresentationStateKeys, FramesGiveIndexedKeysAndImagesPlainOnes) {
  CMMpresentationStateMap map;
  const std::vector<std::string> paths = {fixture("ps_frames.dcm"), fixture("ps_cut.dcm"),
                                          fixture("missing.dcm"), fixture("ps_plain.dcm")};
  EXPECT_EQ(MMcollectPresentationStates(paths, kSeries, frames, map), 2);
  // Frames 2 and 3 of the multi-frame image; frames 0 and 9 make no key;
  // the other series' image is not this series'.
  EXPECT_EQ(map.Keys(), (std::vector<std::string>{"1.2.43.1.7#2", "1.2.43.1.7#3", "1.2.43.1.8"}));
  for (const char *key : {"1.2.43.1.7#2", "1.2.43.1.7#3"}) {
    DCODpresentationStateList *list = map.Find(key);
    ASSERT_NE(list, nullptr) << key;
    EXPECT_EQ(list->End(), 1u);
    EXPECT_EQ(label(list, 0), "1") << key;
  }
  EXPECT_EQ(label(map.Find(kSingle), 0), "2");
  EXPECT_EQ(map.Find(kMulti), nullptr);
  // Both keys of one file share its state.
  EXPECT_EQ(map.Find("1.2.43.1.7#2")->GetAt(0), map.Find("1.2.43.1.7#3")->GetAt(0));
}

TEST(PresentationStateKeys, StatesAccumulatePerKeyAndOtherSeriesFindNone) {
  CMMpresentationStateMap map;
  const std::vector<std::string> twice = {fixture("ps_plain.dcm"), fixture("ps_plain.dcm")};
  EXPECT_EQ(MMcollectPresentationStates(twice, kSeries, frames, map), 2);
  ASSERT_NE(map.Find(kSingle), nullptr);
  EXPECT_EQ(map.Find(kSingle)->End(), 2u);
  CMMpresentationStateMap none;
  EXPECT_EQ(MMcollectPresentationStates({fixture("ps_frames.dcm")}, "1.2.43.3", frames, none), 1);
  EXPECT_TRUE(none.IsEmpty());
  // Without frame counts no frame is known: only whole images are keyed.
  CMMpresentationStateMap unknown;
  MMcollectPresentationStates({fixture("ps_frames.dcm"), fixture("ps_plain.dcm")}, kSeries, nullptr,
                              unknown);
  EXPECT_EQ(unknown.Keys(), (std::vector<std::string>{"1.2.43.1.8"}));
}

}  // namespace
