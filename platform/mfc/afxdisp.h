// Automation in the class library: dispatch maps and interface maps on
// command targets, COleVariant, COleDispatchDriver, connection advising,
// and OLE start-up.
//
// A dispatch map lists a class's methods and properties between
// BEGIN_DISPATCH_MAP(class, base) and END_DISPATCH_MAP(); each entry's thunk
// calls the member with its usual signature, its arguments converted to the
// types its VTS_ string names. An interface map answers further IIDs (an
// event interface a sink implements) with the object's IDispatch.
//
// Date and time values as days: COleDateTime counts days (with the time of
// day as the fraction) from midnight, 30 December 1899; COleDateTimeSpan is
// a length of time in days. Before day 0 the whole days count down while
// the fraction still counts forward in the day (-1.25 is 29 December 1899,
// 06:00). Years 100 to 9999 are valid; anything else makes the value
// invalid, and an invalid value formats as an empty text.
#pragma once

#include <cstdarg>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/mfc/afxstr.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/com/ocidl.h"
#include "platform/win/com/oleauto.h"
#include "platform/win/types.h"

// --- dates and times ------------------------------------------------------------------


class COleDateTimeSpan;

class COleDateTime {
 public:
  enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

  DATE m_dt = 0;
  DateTimeStatus m_status = valid;

  COleDateTime() = default;
  COleDateTime(DATE dt);  // invalid when out of range
  COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
  }
  static COleDateTime GetCurrentTime();

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }
  // 0 when the value is valid; an impossible date or time leaves it invalid.
  int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
  int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
  int SetTime(int nHour, int nMin, int nSec) {
    return SetDateTime(1899, 12, 30, nHour, nMin, nSec);
  }

  // The parts, the time rounded to the nearest second; -1 when invalid.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  int GetDayOfYear() const;  // 1 = 1 January

  operator DATE() const { return m_dt; }
  COleDateTime &operator=(DATE dt);
  bool operator==(const COleDateTime &o) const;
  bool operator!=(const COleDateTime &o) const { return !(*this == o); }
  bool operator<(const COleDateTime &o) const;
  bool operator>(const COleDateTime &o) const { return o < *this; }
  bool operator<=(const COleDateTime &o) const { return !(o < *this); }
  bool operator>=(const COleDateTime &o) const { return !(*this < o); }
  COleDateTime operator+(const COleDateTimeSpan &span) const;
  COleDateTime operator-(const COleDateTimeSpan &span) const;
  COleDateTime &operator+=(const COleDateTimeSpan &span) { return *this = *this + span; }
  COleDateTime &operator-=(const COleDateTimeSpan &span) { return *this = *this - span; }
  COleDateTimeSpan operator-(const COleDateTime &o) const;

  // strftime codes ("%d.%m.%Y %H:%M:%S"); the default is "%x %X" in the C
  // locale. Empty when invalid or null.
  CString Format(LPCTSTR lpszFormat = nullptr) const;
  // "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]", "DD.MM.YYYY[ HH:MM[:SS]]" or
  // "HH:MM[:SS]" (blanks around allowed); FALSE and invalid for anything else.
  BOOL ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags = 0, DWORD lcid = 0);

 private:
  // Days since 30 December 1899 and seconds into the day; false when invalid.
  bool split(long long *days, int *seconds) const;
};

class COleDateTimeSpan {
 public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  double m_span = 0;
  DateTimeSpanStatus m_status = valid;

  COleDateTimeSpan() = default;
  COleDateTimeSpan(double dblSpanSrc) : m_span(dblSpanSrc) {}
  COleDateTimeSpan(long lDays, int nHours, int nMins, int nSecs) {
    SetDateTimeSpan(lDays, nHours, nMins, nSecs);
  }
  void SetDateTimeSpan(long lDays, int nHours, int nMins, int nSecs);
  DateTimeSpanStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeSpanStatus status) { m_status = status; }

  double GetTotalDays() const { return m_span; }
  double GetTotalHours() const { return m_span * 24; }
  double GetTotalMinutes() const { return m_span * 24 * 60; }
  double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
  // The parts of the span rounded to the nearest second (signed like it).
  long GetDays() const;
  long GetHours() const;
  long GetMinutes() const;
  long GetSeconds() const;

  operator double() const { return m_span; }
  COleDateTimeSpan operator+(const COleDateTimeSpan &o) const;
  COleDateTimeSpan operator-(const COleDateTimeSpan &o) const;
  COleDateTimeSpan operator-() const;
  bool operator==(const COleDateTimeSpan &o) const { return m_span == o.m_span; }
  bool operator<(const COleDateTimeSpan &o) const { return m_span < o.m_span; }
  // "%D" days, "%H" hours, "%M" minutes, "%S" seconds (two digits but days),
  // "%%" a percent sign.
  CString Format(LPCTSTR lpszFormat) const;

 private:
  long long totalSeconds() const;
};

