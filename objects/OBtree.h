// The lists of the tree of hub records.
#pragma once

#include "Ob_db/Db/DBrecords.h"

// Lists of the tree: a patient's studies, a study's series, texts and sounds,
// a series' images. Append puts the child at the end of its parent's list
// (-10200 for a pair without list or a child already in a list); unlink
// takes it out wherever it stands, through its parent pointer.
int OBappendChild(DBobject *parent, DBobject *child);
int OBunlinkChild(DBobject *child);
