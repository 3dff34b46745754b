// Image records.
#include <cstdio>
#include <cstring>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "objects/OBaccess.h"
#include "objects/OBhub.h"
#include "objects/OBhubInternal.h"
#include "objects/OBlut.h"
#include "objects/OBmodality.h"
#include "objects/OBshared.h"

// Setter and getter come from one macro over the same OBlayoutImage table, so both address the
// record by the same field numbers; the last argument is true for the storing one.
OB_DEFINE_ACCESSOR(OBimageVaSet, imageOB, OBlayoutImage, true)
OB_DEFINE_ACCESSOR(OBimageVaGet, imageOB, OBlayoutImage, false)

namespace {

// Common body of the accessors that OB_DEFINE_IMAGE_SUB makes. A null or mistyped image is
// reported under the given name and yields null; otherwise create is handed on to
// OBimageSubRecord.
DBobject *subRecord(imageOB *image, const char *code, const char *name, int create) {
  if (!image) {
    std::fprintf(stderr, "OBimageImage%s : Parent is null\n", name);
    return nullptr;
  }
  if (image->objectType != DB_Image) {
    std::fprintf(stderr, "_OBimageImage%s: bad object type\n", name);
    return nullptr;
  }
  // The table entry is dereferenced without a test, so a code passed here must be one that
  // OBfindModality knows.
  return OBimageSubRecord(image, *OBfindModality(code), create);
}

// Releases the modality sub-record by its own type.
void freeModalityRecord(DBobject *sub) {
  // The record's own objectType decides, not the series' modality text, so the matching release is
  // found even if that text has changed since the record was made.
  switch (sub->objectType) {
    case DB_ImageCR: OBimageCRFree(static_cast<imageCROB *>(sub)); break;
    case DB_ImageCT: OBimageCTFree(static_cast<imageCTOB *>(sub)); break;
    case DB_ImageMR: OBimageMRFree(static_cast<imageMROB *>(sub)); break;
    case DB_ImageSC: OBimageSCFree(static_cast<imageSCOB *>(sub)); break;
    case DB_ImageNM: OBimageNMFree(static_cast<imageNMOB *>(sub)); break;
    case DB_ImagePT: OBimagePTFree(static_cast<imagePTOB *>(sub)); break;
    case DB_ImageUS: {
      imageUSOB *us = static_cast<imageUSOB *>(sub);
      // The list of multiples goes with the last reference; at a count of 2 it stays for the other
      // holder, and DBfreeImageUS still runs.
      if (DBgetReferenceCount(us) == 1) {
        DBfreeObjectList(us->multiples);
        us->multiples = nullptr;
      }
      DBfreeImageUS(us);
      break;
    }
    default: DBfreeObject(sub); break;
  }
}

}  // namespace

