/*
 * Builds a small patient tree in memory and compares what the finders return, in order, with lists
 * of ids written by hand. A finder returns one match per call by moving a cursor: null starts the
 * search, and null again means that it has ended. Criteria come either as pairs passed with each
 * call or as entries stored in the directory object beforehand. The directory object also keeps
 * the operator entry that date comparisons use, so the tests check that a finished search leaves
 * it cleared.
 */
#include <gtest/gtest.h>

#include "Ob_db/Db/DBcontext.h"
#include "dcd_fixture.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"

using namespace dcdtest;

namespace {

// Two patients; the first has two studies, one with a results record.
struct Tree {
  // The tree holds the references to its records, and the pointers below are borrowed from it;
  // they are valid until the destructor calls Destroy. Records that no test names, such as I2 and
  // I4, get no pointer.
  DCDdicomdir *dd = new DCDdicomdir();
  DCDrecord *patientA, *patientB, *s1, *s2, *s3, *se1, *se2, *se3, *se4, *i1, *i3, *r1;
  Tree() {
    patientA = addRecord(dd, "PATIENT", {txt(DCM_PatientID, "123"), txt(DCM_PatientName, "DOE^JOHN")});
    s1 = addRecord(patientA, "STUDY", {txt(DCM_StudyInstanceUID, "1.1"), txt(DCM_StudyDate, "20200101")});
    se1 = addRecord(s1, "SERIES",
                    {txt(DCM_SeriesInstanceUID, "1.1.1"), txt(DCM_Modality, "CT"), num(DCM_SeriesNumber, 1),
                     txt(DCM_SeriesDate, "20200101")});
    i1 = addRecord(se1, "IMAGE", {txt(DCM_ReferencedSOPInstanceUIDInFile, "I1"), num(DCM_InstanceNumber, 1)});
    addRecord(se1, "IMAGE", {txt(DCM_ReferencedSOPInstanceUIDInFile, "I2"), num(DCM_InstanceNumber, 2)});
    i3 = addRecord(se1, "IMAGE", {txt(DCM_ReferencedSOPInstanceUIDInFile, "I3"), num(DCM_InstanceNumber, 3)});
    se2 = addRecord(s1, "SERIES",
                    {txt(DCM_SeriesInstanceUID, "1.1.2"), txt(DCM_Modality, "MR"), num(DCM_SeriesNumber, 2),
                     txt(DCM_SeriesDate, "20200105")});
    addRecord(se2, "IMAGE", {txt(DCM_ReferencedSOPInstanceUIDInFile, "I4"), num(DCM_InstanceNumber, 1)});
    s2 = addRecord(patientA, "STUDY", {txt(DCM_StudyInstanceUID, "1.2"), txt(DCM_StudyDate, "20200201")});
    se3 = addRecord(s2, "SERIES", {txt(DCM_SeriesInstanceUID, "1.2.1"), txt(DCM_Modality, "CT"), num(DCM_SeriesNumber, 1)});
    // I5 has no instance number and its series has no date, so criteria on those keys meet records
    // that lack them.
    addRecord(se3, "IMAGE", {txt(DCM_ReferencedSOPInstanceUIDInFile, "I5")});
    r1 = addRecord(s2, "RESULTS", {txt(DCP_ResultInstanceUID, "R1")});
    addRecord(r1, "INTERPRETATION", {txt(DCM_ReferencedSOPInstanceUIDInFile, "N1"), txt(DCM_InterpretationID, "ID1")});
    addRecord(r1, "INTERPRETATION", {txt(DCM_ReferencedSOPInstanceUIDInFile, "N2"), txt(DCM_InterpretationID, "ID2")});
    patientB = addRecord(dd, "PATIENT", {txt(DCM_PatientID, "456"), txt(DCM_PatientName, "ROE^JANE")});
    s3 = addRecord(patientB, "STUDY", {txt(DCM_StudyInstanceUID, "2.1"), txt(DCM_StudyDate, "20191231")});
    se4 = addRecord(s3, "SERIES",
                    {txt(DCM_SeriesInstanceUID, "2.1.1"), txt(DCM_Modality, "CT"), num(DCM_SeriesNumber, 7),
                     txt(DCM_SeriesDate, "20191231")});
    addRecord(se4, "IMAGE", {txt(DCM_ReferencedSOPInstanceUIDInFile, "I6"), num(DCM_InstanceNumber, 9)});
  }
  ~Tree() { dd->Destroy(); }
};

// Gives the short id used in the expected lists. A patient's key text also depends on the
// process-wide key mode, so the plain PatientID is used instead. A null key text becomes an empty
// string, since std::string cannot be built from null.
std::string idOf(DCDrecord *r) {
  switch (r->GetLevel()) {
    case DCD_LEVEL_PATIENT: return r->GetString(DCM_PatientID);
    case DCD_LEVEL_INTERPRETATION: return r->GetString(DCM_InterpretationID);
    default: return r->GetKeyText() ? r->GetKeyText() : "";
  }
}

// Runs one search to its end and joins the ids with spaces. The same cursor goes back into each
// call, which gives up the reference to the previous record and takes one on the next; at the end
// it is null, so nothing is left to release. The guard stops a search that never ends after 100
// steps.
std::string collect(DCDfinder finder, DCDdicomdir *dd, const std::vector<DCDpair> &pairs) {
  std::string out;
  DCDrecord *cursor = nullptr;
  for (int guard = 0; guard < 100; ++guard) {
    EXPECT_EQ(finder(dd, &cursor, pairs.data(), int32_t(pairs.size())), DCOD_OK);
    if (!cursor) break;
    out += (out.empty() ? "" : " ") + idOf(cursor);
  }
  return out;
}

// The pair's tag field holds a level number here, not a DICOM tag, and its value is the record
// below which to search.
DCDpair parent(int32_t level, DCDrecord *r) { return DCDpair{uint32_t(level), DCDvalue::Record(r)}; }
// An operator pair carries its code in the tag field and no value; it changes how the dates after
// it are compared.
DCDpair op(int32_t code) { return DCDpair{uint32_t(code), DCDvalue()}; }

}  // namespace

