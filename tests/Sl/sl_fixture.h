// Records built by the study-list tests: one DICOMDIR source, keyed records.
#pragma once

#include <cstring>
#include <string>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLfields.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"

namespace sltest {

// A DICOMDIR pseudo-database: cache keys are made of UIDs and patient ids.
constexpr int16_t kSource = -1025;

// Makes kSource the current database while it lives.
struct SourceScope {
  int16_t previous;
  SourceScope() : previous(DBsetCurrentDatabase(kSource)) {}
  ~SourceScope() { DBsetCurrentDatabase(previous); }
};

inline void key(DBobject *r, int n) {
  std::snprintf(r->systemId, sizeof r->systemId, "SYS");
  std::snprintf(r->creationDate, sizeof r->creationDate, "01-JAN-2000");
  r->number = n;
}

inline patientOB *patient(const char *id, const char *family = "DOE", const char *first = "") {
  SourceScope s;
  patientOB *p = DBcreatePatient();
  key(p, 1);
  OBpatientVaSet(p, IoNpatientID, id, IoNfamilyName, family, IoNfirstName, first, 0);
  return p;
}

inline studyOB *study(const char *uid, const char *date = "", const char *time = "") {
  SourceScope s;
  studyOB *st = DBcreateStudy();
  key(st, 2);
  OBstudyVaSet(st, IoNstudyInstanceUID, uid, 0);
  if (*date) OBstudyVaSet(st, IoNstudyDate, date, 0);
  if (*time) OBstudyVaSet(st, IoNstudyTime, time, 0);
  return st;
}

inline seriesOB *series(const char *uid, const char *modality = "CT") {
  SourceScope s;
  seriesOB *se = DBcreateSeries();
  key(se, 3);
  OBseriesVaSet(se, IoNseriesInstanceUID, uid, IoNseriesModality, modality, 0);
  return se;
}

inline imageOB *image(const char *uid, int number = 1) {
  SourceScope s;
  imageOB *im = DBcreateImage();
  key(im, 4);
  OBimageVaSet(im, IoNimageInstanceUID, uid, IoNimageNumber, number, 0);
  return im;
}

// image -> series -> study -> patient by parent pointers only.
inline imageOB *chain(const char *pid, const char *stuid, const char *seuid, const char *imuid) {
  imageOB *im = image(imuid);
  im->series = series(seuid);
  im->series->study = study(stuid);
  im->series->study->patient = patient(pid);
  return im;
}

inline int refs(const void *r) { return DBgetReferenceCount(static_cast<const DBobject *>(r)); }

}  // namespace sltest
