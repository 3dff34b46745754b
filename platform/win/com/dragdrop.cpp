// In-process drag and drop: the target registry and the modal drag loop.
#include <map>

#include "platform/win/com/oleidl.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/user/window.h"

const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropSource = {0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

void ReleaseStgMedium(LPSTGMEDIUM medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
    GlobalFree(medium->hGlobal);
  } else if (medium->tymed == TYMED_GDI && medium->hBitmap) {
    DeleteObject(medium->hBitmap);
  }
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

namespace {

// Drags run on the UI thread; the registry is that thread's.
thread_local std::map<HWND, IDropTarget *> targets;

// Forgets the targets of windows that are gone.
void sweep() {
  for (auto it = targets.begin(); it != targets.end();) {
    if (IsWindow(it->first)) {
      ++it;
    } else {
      it->second->Release();
      it = targets.erase(it);
    }
  }
}

// The registered target of the window under the point or of its nearest
// registered ancestor.
IDropTarget *targetAt(POINT pt, HWND *owner) {
  for (HWND w = WindowFromPoint(pt); w; w = GetAncestor(w, GA_PARENT)) {
    auto it = targets.find(w);
    if (it != targets.end()) {
      *owner = w;
      return it->second;
    }
  }
  *owner = nullptr;
  return nullptr;
}

constexpr const char *kTrackerClass = "OleDragTracker";

// The hidden window that holds the capture while a drag or its start runs.
class Tracker {
 public:
  Tracker() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kTrackerClass;
    RegisterClassA(&wc);  // a second registration fails harmlessly
    wnd_ = CreateWindowExA(0, kTrackerClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
    if (wnd_) SetCapture(wnd_);
  }
  ~Tracker() {
    if (wnd_ && GetCapture() == wnd_) ReleaseCapture();
    if (wnd_) DestroyWindow(wnd_);
  }
  Tracker(const Tracker &) = delete;
  Tracker &operator=(const Tracker &) = delete;
  bool holding() const { return wnd_ && GetCapture() == wnd_; }

 private:
  HWND wnd_ = nullptr;
};

DWORD modifierKeys() {
  DWORD k = 0;
  if (GetKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
  return k;
}

DWORD currentKeyState() {
  DWORD k = modifierKeys();
  if (GetKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) k |= MK_MBUTTON;
  return k;
}

bool isMouse(UINT msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
         (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
}

// What one input message does to a running drag or start.
struct Input {
  bool escape = false;
  bool moved = false;
  bool keys = false;  // modifier or button state changed
  bool quit = false;
};

// Takes the next message; input is consumed here, anything else dispatched.
bool next(DWORD *keyState, POINT *pt, Input *in) {
  MSG m;
  if (!user::loopMessage(&m)) {
    in->quit = true;
    return false;
  }
  if (isMouse(m.message)) {
    *pt = m.pt;
    in->moved = true;
    const DWORD old = *keyState;
    // Button messages carry the state after the change.
    if (m.message != WM_MOUSEWHEEL)
      *keyState =
          (static_cast<DWORD>(m.wParam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) | modifierKeys();
    if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)
      *keyState = currentKeyState();
    in->keys = old != *keyState;
  } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
    if (m.wParam == VK_ESCAPE) in->escape = true;
    const DWORD old = *keyState;
    *keyState = (*keyState & ~(MK_SHIFT | MK_CONTROL)) | modifierKeys();
    in->keys = old != *keyState;
  } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP || m.message == WM_CHAR ||
             m.message == WM_SYSCHAR) {
    const DWORD old = *keyState;
    *keyState = (*keyState & ~(MK_SHIFT | MK_CONTROL)) | modifierKeys();
    in->keys = old != *keyState;
  } else {
    DispatchMessageA(&m);
  }
  return true;
}

HCURSOR effectCursor(DWORD effect) {
  return LoadCursorA(nullptr, (effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK))
                                  ? IDC_ARROW
                                  : IDC_NO);
}

// The target the pointer is over, as the drag sees it.
class Over {
 public:
  Over(IDataObject *data, DWORD ok) : data_(data), ok_(ok) {}
  ~Over() { leave(); }
  Over(const Over &) = delete;
  Over &operator=(const Over &) = delete;

  // Enters, moves over or leaves as the pointer's target changed.
  void update(POINT pt, DWORD keyState) {
    HWND owner = nullptr;
    IDropTarget *t = targetAt(pt, &owner);
    if (t != target_ || owner != owner_) {
      leave();
      if (!t) return;
      target_ = t;
      owner_ = owner;
      target_->AddRef();
      DWORD e = ok_;
      if (FAILED(target_->DragEnter(data_, keyState, POINTL{pt.x, pt.y}, &e))) e = DROPEFFECT_NONE;
      effect_ = e & ok_;
      return;
    }
    if (!target_) return;
    DWORD e = ok_;
    if (FAILED(target_->DragOver(keyState, POINTL{pt.x, pt.y}, &e))) e = DROPEFFECT_NONE;
    effect_ = e & ok_;
  }
  void leave() {
    if (!target_) return;
    IDropTarget *t = target_;
    target_ = nullptr;
    owner_ = nullptr;
    effect_ = DROPEFFECT_NONE;
    t->DragLeave();
    t->Release();
  }
  // Drops on the target when it would take something; the effect it took.
  DWORD drop(POINT pt, DWORD keyState) {
    if (!target_ || effect_ == DROPEFFECT_NONE) {
      leave();
      return DROPEFFECT_NONE;
    }
    IDropTarget *t = target_;
    target_ = nullptr;
    owner_ = nullptr;
    DWORD e = effect_;
    if (FAILED(t->Drop(data_, keyState, POINTL{pt.x, pt.y}, &e))) e = DROPEFFECT_NONE;
    t->Release();
    return e & ok_;
  }
  DWORD effect() const { return effect_; }

 private:
  IDataObject *data_;
  DWORD ok_;
  IDropTarget *target_ = nullptr;
  HWND owner_ = nullptr;
  DWORD effect_ = DROPEFFECT_NONE;
};

}  // namespace

