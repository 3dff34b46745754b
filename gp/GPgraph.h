// Dataflow graph of the engine: data nodes bind arrays, operator nodes link
// them; a graph is built for one call, evaluated once and freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class GParray;
struct GPopNode;

// Graph nodes are made and freed a dozen per engine call: they come from
// per-thread free lists (by size), so a steady run of calls allocates none.
void* GPnodeTake(size_t bytes) noexcept;
void GPnodeGive(void* p, size_t bytes) noexcept;
#define GP_POOLED_NODE                                                         \
  static void* operator new(size_t n, const std::nothrow_t&) noexcept {       \
    return GPnodeTake(n);                                                      \
  }                                                                            \
  static void operator delete(void* p, size_t n) noexcept { GPnodeGive(p, n); }

struct GPnodeList {
  void* item;
  GPnodeList* next;
  GP_POOLED_NODE
};

typedef int (*GPcallback)(GPopNode* op);

struct GPmethod {
  GPcallback callback;
  GPmethod* next;
  GP_POOLED_NODE
};

struct GPdataNode {
  GPnodeList* producers;
  GPnodeList* consumers;
  GParray* array;
  int32_t computed;
  int32_t selected;

  GPnodeList* AddConsumer(GPopNode* op);
  GPnodeList* AddProducer(GPopNode* op);
  GPopNode* GetConsumer(int n) const;
  void SetArray(GParray* a);
  GP_POOLED_NODE
};

struct GPopNode {
  const char* name;
  GPmethod* methods;
  GPmethod* chosen;
  GPnodeList* inputs;
  GPnodeList* outputs;
  GPcallback check;
  int32_t inputCount;
  int32_t outputCount;

  void AddInput(GPdataNode* d);
  void AddOutput(GPdataNode* d);
  void AddMethod(GPcallback cb);
  GPnodeList* AppendInput(GPdataNode* d);
  GPnodeList* AppendOutput(GPdataNode* d);
  GP_POOLED_NODE
};

// A fresh data node (all fields zero) bound to a (one reference when a is
// not null); null when memory runs out.
GPdataNode* GPnewDataNode(GParray* a);
// A fresh operator node with that name; null when memory runs out.
GPopNode* GPnewOpNode(const char* name);

GPnodeList* GPlistAt(GPnodeList* head, int n);
// The array bound to input or output n of op; null when absent.
GParray* GPinputArray(GPopNode* op, int n);
GParray* GPoutputArray(GPopNode* op, int n);
GPdataNode* GPinputNode(GPopNode* op, int n);
GPdataNode* GPoutputNode(GPopNode* op, int n);

void GPunlinkNodes(GPopNode* op, GPdataNode* d);

int GPevaluate(GPdataNode* root);
GParray* GPevaluateInto(GParray* dest, GPdataNode* root);

int GPselectMethods(GPdataNode* d);
int GPresetMarks(GPdataNode* d);
int GPcompute(GPdataNode* d);
void GPreleaseGraph(GPdataNode* d);
