#include <gtest/gtest.h>

#include "dcd_fixture.h"
#include "dicom/DCODtags.h"

using namespace dcdtest;

namespace {

struct Medium {
  TempDir dir;   // the file set
  TempDir src;   // files to add
  DCDdicomdir *dd = new DCDdicomdir();
  Medium() {
    EXPECT_EQ(makeEmptyDicomdir(dir.path), DCOD_OK);
    dd->SetDirectory(dir.path.c_str());
  }
  ~Medium() { dd->Destroy(); }
  std::string image(const std::string &name, const ImageAttributes &rtab) {
    const std::string p = src / name;
    EXPECT_TRUE(writeImage(p, rtab));
    return p;
  }
  std::string reloaded() {
    DCDdicomdir *other = new DCDdicomdir();
    other->SetDirectory(dir.path.c_str());
    EXPECT_EQ(other->Load(), DCOD_OK);
    std::string l = listing(other);
    other->Destroy();
    return l;
  }
};

bool dcmdumpAccepts(const std::string &path) {
  int rc = 0;
  const std::string err = run("dcmdump -q '" + path + "' 2>&1 >/dev/null", &rc);
  return rc == 0 && err.empty();
}

}  // namespace

TEST(DCDupdate, AddFilesCopiesAndIndexesThem) {
  Medium m;
  ImageAttributes a;
  ImageAttributes b = a;
  b.sopUid = "1.2.3.4.1.1.2";
  b.instanceNumber = 2;
  ImageAttributes c = a;
  c.studyUid = "1.2.3.4.2";
  c.seriesUid = "1.2.3.4.2.1";
  c.sopUid = "1.2.3.4.2.1.1";
  c.modality = "MR";
  c.sopClass = "1.2.840.10008.5.1.4.1.1.4";
  ASSERT_EQ(m.dd->AddFile(m.image("a.dcm", a).c_str()), DCOD_OK);
  ASSERT_EQ(m.dd->AddFile(m.image("b.dcm", b).c_str()), DCOD_OK);
  ASSERT_EQ(m.dd->AddFile(m.image("c.dcm", c).c_str()), DCOD_OK);
  EXPECT_TRUE(exists(m.dir / "CT000001"));
  EXPECT_TRUE(exists(m.dir / "CT000002"));
  EXPECT_TRUE(exists(m.dir / "MR000003"));
  // The same instance again: listed already (5), and its copy removed.
  EXPECT_EQ(m.dd->AddFile(m.image("a2.dcm", a).c_str()), DCD_EXISTS);
  EXPECT_FALSE(exists(m.dir / "CT000004"));
  EXPECT_EQ(m.dd->GetLockDepth(), 0);

  const std::string expected =
      "PATIENT P1\n"
      "  STUDY 1.2.3.4.1\n"
      "    SERIES 1.2.3.4.1.1\n"
      "      IMAGE CT000001\n"
      "      IMAGE CT000002\n"
      "  STUDY 1.2.3.4.2\n"
      "    SERIES 1.2.3.4.2.1\n"
      "      IMAGE MR000003\n";
  EXPECT_EQ(m.reloaded(), expected);
  // An independent reader follows our offsets to the same tree, and DCMTK
  // reads the file without complaint.
  if (havePydicom()) {
    EXPECT_EQ(pydicomListings({m.dir / "DICOMDIR"}), std::vector<std::string>{expected});
  }
  if (haveTool("dcmdump")) {
    EXPECT_TRUE(dcmdumpAccepts(m.dir / "DICOMDIR"));
  }
  DCDdicomdir *check = new DCDdicomdir();
  check->SetDirectory(m.dir.path.c_str());
  ASSERT_EQ(check->Load(), DCOD_OK);
  EXPECT_EQ(check->GetPreambleKind(), 3);
  EXPECT_EQ(check->GetGeneration(), 4);  // the empty file, then three updates
  DCDrecord *img = check->FindFirst(DCD_LEVEL_IMAGE, 4);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->GetString(DCM_ReferencedSOPClassUIDInFile), a.sopClass);
  EXPECT_EQ(img->GetString(DCM_ReferencedSOPInstanceUIDInFile), a.sopUid);
  EXPECT_EQ(img->GetString(DCM_ReferencedTransferSyntaxUIDInFile), "1.2.840.10008.1.2.1");
  check->Destroy();
}

