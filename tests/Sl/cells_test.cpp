// Cell texts of every column that has a rule, per record type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sl/SLcolumns.h"
#include "Sl/SLrecords.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "sl_fixture.h"

using namespace sltest;

namespace {

// One expected cell. The row's place in the list is also its column index in the layout.
struct Expect {
  const char *column;
  const char *text;  // null: the cell answers false
};

// Lays the columns out for the record's type and checks every cell.
void checkCells(DBobject *record, const char *layoutName, const std::vector<Expect> &rows) {
  CSettingsKeyPtr root;
  GetSettingsManager()->OpenUserRoot(root);
  std::vector<std::string> strings;
  // Each layout string is a column name, a comma and an alignment letter.
  for (const Expect &e : rows) strings.push_back(std::string(e.column) + ",L");
  ASSERT_TRUE(root->SetMultiString(SL_SETTINGS_KEY, layoutName, strings));
  // The layouts in memory are dropped first, then read again from the settings just stored.
  // `layoutName` must be the one for the record's type, since the cell lookup gets only the record
  // and an index.
  SLresetColumnLayouts();
  SLloadColumnLayouts();
  for (size_t i = 0; i < rows.size(); ++i) {
    CString text;
    bool ok = SLgetCellText(record, (int)i, text);
    // A null text is a column that does not apply to the record; an empty text is one that applies
    // but has nothing to show, and must answer true.
    if (!rows[i].text) {
      EXPECT_FALSE(ok) << rows[i].column;
      continue;
    }
    EXPECT_TRUE(ok) << rows[i].column;
    EXPECT_EQ(std::string(text), rows[i].text) << rows[i].column;
  }
  // Removes the stored layout and the one in memory, so that neither carries over into the next
  // check.
  root->Delete(SL_SETTINGS_KEY, layoutName);
  SLresetColumnLayouts();
}

}  // namespace

