// Links between records: the parent's key copied into the child's reference
// and the in-memory pointers of the relation.
#pragma once

#include "Ob_db/Db/DBrecords.h"

#define OB_LINK_TYPE_MAX 45

// 0, -10197 (reference already assigned; linked anyway), -10198 (parent
// without primary key; linked anyway) or -10200 (nothing linked).
int OBcreateLink(int linkType, DBobject *parent, DBobject *child);

// While one is alive on a thread, the lines OBcreateLink and _OBcheckTypes
// write there (a reference already assigned, a parent without key, a
// refused link) are gathered and written together when the outermost one
// ends: every line kept, in its order, in one write to the unbuffered
// stderr rather than one each (an image read again links four records,
// each already assigned).
class OBlinkWarnings {
 public:
  OBlinkWarnings();
  ~OBlinkWarnings();
  OBlinkWarnings(const OBlinkWarnings &) = delete;
  OBlinkWarnings &operator=(const OBlinkWarnings &) = delete;
};
// 0 or -10200: the types of the two records and their common source.
int _OBcheckTypes(const DBobject *parent, const DBobject *child, int32_t parentType,
                  int32_t childType);