TEST(DCDupdate, AddRecordJoinsTheExistingParent) {
  Medium m;
  ASSERT_EQ(m.dd->AddFile(m.image("a.dcm", ImageAttributes()).c_str()), DCOD_OK);
  ASSERT_EQ(m.dd->Refresh(), DCOD_OK);
  DCDrecord *patient = m.dd->GetFirstChild();
  ASSERT_NE(patient, nullptr);

  // A study built by the caller below the patient of an earlier load.
  DCDrecord *study = DCDnewRecord("STUDY");
  study->SetValue(DCM_StudyInstanceUID, DCDvalue::Text("9.9"));
  patient->InsertAt(study, -1, true);
  study->AddReference();  // ours, besides the tree's
  ASSERT_EQ(m.dd->AddRecord(&study), DCOD_OK);
  study->Release();
  EXPECT_EQ(m.reloaded(),
            "PATIENT P1\n  STUDY 1.2.3.4.1\n    SERIES 1.2.3.4.1.1\n      IMAGE CT000001\n  STUDY 9.9\n");

  DCDrecord *again = DCDnewRecord("STUDY");
  again->SetValue(DCM_StudyInstanceUID, DCDvalue::Text("9.9"));
  m.dd->GetFirstChild()->InsertAt(again, -1, true);
  again->AddReference();
  ASSERT_EQ(m.dd->AddRecord(&again), DCD_EXISTS);
  EXPECT_EQ(again->GetLevel(), DCD_LEVEL_STUDY);  // the existing record
  again->Release();

  DCDrecord *orphan = DCDnewRecord("SERIES");
  EXPECT_EQ(m.dd->AddRecord(&orphan), DCOD_BADLIST);
  orphan->Release();
  EXPECT_EQ(m.dd->GetLockDepth(), 0);
}

namespace {
// A study record that tells when it is deleted.
struct WatchedStudy : DCDstudyRecord {
  bool *gone;
  explicit WatchedStudy(bool *g) : gone(g) {}
  ~WatchedStudy() override { *gone = true; }
};
}  // namespace

// Inside a batch (the lock held, no reload) the tree the caller built on is
// the one updated: the caller's record hangs in it with the tree's
// reference, as after a load. Adding it gives up that reference too.
TEST(DCDupdate, AddRecordUnderAHeldLock) {
  Medium m;
  ASSERT_EQ(m.dd->AddFile(m.image("a.dcm", ImageAttributes()).c_str()), DCOD_OK);
  ASSERT_EQ(m.dd->Refresh(), DCOD_OK);
  ASSERT_EQ(m.dd->Lock(), DCOD_OK);
  DCDrecord *patient = m.dd->GetFirstChild();
  ASSERT_NE(patient, nullptr);
  DCDrecord *existing = patient->GetFirstChild();
  ASSERT_NE(existing, nullptr);
  const int32_t existingRefs = existing->GetRefCount();

  // The study is present already: the caller's copy goes, its reference
  // moves to the one in the tree.
  bool gone = false;
  DCDrecord *study = new WatchedStudy(&gone);
  study->SetValue(DCM_StudyInstanceUID, DCDvalue::Text("1.2.3.4.1"));
  patient->InsertAt(study, -1, true);
  study->AddReference();  // ours, besides the tree's
  ASSERT_EQ(m.dd->AddRecord(&study), DCD_EXISTS);
  EXPECT_EQ(study, existing);
  EXPECT_TRUE(gone);  // LeakSanitizer: it was left with the tree's reference
  EXPECT_EQ(patient->GetChildCount(), 1);
  study->Release();
  EXPECT_EQ(existing->GetRefCount(), existingRefs);

  // A new one is saved and held once by the tree, once by us.
  bool newGone = false;
  DCDrecord *fresh = new WatchedStudy(&newGone);
  fresh->SetValue(DCM_StudyInstanceUID, DCDvalue::Text("9.9"));
  patient->InsertAt(fresh, -1, true);
  fresh->AddReference();
  ASSERT_EQ(m.dd->AddRecord(&fresh), DCOD_OK);
  EXPECT_EQ(fresh->GetRefCount(), 2);
  fresh->Release();
  EXPECT_EQ(m.dd->GetLockDepth(), 1);
  ASSERT_EQ(m.dd->Unlock(), DCOD_OK);
  EXPECT_EQ(
      m.reloaded(),
      "PATIENT P1\n  STUDY 1.2.3.4.1\n    SERIES 1.2.3.4.1.1\n      IMAGE CT000001\n  STUDY 9.9\n");
  ASSERT_EQ(m.dd->Refresh(), DCOD_OK);  // the tree's references go with it
  EXPECT_TRUE(newGone);
}

