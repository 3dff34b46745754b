// One text line per OB record of a DICOMDIR listing, in the form
// list_dicomdir_records.py writes pydicom's reading of the same record.
#pragma once

#include <string>
#include <vector>

#include "Sl/SLdicomdirRecords.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "dicom/DCDrecord.h"
#include "dicomdir/dcd_fixture.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "objects/OBshared.h"

namespace sllines {

// Turns database records into pipe-separated text lines and compares them with lines that a Python
// script prints for the same medium. lineOf picks the fields by record type, reads them through
// the small getters and passes them to join; oracle runs the script and splits its output into
// lines. expectSameLines then matches the two lists by position, so both sides must use the same
// record order, field order and placeholders.
constexpr int32_t kInstanceUid = OB_FIELD(4, 0);
constexpr int32_t kArchiveMedia = OB_FIELD(3, 4);

// The text is copied into the returned string, so the result stays valid after a temporary CString
// passed in is gone.
inline std::string str(const CString &s) { return std::string((const char *)s); }

// An empty field still gets its separator, so later fields keep their position: {"A", "", "B"}
// becomes "A||B". An empty list gives an empty string.
inline std::string join(const std::vector<std::string> &fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "|" : "") + fields[i];
  return out;
}

inline std::string field(DBobject *r, int32_t id) { return str(SLgetTextField(r, id)); }
inline std::string number(DBobject *r, int32_t id) { return std::to_string(SLgetIntField(r, id)); }

// The getter takes pairs of field id and destination, ended by 0. The buffer starts empty, so a
// field the getter leaves unwritten reads as empty text.
inline std::string resultsField(resultsOB *r, int32_t id) {
  char buffer[SL_FIELD_BUFFER] = "";
  OBresultsVaGet(r, id, buffer, 0);
  return buffer;
}

inline std::string interpretationField(interpretationOB *r, int32_t id) {
  char buffer[SL_FIELD_BUFFER] = "";
  OBinterpretationVaGet(r, id, buffer, 0);
  return buffer;
}

inline std::vector<std::string> importInfo(const importInfoOB *info) {
  // Three placeholders stand in for the three values, so a record without import info has as many
  // fields as one with it.
  if (!info) return {"<none>", "<none>", "<none>"};
  return {info->abstractSyntax, info->transferSyntax, SLgetImportInfoPath(info)};
}

// The line of a patient, study, series, image, results or interpretation
// record, or of a text.
inline std::string lineOf(DBobject *r) {
  // objectType decides which static_cast is made, so it must match the real type of the record.
  switch (r->objectType) {
    case DB_Patient: {
      auto *p = static_cast<patientOB *>(r);
      int32_t ordinal = 0;
      const char *key = SLgetPatientRecordKey(p, &ordinal);
      return join({"PATIENT", field(p, IoNfamilyName), field(p, IoNfirstName),
                   field(p, IoNmiddleName), field(p, IoNprefixName), field(p, IoNsuffixName),
                   field(p, IoNpatientID), field(p, IoNpatientBirthDate), field(p, IoNsex),
                   key ? key : "<none>", std::to_string(ordinal)});
    }
    case DB_Study: {
      auto *s = static_cast<studyOB *>(r);
      // The study UID appears twice, once through the field getter and once from the record's own
      // instanceUid, so a difference between the two shows in the line.
      return join({"STUDY", field(s, IoNstudyDate), field(s, IoNstudyTime),
                   field(s, IoNprocedureDesc), field(s, IoNstudyInstanceUID), s->instanceUid,
                   field(s, IoNstudyID), field(s, IoNaccessionNumber)});
    }
    case DB_Series: {
      auto *s = static_cast<seriesOB *>(r);
      int32_t physicians = 0;
      char **names = nullptr;
      OBseriesVaGet(s, OB_FIELD(22, 42), &physicians, OB_FIELD(22, 43), &names, 0);
      // Only the count and the first name are printed: two names A and B end the line with "2|A".
      // The line must be built before OBfreeTextArray, because names[0] is read here.
      std::string line = join(
          {"SERIES", field(s, IoNseriesDate), field(s, OB_FIELD(22, 33)),
           field(s, IoNseriesInstanceUID), field(s, OB_FIELD(24, 2)), field(s, OB_FIELD(24, 1)),
           field(s, IoNseriesModality), number(s, IoNseriesNumber), field(s, IoNseriesDescription),
           std::to_string(physicians), physicians > 0 && names ? names[0] : ""});
      OBfreeTextArray(names, physicians);
      return line;
    }
    case DB_Image: {
      auto *im = static_cast<imageOB *>(r);
      std::vector<std::string> line = {"IMAGE",
                                       number(im, IoNcolumns),
                                       number(im, IoNlines),
                                       number(im, IoNimageNumber),
                                       std::to_string(im->numberOfFrames),  // getter: at least 1
                                       field(im, IoNimageInstanceUID),
                                       field(im, kArchiveMedia)};
      // The import values come last and bring an image line to ten fields, "IMAGE" included.
      for (const std::string &s : importInfo(im->importInfo)) line.push_back(s);
      return join(line);
    }
    case DB_Results: {
      auto *res = static_cast<resultsOB *>(r);
      return join({"RESULTS", resultsField(res, kInstanceUid), resultsField(res, OB_FIELD(47, 3)),
                   resultsField(res, OB_FIELD(47, 4))});
    }
    case DB_Interpretation: {
      auto *in = static_cast<interpretationOB *>(r);
      std::vector<std::string> line = {"INTERPRETATION"};
      // The order of these ids is the order of the fields in the line.
      for (int32_t id :
           {kInstanceUid, OB_FIELD(48, 2), OB_FIELD(48, 3), OB_FIELD(48, 4), OB_FIELD(48, 5),
            OB_FIELD(48, 6), OB_FIELD(48, 7), OB_FIELD(48, 10), OB_FIELD(48, 11)})
        line.push_back(interpretationField(in, id));
      return join(line);
    }
    case DB_Text: {
      auto *t = static_cast<textOB *>(r);
      std::vector<std::string> line = {"TEXT",
                                       field(t, IoNtextTitle),
                                       field(t, IoNtextFormat),
                                       field(t, OB_FIELD(48, 4)),
                                       field(t, IoNtextStatus),
                                       field(t, kInstanceUid),
                                       field(t, kArchiveMedia),
                                       field(t, IoNtextDate),
                                       field(t, IoNtextTime)};
      for (const std::string &s : importInfo(t->importInfo)) line.push_back(s);
      return join(line);
    }
    default:
      // An unexpected type still yields a line, so it shows up as a mismatch at its own position.
      return "<type " + std::to_string(r->objectType) + ">";
  }
}

// pydicom's lines of a medium.
inline std::vector<std::string> oracle(const std::string &folder) {
  // The quotes keep a folder name with spaces as one argument. Error output is merged in, so a
  // Python traceback appears among the compared lines.
  return dcdtest::linesOf(dcdtest::run("/usr/bin/python3 '" QY_SOURCE_DIR
                                       "/tests/Sl/list_dicomdir_records.py' '" +
                                       folder + "' 2>&1"));
}

inline void expectSameLines(const std::vector<std::string> &want,
                            const std::vector<std::string> &got) {
  for (size_t i = 0; i < want.size() && i < got.size(); ++i)
    EXPECT_EQ(got[i], want[i]) << "record line " << i;
  EXPECT_EQ(got.size(), want.size());
}

}  // namespace sllines
