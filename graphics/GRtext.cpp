#include "graphics/GRtext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/GRgeometry.h"
#include "graphics/GRmanager.h"
#include "platform/mfc/afxframe.h"
#include "platform/win/display/metrics.h"
#include "platform/win/kernel/muldiv.h"
#include "ui/MultiMon.h"

IMPLEMENT_DYNCREATE(CGRcoreText, CGRcorePoint)
IMPLEMENT_DYNCREATE(CGRuiText, CGRui)
IMPLEMENT_DYNAMIC(CGRtextEdit, CEdit)

namespace {

const int kPointsPerInch = 72;
// A click without drag opens the box to this many font heights wide.
const int kClickWidthInHeights = 3;
// Boxes smaller than this after being pulled into the tile are enlarged.
const int kMinBoxWidth = 10, kMinBoxHeight = 6;
const int kGrowWidth = 12, kGrowHeight = 8;
// An editor over an empty rectangle.
const int kEmptyEditHalfWidth = 12, kEmptyEditHalfHeight = 8;
// The whole-layout paint's font: tenths of the tile extent per 12 units.
const int kExtentReference = 12, kExtentTenths = 10;
// A crowded label looks for room on a grid of at most this many places
// across and down its tile.
const LONG kGridSteps = 64;

// Editors open now plus one.
int g_nextEditorId = 1;

int screenLogPixelsY() {
  HDC dc = ::GetDC(nullptr);
  int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ::ReleaseDC(nullptr, dc);
  return dpi;
}

// Lines as DrawText breaks them: at a line feed, a carriage return, or
// both together.
template <class Fn>
void eachLine(const std::string &text, Fn fn) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    fn(text.data() + start, static_cast<int>(i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
}

void forEachTextTwin(GRtwinMap &twins, void (*fn)(CGRuiText *)) {
  for (POSITION p = twins.GetStartPosition(); p;) {
    GRviewKey key;
    CGRui *twin = nullptr;
    twins.GetNextAssoc(p, key, twin);
    if (CGRuiText *t = DYNAMIC_DOWNCAST(CGRuiText, twin)) fn(t);
  }
}

}  // namespace

LONG GRtextHeight(int points) { return -::MulDiv(points, screenLogPixelsY(), kPointsPerInch); }

LOGFONTA GRtextFont(int points) {
  LOGFONTA lf{};
  ::SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0);
  lf.lfHeight = GRtextHeight(points);
  return lf;
}

BOOL GRmakeFont(CFont &font, const LOGFONTA &logFont) {
  font.DeleteObject();
  return font.CreateFontIndirect(&logFont);
}

void GRtextStyle::storeText(CGRcore &shape, LPCSTR text) {
  m_text = text ? text : "";
  shape.Notify(GReventStyle);
}

void GRtextStyle::storeTextSize(CGRcore &shape, int points) {
  m_font.lfHeight = GRtextHeight(points);
  GRlifeWatch watch(shape.m_life);
  shape.Notify(GReventStyle);
  if (!watch.Gone()) shape.ApplyStyleToTwins(nullptr, TRUE);
}

// --- CGRcoreText --------------------------------------------------------------------

CGRcoreText::CGRcoreText(COLORREF color, int points)
    : CGRcorePoint(color, 0), GRtextStyle(color, points) {}

CGRcoreText::~CGRcoreText() {
  // The shape goes: what is being typed goes with it.
  forEachTextTwin(m_twins, [](CGRuiText *twin) { twin->DropEditor(FALSE); });
}

CGRui *CGRcoreText::CreateUI(CGRframe *frame) {
  return GRmakeTextTwin<CGRuiText>(this, frame, &m_pen, &m_brush, m_font);
}

BOOL CGRcoreText::ApplyStyleToUI(CGRui *twin, BOOL redraw) {
  if (CGRuiText *t = DYNAMIC_DOWNCAST(CGRuiText, twin)) t->SetFont(m_font);
  return CGRcorePoint::ApplyStyleToUI(twin, redraw);
}

BOOL CGRcoreText::SetColor(COLORREF color) {
  m_textColor = color;
  return CGRcorePoint::SetColor(color);
}

BOOL CGRcoreText::CopyFrom(CGRcore *other) {
  CGRcoreText *source = DYNAMIC_DOWNCAST(CGRcoreText, other);
  if (!source || !CGRcorePoint::CopyFrom(other)) return FALSE;
  m_textFlags = source->m_textFlags;
  copyStyle(*source);
  return TRUE;
}

// --- CGRuiText ----------------------------------------------------------------------

