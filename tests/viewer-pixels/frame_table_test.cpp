// Frame states beside real ranges: saturated 16-bit frames stay loaded, a
// queued frame takes only the result of its own request.
#include <gtest/gtest.h>

#include "viewer/model/MMframeTable.h"

namespace {

TEST(FrameTable, StatesBesideRealRanges) {
  CMMframeTable t;
  EXPECT_FALSE(t.Init(-1));
  ASSERT_TRUE(t.Init(4));
  EXPECT_TRUE(t.AnyPending());
  EXPECT_FALSE(t.AllValid());
  // Ranges that the old in-range markers would have read as states.
  const int32_t ranges[][2] = {
      {0xFFFC, 0xFFFE}, {0xFFFE, -0xFFFF}, {0x10000, 0x10000}, {-32768, 65535}};
  for (int32_t i = 0; i < 4; ++i) {
    t.SetQueued(i, uint64_t(10 + i));
    EXPECT_TRUE(t.IsPending(i));
    t.SetLoaded(i, ranges[i][0], ranges[i][1]);
    EXPECT_TRUE(t.IsValid(i));
    EXPECT_FALSE(t.IsPending(i));
    int32_t lo = 1, hi = 1;
    ASSERT_TRUE(t.GetRange(i, &lo, &hi));
    EXPECT_EQ(lo, ranges[i][0]);
    EXPECT_EQ(hi, ranges[i][1]);
  }
  EXPECT_TRUE(t.AllValid());
  EXPECT_FALSE(t.AnyPending());
  t.SetReadFailed(2);
  EXPECT_FALSE(t.IsPending(2));
  EXPECT_FALSE(t.IsValid(2));
  EXPECT_FALSE(t.AllValid());
  EXPECT_FALSE(t.GetRange(2, nullptr, nullptr));
  // Outside the table: not loaded, nothing changes.
  EXPECT_EQ(t.GetState(4), MM_FRAME_NOT_LOADED);
  t.SetLoaded(4, 0, 0);
  t.SetLoaded(-1, 0, 0);
  EXPECT_EQ(t.GetCount(), 4);
  CMMframeTable none;
  ASSERT_TRUE(none.Init(0));
  EXPECT_TRUE(none.AllValid());
  EXPECT_FALSE(none.AnyPending());
}

TEST(FrameTable, OnlyTheAwaitedRequestCounts) {
  CMMframeTable t;
  ASSERT_TRUE(t.Init(2));
  t.SetQueued(0, 5);
  EXPECT_TRUE(t.IsAwaited(0, 5));
  EXPECT_FALSE(t.IsAwaited(0, 4));  // an older request of the same frame
  EXPECT_FALSE(t.IsAwaited(1, 5));
  EXPECT_FALSE(t.IsAwaited(1, 0));
  t.SetQueued(0, 6);  // queued again
  EXPECT_FALSE(t.IsAwaited(0, 5));
  t.SetQueued(1, 7);
  t.ForgetQueued();  // cancelled
  EXPECT_EQ(t.GetState(0), MM_FRAME_NOT_LOADED);
  EXPECT_FALSE(t.IsAwaited(0, 6));
  EXPECT_FALSE(t.IsAwaited(1, 7));
  t.SetQueued(1, 8);
  t.SetLoaded(1, 1, 2);
  EXPECT_FALSE(t.IsAwaited(1, 8));  // applied once
}

// Whether any frame is pending and whether all are valid are counted as
// frames change state: after every change they are what a walk over the
// frames finds, through loads, failures, reads again, cancels and a new size.
TEST(FrameTable, CountedStatesAreWhatAWalkFinds) {
  enum Op { kInit, kQueue, kLoad, kFail, kNotLoaded, kForgetQueued };
  struct Step {
    Op op;
    int32_t index;  // the frame, or the count for kInit
  } const steps[] = {
      {kInit, 3},  {kQueue, 0},        {kQueue, 1},        {kLoad, 0},  {kLoad, 0}, {kFail, 1},
      {kQueue, 2}, {kLoad, 2},         {kNotLoaded, 1},    {kQueue, 1}, {kLoad, 1}, {kFail, 1},
      {kLoad, 1},  {kQueue, 0},        {kForgetQueued, 0}, {kLoad, 0},  {kLoad, 7}, {kFail, -1},
      {kInit, 2},  {kLoad, 0},         {kLoad, 1},         {kInit, 0},  {kInit, 1}, {kFail, 0},
      {kQueue, 0}, {kForgetQueued, 0}, {kLoad, 0},
  };
  CMMframeTable t;
  ASSERT_TRUE(t.Init(0));
  int n = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(n++);
    switch (s.op) {
      case kInit:
        ASSERT_TRUE(t.Init(s.index));
        break;
      case kQueue:
        t.SetQueued(s.index, uint64_t(n));
        break;
      case kLoad:
        t.SetLoaded(s.index, 0, 1);
        break;
      case kFail:
        t.SetReadFailed(s.index);
        break;
      case kNotLoaded:
        t.SetNotLoaded(s.index);
        break;
      case kForgetQueued:
        t.ForgetQueued();
        break;
    }
    bool pending = false, valid = true;
    for (int32_t i = 0; i < t.GetCount(); ++i) {
      pending = pending || t.IsPending(i);
      valid = valid && t.IsValid(i);
    }
    EXPECT_EQ(t.AnyPending(), pending);
    EXPECT_EQ(t.AllValid(), valid);
  }
}

}  // namespace
