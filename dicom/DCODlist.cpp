/*
 * Keeps a doubly linked list whose nodes are allocated here, with the caller's own fields behind
 * the link header. Magic numbers in the list and its nodes are checked before links are changed. A
 * node enters by append, may move to another list by unlink and then adopt, and is freed by remove
 * or drain.
 */
#include "dicom/DCODlist.h"

#include <stdlib.h>

int32_t DCODlistInit(DCODlist* list) {
  if (!list) return 1;
  list->magic = DCOD_LIST_MAGIC;
  list->head = list->tail = nullptr;
  list->count = 0;
  return 0;
}

int32_t DCODlistFirst(const DCODlist* list, void** outNode) {
  if (!list || !outNode) return 1;
  *outNode = nullptr;
  if (list->magic != DCOD_LIST_MAGIC) return 2;
  *outNode = list->head;
  return 0;
}

int32_t DCODlistLast(const DCODlist* list, void** outNode) {
  if (!list || !outNode) return 1;
  *outNode = nullptr;
  if (list->magic != DCOD_LIST_MAGIC) return 2;
  *outNode = list->tail;
  return 0;
}

static void linkAtTail(DCODlist* list, DCODlistNode* node) {
  node->prev = list->tail;
  if (list->tail) list->tail->next = node;
  else list->head = node;
  list->tail = node;
  list->count++;
}

int32_t DCODlistAppend(DCODlist* list, void** outNode, size_t nodeSize) {
  if (!list || !outNode) return 1;
  *outNode = nullptr;
  if (list->magic != DCOD_LIST_MAGIC) return 2;
  // A smaller size is raised to that of the header, so the links fit; calloc leaves the caller's
  // fields zero.
  if (nodeSize < sizeof(DCODlistNode)) nodeSize = sizeof(DCODlistNode);
  DCODlistNode* node = static_cast<DCODlistNode*>(calloc(1, nodeSize));
  if (!node) return 3;
  node->magic = DCOD_NODE_MAGIC;
  linkAtTail(list, node);
  *outNode = node;
  return 0;
}

int32_t DCODlistUnlink(DCODlist* list, void* nodeArg) {
  if (!list || !nodeArg) return 1;
  if (list->magic != DCOD_LIST_MAGIC) return 2;
  DCODlistNode* node = static_cast<DCODlistNode*>(nodeArg);
  if (nodeArg == static_cast<void*>(list) || list->count <= 0) return 3;
  if (node->magic != DCOD_NODE_MAGIC) return 2;
  if (node->prev) node->prev->next = node->next;
  else list->head = node->next;
  if (node->next) node->next->prev = node->prev;
  else list->tail = node->prev;
  list->count--;
  if (list->count == 0) list->head = list->tail = nullptr;
  // DCODlistAdopt takes a node only when both links are null, so they must be cleared here.
  node->prev = node->next = nullptr;
  return 0;
}

int32_t DCODlistAdopt(DCODlist* list, void* nodeArg) {
  if (!list || !nodeArg) return 1;
  if (list->magic != DCOD_LIST_MAGIC) return 2;
  DCODlistNode* node = static_cast<DCODlistNode*>(nodeArg);
  // A list's only node has null links too, so the head is compared as well.
  if (node->magic != DCOD_NODE_MAGIC || node->prev || node->next || list->head == node) return 3;
  linkAtTail(list, node);
  return 0;
}

int32_t DCODlistRemove(DCODlist* list, void* nodeArg) {
  if (int32_t r = DCODlistUnlink(list, nodeArg)) return r;
  DCODlistNode* node = static_cast<DCODlistNode*>(nodeArg);
  node->magic = 0;
  free(node);
  return 0;
}

int32_t DCODlistDrain(DCODlist* list, void* userArg, DCODlistCallback callback, int32_t goOn) {
  if (!list) return 1;
  if (list->magic != DCOD_LIST_MAGIC) return 2;
  while (list->head) {
    DCODlistNode* node = list->head;
    if (node->magic != DCOD_NODE_MAGIC) return 3;
    // Without a callback the result counts as goOn, so the whole list is emptied.
    int32_t r = callback ? callback(userArg, node) : goOn;
    // The node is freed even when its result ends the drain; those behind it stay linked.
    DCODlistRemove(list, node);
    if (r != goOn) return r;
  }
  return 0;
}
