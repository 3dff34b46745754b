// Media made or edited by other tools (DCMTK, pydicom): they open, an update
// keeps their records as they were, and what it writes passes dciodvfy.
#include <gtest/gtest.h>

#include <algorithm>

#include "dcd_fixture.h"

using namespace dcdtest;

namespace {

bool haveTools() { return haveTool("dcmmkdir") && haveTool("dcmdump"); }

OwnedDicomdir openAt(const std::string &folder) {
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(folder.c_str());
  return dd;
}

// Every record of before is in after, as it was; count are new.
void expectKept(const RecordDump &before, const RecordDump &after, size_t count) {
  std::vector<std::string> was = before.records, is = after.records;
  std::sort(was.begin(), was.end());
  std::sort(is.begin(), is.end());
  std::vector<std::string> lost;
  std::set_difference(was.begin(), was.end(), is.begin(), is.end(), std::back_inserter(lost));
  EXPECT_TRUE(lost.empty()) << "changed or lost:\n" << (lost.empty() ? "" : lost.front());
  EXPECT_EQ(after.records.size(), before.records.size() + count);
}

void expectValid(const std::string &path) {
  if (!haveTool("dciodvfy")) return;
  const std::vector<std::string> errors = dciodvfyErrors(path);
  EXPECT_TRUE(errors.empty()) << errors.size()
                              << " errors, the first: " << (errors.empty() ? "" : errors[0]);
}

}  // namespace

// A DICOMDIR of DCMTK with names in several character sets: an update writes
// its records back as they were (every value of multi-valued elements, no
// empty elements added), adds no empty descriptor-file elements and no group
// lengths, names this program in the File Meta, and passes dciodvfy.
TEST(DCDforeign, UpdateKeepsAnotherToolsRecordsAsTheyWere) {
  if (!haveTools()) GTEST_SKIP() << "dcmtk is not installed";
  TempDir t, src;
  mkdir((t / "IMG").c_str(), 0755);
  int n = 0;
  for (const Person &p : kPeople) {
    ++n;
    ASSERT_TRUE(writeImage(t / ("IMG/I" + std::to_string(n)), personImage(p, n)));
  }
  ASSERT_TRUE(dcmmkdir(t.path, "IMG"));
  const std::string path = t / "DICOMDIR";
  const RecordDump before = recordDump(path);
  ASSERT_EQ(before.records.size(), 4 * std::size(kPeople));

  const std::string added = src / "new.dcm";
  ImageAttributes a = personImage(kPeople[1], 9);  // P2 again: a new image
  ASSERT_TRUE(writeImage(added, a));
  OwnedDicomdir dd = openAt(t.path);
  ASSERT_EQ(dd->AddFileToSet(added.c_str(), true, nullptr, nullptr), DCOD_OK);
  // And once more with records the update changes: a new patient.
  a.patientId = "P9";
  a.patientName = "NEW^PATIENT";
  a.charset = "";
  a.studyUid = "1.2.3.9";
  a.seriesUid = "1.2.3.9.1";
  a.sopUid = "1.2.3.9.1.1";
  ASSERT_TRUE(writeImage(added, a));
  ASSERT_EQ(dd->AddFile(added.c_str()), DCOD_OK);

  const RecordDump after = recordDump(path);
  expectKept(before, after, 5);
  EXPECT_EQ(after.top, before.top);
  const std::string dump = run("dcmdump -q '" + path + "' 2>/dev/null");
  EXPECT_NE(dump.find("(0002,0012) UI [" DCD_PREAMBLE_UID "]"), std::string::npos);
  EXPECT_EQ(dump.find("(0004,0000)"), std::string::npos);
  EXPECT_EQ(dump.find("(0004,1141)"), std::string::npos);
  EXPECT_EQ(dump.find("(0004,1142)"), std::string::npos);
  expectValid(path);
  ASSERT_EQ(dd->Load(), DCOD_OK);
  DCDrecord *p2 = dd->GetFirstChild();
  while (p2 && p2->GetString(DCM_PatientID) != "P2") p2 = p2->GetNextSibling();
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p2->GetString(DCM_SpecificCharacterSet), "\\ISO 2022 IR 87");
  if (havePydicom()) {
    EXPECT_EQ(names(dd.get()), pydicomNames(path));
  }
}

