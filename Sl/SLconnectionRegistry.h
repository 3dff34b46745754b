// The one place where the study list keeps its connections: registered in
// order, found by kind or by the source id their records carry, and closed
// and deleted together when the last user releases the registry. Listeners
// hear when a connection changes.
//
// Ownership: the registry owns its connections and its listener entries.
#pragma once

#include <cstdint>

#include "platform/mfc/afxcoll.h"

class SLconnection;
class SLconnectionRegistry;

// What the registry tells its listeners.
struct SLregistryEvent {
  enum : int32_t { kConnectionChanged = 3 };
  int32_t code;
  SLconnection *connection;
};

typedef void (*SLregistryListener)(void *context, SLconnectionRegistry *registry,
                                   SLregistryEvent *event);

// Walks the registered connections that pass two filters (-1: any).
struct SLconnectionIterator {
  SLconnection *current = nullptr;
  int32_t kind = -1;
  int32_t configKind = -1;
  POSITION next = nullptr;
  POSITION position = nullptr;
  SLconnectionRegistry *registry = nullptr;
};

class SLconnectionRegistry {
 public:
  // One more user.
  void AddUser();
  // One user less; the last closes and deletes every connection and the
  // registry itself.
  void Release();
  // The first call marks the registry started. True.
  bool Start(int mode, void *window);
  bool IsStarted() const { return m_started; }
  int32_t GetUserCount() const { return m_useCount; }

  // Opens the connection (Open with no flag and no window) and appends it;
  // the registry owns it from now on. A connection that fails to open, or
  // whose non-zero source id another connection has already, is deleted
  // and null returned. No event is sent.
  SLconnection *AddConnection(SLconnection *connection);
  // A DICOM connection over the DICOMDIR folder with a new source id of the
  // DICOMDIR band, opened and appended; null for a null folder, when the
  // band is exhausted or when it does not open. No event is sent.
  SLconnection *AddDicomConnection(const char *folder);
  void Begin(SLconnectionIterator &it);
  void FindFirstOfKind(SLconnectionIterator &it, int32_t kind, int32_t configKind);
  void Next(SLconnectionIterator &it);
  // Non-zero id: the first connection with it; 0: the first active one
  // whose source id is 0. Null when none.
  SLconnection *FindBySourceId(int32_t sourceId);
  int32_t GetCount() const { return static_cast<int32_t>(m_connections.GetCount()); }

  // Calls every listener in list order.
  virtual void Notify(SLregistryEvent *event);
  void NotifyChanged(SLconnection *connection);
  // Listeners go at the head; removed by context and callback. A listener
  // removed while the registry notifies is not called again; its entry
  // goes once the outermost notification ends.
  bool AddListener(void *context, SLregistryListener callback);
  void RemoveListener(void *context, SLregistryListener callback);

 protected:
  SLconnectionRegistry();
  virtual ~SLconnectionRegistry();
  friend SLconnectionRegistry *SLgetConnectionRegistry();

 private:
  struct Listener {
    Listener *next;
    void *context;
    SLregistryListener callback;
  };
  void sweepRemovedListeners();
  bool passes(SLconnection *connection, const SLconnectionIterator &it) const;
  void seek(SLconnectionIterator &it, POSITION from);

  Listener *m_listeners = nullptr;
  int32_t m_notifying = 0;  // depth of Notify calls under way
  bool m_started = false;
  CPtrList m_connections;
  int32_t m_startValue = 0;
  int32_t m_useCount = 0;
};

// The process-wide registry, made on first call (again after its last
// release); null when it cannot be made.
SLconnectionRegistry *SLgetConnectionRegistry();
// The registry when one exists; never makes one.
SLconnectionRegistry *SLfindConnectionRegistry();
