// The change summary and selection lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sl/SLchangeSummary.h"
#include "Sl/SLrecords.h"
#include "Sl/SLselectionList.h"
#include "dicom/DCODtree.h"
#include "sl_fixture.h"

using namespace sltest;

namespace {

std::string text(DBobject *r, int32_t id) { return std::string(SLgetTextField(r, id)); }

DCdata *newData() {
  DCdata *d = nullptr;
  DCODnewData(&d);
  return d;
}

}  // namespace

TEST(ChangeSummary, RestoresTheListedValues) {
  imageOB *im = chain("PID", "1.1", "1.1.1", "1.1.1.1");
  patientOB *p = im->series->study->patient;
  std::string longName(300, 'N');
  OBpatientVaSet(p, IoNfamilyName, "LISTED", IoNpatientBirthDate, "", 0);
  OBseriesVaSet(im->series, IoNseriesNumber, 0, IoNseriesDescription, "LISTED SERIES", 0);
  SLchangeSummary summary;
  summary.Snapshot(im);
  // The file's values.
  OBpatientVaSet(p, IoNfamilyName, "FROM FILE", IoNpatientBirthDate, "01-JAN-1970", 0);
  OBseriesVaSet(im->series, IoNseriesNumber, 5, IoNseriesDescription, "FILE SERIES", 0);
  OBimageVaSet(im, IoNimageInstanceUID, "9.9", 0);
  summary.Restore(im);
  EXPECT_EQ(text(p, IoNfamilyName), "LISTED");
  EXPECT_EQ(text(p, IoNpatientBirthDate), "");  // a patient's value listed empty stays empty
  EXPECT_EQ(SLgetIntField(im->series, IoNseriesNumber), 5);  // listed 0: not restored
  EXPECT_EQ(text(im->series, IoNseriesDescription), "LISTED SERIES");
  EXPECT_EQ(text(im, IoNimageInstanceUID), "1.1.1.1");
  // A value as long as the field holds comes back whole.
  std::string full(64, 'L');
  OBpatientVaSet(p, IoNfamilyName, full.c_str(), 0);
  summary.Snapshot(im);
  OBpatientVaSet(p, IoNfamilyName, longName.c_str(), 0);
  summary.Restore(im);
  EXPECT_EQ(text(p, IoNfamilyName), full);
  SLreleaseImageChain(im);

  // An image without series keeps and restores only its UID.
  imageOB *lone = image("2.2");
  summary.Snapshot(lone);
  OBimageVaSet(lone, IoNimageInstanceUID, "3.3", 0);
  summary.Restore(lone);
  EXPECT_EQ(text(lone, IoNimageInstanceUID), "2.2");
  OBobjectFree(lone);
  summary.Snapshot(nullptr);
  summary.Restore(nullptr);
}

