/*
 * Opens a study-list text record by passing it and its file path to the report manager.
 */
#include "report/RPreportNode.h"

#include <new>

#include "Ob_db/Db/DBrecords.h"
#include "report/RPmanager.h"

bool CRPreportNode::PrepareChildren(bool &showSeparately) {
  showSeparately = false;
  DBobject *record = GetRecord();
  if (!record || record->objectType != DB_Text) return false;
  CRPmanager *manager = CRPmanager::GetInstance();
  if (!manager) return false;
  // The file's path whole, however long.
  manager->OpenDocument(static_cast<textOB *>(record), m_text ? m_text : "");
  // Gives back the reference from GetInstance; a return added above this line would leak it.
  manager->Release();
  return true;
}

bool CRPreportNode::ShowInformation(HWND) { return true; }

SLnode *RPnewReportNode() { return new (std::nothrow) CRPreportNode; }
