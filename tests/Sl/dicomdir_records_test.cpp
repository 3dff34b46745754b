// Directory records to OB records and back: every record of the fixture
// media against pydicom's reading of the same records, conversions of dates,
// times and names, and malformed values.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLdicomdirRecords.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "dicom/DCDdicomdir.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"
#include "Ob_db/Db/DBalloc.h"
#include "objects/OBdocument.h"
#include "objects/OBshared.h"
#include "objects/OBhub.h"
#include "objects/OBlut.h"
#include "bench/dicomdir_media.h"
#include "support/dicomdir_media.h"
#include "dicomdir_lines.h"
#include "sl_fixture.h"

namespace {

using testsupport::dicomdirMedia;

using sltest::kSource;
using sltest::SourceScope;

using sllines::expectSameLines;
using sllines::field;
using sllines::lineOf;
using sllines::oracle;
using sllines::str;

// The line of one record's OB records, as the oracle writes it (an
// INTERPRETATION also gives its text's line), then those below it.
void describe(DCDrecord *r, std::vector<std::string> &out) {
  DBobject *made = nullptr;
  switch (r->GetLevel()) {
    case DCD_LEVEL_PATIENT:
      made = SLpatientFromRecord(r);
      break;
    case DCD_LEVEL_STUDY:
      made = SLstudyFromRecord(r);
      break;
    case DCD_LEVEL_SERIES:
      made = SLseriesFromRecord(r);
      break;
    case DCD_LEVEL_IMAGE:
      made = SLimageFromRecord(r);
      break;
    case DCD_LEVEL_RESULTS:
      made = SLresultsFromRecord(r);
      break;
    case DCD_LEVEL_INTERPRETATION:
      made = SLinterpretationFromRecord(r);
      break;
    default:
      return;  // other record types: not listed, nor what is below them
  }
  ASSERT_NE(made, nullptr);
  out.push_back(lineOf(made));
  OBobjectFree(made);
  if (r->GetLevel() == DCD_LEVEL_INTERPRETATION) {
    textOB *t = SLtextFromRecord(r);
    ASSERT_NE(t, nullptr);
    out.push_back(lineOf(t));
    OBtextFree(t);
  }
  for (DCDrecord *c = r->GetFirstChild(); c; c = c->GetNextSibling()) describe(c, out);
}

class SLdicomdirRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    if (dicomdirMedia().root.empty()) GTEST_SKIP() << dicomdirMedia().reason;
    DBsetDicomDirPatientPK(1);  // the oracle's keys: "ID."
  }
  // The default back for the tests after, which tell patients of one ID
  // apart by their names.
  void TearDown() override { DBsetDicomDirPatientPK(2); }
};

}  // namespace

// Every record of every medium gives the OB records whose fields are
// pydicom's values of the same record after the conversions.
TEST_F(SLdicomdirRecords, EveryRecordMatchesPydicom) {
  SourceScope source;
  for (const char *medium : {"main", "lower", "readonly", "many", "empty"}) {
    SCOPED_TRACE(medium);
    const std::string folder = dicomdirMedia() / medium;
    dcdtest::OwnedDicomdir dd(new DCDdicomdir());
    dd->SetDirectory(folder.c_str());
    ASSERT_EQ(dd->Refresh(), DCOD_OK) << dd->GetLastMessage();
    std::vector<std::string> got;
    for (DCDrecord *r = dd->GetFirstChild(); r; r = r->GetNextSibling()) describe(r, got);
    const std::vector<std::string> want = oracle(folder);
    expectSameLines(want, got);
    const std::string name = medium;
    if (name == "main") {
      EXPECT_GT(got.size(), 60u);
    } else if (name == "many") {
      EXPECT_EQ(got.size(), 11u + 3u * 1100u);
    } else if (name == "empty") {
      EXPECT_TRUE(got.empty());
    }
  }
}

