// Links between records: the parent's key copied into the child's reference
// and the in-memory pointers of the relation.
#pragma once

#include "Ob_db/Db/DBrecords.h"

#define OB_LINK_TYPE_MAX 45

// 0, -10197 (reference already assigned; linked anyway), -10198 (parent
// without primary key; linked anyway) or -10200 (nothing linked).
int OBcreateLink(int linkType, DBobject *parent, DBobject *child);
// Whether child is already linked to parent as linkType makes it: the
// reference holds the parent's key and number and every pointer and type
// field of the link is set. False for a null record or an unknown link type.
bool OBlinkHolds(int linkType, const DBobject *parent, const DBobject *child);
// 0 or -10200: the types of the two records and their common source.
int _OBcheckTypes(const DBobject *parent, const DBobject *child, int32_t parentType,
                  int32_t childType);
