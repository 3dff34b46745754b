/*
 * Implements the base behaviour of an image view: it paints a layout bitmap, tracks the selected
 * tile, steps through a grid of images, and hands the view out as a packed DIB or drag source.
 * Painting runs from OnDraw through PaintBuffered and PaintLayers, which share the centring
 * offsets that CenterLayout computes. Commands and drops end in the parent frame, reached through
 * GetFrameLink and absent when the frame is of another kind. Loop mode, cine bounce and the serial
 * counter are process-wide, while layout, display mode and recording state belong to one view and
 * are deleted with it.
 */
#include "viewer/views/MMview.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "Sl/SLdragSource.h"
#include "Sl/SLentry.h"
#include "Sl/SLnode.h"
#include "base/BAappConfig.h"
#include "base/BAsettingsManager.h"
#include "base/BAtraceTimes.h"
#include "graphics/GRsettings.h"
#include "platform/win/kernel/globalmem.h"
#include "ui/MMpalette.h"
#include "ui/QyUIIconMenu.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/interact/MMdragDrop.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMshell.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMaviRecording.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer/views/MMviewIds.h"

// OnDropData compares incoming formats with the viewer's own constants, while the study list
// offers data under its constants. If the two sets drifted apart, such drops would be silently
// refused, so the build stops instead.
static_assert(uint32_t{kMMformatSlItems} == uint32_t{SL_FORMAT_OBJECTS} &&
                  uint32_t{kMMformatSlAlternate} == uint32_t{SL_FORMAT_OBJECTS_ALT},
              "the study list's drag formats");

namespace {

const char kSettingsRoot[] = "Software\\KORVENT\\Qyvu";
const char kMosaicKey[] = "Mosaic";
const char kLoopModeValue[] = "Loop Mode";

// AppConfig entries of section "COPY".
constexpr int kCopyMaxWidthEntry = 25;
constexpr int kCopyMaxHeightEntry = 26;

// The selection frame lies this far outside its tile.
constexpr int kSelectionMargin = 2;
// The caption toolbar shows for a cursor this close to the frame's top.
constexpr int kCaptionHoverBand = 12;
// GetMinTrackSize: the smallest client area.
constexpr int kMinClientSide = 200;
// A click timer without double-click wait fires after 1 ms.
constexpr UINT kImmediateTimer = 1;

// The patterned selection frame (an 8 x 8 monochrome brush, one byte a row,
// words padded).
constexpr uint8_t kSelectionPattern[8] = {0xC3, 0xC3, 0x3C, 0x3C, 0x3C, 0x3C, 0xC3, 0xC3};

// Packed DIB layout.
constexpr int32_t kInfoHeaderBytes = 40;
constexpr int32_t kPaletteEntries = 256;
// 40 header bytes plus 256 colours of 4 bytes give 1064 bytes, the offset of the pixels in an
// 8-bit packed DIB. Deeper bitmaps carry no table and start their pixels at 40.
constexpr int32_t kHeaderWithTable = kInfoHeaderBytes + kPaletteEntries * 4;

// Loop mode: read once per process by the first view.
int32_t g_loopMode = 0;
// Separates "not read yet" from a stored mode of LoopStop, which the mode value alone could not
// do.
bool g_loopModeRead = false;
int32_t g_cineBounce = 0;
// Incremented before use, so the first view gets 1 and 0 stays free to mean "no view" in the drag
// source.
int32_t g_viewSerial = 0;
// "WM_GREXTGRAPHICSCHANGED" (0 until the first view registers it).
UINT g_graphicsChanged = 0;

void mosaicKeyPath(char *out, size_t size) {
  std::snprintf(out, size, "%s\\%s", kSettingsRoot, kMosaicKey);
}

// Takes 64 bits so that a value of any 32-bit type can be compared before it is narrowed. Anything
// outside LoopStop to LoopNextWindow moves to the nearer end.
int32_t clampLoopMode(int64_t value) {
  if (value < CMMview::LoopStop) return CMMview::LoopStop;
  if (value > CMMview::LoopNextWindow) return CMMview::LoopNextWindow;
  return static_cast<int32_t>(value);
}

// A missing user root and a missing value both give LoopStop. The flag is set in either case, so
// the settings are not opened again until ResetLoopMode.
void readLoopMode() {
  char path[128];
  mosaicKeyPath(path, sizeof path);
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  DWORD value = 0;
  // DWORDs are stored unsigned; a negative one counts as 0.
  if (user && user->GetDWORD(path, kLoopModeValue, value))
    g_loopMode = clampLoopMode(static_cast<int32_t>(value));
  else
    g_loopMode = CMMview::LoopStop;
  g_loopModeRead = true;
}

// Without a user root the mode is not stored, but it still holds for the running process because
// g_loopMode was set before this call.
void writeLoopMode() {
  char path[128];
  mosaicKeyPath(path, sizeof path);
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  if (user) user->SetDWORD(path, kLoopModeValue, static_cast<DWORD>(g_loopMode));
}

RECT offsetRect(RECT r, int32_t dx, int32_t dy) {
  ::OffsetRect(&r, dx, dy);
  return r;
}

// Layout rectangles are relative to the DIB, so dx and dy carry them into client coordinates. With
// an offset of 10, a tile from 100 to 200 becomes 110 to 210 and, with the margin of 2, 108 to
// 212. Drawing and invalidating both use this rectangle and must keep agreeing, or remains of an
// old frame would stay on the screen.
RECT grownTileRect(CDIBlayout *layout, int32_t index, int32_t dx, int32_t dy) {
  RECT r = offsetRect(layout->GetTileRect(index), dx, dy);
  ::InflateRect(&r, kSelectionMargin, kSelectionMargin);
  return r;
}

// The column of the grid at index, null outside.
CMMircList *gridColumn(CMMmosaicGrid *grid, int32_t index) {
  if (!grid || index < 0 || index >= grid->GetCount()) return nullptr;
  POSITION p = grid->FindIndex(index);
  return p ? static_cast<CMMircList *>(grid->GetAt(p)) : nullptr;
}

// Releases the GDI pieces of a buffered paint in the right order.
struct MemoryCanvas {
  // The device context is declared before the bitmap and so outlives it. The destructor body first
  // puts the old objects back, because GDI does not delete a bitmap that is still selected into a
  // device context.
  CDC dc;
  CBitmap bitmap;
  CBitmap *oldBitmap = nullptr;
  CPalette *oldPalette = nullptr;
  ~MemoryCanvas() {
    if (oldPalette) dc.SelectPalette(oldPalette, FALSE);
    if (oldBitmap) dc.SelectObject(oldBitmap);
  }
};

// The header the pixels are read with: 32 bits become 24 (image size
// scaled), 8 bits keep a full colour table.
bool completeDibHeader(BITMAPINFOHEADER &h) {
  // The callers provide for a 256-colour table or none, so bitmaps of fewer than 8 bits are turned
  // down.
  if (h.biBitCount < 8) return false;
  if (h.biBitCount == 32) {
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    // Rows of a DIB are padded to 4 bytes: 513 pixels at 24 bits are 12312 bits, or 1539 bytes,
    // and the formula gives 1540. The height may be negative for a top-down DIB, hence the
    // absolute value.
    const int64_t stride = (int64_t{h.biWidth} * 24 + 31) / 32 * 4;
    h.biSizeImage = static_cast<DWORD>(stride * std::llabs(int64_t{h.biHeight}));
  }
  h.biClrUsed = h.biBitCount == 8 ? kPaletteEntries : 0;
  h.biClrImportant = 0;
  // A size of 0 counts as failure, since the caller would otherwise allocate a block with no room
  // for pixels.
  return h.biSizeImage != 0;
}

}  // namespace