// The conversions, case by case: DICOM dates and times in every form the
// standard allows, malformed ones empty, and the way back.
TEST(SLdicomdirConversions, DatesTimesAndBack) {
  struct Case {
    const char *dicom, *ob, *back;
  };
  const Case dates[] = {
      {"20200102", "02-JAN-20", "20200102"},
      {"19500101", "01-JAN-50", "19500101"},
      {"19491231", "31-DEC-1949", "19491231"},
      {"20491231", "31-DEC-49", "20491231"},
      {"20500101", "01-JAN-2050", "20500101"},
      {"2020.02.03", "03-FEB-20", "20200203"},
      {"20000229", "29-FEB-00", "20000229"},
      {"19000229", "", ""},
      {"20201301", "", ""},
      {"20200132", "", ""},
      {"2020011", "", ""},
      {"abcdefgh", "", ""},
      {"", "", ""},
  };
  for (const Case &c : dates) {
    EXPECT_EQ(str(SLdateFromDicom(c.dicom)), c.ob) << c.dicom;
    EXPECT_EQ(str(SLformatDicomDate(c.ob)), c.back) << c.ob;
  }
  EXPECT_EQ(str(SLdateFromDicom(nullptr)), "");
  EXPECT_EQ(str(SLformatDicomDate(nullptr)), "");

  const Case times[] = {
      {"101112", "10:11:12", "101112"},
      {"1011", "10:11:00", "101100"},
      {"10", "10:00:00", "100000"},
      {"101112.123456", "10:11:12", "101112"},
      {"000000", "00:00:00", "000000"},
      {"235959", "23:59:59", "235959"},
      {"2561", "", ""},
      {"1a30", "", ""},
      {"246000", "", ""},
      {"", "", ""},
      {"9", "", ""},
  };
  for (const Case &c : times) {
    EXPECT_EQ(str(SLtimeFromDicom(c.dicom)), c.ob) << c.dicom;
    EXPECT_EQ(str(SLtimeToDicom(c.ob)), c.back) << c.ob;
  }
  EXPECT_EQ(str(SLtimeToDicom("10:11")), "101100");
  EXPECT_EQ(str(SLtimeToDicom("25:00:00")), "");
  EXPECT_EQ(str(SLtimeToDicom("10-11-12")), "");
  EXPECT_EQ(str(SLtimeFromDicom(nullptr)), "");
}

// A patient record's birth date and sex as the store keeps them, each
// record read alone: nothing of the record read before it, in either order.
TEST(SLdicomdirConversions, BirthAndSexOfEachPatientAlone) {
  SourceScope source;
  struct Case {
    const char *birth, *sex;  // null: the record has none
    const char *keptBirth, *keptSex;
  };
  const Case cases[] = {
      {"19491231", "F", "31-DEC-1949", "F"}, {nullptr, nullptr, "", ""}, {"20201301", "M", "", "M"},
      {"20200102", "", "02-JAN-20", ""},     {"abcdefgh", "O", "", "O"},
  };
  dcdtest::TempDir t;
  DCDdicomdir *dd = new DCDdicomdir();
  dcdtest::OwnedDicomdir owner(dd);
  dd->SetDirectory(t.path.c_str());
  std::vector<DCDrecord *> records;
  for (const Case &c : cases) {
    DCDrecord *p = DCDnewRecord("PATIENT");
    if (c.birth) p->SetValue(DCM_PatientBirthDate, DCDvalue::Text(c.birth));
    if (c.sex) p->SetValue(DCM_PatientSex, DCDvalue::Text(c.sex));
    dd->InsertAt(p, -1, true);
    records.push_back(p);
  }
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < std::size(cases); ++k) {
      const size_t i = pass ? std::size(cases) - 1 - k : k;
      SCOPED_TRACE(i);
      CString birth = "unset", sex = "unset";
      ASSERT_TRUE(SLpatientBirthAndSex(records[i], birth, sex));
      EXPECT_EQ(str(birth), cases[i].keptBirth);
      EXPECT_EQ(str(sex), cases[i].keptSex);
    }
}

