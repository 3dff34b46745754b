// A mosaic view over a synthetic series in an MDI child of a headless main
// frame: frames of distinct constant values (two corner pixels fix every
// frame's stored range), so a tile's centre pixel names its frame. The test
// suite and the repaint benchmark share it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/GRcore.h"
#include "graphics/GRmanager.h"
#include "grid_fakes.h"
#include "irc_fixture.h"
#include "platform/mfc/afxwin.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/views/MMviewMosaic.h"

namespace mosaictest {

// The frames' stored range.
constexpr int32_t kStoredMax = 1000;

// The value of frame k.
inline int32_t frameValue(int32_t k) { return 100 + 60 * k; }

class SeriesImage : public gridfakes::GridImage {
 public:
  double GetMinValue() override { return 0; }
  double GetMaxValue() override { return kStoredMax; }
  int32_t IsGreyscale() override { return grey; }
  // Whether the series counts as greyscale (the contrast commands ask).
  int32_t grey = 0;

  // A frame of columns x rows of value v, its corners 0 and kStoredMax.
  irctest::IrcFrame *AddFrame(int32_t columns, int32_t rows, int32_t v) {
    std::vector<int32_t> values(size_t(columns) * rows, v);
    values.front() = 0;
    values.back() = kStoredMax;
    auto *f = new irctest::IrcFrame(columns, rows, std::move(values), 'S', this);
    f->imageNumber = uint32_t(GetCount() + 1);
    f->sortNumber = f->imageNumber;
    AddTail(f);
    return f;
  }
};

// The main frame, its child and the view; the view's grid holds one tile
// per frame of the series, in one column.
class MosaicWindow {
 public:
  // A child of that outer size with a view of columns x rows at the
  // initial update; frames of side x side pixels.
  MosaicWindow(int32_t frames, int32_t side, RECT childRect, int32_t columns, int32_t rows,
               CMDIChildWnd *childFrame = nullptr,
               CRuntimeClass *viewClass = RUNTIME_CLASS(CMMviewMosaic)) {
    app.reset(new CWinApp);
    main = new CMDIFrameWnd;
    main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, childRect.right + 100, childRect.bottom + 150));
    app->m_pMainWnd = main;
    CCreateContext context;
    context.m_pNewViewClass = viewClass;
    // A frame of the caller's class when given (this window owns it).
    child = childFrame ? childFrame : new CMDIChildWnd;
    child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, childRect, main,
                  &context);
    view = dynamic_cast<CMMviewMosaic *>(
        CWnd::FromHandlePermanent(::GetDlgItem(child->m_hWnd, AFX_IDW_PANE_FIRST)));
    view->SetLayoutCounts(columns, rows);
    child->InitialUpdateFrame(nullptr, TRUE);
    series = new SeriesImage;
    for (int32_t k = 0; k < frames; ++k) series->AddFrame(side, side, frameValue(k));
    if (frames > 0) attach();
  }
  ~MosaicWindow() {
    if (main) main->DestroyWindow();
    series->Release();
    app.reset();
  }
  MosaicWindow(const MosaicWindow &) = delete;
  MosaicWindow &operator=(const MosaicWindow &) = delete;

  // The grid over the series, a window over its whole range, shown from
  // its first frame.
  void attach() {
    CIrc *templ = irctest::tileOn(static_cast<CMMframe *>(series->GetHead()), 32, 32);
    irctest::setWindow(templ, kStoredMax / 2.0f, float(kStoredMax));
    view->AttachSeries(templ, series, 0, nullptr);
    templ->Release();
    const CMMlayoutPattern *p = view->GetLayout()->GetLayoutPattern();
    view->SetLayout(p->GetColumns(), p->GetRows());
    view->UpdateDisplay(0);
  }
  SIZE client() const {
    CRect c;
    view->GetClientRect(&c);
    return SIZE{c.Width(), c.Height()};
  }

  std::unique_ptr<CWinApp> app;
  CMDIFrameWnd *main = nullptr;
  CMDIChildWnd *child = nullptr;
  CMMviewMosaic *view = nullptr;
  SeriesImage *series = nullptr;
};

// A command sent to the view as a menu sends it.
inline void command(CWnd *view, UINT id) { view->SendMessage(WM_COMMAND, id, 0); }

// The annotation manager's shapes, in its order.
inline std::vector<CGRcore *> shapesOf(CGRmanager *m) {
  CObList list;
  m->GetShapes(list);
  std::vector<CGRcore *> out;
  for (POSITION p = list.GetHeadPosition(); p;)
    out.push_back(static_cast<CGRcore *>(list.GetNext(p)));
  return out;
}

// The window's client pixels as 0x00RRGGBB, row by row.
inline std::vector<uint32_t> capture(HWND wnd, int32_t width, int32_t height) {
  std::vector<uint32_t> out(size_t(width) * height);
  HDC dc = GetDC(wnd);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint32_t *>(bits)[i] & 0xFFFFFF;
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
  ReleaseDC(wnd, dc);
  return out;
}

}  // namespace mosaictest
