/*
 * Builds strings and VARIANTs on the plain C heap and converts one type to another. A string is a
 * single malloc block handed out past its length prefix, so it has to be freed by the function
 * here that steps back to the block's start. The variant functions layer on each other: a
 * conversion resolves references and takes a deep copy, turns it into a double where a number is
 * needed, fills a local result and replaces the destination last. A failed conversion or copy
 * therefore leaves the destination as it was.
 */
#include "platform/win/com/oleauto.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace {

// A BSTR's bytes follow its 32-bit length; a terminator follows them.
constexpr size_t kLengthBytes = sizeof(uint32_t);
// Low enough that the prefix, the text and the terminator added together cannot wrap a 32-bit
// size.
constexpr UINT kMaxLength = 0x7FFFFFF0u;

// From the text pointer back to the start of the malloc block, the only address free() accepts.
// Valid just for strings made by SysAllocStringLen.
uint32_t *headerOf(BSTR s) { return reinterpret_cast<uint32_t *>(s) - 1; }

// Numbers as doubles: the one path every numeric conversion takes.
bool toNumber(const VARIANT &v, double *out) {
  switch (v.vt) {
    case VT_EMPTY:
      *out = 0;
      return true;
    case VT_I1:
      *out = v.cVal;
      return true;
    case VT_UI1:
      *out = v.bVal;
      return true;
    case VT_I2:
      *out = v.iVal;
      return true;
    case VT_UI2:
      *out = v.uiVal;
      return true;
    case VT_I4:
      *out = v.lVal;
      return true;
    case VT_UI4:
      *out = v.ulVal;
      return true;
    case VT_INT:
      *out = v.intVal;
      return true;
    case VT_UINT:
      *out = v.uintVal;
      return true;
    case VT_I8:
      *out = static_cast<double>(v.llVal);
      return true;
    case VT_UI8:
      *out = static_cast<double>(v.ullVal);
      return true;
    case VT_R4:
      *out = v.fltVal;
      return true;
    case VT_R8:
      *out = v.dblVal;
      return true;
    case VT_DATE:
      *out = v.date;
      return true;
    // Any nonzero boolVal counts as true and gives -1, the value of VARIANT_TRUE, so true
    // converted to VT_I4 is -1 and not 1.
    case VT_BOOL:
      *out = v.boolVal ? -1 : 0;
      return true;
    case VT_BSTR: {
      if (!v.bstrVal) return false;
      // strtod sets errno on a range error but never clears it, so an old ERANGE would otherwise
      // reject a good number.
      errno = 0;
      char *end = nullptr;
      const double d = std::strtod(v.bstrVal, &end);
      // An unmoved end means no number was found, as for an empty string.
      if (end == v.bstrVal || errno == ERANGE) return false;
      while (*end == ' ') ++end;
      // Only spaces may follow the number: "12  " gives 12, "12x" fails.
      if (*end) return false;
      *out = d;
      return true;
    }
    default:
      return false;
  }
}

// An integer type's value from a double, rounded half to even as
// automation does; false when out of range.
template <typename T>
bool integral(double d, T *out) {
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range test follows the rounding,
  // so 255.5 becomes 256 and does not fit a BYTE, while 254.5 becomes 254 and does.
  const double r = std::nearbyint(d);
  if (!std::isfinite(r) || r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max()))
    return false;
  *out = static_cast<T>(r);
  return true;
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3. From 1e15 up the exponent
// form appears, as in "1e+15".
std::string textOf(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR *text, UINT length) {
  if (length > kMaxLength) return nullptr;
  auto *block = static_cast<uint8_t *>(std::malloc(kLengthBytes + length + 1));
  if (!block) return nullptr;
  const uint32_t n = length;
  std::memcpy(block, &n, kLengthBytes);
  BSTR s = reinterpret_cast<BSTR>(block + kLengthBytes);
  // Null text is allowed and gives a zeroed buffer of the asked length for the caller to fill.
  if (text)
    std::memcpy(s, text, length);
  else
    std::memset(s, 0, length);
  s[length] = '\0';
  return s;
}

BSTR SysAllocString(const OLECHAR *text) {
  return text ? SysAllocStringLen(text, static_cast<UINT>(std::strlen(text))) : nullptr;
}

BSTR SysAllocStringByteLen(LPCSTR text, UINT length) { return SysAllocStringLen(text, length); }

void SysFreeString(BSTR s) {
  if (s) std::free(headerOf(s));
}

UINT SysStringLen(BSTR s) { return s ? *headerOf(s) : 0; }
UINT SysStringByteLen(BSTR s) { return SysStringLen(s); }

INT SysReAllocString(BSTR *s, const OLECHAR *text) {
  if (!s) return FALSE;
  // The new string is made before the old one is freed, so text may point into *s and a failed
  // allocation keeps the old string. Null text succeeds and leaves *s null.
  BSTR n = SysAllocString(text);
  if (text && !n) return FALSE;
  SysFreeString(*s);
  *s = n;
  return TRUE;
}

