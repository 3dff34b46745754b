#include "gp/GPgraph.h"

#include <new>

#if defined(QY_ADDRESS_SANITIZER)
#define QY_POOL_POISONS 1
#endif
#ifdef QY_POOL_POISONS
#include <sanitizer/asan_interface.h>
#endif

#include "gp/GParray.h"

namespace {

// Free blocks by size in 8-byte steps up to the largest node, each list
// threaded through its blocks and held to a bound.
constexpr size_t kPoolStep = 8;
constexpr size_t kPoolClasses = 8;
constexpr int kPoolBound = 4096;

struct FreeBlock {
  FreeBlock *next;
};

// Under AddressSanitizer a pooled block is poisoned while it waits, so a use
// of a freed node is still reported as one.
#ifdef QY_POOL_POISONS
void poisonBlock(void *b, size_t bytes) { ASAN_POISON_MEMORY_REGION(b, bytes); }
void unpoisonBlock(void *b, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(b, bytes); }
#else
void poisonBlock(void *, size_t) {}
void unpoisonBlock(void *, size_t) {}
#endif

struct NodePool {
  FreeBlock *free[kPoolClasses] = {};
  int count[kPoolClasses] = {};
  NodePool();
  ~NodePool();
};

// The thread's pool: not made yet, in use, or gone (at thread exit; blocks
// then come from and go to the heap).
enum : uint8_t { kPoolUnmade, kPoolAlive, kPoolGone };
thread_local uint8_t poolState = kPoolUnmade;
thread_local NodePool pool;

NodePool::NodePool() { poolState = kPoolAlive; }

NodePool::~NodePool() {
  poolState = kPoolGone;
  for (size_t c = 0; c < kPoolClasses; ++c)
    while (FreeBlock *b = free[c]) {
      unpoisonBlock(b, (c + 1) * kPoolStep);
      free[c] = b->next;
      ::operator delete(b);
    }
}

// The class of a block of n bytes; kPoolClasses when too large.
size_t poolClass(size_t n) { return n == 0 ? 0 : (n - 1) / kPoolStep; }

GPnodeList *appendTo(GPnodeList **head, void *item) {
  GPnodeList *e = new (std::nothrow) GPnodeList{item, nullptr};
  if (!e) return nullptr;
  GPnodeList **link = head;
  while (*link) link = &(*link)->next;
  *link = e;
  return e;
}

// Removes and frees the first entry holding item; false when there is none.
bool removeFirst(GPnodeList **head, const void *item) {
  for (GPnodeList **link = head; *link; link = &(*link)->next) {
    if ((*link)->item == item) {
      GPnodeList *e = *link;
      *link = e->next;
      delete e;
      return true;
    }
  }
  return false;
}

GPopNode *producerOf(const GPdataNode *d) {
  return d->producers ? static_cast<GPopNode *>(d->producers->item) : nullptr;
}

GPdataNode *nodeAt(GPnodeList *head, int n) {
  GPnodeList *e = GPlistAt(head, n);
  return e ? static_cast<GPdataNode *>(e->item) : nullptr;
}

// Drops the graph's reference to an array the engine made; the last one
// destroys it, and a frame vector takes its frames with it (the engine made
// them too). An output never consumed (state 2, its consumer failed before
// matching) is unreachable once the graph is gone, so it goes as well.
void dropTemporary(GPdataNode *d) {
  GParray *a = d->array;
  if (!a || a->state == 1) return;
  d->array = nullptr;
  if (a->refCount <= 0 || --a->refCount == 0) GPdestroyArray(a, true);
}

}  // namespace

void *GPnodeTake(size_t bytes) noexcept {
  const size_t c = poolClass(bytes);
  if (c < kPoolClasses && poolState != kPoolGone) {
    NodePool &p = pool;  // made on first use
    if (FreeBlock *b = p.free[c]) {
      unpoisonBlock(b, (c + 1) * kPoolStep);
      p.free[c] = b->next;
      --p.count[c];
      return b;
    }
    return ::operator new((c + 1) * kPoolStep, std::nothrow);
  }
  return ::operator new(bytes, std::nothrow);
}

void GPnodeGive(void *p, size_t bytes) noexcept {
  if (!p) return;
  const size_t c = poolClass(bytes);
  if (c < kPoolClasses && poolState == kPoolAlive && pool.count[c] < kPoolBound) {
    FreeBlock *b = static_cast<FreeBlock *>(p);
    b->next = pool.free[c];
    pool.free[c] = b;
    ++pool.count[c];
    poisonBlock(b, (c + 1) * kPoolStep);
    return;
  }
  ::operator delete(p);
}

GPnodeList *GPdataNode::AddConsumer(GPopNode *op) {
  return op ? appendTo(&consumers, op) : nullptr;
}

GPnodeList *GPdataNode::AddProducer(GPopNode *op) {
  return op ? appendTo(&producers, op) : nullptr;
}

GPopNode *GPdataNode::GetConsumer(int n) const {
  GPnodeList *e = GPlistAt(consumers, n);
  return e ? static_cast<GPopNode *>(e->item) : nullptr;
}

void GPdataNode::SetArray(GParray *a) {
  array = a;
  if (a) a->AddRef();
}

GPnodeList *GPopNode::AppendInput(GPdataNode *d) { return d ? appendTo(&inputs, d) : nullptr; }

GPnodeList *GPopNode::AppendOutput(GPdataNode *d) { return d ? appendTo(&outputs, d) : nullptr; }

