/*
 * Keeps one address in a reference-counted COM object and opens it through ShellExecuteA. A class
 * factory is registered during static initialisation, so creating the object by its class id ends
 * in the factory's CreateInstance. SetURL must succeed before GetURL or InvokeCommand has anything
 * to work with, and a later SetURL that fails keeps the earlier address. The factory is a single
 * static object, while shortcuts are allocated one by one and delete themselves on their last
 * Release.
 */
#include "platform/win/shell/intshcut.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/win/kernel/asciitext.h"
#include "platform/win/shell/shellapi.h"
#include "platform/win/shell/shellpath.h"

const CLSID CLSID_InternetShortcut = {
    0xFBF23B40, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
const IID IID_IUniformResourceLocatorA = {
    0xFBF23B80, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};

namespace {

constexpr char kDefaultProtocol[] = "http://";
constexpr char kFtpHost[] = "ftp.";
constexpr char kFtpProtocol[] = "ftp://";
constexpr char kOpen[] = "open";

class InternetShortcut final : public IUniformResourceLocatorA {
 public:
  STDMETHOD(QueryInterface)(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IUniformResourceLocatorA) {
      *out = static_cast<IUniformResourceLocatorA *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    // The count is kept in a local because the object, refs_ included, is gone after the delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  STDMETHOD(SetURL)(LPCSTR url, DWORD flags) override {
    if (!url || !*url) return E_INVALIDARG;
    if (!shell::urlScheme(url).empty()) {
      url_ = url;
      return S_OK;
    }
    if (flags & IURL_SETURL_FL_GUESS_PROTOCOL)
      url_ = std::string(strncasecmp(url, kFtpHost, sizeof kFtpHost - 1) == 0 ? kFtpProtocol
                                                                              : kDefaultProtocol) +
             url;
    else if (flags & IURL_SETURL_FL_USE_DEFAULT_PROTOCOL)
      url_ = std::string(kDefaultProtocol) + url;
    else
      return URL_E_INVALID_SYNTAX;
    return S_OK;
  }

  STDMETHOD(GetURL)(LPSTR *url) override {
    if (!url) return E_POINTER;
    *url = nullptr;
    if (url_.empty()) return S_FALSE;
    *url = static_cast<LPSTR>(CoTaskMemAlloc(url_.size() + 1));
    if (!*url) return E_OUTOFMEMORY;
    std::memcpy(*url, url_.c_str(), url_.size() + 1);
    return S_OK;
  }

  STDMETHOD(InvokeCommand)(PURLINVOKECOMMANDINFOA info) override {
    if (!info || info->dwcbSize < sizeof(URLINVOKECOMMANDINFOA)) return E_INVALIDARG;
    const bool defaultVerb = info->dwFlags & IURL_INVOKECOMMAND_FL_USE_DEFAULT_VERB;
    // The verb is looked at only without the default-verb flag, so pcszVerb may be null when that
    // flag is set.
    if (!defaultVerb && (!info->pcszVerb || !ascii::equalNoCase(info->pcszVerb, kOpen)))
      return E_INVALIDARG;
    if (url_.empty()) return URL_E_INVALID_SYNTAX;
    const auto r = reinterpret_cast<intptr_t>(
        ShellExecuteA(info->hwndParent, kOpen, url_.c_str(), nullptr, nullptr, 1));
    // ShellExecute reports success by a value above 32; the rest are error codes.
    return r > 32 ? S_OK : URL_E_UNREGISTERED_PROTOCOL;
  }

 private:
  ~InternetShortcut() = default;
  // Starts at one, the reference held by the creator.
  std::atomic<ULONG> refs_{1};
  std::string url_;
};

class Factory final : public IClassFactory {
 public:
  STDMETHOD(QueryInterface)(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory *>(this);
      // No AddRef is needed: the factory is static and its counts are constants.
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives as long as the program.
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(CreateInstance)(IUnknown *outer, REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *s = new InternetShortcut;
    // On success the count goes from 1 to 2 and Release brings it back to 1, the caller's. For an
    // unknown interface it stays at 1, so Release deletes the object and *out is null.
    HRESULT hr = s->QueryInterface(iid, out);
    s->Release();
    return hr;
  }
  STDMETHOD(LockServer)(BOOL) override { return S_OK; }
};

// Whoever names the class links this file, and with it the registration.
[[maybe_unused]] const bool registered = [] {
  // Static so that the registered pointer stays valid after the lambda returns.
  static Factory factory;
  DWORD cookie = 0;
  return SUCCEEDED(CoRegisterClassObject(CLSID_InternetShortcut, &factory, CLSCTX_INPROC_SERVER,
                                         REGCLS_MULTIPLEUSE, &cookie));
}();

}  // namespace
