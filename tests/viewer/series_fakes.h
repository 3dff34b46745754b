// Fakes of the viewer's series tests: the application shell and an image
// node that keeps its frames' window flags and stored window.
#pragma once

#include <vector>

#include "Sl/SLnode.h"
#include "viewer/model/MMnodeLinks.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/QyOriginalFrame.h"

namespace viewertest {

class FakeShell : public MMshell {
 public:
  HWND main = nullptr;
  bool closingAll = false;
  HWND GetMainWindow() override { return main; }
  bool IsClosingAllDocuments() override { return closingAll; }
};

// An image node keeping its frames' window flags and its stored window.
class FakeImageNode : public SLnode, public MMimageNodeLink {
 public:
  explicit FakeImageNode(int frames) : flags(size_t(frames), 0) {}
  std::vector<int32_t> flags;
  float width = 0, centre = 0;

  bool HasMultipleFrames() override { return flags.size() > 1; }
  int32_t GetFrameWindowFlag(int32_t p) const override {
    if (p >= 1 && p <= int32_t(flags.size())) return flags[size_t(p - 1)];
    for (int32_t f : flags)
      if (f) return 1;
    return 0;
  }
  void SetFrameWindowFlag(int32_t v, int32_t p) override {
    if (p >= 1 && p <= int32_t(flags.size()))
      flags[size_t(p - 1)] = v;
    else
      for (int32_t &f : flags) f = v;
  }
  float GetStoredWidth() const override { return width; }
  float GetStoredCenter() const override { return centre; }
  int32_t SetStoredWindow(float w, float c) override {
    width = w, centre = c;
    return 1;
  }
  bool IsFileOpen() const override { return fileOpen != 0; }
  void SetNeedsReload(bool on) override { reload = on; }
  int32_t LoadImageInfo() override {
    reload = false;
    ++loads;
    return loadResult;
  }
  bool NeedsReload() const override { return reload; }
  void FreePixels(bool) override { ++pixelsFreed; }
  int32_t GetPhotometric() const override { return photometric; }
  // Codes 3 to 10 are colour.
  int32_t GetDocTemplateId() const override {
    return photometric >= 3 && photometric <= 10 ? 130 : 129;
  }

  int32_t fileOpen = 0, loadResult = 1, photometric = 0;
  bool reload = false;
  int loads = 0, pixelsFreed = 0;
};

// A series image that answers what its frames ask: the frames it holds,
// no patient, no files, never lossy.
class FakeSeriesImage : public CQySeriesImage {
 public:
  int32_t IsLossy() override { return 0; }
  SLnode *GetPatientNode() override { return nullptr; }
  SLnode *GetStudyNode() override { return nullptr; }
  int32_t GetFrameCount() override { return int32_t(GetCount()); }
  int32_t GetAvailableFrameCount() override { return int32_t(GetCount()); }
  double GetMinValue() override { return 0; }
  double GetMaxValue() override { return 0; }
  int32_t HasOpenFiles() override { return 0; }
  int32_t RefreshPixelRanges() override { return 0; }
  void SetLossy() override {}
};

}  // namespace viewertest