CGRuiText::~CGRuiText() {
  m_life.End();
  // The shape lives on (a frame or key went): the typed text is kept.
  DropEditor(TRUE);
}

void CGRuiText::DropEditor(BOOL keep) {
  CGRtextEdit *editor = m_editor;
  if (!editor) return;
  EditorEnded();
  editor->TwinGone(keep);
}

POINT &CGRuiText::GetHandlePoint(POINT &out, int index) {
  return m_tracker.GetHandlePoint(out, index);
}

BOOL CGRuiText::HitTestHandle(int x, int y, int *index, int *kind) {
  return m_tracker.HitTestHandle(x, y, index, kind);
}

BOOL CGRuiText::AttachWithFont(CGRcore *core, CGRframe *frame, const LOGPEN *pen,
                               const LOGBRUSH *brush, const LOGFONTA &font) {
  // The font first: attaching syncs, and a fitted box measures its text.
  return SetFont(font) && CGRui::Attach(core, frame, pen, brush);
}

BOOL CGRuiText::SetFont(const LOGFONTA &font) {
  m_scaledFont = false;
  return GRmakeFont(m_font, font);
}

int CGRuiText::fontHeight() {
  LOGFONTA lf{};
  if (m_font.m_hObject && m_font.GetLogFont(&lf) && lf.lfHeight != 0) return std::abs(lf.lfHeight);
  HDC dc = MultiMonGetDC();
  if (!dc) return 0;
  HGDIOBJ old = ::SelectObject(dc, m_font.m_hObject);
  TEXTMETRICA tm{};
  ::GetTextMetricsA(dc, &tm);
  ::SelectObject(dc, old);
  MultiMonReleaseDC(dc);
  return tm.tmHeight;
}

BOOL CGRuiText::SetBounds(const RECT &r) {
  CRect n(r);
  n.NormalizeRect();
  if (n == m_tracker.m_rect) return FALSE;
  m_tracker.m_rect = n;
  return TRUE;
}