// --- export size ------------------------------------------------------------------------

void MMreadCopyMaxSize(int32_t *maxWidth, int32_t *maxHeight) {
  // A setting outside the limits is replaced by the default rather than moved to the nearest
  // limit. Both limits themselves are accepted.
  auto checked = [](int value) {
    return value < kMMcopyMaxMin || value > kMMcopyMaxLimit ? kMMcopyMaxDefault : value;
  };
  CAppConfig *config = GetAppConfig();
  if (maxWidth)
    *maxWidth =
        checked(config ? config->GetInt(kCopyMaxWidthEntry, kMMcopyMaxDefault) : kMMcopyMaxDefault);
  if (maxHeight)
    *maxHeight = checked(config ? config->GetInt(kCopyMaxHeightEntry, kMMcopyMaxDefault)
                                : kMMcopyMaxDefault);
}

int32_t MMcomputeExportSize(const RECT &image, int32_t tileWidth, int32_t tileHeight, double zoom,
                            int32_t maxWidth, int32_t maxHeight, MMexportSize *out, SIZE natural) {
  // Writing the test as !(zoom > 0.0) also turns down NaN, which a plain zoom <= 0.0 would let
  // through. On a return of 0 the output structure is left untouched.
  if (!out || maxWidth <= 0 || maxHeight <= 0 || !(zoom > 0.0) || !std::isfinite(zoom)) return 0;
  // An overflow of one pixel is rounding, not zoom.
  const bool overflows = image.left < -1 || image.top < -1 ||
                         int64_t{image.right} > int64_t{tileWidth} + 1 ||
                         int64_t{image.bottom} > int64_t{tileHeight} + 1;
  double sourceWidth, sourceHeight;
  // The source size has three origins. An image larger than its tile counts with its visible part,
  // an image that fits counts with its natural size if one is given, and otherwise the zoom is
  // divided out, so that 400 screen pixels at zoom 2 count as 200.
  if (overflows) {
    const int64_t left = std::max<int64_t>(image.left, 0);
    const int64_t top = std::max<int64_t>(image.top, 0);
    const int64_t right = std::min<int64_t>(image.right, tileWidth);
    const int64_t bottom = std::min<int64_t>(image.bottom, tileHeight);
    sourceWidth = static_cast<double>(right - left);
    sourceHeight = static_cast<double>(bottom - top);
  } else if (natural.cx > 0 && natural.cy > 0) {
    sourceWidth = natural.cx;
    sourceHeight = natural.cy;
  } else {
    sourceWidth = (int64_t{image.right} - image.left) / zoom;
    sourceHeight = (int64_t{image.bottom} - image.top) / zoom;
  }
  // An image wholly outside the tile has a right edge left of its left edge after clipping, so its
  // negative size ends here.
  if (!(sourceWidth >= 1.0) || !(sourceHeight >= 1.0)) return 0;
  // The 1.0 in the list keeps small images from being enlarged, and one common factor keeps the
  // proportions. A natural size of 2048 x 1024 with limits of 1024 x 1024 gives 0.5, hence an
  // export of 1024 x 512.
  const double scale = std::min({1.0, maxWidth / sourceWidth, maxHeight / sourceHeight});
  const int64_t height = std::llround(sourceHeight * scale);
  int64_t width = std::llround(sourceWidth * scale);
  // The width goes up to a multiple of 4, so 510 becomes 512. Rows of such a width fill whole
  // 4-byte units at 8, 16 and 24 bits and need no padding.
  width = (width + 3) / 4 * 4;
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return 0;
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  if (overflows) {
    out->zoom = scale * zoom;
    out->panX =
        static_cast<int32_t>(std::llround(width / 2.0 - scale * std::min<int64_t>(image.left, 0)));
    out->panY =
        static_cast<int32_t>(std::llround(height / 2.0 - scale * std::min<int64_t>(image.top, 0)));
  } else {
    // Here the whole image is exported, so the scale alone is the zoom and the pan is the middle
    // of the scaled image. The 2048 x 1024 example gives zoom 0.5 and pan 512, 256.
    out->zoom = scale;
    out->panX = static_cast<int32_t>(std::llround(sourceWidth * scale / 2.0));
    out->panY = static_cast<int32_t>(std::llround(sourceHeight * scale / 2.0));
  }
  return 1;
}

// --- CBaseView --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CBaseView, CView)

BOOL CBaseView::PreCreateWindow(CREATESTRUCT &cs) {
  // The border is removed before the window exists, so no frame change is needed later.
  cs.style &= ~static_cast<LONG>(WS_BORDER);
  return CView::PreCreateWindow(cs);
}

// The parent is told after the base class has handled the change. The message is sent, not posted,
// so the parent has dealt with it before this returns; nothing is sent while the message number is
// 0.
void CBaseView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
  CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
  CWnd *parent = GetParent();
  const UINT message = MMgetMessage(kMMmsgNotifyActivateView);
  if (parent && message)
    parent->SendMessage(message, reinterpret_cast<WPARAM>(pActivateView),
                        reinterpret_cast<LPARAM>(pDeactiveView));
}

// --- CMMview: construction ---------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMMview, CBaseView)

BEGIN_MESSAGE_MAP(CMMview, CBaseView)
ON_WM_ERASEBKGND()
ON_WM_MEASUREITEM()
ON_WM_MENUCHAR()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_REGISTERED_MESSAGE(g_graphicsChanged, &CMMview::OnGraphicsChanged)
ON_COMMAND(ID_MM_IMAGE_NEXT, &CMMview::OnStepImageNext)
ON_COMMAND(ID_MM_IMAGE_PREV, &CMMview::OnStepImagePrev)
ON_COMMAND(ID_MM_PAGE_NEXT, &CMMview::OnStepPageNext)
ON_COMMAND(ID_MM_PAGE_PREV, &CMMview::OnStepPagePrev)
ON_UPDATE_COMMAND_UI(ID_MM_IMAGE_NEXT, &CMMview::OnUpdateStep)
ON_UPDATE_COMMAND_UI(ID_MM_IMAGE_PREV, &CMMview::OnUpdateStep)
ON_UPDATE_COMMAND_UI(ID_MM_PAGE_NEXT, &CMMview::OnUpdateStep)
ON_UPDATE_COMMAND_UI(ID_MM_PAGE_PREV, &CMMview::OnUpdateStep)
ON_COMMAND(ID_MM_LOOP_MODE, &CMMview::OnLoopMode)
ON_UPDATE_COMMAND_UI(ID_MM_LOOP_MODE, &CMMview::OnUpdateLoopMode)
ON_COMMAND(ID_MM_LOOP_NEXT_WINDOW, &CMMview::OnLoopNextWindow)
ON_UPDATE_COMMAND_UI(ID_MM_LOOP_NEXT_WINDOW, &CMMview::OnUpdateLoopNextWindow)
ON_COMMAND(ID_MM_CINE_BOUNCE, &CMMview::OnCineBounce)
ON_UPDATE_COMMAND_UI(ID_MM_CINE_BOUNCE, &CMMview::OnUpdateCineBounce)
ON_COMMAND_RANGE(ID_MM_ZOOM_FIT, ID_MM_ZOOM_TRUE_SIZE, &CMMview::OnZoomMode)
ON_UPDATE_COMMAND_UI_RANGE(ID_MM_ZOOM_FIT, ID_MM_ZOOM_TRUE_SIZE, &CMMview::OnUpdateZoomMode)
ON_COMMAND_RANGE(ID_MM_TOOL_WINDOW_LEVEL, ID_MM_TOOL_STACK, &CMMview::OnLeftTool)
ON_UPDATE_COMMAND_UI_RANGE(ID_MM_TOOL_WINDOW_LEVEL, ID_MM_TOOL_STACK, &CMMview::OnUpdateLeftTool)
ON_COMMAND_RANGE(ID_MM_TOOL_DRAG_DROP, ID_MM_TOOL_DRAG_DROP, &CMMview::OnLeftTool)
ON_UPDATE_COMMAND_UI(ID_MM_TOOL_DRAG_DROP, &CMMview::OnUpdateLeftTool)
ON_COMMAND(ID_MM_CLOSE_WINDOW, &CMMview::OnCloseWindow)
ON_COMMAND(ID_MM_VIEW_IGNORED, &CMMview::OnIgnored)
ON_COMMAND(ID_MM_REPORT, &CMMview::OnReport)
ON_UPDATE_COMMAND_UI(ID_MM_REPORT, &CMMview::OnUpdateReport)
ON_COMMAND(ID_FILE_PRINT, &CMMview::OnFilePrint)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, &CMMview::OnUpdateFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CMMview::OnFilePrintPreview)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, &CMMview::OnUpdateFilePrint)
ON_COMMAND(ID_FILE_PAGE_SETUP, &CMMview::OnFilePageSetup)
ON_COMMAND(ID_MM_SNAPSHOT, &CMMview::OnSnapshot)
END_MESSAGE_MAP()

