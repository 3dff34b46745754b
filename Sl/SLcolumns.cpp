// Column definitions, layouts, cell texts, error messages and registered
// messages of the study list.
#include "Sl/SLcolumns.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Sl/SLdate.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "dicom/MMdisplayText.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/user/winuser.h"

// Every settings read or write below goes under this key. A layout name is itself a value holding
// the columns, and the same name with a suffix holds the sort column and the sort order.
const char SL_SETTINGS_KEY[] = "Software\\KORVENT\\Selection Window";

namespace {

// Short names that keep the table rows on one line. A column may belong to several kinds of list,
// so the masks are combined with a bitwise or.
constexpr int32_t P = SL_MASK_PATIENT, S = SL_MASK_STUDY, SE = SL_MASK_SERIES, T = SL_MASK_TEXT,
                  I = SL_MASK_IMAGE, W = SL_MASK_WORKLIST, K = SL_MASK_KEY_IMAGE_NOTE;
constexpr int32_t L = SL_ALIGN_LEFT, C = SL_ALIGN_CENTRE;

// Row 63 has a name of its own: a stored "Kin.Time" means row 61.
const SLcolumnDef kDefs[SLCOL_COUNT] = {
    {0, P | W, "Patient.Name", 3439, 250, L},
    {1, P | W, "Patient.LastName", 3457, 150, L},
    {2, P | W, "Patient.FirstName", 3458, 150, L},
    {3, P | W, "Patient.ID", 3441, 150, L},
    {4, P | W, "Patient.DOB", 3440, 90, C},
    {5, P | W, "Patient.Sex", 3456, 40, C},
    {6, P | W, "Patient.Age", 3550, 40, C},
    {7, P, "Patient.NbStudies", 3680, 40, C},
    {8, P, "Patient.NbSeries", 3681, 40, C},
    {9, P, "Patient.NbImages", 3682, 40, C},
    {10, S, "Study.ProcedureDesc", 3445, 150, L},
    {11, S, "Study.DateTime", 3442, 145, L},
    {12, S | W, "Study.AccNumber", 3443, 100, L},
    {13, S, "Study.ID", 3444, 100, L},
    {14, S, "Study.StudyStatusID", 3473, 50, L},
    {15, S, "Study.Date", 3459, 50, L},
    {16, S, "Study.Time", 3460, 50, L},
    {17, S | W, "Study.RequestingPhysician", 3461, 100, L},
    {18, S, "Study.RequestingService", 3462, 100, L},
    {19, S, "Study.ReferringPhysician", 3463, 100, L},
    {20, S, "Study.PerformingPhysician", 3671, 100, L},
    {21, S, "Study.BodyPart", 3607, 100, L},
    {22, S, "Study.Laterality", 3683, 40, L},
    {23, W, "Study..ReqProcID", 3650, 50, L},
    {24, W, "Study..ReqProcDesc", 3651, 150, L},
    {25, W, "Study..ScheProcID", 3652, 50, L},
    {26, W, "Study..ScheProcDesc", 3653, 150, L},
    {27, S, "Study.NbSeries", 3608, 40, L},
    {28, S, "Study.NbImages", 3609, 40, L},
    {29, S, "Study.Modalities", 3685, 80, L},
    {30, SE, "Series.Modality", 3446, 120, L},
    {31, SE, "Series.Description", 3447, 250, L},
    {32, SE, "Series.ScanningSequence", 3554, 250, L},
    {33, SE, "Series.DescAndScSeq", 3555, 250, L},
    {34, SE, "Series.Size", 3448, 110, L},
    {35, SE, "Series.DateTime", 3449, 100, L},
    {36, SE, "Series.Date", 3464, 50, L},
    {37, SE, "Series.Time", 3465, 50, L},
    {38, SE, "Series.BodyPart", 3613, 50, L},
    {39, SE, "Series.RepetitionTime", 3614, 50, L},
    {40, SE, "Series.EchoTime", 3615, 50, L},
    {41, SE, "Series.EchoTrainLength", 3616, 50, L},
    {42, SE, "Series.NbAverages", 3617, 50, L},
    {43, SE, "Series.ReconstructionDiameter", 3618, 50, L},
    {44, SE, "Series.Contrast", 3610, 70, L},
    {45, SE, "Series.ModalitySpecific", 3684, 150, L},
    {46, I, "Image.Number", 3450, 160, L},
    {47, I, "Image.Size", 3451, 120, L},
    {48, I, "Image.DicomUID", 3452, 180, L},
    {49, T, "Text.Title", 3453, 370, L},
    {50, T, "Text.Format", 3454, 110, L},
    {51, T, "Text.DateTime", 3455, 80, L},
    {52, T, "Text.Date", 3466, 50, L},
    {53, T, "Text.Time", 3467, 50, L},
    {54, T, "Text.StatusID", 3468, 40, L},
    {55, W, "Mwl.SchedStartDateTime", 3656, 145, L},
    {56, W, "Mwl.SchedStartDate", 3654, 80, L},
    {57, W, "Mwl.SchedStartTime", 3655, 50, L},
    {58, K, "Kin.ConceptName", 3688, 80, L},
    {59, K, "Kin.Description", 3689, 250, L},
    {60, K, "Kin.Date", 3690, 50, L},
    {61, K, "Kin.Time", 3691, 50, L},
    {62, K, "Kin.DateTime", 3692, 80, L},
    {63, K, "Kin.Observer", 3693, 200, L},
};

// The order must follow the SL_LAYOUT indexes, since SLloadColumnLayouts pairs entry i with layout
// i. The names are also the stored value names, so changing one orphans the layouts users have
// saved under it.
const char *const kLayoutNames[SL_LAYOUT_COUNT] = {"PaCol", "StCol", "SeCol",
                                                   "ImCol", "TeCol", "KinCol"};

// Holds the built-in layouts beside the ones in use. After construction the defaults are only
// read, which lets SLresetColumnLayouts restore them at any time.
struct Layouts {
  SLcolumnLayout defaults[SL_LAYOUT_COUNT];
  SLcolumnLayout current[SL_LAYOUT_COUNT];
  // Set by the first SLloadColumnLayouts so that later calls do not overwrite changes made in
  // memory. Only a reset clears it.
  bool loaded = false;
  Layouts() {
    // The built-in layouts start without a sort column. One comes from the settings or from code
    // that changes the sort key.
    defaults[SL_LAYOUT_PATIENT] = SLcolumnLayout(
        SL_NO_COLUMN, SL_SORT_NONE,
        {SLCOL_PATIENT_NAME, SLCOL_PATIENT_ID, SLCOL_PATIENT_DOB, SLCOL_PATIENT_SEX});
    defaults[SL_LAYOUT_STUDY] = SLcolumnLayout(SL_NO_COLUMN, SL_SORT_NONE,
                                               {SLCOL_STUDY_DATE_TIME, SLCOL_STUDY_PROCEDURE_DESC,
                                                SLCOL_STUDY_ACC_NUMBER, SLCOL_STUDY_ID});
    defaults[SL_LAYOUT_SERIES] = SLcolumnLayout(SL_NO_COLUMN, SL_SORT_NONE,
                                                {SLCOL_SERIES_MODALITY, SLCOL_SERIES_DESCRIPTION,
                                                 SLCOL_SERIES_SIZE, SLCOL_SERIES_DATE_TIME});
    defaults[SL_LAYOUT_IMAGE] = SLcolumnLayout(
        SL_NO_COLUMN, SL_SORT_NONE, {SLCOL_IMAGE_NUMBER, SLCOL_IMAGE_SIZE, SLCOL_IMAGE_DICOM_UID});
    defaults[SL_LAYOUT_TEXT] = SLcolumnLayout(
        SL_NO_COLUMN, SL_SORT_NONE, {SLCOL_TEXT_TITLE, SLCOL_TEXT_FORMAT, SLCOL_TEXT_DATE_TIME});
    defaults[SL_LAYOUT_KEY_IMAGE_NOTE] =
        SLcolumnLayout(SL_NO_COLUMN, SL_SORT_NONE,
                       {SLCOL_KIN_CONCEPT_NAME, SLCOL_KIN_OBSERVER, SLCOL_KIN_DATE_TIME});
    // The working layouts start as copies, so SLgetLayout gives usable columns even before the
    // settings are read.
    for (int i = 0; i < SL_LAYOUT_COUNT; ++i) current[i] = defaults[i];
  }
};

// The object is never deleted, so references handed out by SLgetLayout stay valid even while other
// static objects are destroyed at exit.
Layouts &layouts() {
  static Layouts *l = new Layouts;  // made on first use, lives to the end
  return *l;
}

// Shared by SLsetDateFormat, SLgetDateFormat and SLformatDate, so a change affects all dates
// formatted afterwards.
std::string &dateFormat() {
  static std::string *f = new std::string(SL_DEFAULT_DATE_FORMAT);
  return *f;
}

// Success is judged by whether the pointer holds a key after the call. Callers must stop on false,
// because they use the pointer right away.
bool openRoot(CSettingsKeyPtr &root) {
  GetSettingsManager()->OpenUserRoot(root);
  return (bool)root;
}

// For the layout "StCol", the value "StCol.OC" holds the column name and "StCol.OR" holds ASC or
// DESC.
const char kSortColumnSuffix[] = ".OC";
const char kSortOrderSuffix[] = ".OR";
const char kAscending[] = "ASC";
const char kDescending[] = "DESC";

// Anything that is neither right nor centre is written as L, including an alignment left at its
// default on a slot without a definition.
char alignmentLetter(int32_t alignment) {
  return alignment == SL_ALIGN_RIGHT ? 'R' : alignment == SL_ALIGN_CENTRE ? 'C' : 'L';
}

// Reverse of alignmentLetter. The test is case-sensitive, and an unknown letter reads as left
// instead of failing the entry.
int32_t alignmentOfLetter(char c) {
  return c == 'C' ? SL_ALIGN_CENTRE : c == 'R' ? SL_ALIGN_RIGHT : SL_ALIGN_LEFT;
}

// Whole-text helpers of the cell texts.
CString display(DBobject *r, int32_t id) { return MMtextForDisplay(SLgetTextField(r, id)); }

// The text is made displayable first, and only the result is treated as a person name.
CString personName(DBobject *r, int32_t id) {
  return MMpersonNameForDisplay(MMtextForDisplay(SLgetTextField(r, id)));
}

// With both parts wanted, two spaces stand between them even if one part is empty. SLgetCellText
// trims the spaces this leaves at either end.
CString dateAndTime(const CString &date, const CString &time, bool withDate, bool withTime) {
  CString out;
  if (withDate) out = SLformatDate(date);
  if (withDate && withTime) out += "  ";
  // Keeps the first five characters, so "10:45:30" shows as "10:45".
  if (withTime) out += time.Left(5);
  return out;
}

// Date of a study or series; a record of a database source without date
// shows its creation date.
CString recordDate(DBobject *r, int32_t dateId) {
  CString date = SLgetTextField(r, dateId);
  // A negative sourceId keeps the date empty. The creation date is returned unformatted, as the
  // callers pass the result on to SLformatDate through dateAndTime.
  if (date.IsEmpty() && r->sourceId >= 0) date = CString(r->creationDate);
  return date;
}

// Zero and negative numbers count as absent and give an empty cell.
CString numberIfPositive(long long n) {
  CString s;
  if (n > 0) s.Format("%lld", n);
  return s;
}

// Values up to 0.01 count as absent, and so does a NaN, since the comparison is then false. A
// value of 2.5 gives "2.5".
CString floatIfPresent(float v) {
  CString s;
  if (v > 0.01f) s.Format("%.1f", v);
  return s;
}

// The MR or CT sub-record of the series' first image that has one.
DBobject *seriesSpecific(seriesOB *series, int32_t type) {
  // The list may mix images with other objects, so objectType is tested before the cast.
  for (DBobject *i = series->images; i; i = i->next)
    if (i->objectType == DB_Image) {
      DBobject *m = static_cast<imageOB *>(i)->modalityRecord;
      // The type must match as well, because callers cast the result straight to the MR or CT
      // record. They must also expect null when no image has such a record.
      if (m && m->objectType == type) return m;
    }
  return nullptr;
}

// The first image with a non-empty agent speaks for the whole series. Later images with another
// agent are not looked at.
CString seriesContrast(seriesOB *series) {
  for (DBobject *i = series->images; i; i = i->next)
    if (i->objectType == DB_Image) {
      const imageOB *im = static_cast<imageOB *>(i);
      // The field may fill its array without a closing zero, so strnlen bounds the read to the
      // array size.
      if (im->contrastAgent[0])
        return CString(
            std::string(im->contrastAgent, strnlen(im->contrastAgent, sizeof im->contrastAgent))
                .c_str());
    }
  return CString();
}

// Builds one text from the parts that have a value, each as two spaces, title, colon and value.
// The title ids are those of the matching single columns in kDefs. The two leading spaces go when
// SLgetCellText trims the cell.
CString modalitySpecific(seriesOB *series) {
  CString out, modality = SLgetTextField(series, IoNseriesModality);
  // Skips absent values by the same 0.01 limit as floatIfPresent, so no title appears without a
  // value. A value of 500 adds the title followed by ":500.0".
  auto addFloat = [&](uint32_t title, float v) {
    if (v > 0.01f) {
      CString part;
      part.Format(":%.1f", v);
      out += "  " + SLloadString(title) + part;
    }
  };
  if (modality == "MR") {
    if (auto *mr = static_cast<imageMROB *>(seriesSpecific(series, DB_ImageMR))) {
      addFloat(3614, mr->repetitionTime);
      addFloat(3615, mr->echoTime);
      // The train length is an integer and needs %d, so it cannot go through addFloat.
      if (mr->echoTrainLength > 0) {
        CString part;
        part.Format(":%d", mr->echoTrainLength);
        out += "  " + SLloadString(3616) + part;
      }
      addFloat(3617, mr->numberOfAverages);
      addFloat(3618, mr->reconstructionDiameter);
    }
  } else if (modality == "CT") {
    if (auto *ct = static_cast<imageCTOB *>(seriesSpecific(series, DB_ImageCT)))
      addFloat(3618, ct->reconstructionDiameter);
  }
  // Contrast is added whatever the modality, so a series that is neither MR nor CT can still show
  // it.
  CString contrast = seriesContrast(series);
  if (!contrast.IsEmpty()) out += "  " + SLloadString(3610) + ":" + contrast;
  return out;
}

// Like the other cell functions, returns false only for an id it does not know. A known column
// without a value gives true and an empty text, which matters because SLdescribeRecord stops at
// the first false.
bool patientCell(patientOB *p, int32_t id, CString &t) {
  switch (id) {
    case SLCOL_PATIENT_NAME: {
      // "last, first"; a name of one part shows alone, without the comma.
      CString last = personName(p, IoNfamilyName);
      // Trailing blanks would otherwise stand before the comma, as in "LAST , FIRST". A last name
      // made only of blanks becomes empty here, and the first name then shows alone.
      last.TrimRight();
      const CString first = personName(p, IoNfirstName);
      t = last.IsEmpty() || first.IsEmpty() ? last + first : last + ", " + first;
      return true;
    }
    case SLCOL_PATIENT_LAST_NAME:
      t = personName(p, IoNfamilyName);
      return true;
    case SLCOL_PATIENT_FIRST_NAME:
      t = personName(p, IoNfirstName);
      return true;
    case SLCOL_PATIENT_ID:
      t = display(p, IoNpatientID);
      return true;
    case SLCOL_PATIENT_DOB:
      t = SLformatDate(SLgetTextField(p, IoNpatientBirthDate));
      return true;
    case SLCOL_PATIENT_SEX:
      t = SLgetTextField(p, IoNsex);  // "O" (other) shows as it stands
      return true;
    case SLCOL_PATIENT_AGE:
      // The age is worked out from the birth date at each call, not read from a field of its own.
      t = SLformatAgeToday(SLparseDate(SLgetTextField(p, IoNpatientBirthDate)));
      return true;
    case SLCOL_PATIENT_NB_STUDIES:
    case SLCOL_PATIENT_NB_SERIES:
    case SLCOL_PATIENT_NB_IMAGES:
      t.Empty();  // the records of this system carry no counters
      return true;
  }
  return false;
}

bool studyCell(studyOB *s, int32_t id, CString &t) {
  switch (id) {
    case SLCOL_STUDY_PROCEDURE_DESC:
      t = display(s, IoNprocedureDesc);
      return true;
    case SLCOL_STUDY_ACC_NUMBER:
      t = display(s, IoNaccessionNumber);
      return true;
    case SLCOL_STUDY_ID:
      t = display(s, IoNstudyID);
      return true;
    case SLCOL_STUDY_REQUESTING_PHYSICIAN:
      t = display(s, IoNrequestingPhysician);
      return true;
    case SLCOL_STUDY_REQUESTING_SERVICE:
      t = display(s, IoNrequestingService);
      return true;
    case SLCOL_STUDY_REFERRING_PHYSICIAN:
      t = display(s, IoNreferringPhysician);
      return true;
    case SLCOL_STUDY_PERFORMING_PHYSICIAN:
      t.Empty();
      return true;  // not held by the records
    case SLCOL_STUDY_STATUS_ID:
      t = SLgetTextField(s, IoNstudyStatusID);
      return true;
    case SLCOL_STUDY_DATE_TIME:
    case SLCOL_STUDY_DATE:
    case SLCOL_STUDY_TIME:
      // The two flags choose the parts: the combined column passes true for both, the date column
      // drops the time and the time column drops the date.
      t = dateAndTime(recordDate(s, IoNstudyDate), SLgetTextField(s, IoNstudyTime),
                      id != SLCOL_STUDY_TIME, id != SLCOL_STUDY_DATE);
      return true;
    case SLCOL_STUDY_BODY_PART:
    case SLCOL_STUDY_LATERALITY:
    case SLCOL_STUDY_NB_SERIES:
    case SLCOL_STUDY_NB_IMAGES:
    case SLCOL_STUDY_MODALITIES:
      t.Empty();  // no summary record in this system
      return true;
  }
  return false;
}

bool seriesCell(seriesOB *s, int32_t id, CString &t) {
  switch (id) {
    case SLCOL_SERIES_MODALITY:
      t = SLgetTextField(s, IoNseriesModality);
      return true;
    case SLCOL_SERIES_DESCRIPTION:
      t = display(s, IoNseriesDescription);
      return true;
    case SLCOL_SERIES_SCANNING_SEQUENCE:
      t = display(s, IoNseriesScanningSequence);
      return true;
    case SLCOL_SERIES_BODY_PART:
      t = display(s, IoNseriesBodyPart);
      return true;
    case SLCOL_SERIES_DESC_AND_SC_SEQ: {
      // Both texts are fetched first because the comma belongs only between two non-empty ones.
      CString d = display(s, IoNseriesDescription), q = display(s, IoNseriesScanningSequence);
      t = d;
      if (!d.IsEmpty() && !q.IsEmpty()) t += ", ";
      t += q;
      return true;
    }
    case SLCOL_SERIES_SIZE: {
      // The image count below is appended, so the text must start empty in case no matrix size is
      // written.
      t.Empty();
      int32_t columns = SLgetIntField(s, IoNcolumns), lines = SLgetIntField(s, IoNlines);
      // Both dimensions must be positive. A 512 by 512 series of 24 images gives "512x512  24",
      // and without dimensions just "24" once trimmed.
      if (columns > 0 && lines > 0) t.Format("%dx%d", columns, lines);
      int32_t count = SLgetIntField(s, IoNseriesImageCount);
      if (count >= 1) t.AppendFormat("  %d", count);
      return true;
    }
    case SLCOL_SERIES_DATE_TIME:
    case SLCOL_SERIES_DATE:
    case SLCOL_SERIES_TIME:
      t = dateAndTime(recordDate(s, IoNseriesDate), SLgetTextField(s, IoNseriesTime),
                      id != SLCOL_SERIES_TIME, id != SLCOL_SERIES_DATE);
      return true;
    case SLCOL_SERIES_REPETITION_TIME:
    case SLCOL_SERIES_ECHO_TIME:
    case SLCOL_SERIES_ECHO_TRAIN_LENGTH:
    case SLCOL_SERIES_NB_AVERAGES:
    // These five columns share one lookup of the MR record, and the id then picks the field.
    case SLCOL_SERIES_RECONSTRUCTION_DIAMETER: {
      t.Empty();
      auto *mr = static_cast<imageMROB *>(seriesSpecific(s, DB_ImageMR));
      // A series without an MR record has an empty cell, not an unknown column, so the answer is
      // still true.
      if (!mr) return true;
      if (id == SLCOL_SERIES_REPETITION_TIME) t = floatIfPresent(mr->repetitionTime);
      if (id == SLCOL_SERIES_ECHO_TIME) t = floatIfPresent(mr->echoTime);
      if (id == SLCOL_SERIES_ECHO_TRAIN_LENGTH) t = numberIfPositive(mr->echoTrainLength);
      if (id == SLCOL_SERIES_NB_AVERAGES) t = floatIfPresent(mr->numberOfAverages);
      if (id == SLCOL_SERIES_RECONSTRUCTION_DIAMETER)
        t = floatIfPresent(mr->reconstructionDiameter);
      return true;
    }
    case SLCOL_SERIES_CONTRAST:
      t = seriesContrast(s);
      return true;
    case SLCOL_SERIES_MODALITY_SPECIFIC:
      t = modalitySpecific(s);
      return true;
  }
  return false;
}

bool imageCell(imageOB *im, int32_t id, CString &t) {
  switch (id) {
    case SLCOL_IMAGE_NUMBER:
      // The number is shown whatever its value, zero included.
      t.Format("#%d", SLgetIntField(im, IoNimageNumber));
      return true;
    case SLCOL_IMAGE_SIZE: {
      // Cleared because the frame count may be appended without a size before it.
      t.Empty();
      int32_t columns = SLgetIntField(im, IoNcolumns), lines = SLgetIntField(im, IoNlines);
      if (columns > 0 && lines > 0) {
        t.Format("%dx%d", columns, lines);
        CString photometric = SLgetTextField(im, IoNphotometricInterpretation);
        // Only the two monochrome kinds show a depth, rounded to 8 or 16: 8 bits allocated gives
        // "8b", while 12 or 16 gives "16b".
        if (photometric == "MONOCHROME1" || photometric == "MONOCHROME2")
          t.AppendFormat(" %db", SLgetIntField(im, IoNbitsAllocated) < 9 ? 8 : 16);
      }
      int32_t frames = SLgetIntField(im, IoNnumberOfFrames);
      // A count of 1 is shown too. A monochrome 512 by 512 image with 16 bits allocated and 30
      // frames gives "512x512 16b 30".
      if (frames >= 1) t.AppendFormat(" %d", frames);
      return true;
    }
    case SLCOL_IMAGE_DICOM_UID:
      t = SLgetTextField(im, IoNimageInstanceUID);
      return true;
  }
  return false;
}

bool textCell(textOB *x, int32_t id, CString &t) {
  switch (id) {
    case SLCOL_TEXT_TITLE:
      t = display(x, IoNtextTitle);
      return true;
    case SLCOL_TEXT_FORMAT:
      t = SLgetTextField(x, IoNtextFormat);
      return true;
    case SLCOL_TEXT_STATUS_ID:
      t = SLgetTextField(x, IoNtextStatus);
      return true;
    case SLCOL_TEXT_DATE_TIME:
    case SLCOL_TEXT_DATE:
    case SLCOL_TEXT_TIME:
      // Text records share the creation date fallback of studies and series.
      t = dateAndTime(recordDate(x, IoNtextDate), SLgetTextField(x, IoNtextTime),
                      id != SLCOL_TEXT_TIME, id != SLCOL_TEXT_DATE);
      return true;
  }
  return false;
}

bool keyImageNoteCell(keyImageNoteOB *k, int32_t id, CString &t) {
  switch (id) {
    case SLCOL_KIN_CONCEPT_NAME:
      t = SLgetTextField(k, IoNkeyImageNoteConceptName);
      return true;
    case SLCOL_KIN_DESCRIPTION:
      t = display(k, IoNkeyImageNoteDescription);
      return true;
    case SLCOL_KIN_DATE:
    case SLCOL_KIN_DATE_TIME:
      // The observation date is used as it stands, without the creation date fallback of the other
      // record types.
      t = dateAndTime(SLgetTextField(k, IoNkeyImageNoteObservationDate),
                      SLgetTextField(k, IoNkeyImageNoteObservationTime), true,
                      id == SLCOL_KIN_DATE_TIME);
      return true;
    case SLCOL_KIN_TIME:
      // Shows the time text uncut, unlike the combined column, where dateAndTime keeps five
      // characters.
      t = SLgetTextField(k, IoNkeyImageNoteObservationTime);
      return true;
    case SLCOL_KIN_OBSERVER:
      t = display(k, IoNkeyImageNoteObserverName);
      return true;
  }
  return false;
}

// Maps a run of consecutive codes to a run of consecutive string ids. Codes fall while ids rise,
// so the range from -20 to -23 with firstId 3093 gives 3095 for code -22.
struct ErrorRange {
  int first, last;  // codes, first >= last (negative)
  uint32_t firstId;
};

// The ranges cover -1 to -86 without gap or overlap. The lookup takes the first match, so an
// overlapping new range would be hidden by an earlier one.
const ErrorRange kErrorTable[] = {
    {-1, -7, 3081},   {-8, -8, 3041},   {-9, -10, 3037},  {-11, -11, 3045}, {-12, -12, 3088},
    {-13, -13, 3112}, {-14, -16, 3147}, {-17, -17, 3114}, {-18, -18, 3090}, {-19, -19, 3089},
    {-20, -23, 3093}, {-24, -24, 3116}, {-25, -25, 3133}, {-26, -26, 3135}, {-27, -32, 3150},
    {-33, -33, 3212}, {-34, -34, 3190}, {-35, -52, 3213}, {-53, -53, 3242}, {-54, -54, 3254},
    {-55, -59, 3258}, {-60, -60, 3192}, {-61, -61, 3244}, {-62, -62, 3194}, {-63, -63, 3292},
    {-64, -64, 3406}, {-65, -66, 3411}, {-67, -67, 3415}, {-68, -68, 3417}, {-69, -70, 3423},
    {-71, -72, 3430}, {-73, -73, 3012}, {-74, -74, 3014}, {-75, -76, 3201}, {-77, -77, 3438},
    {-78, -79, 3605}, {-80, -80, 3620}, {-81, -86, 3635},
};

// Length of the UTF-8 character that starts with this byte (1 for a stray byte).
size_t utf8Length(unsigned char c) { return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1; }

// Appends text, never past limit bytes and never inside a character.
void appendCut(std::string &out, const char *text, size_t limit) {
  for (const char *p = text; *p;) {
    size_t n = utf8Length((unsigned char)*p);
    // A text that ends in the middle of a character would otherwise be read past its closing zero.
    if (strnlen(p, n) < n) n = strnlen(p, n);
    // Stops at the first character that does not fit, not just at the limit. With 8 bytes written
    // and a limit of 10, a three-byte character and all text after it are dropped.
    if (out.size() + n > limit) return;
    out.append(p, n);
    p += n;
  }
}

// The message with each conversion replaced by the next argument.
std::string fillPlaceholders(const char *format, SLerrorArgs args, size_t limit) {
  std::string out;
  auto next = args.begin();
  for (const char *p = format; *p && out.size() < limit;) {
    if (*p != '%') {
      const char *q = std::strchr(p, '%');
      // Takes the plain text up to the next percent sign, or to the end of the message.
      std::string run(p, q ? (size_t)(q - p) : std::strlen(p));
      appendCut(out, run.c_str(), limit);
      // Advances by the full run even if the output was cut, so the loop moves on and ends.
      p += run.size();
      continue;
    }
    // A doubled percent sign prints one and uses up no argument.
    if (p[1] == '%') {
      appendCut(out, "%", limit);
      p += 2;
      continue;
    }
    // A conversion: flags, width, precision, length, then its letter.
    const char *q = p + 1;
    // Skips to the conversion letter: in "%-10ld" it stops at the d. A star is skipped like the
    // rest and takes no argument of its own.
    q += std::strspn(q, "-+ #0123456789.*hlLqjzt");
    // The message may end before any letter. The copied length then leaves out the closing zero,
    // so the loop does not step past the end.
    if (!*q || next == args.end()) {  // no argument for it: left as written
      std::string conversion(p, *q ? (size_t)(q - p + 1) : (size_t)(q - p));
      appendCut(out, conversion.c_str(), limit);
      p += conversion.size();
      continue;
    }
    const SLerrorArg &a = *next++;
    if (a.isNumber)
      appendCut(out, std::to_string(a.number).c_str(), limit);
    else
      appendCut(out, a.text, limit);
    p = q + 1;
  }
  return out;
}

}  // namespace

