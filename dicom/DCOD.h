// The DICOM dataset library in one include.
//
// Statuses: the DCOD_* codes (DCODtree.h; DCDrecord.h adds the DICOMDIR's),
// declared as enumerations.
// Out of memory: every allocation whose size comes from a file or a caller
// (values, items, frames, offset tables, records) is checked, with malloc or
// new (std::nothrow), and reported as DCOD_NOMEM or a null result with the
// dataset left whole. Small fixed objects and the standard containers of
// working texts are not checked: their failure ends the process.
#pragma once
#include "dicom/DCODaccess.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODframes.h"
#include "dicom/DCODlist.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtree.h"
#include "dicom/DCODwriter.h"