// Records of types the model does not know keep their in-use flag and every
// element through an update.
TEST(DCDforeign, UnknownRecordTypesKeepTheirFlagAndElements) {
  if (!haveTools() || !havePydicom()) GTEST_SKIP() << "dcmtk or pydicom is not installed";
  TempDir t, src;
  // A structured report, an RT plan and a waveform of one patient.
  mkdir((t / "OBJ").c_str(), 0755);
  runPython(
      "import sys, os\n"
      "from pydicom.dataset import Dataset, FileMetaDataset\n"
      "from pydicom.sequence import Sequence\n"
      "def base(cls, uid, series, modality, name):\n"
      "  ds = Dataset()\n"
      "  ds.SOPClassUID = cls; ds.SOPInstanceUID = uid\n"
      "  ds.PatientName = 'OTHER^RECORDS'; ds.PatientID = 'PX'\n"
      "  ds.StudyInstanceUID = '1.2.3.50'; ds.StudyDate = '20200101'; ds.StudyTime = '101010'\n"
      "  ds.StudyID = '1'; ds.AccessionNumber = ''\n"
      "  ds.SeriesInstanceUID = series; ds.SeriesNumber = 1; ds.Modality = modality\n"
      "  ds.InstanceNumber = 1; ds.ContentDate = '20200101'; ds.ContentTime = '101010'\n"
      "  ds.file_meta = FileMetaDataset()\n"
      "  ds.file_meta.MediaStorageSOPClassUID = cls; ds.file_meta.MediaStorageSOPInstanceUID = "
      "uid\n"
      "  ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2.1'\n"
      "  ds.is_little_endian = True; ds.is_implicit_VR = False\n"
      "  return ds, os.path.join(sys.argv[1], name)\n"
      "sr, p = base('1.2.840.10008.5.1.4.1.1.88.11', '1.2.3.50.1.1', '1.2.3.50.1', 'SR', 'SR1')\n"
      "sr.CompletionFlag = 'COMPLETE'; sr.VerificationFlag = 'UNVERIFIED'; sr.ValueType = "
      "'CONTAINER'\n"
      "c = Dataset(); c.CodeValue = '11528-7'; c.CodingSchemeDesignator = 'LN'; c.CodeMeaning = "
      "'Report'\n"
      "sr.ConceptNameCodeSequence = Sequence([c]); sr.ContinuityOfContent = 'SEPARATE'\n"
      "sr.save_as(p, write_like_original=False)\n"
      "rt, p = base('1.2.840.10008.5.1.4.1.1.481.5', '1.2.3.50.2.1', '1.2.3.50.2', 'RTPLAN', "
      "'RT1')\n"
      "rt.RTPlanLabel = 'PLAN1'; rt.RTPlanDate = '20200101'; rt.RTPlanTime = '101010'\n"
      "rt.RTPlanGeometry = 'PATIENT'\n"
      "rt.save_as(p, write_like_original=False)\n"
      "wf, p = base('1.2.840.10008.5.1.4.1.1.9.1.1', '1.2.3.50.3.1', '1.2.3.50.3', 'ECG', 'WF1')\n"
      "wf.save_as(p, write_like_original=False)\n",
      {t / "OBJ"});
  for (const char *f : {"OBJ/SR1", "OBJ/RT1", "OBJ/WF1"}) ASSERT_TRUE(exists(t / f)) << f;
  ASSERT_TRUE(dcmmkdir(t.path, "OBJ"));
  const std::string path = t / "DICOMDIR";
  const RecordDump before = recordDump(path);
  ASSERT_EQ(before.records.size(), 8u);  // patient, study, and a series with its record each

  OwnedDicomdir dd = openAt(t.path);
  ASSERT_EQ(dd->Load(), DCOD_OK);
  EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_OTHER), 3);
  const std::string added = src / "image.dcm";
  ASSERT_TRUE(writeImage(added, personImage(kPeople[0], 1)));
  ASSERT_EQ(dd->AddFile(added.c_str()), DCOD_OK);
  expectKept(before, recordDump(path), 4);
  expectValid(path);
  ASSERT_EQ(dd->Load(), DCOD_OK);
  EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_OTHER), 3);
  EXPECT_EQ(listing(dd.get()), pydicomListing(path));
}