TEST(DCDquery, FindersPerLevelAndCriterion) {
  Tree t;
  // Several parents do not intersect: patient 456 together with series 1.1.2 gives I4, which
  // belongs to patient 123. In the case where the operator stays in force, series 1.1.2 matches by
  // its own date, 20200105, although its study is dated 20200101, before the 20200102 asked for.
  // So the study date does not filter series, while the operator still applies to the series date
  // that follows it.
  struct Case {
    const char *what;
    DCDfinder finder;
    std::vector<DCDpair> pairs;
    const char *expected;
  } cases[] = {
      {"all patients", DCDfindPatient, {}, "123 456"},
      {"name wildcard, any case", DCDfindPatient, {txt(DCM_PatientName, "doe*")}, "123"},
      {"name single-character wildcard", DCDfindPatient, {txt(DCM_PatientName, "?OE^JANE")}, "456"},
      {"studies from the root", DCDfindStudy, {}, "1.1 1.2 2.1"},
      {"studies of a patient", DCDfindStudy, {parent(DCD_LEVEL_PATIENT, t.patientA)}, "1.1 1.2"},
      {"a study as parent of studies", DCDfindStudy, {parent(DCD_LEVEL_STUDY, t.s1)}, ""},
      {"study date on or after", DCDfindStudy, {op(DCD_OP_AFTER), txt(DCM_StudyDate, "20200101")}, "1.1 1.2"},
      {"study date on or before", DCDfindStudy, {op(DCD_OP_BEFORE), txt(DCM_StudyDate, "20200101")}, "1.1 2.1"},
      {"study date as wildcard", DCDfindStudy, {txt(DCM_StudyDate, "2019*")}, "2.1"},
      {"integer criterion", DCDfindSeries, {parent(DCD_LEVEL_STUDY, t.s1), num(DCM_SeriesNumber, 2)}, "1.1.2"},
      {"integer key, typed number", DCDfindSeries, {txt(DCM_SeriesNumber, "7")}, "2.1.1"},
      {"integer key, no number", DCDfindSeries, {txt(DCM_SeriesNumber, "seven")}, ""},
      {"series of a patient", DCDfindSeries, {parent(DCD_LEVEL_PATIENT, t.patientA), txt(DCM_Modality, "CT")},
       "1.1.1 1.2.1"},
      {"operator stays in force for the series date", DCDfindSeries,
       {op(DCD_OP_AFTER), txt(DCM_StudyDate, "20200102"), txt(DCM_SeriesDate, "20200103")}, "1.1.2"},
      {"images of a series", DCDfindImage, {parent(DCD_LEVEL_SERIES, t.se1)}, "I1 I2 I3"},
      {"image by instance number", DCDfindImage, {parent(DCD_LEVEL_SERIES, t.se1), num(DCM_InstanceNumber, 3)}, "I3"},
      {"images of a patient", DCDfindImage, {parent(DCD_LEVEL_PATIENT, t.patientA)}, "I1 I2 I3 I4 I5"},
      {"lowest parent decides", DCDfindImage,
       {parent(DCD_LEVEL_PATIENT, t.patientB), parent(DCD_LEVEL_SERIES, t.se2)}, "I4"},
      {"results of a study", DCDfindResults, {parent(DCD_LEVEL_STUDY, t.s2)}, "R1"},
      {"results by interpretation", DCDfindResults, {txt(DCM_InterpretationID, "ID2")}, "R1"},
      {"results by missing interpretation", DCDfindResults, {txt(DCM_InterpretationID, "NOPE")}, ""},
      {"interpretations of a study", DCDfindInterpretation, {parent(DCD_LEVEL_STUDY, t.s2)}, "ID1 ID2"},
      {"interpretations from the root", DCDfindInterpretation, {txt(DCM_InterpretationID, "ID2")}, "ID2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(collect(c.finder, t.dd, c.pairs), c.expected);
    // An operator left behind would change the date comparisons of the next case, as all cases
    // share one directory object.
    EXPECT_EQ(t.dd->operatorEntry.code, DCD_OP_NONE);
  }
}

// Read back from its file, not made in memory: the RESULTS and
// INTERPRETATION records are again the keyed kinds the finders look for.
TEST(DCDquery, ResultsAndInterpretationsAreFoundInTheFileRead) {
  TempDir dir;
  // Declared after dir and so destroyed before it, while the folder it points to still exists.
  Tree t;
  t.dd->SetDirectory(dir.path.c_str());
  ASSERT_EQ(t.dd->Save(), DCOD_OK);
  OwnedDicomdir read(new DCDdicomdir());
  read->SetDirectory(dir.path.c_str());
  ASSERT_EQ(read->Load(), DCOD_OK);
  EXPECT_EQ(collect(DCDfindResults, read.get(), {}), "R1");
  EXPECT_EQ(collect(DCDfindInterpretation, read.get(), {}), "ID1 ID2");
}

TEST(DCDquery, RefusedArgumentsAndCursorEnd) {
  Tree t;
  DCDrecord *cursor = nullptr;
  const DCDpair series = parent(DCD_LEVEL_SERIES, t.se1);
  const DCDpair study = parent(DCD_LEVEL_STUDY, t.s1);
  // A parent below the level searched for is refused. A study given as parent of studies is
  // accepted and finds nothing, as the table above shows.
  EXPECT_EQ(DCDfindStudy(t.dd, &cursor, &series, 1), DCOD_BADARG);
  EXPECT_EQ(DCDfindPatient(t.dd, &cursor, &study, 1), DCOD_BADARG);
  EXPECT_EQ(DCDfindResults(t.dd, &cursor, &series, 1), DCOD_BADARG);
  EXPECT_EQ(DCDfindPatient(t.dd, nullptr, nullptr, 0), DCOD_BADARG);
  EXPECT_EQ(cursor, nullptr);

  // The last image of a series ends the search there, although the next
  // series has images.
  const int32_t held = t.i3->GetRefCount();
  ASSERT_EQ(DCDfindImage(t.dd, &cursor, &series, 1), DCOD_OK);
  ASSERT_EQ(cursor, t.i1);
  EXPECT_EQ(t.i1->GetRefCount(), 2);  // the cursor holds a reference
  // Two more calls move from I1 over I2 to I3. Moving on gave back the reference to I1, so its
  // count falls from 2 to 1 again.
  ASSERT_EQ(DCDfindImage(t.dd, &cursor, &series, 1), DCOD_OK);
  ASSERT_EQ(DCDfindImage(t.dd, &cursor, &series, 1), DCOD_OK);
  EXPECT_EQ(cursor, t.i3);
  EXPECT_EQ(t.i1->GetRefCount(), 1);
  EXPECT_EQ(t.i3->GetRefCount(), held + 1);
  // The call that finds no more also releases I3 and sets the cursor to null; a caller who stops
  // earlier still holds a reference.
  ASSERT_EQ(DCDfindImage(t.dd, &cursor, &series, 1), DCOD_OK);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(t.i3->GetRefCount(), held);
}

TEST(DCDquery, StoredCriteria) {
  Tree t;
  // Each case searches for patients, and criteria of lower levels select a patient by what lies
  // below it. For example, "-20191231" fits study 2.1 alone, hence 456. Modality MR occurs only
  // under patient 123, so joined with the name ROE* it leaves nobody.
  struct Case {
    const char *what;
    std::vector<std::pair<uint32_t, const char *>> criteria;
    const char *patients;
  } cases[] = {
      {"a series criterion makes a sub-query", {{DCM_Modality, "MR"}}, "123"},
      {"minus sign: on or before", {{DCM_StudyDate, "-20191231"}}, "456"},
      {"plain date: on or after", {{DCM_StudyDate, "20200201"}}, "123"},
      {"plus sign: on or after", {{DCM_StudyDate, "+20200201"}}, "123"},
      {"image level below the patient", {{DCM_InstanceNumber, "9"}}, "456"},
      {"patient and series criteria together", {{DCM_PatientName, "ROE*"}, {DCM_Modality, "MR"}}, ""},
      {"interpretation below a results record", {{DCM_InterpretationID, "ID1"}}, "123"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Stored criteria stay in the directory object and add up, so each case starts by clearing
    // them.
    t.dd->ClearCriteria();
    for (auto &cr : c.criteria) ASSERT_EQ(t.dd->AddCriterion(cr.first, cr.second), DCOD_OK);
    std::string got;
    DCDrecord *cursor = nullptr;
    do {
      ASSERT_EQ(t.dd->FindPatientByCriteria(&cursor), DCOD_OK);
      if (cursor) got += (got.empty() ? "" : " ") + idOf(cursor);
    } while (cursor);
    EXPECT_EQ(got, c.patients);
  }

  // A date criterion takes an operator entry and the date without its sign.
  t.dd->ClearCriteria();
  ASSERT_EQ(t.dd->AddCriterion(DCM_StudyDate, "-20200101"), DCOD_OK);
  EXPECT_EQ(t.dd->GetCriteriaCount(), 2);
  DCDrecord *cursor = nullptr;
  // Study 2.1, dated 20191231, is early enough too, but it belongs to the other patient and must
  // not appear.
  ASSERT_EQ(t.dd->FindStudyByCriteria(t.patientA, &cursor), DCOD_OK);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(idOf(cursor), "1.1");  // that very date matches
  ASSERT_EQ(t.dd->FindStudyByCriteria(t.patientA, &cursor), DCOD_OK);
  EXPECT_EQ(cursor, nullptr);  // the day after does not

  // Ten entries at most; a date needs two.
  t.dd->ClearCriteria();
  // Nine entries leave room for one. The date would need two and is refused as a whole, without
  // using up the last place: the single name entry after it still fits, and the next one does not.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(t.dd->AddCriterion(DCM_PatientName, "*"), DCOD_OK);
  EXPECT_EQ(t.dd->AddCriterion(DCM_StudyDate, "20200101"), DCOD_BADARG);
  EXPECT_EQ(t.dd->AddCriterion(DCM_PatientName, "*"), DCOD_OK);
  EXPECT_EQ(t.dd->AddCriterion(DCM_PatientName, "*"), DCOD_BADARG);

  // No stored criterion: nothing runs, the cursor is left as it was.
  t.dd->ClearCriteria();
  // The cursor is a borrowed pointer here, with no reference taken for it, so a refused call must
  // neither move nor release it.
  DCDrecord *kept = t.patientB;
  EXPECT_EQ(t.dd->FindPatientByCriteria(&kept), DCOD_BADARG);
  EXPECT_EQ(kept, t.patientB);
}