// Parameter types of dispatch entries and InvokeHelper: one byte each; the
// 0x40 bit asks for the value by reference.
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_DATE "\x07"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_SCODE "\x0A"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UNKNOWN "\x0D"
#define VTS_UI1 "\x11"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PR4 "\x44"
#define VTS_PR8 "\x45"
#define VTS_PDATE "\x47"
#define VTS_PBSTR "\x48"
#define VTS_PDISPATCH "\x49"
#define VTS_PBOOL "\x4B"
#define VTS_PVARIANT "\x4C"
#define VTS_PUNKNOWN "\x4D"
constexpr BYTE kVtsByRef = 0x40;
inline VARTYPE AfxVtsType(BYTE b) {
  return (b & kVtsByRef) ? static_cast<VARTYPE>(VT_BYREF | (b & ~kVtsByRef)) : b;
}

class CString;

// --- dispatch maps ----------------------------------------------------------------

// Calls one member: arguments from `params` (last first), converted to the
// types of `vts`; the result as `vtResult`.
typedef HRESULT (*AFX_DISPTHUNK)(CCmdTarget *target, const BYTE *vts, VARTYPE vtResult,
                                 DISPPARAMS *params, VARIANT *result, UINT *argError);

enum AfxDispKind : UINT { AfxDisp_End = 0, AfxDisp_Function, AfxDisp_Property };

struct AFX_DISPMAP_ENTRY {
  LPCSTR lpszName;
  DISPID lDispID;        // DISPID_UNKNOWN: numbered by position in its map
  VARTYPE vt;            // a function's result, a property's type
  const BYTE *pbParams;  // a function's parameters
  AFX_DISPTHUNK pfn;     // the function, or the property's get
  AFX_DISPTHUNK pfnSet;  // the property's set
  UINT nKind;
};

struct AFX_DISPMAP {
  const AFX_DISPMAP *(*pfnGetBaseMap)();
  const AFX_DISPMAP_ENTRY *lpEntries;
};

// Converting between VARIANTs and member argument and result types.
namespace afxdisp {

// One argument converted for a parameter of type T (the VT it should have
// is `vt`); holds what the conversion made while the call runs.
template <typename T, typename = void>
struct Arg;

HRESULT Coerce(const VARIANT &in, VARTYPE vt, VARIANT *out);

template <typename T>
struct Arg<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
  VARIANT v;
  Arg() { VariantInit(&v); }
  ~Arg() { VariantClear(&v); }
  HRESULT set(const VARIANT &in, VARTYPE vt) { return Coerce(in, vt, &v); }
  T get() const {
    switch (v.vt) {
      case VT_BOOL:
        return static_cast<T>(v.boolVal ? TRUE : FALSE);
      case VT_I2:
        return static_cast<T>(v.iVal);
      case VT_UI1:
        return static_cast<T>(v.bVal);
      case VT_R4:
        return static_cast<T>(v.fltVal);
      case VT_R8:
      case VT_DATE:
        return static_cast<T>(v.dblVal);
      default:
        return static_cast<T>(v.lVal);
    }
  }
};

template <>
struct Arg<LPCSTR> {
  VARIANT v;
  Arg() { VariantInit(&v); }
  ~Arg() { VariantClear(&v); }
  HRESULT set(const VARIANT &in, VARTYPE vt) { return Coerce(in, vt, &v); }
  LPCSTR get() const { return v.bstrVal ? v.bstrVal : ""; }
};

template <typename I>
struct Arg<I *, std::enable_if_t<std::is_base_of_v<IUnknown, I>>> {
  VARIANT v;
  Arg() { VariantInit(&v); }
  ~Arg() { VariantClear(&v); }
  HRESULT set(const VARIANT &in, VARTYPE vt) { return Coerce(in, vt, &v); }
  I *get() const { return static_cast<I *>(v.punkVal); }
};

template <>
struct Arg<const VARIANT &> {
  VARIANT v;
  Arg() { VariantInit(&v); }
  ~Arg() { VariantClear(&v); }
  HRESULT set(const VARIANT &in, VARTYPE) { return VariantCopyInd(&v, &in); }
  const VARIANT &get() const { return v; }
};

