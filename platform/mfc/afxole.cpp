// OLE drag and drop of the class library over the layer's drag loop.
#include "platform/mfc/afxole.h"

#include "platform/win/kernel/globalmem.h"

// Carries data from a drag's source to a window. The source keeps a list of offered formats, the
// drop source rules on whether the drag goes on, and the drop target gives its window's handlers a
// view of the data. The COM interfaces are nested objects that forward to their owner, reference
// count included, so an interface pointer is good only while that owner lives. A request made
// through COleDataObject reaches the source's GetData, which answers from a cached block or calls
// the render handlers. DragEnter sets the target's shared data object, DragOver relies on it, and
// DragLeave or Drop clears it.
IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDropSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

namespace {

// Uses the given description with its format id replaced by cf, so the argument wins over the id
// in the structure. Without one it means content aspect, the whole item (-1) and global memory.
FORMATETC formatOf(CLIPFORMAT cf, LPFORMATETC given) {
  if (given) {
    FORMATETC f = *given;
    f.cfFormat = cf;
    return f;
  }
  return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// Shared QueryInterface: only IUnknown and the interface in own are answered. itf travels as void
// *, so callers must first cast to the exact interface; the reference is added through unk.
HRESULT answer(void **out, void *itf, IUnknown *unk, REFIID iid, REFIID own) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != own) return E_NOINTERFACE;
  *out = itf;
  unk->AddRef();
  return S_OK;
}

}  // namespace

// --- data source ------------------------------------------------------------------

COleDataSource::COleDataSource() = default;

COleDataSource::~COleDataSource() { Empty(); }

// An offer is identified by format id, aspect and index. tymed is not compared, so offering the
// format on another medium replaces the entry in its old place. A null block marks delayed
// rendering, so a delayed offer over a cached one frees the old block.
void COleDataSource::Offer(CLIPFORMAT cfFormat, HGLOBAL cached, LPFORMATETC lpFormatEtc) {
  const FORMATETC f = formatOf(cfFormat, lpFormatEtc);
  for (Entry &e : m_entries)
    if (e.format.cfFormat == f.cfFormat && e.format.dwAspect == f.dwAspect &&
        e.format.lindex == f.lindex) {
      // Offered again: the new offer replaces the old.
      if (e.cached) GlobalFree(e.cached);
      e.format = f;
      e.cached = cached;
      return;
    }
  m_entries.push_back(Entry{f, cached});
}

void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal,
                                     LPFORMATETC lpFormatEtc) {
  // A null block would read as a delayed offer, so it is ignored.
  if (!hGlobal) return;
  Offer(cfFormat, hGlobal, lpFormatEtc);
}

void COleDataSource::DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
  Offer(cfFormat, nullptr, lpFormatEtc);
}

void COleDataSource::Empty() {
  for (Entry &e : m_entries)
    if (e.cached) GlobalFree(e.cached);
  m_entries.clear();
}

// The first match in order of offering wins. One shared tymed bit is enough, and an index of -1 in
// the request matches any stored index, but a stored -1 does not match a request for 0. The
// pointer goes into the vector, so it is good only until the list changes.
COleDataSource::Entry *COleDataSource::Find(const FORMATETC &wanted) {
  for (Entry &e : m_entries)
    if (e.format.cfFormat == wanted.cfFormat && (e.format.tymed & wanted.tymed) &&
        e.format.dwAspect == wanted.dwAspect &&
        (wanted.lindex == -1 || e.format.lindex == wanted.lindex))
      return &e;
  return nullptr;
}

LPDATAOBJECT COleDataSource::GetDataObject(BOOL bAddRef) {
  if (bAddRef) m_xDataObject.AddRef();
  return &m_xDataObject;
}

BOOL COleDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
  if (!(lpFormatEtc->tymed & TYMED_HGLOBAL)) return FALSE;
  HGLOBAL h = nullptr;
  if (!OnRenderGlobalData(lpFormatEtc, &h)) return FALSE;
  lpStgMedium->tymed = TYMED_HGLOBAL;
  lpStgMedium->hGlobal = h;
  lpStgMedium->pUnkForRelease = nullptr;
  return TRUE;
}