// Every pair of patient records read one after the other on a thread: the
// second gives what it gives read alone on a thread of its own, whatever the
// first held (a date the record refuses leaves nothing of the one before).
TEST(SLdicomdirConversions, BirthAndSexAfterEveryOtherRecord) {
  SourceScope source;
  const char *const births[] = {"19491231",   nullptr,      "",
                                "1970",       "197001",     "700101",
                                "20201301",   "abcdefgh",   "19000229",
                                "20000229",   "14920101",   "00010101",
                                "1970.01.01", "1970-1980",  "19700101120000",
                                "1970010",    "\x1b$B1970", "19991231\\20000101"};
  const char *const sexes[] = {nullptr, "",   "M",  "F",    "O", "m",
                               "f",     " M", "M ", "MALE", "X", "\x1b$B"};
  dcdtest::TempDir t;
  DCDdicomdir *dd = new DCDdicomdir();
  dcdtest::OwnedDicomdir owner(dd);
  dd->SetDirectory(t.path.c_str());
  std::vector<DCDrecord *> records;
  auto add = [&](const char *birth, const char *sex) {
    DCDrecord *p = DCDnewRecord("PATIENT");
    if (birth) p->SetValue(DCM_PatientBirthDate, DCDvalue::Text(birth));
    if (sex) p->SetValue(DCM_PatientSex, DCDvalue::Text(sex));
    dd->InsertAt(p, -1, true);
    records.push_back(p);
  };
  for (const char *b : births) add(b, "F");
  for (const char *s : sexes) add("19491231", s);
  using Read = std::pair<std::string, std::string>;
  // Each read on a thread of its own: a record that nothing was set in before.
  auto onThread = [](auto &&f) {
    std::thread th(f);
    th.join();
  };
  auto read = [](DCDrecord *r) {
    CString birth = "unset", sex = "unset";
    EXPECT_TRUE(SLpatientBirthAndSex(r, birth, sex));
    return Read(str(birth), str(sex));
  };
  std::vector<Read> alone(records.size());
  for (size_t i = 0; i < records.size(); ++i)
    onThread([&] {
      SourceScope s;
      alone[i] = read(records[i]);
    });
  std::vector<std::string> wrong;
  onThread([&] {
    SourceScope s;
    for (size_t a = 0; a < records.size(); ++a)
      for (size_t b = 0; b < records.size(); ++b) {
        read(records[a]);
        const Read got = read(records[b]);
        if (got != alone[b])
          wrong.push_back(std::to_string(a) + " then " + std::to_string(b) + ": " + got.first +
                          "/" + got.second + " for " + alone[b].first + "/" + alone[b].second);
      }
  });
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " pairs, first " << (wrong.empty() ? "" : wrong[0]);
}