// --- definitions ---------------------------------------------------------------------

const SLcolumnDef *SLgetColumnDefs() { return kDefs; }

// Matches the exact, case-sensitive name and returns the first hit, so names must stay unique. The
// pointer refers to the static table and needs no release.
const SLcolumnDef *SLfindColumnDef(const char *name) {
  if (!name) return nullptr;
  for (const SLcolumnDef &d : kDefs)
    if (std::strcmp(d.name, name) == 0) return &d;
  return nullptr;
}

// Copies the raw width and alignment, not the resolved ones, so a setting left at default keeps
// following its definition in the copy.
void SLcolumn::CopyFrom(const SLcolumn &other) {
  m_def = other.m_def;
  m_width = other.m_width;
  m_alignment = other.m_alignment;
}

// A slot without a definition reports no column, an id that the cell functions do not recognise.
int32_t SLcolumn::GetId() const { return m_def ? m_def->id : SL_NO_COLUMN; }
uint32_t SLcolumn::GetTitleId() const { return m_def ? m_def->titleId : 0; }

// A width set on the slot wins, and the definition fills in only where none was set.
int32_t SLcolumn::GetWidth() const {
  if (m_width != SL_WIDTH_DEFAULT) return m_width;
  return m_def ? m_def->width : SL_WIDTH_DEFAULT;
}

