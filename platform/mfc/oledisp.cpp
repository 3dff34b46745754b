// Automation of command targets (their IDispatch over the dispatch maps),
// COleVariant, COleDispatchDriver, connection advising and OLE start-up.
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/afxdisp.h"
#include "platform/win/kernel/asciitext.h"

// --- the IDispatch of a command target ------------------------------------------------

// Positional DISPIDs: the entry's 1-based place in its map, the map's depth
// (0 for the most derived) above it.
constexpr int kDepthShift = 16;

// Answers IDispatch calls for a command target from its dispatch maps. It has no reference count
// of its own: identity and counting go to the owner, which creates it in EnableAutomation and
// deletes it in its destructor. GetIDsOfNames and Invoke both number the entries through forEach,
// so an id obtained from one finds the same entry in the other.
class AfxAutomation final : public IDispatch {
 public:
  // The owner is not counted; holding a reference to it would be a cycle that keeps both alive.
  explicit AfxAutomation(CCmdTarget *owner) : owner_(owner) {}
  CCmdTarget *owner() const { return owner_; }

  STDMETHOD(QueryInterface)(REFIID iid, void **out) override {
    return owner_->ExternalQueryInterface(&iid, out);
  }
  STDMETHOD_(ULONG, AddRef)() override { return owner_->ExternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override { return owner_->ExternalRelease(); }

  STDMETHOD(GetTypeInfoCount)(UINT *count) override {
    // No type information is offered, so GetTypeInfo clears its output and refuses.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }

  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    DISPID found = DISPID_UNKNOWN;
    // The walk starts at the most derived map and the first match is kept, so a derived entry
    // hides a base entry of the same name. Case is ignored.
    forEach([&](const AFX_DISPMAP_ENTRY &e, DISPID id) {
      if (found == DISPID_UNKNOWN && names[0] && ascii::equalNoCase(e.lpszName, names[0]))
        found = id;
    });
    // The member's id is stored even when further names make the call fail, so a caller can still
    // use it.
    ids[0] = found;
    // Named arguments are not supported.
    return found == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
  }

  STDMETHOD(Invoke)
  (DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
   UINT *argError) override {
    if (!params) return E_INVALIDARG;
    const AFX_DISPMAP_ENTRY *entry = nullptr;
    // Later entries with the same id are passed over, so a derived map overrides its base here as
    // it does for names.
    forEach([&](const AFX_DISPMAP_ENTRY &e, DISPID d) {
      if (!entry && d == id) entry = &e;
    });
    if (!entry) return DISP_E_MEMBERNOTFOUND;
    // Leaves an empty result for the caller if the member fails or returns nothing. An earlier
    // value is not freed, so the caller must not pass one that owns anything.
    if (result) VariantInit(result);
    // The object stays while its member runs, even when the member lets go
    // of the last reference someone else held.
    owner_->InternalAddRef();
    HRESULT hr = call(*entry, flags, params, result, argError);
    // This may destroy the owner and, through its destructor, this object as well. Nothing after
    // it may touch a member; hr is a local.
    owner_->InternalRelease();
    return hr;
  }

 private:
  // Visits the entries from the most derived map to the last base. Positional ids depend on this
  // order: inserting an entry shifts the positional ids of those after it, and a new map level
  // shifts those of its bases.
  template <typename F>
  void forEach(F &&f) const {
    int depth = 0;
    for (const AFX_DISPMAP *m = owner_->GetDispatchMap(); m && m->lpEntries;
         m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr, ++depth) {
      // Counting from 1 keeps the first entry clear of id 0, which is DISPID_VALUE. The second
      // entry of the map one level down gets (1 << 16) | 2 = 65538. Entries with an explicit id
      // use up a place too.
      int place = 1;
      for (const AFX_DISPMAP_ENTRY *e = m->lpEntries; e->nKind != AfxDisp_End; ++e, ++place)
        f(*e, e->lDispID != DISPID_UNKNOWN ? e->lDispID : (depth << kDepthShift) | place);
      // A map that names itself as its base would otherwise be walked forever.
      if (m->pfnGetBaseMap && m->pfnGetBaseMap() == m) break;
    }
  }

  HRESULT call(const AFX_DISPMAP_ENTRY &e, WORD flags, DISPPARAMS *params, VARIANT *result,
               UINT *argError) {
    if (e.nKind == AfxDisp_Function) {
      // Flags are a bit mask and a caller may ask for a method and a property read together, so
      // either bit reaches a function.
      if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
      if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
      return e.pfn(owner_, e.pbParams, e.vt, params, result, argError);
    }
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      // An entry without a setter is a read-only property.
      if (!e.pfnSet) return DISP_E_MEMBERNOTFOUND;
      // A property write must bring exactly one value, labelled DISPID_PROPERTYPUT. Indexed
      // properties, which need more arguments, are refused.
      if (params->cArgs != 1 || params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
          params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_BADPARAMCOUNT;
      // The same value passed on as a plain positional argument, without the property label, so
      // that the setter reads it like a method's parameter.
      DISPPARAMS one{params->rgvarg, nullptr, 1, 0};
      // A parameter list of one type with its closing zero.
      const BYTE vts[2] = {static_cast<BYTE>(e.vt), 0};
      return e.pfnSet(owner_, vts, VT_EMPTY, &one, nullptr, argError);
    }
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs) return DISP_E_BADPARAMCOUNT;
    return e.pfn(owner_, reinterpret_cast<const BYTE *>(""), e.vt, params, result, argError);
  }

