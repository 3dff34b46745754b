// Modality image sub-records: CR, CT, MR, NM, PT and SC.
#pragma once

#include "Ob_db/Db/DBrecords.h"

#define OB_DECLARE_MODALITY(Name, Type)      \
  int OB##Name##VaSet(Type *record, ...);    \
  int OB##Name##VaGet(Type *record, ...);    \
  int OB##Name##Free(Type *record);
OB_DECLARE_MODALITY(imageCR, imageCROB)
OB_DECLARE_MODALITY(imageCT, imageCTOB)
OB_DECLARE_MODALITY(imageMR, imageMROB)
// 43.8 is a malloc'd buffer that the record takes over and frees; the getter
// hands out the record's pointer (the record keeps it).
OB_DECLARE_MODALITY(imageNM, imageNMOB)
OB_DECLARE_MODALITY(imagePT, imagePTOB)
OB_DECLARE_MODALITY(imageSC, imageSCOB)
#undef OB_DECLARE_MODALITY