BOOL COleDataSource::OnRenderGlobalData(LPFORMATETC, HGLOBAL *) { return FALSE; }

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT lpRectStartDrag,
                                      COleDropSource *pDropSource) {
  if (lpRectStartDrag && !OleWaitForDragStart(lpRectStartDrag)) return DROPEFFECT_NONE;
  // Made only after the wait, because its constructor reads which button is down at that moment.
  COleDropSource standard;
  COleDropSource *source = pDropSource ? pDropSource : &standard;
  DWORD effect = DROPEFFECT_NONE;
  HRESULT hr = ::DoDragDrop(&m_xDataObject, source->GetDropSource(), dwEffects, &effect);
  return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

HRESULT COleDataSource::XDataObject::QueryInterface(REFIID iid, void **out) {
  return answer(out, static_cast<IDataObject *>(this), this, iid, IID_IDataObject);
}

HRESULT COleDataSource::XDataObject::GetData(LPFORMATETC format, LPSTGMEDIUM medium) {
  if (!format || !medium) return E_INVALIDARG;
  // Cleared before the lookup, so asking for a format not on offer leaves an empty medium.
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
  Entry *e = owner_->Find(*format);
  if (!e) return DV_E_FORMATETC;
  if (e->cached) {
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = e->cached;
    return S_OK;
  }
  // The copy keeps the stored offer unchanged, and stays valid if a render handler alters the
  // list. The narrowed tymed cannot be zero, since Find required a shared bit.
  FORMATETC asked = e->format;
  asked.tymed &= format->tymed;
  return owner_->OnRenderData(&asked, medium) ? S_OK : DV_E_FORMATETC;
}

HRESULT COleDataSource::XDataObject::GetDataHere(LPFORMATETC, LPSTGMEDIUM) { return E_NOTIMPL; }

HRESULT COleDataSource::XDataObject::QueryGetData(LPFORMATETC format) {
  if (!format) return E_INVALIDARG;
  return owner_->Find(*format) ? S_OK : DV_E_FORMATETC;
}

// --- drop source ------------------------------------------------------------------

COleDropSource::COleDropSource() {
  // The button held when the drag begins ends it; any other cancels it.
  if (GetKeyState(VK_RBUTTON) < 0 && GetKeyState(VK_LBUTTON) >= 0)
    m_dwButtonDrop = MK_RBUTTON;
  else
    m_dwButtonDrop = MK_LBUTTON;
  // With the left button (1) dropping, this is 0x13 & ~1 = 0x12, right and middle.
  m_dwButtonCancel = (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON) & ~m_dwButtonDrop;
}

// Cancelling is tested first, so it wins when the drag's button goes up in the same step. In a
// left-button drag a key state of 3 cancels, 1 goes on and 0 drops.
SCODE COleDropSource::QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState) {
  if (bEscapePressed || (dwKeyState & m_dwButtonCancel)) return DRAGDROP_S_CANCEL;
  if (!(dwKeyState & m_dwButtonDrop)) return DRAGDROP_S_DROP;
  return S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) { return DRAGDROP_S_USEDEFAULTCURSORS; }

HRESULT COleDropSource::XDropSource::QueryInterface(REFIID iid, void **out) {
  return answer(out, static_cast<IDropSource *>(this), this, iid, IID_IDropSource);
}

// --- data object ------------------------------------------------------------------

void COleDataObject::Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease) {
  // The earlier object must go first, while m_bAutoRelease still describes it.
  Release();
  m_lpDataObject = lpDataObject;
  m_bAutoRelease = bAutoRelease;
}

// Forgets the object without releasing it, so a reference held here passes to the caller.
LPDATAOBJECT COleDataObject::Detach() {
  LPDATAOBJECT d = m_lpDataObject;
  m_lpDataObject = nullptr;
  m_bAutoRelease = FALSE;
  return d;
}

void COleDataObject::Release() {
  if (m_lpDataObject && m_bAutoRelease) m_lpDataObject->Release();
  m_lpDataObject = nullptr;
  m_bAutoRelease = FALSE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
  if (!m_lpDataObject) return FALSE;
  FORMATETC f = formatOf(cfFormat, lpFormatEtc);
  if (!lpFormatEtc) f.tymed = ~0u;  // any medium
  return m_lpDataObject->QueryGetData(&f) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium,
                             LPFORMATETC lpFormatEtc) {
  if (!m_lpDataObject || !lpStgMedium) return FALSE;
  FORMATETC f = formatOf(cfFormat, lpFormatEtc);
  // Admits any medium; formatOf's default would ask for global memory only.
  if (!lpFormatEtc) f.tymed = ~0u;
  return SUCCEEDED(m_lpDataObject->GetData(&f, lpStgMedium));
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
  if (!m_lpDataObject) return nullptr;
  FORMATETC f = formatOf(cfFormat, lpFormatEtc);
  f.tymed = TYMED_HGLOBAL;
  STGMEDIUM m{};
  if (FAILED(m_lpDataObject->GetData(&f, &m)) || m.tymed != TYMED_HGLOBAL) return nullptr;
  // A release object stands for the source keeping the block: the handle
  // stays good while the source lives, so only the reference goes.
  if (m.pUnkForRelease) m.pUnkForRelease->Release();
  return m.hGlobal;
}