  CCmdTarget *owner_;
};

// Deletes the dispatch object whatever pointers to it remain, so clients must hold counted
// references.
CCmdTarget::~CCmdTarget() { delete m_pAutomation; }

// Repeated calls keep the existing object, so pointers already handed out stay good.
void CCmdTarget::EnableAutomation() {
  if (!m_pAutomation) m_pAutomation = new AfxAutomation(this);
}

// Null until EnableAutomation has been called. Without bAddRef the pointer is borrowed and must
// not be released by the caller.
IDispatch *CCmdTarget::GetIDispatch(BOOL bAddRef) {
  if (!m_pAutomation) return nullptr;
  if (bAddRef) InternalAddRef();
  return m_pAutomation;
}

// Gives null for a dispatch object implemented elsewhere and for a null pointer. The target comes
// back without an added reference.
CCmdTarget *CCmdTarget::FromIDispatch(IDispatch *lpDispatch) {
  auto *a = dynamic_cast<AfxAutomation *>(lpDispatch);
  return a ? a->owner() : nullptr;
}

DWORD CCmdTarget::InternalAddRef() { return static_cast<DWORD>(++m_dwRef); }

DWORD CCmdTarget::InternalRelease() {
  // The count is copied because OnFinalRelease may delete this object, after which m_dwRef cannot
  // be read.
  const LONG n = --m_dwRef;
  if (n == 0) OnFinalRelease();
  return static_cast<DWORD>(n);
}

// The target must have been made with new if its count can reach zero.
void CCmdTarget::OnFinalRelease() { delete this; }

HRESULT CCmdTarget::ExternalQueryInterface(const void *iidPtr, void **ppvObj) {
  if (!ppvObj) return E_POINTER;
  *ppvObj = nullptr;
  const IID &iid = *static_cast<const IID *>(iidPtr);
  // Without automation not even IUnknown is answered, as there is no COM object to return.
  if (!m_pAutomation) return E_NOINTERFACE;
  bool answers = iid == IID_IUnknown || iid == IID_IDispatch;
  // Further ids listed as dispatch parts in the interface maps are answered with the same dispatch
  // object. A null base or a map that is its own base ends the walk.
  for (const AFX_INTERFACEMAP *m = GetInterfaceMap(); !answers && m;
       m = m->pfnGetBaseMap && m->pfnGetBaseMap() != m ? m->pfnGetBaseMap() : nullptr)
    for (const AFX_INTERFACEMAP_ENTRY *e = m->pEntry; e && e->piid; ++e)
      if (*e->piid == iid && e->nPart == AfxInterfacePart_Dispatch) answers = true;
  if (!answers) return E_NOINTERFACE;
  *ppvObj = static_cast<IDispatch *>(m_pAutomation);
  // The reference counts on the target, matching the Release of the dispatch object.
  InternalAddRef();
  return S_OK;
}

