// Connection points: how an automation object tells its clients of events,
// and ComEventSource, the connection point the program's own servers use.
//
// Events are posted: Fire queues one call per advised sink to the thread
// that advised it, run by that thread's message loop, never inside the
// caller's own call into the server. A queued event holds a reference to its
// sink (and copies of its arguments) and is dropped when the sink is
// unadvised before it runs.
#pragma once

#include <memory>

#include "platform/win/com/oleauto.h"

extern const IID IID_IConnectionPoint;
extern const IID IID_IConnectionPointContainer;

#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200u)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201u)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202u)

struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;

struct IConnectionPoint : IUnknown {
  STDMETHOD(GetConnectionInterface)(IID *iid) = 0;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **container) = 0;
  // The sink is asked for the event interface (held until unadvised).
  STDMETHOD(Advise)(IUnknown *sink, DWORD *cookie) = 0;
  STDMETHOD(Unadvise)(DWORD cookie) = 0;
  STDMETHOD(EnumConnections)(IEnumConnections **connections) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **points) = 0;
  STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint **point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// The connection point of one event interface of an object (a dispatch
// interface). Its owner answers FindConnectionPoint with it; its lifetime
// is its owner's (AddRef and Release go to the owner).
class ComEventSource final : public IConnectionPoint {
 public:
  ComEventSource(IConnectionPointContainer *owner, REFIID events);
  ~ComEventSource();
  ComEventSource(const ComEventSource &) = delete;
  ComEventSource &operator=(const ComEventSource &) = delete;

  STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(GetConnectionInterface)(IID *iid) override;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **container) override;
  STDMETHOD(Advise)(IUnknown *sink, DWORD *cookie) override;
  STDMETHOD(Unadvise)(DWORD cookie) override;
  STDMETHOD(EnumConnections)(IEnumConnections **connections) override;

  // Posts the event `id` with its arguments (in order, first first) to
  // every sink advised now; the arguments are copied.
  void Fire(DISPID id, const VARIANT *args = nullptr, UINT count = 0);
  // Sinks advised now.
  UINT Connections() const;

  struct Shared;  // the sinks, shared with queued events

 private:
  IConnectionPointContainer *owner_;
  IID events_;
  std::shared_ptr<Shared> shared_;
};