void GPopNode::AddInput(GPdataNode *d) {
  if (!d) return;
  AppendInput(d);
  ++inputCount;
  d->AddConsumer(this);
}

void GPopNode::AddOutput(GPdataNode *d) {
  if (!d) return;
  AppendOutput(d);
  ++outputCount;
  d->AddProducer(this);
}

void GPopNode::AddMethod(GPcallback cb) {
  if (!cb) return;
  GPmethod *m = new (std::nothrow) GPmethod{cb, nullptr};
  if (!m) return;
  GPmethod **link = &methods;
  while (*link) link = &(*link)->next;
  *link = m;
}

GPdataNode *GPnewDataNode(GParray *a) {
  GPdataNode *d = new (std::nothrow) GPdataNode{nullptr, nullptr, nullptr, 0, 0};
  if (d) d->SetArray(a);
  return d;
}

GPopNode *GPnewOpNode(const char *name) {
  return new (std::nothrow) GPopNode{name, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0};
}

GPnodeList *GPlistAt(GPnodeList *head, int n) {
  if (n < 0) return nullptr;
  while (head && n > 0) {
    head = head->next;
    --n;
  }
  return head;
}

GPdataNode *GPinputNode(GPopNode *op, int n) { return op ? nodeAt(op->inputs, n) : nullptr; }
GPdataNode *GPoutputNode(GPopNode *op, int n) { return op ? nodeAt(op->outputs, n) : nullptr; }

GParray *GPinputArray(GPopNode *op, int n) {
  GPdataNode *d = GPinputNode(op, n);
  return d ? d->array : nullptr;
}

GParray *GPoutputArray(GPopNode *op, int n) {
  GPdataNode *d = GPoutputNode(op, n);
  return d ? d->array : nullptr;
}

void GPunlinkNodes(GPopNode *op, GPdataNode *d) {
  if (!op || !d) return;
  removeFirst(&op->inputs, d);
  removeFirst(&op->outputs, d);
  removeFirst(&d->consumers, op);
  removeFirst(&d->producers, op);
}

int GPselectMethods(GPdataNode *d) {
  if (!d) return GP_E_NULLNODE_EVAL;
  if (d->selected) return 0;
  d->selected = 1;
  GPopNode *op = producerOf(d);
  if (!op) return 0;
  for (GPnodeList *e = op->inputs; e && e->item; e = e->next) {
    int st = GPselectMethods(static_cast<GPdataNode *>(e->item));
    if (st) return st;
  }
  op->chosen = op->methods;
  return 0;
}

int GPresetMarks(GPdataNode *d) {
  if (!d) return GP_E_NULLNODE_EVAL;
  if (!d->selected) return 0;
  d->selected = 0;
  GPopNode *op = producerOf(d);
  if (!op) return 0;
  for (GPnodeList *e = op->inputs; e && e->item; e = e->next) {
    int st = GPresetMarks(static_cast<GPdataNode *>(e->item));
    if (st) return st;
  }
  return 0;
}

int GPcompute(GPdataNode *d) {
  if (!d) return GP_E_NULLNODE_COMPUTE;
  GPopNode *op = producerOf(d);
  if (!op) {
    d->computed = 1;
    return 0;
  }
  for (GPnodeList *e = op->inputs; e && e->item; e = e->next) {
    GPdataNode *in = static_cast<GPdataNode *>(e->item);
    if (in->computed) continue;
    if (producerOf(in)) {
      int st = GPcompute(in);
      if (st) return st;
    } else {
      in->computed = 1;
    }
  }
  if (!op->chosen) return GP_E_NOMETHOD;
  if (!op->outputs || !op->outputs->item) return GP_E_NOOUTPUT;
  int st = op->chosen->callback(op);
  if (st) return st;
  d->computed = 1;
  return 0;
}

void GPreleaseGraph(GPdataNode *d) {
  if (!d) return;
  dropTemporary(d);
  if (GPopNode *op = producerOf(d)) {
    while (op->inputs) {
      GPdataNode *in = static_cast<GPdataNode *>(op->inputs->item);
      if (!in) {
        GPnodeList *e = op->inputs;
        op->inputs = e->next;
        delete e;
        continue;
      }
      GPunlinkNodes(op, in);
      GPreleaseGraph(in);
    }
    GPunlinkNodes(op, d);
    for (GPmethod *m = op->methods; m;) {
      GPmethod *next = m->next;
      delete m;
      m = next;
    }
    op->methods = nullptr;
    op->chosen = nullptr;
    if (!op->outputs) delete op;
  }
  if (!d->consumers) {
    // Entries left by a malformed graph go with the node.
    while (d->producers) {
      GPnodeList *e = d->producers;
      d->producers = e->next;
      delete e;
    }
    delete d;
  }
}

int GPevaluate(GPdataNode *root) {
  if (!root) return GP_E_NULLNODE_EVAL;
  int st = GPselectMethods(root);
  if (st) return st;
  st = GPresetMarks(root);
  if (st) return st;
  st = GPcompute(root);
  GPreleaseGraph(root);
  return st;
}

GParray *GPevaluateInto(GParray *dest, GPdataNode *root) {
  if (root && dest) root->SetArray(dest);
  int st = GPevaluate(root);
  if (dest) dest->status = st;
  return dest;
}

GParray *GParray::EvaluateInto(GPdataNode *root) { return GPevaluateInto(this, root); }