// --- drop target ------------------------------------------------------------------

COleDropTarget::COleDropTarget() = default;

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd *pWnd) {
  // One window at a time: a registered target refuses until Revoke. m_hWnd is set only after
  // success, so Revoke does nothing after a failed registration.
  if (!pWnd || !pWnd->m_hWnd || m_hWnd) return FALSE;
  if (FAILED(RegisterDragDrop(pWnd->m_hWnd, &m_xDropTarget))) return FALSE;
  m_hWnd = pWnd->m_hWnd;
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (!m_hWnd) return;
  RevokeDragDrop(m_hWnd);
  m_hWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd *, COleDataObject *, DWORD, CPoint) {
  return DROPEFFECT_NONE;
}
DROPEFFECT COleDropTarget::OnDragOver(CWnd *, COleDataObject *, DWORD, CPoint) {
  return DROPEFFECT_NONE;
}
void COleDropTarget::OnDragLeave(CWnd *) {}
BOOL COleDropTarget::OnDrop(CWnd *, COleDataObject *, DROPEFFECT, CPoint) { return FALSE; }

HRESULT COleDropTarget::XDropTarget::QueryInterface(REFIID iid, void **out) {
  return answer(out, static_cast<IDropTarget *>(this), this, iid, IID_IDropTarget);
}

CPoint COleDropTarget::XDropTarget::client(POINTL pt) const {
  POINT p{pt.x, pt.y};
  ScreenToClient(owner_->m_hWnd, &p);
  return CPoint(p);
}

HRESULT COleDropTarget::XDropTarget::DragEnter(IDataObject *data, DWORD keyState, POINTL pt,
                                               DWORD *effect) {
  if (!effect) return E_INVALIDARG;
  // Borrowed, with no reference taken: the data must stay alive until DragLeave or Drop.
  owner_->m_dataObject.Attach(data, FALSE);
  // The incoming value holds the permitted effects, and the mask keeps the handler within them: an
  // answer of 3 (copy and move) with only 1 (copy) allowed becomes 1.
  const DWORD allowed = *effect;
  *effect = owner_->OnDragEnter(CWnd::FromHandle(owner_->m_hWnd), &owner_->m_dataObject, keyState,
                                client(pt)) &
            allowed;
  return S_OK;
}

// Brings no data of its own, so the handler sees the object attached by DragEnter, which must come
// first.
HRESULT COleDropTarget::XDropTarget::DragOver(DWORD keyState, POINTL pt, DWORD *effect) {
  if (!effect) return E_INVALIDARG;
  const DWORD allowed = *effect;
  *effect = owner_->OnDragOver(CWnd::FromHandle(owner_->m_hWnd), &owner_->m_dataObject, keyState,
                               client(pt)) &
            allowed;
  return S_OK;
}

HRESULT COleDropTarget::XDropTarget::DragLeave() {
  owner_->OnDragLeave(CWnd::FromHandle(owner_->m_hWnd));
  owner_->m_dataObject.Release();
  return S_OK;
}

// Attaches its own argument again and clears the view itself, without calling OnDragLeave. The
// handler gets the incoming effect, which stays as the result if it accepts.
HRESULT COleDropTarget::XDropTarget::Drop(IDataObject *data, DWORD, POINTL pt, DWORD *effect) {
  if (!effect) return E_INVALIDARG;
  owner_->m_dataObject.Attach(data, FALSE);
  const BOOL taken =
      owner_->OnDrop(CWnd::FromHandle(owner_->m_hWnd), &owner_->m_dataObject, *effect, client(pt));
  owner_->m_dataObject.Release();
  if (!taken) *effect = DROPEFFECT_NONE;
  return S_OK;
}