// By reference: the caller's own storage, of exactly the asked type.
template <typename T>
struct Arg<T *, std::enable_if_t<!std::is_base_of_v<IUnknown, T>>> {
  T *p = nullptr;
  HRESULT set(const VARIANT &in, VARTYPE vt) {
    if (vt == (VT_BYREF | VT_VARIANT) && in.vt != (VT_BYREF | VT_VARIANT)) {
      p = reinterpret_cast<T *>(const_cast<VARIANT *>(&in));
      return S_OK;
    }
    if (in.vt != vt || !in.byref) return DISP_E_TYPEMISMATCH;
    p = static_cast<T *>(in.byref);
    return S_OK;
  }
  T *get() const { return p; }
};

// A member's result into the variant as `vt` asks.
HRESULT PutResult(VARIANT *out, VARTYPE vt, double value);
HRESULT PutResult(VARIANT *out, VARTYPE vt, LPCSTR value);
HRESULT PutResult(VARIANT *out, VARTYPE vt, IUnknown *value);  // the reference is handed over
HRESULT PutResult(VARIANT *out, VARTYPE vt, const VARIANT &value);
HRESULT PutResult(VARIANT *out, VARTYPE vt, const CString &value);

template <typename R>
HRESULT Put(VARIANT *out, VARTYPE vt, R &&r) {
  using D = std::decay_t<R>;
  if constexpr (std::is_arithmetic_v<D>)
    return PutResult(out, vt, static_cast<double>(r));
  else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<IUnknown, std::remove_pointer_t<D>>)
    return PutResult(out, vt, static_cast<IUnknown *>(r));
  else
    return PutResult(out, vt, r);
}

template <typename C, typename R, typename... A, size_t... I>
HRESULT CallWith(R (C::*pmf)(A...), CCmdTarget *target, const BYTE *vts, VARTYPE vtResult,
                 DISPPARAMS *params, VARIANT *result, UINT *argError, std::index_sequence<I...>) {
  constexpr UINT n = sizeof...(A);
  if (params->cArgs != n) return DISP_E_BADPARAMCOUNT;
  if (n && (!vts || std::strlen(reinterpret_cast<const char *>(vts)) < n)) return DISP_E_BADVARTYPE;
  std::tuple<Arg<A>...> args;
  HRESULT hr = S_OK;
  // Argument i is rgvarg[n - 1 - i].
  auto one = [&](auto &arg, UINT i) {
    if (FAILED(hr)) return;
    hr = arg.set(params->rgvarg[n - 1 - i], AfxVtsType(vts[i]));
    if (FAILED(hr) && argError) *argError = n - 1 - i;
  };
  (one(std::get<I>(args), static_cast<UINT>(I)), ...);
  (void)one;  // no parameters
  if (FAILED(hr)) return hr;
  C *self = static_cast<C *>(target);
  if constexpr (std::is_void_v<R>) {
    (self->*pmf)(std::get<I>(args).get()...);
    return S_OK;
  } else {
    R r = (self->*pmf)(std::get<I>(args).get()...);
    return result && vtResult != VT_EMPTY ? Put(result, vtResult, r) : S_OK;
  }
}

template <auto pmf>
struct Thunk;
template <typename C, typename R, typename... A, R (C::*pmf)(A...)>
struct Thunk<pmf> {
  static HRESULT call(CCmdTarget *target, const BYTE *vts, VARTYPE vtResult, DISPPARAMS *params,
                      VARIANT *result, UINT *argError) {
    return CallWith(pmf, target, vts, vtResult, params, result, argError,
                    std::index_sequence_for<A...>{});
  }
};

}  // namespace afxdisp