CMMview::CMMview() {
  // The serial identifies the view in drag data, where a number can be looked up again and a view
  // closed in the meantime is simply not found.
  m_serial = ++g_viewSerial;
  m_mouse = MMgetMouseSettings();
  if (!g_loopModeRead) readLoopMode();
  // The message map refers to this variable and not to its value at build time, so registering it
  // in the first constructor is early enough: no view window can receive messages before that.
  if (!g_graphicsChanged) g_graphicsChanged = GRchangedMessage();
}

CMMview::~CMMview() {
  // The display mode goes first, so its Stop still finds the layout in place.
  SetDisplayMode(nullptr);
  delete m_avi;
  m_avi = nullptr;
  delete m_layout;
  m_layout = nullptr;
}

// Takes ownership of the layout and deletes the previous one. Passing the current layout again
// must do nothing, or the view would keep a pointer to a deleted object.
void CMMview::SetLayoutObject(CDIBlayout *layout) {
  if (layout == m_layout) return;
  delete m_layout;
  m_layout = layout;
}

// Takes ownership of the mode. The old one is stopped before it is deleted, and m_dispMode still
// points to it during Stop. Passing the current mode neither stops nor deletes it.
void CMMview::SetDisplayMode(CMMdispMode *mode) {
  if (m_dispMode && m_dispMode != mode) {
    m_dispMode->Stop();
    delete m_dispMode;
  }
  m_dispMode = mode;
}

BOOL CMMview::IsAviRecording() const { return m_avi && m_avi->recording; }

int32_t CMMview::GetLoopMode() {
  if (!g_loopModeRead) readLoopMode();
  return g_loopMode;
}

// Marking the mode as read matters even when nothing was read before, since a later GetLoopMode
// would otherwise replace the new value with the stored one.
void CMMview::SetLoopMode(int32_t mode) {
  g_loopMode = clampLoopMode(mode);
  g_loopModeRead = true;
  writeLoopMode();
}

BOOL CMMview::GetCineBounce() { return g_cineBounce != 0; }

// Makes the next GetLoopMode or view constructor read the settings again. Cine bounce is not
// stored, so it simply returns to off.
void CMMview::ResetLoopMode() {
  g_loopModeRead = false;
  g_cineBounce = 0;
}

void CMMview::OnInitialUpdate() {
  if (!m_dropTarget) {
    auto target = std::make_unique<CMMviewDropTarget>();
    target->m_view = this;
    if (target->Register(this)) m_dropTarget = std::move(target);
  }
  CView::OnInitialUpdate();
}

// --- simple operations --------------------------------------------------------------------

CDIBlayout *CMMview::GetLayout() { return nullptr; }
POINT CMMview::GetLayoutOffset() { return POINT{0, 0}; }

CIrc *CMMview::GetCurrentTile() { return m_layout ? m_layout->GetActiveIrc() : nullptr; }

CMMimage *CMMview::GetDataObject() {
  CIrc *tile = GetCurrentTile();
  return tile ? tile->GetImage() : nullptr;
}

// Adds the borders of the view and of its parent to one client area. If the view's borders take 4
// pixels and the parent's 16, the widths are 204 and 216, and subtracting the 200 counted twice
// leaves 220.
SIZE CMMview::GetMinTrackSize() {
  RECT own = {0, 0, kMinClientSide, kMinClientSide};
  ::AdjustWindowRectEx(&own, GetStyle(), FALSE, GetExStyle());
  RECT outer = {0, 0, kMinClientSide, kMinClientSide};
  if (CWnd *parent = GetParent())
    ::AdjustWindowRectEx(&outer, parent->GetStyle(), FALSE, parent->GetExStyle());
  // Both windows' margins around one 200 x 200 client area.
  return SIZE{(own.right - own.left) + (outer.right - outer.left) - kMinClientSide,
              (own.bottom - own.top) + (outer.bottom - outer.top) - kMinClientSide};
}

// Asks the system which window lies at the point, so a point inside the client area but covered by
// another window counts as outside.
BOOL CMMview::IsPointInView(POINT point) {
  if (!m_hWnd) return FALSE;
  ClientToScreen(&point);
  return ::WindowFromPoint(point) == m_hWnd;
}

// Tiles are numbered from 1, so a lower result of the hit test means that no tile was hit and the
// selection stays.
int32_t CMMview::SelectTileAt(int32_t x, int32_t y) {
  if (!m_layout) return 0;
  const int32_t index = m_layout->HitTest(POINT{x, y});
  return index >= 1 ? SelectTile(index) : 0;
}

// Focus is announced only after the layout has accepted the tile; SetCurrentTile alone changes the
// selection without telling anyone.
int32_t CMMview::SelectTile(int32_t index) {
  if (!SetCurrentTile(index)) return 0;
  NotifyFocus(nullptr);
  return 1;
}

// Neutral answers: no synchro object is created or passed on, images are accepted, and the
// annotation, zoom and window storing calls change nothing. OnZoomMode ends in SetZoomMode, so
// with this body the command has no effect.
CSynchroBase *CMMview::CreateSynchro(int32_t, int32_t) { return nullptr; }
int32_t CMMview::BroadcastSynchro(CSynchroBase *) { return 0; }
void CMMview::OnAnnotationsChanged() {}
int32_t CMMview::AcceptsImage(CMMimage *) { return 1; }
void CMMview::SetZoomMode(int32_t) {}
int32_t CMMview::HasMagnifier() { return 0; }
void CMMview::StoreFrameWindows() {}
int32_t CMMview::IsColorBarShown() { return 0; }

void CMMview::Redraw(int32_t recompute) {
  if (!m_layout) return;
  if (recompute)
    m_layout->InvalidateLayout();
  else
    m_layout->ValidateLayout();
}

int32_t CMMview::UpdateDisplay(int32_t) { return 0; }
void CMMview::NotifyFocus(void *) {}

// Offsets turn negative when the DIB is larger than the client area, which crops it equally on
// both sides. A client width of 800 with a DIB of 600 gives 100, and a client width of 500 gives
// -50. Painting and the selection frame read these offsets, so they must be renewed when either
// size changes.
void CMMview::CenterLayout() {
  if (!m_layout) return;
  RECT client;
  GetClientRect(&client);
  const CSize dib = m_layout->GetSize();
  m_offsetX = static_cast<int32_t>((int64_t{client.right - client.left} - dib.cx) / 2);
  m_offsetY = static_cast<int32_t>((int64_t{client.bottom - client.top} - dib.cy) / 2);
}