// Person names from the five parts: the family name's "=" signs give the
// number of component groups.
TEST(SLdicomdirConversions, PatientNameGroups) {
  struct Case {
    const char *family, *first, *middle, *prefix, *suffix, *name;
  };
  const Case cases[] = {
      {"F1=F2", "G1=G2", "", "", "", "F1^G1^^^=F2^G2^^^"},
      {"DOE", "JOHN=JEAN", "", "", "", "DOE^JOHN^^^"},
      {"DOE", "JOHN", "Q", "DR", "JR", "DOE^JOHN^Q^DR^JR"},
      {"A=B=C", "1=2=3", "", "", "x==z", "A^1^^^x=B^2^^^=C^3^^^z"},
      {"A=B=C=D", "1", "", "", "", "A^1^^^=B^^^^=C^^^^"},
      {"F=", "G", "", "", "", "F^G^^^=^^^^"},
      {"", "", "", "", "", "^^^^"},
      {"Yamada=\xe5\xb1\xb1\xe7\x94\xb0", "Tarou=\xe5\xa4\xaa\xe9\x83\x8e", "", "", "",
       "Yamada^Tarou^^^=\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e^^^"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(str(SLformatPatientName(c.family, c.first, c.middle, c.prefix, c.suffix)), c.name)
        << c.family;
  EXPECT_EQ(str(SLformatPatientName(nullptr, nullptr, nullptr, nullptr, nullptr)), "^^^^");
}

namespace {

// A person name without the insignificant trailing "^" of each group.
std::string trimmedName(const std::string &name) {
  std::string out, group;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '=') {
      while (!group.empty() && group.back() == '^') group.pop_back();
      out += group;
      if (i < name.size()) out += '=';
      group.clear();
    } else {
      group += name[i];
    }
  }
  return out;
}

bool isDigits(const std::string &s, size_t n) {
  return s.size() == n && s.find_first_not_of("0123456789") == std::string::npos;
}

// A detached record of the level's kind, released when the test ends.
struct Fresh {
  DCDrecord *record;
  explicit Fresh(const char *type) : record(DCDnewRecord(type)) {}
  ~Fresh() {
    if (record) record->Destroy();
  }
};

// The keys a fresh record got from the OB record made of original.
void expectKeysBack(DCDrecord *original, DCDrecord *back) {
  for (const DCDkeyDef *k = original->GetKeyTable(); k->tag != DCD_TABLE_END; ++k) {
    // The directory's own keys, and the series keys the OB series does not
    // write back.
    if (k->tag == DCM_RecordInUseFlag || k->tag == DCM_SpecificCharacterSet ||
        k->tag == DCM_OtherPatientIDs || k->tag == DCM_SeriesDate || k->tag == DCM_SeriesTime)
      continue;
    SCOPED_TRACE(testing::Message() << std::hex << k->tag);
    const std::string was = original->GetString(k->tag), is = back->GetString(k->tag);
    if (k->type == DCD_KEY_INT) {
      EXPECT_EQ(back->GetInt(k->tag), original->GetInt(k->tag));
    } else if (k->tag == DCM_PatientSex) {
      EXPECT_EQ(is, was.empty() || was == "M" || was == "F" ? was : "O");  // the OB layer's values
    } else if (k->tag == DCM_PatientName) {
      EXPECT_EQ(trimmedName(is), trimmedName(was));
    } else if (k->type == DCD_KEY_DATE || k->type == DCD_KEY_TIME) {
      // A valid value comes back as it was in its plain form, any other empty.
      const bool date = k->type == DCD_KEY_DATE;
      const bool valid =
          !(date ? SLdateFromDicom(was.c_str()) : SLtimeFromDicom(was.c_str())).IsEmpty();
      if (!valid) {
        EXPECT_EQ(is, "");
      } else if (isDigits(was, date ? 8 : 6)) {
        EXPECT_EQ(is, was);
      }
    } else if (k->tag == DCM_InstitutionAddress && was.size() > 96) {
      EXPECT_EQ(is, was.substr(0, 96));  // the record's slot
    } else {
      EXPECT_EQ(is, was);
    }
  }
}

// One record made an OB record and written into a fresh record of its type.
template <class T>
void roundTrip(DCDrecord *record, const char *type, T *(*from)(DCDrecord *),
               int (*to)(T *, DCDrecord *), int (*release)(T *)) {
  T *ob = from(record);
  ASSERT_NE(ob, nullptr);
  Fresh back(type);
  EXPECT_EQ(to(ob, back.record), 0);
  expectKeysBack(record, back.record);
  release(ob);
}

}  // namespace

// Every PATIENT, STUDY and SERIES record of the main medium, made an OB
// record and written into a new directory record, gives its keys back.
TEST_F(SLdicomdirRecords, RecordToObAndBack) {
  SourceScope source;
  dcdtest::OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory((dicomdirMedia() / "main").c_str());
  ASSERT_EQ(dd->Refresh(), DCOD_OK);
  int patients = 0, studies = 0, series = 0;
  for (DCDrecord *p = dd->GetFirstChildOfLevel(DCD_LEVEL_PATIENT); p;
       p = p->GetNextOfLevel(DCD_LEVEL_PATIENT)) {
    roundTrip(p, "PATIENT", SLpatientFromRecord, SLpatientToRecord, OBpatientFree);
    ++patients;
    for (DCDrecord *st = p->GetFirstChildOfLevel(DCD_LEVEL_STUDY); st;
         st = st->GetNextOfLevel(DCD_LEVEL_STUDY)) {
      roundTrip(st, "STUDY", SLstudyFromRecord, SLstudyToRecord, OBstudyFree);
      ++studies;
      for (DCDrecord *se = st->GetFirstChildOfLevel(DCD_LEVEL_SERIES); se;
           se = se->GetNextOfLevel(DCD_LEVEL_SERIES)) {
        roundTrip(se, "SERIES", SLseriesFromRecord, SLseriesToRecord, OBseriesFree);
        ++series;
      }
    }
  }
  EXPECT_GT(patients, 15);
  EXPECT_GT(studies, patients);
  EXPECT_GT(series, studies);
}