TEST(DCDupdate, AnonymousPatientsNeverMerge) {
  Medium m;
  ImageAttributes a;
  a.patientId = "";
  a.patientName = "";
  ImageAttributes b = a;
  b.studyUid = "5.5";
  b.seriesUid = "5.5.1";
  b.sopUid = "5.5.1.1";
  ASSERT_EQ(m.dd->AddFile(m.image("a.dcm", a).c_str()), DCOD_OK);
  ASSERT_EQ(m.dd->AddFile(m.image("b.dcm", b).c_str()), DCOD_OK);
  ASSERT_EQ(m.dd->Refresh(), DCOD_OK);
  EXPECT_EQ(countLevel(m.dd, DCD_LEVEL_PATIENT), 2);
  // A study added below the second of them lands there, not below the first.
  DCDrecord *second = m.dd->GetLastChild();
  DCDrecord *study = DCDnewRecord("STUDY");
  study->SetValue(DCM_StudyInstanceUID, DCDvalue::Text("6.6"));
  second->InsertAt(study, -1, true);
  study->AddReference();
  ASSERT_EQ(m.dd->AddRecord(&study), DCOD_OK);
  study->Release();
  ASSERT_EQ(m.dd->Refresh(), DCOD_OK);
  EXPECT_EQ(m.dd->GetFirstChild()->GetChildCount(), 1);
  EXPECT_EQ(m.dd->GetLastChild()->GetChildCount(), 2);
}

// Records of types the model does not know and elements beyond the keys
// survive an update.
TEST(DCDupdate, UpdateKeepsWhatItDoesNotModel) {
  if (!haveSamples()) GTEST_SKIP();
  for (const char *name : {"DICOMDIR", "DICOMDIR-nopatient"}) {
    SCOPED_TRACE(name);
    TempDir t;
    writeAll(t / "DICOMDIR", readAll(std::string(kSamples) + "/" + name));
    const std::string before = run("dcmdump '" + (t / "DICOMDIR") + "' 2>/dev/null | grep -c ImageType");
    DCDdicomdir *dd = new DCDdicomdir();
    dd->SetDirectory(t.path.c_str());
    ASSERT_EQ(dd->Load(), DCOD_OK);
    const std::string tree = listing(dd);
    DCDrecord *series = dd->FindFirst(DCD_LEVEL_SERIES, 3);
    ASSERT_NE(series, nullptr);
    DCDrecord *image = DCDnewRecord("IMAGE");
    image->SetValue(DCM_ReferencedSOPInstanceUIDInFile, DCDvalue::Text("7.7.7"));
    image->SetValue(DCM_ReferencedFileID, DCDvalue::Text("NEW"));
    series->InsertAt(image, -1, true);
    image->AddReference();
    ASSERT_EQ(dd->AddRecord(&image), DCOD_OK);
    image->Release();
    ASSERT_EQ(dd->Refresh(), DCOD_OK);
    EXPECT_EQ(countLevel(dd, DCD_LEVEL_IMAGE), 32);
    EXPECT_EQ(countLevel(dd, DCD_LEVEL_OTHER), std::string(name) == "DICOMDIR" ? 0 : 2);
    // Without the new image the tree is the one read from the sample.
    DCDrecord *added = dd->FindByKeyText("7.7.7");
    ASSERT_NE(added, nullptr);
    added->Destroy();
    EXPECT_EQ(listing(dd), tree);
    dd->Destroy();
    if (haveTool("dcmdump")) {
      EXPECT_TRUE(dcmdumpAccepts(t / "DICOMDIR"));
      EXPECT_EQ(run("dcmdump '" + (t / "DICOMDIR") + "' 2>/dev/null | grep -c ImageType"), before);
    }
  }
}