int32_t CMMview::RecalcLayout(SIZE) { return 1; }

// The display switches are bits of the one m_flags word, so each setter must leave the other bits
// as they are. None of them repaints.
void CMMview::SetOverlaysShown(BOOL on) {
  m_flags = on ? (m_flags | FlagOverlays) : (m_flags & ~FlagOverlays);
}
BOOL CMMview::AreOverlaysShown() { return (m_flags & FlagOverlays) != 0; }
void CMMview::DrawModeFeedback(int32_t, void *, CDC *, const RECT *, CPalette *) {}
BOOL CMMview::IsCineRunning() { return m_cineState != CineStopped; }
int32_t CMMview::GetCineState() { return m_cineState; }
// The state is kept in 8 bits, so values must lie in 0 to 255; 256 would be stored as 0.
void CMMview::SetCineState(int32_t state) { m_cineState = static_cast<uint8_t>(state); }
BOOL CMMview::IsCaptionToolbarEnabled() { return (m_flags & FlagCaptionToolbar) != 0; }
void CMMview::EnableCaptionToolbar(BOOL on) {
  m_flags = on ? (m_flags | FlagCaptionToolbar) : (m_flags & ~FlagCaptionToolbar);
}
// Either output pointer may be null; those given are cleared along with the zero result.
int32_t CMMview::QueryFrameMenuState(int32_t, int32_t *out1, int32_t *out2) {
  if (out1) *out1 = 0;
  if (out2) *out2 = 0;
  return 0;
}
int32_t CMMview::IsFrameFlagSet() { return 0; }
void CMMview::PaintUnbuffered(CDC *, const RECT *) {}
int32_t CMMview::UseBufferedPaint() { return 1; }

void CMMview::SetDisplayChanged(BOOL on) {
  m_flags = on ? (m_flags | FlagDisplayChanged) : (m_flags & ~FlagDisplayChanged);
}
void CMMview::SetContextMenuAllowed(BOOL on) {
  m_flags = on ? (m_flags | FlagContextMenu) : (m_flags & ~FlagContextMenu);
}

// --- painting ----------------------------------------------------------------------------

void CMMview::OnDraw(CDC *pDC) {
  if (!m_layout || !pDC) return;
  CPalette *palette = m_layout->GetPalette();
  CPalette *old = nullptr;
  // Selecting palettes matters only on devices with a hardware palette. The old one goes back at
  // the end, because the layout's palette must not stay selected in a device context the view does
  // not own.
  const bool paletteDevice = MMisPaletteDevice() && palette;
  if (paletteDevice) old = pDC->SelectPalette(palette, FALSE);
  if (pDC->IsPrinting()) {
    if (paletteDevice) pDC->RealizePalette();
    PaintForPrinter(pDC, &m_printRect, palette, TRUE);
  } else {
    // Only the region that needs repainting is passed on, in client coordinates, so the cost
    // follows the size of the damaged area.
    RECT clip;
    pDC->GetClipBox(&clip);
    PaintBuffered(pDC, &clip, palette, TRUE);
    BAtraceTime("view painted");
  }
  if (paletteDevice && old) pDC->SelectPalette(old, FALSE);
}

void CMMview::PaintBuffered(CDC *dc, const RECT *clip, CPalette *palette, BOOL flag) {
  // Tolerates a missing layout, so a view without images paints nothing. When UseBufferedPaint
  // answers 0, the whole job goes to PaintUnbuffered and no layers are drawn here.
  if (!m_layout || !dc || !clip) return;
  if (!UseBufferedPaint()) {
    PaintUnbuffered(dc, clip);
    return;
  }
  const int32_t width = clip->right - clip->left, height = clip->bottom - clip->top;
  if (width <= 0 || height <= 0) return;
  // The selection frame is an aid for the screen and must not appear on paper or in recorded
  // frames.
  const BOOL drawSelection = !dc->IsPrinting() && !IsAviRecording();
  // A window's device context draws into the window's own surface, which
  // reaches the screen when the paint ends: it is the buffer already, and a
  // second one would only cost a copy of the view area per paint.
  if (::GetObjectType(dc->GetSafeHdc()) == OBJ_DC && !dc->IsPrinting()) {
    // A memory device context reports another object type and takes the path below, as does a
    // printer's.
    PaintLayers(dc, clip, palette, flag, drawSelection);
    return;
  }
  MemoryCanvas canvas;
  if (!canvas.dc.CreateCompatibleDC(dc) || !canvas.bitmap.CreateCompatibleBitmap(dc, width, height))
    return;
  canvas.oldBitmap = canvas.dc.SelectObject(&canvas.bitmap);
  if (palette) canvas.oldPalette = canvas.dc.SelectPalette(palette, FALSE);
  // Client coordinates inside the memory bitmap; patterns stay aligned to
  // the client area across partial repaints.
  canvas.dc.SetViewportOrg(-clip->left, -clip->top);
  canvas.dc.SetBrushOrg(-clip->left, -clip->top);
  PaintLayers(&canvas.dc, clip, palette, flag, drawSelection);
  // The origin must return to 0 before the copy, because BitBlt reads its source in logical
  // coordinates. With a clip starting at 50 the bitmap's first column would otherwise be addressed
  // as 50.
  canvas.dc.SetViewportOrg(0, 0);
  dc->BitBlt(clip->left, clip->top, width, height, &canvas.dc, 0, 0, SRCCOPY);
  ::GdiFlush();
}

// Paints from back to front: black surroundings, then the layout, then overlays. Relies on
// PaintBuffered having checked the layout and the clip.
void CMMview::PaintLayers(CDC *dc, const RECT *clip, CPalette *palette, BOOL flag,
                          BOOL drawSelection) {
  const int32_t width = clip->right - clip->left, height = clip->bottom - clip->top;
  const CSize dib = m_layout->GetSize();
  const RECT layoutRect = {m_offsetX, m_offsetY, m_offsetX + dib.cx, m_offsetY + dib.cy};
  RECT r;
  if (!::IntersectRect(&r, &layoutRect, clip)) ::SetRectEmpty(&r);
  // Black where the DIB does not cover the clip (the DIB covers the rest).
  if (::IsRectEmpty(&r)) {
    dc->PatBlt(clip->left, clip->top, width, height, BLACKNESS);
  } else {
    // Four bands surround the image without touching it, which avoids flicker when painting
    // straight into a window. For a clip of 100 x 100 and an image from (10, 20) to (90, 80), the
    // top and bottom bands are 100 x 20 and the side bands 10 x 60.
    dc->PatBlt(clip->left, clip->top, width, r.top - clip->top, BLACKNESS);
    dc->PatBlt(clip->left, r.bottom, width, clip->bottom - r.bottom, BLACKNESS);
    dc->PatBlt(clip->left, r.top, r.left - clip->left, r.bottom - r.top, BLACKNESS);
    dc->PatBlt(r.right, r.top, clip->right - r.right, r.bottom - r.top, BLACKNESS);
  }
  if (!::IsRectEmpty(&r))
    m_layout->Draw(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left - m_offsetX,
                   r.top - m_offsetY, palette);
  DrawOverlays(dc, &r, flag, drawSelection, palette);
}

void CMMview::PaintForPrinter(CDC *dc, const RECT *, CPalette *palette, BOOL flag) {
  // Clips against m_printRect and not against the rectangle passed in. The surroundings are not
  // blackened, so the paper stays blank around the image.
  if (!m_layout || !dc) return;
  const CSize dib = m_layout->GetSize();
  const RECT layoutRect = {m_offsetX, m_offsetY, m_offsetX + dib.cx, m_offsetY + dib.cy};
  RECT r;
  if (!::IntersectRect(&r, &layoutRect, &m_printRect)) ::SetRectEmpty(&r);
  CPalette *old = palette ? dc->SelectPalette(palette, FALSE) : nullptr;
  if (!::IsRectEmpty(&r))
    m_layout->Draw(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left - m_offsetX,
                   r.top - m_offsetY, palette);
  DrawOverlays(dc, &r, flag, !dc->IsPrinting(), palette);
  if (old) dc->SelectPalette(old, FALSE);
}

