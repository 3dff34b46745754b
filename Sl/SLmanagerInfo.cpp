// The selection window's information sheets.
#include "Sl/SLinfoSheet.h"
#include "Sl/SLmanager.h"
#include "Sl/SLnode.h"

// The node gets the first say. SLnode's own ShowInformation returns false, so a node that does not
// override it falls through to the sheet here.
bool CSLmanager::ShowPatientInfo(SLnode *node, DBobject *record, CWnd *parent) {
  if (node && node->ShowInformation(parent ? parent->m_hWnd : m_hWnd)) {
    Invalidate(TRUE);
    return true;
  }
  // The type is checked before the cast: a null record or one of another type opens the sheet with
  // a null patient.
  auto *patient =
      record && record->objectType == DB_Patient ? static_cast<patientOB *>(record) : nullptr;
  CSLpatientInfoSheet sheet(patient, false, parent ? parent : this);
  if (sheet.DoModal() == IDOK) Invalidate(TRUE);
  return true;
}

bool CSLmanager::ShowStudyInfo(SLnode *node, DBobject *record, CWnd *parent) {
  if (node && node->ShowInformation(parent ? parent->m_hWnd : m_hWnd)) {
    Invalidate(TRUE);
    return true;
  }
  auto *study = record && record->objectType == DB_Study ? static_cast<studyOB *>(record) : nullptr;
  CSLstudyInfoSheet sheet(study, false, parent ? parent : this);
  // Cancel skips the repaint but still returns true.
  if (sheet.DoModal() == IDOK) Invalidate(TRUE);
  return true;
}

bool CSLmanager::DeleteSeries(DBobject *record) { return record != nullptr; }