TEST(DCDupdate, RemoveDeletesFilesOnlyAfterTheSave) {
  Medium m;
  ImageAttributes a;
  ImageAttributes b = a;
  b.sopUid = "1.2.3.4.1.1.2";
  ASSERT_EQ(m.dd->AddFile(m.image("a.dcm", a).c_str()), DCOD_OK);
  ASSERT_EQ(m.dd->AddFile(m.image("b.dcm", b).c_str()), DCOD_OK);
  ASSERT_EQ(m.dd->Refresh(), DCOD_OK);
  DCDrecord *series = m.dd->FindFirst(DCD_LEVEL_SERIES, 3);
  ASSERT_NE(series, nullptr);
  series->AddReference();

  // A save that cannot write: the index and the files stay.
  const std::vector<char> index = readAll(m.dir / "DICOMDIR");
  ASSERT_EQ(mkdir((m.dir / "DICOMDIR.new").c_str(), 0755), 0);
  EXPECT_NE(m.dd->RemoveRecord(series), DCOD_OK);
  EXPECT_EQ(readAll(m.dir / "DICOMDIR"), index);
  EXPECT_TRUE(exists(m.dir / "CT000001"));
  EXPECT_TRUE(exists(m.dir / "CT000002"));
  EXPECT_EQ(countLevel(m.dd, DCD_LEVEL_IMAGE), 2);
  rmdir((m.dir / "DICOMDIR.new").c_str());

  EXPECT_EQ(m.dd->RemoveRecord(series), DCOD_OK);
  series->Release();
  EXPECT_FALSE(exists(m.dir / "CT000001"));
  EXPECT_FALSE(exists(m.dir / "CT000002"));
  EXPECT_EQ(m.reloaded(), "PATIENT P1\n  STUDY 1.2.3.4.1\n");
  EXPECT_EQ(m.dd->GetLockDepth(), 0);
}

// A save writes its new index to a file of its own: a link planted under
// that name (as another user who may write the folder could) is removed,
// and the file it names is left as it was.
TEST(DCDupdate, ASaveNeverWritesThroughTheNameOfItsNewIndex) {
  Medium m;
  TempDir elsewhere;
  const std::string victim = elsewhere / "victim";
  const std::vector<char> kept = {'k', 'e', 'p', 't'};
  writeAll(victim, kept);
  ASSERT_EQ(symlink(victim.c_str(), (m.dir / "DICOMDIR.new").c_str()), 0);
  ImageAttributes a;
  ASSERT_EQ(m.dd->AddFile(m.image("a.dcm", a).c_str()), DCOD_OK);
  ASSERT_EQ(m.dd->Refresh(), DCOD_OK);
  EXPECT_EQ(readAll(victim), kept);
  struct stat st;
  EXPECT_NE(lstat((m.dir / "DICOMDIR.new").c_str(), &st), 0);
  EXPECT_NE(m.reloaded().find("PATIENT"), std::string::npos);
}

TEST(DCDupdate, PermissionsOfTheMedium) {
  Medium m;
  EXPECT_TRUE(m.dd->IsWritable());
  EXPECT_TRUE(m.dd->CanInsert("PATIENT"));
  EXPECT_TRUE(m.dd->CanDelete("IMAGE"));
  EXPECT_FALSE(m.dd->CanInsert("RESULTS"));
  EXPECT_FALSE(m.dd->CanUpdate());
  DCDdicomdir *none = new DCDdicomdir();
  EXPECT_FALSE(none->IsWritable());
  EXPECT_FALSE(none->CanInsert("PATIENT"));
  none->Destroy();
}

// Files go from their folder opened beneath the medium's: a folder turned
// into a link out since its files were named (a lock held since the last
// load) loses nothing outside.
TEST(DCDupdate, RemoveNeverDeletesThroughAFolderTurnedOut) {
  Medium m;
  TempDir outside;
  writeAll(outside / "CT000001", {'v'});
  ASSERT_EQ(mkdir((m.dir / "SUB").c_str(), 0755), 0);
  ASSERT_EQ(m.dd->AddFileToSet(m.image("a.dcm", ImageAttributes()).c_str(), true, nullptr, "SUB"),
            DCOD_OK);
  ASSERT_EQ(m.dd->Refresh(), DCOD_OK);
  DCDrecord *series = m.dd->FindFirst(DCD_LEVEL_SERIES, 3);
  ASSERT_NE(series, nullptr);
  char *listed = m.dd->GetReferencedPath(series->GetFirstChild());
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(std::string(listed), m.dir / "SUB/CT000001");
  free(listed);

  ASSERT_EQ(m.dd->Lock(), DCOD_OK);
  ASSERT_EQ(rename((m.dir / "SUB").c_str(), (m.dir / "OLD").c_str()), 0);
  ASSERT_EQ(symlink(outside.path.c_str(), (m.dir / "SUB").c_str()), 0);
  series->AddReference();
  EXPECT_EQ(m.dd->RemoveRecord(series), DCOD_OK);
  series->Release();
  ASSERT_EQ(m.dd->Unlock(), DCOD_OK);
  EXPECT_TRUE(exists(outside / "CT000001")) << "a file outside the medium was removed";
  EXPECT_TRUE(exists(m.dir / "OLD/CT000001"));
}
