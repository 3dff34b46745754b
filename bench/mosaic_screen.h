// A real mosaic view in an MDI child of a headless screen whose client is
// 3840 x 2160, over a series of constant 512 x 512 frames (corners at the
// range's ends), shown columns x rows and rendered. The repaint and the
// display-mode benchmarks share it.
#pragma once

#include <memory>

#include "bench/gdi_surface.h"
#include "gp/GPobject.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/display/display.h"
#include "tests/viewer/grid_fakes.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMviewMosaic.h"

namespace benchmosaic {

using benchgdi::kHeight;
using benchgdi::kWidth;
constexpr int32_t kSide = 512, kTiles = 16, kTop = 1000;

// A frame of one value, its corners at the range's ends.
class Frame : public gridfakes::GridFrame {
 public:
  Frame(CMMlistFrame *owner, int32_t value) : GridFrame(owner), m_value(value) {}
  ~Frame() override { FreePixelImage(); }
  int32_t GetColumns() override { return kSide; }
  int32_t GetRows() override { return kSide; }
  int32_t GetStoredMax() override { return kTop; }
  double GetMaxValue() override { return kTop; }
  // Each call frees the image handed out before and builds a new one, so a pointer from an earlier
  // call must not be used after the next. The frame keeps ownership; callers don't free the
  // result.
  GPobject *GetPixelImage() override {
    FreePixelImage();
    m_image = GPnewObject(GP_KIND_IMAGE, "Frame");
    GPallocObject(m_image, kSide, kSide, 0, 1, 'S', 0.0);
    auto *d = static_cast<uint16_t *>(GPgetData(m_image));
    for (int32_t i = 0; i < kSide * kSide; ++i) d[i] = uint16_t(m_value);
    // The corners must follow the fill, which would overwrite them. With them a frame of constant
    // 50 still has pixel extremes 0 and 1000.
    d[0] = 0;
    d[kSide * kSide - 1] = kTop;
    return m_image;
  }
  void FreePixelImage() override {
    // Clearing the pointer makes a repeated call harmless, as when the destructor runs after an
    // explicit free.
    if (m_image) GPfreeObject(m_image);
    m_image = nullptr;
  }

 private:
  int32_t m_value;
  GPobject *m_image = nullptr;
};

class Series : public gridfakes::GridImage {
 public:
  double GetMinValue() override { return 0; }
  double GetMaxValue() override { return kTop; }
};

// A columns x rows view filling an MDI child whose client is kWidth x kHeight.
struct Screen {
  explicit Screen(int32_t columns = 4, int32_t rows = 4) {
    DISPLAY_CONFIG c;
    c.width = kWidth + 200;
    c.height = kHeight + 200;
    c.workArea = RECT{0, 0, c.width, c.height};
    display::install(display::makeHeadless(c));
    app = std::make_unique<CWinApp>();
    main = new CMDIFrameWnd;
    main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, c.width, c.height));
    app->m_pMainWnd = main;
    CCreateContext context;
    // MFC creates the view from this class inside child->Create, so the pane lookup below can find
    // it straight after.
    context.m_pNewViewClass = RUNTIME_CLASS(CMMviewMosaic);
    auto *child = new CMDIChildWnd;
    RECT outer{0, 0, kWidth, kHeight};
    AdjustWindowRectEx(&outer, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, FALSE, WS_EX_MDICHILD);
    // The adjusted rectangle starts at negative coordinates. Shifting it to 0, 0 keeps its size:
    // with 8 pixel borders, left -8 and right 3848 become 0 and 3856. The styles must match those
    // given to Create, or the client misses kWidth x kHeight.
    OffsetRect(&outer, -outer.left, -outer.top);
    child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, outer, main,
                  &context);
    view = dynamic_cast<CMMviewMosaic *>(
        CWnd::FromHandlePermanent(::GetDlgItem(child->m_hWnd, AFX_IDW_PANE_FIRST)));
    // The counts are set before InitialUpdateFrame triggers the view's first update.
    view->SetLayoutCounts(columns, rows);
    child->InitialUpdateFrame(nullptr, TRUE);
    series = new Series;
    // Values run 50, 100, ... 800, all inside 0 .. kTop. The list must be filled before the
    // template is built from its head.
    for (int32_t k = 0; k < kTiles; ++k) series->AddTail(new Frame(series, 50 + 50 * k));
    CIrc *templ = new CIrc(static_cast<CMMframe *>(series->GetHead()));
    templ->EnsureDisplaySettings();
    templ->GetGeometry();
    templ->InitLuts();
    auto *window = new CMMwindowLevel;
    window->SetDataRange(0, kTop);
    window->SetCenterWidth(kTop, kTop / 2);
    window->SetType(CMMwindowLevel::TypeCustom);
    templ->SetWindowLevel(window, nullptr, 1);
    window->Release();
    view->AttachSeries(templ, series, 0, nullptr);
    templ->Release();
    view->SetLayout(columns, rows);
    view->UpdateDisplay(0);
    view->GetCurrentTile()->GetDisplaySettings()->m_viewFlags |= 1;
    view->RefreshSideBar(TRUE);
    // Paints what is pending now, so the first paint falls in the constructor and not in a
    // caller's timed loop.
    view->UpdateWindow();
  }
  // The windows go first, while the series still exists. The MFC frame deletes itself when
  // destroyed, so main is not deleted here; app, a member, outlives this body.
  ~Screen() {
    main->DestroyWindow();
    series->Release();
  }
  std::unique_ptr<CWinApp> app;
  CMDIFrameWnd *main = nullptr;
  CMMviewMosaic *view = nullptr;
  Series *series = nullptr;
};

}  // namespace benchmosaic
