/*
 * Delivers an object's events to its advised sinks through the message loops of the threads that
 * advised them. Advise and Unadvise edit a locked map from cookie to sink; Fire takes a snapshot
 * of that map and queues one event per sink, which looks its cookie up again before it calls the
 * sink. The map sits behind a shared_ptr, so events still queued can consult it after the source
 * is destroyed.
 */
#include <map>
#include <mutex>
#include <vector>

#include "platform/win/com/ocidl.h"
#include "platform/win/kernel/thread.h"
#include "platform/win/user/window.h"

const IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// The sinks, shared with the events still queued: an event runs only while
// its sink's cookie is advised.
struct ComEventSource::Shared {
  struct Sink {
    IDispatch *dispatch;
    DWORD thread;  // where its events run
  };
  mutable std::mutex lock;
  std::map<DWORD, Sink> sinks;
  // Counts from 1, as Advise reports 0 on failure; touched only under the lock.
  DWORD next = 1;

  bool advised(DWORD cookie) const {
    std::lock_guard<std::mutex> g(lock);
    return sinks.count(cookie) != 0;
  }
};

namespace {

// One queued event: a reference to its sink and copies of its arguments,
// both given up once it ran or was dropped.
struct Event {
  std::shared_ptr<ComEventSource::Shared> shared;
  DWORD cookie;
  IDispatch *sink;
  DISPID id;
  std::vector<VARIANT> args;  // last first, as DISPPARAMS has them

  void run() {
    // The lock is free again before Invoke, so a handler may itself call Advise, Unadvise or Fire
    // without deadlock.
    if (shared->advised(cookie)) {
      DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr,
                        static_cast<UINT>(args.size()), 0};
      VARIANT result;
      VariantInit(&result);
      sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
      // A handler may return a value that owns memory, such as a string; it goes unread and is
      // freed here.
      VariantClear(&result);
    }
  }
  ~Event() {
    for (VARIANT &v : args) VariantClear(&v);
    sink->Release();
  }
};

}  // namespace

ComEventSource::ComEventSource(IConnectionPointContainer *owner, REFIID events)
    : owner_(owner), events_(events), shared_(std::make_shared<Shared>()) {}

ComEventSource::~ComEventSource() {
  std::map<DWORD, Shared::Sink> sinks;
  {
    std::lock_guard<std::mutex> g(shared_->lock);
    // Emptying the shared map makes queued events find their cookies gone. The releases follow
    // outside the lock, as a sink's last Release may run code that comes back to the map.
    sinks.swap(shared_->sinks);
  }
  for (auto &kv : sinks) kv.second.dispatch->Release();
}

HRESULT ComEventSource::QueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint *>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG ComEventSource::AddRef() { return owner_->AddRef(); }
ULONG ComEventSource::Release() { return owner_->Release(); }

HRESULT ComEventSource::GetConnectionInterface(IID *iid) {
  if (!iid) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT ComEventSource::GetConnectionPointContainer(IConnectionPointContainer **container) {
  if (!container) return E_POINTER;
  *container = owner_;
  owner_->AddRef();
  return S_OK;
}

HRESULT ComEventSource::Advise(IUnknown *sink, DWORD *cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  IDispatch *dispatch = nullptr;
  // The reference gained here is the one the map keeps. The result is used as an IDispatch, so
  // events_ must name a dispatch interface.
  if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void **>(&dispatch))) || !dispatch)
    return CONNECT_E_CANNOTCONNECT;
  std::lock_guard<std::mutex> g(shared_->lock);
  *cookie = shared_->next++;
  shared_->sinks[*cookie] = Shared::Sink{dispatch, GetCurrentThreadId()};
  return S_OK;
}

HRESULT ComEventSource::Unadvise(DWORD cookie) {
  IDispatch *dispatch = nullptr;
  {
    std::lock_guard<std::mutex> g(shared_->lock);
    auto it = shared_->sinks.find(cookie);
    if (it == shared_->sinks.end()) return CONNECT_E_NOCONNECTION;
    dispatch = it->second.dispatch;
    shared_->sinks.erase(it);
  }
  dispatch->Release();
  return S_OK;
}

HRESULT ComEventSource::EnumConnections(IEnumConnections **connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

void ComEventSource::Fire(DISPID id, const VARIANT *args, UINT count) {
  std::vector<std::pair<DWORD, Shared::Sink>> targets;
  {
    std::lock_guard<std::mutex> g(shared_->lock);
    for (auto &kv : shared_->sinks) {
      // Taken while the lock keeps the sink in the map; later, Unadvise could already have
      // released the last reference.
      kv.second.dispatch->AddRef();
      targets.emplace_back(kv.first, kv.second);
    }
  }
  for (auto &t : targets) {
    // Copies of the closure share one Event, so its destructor releases the sink and the arguments
    // once.
    auto event = std::make_shared<Event>();
    event->shared = shared_;
    event->cookie = t.first;
    event->sink = t.second.dispatch;
    event->id = id;
    event->args.resize(count);
    for (UINT i = 0; i < count; ++i) {
      // Reverses the order for DISPPARAMS: with count 3, args[0] lands in slot 2 and args[2] in
      // slot 0.
      VariantInit(&event->args[count - 1 - i]);
      VariantCopy(&event->args[count - 1 - i], &args[i]);
    }
    user::runOnThread(t.second.thread, [event] { event->run(); });
  }
}

UINT ComEventSource::Connections() const {
  std::lock_guard<std::mutex> g(shared_->lock);
  return static_cast<UINT>(shared_->sinks.size());
}