void VariantInit(VARIANTARG *v) {
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG *v) {
  if (!v) return E_INVALIDARG;
  if (!(v->vt & VT_BYREF)) {
    switch (v->vt) {
      case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
      case VT_DISPATCH:
      case VT_UNKNOWN:
        // Both interface types share the union's pointer slot, and IDispatch derives from
        // IUnknown, so one Release serves for either.
        if (v->punkVal) v->punkVal->Release();
        break;
      default:
        break;
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG *dest, const VARIANTARG *src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  VARIANT copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt == VT_BSTR && src->bstrVal) {
      // The stored length is used rather than strlen, so zero bytes inside the string survive the
      // copy.
      copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
      // Taken before dest is cleared: if dest holds the last reference to the same object,
      // clearing first would destroy it.
      src->punkVal->AddRef();
    }
  }
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT *dest, const VARIANTARG *src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  if (!src->byref) return E_INVALIDARG;
  VARIANT v;
  VariantInit(&v);
  const VARTYPE t = src->vt & ~VT_BYREF;
  // The inner variant may itself be by reference; the recursion resolves that too.
  if (t == VT_VARIANT) return VariantCopyInd(dest, src->pvarVal);
  v.vt = t;
  // Types of the same size share a read, since the union keeps their bits whatever the member's
  // sign or name.
  switch (t) {
    case VT_I1:
    case VT_UI1:
      v.bVal = *src->pbVal;
      break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      v.iVal = *src->piVal;
      break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      v.lVal = *src->plVal;
      break;
    case VT_R4:
      v.fltVal = *src->pfltVal;
      break;
    case VT_R8:
    case VT_DATE:
      v.dblVal = *src->pdblVal;
      break;
    case VT_I8:
    case VT_UI8:
      v.llVal = *static_cast<LONGLONG *>(src->byref);
      break;
    case VT_BSTR:
      v.bstrVal = *src->pbstrVal;
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      v.punkVal = *src->ppunkVal;
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  // v only borrows the string or interface it read, so it is never cleared; VariantCopy gives dest
  // its own.
  return VariantCopy(dest, &v);
}

HRESULT VariantChangeType(VARIANTARG *dest, const VARIANTARG *src, USHORT, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT in;
  VariantInit(&in);
  HRESULT hr = VariantCopyInd(&in, src);
  if (FAILED(hr)) return hr;
  VARIANT out;
  VariantInit(&out);
  out.vt = vt;
  double d = 0;
  hr = S_OK;
  if (in.vt == vt) {
    out = in;
    // The content has moved to out; emptying in keeps the VariantClear below from freeing it a
    // second time.
    VariantInit(&in);
  } else if (vt == VT_BSTR) {
    std::string text;
    if (in.vt == VT_EMPTY)
      text.clear();
    else if (in.vt == VT_BOOL)
      text = in.boolVal ? "True" : "False";
    else if (toNumber(in, &d))
      text = textOf(d);
    else
      hr = DISP_E_TYPEMISMATCH;
    if (SUCCEEDED(hr) && !(out.bstrVal = SysAllocString(text.c_str()))) hr = E_OUTOFMEMORY;
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    if ((in.vt == VT_DISPATCH || in.vt == VT_UNKNOWN) && in.punkVal) {
      // The reference gained here belongs to out. The one held by in is released below, whether or
      // not the query succeeds.
      hr = in.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                      reinterpret_cast<void **>(&out.punkVal));
    } else if (in.vt == VT_DISPATCH || in.vt == VT_UNKNOWN || in.vt == VT_EMPTY) {
      out.punkVal = nullptr;
    } else {
      hr = DISP_E_TYPEMISMATCH;
    }
  } else if (vt == VT_EMPTY) {
  } else if (!toNumber(in, &d)) {
    hr = DISP_E_TYPEMISMATCH;
  } else {
    bool ok = true;
    switch (vt) {
      case VT_I1:
        ok = integral(d, &out.cVal);
        break;
      case VT_UI1:
        ok = integral(d, &out.bVal);
        break;
      case VT_I2:
        ok = integral(d, &out.iVal);
        break;
      case VT_UI2:
        ok = integral(d, &out.uiVal);
        break;
      case VT_I4:
      case VT_ERROR:
        ok = integral(d, &out.lVal);
        break;
      case VT_UI4:
        ok = integral(d, &out.ulVal);
        break;
      case VT_INT:
        ok = integral(d, &out.intVal);
        break;
      case VT_UINT:
        ok = integral(d, &out.uintVal);
        break;
      case VT_I8:
        ok = integral(d, &out.llVal);
        break;
      case VT_UI8:
        ok = integral(d, &out.ullVal);
        break;
      case VT_R4:
        // NaN fails this comparison as infinity does, so both end as an overflow.
        ok = std::fabs(d) <= std::numeric_limits<float>::max();
        out.fltVal = static_cast<float>(d);
        break;
      case VT_R8:
        out.dblVal = d;
        break;
      case VT_DATE:
        out.date = d;
        break;
      case VT_BOOL:
        out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      default:
        hr = DISP_E_BADVARTYPE;
        break;
    }
    if (!ok) hr = DISP_E_OVERFLOW;
  }
  VariantClear(&in);
  if (FAILED(hr)) return hr;
  // dest is cleared only now that the result is complete, and in was a separate copy, which is
  // what lets dest be src.
  VariantClear(dest);
  *dest = out;
  return S_OK;
}