// The static_cast is unchecked: it relies on the modality code and the record type of one use
// belonging together.
#define OB_DEFINE_IMAGE_SUB(Name, Type, Code)                               \
  Type *_OBimageImage##Name(imageOB *image, int create) {                 \
    return static_cast<Type *>(subRecord(image, Code, #Name, create));     \
  }
OB_DEFINE_IMAGE_SUB(CR, imageCROB, "CR")
OB_DEFINE_IMAGE_SUB(CT, imageCTOB, "CT")
OB_DEFINE_IMAGE_SUB(MR, imageMROB, "MR")
OB_DEFINE_IMAGE_SUB(SC, imageSCOB, "SC")
OB_DEFINE_IMAGE_SUB(NM, imageNMOB, "NM")
OB_DEFINE_IMAGE_SUB(PT, imagePTOB, "PT")

int OBimageUSVaSet(DBobject *, ...) {
  std::fputs("OBimageUSVaSet : Not yet implemented\n", stderr);
  return OB_ERR;
}

int OBimageUSFree(DBobject *) {
  std::fputs("OBimageUSFree : Not yet implemented\n", stderr);
  return OB_ERR;
}

// The children go only with the last reference; with a higher count the call passes straight to
// DBfreeImage. A non-zero status from OBcheckFree ends it before anything is touched.
int OBimageFree(imageOB *image) {
  if (int s = OBcheckFree(image, DB_Image, "OBimageFree", "OBimageFree : Image is null\n")) return s;
  if (DBgetReferenceCount(image) == 1) {
    for (DBobject *v = image->voiLuts; v;) {
      // Read before the release, since v may be gone afterwards.
      DBobject *next = v->next;
      if (v->objectType == DB_VoiLut) OBvoiLutFree(static_cast<voiLutOB *>(v));
      v = next;
    }
    image->voiLuts = nullptr;
    if (image->modalityLut) {
      if (image->modalityLut->objectType == DB_ModalityLut) {
        for (DBobject *m = image->modalityLut; m;) {
          DBobject *next = m->next;
          OBmodalityLutFree(static_cast<modalityLutOB *>(m));
          m = next;
        }
      } else {
        std::fputs("OBimageFree: bad modality lut type\n", stderr);
      }
      image->modalityLut = nullptr;
    }
    if (image->modalityRecord) {
      freeModalityRecord(image->modalityRecord);
      image->modalityRecord = nullptr;
    }
    if (importInfoOB *info = image->importInfo) {
      image->importInfo = nullptr;
      OBimportInfoFree(info);
    }
    if (image->lut) {
      if (image->lut->objectType == DB_Lut) {
        DBfreeLut(image->lut);
        image->lut = nullptr;
      } else {
        std::fputs("OBimageFree: bad lut type\n", stderr);
      }
    }
    if (image->overlays) {
      if (image->overlays->objectType == DB_OverlayMultiple)
        DBfreeObjectList(image->overlays);
      else
        std::fputs("OBimageFree: bad overlay type\n", stderr);
      image->overlays = nullptr;
    }
    // Leaves its series' list wherever it stands.
    OBunlinkChild(image);
  }
  return DBfreeImage(image);
}

// Fetches the modality record of a database image once: the flag makes later calls return early.
// Images from other sources return without setting it.
int OBimageCompleteModSpecific(imageOB *image) {
  if (!image) {
    std::fputs("OBimageCompleteModSpecific : Image is null", stderr);
    return OB_ERR;
  }
  if (image->flags & OB_IMAGE_SUBRECORD_FETCHED) return OB_OK;
  // Only a database source has sub-records to fetch; those of DICOM files stay.
  if (DBgetSourceKind(image->sourceId) != DB_SOURCE_SQL) return OB_OK;
  char *modality = OBmodalityScratch();
  OBseriesModalityText(image->series, modality);
  const OBmodalityEntry *m = OBfindModality(modality);
  // US is tried by name only when the modality table has no entry for the text.
  if (m)
    OBcompleteSubRecord(image, m->type, &image->modalityRecord, nullptr, m->table);
  else if (std::strcmp(modality, "US") == 0)
    OBcompleteSubRecord(image, DB_ImageUS, &image->modalityRecord, nullptr, "ImageUS");
  // Set also for a modality without a sub-record, so the next call does not look it up again.
  image->flags |= OB_IMAGE_SUBRECORD_FETCHED;
  return OB_OK;
}

// A null or mistyped image also gives 0, so a caller cannot tell it from an untagged one by the
// result.
int OBimageIsTagged(const imageOB *image) {
  if (!image) {
    std::fputs("OBimageIsTagged : Image is null\n", stderr);
    return 0;
  }
  if (image->objectType != DB_Image) {
    std::fputs("OBimageIsTagged: bad object type\n", stderr);
    return 0;
  }
  return image->imageTag[0] ? 1 : 0;
}

int OBimageSetImageTypePixel(imageOB *image, const char *const *values, int32_t count) {
  if (!image) {
    std::fputs("OBimageGetImageTypePixel: image is null\n", stderr);
    return OB_ERR;
  }
  if (image->objectType != DB_Image || !values) return OB_ERR;
  if (count > 8) count = 8;
  char codes[17];
  if (OBencodeImageType(codes, values, count) != OB_OK) return OB_ERR;
  OBcopyText(image->imageTypePixel, codes, sizeof image->imageTypePixel);
  return OB_OK;
}

int OBimageGetImageTypePixel(imageOB *image, int32_t *first, int32_t *second, int32_t *third, int32_t *fourth) {
  if (!image) {
    std::fputs("OBimageGetImageTypePixel: image is null\n", stderr);
    return OB_ERR;
  }
  if (image->objectType != DB_Image) return OB_ERR;
  return OBdecodeImageType(image->imageTypePixel, first, second, third, fourth);
}
