/*
 * Gathers the records around a displayed frame in order of preference: first those reached from
 * the frame's own shown series, then those of the study-list nodes, which only fill slots still
 * empty. Frames that are not a CQyOriginalFrame have no image node here, so they get only what the
 * image's nodes supply.
 */
#include "viewer/textinfo/MMtextRecords.h"

#include "Sl/SLnode.h"
#include "objects/IOvariables.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/QyOriginalFrame.h"

namespace {

void take(IOobject &o, SLnode *node) {
  DBobject *r = node ? node->GetRecord() : nullptr;
  if (!r) return;
  switch (r->objectType) {
    case DB_Series:
      // A filled slot is kept, so whichever call comes first wins.
      if (!o.series) o.series = static_cast<seriesOB *>(r);
      break;
    case DB_Study:
      if (!o.study) o.study = static_cast<studyOB *>(r);
      break;
    case DB_Patient:
      if (!o.patient) o.patient = static_cast<patientOB *>(r);
      break;
    default:
      break;
  }
}

CMMimageNode *imageNodeOf(CMMframe *frame) {
  auto *original = dynamic_cast<CQyOriginalFrame *>(frame);
  return original ? original->GetNode() : nullptr;
}

}  // namespace

seriesOB *MMframeShownSeries(CMMframe *frame) {
  auto *original = dynamic_cast<CQyOriginalFrame *>(frame);
  return original ? original->GetShownSeries() : nullptr;
}

void MMfillFrameRecords(CMMframe *frame, CMMimage *image, IOobject &records) {
  CMMimageNode *node = imageNodeOf(frame);
  if (node && node->GetImage()) {
    records.image = node->GetImage();
    // The image's own file is the authority for what it shows.
    if ((records.series = MMframeShownSeries(frame))) {
      records.study = records.series->study;
      records.patient = records.study ? records.study->patient : nullptr;
    }
    // A series record from this node is used only when the shown series was null.
    take(records, node->GetSeriesNode());
  }
  if (!image) return;
  take(records, image->GetStudyNode());
  take(records, image->GetPatientNode());
}