#define DECLARE_DISPATCH_MAP()                    \
 protected:                                       \
  static const AFX_DISPMAP *GetThisDispatchMap(); \
  const AFX_DISPMAP *GetDispatchMap() const override;

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                        \
  const AFX_DISPMAP *theClass::GetDispatchMap() const { return GetThisDispatchMap(); } \
  const AFX_DISPMAP *theClass::GetThisDispatchMap() {                                  \
    typedef theClass ThisClass;                                                        \
    typedef baseClass TheBaseClass;                                                    \
    static const AFX_DISPMAP_ENTRY _dispatchEntries[] = {
#define DISP_FUNCTION_ID(theClass, szExternalName, dispid, pfnMember, vtRetVal, vtsParams) \
  {szExternalName,                                                                         \
   dispid,                                                                                 \
   vtRetVal,                                                                               \
   reinterpret_cast<const BYTE *>(vtsParams),                                              \
   &afxdisp::Thunk<&ThisClass::pfnMember>::call,                                           \
   nullptr,                                                                                \
   AfxDisp_Function},
#define DISP_FUNCTION(theClass, szExternalName, pfnMember, vtRetVal, vtsParams) \
  DISP_FUNCTION_ID(theClass, szExternalName, DISPID_UNKNOWN, pfnMember, vtRetVal, vtsParams)
#define DISP_PROPERTY_EX_ID(theClass, szExternalName, dispid, pfnGet, pfnSet, vtPropType) \
  {szExternalName,                                                                        \
   dispid,                                                                                \
   vtPropType,                                                                            \
   nullptr,                                                                               \
   &afxdisp::Thunk<&ThisClass::pfnGet>::call,                                             \
   &afxdisp::Thunk<&ThisClass::pfnSet>::call,                                             \
   AfxDisp_Property},
#define DISP_PROPERTY_EX(theClass, szExternalName, pfnGet, pfnSet, vtPropType) \
  DISP_PROPERTY_EX_ID(theClass, szExternalName, DISPID_UNKNOWN, pfnGet, pfnSet, vtPropType)
#define END_DISPATCH_MAP()                                                   \
  { nullptr, 0, VT_EMPTY, nullptr, nullptr, nullptr, AfxDisp_End }           \
  }                                                                          \
  ;                                                                          \
  static const AFX_DISPMAP dispatchMap = {&TheBaseClass::GetThisDispatchMap, \
                                          &_dispatchEntries[0]};             \
  return &dispatchMap;                                                       \
  }

// --- interface maps ------------------------------------------------------------------

// What an interface map entry answers with: the object's IDispatch.
enum AfxInterfacePart : UINT { AfxInterfacePart_End = 0, AfxInterfacePart_Dispatch };

struct AFX_INTERFACEMAP_ENTRY {
  const IID *piid;
  UINT nPart;
};
struct AFX_INTERFACEMAP {
  const AFX_INTERFACEMAP *(*pfnGetBaseMap)();
  const AFX_INTERFACEMAP_ENTRY *pEntry;
};

#define DECLARE_INTERFACE_MAP()                         \
 protected:                                             \
  static const AFX_INTERFACEMAP *GetThisInterfaceMap(); \
  const AFX_INTERFACEMAP *GetInterfaceMap() const override;

#define BEGIN_INTERFACE_MAP(theClass, baseClass)                                              \
  const AFX_INTERFACEMAP *theClass::GetInterfaceMap() const { return GetThisInterfaceMap(); } \
  const AFX_INTERFACEMAP *theClass::GetThisInterfaceMap() {                                   \
    typedef baseClass TheBaseClass;                                                           \
    static const AFX_INTERFACEMAP_ENTRY _interfaceEntries[] = {
// Only the object's IDispatch can answer (localClass Dispatch).
#define INTERFACE_PART(theClass, iid, localClass) {&(iid), AfxInterfacePart_##localClass},
#define END_INTERFACE_MAP()                                                         \
  { nullptr, AfxInterfacePart_End }                                                 \
  }                                                                                 \
  ;                                                                                 \
  static const AFX_INTERFACEMAP interfaceMap = {&TheBaseClass::GetThisInterfaceMap, \
                                                &_interfaceEntries[0]};             \
  return &interfaceMap;                                                             \
  }

// --- COleVariant ---------------------------------------------------------------------

class COleVariant : public tagVARIANT {
 public:
  COleVariant() { VariantInit(this); }
  COleVariant(const VARIANT &src) {
    VariantInit(this);
    VariantCopy(this, &src);
  }
  COleVariant(const COleVariant &src) : COleVariant(static_cast<const VARIANT &>(src)) {}
  COleVariant(LPCVARIANT src) : COleVariant(*src) {}
  // A BSTR of the text (vtSrc VT_BSTR; null text: an empty variant).
  COleVariant(LPCSTR text, VARTYPE vtSrc = VT_BSTR);
  COleVariant(const CString &text);
  // VT_I4 or VT_BOOL (any other value of vtSrc: VT_I4), VT_ERROR.
  COleVariant(long value, VARTYPE vtSrc = VT_I4);
  COleVariant(short value, VARTYPE vtSrc = VT_I2);
  COleVariant(BYTE value);
  COleVariant(float value);
  // VT_R8 or VT_DATE.
  COleVariant(double value, VARTYPE vtSrc = VT_R8);
  ~COleVariant() { VariantClear(this); }

