/*
 * Cuts a bitmap strip into a masked image list and sends its frames to a window as the small icon
 * through WM_SETICON. Create fills the list, and Step then makes a fresh icon from the current
 * frame on each call. The reply to WM_SETICON names the icon just displaced, and the ownership of
 * icons follows from it: the first reply is remembered for Restore, later ones are destroyed or
 * handed to the caller.
 */
#include "ui/QyUIAnimatedIcon.h"

#include "platform/mfc/afxdll.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/gdi/userdraw.h"

BOOL CQyUIAnimatedIcon::Create(UINT bitmapId, int frameCount, COLORREF mask) {
  if (frameCount <= 0) return FALSE;
  m_count = frameCount;
  m_current = 0;
  m_frames.DeleteImageList();
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(bitmapId), RT_BITMAP);
  HBITMAP strip = static_cast<HBITMAP>(
      LoadImageA(module, MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  BITMAP bm{};
  // The number of images follows from the strip's width: 64 pixels at 16 each give four. A failed
  // add deletes the list, so Step finds no handle and does nothing.
  if (strip && GetObjectA(strip, sizeof bm, &bm) &&
      m_frames.Create(kFrameWidth, bm.bmHeight, ILC_COLOR24 | ILC_MASK, 0, 1) &&
      ImageList_AddMasked(m_frames, strip, mask) < 0)
    m_frames.DeleteImageList();
  // The image list holds its own copy of the pixels.
  if (strip) DeleteObject(strip);
  return TRUE;
}

HICON CQyUIAnimatedIcon::Step(CWnd *wnd, BOOL advance, BOOL keep) {
  if (!m_frames.GetSafeHandle() || !wnd || !wnd->GetSafeHwnd()) return nullptr;
  HICON frame = ImageList_GetIcon(m_frames, m_current, ILD_NORMAL);
  HICON replaced = reinterpret_cast<HICON>(
      wnd->SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(frame)));
  if (!m_haveRemembered) {
    m_remembered = replaced;
    m_haveRemembered = TRUE;
  }
  // Wraps at the count given to Create, not at the number of images: a count of 4 runs 0, 1, 2, 3,
  // 0.
  if (advance && ++m_current >= m_count) m_current = 0;
  // A window gone since the last step never handed its frame back.
  if (m_shown && m_shown != replaced) DestroyIcon(m_shown);
  m_shown = frame;
  if (keep) return replaced;
  if (replaced && replaced != m_remembered) DestroyIcon(replaced);
  return nullptr;
}

HICON CQyUIAnimatedIcon::Restore(CWnd *wnd, HICON icon) {
  // Never shown (no strip, say): the window keeps the icon it has.
  if (!icon && !m_haveRemembered) return nullptr;
  HICON give = icon ? icon : m_remembered;
  HICON replaced = nullptr;
  if (wnd && wnd->GetSafeHwnd())
    replaced = reinterpret_cast<HICON>(
        wnd->SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(give)));
  m_remembered = nullptr;
  m_haveRemembered = FALSE;
  // Destroyed after the message, once a living window has taken the other icon. The answer is
  // cleared when it would name the destroyed one.
  if (m_shown) {
    DestroyIcon(m_shown);
    if (replaced == m_shown) replaced = nullptr;
    m_shown = nullptr;
  }
  return replaced;
}

void CQyUIAnimatedIcon::Reset() {
  m_remembered = nullptr;
  m_haveRemembered = FALSE;
  m_frames.DeleteImageList();
}