// Resolved like the width: first the slot, then the definition.
int32_t SLcolumn::GetAlignment() const {
  if (m_alignment != SL_ALIGNMENT_DEFAULT) return m_alignment;
  return m_def ? m_def->alignment : SL_ALIGNMENT_DEFAULT;
}

// No row of kDefs is called "Unknown", so a slot saved without a definition is skipped when the
// layout is loaded again.
const char *SLcolumn::GetName() const { return m_def ? m_def->name : "Unknown"; }

SLcolumnLayout::SLcolumnLayout(int32_t sortColumn, int32_t direction,
                               std::initializer_list<int32_t> ids) {
  sortKey.column = sortColumn;
  sortKey.direction = direction;
  // Ids out of range are skipped. Indexing kDefs by id works only because each row stands at the
  // position of its own id, so rows must not be reordered.
  for (int32_t id : ids)
    if (id >= 0 && id < SLCOL_COUNT) Append(SLcolumn(&kDefs[id]));
}

// Refuses a slot once the layout is full and leaves the layout unchanged.
bool SLcolumnLayout::Append(const SLcolumn &slot) {
  if (count >= SL_MAX_COLUMNS) return false;
  slots[count++].CopyFrom(slot);
  return true;
}

// --- layouts -------------------------------------------------------------------------

