// OLE drag and drop in the class library: a data source that offers formats
// cached or rendered on request, the drop source that decides a drag's end,
// the data object a receiver reads, and the drop target of a window.
//
// Media pass through untouched: what a data source renders is what the drop
// target's GetGlobalData answers, never copied, read or freed on the way
// (a private format may carry a plain number in the handle's place).
#pragma once

#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/win/com/oleauto.h"
#include "platform/win/com/oleidl.h"

typedef DWORD DROPEFFECT;

class COleDropSource;

class COleDataSource : public CCmdTarget {
  DECLARE_DYNAMIC(COleDataSource)
 public:
  COleDataSource();
  // Frees the cached blocks.
  ~COleDataSource() override;

  // Offers the format with this block, which the source then owns (freed
  // by Empty or the destructor); receivers borrow it while the source lives.
  void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
  // Offers the format, rendered by OnRenderData each time a receiver asks.
  void DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
  void Empty();

  // Waits until the pointer leaves `lpRectStartDrag` (screen coordinates)
  // with the button held, then drags; without a rectangle drags at once.
  // The effect the drop took, DROPEFFECT_NONE when cancelled or never begun.
  DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                        LPCRECT lpRectStartDrag = nullptr, COleDropSource *pDropSource = nullptr);

  // The source's data object (a reference is added when bAddRef).
  LPDATAOBJECT GetDataObject(BOOL bAddRef = FALSE);

  // A receiver asks for a delayed format: by default one that accepts
  // TYMED_HGLOBAL goes to OnRenderGlobalData and comes out with no release
  // object (the receiver's).
  virtual BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);
  virtual BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL *phGlobal);

 private:
  struct Entry {
    FORMATETC format;
    HGLOBAL cached;  // null when rendered on request
  };
  class XDataObject final : public IDataObject {
   public:
    explicit XDataObject(COleDataSource *owner) : owner_(owner) {}
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
    STDMETHOD_(ULONG, AddRef)() override { return owner_->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return owner_->InternalRelease(); }
    STDMETHOD(GetData)(LPFORMATETC format, LPSTGMEDIUM medium) override;
    STDMETHOD(GetDataHere)(LPFORMATETC format, LPSTGMEDIUM medium) override;
    STDMETHOD(QueryGetData)(LPFORMATETC format) override;

   private:
    COleDataSource *owner_;
  };
  Entry *Find(const FORMATETC &wanted);
  void Offer(CLIPFORMAT cfFormat, HGLOBAL cached, LPFORMATETC lpFormatEtc);

  std::vector<Entry> m_entries;
  XDataObject m_xDataObject{this};
};

// Decides when a drag ends: Escape or a second button cancels, releasing
// the button that began it drops.
class COleDropSource : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropSource)
 public:
  COleDropSource();
  virtual SCODE QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState);
  virtual SCODE GiveFeedback(DROPEFFECT dropEffect);
  LPDROPSOURCE GetDropSource() { return &m_xDropSource; }

 protected:
  DWORD m_dwButtonDrop = 0;    // the button whose release drops
  DWORD m_dwButtonCancel = 0;  // buttons whose press cancels

 private:
  class XDropSource final : public IDropSource {
   public:
    explicit XDropSource(COleDropSource *owner) : owner_(owner) {}
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
    STDMETHOD_(ULONG, AddRef)() override { return owner_->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return owner_->InternalRelease(); }
    STDMETHOD(QueryContinueDrag)(BOOL escapePressed, DWORD keyState) override {
      return owner_->QueryContinueDrag(escapePressed, keyState);
    }
    STDMETHOD(GiveFeedback)(DWORD effect) override { return owner_->GiveFeedback(effect); }

   private:
    COleDropSource *owner_;
  };
  XDropSource m_xDropSource{this};
};

// The receiving side's view of a data object.
class COleDataObject {
 public:
  COleDataObject() = default;
  ~COleDataObject() { Release(); }
  COleDataObject(const COleDataObject &) = delete;
  COleDataObject &operator=(const COleDataObject &) = delete;

  // With bAutoRelease the object's reference passes to this one.
  void Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease = TRUE);
  LPDATAOBJECT Detach();
  void Release();

  BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
  // The medium as the source gave it (the caller's, per its release object).
  BOOL GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
  // The handle the source rendered, as it is; null when not given.
  HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);

 private:
  LPDATAOBJECT m_lpDataObject = nullptr;
  BOOL m_bAutoRelease = FALSE;
};

// The drop target of one window. Points handed to the handlers are in the
// window's client coordinates.
class COleDropTarget : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropTarget)
 public:
  COleDropTarget();
  ~COleDropTarget() override;

  BOOL Register(CWnd *pWnd);
  void Revoke();

  virtual DROPEFFECT OnDragEnter(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState,
                                 CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState,
                                CPoint point);
  virtual void OnDragLeave(CWnd *pWnd);
  virtual BOOL OnDrop(CWnd *pWnd, COleDataObject *pDataObject, DROPEFFECT dropEffect, CPoint point);

 protected:
  HWND m_hWnd = nullptr;

 private:
  class XDropTarget final : public IDropTarget {
   public:
    explicit XDropTarget(COleDropTarget *owner) : owner_(owner) {}
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
    STDMETHOD_(ULONG, AddRef)() override { return owner_->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return owner_->InternalRelease(); }
    STDMETHOD(DragEnter)(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) override;
    STDMETHOD(DragOver)(DWORD keyState, POINTL pt, DWORD *effect) override;
    STDMETHOD(DragLeave)() override;
    STDMETHOD(Drop)(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) override;

   private:
    CPoint client(POINTL pt) const;
    COleDropTarget *owner_;
  };
  COleDataObject m_dataObject;  // the data over the window during a drag
  XDropTarget m_xDropTarget{this};
};
