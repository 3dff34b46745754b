// Small doubly linked list library under the dataset tree.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define DCOD_LIST_MAGIC 165u
#define DCOD_NODE_MAGIC 90u

typedef struct DCODlistNode {
  uint32_t magic;
  struct DCODlistNode* next;
  struct DCODlistNode* prev;
} DCODlistNode;

// The count beside the magic: 24 bytes, two in every element of a tree.
typedef struct DCODlist {
  uint32_t magic;
  int32_t count;
  DCODlistNode* head;
  DCODlistNode* tail;
} DCODlist;

// Status: 0 success, 1 missing argument, 2 wrong magic, 3 as noted per call.
int32_t DCODlistInit(DCODlist* list);
int32_t DCODlistFirst(const DCODlist* list, void** outNode);
int32_t DCODlistLast(const DCODlist* list, void** outNode);
int32_t DCODlistAppend(DCODlist* list, void** outNode, size_t nodeSize);
int32_t DCODlistRemove(DCODlist* list, void* node);
// Takes a node out of its list without freeing it, for DCODlistAdopt
// (status 3 as DCODlistRemove's).
int32_t DCODlistUnlink(DCODlist* list, void* node);
// Appends a node that no list holds (3: it is linked).
int32_t DCODlistAdopt(DCODlist* list, void* node);
// Callback result equal to goOn continues; the node is freed after its call.
typedef int32_t (*DCODlistCallback)(void* userArg, void* node);
int32_t DCODlistDrain(DCODlist* list, void* userArg, DCODlistCallback callback, int32_t goOn);