CSize CGRuiText::MeasureText(CDC *dc) {
  CGRcoreText *model = text();
  if (!dc || !model) return CSize(0, 0);
  int extent = model->m_manager ? model->m_manager->m_paintExtent : 0;
  if (extent != 0) {
    // The whole-layout paint draws every tile's text at the tile's scale.
    LOGFONTA lf = model->m_font;
    int points =
        static_cast<int>(static_cast<int64_t>(extent) * std::abs(lf.lfHeight) / kExtentReference) /
        kExtentTenths;
    lf.lfHeight = -::MulDiv(points, dc->GetDeviceCaps(LOGPIXELSY), kPointsPerInch);
    if (GRmakeFont(m_font, lf)) m_scaledFont = true;
  } else if (m_scaledFont) {
    SetFont(model->m_font);
  }
  CFont *old = dc->SelectObject(&m_font);
  CSize size(0, 0);
  eachLine(model->m_text, [&](const char *line, int length) {
    SIZE s{0, 0};
    if (std::find(line, line + length, '\t') != line + length) {
      // Tabs expand as the drawing expands them.
      CRect r(0, 0, 0, 0);
      s.cy =
          dc->DrawText(line, length, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
      s.cx = r.Width();
    } else {
      ::GetTextExtentPoint32A(dc->m_hDC, line, length, &s);
    }
    size.cx = std::max(size.cx, s.cx);
    size.cy += s.cy;
  });
  if (old) dc->SelectObject(old);
  return size;
}

void CGRuiText::SyncFromCore(BOOL redraw) {
  CGRcoreText *model = text();
  if (!model) return;
  if (redraw && m_frame) m_frame->InvalidateObject(this);
  if (model->IsFitted()) {
    if (HDC screen = MultiMonGetDC()) {
      CDC dc;
      dc.Attach(screen);
      CSize size = MeasureText(&dc);
      dc.Detach();
      MultiMonReleaseDC(screen);
      model->m_boxWidth = size.cx;
      model->m_boxHeight = size.cy;
    }
  }
  POINT at = ToView(model->m_point);
  // Window coordinates stay in the range every drawing call takes.
  at = {GRwindowInt(at.x), GRwindowInt(at.y)};
  SetBounds(CRect(at.x, at.y, GRwindowInt(double(at.x) + model->m_boxWidth),
                  GRwindowInt(double(at.y) + model->m_boxHeight)));
  const BYTE keep = GRtextFit | GRtextKeepInside;
  if ((model->m_textFlags & keep) == keep) {
    KeepInsideTile();
    KeepClearOfOthers();
  }
  if (redraw && m_frame) m_frame->InvalidateObject(this);
}

namespace {

// A label's box of the program: fitted and kept inside its tile.
bool isProgramLabel(CGRui *twin) {
  auto *t = DYNAMIC_DOWNCAST(CGRuiText, twin);
  auto *model = t ? DYNAMIC_DOWNCAST(CGRcoreText, t->m_core) : nullptr;
  const BYTE keep = GRtextFit | GRtextKeepInside;
  return model && model->IsVisible() && (model->m_textFlags & keep) == keep;
}

// The label's own measurement: the shapes that share its observer (the
// shape it labels), which it is placed beside and need not avoid.
bool sameMeasurement(CGRui *label, CGRui *other) {
  GRshapeObserver *o = label->m_core ? label->m_core->GetObserver() : nullptr;
  return o && other->m_core && other->m_core->GetObserver() == o;
}

// The pixels that other shapes draw over an area of the window, their
// handles included, whatever their colours: each shape is drawn with
// every touched pixel set, then counted so that a rectangle's share reads
// at once.
class DrawnPixels {
 public:
  DrawnPixels(const std::vector<CGRui *> &shapes, const CRect &area) : m_area(area) {
    if (shapes.empty() || area.IsRectEmpty()) return;
    const int w = area.Width(), h = area.Height();
    BITMAPINFO info{};
    BITMAPINFOHEADER &head = info.bmiHeader;
    head.biSize = sizeof(BITMAPINFOHEADER);
    head.biWidth = w;
    head.biHeight = -h;  // top-down
    head.biPlanes = 1;
    head.biBitCount = kBits;
    head.biCompression = BI_RGB;
    Canvas canvas;
    canvas.dc = ::CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    if (canvas.dc)
      canvas.bitmap = ::CreateDIBSection(canvas.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!canvas.bitmap || !bits) return;
    canvas.previous = ::SelectObject(canvas.dc, canvas.bitmap);
    const auto *pixels = static_cast<uint32_t *>(bits);
    std::fill_n(static_cast<uint32_t *>(bits), size_t(w) * size_t(h), 0u);
    ::SetViewportOrgEx(canvas.dc, -area.left, -area.top, nullptr);
    ::SetROP2(canvas.dc, R2_WHITE);
    CDC dc;
    dc.Attach(canvas.dc);
    for (CGRui *shape : shapes) {
      shape->Draw(&dc);
      shape->DrawHandles(&dc);
    }
    dc.Detach();
    m_sums.assign(size_t(w + 1) * size_t(h + 1), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0, row = 0; x < w; ++x) {
        row += pixels[size_t(y) * size_t(w) + size_t(x)] != 0;
        m_sums[index(x + 1, y + 1)] = m_sums[index(x + 1, y)] + row;
      }
  }

  // Whether r (window coordinates) holds a drawn pixel.
  bool Meets(const CRect &r) const {
    CRect in;
    if (m_sums.empty() || !in.IntersectRect(&r, &m_area)) return false;
    in.OffsetRect(-m_area.left, -m_area.top);
    return m_sums[index(in.right, in.bottom)] - m_sums[index(in.left, in.bottom)] -
               m_sums[index(in.right, in.top)] + m_sums[index(in.left, in.top)] !=
           0;
  }

 private:
  static constexpr WORD kBits = 32;
  // The drawing surface, given back on every way out.
  struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    ~Canvas() {
      if (previous) ::SelectObject(dc, previous);
      if (bitmap) ::DeleteObject(bitmap);
      if (dc) ::DeleteDC(dc);
    }
  };
  size_t index(int x, int y) const { return size_t(y) * size_t(m_area.Width() + 1) + size_t(x); }

  CRect m_area;
  std::vector<int32_t> m_sums;  // set pixels above and left of each corner
};

// r moved the least to lie inside tile; its top-left corner wins when it
// is larger than the tile.
CRect insideTile(CRect r, const CRect &tile) {
  r.OffsetRect(std::min<LONG>(0, tile.right - r.right - 1),
               std::min<LONG>(0, tile.bottom - r.bottom - 1));
  r.OffsetRect(std::max<LONG>(0, tile.left - r.left), std::max<LONG>(0, tile.top - r.top));
  return r;
}

// Every place of the tile for a box the size of here, on a grid laid from
// here at half its size (coarser in a tile of many boxes' size), nearest to
// here first.
std::vector<CRect> placesInTile(const CRect &here, const CRect &tile) {
  const LONG w = std::max<LONG>(1, here.Width()), h = std::max<LONG>(1, here.Height());
  const LONG stepX = std::max<LONG>({1, w / 2, tile.Width() / kGridSteps});
  const LONG stepY = std::max<LONG>({1, h / 2, tile.Height() / kGridSteps});
  const LONG left = here.left - (here.left - tile.left) / stepX * stepX - stepX;
  const LONG top = here.top - (here.top - tile.top) / stepY * stepY - stepY;
  std::vector<CRect> places;
  for (LONG y = top; y < tile.bottom; y += stepY)
    for (LONG x = left; x < tile.right; x += stepX)
      places.push_back(insideTile(CRect(x, y, x + w, y + h), tile));
  auto distance = [&](const CRect &r) {
    const int64_t dx = r.left - here.left, dy = r.top - here.top;
    return dx * dx + dy * dy;
  };
  std::stable_sort(places.begin(), places.end(),
                   [&](const CRect &a, const CRect &b) { return distance(a) < distance(b); });
  return places;
}

}  // namespace