// The root of the dispatch map chain: no base and nothing but the end mark, so that walks stop
// here. It is static because callers keep pointers into it.
const AFX_DISPMAP *CCmdTarget::GetThisDispatchMap() {
  static const AFX_DISPMAP_ENTRY none[] = {
      {nullptr, 0, VT_EMPTY, nullptr, nullptr, nullptr, AfxDisp_End}};
  static const AFX_DISPMAP map = {nullptr, none};
  return &map;
}
const AFX_DISPMAP *CCmdTarget::GetDispatchMap() const { return GetThisDispatchMap(); }

// The root of the interface map chain; the null id in its one entry ends the inner loop of
// ExternalQueryInterface.
const AFX_INTERFACEMAP *CCmdTarget::GetThisInterfaceMap() {
  static const AFX_INTERFACEMAP_ENTRY none[] = {{nullptr, AfxInterfacePart_End}};
  static const AFX_INTERFACEMAP map = {nullptr, none};
  return &map;
}
const AFX_INTERFACEMAP *CCmdTarget::GetInterfaceMap() const { return GetThisInterfaceMap(); }

// --- conversions of the dispatch thunks -------------------------------------------------

namespace afxdisp {

// Converts an argument to the type a member declares. The output must be initialised beforehand,
// since both calls clear it first; the caller clears it afterwards.
HRESULT Coerce(const VARIANT &in, VARTYPE vt, VARIANT *out) {
  // A VARIANT parameter takes any type, but a by-reference value is replaced by what it points to.
  if (vt == VT_VARIANT) return VariantCopyInd(out, &in);
  return VariantChangeType(out, &in, 0, vt);
}

HRESULT PutResult(VARIANT *out, VARTYPE vt, double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  // Any nonzero number is true, 0.5 included. The output is written without being cleared, so it
  // must not own anything yet.
  if (vt == VT_BOOL) {
    out->vt = VT_BOOL;
    out->boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // A member declared as VARIANT returns the number as a double.
  return VariantChangeType(out, &v, 0, vt == VT_VARIANT ? static_cast<VARTYPE>(VT_R8) : vt);
}

HRESULT PutResult(VARIANT *out, VARTYPE vt, LPCSTR value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // A null text is returned as an empty string. The string belongs to v and is freed below, after
  // the output has taken its own copy.
  v.bstrVal = SysAllocString(value ? value : "");
  HRESULT hr =
      vt == VT_BSTR || vt == VT_VARIANT ? VariantCopy(out, &v) : VariantChangeType(out, &v, 0, vt);
  VariantClear(&v);
  return hr;
}

HRESULT PutResult(VARIANT *out, VARTYPE vt, const CString &value) {
  // The cast selects the text overload; without it this function would call itself.
  return PutResult(out, vt, static_cast<LPCSTR>(value));
}

// Consumes one reference of the caller, on failure as well: a successful copy adds one for the
// output and clearing v releases the one passed in.
HRESULT PutResult(VARIANT *out, VARTYPE vt, IUnknown *value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.punkVal = value;  // handed over: cleared below
  HRESULT hr = vt == VT_DISPATCH || vt == VT_VARIANT ? VariantCopy(out, &v)
                                                     : VariantChangeType(out, &v, 0, vt);
  VariantClear(&v);
  return hr;
}

HRESULT PutResult(VARIANT *out, VARTYPE vt, const VARIANT &value) {
  return vt == VT_VARIANT ? VariantCopyInd(out, &value) : VariantChangeType(out, &value, 0, vt);
}

}  // namespace afxdisp

// --- COleVariant ---------------------------------------------------------------------

COleVariant::COleVariant(LPCSTR text, VARTYPE vtSrc) {
  VariantInit(this);
  // A null text leaves the value VT_EMPTY, not an empty string.
  if (!text) return;
  vt = VT_BSTR;
  bstrVal = SysAllocString(text);
  if (vtSrc != VT_BSTR) ChangeType(vtSrc);
}

COleVariant::COleVariant(const CString &text) : COleVariant(static_cast<LPCSTR>(text)) {}

COleVariant::COleVariant(long value, VARTYPE vtSrc) {
  VariantInit(this);
  // VARIANT_TRUE is -1, so the number cannot be stored unchanged: 1 becomes -1.
  if (vtSrc == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    // Types other than VT_BOOL and VT_ERROR become VT_I4. An error code shares the same 32-bit
    // storage, so lVal serves both.
    vt = vtSrc == VT_ERROR ? VT_ERROR : VT_I4;
    lVal = value;
  }
}

COleVariant::COleVariant(short value, VARTYPE vtSrc) {
  VariantInit(this);
  if (vtSrc == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    vt = VT_I2;
    iVal = value;
  }
}

COleVariant::COleVariant(BYTE value) {
  VariantInit(this);
  vt = VT_UI1;
  bVal = value;
}

COleVariant::COleVariant(float value) {
  VariantInit(this);
  vt = VT_R4;
  fltVal = value;
}

COleVariant::COleVariant(double value, VARTYPE vtSrc) {
  VariantInit(this);
  // A date is a double too and differs in its type tag alone.
  vt = vtSrc == VT_DATE ? VT_DATE : VT_R8;
  dblVal = value;
}

COleVariant &COleVariant::operator=(const VARIANT &src) {
  // VariantCopy clears its destination first, which would destroy the source of a self-assignment.
  if (&src != this) VariantCopy(this, &src);
  return *this;
}

COleVariant &COleVariant::operator=(LPCSTR text) {
  // The temporary copies the text before the old value is freed, so the text may point into this
  // variant's own string.
  COleVariant v(text);
  return *this = static_cast<const VARIANT &>(v);
}

COleVariant &COleVariant::operator=(long value) {
  // Frees a string or releases an object held so far; overwriting the tag alone would leak it.
  VariantClear(this);
  vt = VT_I4;
  lVal = value;
  return *this;
}

COleVariant &COleVariant::operator=(double value) {
  VariantClear(this);
  vt = VT_R8;
  dblVal = value;
  return *this;
}

bool COleVariant::operator==(const VARIANT &o) const {
  // Nothing is converted: a VT_I2 of 1 and a VT_I4 of 1 are unequal.
  if (vt != o.vt) return false;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR:
      // Compares by length and bytes, so embedded zeros count. A null string equals an empty one,
      // as SysStringLen gives 0 for both.
      return SysStringLen(bstrVal) == SysStringLen(o.bstrVal) &&
             std::memcmp(bstrVal ? bstrVal : "", o.bstrVal ? o.bstrVal : "",
                         SysStringLen(bstrVal)) == 0;
    case VT_R4:
      return fltVal == o.fltVal;
    case VT_R8:
    case VT_DATE:
      return dblVal == o.dblVal;
    // VARIANT_BOOL is a 16-bit integer in the same storage as iVal.
    case VT_BOOL:
    case VT_I2:
      return iVal == o.iVal;
    case VT_UI1:
      return bVal == o.bVal;
    default:
      // Objects are equal when their pointers are; their contents are not looked at.
      return llVal == o.llVal;
  }
}

