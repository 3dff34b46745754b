/*
 * Renders dragged image data on request and passes dropped blocks to a view. The source looks its
 * view up by serial number at each request that needs it, through the finder installed for the
 * process, and holds one counted reference on the tile to be copied. Rendered blocks are handed
 * over through the storage medium. The drop target offers a copy while hovering, then gives the
 * view the first format available.
 */
#include "viewer/interact/MMdragDrop.h"

#include <cstring>

#include "platform/win/kernel/globalmem.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/render/MMirc.h"

namespace {

MMdragViewFinder g_finder = nullptr;
MMstatusMessageSink g_statusSink = nullptr;

// The formats a view takes, in the order a drop takes them.
constexpr CLIPFORMAT kDropFormats[] = {kMMformatSlItems, kMMformatSlAlternate, kMMformatView};

// A movable block holding the bytes of value; null when out of memory.
template <typename T>
HGLOBAL blockOf(const T &value) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof value);
  void *p = h ? GlobalLock(h) : nullptr;
  if (!p) {
    // The lock failed after the allocation succeeded, so the block must be freed here.
    if (h) GlobalFree(h);
    return nullptr;
  }
  std::memcpy(p, &value, sizeof value);
  GlobalUnlock(h);
  return h;
}

BOOL giveBlock(LPSTGMEDIUM medium, HGLOBAL h) {
  if (!h) return FALSE;
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = h;
  // With no release object, ReleaseStgMedium frees the block itself, so ownership passes to the
  // receiver.
  medium->pUnkForRelease = nullptr;
  return TRUE;
}

CMMdragView *findView(int32_t serial) { return serial && g_finder ? g_finder(serial) : nullptr; }

}  // namespace

void MMsetDragViewFinder(MMdragViewFinder finder) { g_finder = finder; }
void MMsetDragStatusSink(MMstatusMessageSink sink) { g_statusSink = sink; }

// --- the data source ------------------------------------------------------------------

CMMimageDataSource::~CMMimageDataSource() { SetTile(nullptr); }

void CMMimageDataSource::SetTile(CIrc *tile) {
  // Taking the new reference before dropping the old keeps the tile alive when the same one is set
  // again.
  if (tile) tile->AddRef();
  if (m_tile) m_tile->Release();
  m_tile = tile;
}

BOOL CMMimageDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
  if (!lpFormatEtc || !lpStgMedium) return FALSE;
  switch (lpFormatEtc->cfFormat) {
    case CF_DIB:
      return RenderDib(lpStgMedium);
    case kMMformatTile:
      return RenderTile(lpStgMedium);
    case kMMformatView:
      return RenderView(lpStgMedium);
    default:
      return COleDataSource::OnRenderData(lpFormatEtc, lpStgMedium);
  }
}

BOOL CMMimageDataSource::RenderDib(LPSTGMEDIUM medium) {
  HGLOBAL dib = nullptr;
  if (CMMdragView *view = findView(m_viewSerial)) {
    CMMwaitCursor wait;
    int32_t headerSize = 0;
    dib = view->CreatePackedDib(&headerSize);
  }
  if (!dib) {
    if (g_statusSink) g_statusSink(IDS_MM_LOAD_FAILED);
    return FALSE;
  }
  return giveBlock(medium, dib);
}

BOOL CMMimageDataSource::RenderTile(LPSTGMEDIUM medium) {
  if (!m_tile) return FALSE;
  CIrcCopyOptions options;
  options.Clear();
  CIrc *copy = m_tile->Clone(m_tile->GetFrame(), 0, options);
  // The held tile is given up whatever happens: a second request fails.
  SetTile(nullptr);
  if (!copy) return FALSE;
  // Reset on the copy: the live tile keeps its visible rectangle.
  copy->SetVisibleRect(nullptr);
  // T is a pointer here, so the block carries the copy's address and not its contents; the copy's
  // reference travels with it.
  HGLOBAL h = blockOf(copy);
  if (!h) {
    // Nobody received the address, so the copy's reference is dropped here.
    copy->Release();
    return FALSE;
  }
  return giveBlock(medium, h);
}

BOOL CMMimageDataSource::RenderView(LPSTGMEDIUM medium) {
  // The lookup only refuses a view that is gone; the block carries the serial number, not the
  // pointer.
  if (!findView(m_viewSerial)) return FALSE;
  return giveBlock(medium, blockOf(m_viewSerial));
}

// --- the drop target ------------------------------------------------------------------

DROPEFFECT CMMviewDropTarget::EffectAt(COleDataObject *data, CPoint point) {
  if (!m_view || !data) return DROPEFFECT_NONE;
  bool offered = false;
  for (CLIPFORMAT f : kDropFormats) offered = offered || data->IsDataAvailable(f);
  return offered && m_view->IsPointInView(point) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT CMMviewDropTarget::OnDragEnter(CWnd *, COleDataObject *pDataObject, DWORD,
                                          CPoint point) {
  return EffectAt(pDataObject, point);
}

DROPEFFECT CMMviewDropTarget::OnDragOver(CWnd *, COleDataObject *pDataObject, DWORD, CPoint point) {
  return EffectAt(pDataObject, point);
}

BOOL CMMviewDropTarget::OnDrop(CWnd *, COleDataObject *pDataObject, DROPEFFECT, CPoint point) {
  if (!m_view || !pDataObject) return FALSE;
  for (CLIPFORMAT f : kDropFormats) {
    if (!pDataObject->IsDataAvailable(f)) continue;
    HGLOBAL data = pDataObject->GetGlobalData(f);
    // A format announced but not delivered ends the drop; later formats are not tried.
    if (!data) return FALSE;
    const int32_t result = m_view->OnDropData(data, f, point.x, point.y);
    // GetGlobalData hands the block to its caller, so it is freed whether or not the view handled
    // it.
    GlobalFree(data);
    return result != 0;
  }
  return FALSE;
}
