/*
 * Checks single records and small trees: the kinds of their values, the composed patient key,
 * purging, searches limited by depth, and the conversion of names. A record from DCDnewRecord
 * belongs to the test, which releases it, whereas one from addRecord lives in its tree and goes
 * with dd->Destroy. The tests for the patient key and for name conversion change process-wide
 * settings, the key mode and an environment variable, and restore them at the end.
 */
#include <gtest/gtest.h>

#include "Ob_db/Db/DBcontext.h"
#include "dcd_fixture.h"
#include "dicom/DCODtags.h"

using namespace dcdtest;

TEST(DCDload, RecordValuesKeepTheirKind) {
  DCDrecord *r = DCDnewRecord("SERIES");
  ASSERT_NE(r, nullptr);
  // A new record holds the in-use flag and nothing else.
  EXPECT_EQ(r->GetKeyValues().Size(), 1u);
  // A new record starts as in use; a flag of 0 would make the next purge take it out.
  EXPECT_EQ(r->GetValue(DCM_RecordInUseFlag).integer, 0xFFFF);

  r->SetValue(DCM_SeriesNumber, DCDvalue::Int(4));
  // Setters do not convert between kinds: a text set on an integer value is dropped, even one that
  // reads as a number, and 4 remains.
  r->SetText(DCM_SeriesNumber, "5");  // an integer stays an integer
  EXPECT_EQ(r->GetValue(DCM_SeriesNumber).kind, DCD_VALUE_INT);
  EXPECT_EQ(r->GetValue(DCM_SeriesNumber).integer, 4);
  r->SetValue(DCM_Modality, DCDvalue::Text("CT"));
  r->SetInt(DCM_Modality, 7);  // a text stays a text
  EXPECT_EQ(r->GetString(DCM_Modality), "CT");
  // Not a key of the class: ignored, and read back as none.
  r->SetValue(DCM_PatientName, DCDvalue::Text("DOE"));
  EXPECT_EQ(r->GetValue(DCM_PatientName).kind, DCD_VALUE_NONE);
  EXPECT_EQ(r->GetKeyType(DCM_PatientName), DCD_KEY_NONE);
  r->Release();

  DCDrecord *image = DCDnewRecord("IMAGE");
  // Slashes become backslashes, which separate the components of a file ID in DICOM.
  image->SetValue(DCM_ReferencedFileID, DCDvalue::Text("A/B/C"));
  EXPECT_EQ(image->GetString(DCM_ReferencedFileID), "A\\B\\C");
  image->Release();

  DCDrecord *other = DCDnewRecord("PRESENTATION");
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(DCDlevelOfTag(DCM_ReferencedSOPInstanceUIDInFile), DCD_LEVEL_IMAGE);
  // A tag gives one level even if several classes have it: the in-use flag, which a SERIES record
  // holds too, counts as PATIENT. A small number such as 12 is taken for an operator, and a tag
  // that is no record key gives ROOT.
  EXPECT_EQ(DCDlevelOfTag(DCM_RecordInUseFlag), DCD_LEVEL_PATIENT);
  EXPECT_EQ(DCDlevelOfTag(12), DCD_LEVEL_OPERATOR);
  EXPECT_EQ(DCDlevelOfTag(DCM_PixelSpacing), DCD_LEVEL_ROOT);
}


