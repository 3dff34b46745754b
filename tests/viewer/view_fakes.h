// The image view base with the mosaic view's operations stubbed: it paints
// what its layout holds. The view suites and the paint benchmark derive
// from it.
#pragma once

#include "viewer/views/MMview.h"

namespace viewfakes {

class StubView : public CMMview {
 public:
  CIrc *GetCurrentGridEntry() override { return nullptr; }
  CMMmosaicGrid *GetGrid() override { return nullptr; }
  CGRmanager *GetAnnotationTool() override { return nullptr; }
  int32_t ScrollToImage(int32_t, CIrc *) override { return 0; }
  void PropagateTileView(CIrc *) override {}
  void NotifyDisplayChanged() override {}
  void Refresh() override {}
  int32_t SetTextInfoConfig(CMMtextInfoConfigPair *) override { return 0; }
  int32_t CineStep(int32_t) override { return 0; }
  int32_t StepPage(int32_t) override { return 0; }
  int32_t StepImage(int32_t) override { return 0; }
  int32_t PrepareExportLayout(MMexportState *, const MMexportOptions *) override { return 0; }
  int32_t RestoreExportLayout(MMexportState *) override { return 0; }
  int32_t DrawTextOverlays(const MMexportOptions *) override { return 0; }
  CDIBlayout *GetLayout() override { return m_layout; }
  POINT GetLayoutOffset() override { return POINT{m_offsetX, m_offsetY}; }

  using CMMview::SetLayoutObject;
  using CMMview::SetLayoutOffset;
};

}  // namespace viewfakes