BOOL COleVariant::ChangeType(VARTYPE to, LPVARIANT src) {
  // With no source the value is converted in place.
  return SUCCEEDED(VariantChangeType(this, src ? src : this, 0, to)) ? TRUE : FALSE;
}

void COleVariant::Attach(VARIANT &src) {
  VariantClear(this);
  // A bitwise move: the string or reference changes owner without a copy, and src is emptied so
  // that it is not freed twice.
  static_cast<VARIANT &>(*this) = src;
  VariantInit(&src);
}

// The caller now owns the contents and must clear them; this variant is left empty.
VARIANT COleVariant::Detach() {
  VARIANT v = *this;
  VariantInit(this);
  return v;
}

// --- COleDispatchDriver ----------------------------------------------------------------

BOOL COleDispatchDriver::CreateDispatch(REFCLSID clsid) {
  LPDISPATCH d = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                              reinterpret_cast<void **>(&d))) ||
      !d)
    return FALSE;
  // The reference from CoCreateInstance passes to the driver. An object attached before is kept if
  // creation fails, as it is released here and not earlier.
  AttachDispatch(d, TRUE);
  return TRUE;
}

BOOL COleDispatchDriver::CreateDispatch(LPCSTR progId) {
  CLSID clsid;
  return SUCCEEDED(CLSIDFromProgID(progId, &clsid)) && CreateDispatch(clsid);
}

