/*
 * Shows one start-up picture in a window that frees itself, and builds palettes from packed
 * bitmaps for displays that need them. ShowSplash creates the window and records it in g_splash,
 * which keeps a second one from appearing until PostNcDestroy clears it. On a true-colour display
 * the picture is loaded for the window's size, painted, released, and loaded again if another
 * paint comes. On a palette display each paint instead reads the bitmap resource directly, so that
 * its own colour table can be realised first.
 */
#include "app/QySplashWnd.h"

#include <cstring>
#include <vector>

#include "app/QyWinApp.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/kernel/module.h"
#include "ui/MMpalette.h"

namespace {

constexpr WORD kPaletteVersion = 0x300;
constexpr int32_t kMaxPaletteEntries = 256;
constexpr WORD kMaxIndexedBits = 8;

CSplashWindow *g_splash = nullptr;

HINSTANCE executable() {
  HINSTANCE own = QyGetExecutableInstance();
  return own ? own : GetModuleHandleA(nullptr);
}

// The executable's packed DIB of that id, and its size.
const BITMAPINFOHEADER *packedDib(UINT id, size_t *bytes) {
  // A bitmap resource holds the header, colour table and pixels without a file header, so the
  // locked data can be used as a DIB directly. It belongs to the module and is not freed by the
  // caller.
  HINSTANCE module = executable();
  HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
  HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
  const void *data = loaded ? ::LockResource(loaded) : nullptr;
  *bytes = data ? ::SizeofResource(module, found) : 0;
  if (*bytes < sizeof(BITMAPINFOHEADER)) return nullptr;
  return static_cast<const BITMAPINFOHEADER *>(data);
}

}  // namespace