const char *SLgetLayoutName(int index) {
  return index >= 0 && index < SL_LAYOUT_COUNT ? kLayoutNames[index] : "";
}

// The index is not checked and must be from 0 to SL_LAYOUT_COUNT - 1. The reference is to the live
// layout, so a change through it shows in the next SLgetCellText.
SLcolumnLayout &SLgetLayout(int index) { return layouts().current[index]; }
const SLcolumnLayout &SLgetDefaultLayout(int index) { return layouts().defaults[index]; }

int SLgetLayoutIndexForType(int32_t type) {
  switch (type) {
    case DB_Patient:
      return SL_LAYOUT_PATIENT;
    case DB_Study:
      return SL_LAYOUT_STUDY;
    case DB_Series:
      return SL_LAYOUT_SERIES;
    case DB_Image:
      return SL_LAYOUT_IMAGE;
    case DB_Text:
      return SL_LAYOUT_TEXT;
    case DB_KeyImageNote:
      return SL_LAYOUT_KEY_IMAGE_NOTE;
  }
  // Callers must test for -1 before using the result as a layout index.
  return -1;
}

// Both values must be present and valid before the key is changed. On any failure it keeps its old
// column and direction.
bool SLsortKey::Load(const char *name) {
  CSettingsKeyPtr root;
  if (!name || !openRoot(root)) return false;
  std::string column, order;
  if (!root->GetString(SL_SETTINGS_KEY, (std::string(name) + kSortColumnSuffix).c_str(), column))
    return false;
  if (!root->GetString(SL_SETTINGS_KEY, (std::string(name) + kSortOrderSuffix).c_str(), order))
    return false;
  const SLcolumnDef *def = SLfindColumnDef(column.c_str());
  if (!def) return false;
  int32_t dir = order == kAscending    ? SL_SORT_ASCENDING
                : order == kDescending ? SL_SORT_DESCENDING
                                       : SL_SORT_NONE;
  if (dir == SL_SORT_NONE) return false;
  // The local string has the same name as the member and hides it, hence the explicit this.
  this->column = def->id;
  direction = dir;
  return true;
}