void CGRuiText::traceLabelBox(const CRect &box) {
  // With QY_MEASURE_TRACE set, a program label's box goes to standard error
  // when it is drawn at a new place: a driver from outside sees where each
  // label lies ("qyvu-label: left top right bottom text", line breaks as
  // " | ").
  static const bool trace = std::getenv("QY_MEASURE_TRACE") != nullptr;
  CGRcoreText *model = text();
  if (!trace || !model || !isProgramLabel(this) || box == m_tracedBox) return;
  m_tracedBox = box;
  std::string line = model->m_text;
  for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at))
    line.replace(at, 1, " | ");
  line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
  std::fprintf(stderr, "qyvu-label: %ld %ld %ld %ld %s\n", long(box.left), long(box.top),
               long(box.right), long(box.bottom), line.c_str());
  std::fflush(stderr);
}

void CGRuiText::KeepClearOfOthers() {
  if (!m_frame) return;
  std::vector<CRect> taken(m_frame->m_keepClear);
  std::vector<CGRui *> shapes;
  for (POSITION p = m_frame->m_objects.GetHeadPosition(); p;) {
    auto *other = static_cast<CGRui *>(m_frame->m_objects.GetNext(p));
    if (other == this || !other->m_core || !other->m_core->IsVisible()) continue;
    // Boxes of text by their rectangle; the other measurements' shapes by
    // what they draw, outline and handles, not by the area they enclose.
    if (isProgramLabel(other) || DYNAMIC_DOWNCAST(CGRuiText, other)) {
      CRect r = other->m_tracker.m_rect;
      r.NormalizeRect();
      taken.push_back(r);
    } else if (!sameMeasurement(this, other)) {
      shapes.push_back(other);
    }
  }
  const CRect here = m_tracker.m_rect;
  const CRect &tile = m_frame->m_tile;
  auto clearOfBoxes = [&](const CRect &r) {
    CRect meet;
    for (const CRect &t : taken)
      if (meet.IntersectRect(&r, &t)) return false;
    return true;
  };
  // The first of places clear of the boxes and of what the shapes draw;
  // only what the shapes may draw over those places is drawn again.
  auto firstClear = [&](const std::vector<CRect> &places) -> const CRect * {
    CRect reach = here;
    for (const CRect &r : places) reach.UnionRect(&reach, &r);
    std::vector<CGRui *> near;
    CRect cover(0, 0, 0, 0);
    for (CGRui *shape : shapes) {
      RECT handles, pen;
      CRect area, part;
      area.UnionRect(&shape->GetRectWithHandles(handles), &shape->GetBoundsWithPen(pen));
      if (!part.IntersectRect(&area, &reach)) continue;
      near.push_back(shape);
      cover.UnionRect(&cover, &part);
    }
    const DrawnPixels drawn(near, cover);
    for (const CRect &r : places)
      if (clearOfBoxes(r) && !drawn.Meets(r)) return &r;
    return nullptr;
  };
  // The place first, then rows further below and above it, then the same
  // beside it to the left and to the right.
  const LONG w = here.Width(), h = std::max<LONG>(1, here.Height());
  const LONG rows = tile.Height() / h + 1;
  std::vector<CRect> places{here};
  for (LONG dx : {LONG(0), -w, w})
    for (LONG k = 0; k <= rows; ++k)
      for (LONG dy : {k * h, -k * h}) {
        CRect r = here;
        r.OffsetRect(dx, dy);
        places.push_back(insideTile(r, tile));
      }
  const CRect *found = firstClear(places);
  // Crowded there: the free room elsewhere in the tile, nearest first.
  if (!found) {
    places = placesInTile(here, tile);
    found = firstClear(places);
  }
  if (found) {
    SetBounds(*found);
    return;
  }
  // No place misses every shape: at least none where text would overprint
  // text (the other labels, the calliper).
  for (const CRect &r : places)
    if (clearOfBoxes(r)) {
      SetBounds(r);
      return;
    }
}

