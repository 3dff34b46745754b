// The information sheets: modal property sheets that show one patient or one
// study record page by page, in one of three modes (new record, edit, view
// only). In the first two the apply step writes the pages back into the
// record and hands it to the record's connection to insert or update.
//
// Ownership: a sheet holds one reference on its record (the study sheet also
// one on the study's patient) from construction to destruction. Every record
// operation runs with the record's source id as the thread's current
// database.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "Sl/SLinfoPages.h"
#include "Sl/SLsecret.h"
#include "platform/mfc/afxdlgs.h"

class SLconnection;

// "MM_DISPLAY_INFO_LEVEL" and the marker file "VaduZudid" in the current
// folder, accessed less than a day ago, switch the field dump page on.
extern const char SL_DETAILS_VARIABLE[];
extern const char SL_DETAILS_MARKER[];
bool SLisDetailsMode();

class CSLobjectInfoSheet : public CPropertySheet {
  DECLARE_DYNAMIC(CSLobjectInfoSheet)
 public:
  enum : int32_t { kModeNew = 0, kModeEdit = 1, kModeView = 2 };

  CSLobjectInfoSheet(CWnd *parent);

  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;

  virtual void SetRecord(DBobject *record) { m_record = record; }
  virtual void SetMode(int32_t mode) { m_mode = mode; }
  virtual int32_t GetMode() const { return m_mode; }
  virtual void SetApplyToSource(bool flag) { m_applyToSource = flag; }
  virtual bool GetApplyToSource() const { return m_applyToSource; }
  virtual void SetLastApplyResult(int32_t value) { m_lastApplyResult = value; }
  // 1 success, 0 keep the sheet open.
  virtual int ValidateAndApply() = 0;
  virtual bool IsDetailsMode() { return SLisDetailsMode(); }
  virtual bool FillPages() = 0;

  int32_t GetLastApplyResult() const { return m_lastApplyResult; }
  // The record's connection in the registry; null without one.
  SLconnection *GetRecordConnection(DBobject *record) const;

 protected:
  // The caption from string `templateId` and the record's connection.
  void SetCaptionFrom(unsigned templateId);
  // A push button under the pages with the sheet's font, as wide as the
  // standard buttons or its text; null when it cannot be made.
  CButton *CreateButton(int id, const char *text);
  // The same, lined up leftwards beside the standard buttons.
  CButton *AddButton(int id, const char *text);

  CWnd *m_parentWindow;
  bool m_applyToSource = true;
  int32_t m_mode = kModeView;
  DBobject *m_record = nullptr;
  int32_t m_lastApplyResult = 0;
  RECT m_leftButtonRect{};
  int32_t m_nextButtonRight = 0;
  int32_t m_rightMargin = 0;
  int32_t m_buttonGap = 0;
};

class CSLpatientInfoSheet : public CSLobjectInfoSheet {
  DECLARE_DYNAMIC(CSLpatientInfoSheet)
 public:
  CSLpatientInfoSheet(patientOB *record, bool isNew, CWnd *parent);
  ~CSLpatientInfoSheet() override;

  BOOL OnInitDialog() override;
  int ValidateAndApply() override;
  bool FillPages() override;
  // 0, or -1 without record.
  virtual int SetPatient(patientOB *record, bool isNew);
  virtual int Apply();
  virtual int InsertIntoSource();
  virtual int UpdateInSource();

  void SetShowNewStudyButton(int32_t flag) { m_showNewStudyButton = flag; }
  int32_t GetNewStudyRequested() const { return m_newStudyRequested; }
  CButton *GetNewStudyButton() const { return m_newStudyButton; }
  patientOB *GetPatient() const { return m_patient; }

  CSLpatientIdentification m_identification;
  CSLpatientMedical m_medical;
  CSLsecret m_secret;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  int runInSource(bool insert);

  patientOB *m_patient = nullptr;
  CButton *m_newStudyButton = nullptr;
  int32_t m_newStudyRequested = 0;
  int32_t m_showNewStudyButton = 1;
};

class CSLstudyInfoSheet : public CSLobjectInfoSheet {
  DECLARE_DYNAMIC(CSLstudyInfoSheet)
 public:
  CSLstudyInfoSheet(studyOB *record, bool isNew, CWnd *parent);
  ~CSLstudyInfoSheet() override;

  int ValidateAndApply() override { return Apply(); }
  bool FillPages() override;
  virtual void DetachRecord() { m_study = nullptr; }
  // Writes nothing: study edits are not stored.
  virtual int Apply() { return 1; }
  virtual int InsertIntoSource();
  virtual int UpdateInSource();
  virtual int Migrate();
  // 0, or -1 without record or without patient.
  int SetStudy(studyOB *record, bool isNew);
  // The patient sheet of the study's patient; its DoModal result, or 2
  // (nothing shown) without study or patient.
  INT_PTR EditPatient();

  studyOB *GetStudy() const { return m_study; }

  CSLstudyIdentification m_identification;
  CSLstudyMigration m_migration;
  CSLsecret m_secret;

 private:
  studyOB *m_study = nullptr;
  patientOB *m_patient = nullptr;  // the study's, with its own reference
};
