// The pages of the information sheets: a common base that exchanges its
// members with the page's controls, limits what may be typed, marks itself
// modified on every change the user makes and starts the sheet's apply step
// from the first page; the patient's identification and medical pages, the
// study's identification and migration pages.
//
// The sheet fills the members from its record before the sheet opens and
// writes them back in its apply step; the pages never touch the record.
#pragma once

#include <cstdint>

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxdisp.h"
#include "platform/mfc/afxdlgs.h"
#include "platform/mfc/afxgdi.h"

class CSLobjectInfoSheet;

// Text limits in bytes of the UTF-8 text (the unit of the record fields).
enum : int {
  SL_LIMIT_NAME = 64,
  SL_LIMIT_ID = 32,
  SL_LIMIT_ADDRESS = 96,
  SL_LIMIT_PHONE = 16,
  SL_LIMIT_STUDY_ID = 16,
  SL_LIMIT_ACCESSION = 66,
};

// A text longer than `limit` bytes fails a saving exchange with the class
// library's message; loading limits the edit control.
void SLexchangeLimitedText(CDataExchange *dx, int id, CString &value, int limit);

class CSLobjectInfoPage : public CPropertyPage {
  DECLARE_DYNAMIC(CSLobjectInfoPage)
 public:
  explicit CSLobjectInfoPage(UINT templateId);

  int32_t m_editable = 0;
  int32_t m_sourceKind = 0;
  int32_t m_inExchange = 0;
  int32_t m_modified = 0;
  CSLobjectInfoSheet *m_ownerSheet = nullptr;

  BOOL OnInitDialog() override;
  BOOL OnApply() override;

  void DisableControl(int id);
  void SetEditReadOnly(int id);
  void SetControlFont(int id);

 protected:
  // Runs the derived exchange bracketed by inExchange; nothing when saving
  // from a page that is not editable.
  void DoDataExchange(CDataExchange *dx) final;
  virtual void ExchangeMembers(CDataExchange *dx) = 0;
  // The controls whose edit changes, clicks and date-time changes mark the
  // page modified; zero-terminated.
  virtual const int *ChangeMarkers() const = 0;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  // A date-time change of one of the markers, after the page was marked.
  virtual void OnDateTimeChange(int, const NMHDR *) {}
  bool isMarker(int id) const;

  CFont m_font;
};

class CSLpatientIdentification : public CSLobjectInfoPage {
  DECLARE_DYNCREATE(CSLpatientIdentification)
 public:
  CSLpatientIdentification();

  CString m_name, m_firstName, m_insurancePlanId, m_maidenName, m_middleName, m_patientId,
      m_prefixName, m_suffixName, m_address, m_country, m_phone1, m_phone2;
  COleDateTime m_birthDate;
  CString m_sex;
  CStatic m_ageLabel;
  CString m_ageLabelText;

  BOOL OnInitDialog() override;

 protected:
  void ExchangeMembers(CDataExchange *dx) override;
  const int *ChangeMarkers() const override;
  void OnDateTimeChange(int id, const NMHDR *nm) override;
};

class CSLpatientMedical : public CSLobjectInfoPage {
  DECLARE_DYNCREATE(CSLpatientMedical)
 public:
  CSLpatientMedical();

  CString m_allergies, m_patientState, m_specialNeeds, m_alerts;

  BOOL OnInitDialog() override;

 protected:
  void ExchangeMembers(CDataExchange *dx) override;
  const int *ChangeMarkers() const override;
};

// The statuses a study may have, in list order, null-terminated.
extern const char *const SLstudyStatuses[];

class CSLstudyIdentification : public CSLobjectInfoPage {
  DECLARE_DYNCREATE(CSLstudyIdentification)
 public:
  CSLstudyIdentification();

  CString m_procedureDescription, m_statusId;
  CComboBox m_statusList;
  CString m_studyId, m_accessionNumber;
  COleDateTime m_studyDate;
  COleDateTime m_studyTime;
  CString m_requestingPhysician, m_requestingService;
  int32_t m_weightGrams = 0;
  int32_t m_weightUnit = 0;
  int32_t m_heightCentimeters = 0;
  int32_t m_heightUnit = 0;
  CString m_patientName, m_patientFirstName, m_patientId, m_studyTimeText;
  int32_t m_statusChanged = 0;
  int32_t m_statusEditable = 0;
  // The sheet has a study with a patient: the patient button works.
  int32_t m_patientAvailable = 0;

  BOOL OnInitDialog() override;

 protected:
  void ExchangeMembers(CDataExchange *dx) override;
  const int *ChangeMarkers() const override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void onWeightUnitChange();
  void onHeightUnitChange();
  void onPatientButton();
};

class CSLstudyMigration : public CSLobjectInfoPage {
  DECLARE_DYNCREATE(CSLstudyMigration)
 public:
  CSLstudyMigration();

  CString m_migrationText1, m_migrationText2;
  int m_migrateNow = 0;

  BOOL OnInitDialog() override;

 protected:
  void ExchangeMembers(CDataExchange *dx) override;
  const int *ChangeMarkers() const override;
};

// A number typed in an edit: the decimal number, 0 when the text is not one.
double SLreadNumber(const char *text);