HRESULT RegisterDragDrop(HWND wnd, LPDROPTARGET target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(wnd)) return DRAGDROP_E_INVALIDHWND;
  sweep();
  if (targets.count(wnd)) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  targets[wnd] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND wnd) {
  auto it = targets.find(wnd);
  if (it == targets.end()) return DRAGDROP_E_NOTREGISTERED;
  IDropTarget *t = it->second;
  targets.erase(it);
  t->Release();
  return S_OK;
}

HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, LPDWORD effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  sweep();
  Tracker tracker;
  if (!tracker.holding()) return E_FAIL;
  data->AddRef();
  source->AddRef();
  DWORD keyState = currentKeyState();
  // Where the pointer was at the last message taken, not past input that
  // waits in the queue.
  const DWORD pos = GetMessagePos();
  POINT pt{static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos))};
  HRESULT result = DRAGDROP_S_CANCEL;
  {
    Over over(data, okEffects);
    bool escape = false;
    bool changed = true;  // the target under the pointer is asked again
    bool moved = false;
    for (;;) {
      // The source decides first, so a release or Escape ends the drag
      // before the target hears of it.
      HRESULT hr = source->QueryContinueDrag(escape ? TRUE : FALSE, keyState);
      escape = false;
      if (hr == DRAGDROP_S_DROP) {
        if (moved) over.update(pt, keyState);  // released elsewhere than last seen
        *effect = over.drop(pt, keyState);
        result = *effect == DROPEFFECT_NONE ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP;
        break;
      }
      if (hr != S_OK) {
        result = hr == DRAGDROP_S_CANCEL ? DRAGDROP_S_CANCEL : hr;
        break;
      }
      if (changed) {
        over.update(pt, keyState);
        if (source->GiveFeedback(over.effect()) == DRAGDROP_S_USEDEFAULTCURSORS)
          SetCursor(effectCursor(over.effect()));
      }
      if (!tracker.holding()) break;
      Input in;
      const POINT was = pt;
      if (!next(&keyState, &pt, &in)) break;
      escape = in.escape;
      moved = was.x != pt.x || was.y != pt.y;
      changed = in.keys || moved;
    }
  }
  source->Release();
  data->Release();
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  return result;
}

BOOL OleWaitForDragStart(const RECT *startRect) {
  DWORD keyState = currentKeyState();
  const DWORD button = keyState & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
  if (!button) return FALSE;
  if (!startRect) return TRUE;
  Tracker tracker;
  if (!tracker.holding()) return FALSE;
  POINT pt{};
  for (;;) {
    Input in;
    if (!next(&keyState, &pt, &in) || in.escape || !tracker.holding()) return FALSE;
    if (!(keyState & button)) return FALSE;
    if (in.moved && !PtInRect(startRect, pt)) return TRUE;
  }
}