// Only the selection frame is drawn here. The clipped image area, the flag and the palette are
// accepted but have no influence at this level.
void CMMview::DrawOverlays(CDC *dc, const RECT *rect, BOOL, BOOL drawSelection, CPalette *) {
  if (drawSelection) DrawSelectionFrame(dc, rect);
}

void CMMview::DrawSelectionFrame(CDC *dc, const RECT *) {
  if (!m_layout || !dc) return;
  const int32_t active = m_layout->GetActiveTile();
  if (active < 1) return;
  const RECT frame = grownTileRect(m_layout, active, m_offsetX, m_offsetY);
  // A monochrome pattern brush takes its two colours from the text and background colours of the
  // device context, so both are set before the frame is drawn. The solid brush ignores them.
  dc->SetTextColor(RGB(255, 255, 255));
  dc->SetBkColor(RGB(0, 0, 0));
  CBrush brush;
  if (MMgetDisplayHost()->GetWorkspaceColor()) {
    // Monochrome rows are padded to 16 bits.
    uint8_t rows[16] = {};
    // Each pattern byte goes to the even position of a 16-bit row, for example row 2 to byte 4,
    // and the odd bytes stay 0 as padding.
    for (int i = 0; i < 8; ++i) rows[2 * i] = kSelectionPattern[i];
    CBitmap pattern;
    if (!pattern.CreateBitmap(8, 8, 1, 1, rows) || !brush.CreatePatternBrush(&pattern)) return;
  } else if (!brush.CreateSolidBrush(RGB(255, 0, 0))) {
    return;
  }
  dc->FrameRect(&frame, &brush);
}

// Changes the active tile and invalidates the frames of the old and new tile, not the whole view.
// Nothing is invalidated if the layout refuses the index, and with no window yet the selection
// changes without repainting.
int32_t CMMview::SetCurrentTile(int32_t index) {
  if (!m_layout) return 0;
  const int32_t previous = m_layout->GetActiveTile();
  if (!m_layout->SetActiveTile(index)) return 0;
  if (m_hWnd) {
    if (previous >= 1) {
      const RECT old = grownTileRect(m_layout, previous, m_offsetX, m_offsetY);
      InvalidateRect(&old, FALSE);
    }
    const RECT now = grownTileRect(m_layout, index, m_offsetX, m_offsetY);
    InvalidateRect(&now, FALSE);
  }
  return 1;
}

// --- click timer and display modes ------------------------------------------------------

UINT_PTR CMMview::StartClickTimer(UINT_PTR id, BOOL useDoubleClickTime) {
  // One click timer at a time: a second request gets the identifier of the running timer, even if
  // it asked for another identifier or period.
  if (m_clickTimer) return m_clickTimer;
  const UINT period = useDoubleClickTime ? ::GetDoubleClickTime() : kImmediateTimer;
  const UINT_PTR set = SetTimer(id, period);
  if (!set) return 0;
  m_clickTimer = id;
  // Remembers whether the timer itself took the mouse capture. If the view already held it, for a
  // drag for instance, StopClickTimer must leave it alone.
  m_timerCaptured = ::GetCapture() != m_hWnd;
  if (m_timerCaptured) SetCapture();
  return m_clickTimer;
}

void CMMview::StopClickTimer() {
  if (!m_clickTimer) return;
  KillTimer(m_clickTimer);
  m_clickTimer = 0;
  // The capture may have moved to another window while the timer ran, so it is released only if
  // this view still has it.
  if (m_timerCaptured && ::GetCapture() == m_hWnd) ::ReleaseCapture();
  m_timerCaptured = false;
}

void CMMview::EndDisplayMode(POINT point) {
  // Finishes the mode at the given point but keeps the object, which lives until SetDisplayMode
  // replaces it or the view is destroyed.
  if (!m_dispMode || !m_dispMode->IsActive()) return;
  CMMwaitCursor wait;
  m_dispMode->Finish(CPoint(point));
  if (m_hWnd) Invalidate(FALSE);
}

// --- stepping ----------------------------------------------------------------------------

int32_t CMMview::StepImagePosition(CMMmosaicGrid *grid, int32_t delta, int32_t loopMode,
                                   int32_t *imageIndex, int32_t *frameIndex) {
  // Both indices are input and output, and they change only when the result is 1. A start position
  // outside the grid or in an empty column is refused.
  if (delta == 0 || !imageIndex || !frameIndex) return 0;
  int64_t i = *imageIndex, f = *frameIndex;
  CMMircList *column = gridColumn(grid, static_cast<int32_t>(i));
  if (!column || f < 0 || f >= column->GetCount()) return 0;
  const int64_t last = grid->GetCount() - 1;
  if (delta > 0) {
    const int64_t frames = column->GetCount();
    // A step stops at the end of its column before it enters the next. With 10 frames, position 7
    // and a delta of 5, it lands on 9; the following step goes to frame 0 of the next column,
    // whatever its delta.
    if (f < frames - 1) {
      f = std::min<int64_t>(f + delta, frames - 1);
    } else if (i < last) {
      ++i;
      f = 0;
    } else if (loopMode == LoopWrap || loopMode == LoopNextWindow) {
      // In LoopNextWindow the position wraps to the start as well, so this view begins anew when
      // it is shown again. Without a suitable parent frame the mode acts like LoopWrap.
      i = 0;
      f = 0;
      if (loopMode == LoopNextWindow)
        if (CMMviewFrameLink *frame = GetFrameLink()) frame->NextFrameInCell(1);
    } else {
      return 0;
    }
  } else {
    // The mirror image of stepping forward: a step back stops at frame 0, then enters the previous
    // column at its last frame. An empty column would give -1 there, which the final clamp turns
    // into 0.
    if (f > 0) {
      f = std::max<int64_t>(0, f + delta);
    } else if (i > 0) {
      --i;
      f = gridColumn(grid, static_cast<int32_t>(i))->GetCount() - 1;
    } else if (loopMode == LoopWrap || loopMode == LoopNextWindow) {
      i = last;
      f = gridColumn(grid, static_cast<int32_t>(i))->GetCount() - 1;
      if (loopMode == LoopNextWindow)
        if (CMMviewFrameLink *frame = GetFrameLink()) frame->PrevFrameInCell(1);
    } else {
      return 0;
    }
  }
  *imageIndex = static_cast<int32_t>(i);
  *frameIndex = static_cast<int32_t>(std::max<int64_t>(f, 0));
  return 1;
}

