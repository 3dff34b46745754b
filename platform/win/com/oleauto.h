// Automation: strings (BSTR, UTF-8 with a length before them), VARIANTs
// and their conversions, and IDispatch.
#pragma once

#include "platform/win/com/objbase.h"

typedef OLECHAR *BSTR;
typedef BSTR *LPBSTR;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef DWORD LCID;
typedef USHORT VARTYPE;
typedef SHORT VARIANT_BOOL;
typedef double DATE;  // days since 30 December 1899, the time as the fraction
typedef LONG SCODE;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// A BSTR of the text's bytes up to its terminator (null in, null out);
// SysAllocStringLen takes exactly `length` bytes.
BSTR SysAllocString(const OLECHAR *text);
BSTR SysAllocStringLen(const OLECHAR *text, UINT length);
BSTR SysAllocStringByteLen(LPCSTR text, UINT length);
void SysFreeString(BSTR s);
// Bytes of a BSTR (the same for both: one byte a unit); 0 for null.
UINT SysStringLen(BSTR s);
UINT SysStringByteLen(BSTR s);
INT SysReAllocString(BSTR *s, const OLECHAR *text);

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;

typedef struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1, wReserved2, wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown *punkVal;
    IDispatch *pdispVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    BYTE *pbVal;
    SHORT *piVal;
    LONG *plVal;
    FLOAT *pfltVal;
    double *pdblVal;
    VARIANT_BOOL *pboolVal;
    DATE *pdate;
    BSTR *pbstrVal;
    IUnknown **ppunkVal;
    IDispatch **ppdispVal;
    struct tagVARIANT *pvarVal;
    INT *pintVal;
    void *byref;
  };
} VARIANT, VARIANTARG, *LPVARIANT, *LPVARIANTARG;
typedef const VARIANT *LPCVARIANT;

void VariantInit(VARIANTARG *v);
// Frees what the variant owns (a string, a reference; nothing by
// reference) and leaves it empty.
HRESULT VariantClear(VARIANTARG *v);
// A deep copy: strings duplicated, references added.
HRESULT VariantCopy(VARIANTARG *dest, const VARIANTARG *src);
// By reference in, the value referred to out.
HRESULT VariantCopyInd(VARIANT *dest, const VARIANTARG *src);
// Converts between the numbers, BOOL, DATE and BSTR (texts in the C
// locale's form), and from a dispatch or unknown reference to the other;
// DISP_E_TYPEMISMATCH otherwise, DISP_E_OVERFLOW when out of range. dest may
// be src.
HRESULT VariantChangeType(VARIANTARG *dest, const VARIANTARG *src, USHORT flags, VARTYPE vt);

#define DISPATCH_METHOD 0x1u
#define DISPATCH_PROPERTYGET 0x2u
#define DISPATCH_PROPERTYPUT 0x4u
#define DISPATCH_PROPERTYPUTREF 0x8u

#define DISPID_UNKNOWN ((DISPID)-1)
#define DISPID_VALUE ((DISPID)0)
#define DISPID_PROPERTYPUT ((DISPID)-3)

#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001u)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003u)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004u)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005u)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006u)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007u)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008u)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009u)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000Au)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000Eu)

typedef struct tagDISPPARAMS {
  VARIANTARG *rgvarg;  // the arguments, last first
  DISPID *rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void *pvReserved;
  HRESULT (*pfnDeferredFillIn)(struct tagEXCEPINFO *);
  SCODE scode;
} EXCEPINFO;

struct ITypeInfo;  // no type libraries here: GetTypeInfo answers E_NOTIMPL

extern const IID IID_IDispatch;
extern const IID IID_NULL;

struct IDispatch : IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT *count) = 0;
  STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo **info) = 0;
  STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) = 0;
  STDMETHOD(Invoke)
  (DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
   EXCEPINFO *exception, UINT *argError) = 0;

 protected:
  ~IDispatch() = default;
};
typedef IDispatch *LPDISPATCH;