  COleVariant &operator=(const VARIANT &src);
  COleVariant &operator=(const COleVariant &src) {
    return *this = static_cast<const VARIANT &>(src);
  }
  COleVariant &operator=(LPCSTR text);
  COleVariant &operator=(long value);
  COleVariant &operator=(double value);
  bool operator==(const VARIANT &other) const;
  // Two of the class compare as one form, not as two equally good reversed ones.
  bool operator==(const COleVariant &other) const {
    return *this == static_cast<const VARIANT &>(other);
  }

  void Clear() { VariantClear(this); }
  // In place, or from `src`; FALSE when the value does not convert.
  BOOL ChangeType(VARTYPE vt, LPVARIANT src = nullptr);
  void Attach(VARIANT &src);
  VARIANT Detach();
  operator LPVARIANT() { return this; }
  operator LPCVARIANT() const { return this; }
};

// --- COleDispatchDriver ----------------------------------------------------------------

// A client's hold on a dispatch interface. Calls never throw: a failing
// call answers its HRESULT and leaves the result empty (a null dispatch, a
// zero, an empty string or variant).
class COleDispatchDriver {
 public:
  COleDispatchDriver() = default;
  explicit COleDispatchDriver(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE)
      : m_lpDispatch(lpDispatch), m_bAutoRelease(bAutoRelease) {}
  ~COleDispatchDriver() { ReleaseDispatch(); }
  COleDispatchDriver(const COleDispatchDriver &) = delete;
  COleDispatchDriver &operator=(const COleDispatchDriver &) = delete;

  // A new object of a registered class (any context), its IDispatch held.
  BOOL CreateDispatch(REFCLSID clsid);
  BOOL CreateDispatch(LPCSTR progId);
  void AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE);
  LPDISPATCH DetachDispatch();
  // Releases when auto-release is on; forgets it either way.
  void ReleaseDispatch();

  // Invokes `id` with the arguments after pbParamInfo, one per VTS_ byte:
  // VT_I2, VT_I4, VT_BOOL, VT_UI1 and VT_SCODE as int/long, VT_R4, VT_R8 and
  // VT_DATE as double, VT_BSTR as LPCSTR, VT_DISPATCH and VT_UNKNOWN as
  // pointers, VT_VARIANT as const VARIANT*, by-reference types as pointers.
  // The result goes to pvRet as vtRet asks: VT_BSTR a CString, VT_DISPATCH
  // an LPDISPATCH (a reference the caller releases), VT_VARIANT a VARIANT
  // (cleared first), VT_I2 short, VT_I4 long, VT_BOOL BOOL, VT_R8 and
  // VT_DATE double, VT_EMPTY nothing.
  HRESULT InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void *pvRet,
                       const BYTE *pbParamInfo, ...);
  HRESULT GetProperty(DISPID dwDispID, VARTYPE vtProp, void *pvProp) const;
  // The value as InvokeHelper takes a parameter of type vtProp. A template,
  // not C varargs: va_start after a parameter that is promoted (VARTYPE is)
  // is undefined.
  template <typename T>
  HRESULT SetProperty(DISPID dwDispID, VARTYPE vtProp, T value) {
    const BYTE info[2] = {static_cast<BYTE>(vtProp), 0};
    return InvokeHelper(dwDispID,
                        vtProp == VT_DISPATCH ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                        VT_EMPTY, nullptr, info, value);
  }

  LPDISPATCH m_lpDispatch = nullptr;
  BOOL m_bAutoRelease = TRUE;

 private:
  HRESULT InvokeHelperV(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void *pvRet,
                        const BYTE *pbParamInfo, va_list argList);
};

// --- connections and start-up -------------------------------------------------------------

// Advises `pUnkSink` on the source's connection point for `iid`. Without
// bRefCount the connection holds no reference on the sink (so a sink may
// own what it listens to).
BOOL AfxConnectionAdvise(LPUNKNOWN pUnkSrc, REFIID iid, LPUNKNOWN pUnkSink, BOOL bRefCount,
                         DWORD *pdwCookie);
BOOL AfxConnectionUnadvise(LPUNKNOWN pUnkSrc, REFIID iid, LPUNKNOWN pUnkSink, BOOL bRefCount,
                           DWORD dwCookie);

// Initialises OLE for the thread; TRUE on success.
BOOL AfxOleInit();
// Containment of controls: nothing to set up here.
void AfxEnableControlContainer();
// TRUE: no object of this program keeps it running.
BOOL AfxOleCanExitApp();
