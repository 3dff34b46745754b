// The lists of the tree of hub records.
#include <cstdio>

#include "objects/OBtree.h"
#include "objects/OBstatus.h"

namespace {

// The head of the list that holds child in parent, or null.
DBobject **listHead(DBobject *parent, const DBobject *child) {
  // This check lets both callers pass a null parent or child and get null back, without a test of
  // their own.
  if (!parent || !child) return nullptr;
  switch (parent->objectType) {
    case DB_Patient:
      // The result is the address of the head field itself, so callers can replace the first entry
      // through it.
      if (child->objectType == DB_Study) return reinterpret_cast<DBobject **>(&static_cast<patientOB *>(parent)->studies);
      break;
    case DB_Study:
      if (child->objectType == DB_Series) return reinterpret_cast<DBobject **>(&static_cast<studyOB *>(parent)->series);
      if (child->objectType == DB_Text) return reinterpret_cast<DBobject **>(&static_cast<studyOB *>(parent)->texts);
      if (child->objectType == DB_Sound) return reinterpret_cast<DBobject **>(&static_cast<studyOB *>(parent)->sounds);
      break;
    case DB_Series:
      if (child->objectType == DB_Image) return reinterpret_cast<DBobject **>(&static_cast<seriesOB *>(parent)->images);
      break;
  }
  return nullptr;
}

// Reads child unchecked, so it must not be null; types that have no parent here give null.
DBobject *parentOf(const DBobject *child) {
  switch (child->objectType) {
    case DB_Study: return static_cast<const studyOB *>(child)->patient;
    case DB_Series: return static_cast<const seriesOB *>(child)->study;
    case DB_Image: return static_cast<const imageOB *>(child)->series;
    case DB_Text:
    case DB_Sound: return static_cast<const textOB *>(child)->parent;
  }
  return nullptr;
}

}  // namespace

// Walks to the tail, so the cost grows with the list. The child's parent pointer is not set here,
// yet OBunlinkChild needs it to find the head.
int OBappendChild(DBobject *parent, DBobject *child) {
  DBobject **head = listHead(parent, child);
  // An only entry has null links on both sides, so just the comparison with the head reveals it.
  if (!head || child->next || child->previous || *head == child) return OB_ERR;
  DBobject *last = nullptr;
  for (DBobject *r = *head; r; r = r->next) {
    if (r == child) return OB_ERR;
    last = r;
  }
  if (last) {
    last->next = child;
    child->previous = last;
  } else {
    *head = child;
  }
  return OB_OK;
}

int OBunlinkChild(DBobject *child) {
  if (!child) return OB_ERR;
  DBobject **head = listHead(parentOf(child), child);
  // Only a first entry moves the head: with A, B, C, unlinking A makes B the head, while unlinking
  // B joins A and C.
  if (head && *head == child) *head = child->next;
  if (child->previous) child->previous->next = child->next;
  if (child->next) child->next->previous = child->previous;
  // Cleared last, since the steps above read both links; OBappendChild refuses a child whose links
  // are still set.
  child->next = nullptr;
  child->previous = nullptr;
  return OB_OK;
}