// OB records made elsewhere into directory records, saved, and read by
// pydicom: the series description goes to (0008,103E), never the scanning
// sequence; names keep their groups; dates and times in DICOM form.
TEST_F(SLdicomdirRecords, ObRecordsSavedAsPydicomReadsThem) {
  SourceScope source;
  patientOB *patient = DBcreatePatient();
  OBpatientVaSet(patient, IoNfamilyName, "F1=F2", IoNfirstName, "G1=G2", IoNpatientID, "PID-7",
                 IoNpatientBirthDate, "08-MAY-1945", IoNsex, "F", 0);
  studyOB *study = DBcreateStudy();
  OBstudyVaSet(study, IoNstudyDate, "02-JAN-20", IoNstudyTime, "10:11", IoNprocedureDesc, "Chest",
               IoNstudyInstanceUID, "1.2.3.4", IoNstudyID, "S7", IoNaccessionNumber, "A9", 0);
  seriesOB *series = DBcreateSeries();
  const char *physicians[2] = {"House^Gregory", "Wilson^James"};
  OBseriesVaSet(series, IoNseriesInstanceUID, "1.2.3.4.5", IoNseriesModality, "MR", IoNseriesNumber,
                4, IoNseriesScanningSequence, "SE", IoNseriesDescription, "Axial T1",
                OB_FIELD(24, 1), "General", OB_FIELD(22, 42), 2, OB_FIELD(22, 43), physicians, 2,
                0);
  EXPECT_EQ(SLgetPatientRecordKey(patient, nullptr), nullptr);  // not made from a record

  dcdtest::TempDir t;
  DCDdicomdir *dd = new DCDdicomdir();
  dcdtest::OwnedDicomdir owner(dd);
  dd->SetDirectory(t.path.c_str());
  DCDrecord *p = DCDnewRecord("PATIENT"), *st = DCDnewRecord("STUDY"), *se = DCDnewRecord("SERIES");
  ASSERT_EQ(SLpatientToRecord(patient, p), 0);
  ASSERT_EQ(SLstudyToRecord(study, st), 0);
  ASSERT_EQ(SLseriesToRecord(series, se), 0);
  dd->InsertAt(p, -1, true);
  p->InsertAt(st, -1, true);
  st->InsertAt(se, -1, true);
  EXPECT_EQ(p->GetString(DCM_PatientName), "F1^G1^^^=F2^G2^^^");
  EXPECT_STREQ(p->GetKeyText(), "PID-7.");
  ASSERT_EQ(dd->Save(), DCOD_OK) << dd->GetLastMessage();
  OBpatientFree(patient);
  OBstudyFree(study);
  OBseriesFree(series);

  const std::string read = dcdtest::runPython(
      "import sys, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "import pydicom\n"
      "p = pydicom.dcmread(sys.argv[1]).patient_records[0]\n"
      "st = p.children[0]\n"
      "se = st.children[0]\n"
      "print(p.PatientName, p.PatientID, p.PatientBirthDate, p.PatientSex, sep='|')\n"
      "print(st.StudyDate, st.StudyTime, st.StudyDescription, st.StudyInstanceUID, st.StudyID, "
      "st.AccessionNumber, "
      "sep='|')\n"
      "print(se.SeriesInstanceUID, se.Modality, se.SeriesNumber, se.SeriesDescription, "
      "se.InstitutionName, "
      "'/'.join(str(n) for n in se.PerformingPhysicianName), sep='|')\n",
      {t / "DICOMDIR"});
  const std::vector<std::string> lines = dcdtest::linesOf(read);
  ASSERT_EQ(lines.size(), 3u) << read;
  EXPECT_EQ(lines[0], "F1^G1^^^=F2^G2^^^|PID-7|19450508|F");
  EXPECT_EQ(lines[1], "20200102|101100|Chest|1.2.3.4|S7|A9");
  EXPECT_EQ(lines[2], "1.2.3.4.5|MR|4|Axial T1|General|House^Gregory/Wilson^James");
  if (dcdtest::haveTool("dciodvfy")) {
    const std::vector<std::string> errors = dcdtest::dciodvfyErrors(t / "DICOMDIR");
    EXPECT_TRUE(errors.empty()) << errors.size()
                                << " errors, the first: " << (errors.empty() ? "" : errors[0]);
  }
}