// Takes no reference of its own: with bAutoRelease the driver takes over the caller's, without it
// the caller must keep the object alive.
void COleDispatchDriver::AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease) {
  ReleaseDispatch();
  m_lpDispatch = lpDispatch;
  m_bAutoRelease = bAutoRelease;
}

// The caller takes over whatever reference the driver held and must release it if it was owned.
LPDISPATCH COleDispatchDriver::DetachDispatch() {
  LPDISPATCH d = m_lpDispatch;
  m_lpDispatch = nullptr;
  return d;
}

void COleDispatchDriver::ReleaseDispatch() {
  if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
  m_lpDispatch = nullptr;
}

namespace {

// One argument taken from the list as its VTS_ byte says.
HRESULT takeArg(BYTE type, va_list *list, VARIANT *v) {
  // Works through a pointer so that the position in the list advances for the caller as well.
  va_list &args = *list;
  const VARTYPE vt = AfxVtsType(type);
  VariantInit(v);
  v->vt = vt;
  if (vt & VT_BYREF) {
    // The bare pointer is passed on. VariantClear does not free what it refers to, so the storage
    // stays the caller's.
    v->byref = va_arg(args, void *);
    return S_OK;
  }
  switch (vt) {
    case VT_I2:
      // Variadic arguments shorter than int arrive as int and float arrives as double; reading
      // them as their own type would be undefined.
      v->iVal = static_cast<SHORT>(va_arg(args, int));
      return S_OK;
    case VT_UI1:
      v->bVal = static_cast<BYTE>(va_arg(args, int));
      return S_OK;
    case VT_I4:
      v->lVal = static_cast<LONG>(va_arg(args, long));
      return S_OK;
    case VT_ERROR:
      v->scode = static_cast<SCODE>(va_arg(args, long));
      return S_OK;
    case VT_BOOL:
      v->boolVal = va_arg(args, int) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case VT_R4:
      v->fltVal = static_cast<FLOAT>(va_arg(args, double));
      return S_OK;
    case VT_R8:
    case VT_DATE:
      v->dblVal = va_arg(args, double);
      return S_OK;
    case VT_BSTR: {
      const char *s = va_arg(args, const char *);
      v->bstrVal = SysAllocString(s ? s : "");
      return v->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
      v->punkVal = va_arg(args, IUnknown *);
      // Balances the Release done when InvokeHelperV clears the arguments.
      if (v->punkVal) v->punkVal->AddRef();
      return S_OK;
    case VT_VARIANT: {
      const VARIANT *src = va_arg(args, const VARIANT *);
      // The tag was set to VT_VARIANT above, which no value may carry alone. It goes back to empty
      // before the copy, and a null pointer passes as an empty value.
      VariantInit(v);
      return src ? VariantCopy(v, src) : S_OK;
    }
    default:
      // Leaves something VariantClear can accept, since the arguments are cleared after a failure
      // too.
      v->vt = VT_EMPTY;
      return DISP_E_BADVARTYPE;
  }
}

// The result into the caller's storage; an empty value when absent.
HRESULT storeResult(VARIANT &r, VARTYPE vtRet, void *pvRet) {
  if (vtRet == VT_EMPTY || !pvRet) return S_OK;
  if (vtRet == VT_VARIANT) {
    auto *out = static_cast<VARIANT *>(pvRet);
    // The caller's variant must hold a proper value by now; InvokeHelperV initialises it first.
    VariantClear(out);
    *out = r;
    // The contents have moved to the caller, so r must not free them.
    VariantInit(&r);
    return S_OK;
  }
  VARIANT v;
  VariantInit(&v);
  // A missing object is a null pointer and no error; the other types go through conversion, where
  // an empty value becomes zero or an empty text.
  HRESULT hr =
      r.vt == VT_EMPTY && vtRet == VT_DISPATCH ? S_OK : VariantChangeType(&v, &r, 0, vtRet);
  // The caller's storage must match vtRet: a CString for VT_BSTR, a long for VT_I4, a BOOL (not a
  // VARIANT_BOOL) for VT_BOOL, a double for VT_DATE.
  switch (vtRet) {
    case VT_BSTR:
      *static_cast<CString *>(pvRet) = v.bstrVal ? v.bstrVal : "";
      break;
    case VT_DISPATCH:
      *static_cast<LPDISPATCH *>(pvRet) = SUCCEEDED(hr) ? v.pdispVal : nullptr;
      VariantInit(&v);  // the reference goes to the caller
      break;
    case VT_I2:
      *static_cast<SHORT *>(pvRet) = v.iVal;
      break;
    case VT_I4:
      *static_cast<long *>(pvRet) = v.lVal;
      break;
    case VT_BOOL:
      *static_cast<BOOL *>(pvRet) = v.boolVal ? TRUE : FALSE;
      break;
    case VT_R4:
      *static_cast<float *>(pvRet) = v.fltVal;
      break;
    case VT_R8:
    case VT_DATE:
      *static_cast<double *>(pvRet) = v.dblVal;
      break;
    default:
      hr = DISP_E_BADVARTYPE;
      break;
  }
  VariantClear(&v);
  return hr;
}

}  // namespace

HRESULT COleDispatchDriver::InvokeHelperV(DISPID id, WORD wFlags, VARTYPE vtRet, void *pvRet,
                                          const BYTE *pbParamInfo, va_list argList) {
  // The caller's storage may be raw memory, and storeResult clears it before writing.
  if (vtRet == VT_VARIANT && pvRet) VariantInit(static_cast<VARIANT *>(pvRet));
  VARIANT empty;
  VariantInit(&empty);
  storeResult(empty, vtRet, pvRet);  // the empty result, until there is one
  // Tested after the result was emptied, so the caller has a defined value even without an object.
  if (!m_lpDispatch) return E_POINTER;
  // The parameter list is a zero-terminated string of type bytes, so its length is the argument
  // count.
  const size_t n = pbParamInfo ? std::strlen(reinterpret_cast<const char *>(pbParamInfo)) : 0;
  std::vector<VARIANT> args(n);
  HRESULT hr = S_OK;
  va_list list;
  // A va_list parameter may have decayed to a pointer, so its address would have the wrong type
  // for takeArg; the local copy has the right one.
  va_copy(list, argList);
  for (size_t i = 0; i < n; ++i) {
    // IDispatch expects arguments in reverse: of three, the first goes to args[2].
    VARIANT &v = args[n - 1 - i];  // last first
    // After a failure the rest are made empty without reading the list, so that all of them can be
    // cleared below.
    if (SUCCEEDED(hr))
      hr = takeArg(pbParamInfo[i], &list, &v);
    else
      VariantInit(&v);
  }
  va_end(list);
  DISPID named = DISPID_PROPERTYPUT;
  // A property write must label its value. The label applies to args[0], the last argument in call
  // order, which is the new value.
  const bool put = wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  DISPPARAMS params{n ? args.data() : nullptr, put ? &named : nullptr, static_cast<UINT>(n),
                    put ? 1u : 0u};
  VARIANT result;
  VariantInit(&result);
  if (SUCCEEDED(hr))
    hr = m_lpDispatch->Invoke(id, IID_NULL, 0, wFlags, &params,
                              vtRet == VT_EMPTY ? nullptr : &result, nullptr, nullptr);
  // Frees the strings and references made by takeArg, also when Invoke was skipped or failed.
  for (VARIANT &v : args) VariantClear(&v);
  if (SUCCEEDED(hr)) hr = storeResult(result, vtRet, pvRet);
  VariantClear(&result);
  return hr;
}

HRESULT COleDispatchDriver::InvokeHelper(DISPID id, WORD wFlags, VARTYPE vtRet, void *pvRet,
                                         const BYTE *pbParamInfo, ...) {
  va_list args;
  va_start(args, pbParamInfo);
  HRESULT hr = InvokeHelperV(id, wFlags, vtRet, pvRet, pbParamInfo, args);
  va_end(args);
  return hr;
}

HRESULT COleDispatchDriver::GetProperty(DISPID id, VARTYPE vtProp, void *pvProp) const {
  // InvokeHelper is not const, but it does no more than read the driver's pointer.
  return const_cast<COleDispatchDriver *>(this)->InvokeHelper(id, DISPATCH_PROPERTYGET, vtProp,
                                                              pvProp, nullptr);
}

// --- connections and start-up -------------------------------------------------------------

namespace {

// Returns a connection point with a reference the caller must release, or null if the source has
// no connection points or none for this interface.
IConnectionPoint *pointOf(LPUNKNOWN source, REFIID iid) {
  if (!source) return nullptr;
  IConnectionPointContainer *container = nullptr;
  if (FAILED(source->QueryInterface(IID_IConnectionPointContainer,
                                    reinterpret_cast<void **>(&container))) ||
      !container)
    return nullptr;
  IConnectionPoint *point = nullptr;
  if (FAILED(container->FindConnectionPoint(iid, &point))) point = nullptr;
  // The point carries its own reference, so the container is no longer needed.
  container->Release();
  return point;
}

}  // namespace

BOOL AfxConnectionAdvise(LPUNKNOWN pUnkSrc, REFIID iid, LPUNKNOWN pUnkSink, BOOL bRefCount,
                         DWORD *pdwCookie) {
  if (!pUnkSink || !pdwCookie) return FALSE;
  IConnectionPoint *point = pointOf(pUnkSrc, iid);
  if (!point) return FALSE;
  // The cookie written here is what AfxConnectionUnadvise needs later to end this connection.
  const bool ok = SUCCEEDED(point->Advise(pUnkSink, pdwCookie));
  point->Release();
  // The connection's reference is given back: the sink's owner decides
  // when it goes.
  if (ok && !bRefCount) pUnkSink->Release();
  return ok ? TRUE : FALSE;
}

// bRefCount must be the same as in the matching AfxConnectionAdvise, or the sink's count ends up
// one off.
BOOL AfxConnectionUnadvise(LPUNKNOWN pUnkSrc, REFIID iid, LPUNKNOWN pUnkSink, BOOL bRefCount,
                           DWORD dwCookie) {
  IConnectionPoint *point = pointOf(pUnkSrc, iid);
  if (!point) return FALSE;
  // Unadvising releases the connection's reference, which Advise gave back.
  if (!bRefCount && pUnkSink) pUnkSink->AddRef();
  const bool ok = SUCCEEDED(point->Unadvise(dwCookie));
  // The connection still stands and has released nothing, so the reference added above is taken
  // back.
  if (!ok && !bRefCount && pUnkSink) pUnkSink->Release();
  point->Release();
  return ok ? TRUE : FALSE;
}

// A thread that has already initialised OLE gets S_FALSE, which counts as success.
BOOL AfxOleInit() { return SUCCEEDED(OleInitialize(nullptr)) ? TRUE : FALSE; }
void AfxEnableControlContainer() {}
BOOL AfxOleCanExitApp() { return TRUE; }
