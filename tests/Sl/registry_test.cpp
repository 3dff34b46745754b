// The connection registry: registration, iteration by kind, lookups by
// source id, change events and the last release.
#include <gtest/gtest.h>

#include <vector>

#include "Sl/SLconnectionRegistry.h"
#include "connection_fixture.h"

using namespace sltest;

namespace {

struct Heard {
  std::vector<std::pair<int32_t, SLconnection *>> events;
  static void listen(void *context, SLconnectionRegistry *, SLregistryEvent *event) {
    static_cast<Heard *>(context)->events.push_back({event->code, event->connection});
  }
};

// A connection of a configuration kind.
class KindConnection : public FakeConnection {
 public:
  KindConnection(int32_t source, int32_t kind, int32_t configKind)
      : FakeConnection(source, kind), configKind_(configKind) {}
  int32_t GetConfigKind() override { return configKind_; }

 private:
  int32_t configKind_;
};

TEST(Registry, FindsIteratesNotifiesAndClosesEverythingAtTheLastRelease) {
  SLconnectionRegistry *registry = SLgetConnectionRegistry();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(SLgetConnectionRegistry(), registry);
  registry->AddUser();  // the window
  registry->AddUser();  // the desktop
  EXPECT_TRUE(registry->Start(1, nullptr));
  EXPECT_TRUE(registry->IsStarted());
  int closed = 0, closeCalls = 0;
  auto make = [&](int32_t source, int32_t kind, int32_t configKind) {
    auto *c = new KindConnection(source, kind, configKind);
    c->closed = &closed;
    c->closeCalls = &closeCalls;
    return registry->AddConnection(c);
  };
  SLconnection *inactiveZero = make(0, 2, 2);
  SLconnection *a = make(-1025, 2, 2);
  SLconnection *b = make(-1026, 2, 1);
  SLconnection *activeZero = make(0, 3, 2);
  // One that fails to open is deleted at once.
  auto *failing = new KindConnection(-1027, 2, 2);
  failing->closed = &closed;
  failing->openCode = -12;
  EXPECT_EQ(registry->AddConnection(failing), nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(registry->GetCount(), 4);

  Heard heard, other;
  ASSERT_TRUE(registry->AddListener(&heard, &Heard::listen));
  ASSERT_TRUE(registry->AddListener(&other, &Heard::listen));
  EXPECT_TRUE(inactiveZero->SetActive(false));
  EXPECT_FALSE(inactiveZero->SetActive(false));  // no change: no event
  ASSERT_EQ(heard.events.size(), 1u);
  EXPECT_EQ(heard.events[0].first, SLregistryEvent::kConnectionChanged);
  EXPECT_EQ(heard.events[0].second, inactiveZero);
  EXPECT_EQ(other.events.size(), 1u);
  registry->RemoveListener(&other, &Heard::listen);
  a->SetConnected();
  EXPECT_TRUE(a->SetActive(false));  // connected: unchanged, no event
  EXPECT_TRUE(a->IsActive());
  EXPECT_EQ(heard.events.size(), 1u);
  EXPECT_EQ(other.events.size(), 1u);

  EXPECT_EQ(registry->FindBySourceId(0), activeZero);  // the inactive one is skipped
  EXPECT_EQ(registry->FindBySourceId(-1026), b);
  EXPECT_EQ(registry->FindBySourceId(-1025), a);
  EXPECT_EQ(registry->FindBySourceId(-1027), nullptr);
  inactiveZero->SetActive(true);
  EXPECT_EQ(registry->FindBySourceId(0), inactiveZero);

  struct Row {
    int32_t kind, configKind;
    std::vector<SLconnection *> found;
  };
  const Row rows[] = {
      {-1, -1, {inactiveZero, a, b, activeZero}},
      {2, -1, {inactiveZero, a, b}},
      {-1, 2, {inactiveZero, a, activeZero}},
      {2, 1, {b}},
      {4, -1, {}},
  };
  for (const Row &row : rows) {
    SLconnectionIterator it;
    std::vector<SLconnection *> found;
    for (registry->FindFirstOfKind(it, row.kind, row.configKind); it.current; registry->Next(it))
      found.push_back(it.current);
    EXPECT_EQ(found, row.found) << row.kind << "," << row.configKind;
  }
  SLconnectionIterator all;
  registry->Begin(all);
  EXPECT_EQ(all.current, inactiveZero);

  registry->Release();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(SLfindConnectionRegistry(), registry);
  registry->Release();  // the last: every connection closed and deleted
  EXPECT_EQ(closed, 5);
  EXPECT_EQ(closeCalls, 4);
  EXPECT_EQ(SLfindConnectionRegistry(), nullptr);
  // Asked for again: a new, empty one.
  SLconnectionRegistry *again = SLgetConnectionRegistry();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetCount(), 0);
  EXPECT_FALSE(again->IsStarted());
  again->AddUser();
  again->Release();
}

// A listener that takes another listener off the list while it is told:
// the one removed is not called, whatever its place; the others are.
struct Remover {
  SLconnectionRegistry *registry = nullptr;
  void *target = nullptr;
  int calls = 0;
  static void listen(void *context, SLconnectionRegistry *registry, SLregistryEvent *) {
    auto *self = static_cast<Remover *>(context);
    ++self->calls;
    if (self->target) registry->RemoveListener(self->target, &Heard::listen);
    self->target = nullptr;
  }
};

TEST(Registry, AListenerRemovingTheNextOneInsideNotify) {
  SLconnectionRegistry *registry = SLgetConnectionRegistry();
  ASSERT_NE(registry, nullptr);
  registry->AddUser();
  Heard next, last;
  Remover remover;
  // Listeners go at the head: the list runs remover, next, last.
  ASSERT_TRUE(registry->AddListener(&last, &Heard::listen));
  ASSERT_TRUE(registry->AddListener(&next, &Heard::listen));
  ASSERT_TRUE(registry->AddListener(&remover, &Remover::listen));
  remover.target = &next;
  registry->NotifyChanged(nullptr);  // ASan: the removed entry was read to go on
  EXPECT_EQ(remover.calls, 1);
  EXPECT_EQ(next.events.size(), 0u);
  EXPECT_EQ(last.events.size(), 1u);
  // Gone for good; the others stay.
  registry->NotifyChanged(nullptr);
  EXPECT_EQ(remover.calls, 2);
  EXPECT_EQ(next.events.size(), 0u);
  EXPECT_EQ(last.events.size(), 2u);
  // The last one removed from the head while it waits its turn.
  remover.target = &last;
  registry->NotifyChanged(nullptr);
  EXPECT_EQ(last.events.size(), 2u);
  registry->Release();  // LeakSanitizer: no entry is left behind
}

// Records find their connection by source id: a second connection with an
// id already registered would never be found (its patients would list
// without studies). It is refused before it opens, and deleted.
TEST(Registry, ASecondConnectionWithOneSourceIdIsRefused) {
  SLconnectionRegistry *registry = SLgetConnectionRegistry();
  ASSERT_NE(registry, nullptr);
  registry->AddUser();
  int closed = 0;
  auto *first = new FakeConnection(-1031);
  auto *second = new FakeConnection(-1031);
  second->closed = &closed;
  ASSERT_EQ(registry->AddConnection(first), first);
  EXPECT_EQ(registry->AddConnection(second), nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(registry->GetCount(), 1);
  EXPECT_EQ(registry->FindBySourceId(-1031), first);
  // Source id 0 names no source: such connections are told apart by their
  // active state, and several may be registered.
  auto *zeroA = new FakeConnection(0), *zeroB = new FakeConnection(0);
  EXPECT_EQ(registry->AddConnection(zeroA), zeroA);
  EXPECT_EQ(registry->AddConnection(zeroB), zeroB);
  registry->Release();
}

}  // namespace