HPALETTE CreatePaletteFromDib(const BITMAPINFOHEADER *info, size_t bytes, int32_t *count) {
  if (count) *count = 0;
  // The header size is checked against the block here, so the subtraction below cannot wrap.
  if (!info || bytes < sizeof *info || info->biSize < sizeof *info || info->biSize > bytes)
    return nullptr;
  // A 4-bit bitmap gives 16 entries and an 8-bit one 256, unless biClrUsed says otherwise. With a
  // 40-byte header and a block of 440 bytes only 100 entries are held, so 256 is cut to 100.
  int64_t entries = info->biBitCount <= kMaxIndexedBits ? int64_t{1} << info->biBitCount : 0;
  if (info->biClrUsed != 0) entries = info->biClrUsed;
  // A header cannot make the table larger than a palette or than the block.
  const int64_t held = static_cast<int64_t>((bytes - info->biSize) / sizeof(RGBQUAD));
  if (entries > kMaxPaletteEntries) entries = kMaxPaletteEntries;
  if (entries > held) entries = held;
  if (entries <= 0) return nullptr;
  // LOGPALETTE already contains one entry, so the buffer has room for one more than needed.
  std::vector<BYTE> buffer(sizeof(LOGPALETTE) +
                           static_cast<size_t>(entries) * sizeof(PALETTEENTRY));
  auto *palette = reinterpret_cast<LOGPALETTE *>(buffer.data());
  palette->palVersion = kPaletteVersion;
  palette->palNumEntries = static_cast<WORD>(entries);
  const BYTE *table = reinterpret_cast<const BYTE *>(info) + info->biSize;
  for (int64_t i = 0; i < entries; ++i) {
    RGBQUAD q;
    std::memcpy(&q, table + i * sizeof q, sizeof q);
    // Copied by name because RGBQUAD stores blue first and PALETTEENTRY red first.
    palette->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  HPALETTE made = ::CreatePalette(palette);
  if (made && count) *count = static_cast<int32_t>(entries);
  return made;
}

CSplashWindow *CSplashWindow::Current() { return g_splash; }

void ShowSplash(CWnd *frame) {
  if (!IsSplashEnabled() || g_splash) return;
  auto *splash = new CSplashWindow;
  g_splash = splash;
  if (!splash->Create(frame)) {
    // PostNcDestroy did not run: no window was made.
    g_splash = nullptr;
    delete splash;
    return;
  }
  // Paints at once instead of waiting for the message loop, which may not be running yet during
  // start-up.
  splash->UpdateWindow();
}

BEGIN_MESSAGE_MAP(CSplashWindow, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CSplashWindow::Create(CWnd *frame) {
  // Loaded before the window exists because the picture's dimensions become the window's size.
  // m_size keeps them after OnPaint has released the bitmap.
  if (!LoadPicture()) return FALSE;
  m_bitmap.GetBitmap(&m_size);
  LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
  return CreateEx(WS_EX_TOPMOST, cls, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, m_size.bmWidth,
                  m_size.bmHeight, frame ? frame->GetSafeHwnd() : nullptr, nullptr);
}

BOOL CSplashWindow::LoadPicture() {
  CResourceScope scope;
  const UINT id = MMisPaletteDevice() ? kPaletteBitmap : kTrueColourBitmap;
  HBITMAP bitmap = ::LoadBitmapA(executable(), MAKEINTRESOURCEA(id));
  if (!bitmap) return FALSE;
  m_bitmap.Attach(bitmap);
  return TRUE;
}

int CSplashWindow::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  CenterWindow();
  return 0;
}

void CSplashWindow::OnPaint() {
  // Constructed before any early return: it validates the window's update region, without which
  // paint messages would keep coming.
  CPaintDC dc(this);
  if (MMisPaletteDevice()) {
    PaintWithPalette(dc);
    return;
  }
  // After the first paint the bitmap is gone, so a repaint loads it again.
  if (!m_bitmap.GetSafeHandle() && !LoadPicture()) return;
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap *old = memory.SelectObject(&m_bitmap);
  dc.BitBlt(0, 0, m_size.bmWidth, m_size.bmHeight, &memory, 0, 0, SRCCOPY);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  memory.SelectObject(old);
  // The window keeps what was painted: a screen-sized bitmap kept beside it
  // for the rare repaint would double the splash's memory while it shows.
  m_bitmap.DeleteObject();
}

void CSplashWindow::PaintWithPalette(CDC &dc) {
  CResourceScope scope;
  size_t bytes = 0;
  const BITMAPINFOHEADER *info = packedDib(kPaletteBitmap, &bytes);
  int32_t entries = 0;
  HPALETTE palette = CreatePaletteFromDib(info, bytes, &entries);
  // A missing resource also ends here, since a null info yields no palette; info is not
  // dereferenced before this point.
  if (!palette) return;
  HPALETTE oldWindow = ::SelectPalette(dc.GetSafeHdc(), palette, FALSE);
  ::RealizePalette(dc.GetSafeHdc());
  // The pixels follow the header and the whole colour table.
  const int64_t table = info->biClrUsed                       ? int64_t{info->biClrUsed}
                        : info->biBitCount <= kMaxIndexedBits ? int64_t{1} << info->biBitCount
                                                              : 0;
  // For a 40-byte header and 256 colours the pixels start at 40 + 1024 = 1064. This holds only if
  // the palette took the whole colour table, so a table that was cut short (table != entries)
  // draws no picture.
  const size_t offset = info->biSize + static_cast<size_t>(entries) * sizeof(RGBQUAD);
  void *bits = nullptr;
  HBITMAP device = table != entries ? nullptr
                                    : ::CreateDIBSection(dc.GetSafeHdc(),
                                                         reinterpret_cast<const BITMAPINFO *>(info),
                                                         DIB_RGB_COLORS, &bits, nullptr, 0);
  BITMAP made{};
  if (table == entries && device && bits &&
      ::GetObjectA(device, sizeof made, &made) == sizeof made) {
    // Uses the section's own row width, which is padded to 4 bytes: a row of 10 pixels at 8 bits
    // takes 12. The check below keeps the copy within the resource.
    const size_t size = static_cast<size_t>(made.bmWidthBytes) * static_cast<size_t>(made.bmHeight);
    if (offset + size <= bytes) {
      std::memcpy(bits, reinterpret_cast<const BYTE *>(info) + offset, size);
      HDC memory = ::CreateCompatibleDC(dc.GetSafeHdc());
      HPALETTE oldMemory = ::SelectPalette(memory, palette, FALSE);
      ::RealizePalette(memory);
      // The bitmap and palette are deselected again below before they are deleted.
      HGDIOBJ old = ::SelectObject(memory, device);
      ::BitBlt(dc.GetSafeHdc(), 0, 0, made.bmWidth, made.bmHeight, memory, 0, 0, SRCCOPY);
      ::SelectObject(memory, old);
      ::SelectPalette(memory, oldMemory, FALSE);
      ::DeleteDC(memory);
    }
  }
  if (device) ::DeleteObject(device);
  ::SelectPalette(dc.GetSafeHdc(), oldWindow, FALSE);
  ::DeleteObject(palette);
}

void CSplashWindow::OnLButtonDown(UINT, CPoint) {
  // This runs PostNcDestroy, which deletes the object, so no member may be used afterwards. The
  // main window is then repainted at once where the splash covered it.
  DestroyWindow();
  if (CWnd *main = AfxGetMainWnd()) main->UpdateWindow();
}

void CSplashWindow::PostNcDestroy() {
  if (g_splash == this) g_splash = nullptr;
  // The window owns itself, so it must be created with new and not be deleted elsewhere once its
  // window exists.
  delete this;
}