void CGRuiText::KeepInsideTile() {
  if (!m_frame) return;
  CRect r = m_tracker.m_rect;
  r.OffsetRect(GRhandleBefore, GRhandleBefore);
  const CRect &tile = m_frame->m_tile;
  if (!tile.PtInRect(CPoint(r.right, r.bottom))) {
    r.OffsetRect(std::min<LONG>(0, tile.right - r.right - 1),
                 std::min<LONG>(0, tile.bottom - r.bottom - 1));
  }
  SetBounds(r);
}

BOOL CGRuiText::FitBox() {
  CGRcoreText *model = text();
  // A fitted box takes its text's size: pulling or opening it here would
  // change the model at every paint.
  if (m_fitGuard || !m_frame || !model || model->IsFitted()) return FALSE;
  struct Guard {
    int32_t &flag;
    ~Guard() { flag = 0; }
  } guard{m_fitGuard = 1};
  const int fh = fontHeight();
  const CRect &tile = m_frame->m_tile;
  CRect r = m_tracker.m_rect;
  r.NormalizeRect();
  m_tracker.m_rect = r;
  if (r.Width() == 0 || r.Height() == 0) {
    int left = r.left, top = r.top;
    if (r.Width() == 0) {
      const int w = kClickWidthInHeights * fh;
      left = tile.left + w < r.left     ? r.left - w
             : r.right < tile.right - w ? r.left + w
                                        : tile.left + 1;
    }
    if (r.Height() == 0)
      top = tile.top + fh < r.top         ? r.top - fh
            : r.bottom < tile.bottom - fh ? r.top + fh
                                          : tile.top + 1;
    MoveHandle(0, left, top);
    return TRUE;
  }
  if (tile.PtInRect(CPoint(r.right, r.bottom))) return FALSE;
  MoveHandle(4, std::min(r.right, tile.right - 1), std::min(r.bottom, tile.bottom - 1));
  r = m_tracker.m_rect;
  if (r.Width() >= kMinBoxWidth && r.Height() >= kMinBoxHeight) return TRUE;
  int left = r.left, top = r.top;
  if (r.Width() < kMinBoxWidth)
    left = tile.left + kGrowWidth < r.left ? r.left - kGrowWidth : r.left + kGrowWidth;
  if (r.Height() < kMinBoxHeight)
    top = tile.top + kGrowHeight < r.top ? r.top - kGrowHeight : r.top + kGrowHeight;
  MoveHandle(0, left, top);
  return TRUE;
}

int CGRuiText::MoveHandle(int index, int x, int y) {
  CGRcoreText *model = text();
  if (!model || !m_frame) return index;
  CRect b = m_tracker.m_rect;
  b.NormalizeRect();
  int w = model->m_boxWidth, h = model->m_boxHeight;
  CPoint at(x, y);
  int next = index;
  auto span = [](int a, int c) { return std::abs(a - c); };
  switch (index) {
    case 0:
      at = {std::min(x, b.right), std::min(y, b.bottom)};
      w = span(x, b.right), h = span(y, b.bottom);
      next = x > b.right && y > b.bottom ? 4 : x > b.right ? 2 : y > b.bottom ? 6 : 0;
      break;
    case 1:
      at = {b.left, std::min(y, b.bottom)};
      h = span(y, b.bottom);
      next = y > b.bottom ? 5 : 1;
      break;
    case 2:
      at = {std::min(x, b.left), std::min(y, b.bottom)};
      w = span(x, b.left), h = span(y, b.bottom);
      next = x < b.left && y > b.bottom ? 6 : x < b.left ? 0 : y > b.bottom ? 4 : 2;
      break;
    case 3:
      at = {std::min(x, b.left), b.top};
      w = span(x, b.left);
      next = x < b.left ? 7 : 3;
      break;
    case 4:
      at = {std::min(x, b.left), std::min(y, b.top)};
      w = span(x, b.left), h = span(y, b.top);
      next = x < b.left && y < b.top ? 0 : x < b.left ? 6 : y < b.top ? 2 : 4;
      break;
    case 5:
      at = {b.left, std::min(y, b.top)};
      h = span(y, b.top);
      next = y < b.top ? 1 : 5;
      break;
    case 6:
      at = {std::min(x, b.right), std::min(y, b.top)};
      w = span(x, b.right), h = span(y, b.top);
      next = x > b.right && y < b.top ? 2 : x > b.right ? 4 : y < b.top ? 0 : 6;
      break;
    case 7:
      at = {std::min(x, b.right), b.top};
      w = span(x, b.right);
      next = x > b.right ? 3 : 7;
      break;
    default:
      break;
  }
  GRpoint p = ToImage(at.x, at.y);
  model->SetPoint(0, p);
  model->m_boxWidth = w;
  model->m_boxHeight = h;
  SyncFromCore(FALSE);
  model->RedrawOtherTwins(this);
  return next;
}