int32_t CMMview::ShowTileImages(CMMmosaicGrid *grid, POSITION column, POSITION tile,
                                int32_t tileCount, BOOL *changed) {
  // Makes the layout's slots match one grid column, starting at the given tile, and reports
  // whether anything differed so that a caller can skip needless work. A null column gives empty
  // slots. The result is 1 even when nothing changed.
  if (changed) *changed = FALSE;
  if (!m_layout || !grid) return 0;
  CMMircList *slots = m_layout->GetIrcList();
  if (!slots) return 0;
  CMMircList *source = column ? static_cast<CMMircList *>(grid->GetAt(column)) : nullptr;
  POSITION from = source ? tile : nullptr;
  // One slot per layout tile: the column's tiles first, empty ones after.
  const int32_t slotCount = m_layout->GetTileCount();
  bool differs = false;
  POSITION slot = slots->GetHeadPosition();
  for (int32_t k = 0; k < slotCount; ++k) {
    // GetNextIrc moves the position on, and it becomes null at the end of the column. With 4 slots
    // and 3 tiles left, the fourth slot is set to null.
    CIrc *wanted = k < tileCount && from ? source->GetNextIrc(from) : nullptr;
    if (!slot) {
      slots->AddTailRef(wanted);
      differs = true;
      continue;
    }
    // The position is saved first because reading the slot already moves on to the next one, while
    // the replacement needs the current one.
    const POSITION here = slot;
    if (slots->GetNextIrc(slot) != wanted) {
      slots->SetAtRef(here, wanted);
      differs = true;
    }
  }
  while (slot) {
    // Slots beyond the layout's tile count are dropped. Their tile reference is released by hand,
    // and the position has moved on before the entry is removed, since a removed position cannot
    // be followed.
    const POSITION extra = slot;
    if (CIrc *old = slots->GetNextIrc(slot)) old->Release();
    slots->RemoveAt(extra);
    differs = true;
  }
  if (changed) *changed = differs;
  return 1;
}

// --- stored windows ------------------------------------------------------------------------

void CMMview::storeTileWindow(CIrc *tile, bool store) {
  // A tile, its frame and the frame's stored window may each be missing, and the call then does
  // nothing.
  CMMframe *frame = tile ? tile->GetFrame() : nullptr;
  CMMframeWindow *stored = frame ? frame->GetStoredWindow() : nullptr;
  if (!stored) return;
  if (!store) {
    // Flag 0 marks the window as not stored; a width of -1 goes with it. The same width is written
    // for a tile that has no window level, but with flag 1.
    stored->Set(0, -1.0f, 0.0f);
    return;
  }
  CMMwindowLevel *wl = tile->GetWindowLevel();
  stored->Set(1, wl ? wl->GetWidth() : -1.0f, wl ? wl->GetCenter() : 0.0f);
}

void CMMview::ToggleStoredWindow(CIrc *tile) {
  CMMframe *frame = tile ? tile->GetFrame() : nullptr;
  CMMframeWindow *stored = frame ? frame->GetStoredWindow() : nullptr;
  if (stored) storeTileWindow(tile, stored->m_flag == 0);
  if (m_hWnd) Invalidate(TRUE);
}

void CMMview::ToggleStoredWindows() {
  CMMframe *activeFrame = m_layout ? m_layout->GetActiveFrame() : nullptr;
  CMMframeWindow *activeStored = activeFrame ? activeFrame->GetStoredWindow() : nullptr;
  // The active frame decides for the whole layout, so a mixed set becomes uniform: if its window
  // is stored, the windows of the displayed tiles are dropped, otherwise they are stored.
  const bool store = !m_layout || !activeStored || activeStored->m_flag == 0;
  CMMircList *tiles = m_layout ? m_layout->GetIrcList() : nullptr;
  if (tiles)
    for (POSITION p = tiles->GetHeadPosition(); p;) storeTileWindow(tiles->GetNextIrc(p), store);
  if (m_hWnd) Invalidate(TRUE);
}

void CMMview::ToggleSeriesStoredWindows(int32_t flag) {
  CIrc *current = GetCurrentTile();
  CMMframe *frame = current ? current->GetFrame() : nullptr;
  if (!frame || !frame->GetStoredWindow()) {
    const std::string text = MMloadText(IDS_MM_NO_STORED_WINDOWS);
    const std::string caption = MMloadText(IDS_MM_WARNING_CAPTION);
    MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return;
  }
  // Every tile of the grid, shown or not: the whole series keeps or drops
  // its windows.
  if (CMMmosaicGrid *grid = GetGrid()) {
    // GetNextTile moves both positions on, and the walk ends when both are null.
    POSITION column, tile;
    grid->GetStartPosition(&column, &tile);
    while (column || tile) storeTileWindow(grid->GetNextTile(&column, &tile), flag != 0);
  }
  if (m_hWnd) Invalidate(TRUE);
}

// --- packed DIB -----------------------------------------------------------------------------

HGLOBAL CMMview::CreatePackedDib(int32_t *headerSize, const MMexportOptions *options) {
  // The size is cleared first, so a caller sees 0 on any failure. On success the caller owns the
  // returned block, which is movable and unlocked.
  if (headerSize) *headerSize = 0;
  if (!m_hWnd) return nullptr;
  MMexportOptions chosen;
  if (options) {
    chosen = *options;
  } else {
    int32_t allFrames = 0;
    MMgetDisplayHost()->GetCopySettings(&allFrames, &chosen.windowInfo, &chosen.frameInfo);
    chosen.currentImageOnly = allFrames ? 0 : 1;
  }

  // The prepared view is put back on every path.
  MMexportState state;
  bool prepared = false;
  RECT area = {0, 0, 0, 0};
  if (chosen.currentImageOnly) {
    // A failed preparation leaves before the restoring guard below exists, so the restore runs
    // only for a layout that was really prepared.
    if (!PrepareExportLayout(&state, &chosen)) return nullptr;
    prepared = true;
    area = state.rect;
  } else {
    GetClientRect(&area);
  }
  // Declared before the device contexts and the canvas, the guard is destroyed after them. The
  // prepared layout is therefore put back once painting and reading are over.
  struct Restore {
    CMMview *view;
    MMexportState *state;
    bool on;
    ~Restore() {
      if (on) view->RestoreExportLayout(state);
    }
  } restore{this, &state, prepared};

  int64_t width = int64_t{area.right} - area.left;
  const int64_t height = int64_t{area.bottom} - area.top;
  // The width is rounded up to a multiple of 4, so 1001 becomes 1004. PaintLayers blackens the
  // columns added where the layout does not reach.
  width = (width + 3) / 4 * 4;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
  const RECT paint = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};

  CClientDC client(this);
  MemoryCanvas canvas;
  CIrc *tile = GetCurrentTile();
  CPalette *palette = tile ? tile->GetPalette() : nullptr;
  if (!canvas.dc.CreateCompatibleDC(&client) ||
      !canvas.bitmap.CreateCompatibleBitmap(&client, static_cast<int>(width),
                                            static_cast<int>(height)))
    return nullptr;
  canvas.oldBitmap = canvas.dc.SelectObject(&canvas.bitmap);
  if (palette) canvas.oldPalette = canvas.dc.SelectPalette(palette, FALSE);
  PaintBuffered(&canvas.dc, &paint, palette, TRUE);
  // The bitmap is read while not selected.
  canvas.dc.SelectObject(canvas.oldBitmap);
  canvas.oldBitmap = nullptr;

  // The zeroed buffer leaves the bit count at 0, which makes GetDIBits describe the bitmap instead
  // of copying pixels. It has room for a full colour table behind the header.
  std::unique_ptr<uint8_t[]> probe(new (std::nothrow) uint8_t[kHeaderWithTable]());
  if (!probe) return nullptr;
  auto *info = reinterpret_cast<BITMAPINFO *>(probe.get());
  info->bmiHeader.biSize = kInfoHeaderBytes;
  HBITMAP bitmap = static_cast<HBITMAP>(canvas.bitmap.m_hObject);
  if (!::GetDIBits(client.GetSafeHdc(), bitmap, 0, static_cast<UINT>(height), nullptr, info,
                   DIB_RGB_COLORS) ||
      !completeDibHeader(info->bmiHeader))
    return nullptr;
  const int32_t header = info->bmiHeader.biBitCount == 8 ? kHeaderWithTable : kInfoHeaderBytes;
  const uint64_t imageSize = info->bmiHeader.biSizeImage;
  // Added in 64 bits so that a large image cannot wrap the sum. A 32-bit bitmap of 512 x 512 is
  // read with 24 bits: 1536 bytes a row, 786432 for the image and 786472 with the header.
  const uint64_t total = uint64_t{static_cast<uint32_t>(header)} + imageSize;

  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(total));
  if (!block) return nullptr;
  bool ok = false;
  if (auto *bytes = static_cast<uint8_t *>(::GlobalLock(block))) {
    auto *out = reinterpret_cast<BITMAPINFO *>(bytes);
    out->bmiHeader.biSize = kInfoHeaderBytes;
    out->bmiHeader.biWidth = static_cast<LONG>(width);
    // A positive height asks for rows from bottom to top, the usual order in a packed DIB.
    out->bmiHeader.biHeight = static_cast<LONG>(height);
    out->bmiHeader.biPlanes = 1;
    out->bmiHeader.biBitCount = info->bmiHeader.biBitCount;
    out->bmiHeader.biCompression = BI_RGB;
    // The pixels must fill exactly what the block holds behind the header.
    ok = ::GetDIBits(client.GetSafeHdc(), bitmap, 0, static_cast<UINT>(height), nullptr, out,
                     DIB_RGB_COLORS) &&
         completeDibHeader(out->bmiHeader) && out->bmiHeader.biSizeImage == imageSize &&
         ::GetDIBits(client.GetSafeHdc(), bitmap, 0, static_cast<UINT>(height), bytes + header, out,
                     DIB_RGB_COLORS) == height;
    if (ok) {
      // GetDIBits leaves the count of a full table at 0.
      out->bmiHeader.biClrUsed = header == kHeaderWithTable ? kPaletteEntries : 0;
      out->bmiHeader.biClrImportant = 0;
    }
    ::GlobalUnlock(block);
  }
  // Reached with the block already unlocked, or never locked if GlobalLock failed, so it can be
  // freed directly.
  if (!ok) {
    ::GlobalFree(block);
    return nullptr;
  }
  if (headerSize) *headerSize = header;
  return block;
}