TEST(DCDload, PatientKeyByMode) {
  const int saved = DBgetDicomDirPatientPK();
  // The key is the ID and a dot, then in mode 2 the family name, and in mode 3 the family name, a
  // dot and the given name. The second dot stays when there is no given name, as in "123.DOE.". Of
  // the ID at most 32 characters count: the last case has 40 and loses eight.
  struct Case {
    int mode;
    const char *id;
    const char *name;
    const char *key;
  } cases[] = {
      {1, "123", "DOE^JOHN", "123."},
      {2, "123", "DOE^JOHN", "123.DOE"},
      {3, "123", "DOE^JOHN", "123.DOE.JOHN"},
      {3, "123", "DOE", "123.DOE."},
      {2, "1234567890123456789012345678901234567890", "X", "12345678901234567890123456789012.X"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    DBsetDicomDirPatientPK(c.mode);
    DCDrecord *p = DCDnewRecord("PATIENT");
    // The name is set before the ID, so the key has to be composed again when the ID arrives.
    p->SetValue(DCM_PatientName, DCDvalue::Text(c.name));
    p->SetValue(DCM_PatientID, DCDvalue::Text(c.id));
    p->SetValue(DCM_OtherPatientIDs, DCDvalue::Text("ignored"));
    EXPECT_STREQ(p->GetKeyText(), c.key);
    p->Release();
    // Set together, in either order: the same key, composed once.
    for (const bool idFirst : {false, true}) {
      DCDrecord *q = DCDnewRecord("PATIENT");
      const DCDpair name{DCM_PatientName, DCDvalue::Text(c.name)};
      const DCDpair id{DCM_PatientID, DCDvalue::Text(c.id)};
      const DCDpair pairs[] = {idFirst ? id : name, idFirst ? name : id};
      q->SetValues(pairs, 2);
      EXPECT_STREQ(q->GetKeyText(), c.key);
      q->Release();
    }
  }
  DBsetDicomDirPatientPK(saved);
}

// A purge takes out the records whose in-use flag is 0 now, with their
// subtrees, and no other, however the flags of records came and went.
TEST(DCDload, PurgeTakesOutOnlyRecordsMarkedUnused) {
  // This record is marked unused and destroyed outside any tree; its mark must have no effect on
  // the purge of dd below.
  DCDrecord *gone = DCDnewRecord("STUDY");
  gone->SetValue(DCM_RecordInUseFlag, DCDvalue::Int(0));
  gone->Release();
  DCDdicomdir *dd = new DCDdicomdir();
  DCDrecord *p = addRecord(dd, "PATIENT", {txt(DCM_PatientID, "1")});
  DCDrecord *kept = addRecord(p, "STUDY", {txt(DCM_StudyInstanceUID, "1.1")});
  DCDrecord *unused = addRecord(p, "STUDY", {txt(DCM_StudyInstanceUID, "1.2")});
  DCDrecord *series = addRecord(kept, "SERIES", {txt(DCM_SeriesInstanceUID, "1.1.1")});
  addRecord(unused, "SERIES", {txt(DCM_SeriesInstanceUID, "1.2.1")});
  // Nothing in this tree is marked yet, so both studies must survive.
  dd->PurgeUnused();
  EXPECT_EQ(p->GetChildCount(), 2);
  series->SetValue(DCM_RecordInUseFlag, DCDvalue::Int(0));
  // Any flag other than 0 means in use, and what counts is the flag at the time of the purge, not
  // that it was 0 in between.
  series->SetValue(DCM_RecordInUseFlag, DCDvalue::Int(1));  // in use again
  unused->SetValue(DCM_RecordInUseFlag, DCDvalue::Int(0));
  EXPECT_TRUE(unused->MarkedUnused());
  // The purge takes the study out together with its series, so the pointer unused must not be used
  // after it.
  dd->PurgeUnused();
  ASSERT_EQ(p->GetChildCount(), 1);
  EXPECT_EQ(p->GetFirstChild(), kept);
  EXPECT_EQ(kept->GetFirstChild(), series);
  dd->Destroy();
}

TEST(DCDload, FindFirstStopsAtItsDepth) {
  DCDdicomdir *dd = new DCDdicomdir();
  DCDrecord *p = addRecord(dd, "PATIENT", {txt(DCM_PatientID, "1")});
  DCDrecord *s = addRecord(p, "STUDY", {txt(DCM_StudyInstanceUID, "1.1")});
  // This series comes first, so the search has to leave it empty-handed and go on to its sibling.
  addRecord(s, "SERIES", {txt(DCM_SeriesInstanceUID, "1.1.1")});  // no images
  DCDrecord *se = addRecord(s, "SERIES", {txt(DCM_SeriesInstanceUID, "1.1.2")});
  DCDrecord *image = addRecord(se, "IMAGE", {txt(DCM_ReferencedSOPInstanceUIDInFile, "I")});
  // The depth counts levels below the start: patient 1, study 2, series 3, image 4. A limit of 3
  // ends at the series.
  EXPECT_EQ(dd->FindFirst(DCD_LEVEL_IMAGE, 4), image);
  EXPECT_EQ(dd->FindFirst(DCD_LEVEL_IMAGE, 3), nullptr);
  EXPECT_EQ(image->GetSeries(), se);
  EXPECT_EQ(image->GetPatient(), p);
  EXPECT_EQ(image->GetRoot(), dd);
  // Despite its name, FindChild also looks below the direct children: this series is three levels
  // under the root.
  EXPECT_EQ(dd->FindChild(DCD_LEVEL_SERIES, "1.1.2"), se);
  EXPECT_EQ(dd->FindByKeyText("I"), image);
  dd->Destroy();
}

// Names are shown in the process's code page and written back in the
// character set their record names.
TEST(DCDload, PatientNameConvertedForDisplay) {
  TempDir root;
  mkdir((root / "config").c_str(), 0755);
  writeAll(root / "config/codepages.xml", readAll(QY_SOURCE_DIR "/res/codepages.xml"));
  const char *savedRoot = getenv("KORVENT_MM_ROOT_FOLDER");
  // A copy is needed, since the pointer from getenv may no longer be valid once setenv has changed
  // the variable.
  const std::string keep = savedRoot ? savedRoot : "";
  setenv("KORVENT_MM_ROOT_FOLDER", root.path.c_str(), 1);

  DCDdicomdir *dd = new DCDdicomdir();
  dd->SetDirectory(root.path.c_str());
  // Byte FC is the Latin-1 u with diaeresis; shown in UTF-8 it becomes the two bytes C3 BC, which
  // the next check expects.
  const char latin1[] = "M\xfcller^J\xfcrgen";
  addRecord(dd, "PATIENT", {txt(DCM_SpecificCharacterSet, "ISO_IR 100"), txt(DCM_PatientName, latin1), txt(DCM_PatientID, "7")});
  DCDrecord *p = dd->GetFirstChild();
  EXPECT_EQ(p->GetString(DCM_PatientName), "M\xc3\xbcller^J\xc3\xbcrgen");
  ASSERT_EQ(dd->Save(), DCOD_OK);
  dd->Destroy();

  const std::vector<char> bytes = readAll(root / "DICOMDIR");
  const std::string file(bytes.begin(), bytes.end());
  // The file must hold the single-byte name again, next to the character set that explains it, and
  // not the display form.
  EXPECT_NE(file.find(latin1), std::string::npos);
  EXPECT_NE(file.find("ISO_IR 100"), std::string::npos);

  // A fresh object takes the name from the file, so this checks the conversion on loading as well.
  dd = new DCDdicomdir();
  dd->SetDirectory(root.path.c_str());
  ASSERT_EQ(dd->Load(), DCOD_OK);
  ASSERT_NE(dd->GetFirstChild(), nullptr);
  EXPECT_EQ(dd->GetFirstChild()->GetString(DCM_PatientName), "M\xc3\xbcller^J\xc3\xbcrgen");
  dd->Destroy();
  // savedRoot is tested here only for null, to tell an unset variable from an empty one; the value
  // itself comes from the copy.
  if (savedRoot) setenv("KORVENT_MM_ROOT_FOLDER", keep.c_str(), 1);
  else unsetenv("KORVENT_MM_ROOT_FOLDER");
}