TEST(SelectionList, TextsReferencesAndRelease) {
  auto *empty = new SLselectionList;
  EXPECT_TRUE(empty->IsAllProcessed());
  EXPECT_EQ(std::string(empty->GetSeriesTitle()), "");
  EXPECT_EQ(std::string(empty->GetPatientId()), "");
  EXPECT_EQ(std::string(empty->GetStudyUid()), "");
  EXPECT_EQ(empty->GetKind(), SLselectionList::kRecordList);

  imageOB *im = chain("PID7", "7.1", "7.1.1", "7.1.1.1");
  seriesOB *se = im->series;
  OBseriesVaSet(se, IoNseriesScanningSequence, "SE", 0);
  OBstudyVaSet(se->study, IoNaccessionNumber, "ACC", 0);
  auto *list = new SLselectionList(se);
  EXPECT_EQ(std::string(list->GetSeriesTitle()), "SE");  // no description
  EXPECT_EQ(std::string(list->GetModality()), "CT");
  EXPECT_EQ(std::string(list->GetStudyUid()), "7.1");
  EXPECT_EQ(std::string(list->GetAccessionNumber()), "ACC");
  EXPECT_EQ(std::string(list->GetPatientId()), "PID7");
  EXPECT_EQ(std::string(list->GetPatientName()), "DOE");

  auto *entry = new SLselectionEntry(im);
  EXPECT_EQ(refs(im), 2);
  EXPECT_EQ(refs(se->study->patient), 2);
  EXPECT_EQ(std::string(entry->GetPatientId()), "PID7");
  EXPECT_EQ(std::string(entry->GetSeriesUid()), "7.1.1");
  entry->AddRef();  // held elsewhere too
  list->Append(entry);
  list->Append(new SLselectionEntry(im));
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_FALSE(list->IsAllProcessed());
  list->MarkProcessed();
  list->MarkProcessed();
  EXPECT_TRUE(list->IsAllProcessed());
  EXPECT_EQ(refs(im), 3);

  // Datasets: a replaced one is deleted; a taken one is the caller's.
  entry->SetDataset(newData());
  entry->SetDataset(newData());
  DCdata *taken = entry->TakeDataset();
  ASSERT_NE(taken, nullptr);
  DCODdeleteData(&taken);
  entry->SetDataset(newData());  // left in the entry: deleted with it

  list->AddRef();
  EXPECT_EQ(list->Release(), 1);
  EXPECT_EQ(list->Release(), 0);  // every entry once; ours survives
  EXPECT_EQ(refs(im), 2);
  EXPECT_EQ(std::string(entry->GetImageUid()), "7.1.1.1");
  EXPECT_EQ(entry->Release(), 0);
  EXPECT_EQ(refs(im), 1);

  // Text entries copy the texts; a record entry of an image without series
  // answers only the image UID.
  auto *texts = new SLselectionTextList(se);
  EXPECT_EQ(texts->GetKind(), SLselectionList::kTextList);
  EXPECT_TRUE(texts->IsTextsOnly());
  auto *te = new SLselectionTextEntry(im);
  EXPECT_FALSE(te->NeedsRead());
  EXPECT_EQ(te->GetRecord(), nullptr);
  texts->Append(te);
  EXPECT_EQ(std::string(texts->GetAt(0)->GetStudyUid()), "7.1");
  EXPECT_EQ(texts->GetAt(1), nullptr);
  SLreleaseImageChain(im);
  EXPECT_EQ(std::string(te->GetPatientId()), "PID7");  // copies outlive the records
  texts->Release();

  imageOB *lone = image("8.8");
  auto *e = new SLselectionEntry(lone);
  EXPECT_EQ(std::string(e->GetImageUid()), "8.8");
  EXPECT_EQ(std::string(e->GetSeriesUid()), "");
  EXPECT_EQ(std::string(e->GetPatientId()), "");
  e->Release();
  OBobjectFree(lone);
  EXPECT_EQ(empty->Release(), 0);
}

// Entries by index in any order (a read and the fetch ahead of it walk the
// list at once), past either end, after appends and after the list emptied.
TEST(SelectionList, EntriesByIndexInAnyOrder) {
  imageOB *im = chain("PID9", "9.1", "9.1.1", "9.1.1.1");
  auto *list = new SLselectionList(im->series);
  std::vector<SLselectionEntry *> entries;
  auto append = [&](int n) {
    for (int i = 0; i < n; ++i) {
      entries.push_back(new SLselectionEntry(im));
      list->Append(entries.back());
    }
  };
  append(40);
  const int kAsked[] = {0, 1, 2, 30, 3, 31, 4, 39, 40, -1, 5, 38, 0, 20, 19, 21, 2};
  for (int i : kAsked)
    EXPECT_EQ(list->GetAt(i), i >= 0 && i < 40 ? entries[size_t(i)] : nullptr) << i;
  append(5);  // a walk goes on into appended entries
  for (int i : {39, 44, 41, 45})
    EXPECT_EQ(list->GetAt(i), i < 45 ? entries[size_t(i)] : nullptr) << i;
  list->RemoveAll();
  EXPECT_EQ(list->GetAt(0), nullptr);
  entries.clear();
  append(2);
  EXPECT_EQ(list->GetAt(1), entries[1]);
  EXPECT_EQ(list->GetAt(0), entries[0]);
  list->Release();
  SLreleaseImageChain(im);
}
