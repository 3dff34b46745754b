// Series records.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Ob_db/Db/DBalloc.h"
#include "objects/OBdocument.h"
#include "objects/OBaccess.h"
#include "objects/OBhub.h"
#include "objects/OBprotocol.h"
#include "objects/OBshared.h"

// Gives series records their field accessors, makes their single sub-records on demand and takes a
// series apart when its last reference goes. The three sub-record getters share one path: check
// the parent, return what is already there, otherwise create a record, copy its key into the
// series and attach it. OBseriesFree goes the other way, detaching children before it releases
// them, and drops the extension block through SLfreeSeriesExtension.
OB_DEFINE_ACCESSOR(OBseriesVaSet, seriesOB, OBlayoutSeries, true)
OB_DEFINE_ACCESSOR(OBseriesVaGet, seriesOB, OBlayoutSeries, false)

namespace {

bool checkParent(seriesOB *series, const char *nullMessage, const char *function) {
  if (!series) {
    std::fputs(nullMessage, stderr);
    return false;
  }
  if (series->objectType != DB_Series) {
    std::fprintf(stderr, "%s: bad object type\n", function);
    return false;
  }
  return true;
}

// Copies the three-part key (system id, creation date, number), so that the reference kept in the
// series names the same record as the pointer set beside it.
void setRef(DBrecordRef &ref, const DBobject *record) {
  OBcopyText(ref.systemId, record->systemId, sizeof ref.systemId);
  OBcopyText(ref.creationDate, record->creationDate, sizeof ref.creationDate);
  ref.number = record->number;
}

}  // namespace

acqProtocolOB *_OBseriesAcqProtocol(seriesOB *series, int create) {
  if (!checkParent(series, "_OBseriesAcqProtocol : Parent is null\n", "_OBseriesAcqProtocol")) return nullptr;
  // Without create this returns the current pointer, which may be null; with create an existing
  // record is returned, not replaced.
  if (!create || series->acqProtocol) return series->acqProtocol;
  acqProtocolOB *acq = DBcreateAcqProtocol();
  if (!acq) return nullptr;
  setRef(series->acqProtocolRef, acq);
  series->acqProtocol = acq;
  return acq;
}

equipmentOB *_OBseriesEquipment(seriesOB *series, int create) {
  if (!checkParent(series, "OBseriesEquipment : Parent is null\n", "_OBseriesEquipment")) return nullptr;
  if (!create || series->equipment) return series->equipment;
  equipmentOB *e = DBcreateEquipment();
  if (!e) return nullptr;
  setRef(series->equipmentRef, e);
  // Back pointer that OBseriesFree tests before clearing; the acquisition protocol gets none here.
  e->series = series;
  series->equipment = e;
  return e;
}

frameOfRefOB *_OBseriesFrameOfRef(seriesOB *series, int create) {
  if (!checkParent(series, "OBseriesFrameOfRef : Parent is null\n", "_OBseriesFrameOfRef")) return nullptr;
  if (!create || series->frameOfRef) return series->frameOfRef;
  frameOfRefOB *fr = DBcreateFrameOfRef();
  if (!fr) return nullptr;
  setRef(series->frameOfRefRef, fr);
  fr->series = series;
  series->frameOfRef = fr;
  return fr;
}

int OBseriesFree(seriesOB *series) {
  if (int s = OBcheckFree(series, DB_Series, "OBseriesFree", "OBseriesFree : Series is null\n")) return s;
  // Children are touched only for the last reference. With a count of 2 the call goes straight to
  // DBfreeSeries and the contents stay attached.
  if (DBgetReferenceCount(series) == 1) {
    SLfreeSeriesExtension(&series->extension);
    if (equipmentOB *e = series->equipment) {
      series->equipment = nullptr;
      if (e->series == series) e->series = nullptr;
      OBequipmentFree(e);
    }
    if (frameOfRefOB *fr = series->frameOfRef) {
      series->frameOfRef = nullptr;
      if (fr->series == series) fr->series = nullptr;
      OBframeOfRefFree(fr);
    }
    if (acqProtocolOB *acq = series->acqProtocol) {
      series->acqProtocol = nullptr;
      OBacqProtocolFree(acq);
    }
    if (series->multiples) {
      if (series->multiples->objectType == DB_SeriesMultiple) {
        DBfreeObjectList(series->multiples);
        series->multiples = nullptr;
      } else {
        std::fputs("OBseriesFree: bad object multiple type\n", stderr);
      }
    }
    // Images still held elsewhere survive without a series.
    DBobject *images = series->images;
    series->images = nullptr;
    for (DBobject *i = images; i;) {
      // The next link is saved first, because the links are cleared below and the image may be
      // gone after its release.
      DBobject *next = i->next;
      i->next = nullptr;
      i->previous = nullptr;
      // An image that names another series is only taken off this list; it is not released.
      if (i->objectType == DB_Image && static_cast<imageOB *>(i)->series == series) {
        static_cast<imageOB *>(i)->series = nullptr;
        OBimageFree(static_cast<imageOB *>(i));
      }
      i = next;
    }
    DBobject *states = series->presentationStates;
    series->presentationStates = nullptr;
    for (DBobject *p = states; p;) {
      DBobject *next = p->next;
      p->next = nullptr;
      p->previous = nullptr;
      if (p->objectType == DB_PresentationState) {
        presentationStateOB *ps = static_cast<presentationStateOB *>(p);
        // Here the release does not depend on the back pointer; the test only decides whether that
        // pointer is cleared.
        if (ps->series == series) ps->series = nullptr;
        OBpresentationStateFree(ps);
      }
      p = next;
    }
    DBfreeObjectList(series->localizers);
    series->localizers = nullptr;
    OBunlinkChild(series);
  }
  return DBfreeSeries(series);
}

// The study list's block on a series record.
void SLfreeSeriesExtension(void **block) {
  if (!block || !*block) return;
  // The block owns the memory at word 5, so that is freed first, while its pointer can still be
  // read.
  std::free(static_cast<SLrecordExtension *>(*block)->word[5]);
  std::free(*block);
  *block = nullptr;
}
