// The class factory of a test's fake automation server: every server it
// makes is handed to the test through *last.
#pragma once

#include "platform/win/com/objbase.h"

namespace support {

template <class Server>
class FakeClassFactory final : public IClassFactory {
 public:
  explicit FakeClassFactory(Server **last) : m_last(last) {}
  STDMETHOD(QueryInterface)(REFIID iid, void **out) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return *out = nullptr, E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  // Static for the program's life.
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(CreateInstance)(IUnknown *, REFIID iid, void **out) override {
    auto *s = new Server;
    *m_last = s;
    const HRESULT hr = s->QueryInterface(iid, out);
    s->Release();
    return hr;
  }
  STDMETHOD(LockServer)(BOOL) override { return S_OK; }

 private:
  Server **m_last;
};

}  // namespace support