// Works on a separate layout and copies it over only at the end, so a failed load leaves the
// caller's columns untouched.
bool SLloadColumnLayout(SLcolumnLayout &layout, const char *name) {
  CSettingsKeyPtr root;
  if (!name || !openRoot(root)) return false;
  // The caller's sort key is the fallback when none is stored.
  SLsortKey key = layout.sortKey;
  std::vector<std::string> strings;
  if (!root->GetMultiString(SL_SETTINGS_KEY, name, strings)) return false;
  SLcolumnLayout loaded;
  for (const std::string &s : strings) {
    size_t comma = s.find(',');
    // An entry needs a name, a comma and at least one character after it: "Patient.DOB,C" is read,
    // while "Patient.DOB," is skipped without giving up the other entries.
    if (comma == std::string::npos || comma + 1 >= s.size()) continue;
    const SLcolumnDef *def = SLfindColumnDef(s.substr(0, comma).c_str());
    if (!def) continue;
    // Widths are not part of these entries, so each column starts at its default width. Reading
    // stops once the layout is full.
    if (!loaded.Append(SLcolumn(def, SL_WIDTH_DEFAULT, alignmentOfLetter(s[comma + 1])))) break;
  }
  // A stored list without one usable column must not leave the user with an empty table.
  if (loaded.count == 0) return false;
  // The result is ignored on purpose: if it fails, the key copied above remains in force.
  key.Load(name);
  loaded.sortKey = key;
  layout = loaded;
  return true;
}

