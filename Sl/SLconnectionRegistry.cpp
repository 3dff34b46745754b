/*
 * Keeps one process-wide list of connections whose life is counted by its users.
 * SLgetConnectionRegistry makes the object on demand, and the Release that brings the count to
 * zero closes the connections and deletes the object, which clears g_registry again. AddConnection
 * decides what enters the list; Begin, FindFirstOfKind and Next run through seek, which stores its
 * place in the caller's iterator. Listeners sit in a separate linked list that Notify walks, with
 * removals put off while a walk is under way.
 */
#include "Sl/SLconnectionRegistry.h"

#include <new>

#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBstatus.h"
#include "Sl/SLconnection.h"
#include "Sl/SLconnectionDCD.h"

namespace {

SLconnectionRegistry *g_registry = nullptr;

}  // namespace

// A registry made here has a use count of 0, so a caller that keeps it must call AddUser before
// its Release can balance.
SLconnectionRegistry *SLgetConnectionRegistry() {
  if (!g_registry) g_registry = new (std::nothrow) SLconnectionRegistry;
  return g_registry;
}

SLconnectionRegistry *SLfindConnectionRegistry() { return g_registry; }

SLconnectionRegistry::SLconnectionRegistry() = default;

SLconnectionRegistry::~SLconnectionRegistry() {
  while (m_listeners) {
    Listener *next = m_listeners->next;
    delete m_listeners;
    m_listeners = next;
  }
  // Clearing the global lets the next SLgetConnectionRegistry make a fresh registry instead of
  // returning a freed one.
  if (g_registry == this) g_registry = nullptr;
}

void SLconnectionRegistry::AddUser() { ++m_useCount; }

void SLconnectionRegistry::Release() {
  if (--m_useCount != 0) return;
  // Lookups made while connections close find none already gone.
  while (!m_connections.IsEmpty()) {
    auto *connection = static_cast<SLconnection *>(m_connections.GetHead());
    connection->Close();
    m_connections.RemoveHead();
    delete connection;
  }
  // No member may be touched after this, and the caller's pointer is dead too.
  delete this;
}

bool SLconnectionRegistry::Start(int, void *) {
  if (!m_started) {
    m_startValue = 0;
    m_started = true;
  }
  return true;
}

SLconnection *SLconnectionRegistry::AddConnection(SLconnection *connection) {
  if (!connection) return nullptr;
  // Records find their connection by source id: a second one with an id
  // already taken would never be found.
  const int32_t sourceId = connection->GetSourceId();
  // Zero is exempt: several connections may carry it, and FindBySourceId then picks the first
  // active one.
  if (sourceId != 0 && FindBySourceId(sourceId)) {
    delete connection;
    return nullptr;
  }
  if (connection->Open(0, nullptr) != 0) {
    delete connection;
    return nullptr;
  }
  // Appended after Open succeeded, so iterators do not meet a connection that failed to open.
  m_connections.AddTail(connection);
  return connection;
}

SLconnection *SLconnectionRegistry::AddDicomConnection(const char *folder) {
  if (!folder) return nullptr;
  int16_t sourceId = 0;
  if (DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &sourceId) != DB_OK) return nullptr;
  auto *connection = new (std::nothrow)
      SLconnectionDCD(SL_CONNECTION_DICOMDIR, sourceId, SL_CONFIG_DICOMDIR_PATH, folder);
  return AddConnection(connection);
}

bool SLconnectionRegistry::passes(SLconnection *connection, const SLconnectionIterator &it) const {
  return (it.kind == -1 || connection->GetKind() == it.kind) &&
         (it.configKind == -1 || connection->GetConfigKind() == it.configKind);
}

// GetNext moves pos past the entry it returns, so here names the match and pos the entry to go on
// from. With kinds 1, 2, 1 and a filter of 1, the first call stops at the first entry; the next
// starts at the second, skips it and stops at the third with next null.
void SLconnectionRegistry::seek(SLconnectionIterator &it, POSITION from) {
  it.current = nullptr;
  it.position = nullptr;
  POSITION pos = from;
  while (pos) {
    POSITION here = pos;
    auto *connection = static_cast<SLconnection *>(m_connections.GetNext(pos));
    if (passes(connection, it)) {
      it.current = connection;
      it.position = here;
      it.next = pos;
      return;
    }
  }
  it.next = nullptr;
}

void SLconnectionRegistry::Begin(SLconnectionIterator &it) { FindFirstOfKind(it, -1, -1); }

void SLconnectionRegistry::FindFirstOfKind(SLconnectionIterator &it, int32_t kind,
                                           int32_t configKind) {
  it.registry = this;
  it.kind = kind;
  it.configKind = configKind;
  seek(it, m_connections.GetHeadPosition());
}

// Past the end next is null, so a further call leaves current null again.
void SLconnectionRegistry::Next(SLconnectionIterator &it) { seek(it, it.next); }

SLconnection *SLconnectionRegistry::FindBySourceId(int32_t sourceId) {
  for (POSITION pos = m_connections.GetHeadPosition(); pos;) {
    auto *connection = static_cast<SLconnection *>(m_connections.GetNext(pos));
    if (connection->GetSourceId() != sourceId) continue;
    if (sourceId != 0 || connection->IsActive()) return connection;
  }
  return nullptr;
}

void SLconnectionRegistry::Notify(SLregistryEvent *event) {
  // Entries removed meanwhile only lose their callback, so the walk never
  // reads a freed entry.
  ++m_notifying;
  // A listener added by a callback goes in at the head, behind the walk, and first hears the next
  // event.
  for (Listener *l = m_listeners; l; l = l->next)
    if (l->callback) l->callback(l->context, this, event);
  if (--m_notifying == 0) sweepRemovedListeners();
}

void SLconnectionRegistry::sweepRemovedListeners() {
  // link points at the pointer that leads to the entry, so the head and later entries are unlinked
  // the same way.
  for (Listener **link = &m_listeners; *link;) {
    Listener *entry = *link;
    if (entry->callback) {
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    delete entry;
  }
}

void SLconnectionRegistry::NotifyChanged(SLconnection *connection) {
  SLregistryEvent event{SLregistryEvent::kConnectionChanged, connection};
  Notify(&event);
}

bool SLconnectionRegistry::AddListener(void *context, SLregistryListener callback) {
  // The same pair added twice makes two entries, and RemoveListener takes off one of them a call,
  // the newest first.
  auto *entry = new (std::nothrow) Listener{m_listeners, context, callback};
  if (!entry) return false;
  m_listeners = entry;
  return true;
}

void SLconnectionRegistry::RemoveListener(void *context, SLregistryListener callback) {
  for (Listener **link = &m_listeners; *link; link = &(*link)->next) {
    if ((*link)->context == context && (*link)->callback == callback) {
      if (m_notifying) {
        (*link)->callback = nullptr;
        return;
      }
      Listener *gone = *link;
      *link = gone->next;
      delete gone;
      return;
    }
  }
}