// --- drops --------------------------------------------------------------------------------

int32_t CMMview::OnDropData(HGLOBAL data, uint32_t format, int32_t, int32_t) {
  if (format == kMMformatView) {
    int32_t serial = 0;
    // The block of this format holds the serial of the dragged view. A view that no longer exists
    // and a drop of the view on itself are both refused.
    if (!MMreadDropBlock(data, &serial)) return 0;
    MMshell *shell = MMgetShell();
    CMMview *other = shell ? shell->FindView(serial) : nullptr;
    if (!other || other == this) return 0;
    // The dragged view's frame gives up its cell before the tiling pass runs with this view's
    // screen and cell. If its parent has no frame link there is no pass, yet the drop still counts
    // as handled.
    if (other->ClearFrameTileCell() == 1)
      shell->TileChildWindows(GetFrameTileScreen(), GetFrameTileCell());
    return 1;
  }
  if (format == kMMformatSlAlternate || format == kMMformatSlItems) {
    CSLmanager *manager = nullptr;
    if (!MMreadDropBlock(data, &manager)) return 0;
    const int cell = GetFrameTileCell(), screen = GetFrameTileScreen();
    if (format == kMMformatSlItems)
      SLmanagerOpenSelected(manager, cell, screen);
    else
      SLmanagerOpenSelectedAlternate(manager, cell, screen);
    return 1;
  }
  return 0;
}

// --- parent frame --------------------------------------------------------------------------

CMMviewFrameLink *CMMview::GetFrameLink() const {
  // Null without a window or when the parent frame does not implement the link, so callers test
  // the result. The position queries answer -1 in that case.
  if (!m_hWnd) return nullptr;
  return dynamic_cast<CMMviewFrameLink *>(GetParentFrame());
}

int32_t CMMview::ClearFrameTileCell() {
  CMMviewFrameLink *frame = GetFrameLink();
  if (!frame) return 0;
  frame->ClearTileCell();
  return 1;
}
int32_t CMMview::GetFrameTileCell() {
  CMMviewFrameLink *frame = GetFrameLink();
  return frame ? frame->GetTileCell() : -1;
}
int32_t CMMview::GetFrameTileScreen() {
  CMMviewFrameLink *frame = GetFrameLink();
  return frame ? frame->GetTileScreen() : -1;
}
int32_t CMMview::GetFrameScreenIndex() {
  CMMviewFrameLink *frame = GetFrameLink();
  return frame ? frame->GetScreenIndex() : -1;
}
BOOL CMMview::IsFrameScreenMaximized() {
  CMMviewFrameLink *frame = GetFrameLink();
  return frame ? frame->IsScreenMaximized() : FALSE;
}
// Both this and RealignFrameInCell issue request 2, under opposite conditions: this one when the
// frame is maximized on its screen, the other when it is not.
void CMMview::RestoreFrameFromScreenMaximize() {
  CMMviewFrameLink *frame = GetFrameLink();
  if (frame && frame->IsScreenMaximized()) frame->ScreenMaximize(2);
}
void CMMview::RealignFrameInCell() {
  CMMviewFrameLink *frame = GetFrameLink();
  if (frame && !frame->IsScreenMaximized()) frame->ScreenMaximize(2);
}

// Returns 1 when the click was used up by a binding, and 0 when the caller may still act on it.
// The maximize binding is tested first and wins if both actions share a code.
int32_t CMMview::OnButtonClick(UINT keyFlags, UINT buttonFlag, BOOL doubleClick, POINT point) {
  if (!m_mouse) return 0;
  const uint8_t code = CMMmouseSettings::EncodeEvent(keyFlags | buttonFlag, doubleClick, FALSE);
  if (m_mouse->IsBound(kMMmouseMaximizeView, code)) {
    if (CMMviewFrameLink *frame = GetFrameLink())
      frame->ScreenMaximize(frame->IsScreenMaximized() ? 2 : 1);
    return 1;
  }
  if (m_mouse->IsBound(kMMmouseDragAndDrop, code)) {
    if (CMMviewFrameLink *frame = GetFrameLink()) frame->DragImage(point.x, point.y);
    // The layout is recomputed and the display refreshed after the drag call returns, whether or
    // not a frame was there to start it.
    Redraw(1);
    UpdateDisplay(0);
    return 1;
  }
  return 0;
}

// --- message handlers ----------------------------------------------------------------------

BOOL CMMview::OnEraseBkgnd(CDC *) { return TRUE; }

void CMMview::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT item) {
  // Owner-drawn items are measured by the popup menu object, but only while its menu handle is
  // still valid; other requests go to the base class.
  if (item && item->CtlType == ODT_MENU && m_popupMenu && ::IsMenu(m_popupMenu->GetSafeHmenu())) {
    m_popupMenu->MeasureItem(item);
    return;
  }
  CBaseView::OnMeasureItem(nIDCtl, item);
}

LRESULT CMMview::OnMenuChar(UINT nChar, UINT nFlags, CMenu *pMenu) {
  if (!m_popupMenu) return CBaseView::OnMenuChar(nChar, nFlags, pMenu);
  // A result of 0 tells the system to ignore the key.
  if (!(nFlags & MF_POPUP) || !pMenu) return 0;
  // "&c" lower-cased, looked for in each lower-cased item text.
  char wanted[3] = {'&', static_cast<char>(std::tolower(static_cast<unsigned char>(nChar))), 0};
  const int count = pMenu->GetMenuItemCount();
  for (int i = 0; i < count; ++i) {
    CString text;
    if (!m_popupMenu->GetItemText(static_cast<UINT>(i), text, TRUE)) continue;
    std::string lower(text.GetString());
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The first match wins. Pressing O looks for "&o", finds it in "&Open" and returns that item's
    // position with the order to select it.
    if (lower.find(wanted) != std::string::npos) return MAKELRESULT(i, MNC_SELECT);
  }
  return 0;
}