// Writes one entry per column in display order, such as "Patient.DOB,C". The sort key and the
// widths are not written here.
bool SLsaveColumnLayout(const SLcolumnLayout &layout, const char *name) {
  CSettingsKeyPtr root;
  if (!name || !openRoot(root)) return false;
  std::vector<std::string> strings;
  for (int i = 0; i < layout.count; ++i)
    strings.push_back(std::string(layout.slots[i].GetName()) + "," +
                      alignmentLetter(layout.slots[i].GetAlignment()));
  return root->SetMultiString(SL_SETTINGS_KEY, name, strings);
}

void SLloadColumnLayouts() {
  Layouts &l = layouts();
  if (l.loaded) return;
  // Set before reading, so a layout that cannot be read is not tried again until a reset.
  l.loaded = true;
  for (int i = 0; i < SL_LAYOUT_COUNT; ++i) {
    SLcolumnLayout scratch;
    // Passes in the current sort key, which would otherwise be replaced by an empty one when only
    // columns are stored.
    scratch.sortKey = l.current[i].sortKey;
    if (SLloadColumnLayout(scratch, kLayoutNames[i])) l.current[i] = scratch;
  }
}

// Changes memory only. The stored layouts stay as they are, and the next SLloadColumnLayouts reads
// them again.
void SLresetColumnLayouts() {
  Layouts &l = layouts();
  l.loaded = false;
  for (int i = 0; i < SL_LAYOUT_COUNT; ++i) l.current[i] = l.defaults[i];
}