BOOL CGRuiText::DragTo(CWnd *view, int x, int y, int phase, UINT) {
  m_handle = MoveHandle(m_handle, x, y);
  if (phase != GRphaseUp) return TRUE;
  // The frame passes no window while the button is down: the owner's.
  if (!view && m_core && m_core->m_manager) view = CWnd::FromHandle(m_core->m_manager->LiveOwner());
  // Fitted after the last move, so a click without drag opens to three
  // font heights before the editor opens over the box.
  FitBox();
  OpenEditor(view);
  return FALSE;
}

BOOL CGRuiText::IntersectsRect(const RECT &r) {
  if (CGRui::IntersectsRect(r)) return TRUE;
  CRect area, meet;
  return m_editor && m_editor->GetAreaInView(area) && meet.IntersectRect(&area, &r);
}

BOOL CGRuiText::Draw(CDC *dc) {
  CGRcoreText *model = text();
  if (!dc || !model || !model->IsVisible()) return FALSE;
  if (m_editing) {
    // The text is the editor's. A view that does not clip its siblings has
    // just painted over it: it paints itself again on top.
    if (m_editor) m_editor->Invalidate(FALSE);
    return FALSE;
  }
  FixDegenerate();
  int oldMode = dc->SetBkMode(TRANSPARENT);
  CFont *oldFont = dc->SelectObject(&m_font);
  CPen *oldPen = dc->SelectObject(&m_pen);
  CBrush *oldBrush = dc->SelectObject(&m_brush);
  COLORREF oldColor = dc->SetTextColor(model->m_textColor);
  CRect r = m_tracker.m_rect;
  // A fitted box was measured on the screen; another device (a printer)
  // measures the text a little wider or taller. Its lines are the text's
  // own, so they are neither wrapped nor cut there: a label reads whole.
  const UINT format =
      model->IsFitted() ? (GRtextFormat & ~UINT(DT_WORDBREAK)) | DT_NOCLIP : UINT(GRtextFormat);
  dc->DrawText(model->m_text.c_str(), static_cast<int>(model->m_text.size()), &r, format);
  if (m_outline) dc->Rectangle(&m_tracker.m_rect);
  traceLabelBox(r);
  dc->SetTextColor(oldColor);
  if (oldBrush) dc->SelectObject(oldBrush);
  if (oldPen) dc->SelectObject(oldPen);
  if (oldFont) dc->SelectObject(oldFont);
  dc->SetBkMode(oldMode);
  return TRUE;
}

int CGRuiText::DrawHandles(CDC *dc) {
  int oldMode = dc->SetBkMode(TRANSPARENT);
  CPen *oldPen = dc->SelectObject(&m_pen);
  CBrush *oldBrush = dc->SelectObject(&m_brush);
  dc->Rectangle(&m_tracker.m_rect);
  if (oldBrush) dc->SelectObject(oldBrush);
  if (oldPen) dc->SelectObject(oldPen);
  dc->SetBkMode(oldMode);
  return CGRui::DrawHandles(dc);
}

int CGRuiText::HitTest(int x, int y, int *inside) {
  CGRcoreText *model = text();
  if (!model || !m_tracker.m_rect.PtInRect(CPoint(x, y))) return GRhitAnswer(FALSE, inside);
  if (!model->IsProgrammatic()) return GRhitAnswer(TRUE, inside);
  if (!model->IsEditable()) return GRhitAnswer(FALSE, inside);
  if (inside) *inside = 1;
  return GRtextHitEditable;
}

BOOL CGRuiText::BeginEdit(CWnd *view, UINT, int, int) {
  CGRcoreText *model = text();
  if (!model || !model->IsEditable()) return FALSE;
  OpenEditor(view);
  return TRUE;
}