// Hostile values in every key of every kind of record: the OB records are
// made and written back without a crash (under the sanitizers), dates and
// times that are none become empty, file IDs leading outside give no path.
TEST(SLdicomdirMalformed, HostileValuesNeverCrash) {
  SourceScope source;
  const std::string huge(20000, 'A');
  const char *texts[] = {
      "",
      huge.c_str(),
      "==========",
      "^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^",
      "\x1b$B;3ED",
      "\xff\xfe\xc3(=\xe3\x81",
      "%s%n%d%x",
      "..\\..\\etc\\passwd",
      "/etc/passwd",
      "A^B^C^D^E^F^G=H=I=J=K",
      "99999999",
      "25:61:61"};
  const int32_t numbers[] = {INT32_MIN, -1, 0, INT32_MAX};
  dcdtest::TempDir t;
  DCDdicomdir *dd = new DCDdicomdir();
  dcdtest::OwnedDicomdir owner(dd);
  dd->SetDirectory(t.path.c_str());
  for (const char *charset : {"", "\\ISO 2022 IR 87", "ISO_IR 192", "NOT A SET"}) {
    for (size_t i = 0; i < std::size(texts); ++i) {
      SCOPED_TRACE(testing::Message() << "charset '" << charset << "' text " << i);
      DCDrecord *p = DCDnewRecord("PATIENT"), *st = DCDnewRecord("STUDY"),
                *se = DCDnewRecord("SERIES"), *im = DCDnewRecord("IMAGE"),
                *res = DCDnewRecord("RESULTS"), *in = DCDnewRecord("INTERPRETATION");
      if (*charset) p->SetValue(DCM_SpecificCharacterSet, DCDvalue::Text(charset));
      dd->InsertAt(p, -1, true);
      p->InsertAt(st, -1, true);
      st->InsertAt(se, -1, true);
      se->InsertAt(im, -1, true);
      st->InsertAt(res, -1, true);
      res->InsertAt(in, -1, true);
      for (DCDrecord *r : {p, st, se, im, res, in})
        for (const DCDkeyDef *k = r->GetKeyTable(); k->tag != DCD_TABLE_END; ++k) {
          if (k->tag == DCM_SpecificCharacterSet) continue;
          if (k->type == DCD_KEY_INT)
            r->SetValue(k->tag, DCDvalue::Int(numbers[i % std::size(numbers)]));
          else
            r->SetValue(k->tag, DCDvalue::Text(texts[i]));
        }
      patientOB *patient = SLpatientFromRecord(p);
      studyOB *study = SLstudyFromRecord(st);
      seriesOB *series = SLseriesFromRecord(se);
      imageOB *image = SLimageFromRecord(im);
      resultsOB *results = SLresultsFromRecord(res);
      interpretationOB *interpretation = SLinterpretationFromRecord(in);
      textOB *text = SLtextFromRecord(in);
      ASSERT_TRUE(patient && study && series && image && results && interpretation && text);
      EXPECT_GE(SLgetIntField(image, IoNlines), 0);
      EXPECT_GE(SLgetIntField(image, IoNnumberOfFrames), 0);
      const std::string path = SLgetImportInfoPath(image->importInfo);
      EXPECT_TRUE(path.empty() || path.compare(0, t.path.size() + 1, t.path + "/") == 0) << path;
      EXPECT_TRUE(SLgetImportInfoPath(text->importInfo) == path) << "same file ID";
      for (const std::string &date : {field(patient, IoNpatientBirthDate),
                                      field(study, IoNstudyDate), field(series, IoNseriesDate)})
        EXPECT_TRUE(date.empty()) << date;
      Fresh pb("PATIENT"), sb("STUDY"), seb("SERIES");
      EXPECT_EQ(SLpatientToRecord(patient, pb.record), 0);
      EXPECT_EQ(SLstudyToRecord(study, sb.record), 0);
      EXPECT_EQ(SLseriesToRecord(series, seb.record), 0);
      OBpatientFree(patient);
      OBstudyFree(study);
      OBseriesFree(series);
      OBimageFree(image);
      OBresultsFree(results);
      OBinterpretationFree(interpretation);
      OBtextFree(text);
      p->Destroy();
    }
  }
}

