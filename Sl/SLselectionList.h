// Selection lists: the unit of work the desktop hands to a connection when
// images are to be opened. A record list holds one entry per image record; a
// text list holds only the identifying texts of images.
//
// Ownership: the list and its entries are reference-counted (1 at
// construction); the list holds one reference on each entry it holds. A
// record entry holds one reference on its image and on the image's series,
// study and patient. An entry owns its dataset until a node takes it
// (TakeDataset); a dataset replaced or left in the entry is deleted. It holds
// one reference on each record of its file's own chain until a node takes
// them (TakeFileRecords); a chain replaced or left in the entry is released.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "platform/mfc/afx.h"
#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxstr.h"

struct DCdata;

class SLselectionEntry {
 public:
  // Takes its own references on the image's chain (image may be null).
  explicit SLselectionEntry(imageOB *image);

  void AddRef() { ++m_refCount; }
  // The remaining count; the entry is deleted at zero.
  int32_t Release();

  virtual bool IsCancelled() const { return m_cancelled; }
  virtual void SetCancelled(bool value) { m_cancelled = value; }
  virtual bool IsComplete() const { return m_complete; }
  virtual void SetComplete(bool value) { m_complete = value; }
  // Done: read, by the list or before it was made. A list hands an entry
  // done before it runs to the callback as it is, without reading it again.
  virtual bool IsDone() const { return m_done; }
  virtual void SetDone(bool value) { m_done = value; }
  virtual CString GetPatientId() const;
  virtual CString GetStudyUid() const;
  virtual CString GetSeriesUid() const;
  virtual CString GetImageUid() const;

  bool NeedsRead() const { return m_needsRead; }
  void SetNeedsRead(bool value) { m_needsRead = value; }
  // Takes the dataset; one held before is deleted.
  void SetDataset(DCdata *dataset);
  DCdata *GetDataset() const { return m_dataset; }
  // Hands the dataset over to the caller; the entry forgets it.
  DCdata *TakeDataset();
  // The records of the image's file, a chain of its own (image, series,
  // study, patient) that the image shows; null: its listed records. Takes
  // the caller's references.
  void SetFileRecords(imageOB *image);
  imageOB *GetFileRecords() const { return m_fileRecords; }
  // Hands the chain over with its references; the entry forgets it.
  imageOB *TakeFileRecords();
  void SetResult(int32_t code) { m_result = code; }
  int32_t GetResult() const { return m_result; }
  imageOB *GetRecord() const { return m_record; }

 protected:
  virtual ~SLselectionEntry();

  int32_t m_refCount = 1;
  imageOB *m_record;
  DCdata *m_dataset = nullptr;
  imageOB *m_fileRecords = nullptr;
  int32_t m_result = 0;
  bool m_complete = false;
  bool m_needsRead = true;
  bool m_done = false;
  bool m_cancelled = false;
};

// An entry without record: the four identifying texts of one image, copied
// at construction as far as the image's links reach. Never read.
class SLselectionTextEntry : public SLselectionEntry {
 public:
  explicit SLselectionTextEntry(imageOB *image);
  CString GetPatientId() const override { return m_patientId; }
  CString GetStudyUid() const override { return m_studyUid; }
  CString GetSeriesUid() const override { return m_seriesUid; }
  CString GetImageUid() const override { return m_imageUid; }

 private:
  CString m_patientId, m_studyUid, m_seriesUid, m_imageUid;
};

class SLselectionList : public CObject {
 public:
  enum Kind { kRecordList = 1, kTextList = 2 };

  // The texts of the series, its study and patient; all empty for null.
  explicit SLselectionList(seriesOB *series = nullptr);

  void AddRef() { ++m_refCount; }
  // The remaining count; at zero every entry loses one reference and the
  // list is deleted.
  int32_t Release();
  // Appends an entry, taking over the caller's reference.
  void Append(SLselectionEntry *entry);
  virtual void RemoveAll();
  virtual CString GetSeriesTitle() const { return m_seriesTitle; }
  bool IsAllProcessed() const { return m_processed >= (int32_t)m_entries.GetCount(); }
  void MarkProcessed() { ++m_processed; }
  int32_t GetProcessed() const { return m_processed; }
  // How many entries, from the first, had their files fetched ahead.
  int32_t GetPrefetched() const { return m_prefetched; }
  void SetPrefetched(int32_t count) { m_prefetched = count; }
  int32_t GetCount() const { return (int32_t)m_entries.GetCount(); }
  // Entries in list order (null past the end).
  SLselectionEntry *GetAt(int32_t index) const;
  int32_t GetKind() const { return m_kind; }
  bool IsTextsOnly() const { return m_textsOnly; }
  // Stopped by its owner (the window it was read for went): the read ends
  // at its next entry and tells the callback of no entry after that.
  void Stop() { m_stopped = true; }
  bool IsStopped() const { return m_stopped; }

  const CString &GetPatientId() const { return m_patientId; }
  const CString &GetPatientName() const { return m_patientName; }
  const CString &GetStudyUid() const { return m_studyUid; }
  const CString &GetAccessionNumber() const { return m_accessionNumber; }
  const CString &GetModality() const { return m_modality; }

 protected:
  ~SLselectionList() override;

  CPtrList m_entries;
  // Where GetAt stood last, for two walks at once (a read and the fetch
  // ahead of it); entries are only appended while they are used.
  struct Cursor {
    POSITION at = nullptr;
    int32_t index = 0;
  };
  mutable Cursor m_cursors[2];
  int32_t m_refCount = 1;
  int32_t m_processed = 0;
  int32_t m_prefetched = 0;
  int32_t m_kind = kRecordList;
  bool m_textsOnly = false;
  bool m_stopped = false;
  CString m_patientId, m_patientName, m_studyUid, m_accessionNumber, m_seriesTitle, m_modality;
};

class SLselectionTextList : public SLselectionList {
 public:
  explicit SLselectionTextList(seriesOB *series = nullptr);
};
