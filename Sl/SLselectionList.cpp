// Selection lists.
#include "Sl/SLselectionList.h"

#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "dicom/DCODtree.h"

namespace {

// Keeps reference-counted lists of images, where an entry holds either an image record chain or
// just the identifying texts copied from one. A list takes over one reference per appended entry
// and gives it back when emptied. An entry deletes itself at count zero, along with the data set
// and file records it still owns. Lookup by index moves positions remembered in the list, so even
// const reads change its state.
struct ChainTexts {
  CString patientId, studyUid, seriesUid, imageUid;
};

// Stops at the first missing link, leaving the texts above it empty: a series without a study
// still yields the image and series UIDs.
ChainTexts textsOf(imageOB *image) {
  ChainTexts t;
  if (!image) return t;
  t.imageUid = SLgetTextField(image, IoNimageInstanceUID);
  seriesOB *series = image->series;
  if (!series) return t;
  t.seriesUid = SLgetTextField(series, IoNseriesInstanceUID);
  studyOB *study = series->study;
  if (!study) return t;
  t.studyUid = SLgetTextField(study, IoNstudyInstanceUID);
  if (study->patient) t.patientId = SLgetTextField(study->patient, IoNpatientID);
  return t;
}

}  // namespace

// --- entries ---------------------------------------------------------------------

SLselectionEntry::SLselectionEntry(imageOB *image) : m_record(image) { SLretainImageChain(image); }

SLselectionEntry::~SLselectionEntry() {
  if (m_dataset) DCODdeleteData(&m_dataset);
  SLreleaseImageChain(m_fileRecords);
  SLreleaseImageChain(m_record);
}

int32_t SLselectionEntry::Release() {
  // Copied to a local because the member is gone after the delete.
  int32_t left = --m_refCount;
  if (left == 0) delete this;
  return left;
}

void SLselectionEntry::SetDataset(DCdata *dataset) {
  // Setting the same pointer again must not delete the data set being kept.
  if (m_dataset && m_dataset != dataset) DCODdeleteData(&m_dataset);
  m_dataset = dataset;
}

// Ownership passes to the caller; clearing the member keeps the destructor from deleting the data
// set.
DCdata *SLselectionEntry::TakeDataset() {
  DCdata *d = m_dataset;
  m_dataset = nullptr;
  return d;
}

// Takes over the caller's hold on the chain; unlike the constructor, it does not retain.
void SLselectionEntry::SetFileRecords(imageOB *image) {
  SLreleaseImageChain(m_fileRecords);
  m_fileRecords = image;
}

imageOB *SLselectionEntry::TakeFileRecords() {
  imageOB *image = m_fileRecords;
  m_fileRecords = nullptr;
  return image;
}

CString SLselectionEntry::GetPatientId() const { return textsOf(m_record).patientId; }
CString SLselectionEntry::GetStudyUid() const { return textsOf(m_record).studyUid; }
CString SLselectionEntry::GetSeriesUid() const { return textsOf(m_record).seriesUid; }
CString SLselectionEntry::GetImageUid() const { return textsOf(m_record).imageUid; }

// The base gets no record, so the entry keeps copied texts and no hold on the chain.
SLselectionTextEntry::SLselectionTextEntry(imageOB *image) : SLselectionEntry(nullptr) {
  m_needsRead = false;
  ChainTexts t = textsOf(image);
  m_patientId = t.patientId;
  m_studyUid = t.studyUid;
  m_seriesUid = t.seriesUid;
  m_imageUid = t.imageUid;
}

// --- lists -----------------------------------------------------------------------

SLselectionList::SLselectionList(seriesOB *series) {
  if (!series) return;
  m_modality = SLgetTextField(series, IoNseriesModality);
  m_seriesTitle = SLgetTextField(series, IoNseriesDescription);
  if (m_seriesTitle.IsEmpty()) m_seriesTitle = SLgetTextField(series, IoNseriesScanningSequence);
  studyOB *study = series->study;
  if (!study) return;
  m_studyUid = SLgetTextField(study, IoNstudyInstanceUID);
  m_accessionNumber = SLgetTextField(study, IoNaccessionNumber);
  if (!study->patient) return;
  m_patientId = SLgetTextField(study->patient, IoNpatientID);
  m_patientName = SLgetTextField(study->patient, IoNfamilyName);
}

SLselectionList::~SLselectionList() { RemoveAll(); }

int32_t SLselectionList::Release() {
  int32_t left = --m_refCount;
  if (left == 0) delete this;
  return left;
}

void SLselectionList::Append(SLselectionEntry *entry) {
  if (entry) m_entries.AddTail(entry);
}

void SLselectionList::RemoveAll() {
  // Remembered positions would dangle once their nodes are removed.
  for (Cursor &c : m_cursors) c = Cursor{};
  while (!m_entries.IsEmpty()) static_cast<SLselectionEntry *>(m_entries.RemoveHead())->Release();
}

SLselectionEntry *SLselectionList::GetAt(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  // On from the nearest place asked for before: loops over a series of
  // 100,000 images stay linear.
  Cursor *c = nullptr;
  for (Cursor &k : m_cursors)
    if (k.at && k.index <= index && (!c || k.index > c->index)) c = &k;
  if (!c) {
    // No cursor lies at or before the index, so the one with the lower index restarts at the head.
    // With cursors at 10 and 500, asking for 5 restarts the first; 503 would take three steps from
    // the second.
    c = m_cursors[0].index > m_cursors[1].index ? &m_cursors[1] : &m_cursors[0];
    *c = Cursor{m_entries.GetHeadPosition(), 0};
  }
  for (; c->index < index; ++c->index) m_entries.GetNext(c->at);
  // GetNext advances its argument, so a copy keeps the cursor on the entry returned.
  POSITION p = c->at;
  return static_cast<SLselectionEntry *>(m_entries.GetNext(p));
}

SLselectionTextList::SLselectionTextList(seriesOB *series) : SLselectionList(series) {
  m_kind = kTextList;
  m_textsOnly = true;
}
