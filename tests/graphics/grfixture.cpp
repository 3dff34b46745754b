#include "grfixture.h"

namespace grtest {

void keyCallback(GRviewKey *key, int code, void *out, int) {
  auto *d = static_cast<Display *>(key->display);
  switch (code) {
    case GRqueryImage:
      *static_cast<void **>(out) = d->image;
      break;
    case GRqueryImageId:
      *static_cast<int32_t *>(out) = d->id;
      break;
    case GRqueryOrientation:
      *static_cast<int32_t *>(out) = d->orientation;
      break;
  }
}

GRviewKey keyOf(Display &display) {
  GRviewKey key;
  key.Set(&display);
  return key;
}

void GraphicsTest::SetUp() {
  harness::UserTest::SetUp();
  GRinitLibrary();
  GRsetViewKeyCallback(keyCallback);
  GRsetCurrentColor(RGB(255, 0, 0));
  GRsetLineWidthIndex(0);
  GRsetArrowStyle(0);
  GRsetMouseDisabled(FALSE);
  GRsetCreateForAllImages(FALSE);
  GRsetDropToolAfterShape(TRUE);
  view = harness::make("view", WS_POPUP | WS_VISIBLE, 50, 40, 400, 300);
  wnd.Attach(view);
  harness::handle(view, GRchangedMessage(), [this](HWND, UINT, WPARAM w, LPARAM l, bool &handled) {
    notices.push_back({w, reinterpret_cast<CGRcore *>(l)});
    handled = true;
    return LRESULT(0);
  });
  mgr = new CGRmanager;
  mgr->SetOwner(&wnd, 100, 50);
}

void GraphicsTest::TearDown() {
  if (mgr) mgr->Release();
  mgr = nullptr;
  wnd.Detach();
  GRsetViewKeyCallback(nullptr);
  GRexitLibrary();
  harness::UserTest::TearDown();
}

void GraphicsTest::place(Display &d, RECT tile, RECT image) {
  GRviewKey key = keyOf(d);
  placements[key] = GRframeGeometry{tile, image};
  if (!GRlistHasKey(keys, key)) keys.AddTail(key);
}

BOOL GraphicsTest::layout() {
  mgr->SetViewKeysAndSync(keys);
  BOOL ok = mgr->UpdateFrames(placements);
  placements.RemoveAll();
  keys.RemoveAll();
  return ok;
}

CGRcore *GraphicsTest::draw(int tool, POINT from, POINT to) {
  mgr->SelectTool(tool, FALSE);
  drag(from, to);
  return shapes().empty() ? nullptr : shapes().back();
}

std::vector<CGRcore *> GraphicsTest::shapes() {
  std::vector<CGRcore *> all;
  for (POSITION p = mgr->m_shapes.GetHeadPosition(); p;)
    all.push_back(static_cast<CGRcore *>(mgr->m_shapes.GetNext(p)));
  return all;
}

std::vector<uint32_t> renderFrames(CGRmanager &mgr, int width, int height, int paintPenWidth,
                                   COLORREF background) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, width, height};
  HBRUSH fill = CreateSolidBrush(background);
  FillRect(mem, &all, fill);
  DeleteObject(fill);
  CDC dc;
  dc.Attach(mem);
  mgr.m_paintPenWidth = paintPenWidth;
  mgr.DrawFrames(&dc, all);
  mgr.m_paintPenWidth = 0;
  dc.Detach();
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<const uint32_t *>(bits),
                               static_cast<const uint32_t *>(bits) + width * height);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return pixels;
}

}  // namespace grtest