// Null records, records of another level and OB records of another kind are
// refused; a detached image record has no path.
TEST(SLdicomdirMalformed, WrongArgumentsAreRefused) {
  SourceScope source;
  EXPECT_EQ(SLpatientFromRecord(nullptr), nullptr);
  EXPECT_EQ(SLtextFromRecord(nullptr), nullptr);
  Fresh study("STUDY"), image("IMAGE");
  EXPECT_EQ(SLpatientFromRecord(study.record), nullptr);
  EXPECT_EQ(SLseriesFromRecord(study.record), nullptr);
  EXPECT_EQ(SLimageFromRecord(study.record), nullptr);
  EXPECT_EQ(SLresultsFromRecord(study.record), nullptr);
  EXPECT_EQ(SLinterpretationFromRecord(study.record), nullptr);
  EXPECT_EQ(SLtextFromRecord(image.record), nullptr);
  EXPECT_EQ(SLfillTextImportInfo(nullptr, image.record), -4);
  image.record->SetValue(DCM_ReferencedFileID, DCDvalue::Text("A\\B"));
  imageOB *im = SLimageFromRecord(image.record);
  ASSERT_NE(im, nullptr);
  EXPECT_STREQ(SLgetImportInfoPath(im->importInfo), "");
  studyOB *st = SLstudyFromRecord(study.record);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(SLstudyToRecord(st, image.record), -1);
  EXPECT_EQ(SLseriesToRecord(reinterpret_cast<seriesOB *>(st), study.record), -1);
  EXPECT_EQ(SLpatientToRecord(nullptr, study.record), -1);
  OBstudyFree(st);
  OBimageFree(im);
}

// The benchmarks' large DICOMDIR, in a small layout: pydicom lists what the
// layout asks for, the big series first, and every record maps.
TEST(SLbenchMedia, LayoutAsPydicomListsIt) {
  if (!dcdtest::havePydicom()) GTEST_SKIP() << "/usr/bin/python3 with pydicom is not installed";
  SourceScope source;
  DBsetDicomDirPatientPK(1);  // the oracle's keys: "ID."
  dcdtest::TempDir t;
  benchmedia::LargeDicomdirLayout layout;
  layout.patients = 3;
  layout.studiesPerPatient = 2;
  layout.imagesPerSeries = 4;
  layout.bigSeriesImages = 50;
  ASSERT_TRUE(benchmedia::makeLargeDicomdir(t.path, layout));
  const std::string counts = dcdtest::runPython(
      "import sys, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "import pydicom\n"
      "ps = pydicom.dcmread(sys.argv[1]).patient_records\n"
      "studies = [s for p in ps for s in p.children]\n"
      "images = [i for s in studies for se in s.children for i in se.children]\n"
      "print(len(ps), len(studies), len(images), len(ps[0].children[0].children[0].children), "
      "ps[0].PatientID)\n",
      {t / "DICOMDIR"});
  EXPECT_EQ(counts, "4 7 74 50 BIG\n");
  EXPECT_EQ(layout.Images(), 74);
  const std::vector<std::string> want = oracle(t.path);
  dcdtest::OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(t.path.c_str());
  ASSERT_EQ(dd->Refresh(), DCOD_OK);
  std::vector<std::string> got;
  for (DCDrecord *r = dd->GetFirstChild(); r; r = r->GetNextSibling()) describe(r, got);
  expectSameLines(want, got);
}