// A DICOMDIR of this program edited by another tool keeps the preamble and
// its digest, which no longer matches: it opens all the same, as the other
// tools read it, the mismatch is reported, and the next save writes a fresh
// digest.
TEST(DCDforeign, EditedByAnotherToolStillOpens) {
  if (!haveTools() || !havePydicom() || !haveTool("dcmodify"))
    GTEST_SKIP() << "dcmtk or pydicom is not installed";
  struct Edit {
    const char *tool;
    std::function<bool(const TempDir &)> run;
    int images;  // listed after the edit
  } edits[] = {
      {"dcmmkdir +A",
       [](const TempDir &t) {
         mkdir((t / "IMG").c_str(), 0755);
         return writeImage(t / "IMG/I1", personImage(kPeople[2], 1)) &&
                dcmmkdir(t.path, "IMG/I1", "+A");
       },
       3},
      {"dcmodify",
       [](const TempDir &t) {
         // dcmodify also gives the File Meta a private SOP class of its own.
         int rc = 0;
         dcdtest::run("dcmodify -q -nb -m '(0004,1130)=EDITED' '" + (t / "DICOMDIR") + "' 2>&1",
                      &rc);
         return rc == 0;
       },
       2},
      {"pydicom",
       [](const TempDir &t) {
         // pydicom writes the records back with their old offsets.
         runPython(
             "import sys, pydicom\n"
             "ds = pydicom.dcmread(sys.argv[1])\n"
             "ds.FileSetID = 'PYDICOM'\n"
             "ds.save_as(sys.argv[1])\n",
             {t / "DICOMDIR"});
         return true;
       },
       2},
  };
  // The media stay until pydicom has listed them all in one run.
  std::vector<std::unique_ptr<TempDir>> media;
  std::vector<std::string> paths, ours;
  for (const Edit &e : edits) {
    SCOPED_TRACE(e.tool);
    media.push_back(std::make_unique<TempDir>());
    const TempDir &t = *media.back();
    TempDir src;
    ASSERT_EQ(makeEmptyDicomdir(t.path), DCOD_OK);
    OwnedDicomdir dd = openAt(t.path);
    for (int i = 1; i <= 2; ++i) {
      const std::string f = src / ("f" + std::to_string(i));
      ASSERT_TRUE(writeImage(f, personImage(kPeople[0], i)));
      ASSERT_EQ(dd->AddFile(f.c_str()), DCOD_OK);
    }
    const std::vector<char> saved = readAll(t / "DICOMDIR");
    ASSERT_TRUE(e.run(t));
    const std::vector<char> edited = readAll(t / "DICOMDIR");
    ASSERT_NE(edited, saved);
    ASSERT_EQ(std::string(edited.data(), 23), "1.2.999.7.51.1.3.3.1.1.");  // our preamble kept

    ASSERT_EQ(dd->Load(), DCOD_OK);
    EXPECT_TRUE(dd->DigestMismatched());
    EXPECT_NE(std::string(dd->GetLastMessage()).find(t / "DICOMDIR"), std::string::npos);
    EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_IMAGE), e.images);

    const std::string f = src / "f3";
    ASSERT_TRUE(writeImage(f, personImage(kPeople[0], 3)));
    ASSERT_EQ(dd->AddFile(f.c_str()), DCOD_OK);
    ASSERT_EQ(dd->Load(), DCOD_OK);
    EXPECT_FALSE(dd->DigestMismatched());
    EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_IMAGE), e.images + 1);
    expectValid(t / "DICOMDIR");
    paths.push_back(t / "DICOMDIR");
    ours.push_back(listing(dd.get()));
  }
  EXPECT_EQ(pydicomListings(paths), ours);
}