void CMMview::OnMouseMove(UINT nFlags, CPoint point) {
  CMMviewFrameLink *frame = GetFrameLink();
  // The toolbar stays away while a click timer runs, so a click in progress is not disturbed, and
  // while the normal caption is visible.
  if (!m_clickTimer && frame && !frame->IsCaptionShown() && IsCaptionToolbarEnabled()) {
    // Distance from the top of the frame's client area.
    CFrameWnd *parent = GetParentFrame();
    POINT p = point;
    ClientToScreen(&p);
    parent->ScreenToClient(&p);
    // Points above the client area have negative coordinates and therefore count as near the top
    // too.
    if (p.y < kCaptionHoverBand) {
      frame->ShowCaptionToolbar();
      return;
    }
  }
  CBaseView::OnMouseMove(nFlags, point);
}

void CMMview::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // Plus and minus on the numeric keypad switch frames within the cell, and the key is still
  // passed to the base class afterwards.
  if (CMMviewFrameLink *frame = GetFrameLink()) {
    if (nChar == VK_ADD)
      frame->NextFrameInCell(0);
    else if (nChar == VK_SUBTRACT)
      frame->PrevFrameInCell(0);
  }
  CBaseView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CMMview::OnSetFocus(CWnd *pOldWnd) {
  CBaseView::OnSetFocus(pOldWnd);
  NotifyFocus(nullptr);
}

// The message is accepted and answered with 0; nothing is redrawn at this level.
LRESULT CMMview::OnGraphicsChanged(WPARAM, LPARAM) { return 0; }

// --- commands ------------------------------------------------------------------------------

void CMMview::afterStep(int32_t moved) {
  // Steps that did not move cost no refresh. Otherwise the window is painted at once, while the
  // wait cursor is up, so images appear one by one under a repeating key.
  if (!moved) return;
  CMMwaitCursor wait;
  UpdateDisplay(0);
  if (m_hWnd) UpdateWindow();
}

void CMMview::OnStepImageNext() { afterStep(StepImage(1)); }
void CMMview::OnStepImagePrev() { afterStep(StepImage(-1)); }
void CMMview::OnStepPageNext() { afterStep(StepPage(1)); }
// StepPage takes 1 for forward and 0 for back, unlike StepImage, whose argument is a signed
// distance.
void CMMview::OnStepPagePrev() { afterStep(StepPage(0)); }

void CMMview::OnUpdateStep(CCmdUI *pCmdUI) {
  CFrameWnd *frame = m_hWnd ? GetParentFrame() : nullptr;
  // Stepping is greyed out for a minimized frame and while a magnifier is in use.
  pCmdUI->Enable(!(frame && frame->IsIconic()) && !HasMagnifier());
}

// Wrapping and moving to the next window are values of one mode, so choosing one ends the other.
// From LoopNextWindow this command goes to LoopWrap, and a second use goes to LoopStop.
void CMMview::OnLoopMode() { SetLoopMode(GetLoopMode() != LoopWrap ? LoopWrap : LoopStop); }
void CMMview::OnUpdateLoopMode(CCmdUI *pCmdUI) { pCmdUI->SetCheck(GetLoopMode() == LoopWrap); }
void CMMview::OnLoopNextWindow() {
  SetLoopMode(GetLoopMode() != LoopNextWindow ? LoopNextWindow : LoopStop);
}
void CMMview::OnUpdateLoopNextWindow(CCmdUI *pCmdUI) {
  pCmdUI->SetCheck(GetLoopMode() == LoopNextWindow);
}
void CMMview::OnCineBounce() { g_cineBounce = !g_cineBounce; }
void CMMview::OnUpdateCineBounce(CCmdUI *pCmdUI) { pCmdUI->SetCheck(g_cineBounce != 0); }

namespace {
// Both the command and its check mark use this mapping, so the numbers must match what a tile
// reports as its zoom mode. Identifiers without a case of their own give 1.
int32_t zoomModeOf(UINT id) {
  switch (id) {
    case ID_MM_ZOOM_FIT:
      return 2;
    case ID_MM_ZOOM_NATIVE:
      return 0;
    default:
      return 1;
  }
}
int32_t toolActionOf(UINT id) {
  switch (id) {
    case ID_MM_TOOL_WINDOW_LEVEL:
      return kMMmouseWindowLevel;
    case ID_MM_TOOL_ROAMING:
      return kMMmouseRoaming;
    case ID_MM_TOOL_ZOOM:
      return kMMmouseZoom;
    case ID_MM_TOOL_STACK:
      return kMMmouseStackNavigation;
    default:
      return kMMmouseDragAndDrop;
  }
}
}  // namespace

void CMMview::OnZoomMode(UINT nID) { SetZoomMode(zoomModeOf(nID)); }

void CMMview::OnUpdateZoomMode(CCmdUI *pCmdUI) {
  CIrc *tile = GetCurrentTile();
  pCmdUI->Enable(tile != nullptr);
  pCmdUI->SetCheck(tile && tile->GetZoomMode() == zoomModeOf(pCmdUI->m_nID));
}

void CMMview::OnLeftTool(UINT nID) {
  if (!m_mouse) return;
  const int32_t action = toolActionOf(nID);
  // Choosing the tool that is already active turns it off, for which -1 stands.
  m_mouse->SetCurrentAction(m_mouse->GetCurrentAction() == action ? -1 : action);
}

void CMMview::OnUpdateLeftTool(CCmdUI *pCmdUI) {
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(m_mouse && m_mouse->GetCurrentAction() == toolActionOf(pCmdUI->m_nID));
}

void CMMview::OnCloseWindow() {
  // The close is posted, so the frame and this view are destroyed after the command handler has
  // returned and not beneath it.
  if (CFrameWnd *frame = m_hWnd ? GetParentFrame() : nullptr) frame->PostMessage(WM_CLOSE);
}

void CMMview::OnIgnored() {}

// The report hook of the main frame does nothing in this system.
void CMMview::OnReport() {}

void CMMview::OnUpdateReport(CCmdUI *pCmdUI) {
  // The command needs an image, its study node and that node's connection; if any link is missing,
  // it stays disabled.
  CMMimage *image = GetDataObject();
  SLnode *study = image ? image->GetStudyNode() : nullptr;
  SLconnection *connection = study ? study->GetConnection() : nullptr;
  constexpr int32_t kReportObjectKind = 7;
  pCmdUI->Enable(connection && SLconnectionCanInsert(connection, kReportObjectKind));
}

// --- image dragging ------------------------------------------------------------------------

namespace {

COleDataSource *makeViewDragSource(CView *view) {
  auto *image = dynamic_cast<CMMview *>(view);
  // A view of another class gets serial 0, which belongs to no CMMview, and no tile is attached.
  auto *source = new CMMimageDataSource(image ? image->GetSerial() : 0);
  if (image) source->SetTile(image->GetCurrentTile());
  return source;
}

// Resolves a serial from drag data to a living view; null when there is no shell yet or no more,
// or when the shell does not know the serial.
CMMdragView *findDragView(int32_t serial) {
  MMshell *shell = MMgetShell();
  return shell ? shell->FindView(serial) : nullptr;
}

}  // namespace

// Installs both callbacks as a pair, as one writes the serial into the drag data and the other
// turns it back into a view. MMunregisterViewDragging sets both to null again.
void MMregisterViewDragging() {
  MMsetViewDragSourceFactory(makeViewDragSource);
  MMsetDragViewFinder(findDragView);
}

void MMunregisterViewDragging() {
  MMsetViewDragSourceFactory(nullptr);
  MMsetDragViewFinder(nullptr);
}