BOOL CGRuiText::OpenEditor(CWnd *view) {
  CGRcoreText *model = text();
  if (!model) return FALSE;
  if (m_editor) m_editor->EndEdit(TRUE);
  auto *editor = new CGRtextEdit;
  if (!editor->Create(this, m_tracker.m_rect, model->m_text.c_str(), view, m_frame, &m_font)) {
    delete editor;  // no window was made
    return FALSE;
  }
  m_editor = editor;
  m_editing = 1;
  return TRUE;
}

BOOL CGRuiText::ApplyEditedText(LPCSTR newText, const RECT &r, CWnd *view) {
  CGRcoreText *model = text();
  if (!model) return TRUE;
  GRlifeWatch watch(m_life);
  model->SetText(newText);
  if (watch.Gone()) return FALSE;
  SetBounds(r);
  // The box holds the whole text: the editor's size or the text's measure,
  // whichever is larger (the next synchronisation keeps it).
  CSize size(m_tracker.m_rect.Width(), m_tracker.m_rect.Height());
  if (HDC screen = MultiMonGetDC()) {
    CDC dc;
    dc.Attach(screen);
    const CSize measured = MeasureText(&dc);
    dc.Detach();
    MultiMonReleaseDC(screen);
    size.cx = std::max(size.cx, measured.cx);
    size.cy = std::max(size.cy, measured.cy);
  }
  model->m_boxWidth = size.cx;
  model->m_boxHeight = size.cy;
  CRect box = m_tracker.m_rect;
  box.right = GRwindowInt(double(box.left) + size.cx);
  box.bottom = GRwindowInt(double(box.top) + size.cy);
  SetBounds(box);
  if (view && m_frame) m_frame->InvalidateRect(m_tracker.m_rect);
  return TRUE;
}

// --- CGRtextEdit --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGRtextEdit, CEdit)
ON_WM_DESTROY()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_ACTIVATE()
ON_CONTROL_REFLECT(EN_CHANGE, &CGRtextEdit::OnTextChanged)
END_MESSAGE_MAP()

int CGRtextEdit::NextControlId() { return g_nextEditorId; }

BOOL CGRtextEdit::Create(CGRuiText *twin, const RECT &rect, LPCSTR text, CWnd *view,
                         CGRuiManager *frame, CFont *font) {
  // Without a twin no window is made (it would never end).
  if (!DYNAMIC_DOWNCAST(CGRframe, frame) || !twin || !view || !::IsWindow(view->m_hWnd))
    return FALSE;
  CRect r(rect);
  r.NormalizeRect();
  if (r.IsRectEmpty())
    r = CRect(r.left - kEmptyEditHalfWidth, r.top - kEmptyEditHalfHeight,
              r.left + kEmptyEditHalfWidth, r.top + kEmptyEditHalfHeight);
  CRect client;
  view->GetClientRect(&client);
  if (r.top < client.top)
    r.OffsetRect(0, client.top - r.top);
  else if (r.bottom > client.bottom)
    r.OffsetRect(0, client.bottom - r.bottom);
  if (r.left < client.left)
    r.OffsetRect(client.left - r.left, 0);
  else if (r.right > client.right)
    r.OffsetRect(client.right - r.right, 0);
  // A sibling of the view in its frame; a view without one holds it.
  CWnd *parent = view->GetParentFrame();
  if (!parent) parent = view;
  view->ClientToScreen(&r);
  parent->ScreenToClient(&r);
  m_twin = twin;
  m_view = view->m_hWnd;
  m_frame = frame;
  if (!CEdit::Create(WS_CHILD | WS_VISIBLE | ES_AUTOVSCROLL | ES_MULTILINE, r, parent,
                     static_cast<UINT>(g_nextEditorId))) {
    m_twin = nullptr;
    return FALSE;
  }
  m_window = true;
  ++g_nextEditorId;
  ModifyStyleEx(0, WS_EX_TOPMOST);
  SetWindowText(text ? text : "");
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), FALSE);
  // Above its siblings, so the view's paint leaves it alone.
  SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  OnTextChanged();
  SetFocus();
  return TRUE;
}

