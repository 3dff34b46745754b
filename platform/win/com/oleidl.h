// Data transfer objects and in-process drag and drop. A drag is modal: the
// pointer is captured for its whole life and the drop source decides, each
// time the input changes, whether it goes on, drops or is cancelled; the
// registered target of the window under the pointer (or of its nearest
// registered ancestor) is told what passes over it.
//
// A medium passes through the layer untouched: the handle a data object
// gives is the one the receiver gets, never copied, read or freed on the
// way (it may even be a plain number in a private format).
#pragma once

#include "platform/win/com/objbase.h"
#include "platform/win/user/winuser.h"

typedef WORD CLIPFORMAT;
struct DVTARGETDEVICE;

typedef struct tagPOINTL {
  LONG x;
  LONG y;
} POINTL;

#define DVASPECT_CONTENT 1u

enum TYMED : DWORD {
  TYMED_NULL = 0,
  TYMED_HGLOBAL = 1,
  TYMED_FILE = 2,
  TYMED_ISTREAM = 4,
  TYMED_ISTORAGE = 8,
  TYMED_GDI = 16,
  TYMED_MFPICT = 32,
  TYMED_ENHMF = 64,
};

typedef struct tagFORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE *ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
} FORMATETC, *LPFORMATETC;

// Who frees the medium: with pUnkForRelease null, its receiver.
typedef struct tagSTGMEDIUM {
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
  };
  IUnknown *pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

// Frees what the medium holds (a global block, a GDI object) or releases
// its release object; the medium is then empty.
void ReleaseStgMedium(LPSTGMEDIUM medium);

#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#define DROPEFFECT_SCROLL 0x80000000u

#define DV_E_FORMATETC ((HRESULT)0x80040064u)
#define DV_E_LINDEX ((HRESULT)0x80040068u)
#define DV_E_TYMED ((HRESULT)0x80040069u)
#define DV_E_DVASPECT ((HRESULT)0x8004006Bu)
#define DRAGDROP_S_DROP ((HRESULT)0x00040100)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102)
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100u)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101u)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102u)

extern const IID IID_IDataObject;
extern const IID IID_IDropSource;
extern const IID IID_IDropTarget;

struct IDataObject : IUnknown {
  // Fills the medium (the caller's then, per its pUnkForRelease).
  STDMETHOD(GetData)(LPFORMATETC format, LPSTGMEDIUM medium) = 0;
  STDMETHOD(GetDataHere)(LPFORMATETC format, LPSTGMEDIUM medium) = 0;
  // S_OK when GetData would give the format; renders nothing.
  STDMETHOD(QueryGetData)(LPFORMATETC format) = 0;

 protected:
  ~IDataObject() = default;
};
typedef IDataObject *LPDATAOBJECT;

struct IDropSource : IUnknown {
  // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL cancels.
  STDMETHOD(QueryContinueDrag)(BOOL escapePressed, DWORD keyState) = 0;
  // DRAGDROP_S_USEDEFAULTCURSORS lets the layer show the effect's cursor.
  STDMETHOD(GiveFeedback)(DWORD effect) = 0;

 protected:
  ~IDropSource() = default;
};
typedef IDropSource *LPDROPSOURCE;

// Points are in screen coordinates; *effect comes in as the effects the
// source allows and goes out as the one the target would take.
struct IDropTarget : IUnknown {
  STDMETHOD(DragEnter)(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) = 0;
  STDMETHOD(DragOver)(DWORD keyState, POINTL pt, DWORD *effect) = 0;
  STDMETHOD(DragLeave)() = 0;
  STDMETHOD(Drop)(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) = 0;

 protected:
  ~IDropTarget() = default;
};
typedef IDropTarget *LPDROPTARGET;

// One target per window, holding a reference to it until revoked (or the
// window is gone and the next registration or drag finds it so).
HRESULT RegisterDragDrop(HWND wnd, LPDROPTARGET target);
HRESULT RevokeDragDrop(HWND wnd);

// Runs the drag until the source drops or cancels: DRAGDROP_S_DROP with the
// effect the target took (within `okEffects`), or DRAGDROP_S_CANCEL with
// DROPEFFECT_NONE (Escape, a release over no willing target, the capture
// taken away). The cursor shows the effect the pointer would get.
HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, LPDWORD effect);

// The layer's own: with the pointer captured, waits until it leaves
// `startRect` (screen coordinates) with the button that is down still held
// (TRUE), or until that button is released or Escape pressed (FALSE). A drag
// starts by movement only, never by waiting.
BOOL OleWaitForDragStart(const RECT *startRect);