// The list is cleared first, so a missing name, key or value leaves it empty and never holding old
// widths.
void SLloadColumnWidths(std::vector<int32_t> &widths, const char *valueName) {
  widths.clear();
  CSettingsKeyPtr root;
  std::vector<std::string> strings;
  if (!valueName || !openRoot(root) || !root->GetMultiString(SL_SETTINGS_KEY, valueName, strings))
    return;
  for (const std::string &s : strings) {
    if (widths.size() > (size_t)SL_MAX_COLUMNS) break;  // a status column and 64 columns
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // spoil the test below.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // Rejects text without digits, overflow, negative widths and widths above the maximum. Text
    // after the digits is accepted, so "120px" reads as 120.
    bool ok = end != s.c_str() && errno == 0 && v >= 0 && v <= SL_MAX_WIDTH;
    // A bad entry still takes its place, because widths are matched by position: "100", "x", "80"
    // gives 100, the default and 80.
    widths.push_back(ok ? (int32_t)v : SL_WIDTH_DEFAULT);
  }
}

// --- cell texts --------------------------------------------------------------------

bool SLgetCellText(DBobject *record, int index, CString &text) {
  text.Empty();
  if (!record) {
    // A null record gives this text and true for every index, so a caller that loops until false
    // must test for null itself.
    text = "*** VOID ***";
    return true;
  }
  int layoutIndex = SLgetLayoutIndexForType(record->objectType);
  if (layoutIndex < 0) return false;
  const SLcolumnLayout &layout = SLgetLayout(layoutIndex);
  if (index < 0 || index >= layout.count) return false;
  int32_t id = layout.slots[index].GetId();
  bool ok = false;
  // The object type alone decides the cast, so it must agree with the real class of the record.
  switch (record->objectType) {
    case DB_Patient:
      ok = patientCell(static_cast<patientOB *>(record), id, text);
      break;
    case DB_Study:
      ok = studyCell(static_cast<studyOB *>(record), id, text);
      break;
    case DB_Series:
      ok = seriesCell(static_cast<seriesOB *>(record), id, text);
      break;
    case DB_Image:
      ok = imageCell(static_cast<imageOB *>(record), id, text);
      break;
    case DB_Text:
      ok = textCell(static_cast<textOB *>(record), id, text);
      break;
    case DB_KeyImageNote:
      ok = keyImageNoteCell(static_cast<keyImageNoteOB *>(record), id, text);
      break;
  }
  if (!ok) {
    text.Empty();
    return false;
  }
  // Removes the padding that the cell functions leave when a first or last part is missing.
  text.Trim();
  return true;
}

