#include <gtest/gtest.h>

#include "Ob_db/Db/DBcontext.h"
#include "dcd_fixture.h"

using namespace dcdtest;

TEST(DCDload, RecordValuesKeepTheirKind) {
  DCDrecord *r = DCDnewRecord("SERIES");
  ASSERT_NE(r, nullptr);
  // A new record holds the in-use flag and nothing else.
  EXPECT_EQ(r->GetKeyValues().size(), 1u);
  EXPECT_EQ(r->GetValue(0x00041410u).integer, 0xFFFF);

  r->SetValue(0x00200011u, DCDvalue::Int(4));
  r->SetText(0x00200011u, "5");  // an integer stays an integer
  EXPECT_EQ(r->GetValue(0x00200011u).kind, DCD_VALUE_INT);
  EXPECT_EQ(r->GetValue(0x00200011u).integer, 4);
  r->SetValue(0x00080060u, DCDvalue::Text("CT"));
  r->SetInt(0x00080060u, 7);  // a text stays a text
  EXPECT_EQ(r->GetString(0x00080060u), "CT");
  // Not a key of the class: ignored, and read back as none.
  r->SetValue(0x00100010u, DCDvalue::Text("DOE"));
  EXPECT_EQ(r->GetValue(0x00100010u).kind, DCD_VALUE_NONE);
  EXPECT_EQ(r->GetKeyType(0x00100010u), DCD_KEY_NONE);
  r->Release();

  DCDrecord *image = DCDnewRecord("IMAGE");
  image->SetValue(0x00041500u, DCDvalue::Text("A/B/C"));
  EXPECT_EQ(image->GetString(0x00041500u), "A\\B\\C");
  image->Release();

  DCDrecord *other = DCDnewRecord("PRESENTATION");
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(DCDlevelOfTag(0x00041511u), DCD_LEVEL_IMAGE);
  EXPECT_EQ(DCDlevelOfTag(0x00041410u), DCD_LEVEL_PATIENT);
  EXPECT_EQ(DCDlevelOfTag(12), DCD_LEVEL_OPERATOR);
  EXPECT_EQ(DCDlevelOfTag(0x00280030u), DCD_LEVEL_ROOT);
}


TEST(DCDload, PatientKeyByMode) {
  const int saved = DBgetDicomDirPatientPK();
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
    p->SetValue(0x00100010u, DCDvalue::Text(c.name));
    p->SetValue(0x00100020u, DCDvalue::Text(c.id));
    p->SetValue(0x00101000u, DCDvalue::Text("ignored"));
    EXPECT_STREQ(p->GetKeyText(), c.key);
    p->Release();
  }
  DBsetDicomDirPatientPK(saved);
}

TEST(DCDload, FindFirstStopsAtItsDepth) {
  DCDdicomdir *dd = new DCDdicomdir();
  DCDrecord *p = addRecord(dd, "PATIENT", {txt(0x00100020u, "1")});
  DCDrecord *s = addRecord(p, "STUDY", {txt(0x0020000Du, "1.1")});
  addRecord(s, "SERIES", {txt(0x0020000Eu, "1.1.1")});  // no images
  DCDrecord *se = addRecord(s, "SERIES", {txt(0x0020000Eu, "1.1.2")});
  DCDrecord *image = addRecord(se, "IMAGE", {txt(0x00041511u, "I")});
  EXPECT_EQ(dd->FindFirst(DCD_LEVEL_IMAGE, 4), image);
  EXPECT_EQ(dd->FindFirst(DCD_LEVEL_IMAGE, 3), nullptr);
  EXPECT_EQ(image->GetSeries(), se);
  EXPECT_EQ(image->GetPatient(), p);
  EXPECT_EQ(image->GetRoot(), dd);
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
  const std::string keep = savedRoot ? savedRoot : "";
  setenv("KORVENT_MM_ROOT_FOLDER", root.path.c_str(), 1);

  DCDdicomdir *dd = new DCDdicomdir();
  dd->SetDirectory(root.path.c_str());
  const char latin1[] = "M\xfcller^J\xfcrgen";
  addRecord(dd, "PATIENT", {txt(0x00080005u, "ISO_IR 100"), txt(0x00100010u, latin1), txt(0x00100020u, "7")});
  DCDrecord *p = dd->GetFirstChild();
  EXPECT_EQ(p->GetString(0x00100010u), "M\xc3\xbcller^J\xc3\xbcrgen");
  ASSERT_EQ(dd->Save(), DCOD_OK);
  dd->Destroy();

  const std::vector<char> bytes = readAll(root / "DICOMDIR");
  const std::string file(bytes.begin(), bytes.end());
  EXPECT_NE(file.find(latin1), std::string::npos);
  EXPECT_NE(file.find("ISO_IR 100"), std::string::npos);

  dd = new DCDdicomdir();
  dd->SetDirectory(root.path.c_str());
  ASSERT_EQ(dd->Load(), DCOD_OK);
  ASSERT_NE(dd->GetFirstChild(), nullptr);
  EXPECT_EQ(dd->GetFirstChild()->GetString(0x00100010u), "M\xc3\xbcller^J\xc3\xbcrgen");
  dd->Destroy();
  if (savedRoot) setenv("KORVENT_MM_ROOT_FOLDER", keep.c_str(), 1);
  else unsetenv("KORVENT_MM_ROOT_FOLDER");
}
