// The field dump page: every field of one record, and of the records that
// hang from it, as name and value rows of a two-column list. The sheet gives
// the record before the page is made and keeps it alive while the page
// lives; the list is filled once, when the page is first shown.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "platform/mfc/afxdlgs.h"
#include "ui/QyUIlistCtrlEx.h"

class CSLsecret : public CPropertyPage {
  DECLARE_DYNCREATE(CSLsecret)
 public:
  CSLsecret();

  CListCtrlEx m_list;
  DBobject *m_record = nullptr;

  BOOL OnInitDialog() override;

  // Each dump appends its rows at the counter and advances it.
  virtual void DumpPatient(patientOB *record, int &row);
  virtual void DumpStudy(studyOB *record, int &row);
  virtual void DumpSeries(seriesOB *record, int &row);
  virtual void DumpImage(imageOB *record, int &row);
  virtual void DumpText(textOB *record, int &row);
  virtual void DumpKeyImageNote(keyImageNoteOB *record, int &row);
  virtual void DumpLocalizer(seriesLocalizerOB *record, int &row);
  virtual void DumpReferencedSop(referencedSOPOB *record, int &row);
  virtual void DumpImageMR(imageMROB *record, int &row);
  virtual void DumpVoiLut(voiLutOB *record, int &row);
  virtual void DumpModalityLut(modalityLutOB *record, int &row);
  virtual void DumpFrameOfRef(frameOfRefOB *record, int &row);
  virtual void DumpAcqProtocol(acqProtocolOB *record, int &row);
  virtual void DumpEquipment(equipmentOB *record, int &row);
  virtual void DumpResults(resultsOB *record, int &row);
  virtual void DumpInterpretation(interpretationOB *record, int &row);
  virtual void DumpPrivateData(privateDataOB *record, int &row);
  virtual void DumpImportInfo(importInfoOB *record, int &row);
  // Three rows of hyphens, the text (may be null) in the middle one.
  virtual void AddHeading(const char *text, int &row);

  void AddIntRow(const char *name, int32_t value, int &row);
  void AddShortRow(const char *name, int16_t value, int &row);
  void AddRealRow(const char *name, double value, int &row);
  // A text slot of `size` bytes, shown up to its first zero.
  void AddTextRow(const char *name, const char *value, size_t size, int &row);

 protected:
  void DoDataExchange(CDataExchange *dx) override;

 private:
  void addRow(const char *name, const char *value, int &row);
  void header(const DBobject *record, bool withObjectId, int &row);
};