CString SLdescribeRecord(DBobject *record, const char *separator) {
  CString out, cell;
  // Without this test the loop would never end, since SLgetCellText answers true for a null record
  // at every index.
  if (!record) return out;
  // Ends at the first false, normally one past the last column. Empty cells keep their separator:
  // "A", an empty cell and "B" with a comma give "A,,B".
  for (int i = 0; SLgetCellText(record, i, cell); ++i) {
    if (i > 0) out += separator ? separator : "";
    out += cell;
  }
  return out;
}

CString SLformatDate(const char *dateText) {
  // The literal text "NULL" counts as no date, just like a null pointer.
  if (!dateText || std::strcmp(dateText, "NULL") == 0) return CString();
  return SLformatDateText(dateText, dateFormat().c_str());
}

void SLsetDateFormat(const char *formatName) {
  // A null name brings back the default. The name is stored without a check.
  dateFormat() = formatName ? formatName : SL_DEFAULT_DATE_FORMAT;
}

// The pointer refers to the shared string and may become invalid at the next SLsetDateFormat.
const char *SLgetDateFormat() { return dateFormat().c_str(); }

// --- error messages ------------------------------------------------------------------

uint32_t SLgetErrorStringId(int code) {
  for (const ErrorRange &r : kErrorTable)
    if (code <= r.first && code >= r.last) return r.firstId + (uint32_t)(r.first - code);
  return IDS_SL_UNKNOWN_ERROR;
}

// The buffer must hold SL_ERROR_TEXT_SIZE bytes, as no size is passed. The code comes back
// unchanged, so a caller can format and return it in one statement.
int SLformatError(char *buffer, int code, SLerrorArgs args) {
  if (!buffer) return code;
  buffer[0] = 0;
  CString format = SLloadString(SLgetErrorStringId(code));
  // One byte is held back for the closing zero that the copy below includes.
  std::string text = fillPlaceholders(format, args, SL_ERROR_TEXT_SIZE - 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return code;
}

CString SLformatString(uint32_t stringId, SLerrorArgs args) {
  CString format = SLloadString(stringId);
  // The result is cut to the same length as an error text, though no fixed buffer is involved.
  return CString(fillPlaceholders(format, args, SL_ERROR_TEXT_SIZE - 1).c_str());
}

// Without a window nothing is shown, and the code is still returned for the caller to pass on.
int SLshowError(HWND window, int code, const char *text) {
  if (window) {
    CString caption = SLloadString(IDS_SL_ERROR_CAPTION);
    MessageBoxA(window, text ? text : "", caption, MB_TASKMODAL | MB_ICONERROR);
  }
  return code;
}

void SLshowStatus(const CString &text) {
  if (CWnd *main = AfxGetMainWnd())
    main->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
}

// Expects an errno value and groups related ones under one reason. Any other value gives the
// general unreadable text.
CString SLopenFailureReason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return SLloadString(IDS_SL_REASON_MISSING);
    case EACCES:
    case EPERM:
      return SLloadString(IDS_SL_REASON_DENIED);
    case EISDIR:
      return SLloadString(IDS_SL_REASON_FOLDER);
    case ENXIO:
      return SLloadString(IDS_SL_REASON_NOT_REGULAR);
    default:
      return SLloadString(IDS_SL_REASON_UNREADABLE);
  }
}

int SLreportError(HWND window, int code, SLerrorArgs args) {
  // Sized to the length that SLformatError may write in full.
  char text[SL_ERROR_TEXT_SIZE];
  SLformatError(text, code, args);
  return SLshowError(window, code, text);
}

// --- registered messages ------------------------------------------------------------

UINT SLgetManagerMessage() {
  // Registered once, on the first call. Windows gives the same number to each program in the
  // session that registers the same text, so this string must match the one used by any partner.
  static UINT message = RegisterWindowMessageA("WM_QY_CSLmanager");
  return message;
}

UINT SLgetRestoreAndDisplayMessage() {
  // Registered once and kept in the same way, under a text of its own so that the two messages get
  // different numbers.
  static UINT message = RegisterWindowMessageA("WM_SL_RESTORE_AND_DISPLAY_SERIES");
  return message;
}
