// Modality image sub-records: CR, CT, MR, NM, PT and SC.
#include "objects/OBmodality.h"

#include <cstdlib>

#include "Ob_db/Db/DBalloc.h"
#include "objects/OBaccess.h"
#include "objects/OBhooks.h"

// Gives each modality sub-record its setter, getter and free function, and serves the one field
// that plain layout access cannot handle, the NM buffer. The record owns that buffer: setting it
// hands over the caller's pointer, and getting it lends the record's own. Other special fields are
// rejected.
int OBmodalitySpecial(OBcall &call, const OBfieldDef &field, OBvalue value) {
  if (field.special != OB_SP_NM_BUFFER) return OB_REJECT;
  imageNMOB *nm = static_cast<imageNMOB *>(call.record);
  if (call.set) {
    // The record owns the buffer: a replaced one is freed here, the last one
    // with the record.
    void *buffer = const_cast<void *>(value.p);
    // Setting the pointer the record already holds must not free it, or the record would keep a
    // dead address.
    if (nm->buffer != buffer) std::free(nm->buffer);
    nm->buffer = buffer;
    return OB_OK;
  }
  // A null destination is skipped without an error.
  if (value.p) *static_cast<void **>(const_cast<void *>(value.p)) = nm->buffer;
  return OB_OK;
}

// The free function checks the record first and returns a non-zero status before DBfree is
// reached.
#define OB_DEFINE_MODALITY(Name, Type, rtab, Table, NullText)                              \
  OB_DEFINE_ACCESSOR(OB##Name##VaSet, Type, rtab, true)                                    \
  OB_DEFINE_ACCESSOR(OB##Name##VaGet, Type, rtab, false)                                   \
  int OB##Name##Free(Type *record) {                                                       \
    if (int s = OBcheckFree(record, DB_##Table, "OB" #Name "Free", NullText)) return s;    \
    return DBfree##Table(record);                                                          \
  }
OB_DEFINE_MODALITY(imageCR, imageCROB, OBlayoutImageCR, ImageCR, "OBimageCRFree : ImageCR is null\n")
OB_DEFINE_MODALITY(imageCT, imageCTOB, OBlayoutImageCT, ImageCT, "OBimageCTFree : ImageCT is null\n")
OB_DEFINE_MODALITY(imageMR, imageMROB, OBlayoutImageMR, ImageMR, "OBimageMRFree : ImageMR is null\n")
OB_DEFINE_MODALITY(imageNM, imageNMOB, OBlayoutImageNM, ImageNM, "OBimageNMFree : ImageNM is null\n")
OB_DEFINE_MODALITY(imagePT, imagePTOB, OBlayoutImagePT, ImagePT, "OBimagePTFree : ImagePT is null\n")
OB_DEFINE_MODALITY(imageSC, imageSCOB, OBlayoutImageSC, ImageSC, "OBimageSCFree : ImageSC is null\n")