// Anonymous records among others whose key is theirs too (an empty ID and a
// name without family name): each counts every record before it with the
// key, in one walk for a search as alone.
TEST_F(SLdicomdirRecords, AnonymousOrdinalsCountEveryRecordWithTheKey) {
  SourceScope source;
  DBsetDicomDirPatientPK(1);  // the key is the ID and a dot
  dcdtest::OwnedDicomdir dd(new DCDdicomdir());
  const char *names[] = {"", "^Given", "", "Doe^", "", "", "^Other", ""};
  for (const char *name : names) {
    DCDrecord *r = DCDnewRecord("PATIENT");
    ASSERT_NE(r, nullptr);
    const DCDpair values[] = {{DCM_PatientID, DCDvalue::Text("")},
                              {DCM_PatientName, DCDvalue::Text(name)}};
    r->SetValues(values, 2);
    dd->InsertAt(r, -1, true);
  }
  SLanonymousOrdinals ordinals;
  std::vector<int32_t> alone, searched;
  for (DCDrecord *r = dd->GetFirstChildOfLevel(DCD_LEVEL_PATIENT); r;
       r = r->GetNextOfLevel(DCD_LEVEL_PATIENT)) {
    for (auto [p, out] : {std::pair{SLpatientFromRecord(r), &alone},
                          std::pair{SLpatientFromRecord(r, ordinals), &searched}}) {
      ASSERT_NE(p, nullptr);
      int32_t ordinal = -2;
      SLgetPatientRecordKey(p, &ordinal);
      out->push_back(ordinal);
      OBpatientFree(p);
    }
  }
  EXPECT_EQ(searched, alone);
  EXPECT_EQ(alone, (std::vector<int32_t>{0, -1, 2, -1, 4, 5, -1, 7}));
}

// A patient keeps its record's key in every key mode; the anonymous ones
// (neither ID nor name) their ordinal among the records with that key.
TEST_F(SLdicomdirRecords, PatientsKeepTheirRecordKey) {
  SourceScope source;
  for (int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    DBsetDicomDirPatientPK(mode);
    dcdtest::OwnedDicomdir dd(new DCDdicomdir());
    dd->SetDirectory((dicomdirMedia() / "main").c_str());
    ASSERT_EQ(dd->Refresh(), DCOD_OK);
    std::vector<int32_t> anonymous;
    std::vector<std::string> shared;
    SLanonymousOrdinals ordinals;
    for (DCDrecord *r = dd->GetFirstChildOfLevel(DCD_LEVEL_PATIENT); r;
         r = r->GetNextOfLevel(DCD_LEVEL_PATIENT)) {
      patientOB *p = SLpatientFromRecord(r);
      ASSERT_NE(p, nullptr);
      int32_t ordinal = -2;
      const char *key = SLgetPatientRecordKey(p, &ordinal);
      ASSERT_NE(key, nullptr);
      EXPECT_STREQ(key, r->GetKeyText());
      // A search's patients count the ordinals in one walk: the same ones.
      patientOB *searched = SLpatientFromRecord(r, ordinals);
      int32_t searchedOrdinal = -2;
      EXPECT_STREQ(SLgetPatientRecordKey(searched, &searchedOrdinal), key);
      EXPECT_EQ(searchedOrdinal, ordinal);
      OBpatientFree(searched);
      if (static_cast<DCDpatientRecord *>(r)->IsAnonymous())
        anonymous.push_back(ordinal);
      else
        EXPECT_EQ(ordinal, -1) << key;
      if (r->GetString(DCM_PatientID) == "SHARED") shared.push_back(key);
      OBpatientFree(p);
    }
    EXPECT_EQ(anonymous, (std::vector<int32_t>{0, 1}));
    const std::string sharedKey = mode == 1   ? "SHARED."
                                  : mode == 2 ? "SHARED.Twice"
                                              : "SHARED.Twice.Listed";
    EXPECT_EQ(shared, (std::vector<std::string>{sharedKey, sharedKey}));
  }
  DBsetDicomDirPatientPK(1);
}