TEST(Cells, EveryColumnPerType) {
  // The format is shared state, put back to "DefaultDate" at the end.
  SLsetDateFormat("%d/%m/%Y");
  // The blanks around the id are there to be trimmed: the cell shows "PID".
  patientOB *p = patient("  PID  ", "SMITH", "ANN");
  // An unreadable birth date must leave both the date and the age empty, not fail the cells.
  OBpatientVaSet(p, IoNpatientBirthDate, "bad", IoNsex, "F", 0);
  checkCells(p, "PaCol",
             {{"Patient.LastName", "SMITH"},
              {"Patient.FirstName", "ANN"},
              {"Patient.ID", "PID"},
              {"Patient.DOB", ""},
              {"Patient.Sex", "F"},
              {"Patient.Age", ""},
              {"Patient.NbStudies", ""},
              {"Study.ID", nullptr},
              {"Study..ReqProcID", nullptr}});

  // The name in its two parts, or one alone without a comma; sex "O" shown.
  struct NameRow {
    // An empty part must also drop the separator: "SMITH" and "ANN" give "SMITH, ANN", but "SMITH"
    // alone has no trailing comma.
    const char *last, *first, *name;
  } names[] = {{"SMITH", "ANN", "SMITH, ANN"}, {"SMITH", "", "SMITH"}, {"", "ANN", "ANN"}};
  for (const NameRow &r : names) {
    patientOB *named = patient("P2", r.last, r.first);
    OBpatientVaSet(named, IoNsex, "O", 0);
    checkCells(named, "PaCol", {{"Patient.Name", r.name}, {"Patient.Sex", "O"}});
    OBobjectFree(named);
  }

  // The study has no date, and its time 08:09:10 is shown without seconds.
  studyOB *st = study("1.2", "", "08:09:10");
  OBstudyVaSet(st, IoNstudyStatusID, "READ", IoNrequestingPhysician, "DR^A", IoNreferringPhysician,
               "DR^B", IoNrequestingService, "ER", 0);
  checkCells(st, "StCol",
             {{"Study.DateTime", "08:09"},  // no date, file source
              {"Study.Date", ""},
              {"Study.Time", "08:09"},
              {"Study.StudyStatusID", "READ"},
              {"Study.RequestingPhysician", "DR^A"},
              {"Study.ReferringPhysician", "DR^B"},
              {"Study.RequestingService", "ER"},
              {"Study.Modalities", ""},
              {"Patient.Name", nullptr}});
  // A database record without study date shows its creation date.
  st->sourceId = 3;
  // Written as day, month name and year; the cells must turn it into 02/01/2001, day first as the
  // format asks. The combined cell puts two blanks before the time.
  std::snprintf(st->creationDate, sizeof st->creationDate, "02-JAN-2001");
  checkCells(st, "StCol", {{"Study.Date", "02/01/2001"}, {"Study.DateTime", "02/01/2001  08:09"}});
  // Puts the fixture's source back once the database case is checked.
  st->sourceId = kSource;

  seriesOB *se = series("1.2.3", "CT");
  // No description is set yet, so the combined description cell shows the scanning sequence alone.
  OBseriesVaSet(se, IoNseriesScanningSequence, "SE", IoNseriesDate, "31-DEC-1999", IoNseriesTime,
                "23:59", IoNseriesBodyPart, "CHEST", 0);
  checkCells(se, "SeCol",
             {{"Series.Description", ""},
              {"Series.ScanningSequence", "SE"},
              {"Series.DescAndScSeq", "SE"},
              {"Series.Size", ""},
              {"Series.DateTime", "31/12/1999  23:59"},
              {"Series.Date", "31/12/1999"},
              {"Series.Time", "23:59"},
              {"Series.BodyPart", "CHEST"},
              {"Series.EchoTime", ""},
              {"Series.Contrast", ""},
              {"Series.ModalitySpecific", ""}});
  // With both parts present they are joined by a comma: "AX, SE".
  OBseriesVaSet(se, IoNseriesDescription, "AX", 0);
  checkCells(se, "SeCol", {{"Series.DescAndScSeq", "AX, SE"}});

  textOB *t;
  keyImageNoteOB *k;
  {
    // Both objects are created while this scope object lives; their values are set after it has
    // ended.
    SourceScope s;
    t = DBcreateText();
    k = static_cast<keyImageNoteOB *>(DBallocObject(DB_KeyImageNote));
  }
  OBtextVaSet(t, IoNtextTitle, " Report ", IoNtextFormat, "SR", IoNtextDate, "01-FEB-2002",
              IoNtextTime, "10:11:12", IoNtextStatus, "FINAL", 0);
  checkCells(t, "TeCol",
             {{"Text.Title", "Report"},
              {"Text.Format", "SR"},
              {"Text.DateTime", "01/02/2002  10:11"},
              {"Text.Date", "01/02/2002"},
              {"Text.Time", "10:11"},
              {"Text.StatusID", "FINAL"}});
  // The note's fields are written directly below, so a null object has to stop the test here.
  ASSERT_NE(k, nullptr);
  {
    std::snprintf(k->conceptName, sizeof k->conceptName, "Of Interest");
    std::snprintf(k->description, sizeof k->description, "Lesion");
    std::snprintf(k->observationDate, sizeof k->observationDate, "03-MAR-2003");
    std::snprintf(k->observationTime, sizeof k->observationTime, "04:05:06");
    std::snprintf(k->observerName, sizeof k->observerName, "DOE^J");
    // Unlike the text's time cell, the note's own time cell keeps the seconds (04:05:06), while
    // its combined cell drops them (04:05).
    checkCells(k, "KinCol",
               {{"Kin.ConceptName", "Of Interest"},
                {"Kin.Description", "Lesion"},
                {"Kin.Date", "03/03/2003"},
                {"Kin.Time", "04:05:06"},
                {"Kin.DateTime", "03/03/2003  04:05"},
                {"Kin.Observer", "DOE^J"}});
    OBobjectFree(k);
  }
  SLsetDateFormat("DefaultDate");
  // The list names the base type because the records have different types, from which none could
  // be deduced. The note and the named patients were freed earlier and must not be added.
  for (DBobject *r : std::initializer_list<DBobject *>{p, st, se, t}) OBobjectFree(r);
}