void CGRtextEdit::OnTextChanged() {
  if (!m_hWnd) return;
  CString typed;
  GetWindowText(typed);
  const char *text = typed;
  if (!*text) return;  // nothing to show yet: the box as drawn
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return;
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  TEXTMETRICA metrics{};
  ::GetTextMetricsA(dc, &metrics);
  // Every line at its width, one line's height each; room for the caret.
  LONG width = 0, height = 0;
  for (const char *line = text;;) {
    const char *end = std::strchr(line, '\n');
    int length = end ? int(end - line) : int(std::strlen(line));
    if (length > 0 && line[length - 1] == '\r') --length;
    SIZE s{0, metrics.tmHeight};
    if (length > 0) ::GetTextExtentPoint32A(dc, line, length, &s);
    width = std::max(width, s.cx);
    height += std::max(s.cy, metrics.tmHeight);
    if (!end) break;
    line = end + 1;
  }
  width += 2 * std::max<LONG>(metrics.tmAveCharWidth, 1);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  CRect r;
  GetWindowRect(&r);
  if (width <= r.Width() && height <= r.Height()) return;
  // Grows only: a box drawn larger than its text keeps its size.
  SetWindowPos(nullptr, 0, 0, std::max<LONG>(width, r.Width()), std::max<LONG>(height, r.Height()),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CGRtextEdit::PreTranslateMessage(MSG *msg) {
  const UINT m = msg->message;
  if (m == WM_SETCURSOR || m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR ||
      (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK)) {
    // Straight to the control: no accelerator of the frame sees the typing.
    ::TranslateMessage(msg);
    ::DispatchMessageA(msg);
    return TRUE;
  }
  return CEdit::PreTranslateMessage(msg);
}

void CGRtextEdit::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  switch (key) {
    case VK_CANCEL:
    case VK_ESCAPE:
      EndEdit(FALSE);
      return;
    case VK_RETURN:
      EndEdit(TRUE);
      return;
    default:
      CEdit::OnKeyDown(key, repeat, flags);
  }
}

void CGRtextEdit::OnKillFocus(CWnd *newWnd) {
  CEdit::OnKillFocus(newWnd);
  EndEdit(TRUE);
}

void CGRtextEdit::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CEdit::OnActivate(state, other, minimized);
  if (state == WA_INACTIVE) EndEdit(TRUE);
}

void CGRtextEdit::OnDestroy() {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // Destroyed from outside (its frame window closes): the text is kept as
  // when the focus goes.
  finish(TRUE, false);
  CEdit::OnDestroy();
  --g_nextEditorId;
}

void CGRtextEdit::PostNcDestroy() {
  CEdit::PostNcDestroy();
  // A window that was never made leaves the object to its creator.
  if (m_window) delete this;
}

void CGRtextEdit::EndEdit(BOOL keep) { finish(keep, true); }

BOOL CGRtextEdit::GetAreaInView(CRect &area) const {
  if (!m_hWnd || !::IsWindow(m_view)) return FALSE;
  GetWindowRect(&area);
  CWnd::FromHandle(m_view)->ScreenToClient(&area);
  return TRUE;
}

void CGRtextEdit::TwinGone(BOOL keep) {
  if (m_ended) return;
  m_ended = true;
  CGRuiText *twin = m_twin;
  m_twin = nullptr;
  if (twin && keep) {
    if (auto *model = DYNAMIC_DOWNCAST(CGRcoreText, twin->m_core)) {
      CString typed;
      GetWindowText(typed);
      GRlifeWatch watch(model->m_life);
      model->SetText(typed);
      if (!watch.Gone()) model->RedrawOtherTwins(twin);
    }
  }
  DestroyWindow();
}

void CGRtextEdit::finish(BOOL keep, bool destroy) {
  if (m_ended) return;
  m_ended = true;
  if (CGRuiText *twin = m_twin) {
    m_twin = nullptr;
    twin->EditorEnded();
    CGRcore *model = twin->m_core;
    auto *textModel = DYNAMIC_DOWNCAST(CGRcoreText, model);
    const bool fitted = textModel && textModel->IsFitted();
    const GRlifeWatch modelWatch = model ? GRlifeWatch(model->m_life) : GRlifeWatch();
    bool twinLives = true;
    if (keep) {
      CString typed;
      GetWindowText(typed);
      CRect r;
      GetWindowRect(&r);
      CWnd *view = ::IsWindow(m_view) ? CWnd::FromHandle(m_view) : nullptr;
      if (view) view->ScreenToClient(&r);
      twinLives = twin->ApplyEditedText(typed, r, view);
    }
    // The owner, told of the text, may have deleted the shape or this twin.
    if (model && !modelWatch.Gone()) model->RedrawOtherTwins(fitted || !twinLives ? nullptr : twin);
  }
  if (destroy) DestroyWindow();
}
