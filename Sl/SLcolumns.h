// Columns of the study list: the table of column definitions, column slots,
// sort keys and layouts with their stored form, cell texts of records, the
// date format of date cells, the error messages of the study list and its
// registered window messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Ob_db/Db/DBrecords.h"
#include "platform/mfc/afxstr.h"
#include "platform/win/types.h"

// --- definitions --------------------------------------------------------------------

enum SLcolumnMask : int32_t {
  SL_MASK_PATIENT = 1,
  SL_MASK_STUDY = 2,
  SL_MASK_SERIES = 4,
  SL_MASK_TEXT = 8,
  SL_MASK_IMAGE = 16,
  SL_MASK_WORKLIST = 32,
  SL_MASK_KEY_IMAGE_NOTE = 64,
};

enum SLalignment : int32_t { SL_ALIGN_LEFT = 0, SL_ALIGN_RIGHT = 1, SL_ALIGN_CENTRE = 2 };

// Column ids (the rows of the definition table).
enum SLcolumnId : int32_t {
  SLCOL_PATIENT_NAME,
  SLCOL_PATIENT_LAST_NAME,
  SLCOL_PATIENT_FIRST_NAME,
  SLCOL_PATIENT_ID,
  SLCOL_PATIENT_DOB,
  SLCOL_PATIENT_SEX,
  SLCOL_PATIENT_AGE,
  SLCOL_PATIENT_NB_STUDIES,
  SLCOL_PATIENT_NB_SERIES,
  SLCOL_PATIENT_NB_IMAGES,
  SLCOL_STUDY_PROCEDURE_DESC,
  SLCOL_STUDY_DATE_TIME,
  SLCOL_STUDY_ACC_NUMBER,
  SLCOL_STUDY_ID,
  SLCOL_STUDY_STATUS_ID,
  SLCOL_STUDY_DATE,
  SLCOL_STUDY_TIME,
  SLCOL_STUDY_REQUESTING_PHYSICIAN,
  SLCOL_STUDY_REQUESTING_SERVICE,
  SLCOL_STUDY_REFERRING_PHYSICIAN,
  SLCOL_STUDY_PERFORMING_PHYSICIAN,
  SLCOL_STUDY_BODY_PART,
  SLCOL_STUDY_LATERALITY,
  SLCOL_WL_REQ_PROC_ID,
  SLCOL_WL_REQ_PROC_DESC,
  SLCOL_WL_SCHE_PROC_ID,
  SLCOL_WL_SCHE_PROC_DESC,
  SLCOL_STUDY_NB_SERIES,
  SLCOL_STUDY_NB_IMAGES,
  SLCOL_STUDY_MODALITIES,
  SLCOL_SERIES_MODALITY,
  SLCOL_SERIES_DESCRIPTION,
  SLCOL_SERIES_SCANNING_SEQUENCE,
  SLCOL_SERIES_DESC_AND_SC_SEQ,
  SLCOL_SERIES_SIZE,
  SLCOL_SERIES_DATE_TIME,
  SLCOL_SERIES_DATE,
  SLCOL_SERIES_TIME,
  SLCOL_SERIES_BODY_PART,
  SLCOL_SERIES_REPETITION_TIME,
  SLCOL_SERIES_ECHO_TIME,
  SLCOL_SERIES_ECHO_TRAIN_LENGTH,
  SLCOL_SERIES_NB_AVERAGES,
  SLCOL_SERIES_RECONSTRUCTION_DIAMETER,
  SLCOL_SERIES_CONTRAST,
  SLCOL_SERIES_MODALITY_SPECIFIC,
  SLCOL_IMAGE_NUMBER,
  SLCOL_IMAGE_SIZE,
  SLCOL_IMAGE_DICOM_UID,
  SLCOL_TEXT_TITLE,
  SLCOL_TEXT_FORMAT,
  SLCOL_TEXT_DATE_TIME,
  SLCOL_TEXT_DATE,
  SLCOL_TEXT_TIME,
  SLCOL_TEXT_STATUS_ID,
  SLCOL_MWL_SCHED_START_DATE_TIME,
  SLCOL_MWL_SCHED_START_DATE,
  SLCOL_MWL_SCHED_START_TIME,
  SLCOL_KIN_CONCEPT_NAME,
  SLCOL_KIN_DESCRIPTION,
  SLCOL_KIN_DATE,
  SLCOL_KIN_TIME,
  SLCOL_KIN_DATE_TIME,
  SLCOL_KIN_OBSERVER,
  SLCOL_COUNT,  // 64: also "no column"
};

struct SLcolumnDef {
  int32_t id;
  int32_t mask;
  const char *name;
  uint32_t titleId;  // header string
  int32_t width;
  int32_t alignment;
};

// The 64 definitions, in id order; made on first use.
const SLcolumnDef *SLgetColumnDefs();
// The first definition of that exact name, or null.
const SLcolumnDef *SLfindColumnDef(const char *name);

constexpr int32_t SL_WIDTH_DEFAULT = -100;      // the definition's width
constexpr int32_t SL_ALIGNMENT_DEFAULT = -101;  // the definition's alignment
constexpr int32_t SL_NO_COLUMN = SLCOL_COUNT;
constexpr int32_t SL_MAX_COLUMNS = 64;
// Stored widths outside 0..SL_MAX_WIDTH count as missing.
constexpr int32_t SL_MAX_WIDTH = 4096;

// --- slots, sort keys, layouts --------------------------------------------------

class SLcolumn {
 public:
  SLcolumn() = default;
  SLcolumn(const SLcolumnDef *def, int32_t width = SL_WIDTH_DEFAULT,
           int32_t alignment = SL_ALIGNMENT_DEFAULT)
      : m_def(def), m_width(width), m_alignment(alignment) {}
  virtual ~SLcolumn() = default;

  virtual void CopyFrom(const SLcolumn &other);
  virtual int32_t GetId() const;
  virtual uint32_t GetTitleId() const;
  virtual int32_t GetWidth() const;
  virtual void SetWidth(int32_t width) { m_width = width; }
  virtual int32_t GetAlignment() const;
  virtual const char *GetName() const;
  const SLcolumnDef *GetDef() const { return m_def; }

 private:
  const SLcolumnDef *m_def = nullptr;
  int32_t m_width = SL_WIDTH_DEFAULT;
  int32_t m_alignment = SL_ALIGNMENT_DEFAULT;
};

enum SLsortDirection : int32_t { SL_SORT_NONE = 0, SL_SORT_ASCENDING = 1, SL_SORT_DESCENDING = 2 };

struct SLsortKey {
  int32_t column = SL_NO_COLUMN;
  int32_t direction = SL_SORT_NONE;
  // Reads "<name>.OC" and "<name>.OR"; the key changes only when both are
  // present, the column is known and the order is "ASC" or "DESC".
  bool Load(const char *layoutName);
};

struct SLcolumnLayout {
  int32_t count = 0;
  SLcolumn slots[SL_MAX_COLUMNS];
  SLsortKey sortKey;

  SLcolumnLayout() = default;
  // The layout of these columns (definitions' widths and alignments).
  SLcolumnLayout(int32_t sortColumn, int32_t direction, std::initializer_list<int32_t> columnIds);
  bool Append(const SLcolumn &slot);
};

// The six layouts of the desktop.
enum SLlayoutIndex {
  SL_LAYOUT_PATIENT,
  SL_LAYOUT_STUDY,
  SL_LAYOUT_SERIES,
  SL_LAYOUT_IMAGE,
  SL_LAYOUT_TEXT,
  SL_LAYOUT_KEY_IMAGE_NOTE,
  SL_LAYOUT_COUNT
};
const char *SLgetLayoutName(int index);  // "PaCol" ...
// The current layout (a copy of the default until the store replaces it).
SLcolumnLayout &SLgetLayout(int index);
const SLcolumnLayout &SLgetDefaultLayout(int index);
// The layout index for an object type, or -1.
int SLgetLayoutIndexForType(int32_t objectType);

// Loads every layout from the store, once per process (ResetForTest undoes).
void SLloadColumnLayouts();
void SLresetColumnLayouts();
bool SLloadColumnLayout(SLcolumnLayout &layout, const char *name);
bool SLsaveColumnLayout(const SLcolumnLayout &layout, const char *name);
// The numbers of the multi-string value, in order (at most SL_MAX_COLUMNS +
// 1); a number outside 0..SL_MAX_WIDTH, or not a number, is SL_WIDTH_DEFAULT.
// Empty when the value is missing.
void SLloadColumnWidths(std::vector<int32_t> &widths, const char *valueName);

// --- cell texts ---------------------------------------------------------------

// The cell text of the record for the column at that index of its type's
// layout; false when the index is outside or the column has no text.
bool SLgetCellText(DBobject *record, int index, CString &text);
// Every cell text of the record from index 0 until the first false, joined.
CString SLdescribeRecord(DBobject *record, const char *separator);
// The date in the process-wide date format; "NULL" gives an empty text.
CString SLformatDate(const char *dateText);
void SLsetDateFormat(const char *formatName);
const char *SLgetDateFormat();

// --- error messages --------------------------------------------------------------

// One argument of a message: a text or a number.
struct SLerrorArg {
  SLerrorArg(const char *t) : text(t ? t : "") {}
  SLerrorArg(const CString &t) : text(t) {}
  SLerrorArg(int n) : number(n), isNumber(true) {}
  const char *text = "";
  long long number = 0;
  bool isNumber = false;
};
using SLerrorArgs = std::initializer_list<SLerrorArg>;

enum : uint32_t {
  IDS_SL_ERROR_CAPTION = 3039,
  IDS_SL_UNKNOWN_ERROR = 3081,
  // Why a file could not be read, with the file named.
  IDS_SL_NO_IMAGE = 3085,         // "The file %s yields no image."
  IDS_SL_FILE_NOT_OPENED = 3800,  // "The file %s cannot be opened: %s."
  IDS_SL_REASON_MISSING = 3801,
  IDS_SL_REASON_DENIED = 3802,
  IDS_SL_REASON_NOT_REGULAR = 3803,
  IDS_SL_REASON_FOLDER = 3804,
  IDS_SL_REASON_UNREADABLE = 3805,
  IDS_SL_FILE_NOT_SHOWN = 3806,  // "The file %s cannot be shown: %s."
  IDS_SL_LAYOUT_NO_PIXEL_DATA = 3807,
  IDS_SL_LAYOUT_NO_SIZE = 3808,
  IDS_SL_LAYOUT_BITS = 3809,
  IDS_SL_LAYOUT_SAMPLES = 3810,
  IDS_SL_LAYOUT_TOO_LARGE = 3811,
  IDS_SL_LAYOUT_FRAMES = 3812,
  IDS_SL_FRAMES_BOUNDED = 3813,
  IDS_SL_PIXEL_DATA_SHORT = 3814,
  IDS_SL_FILES_NOT_READ = 3815,
  IDS_SL_FILES_MORE = 3816,
  IDS_SL_FILE_ID_REFUSED = 3817,
  IDS_SL_DICOMDIR_NOT_READ = 3818,  // "The DICOMDIR of %s cannot be read: %s."
  IDS_SL_REASON_EMPTY = 3819,
  IDS_SL_REASON_NOT_DICOMDIR = 3820,
  IDS_SL_LAYOUT_SYNTAX = 3821,
  IDS_SL_FILE_ID_NUL = 3822,         // "The file ID %s ... is refused: it is cut by a NUL byte ..."
  IDS_SL_FILE_ID_AMBIGUOUS = 3823,   // "The file ID %s ... is refused: %s files match it ... (%s)."
  IDS_SL_DICOMDIR_TOO_DEEP = 3830,   // "The DICOMDIR of %s nests records ..."
  IDS_SL_DICOMDIR_TOO_LARGE = 3831,  // "The DICOMDIR of %s is too large ..."
  IDS_SL_PATIENTS_CUT = 3832,        // "Only the first %s patients ... (%s in all)."
  IDS_SL_DICOMDIR_DAMAGED = 3833,    // "The DICOMDIR of %s is damaged after byte %s: ..."
  IDS_SL_DICOMDIR_CUT_SHORT = 3834,  // "The DICOMDIR of %s ends before its records do: ..."
  // "The DICOMDIR of %s holds %s records outside ..."
  IDS_SL_DICOMDIR_RECORDS_LEFT_OUT = 3835,
  IDS_SL_NO_IMAGE_IN_OBJECT = 3836,  // "it holds no image (%s)"
  IDS_SL_SERIES_NO_IMAGE = 3837,     // "The %s series holds no image to show: ..."
  IDS_SL_REASON_DAMAGED = 3838,      // "it is damaged past reading"
  // "Only the first %s images of the series %s (UID %s) are listed (%s in all)."
  IDS_SL_SERIES_IMAGES_CUT = 3839,
  // "The file %s holds an image of %s (ID %s), not the one listed for %s (ID %s): ..."
  IDS_SL_FILE_OTHER_IMAGE = 3860,
  IDS_SL_REASON_CUT_SHORT = 3861,  // "the file ends before its values do: ..."
  IDS_SL_NOT_IMAGE_CLASS = 3862,   // "its class (%s) is not one of the images ..."
  IDS_SL_REASON_LEADS_OUT = 3863,  // "it leads out of the DICOMDIR's folder"
  // "The file %s holds an image of another study (UID %s), not of the one listed (UID %s): ..."
  IDS_SL_FILE_OTHER_STUDY = 3864,
  IDS_SL_FILE_OTHER_SERIES = 3865,    // "... of another series (UID %s) ..."
  IDS_SL_FILE_OTHER_INSTANCE = 3866,  // "The file %s holds another image (UID %s) ..."
  IDS_SL_NO_NAME = 3867,              // "no name"
  IDS_SL_NO_ID = 3868,                // "none"
  IDS_SL_SERIES_SHOWN_SHORT = 3869,   // "The series shows %d of its %d images: ..."
  // "%s (ID %s) is listed as born %s, sex %s, and the image's file says born %s, sex %s: ..."
  IDS_SL_FILE_OTHER_BIRTH = 3885,
  // "The file %s holds a patient's name or ID cut short by a NUL byte (%s): ..."
  IDS_SL_FILE_VALUE_CUT = 3886,
  // "The files %s and %s, both listed for %s (ID %s), hold images of two patients: ..."
  IDS_SL_FILES_TWO_PATIENTS = 3887,
  IDS_SL_PATIENT_NAMED = 3888,  // "%s (ID %s)"
  // "The medium in %s is still being read: try again when its read has ended."
  IDS_SL_DICOMDIR_BEING_READ = 3889,
};
constexpr size_t SL_ERROR_TEXT_SIZE = 1024;

// The string id of an error code; IDS_SL_UNKNOWN_ERROR outside the table.
uint32_t SLgetErrorStringId(int code);
// Fills a SL_ERROR_TEXT_SIZE buffer with the code's message: each conversion
// takes the next argument (texts and numbers both as written); conversions
// without an argument stay as written. Cut on a character boundary. The code.
int SLformatError(char *buffer, int code, SLerrorArgs args = {});
// A string of the library with its conversions filled as SLformatError does.
CString SLformatString(uint32_t stringId, SLerrorArgs args);
// With a window: a task-modal error box with the text. The code.
int SLshowError(HWND window, int code, const char *text);
int SLreportError(HWND window, int code, SLerrorArgs args = {});
// The main window's status line shows the text: told where no box would
// hold the program up. Nothing without a main window.
void SLshowStatus(const CString &text);
// Why a file could not be opened, from the errno of the failed open.
CString SLopenFailureReason(int error);

// --- registered messages --------------------------------------------------------

UINT SLgetManagerMessage();            // "WM_QY_CSLmanager"
UINT SLgetRestoreAndDisplayMessage();  // "WM_SL_RESTORE_AND_DISPLAY_SERIES"

// The settings key of the study list under the current user's root.
extern const char SL_SETTINGS_KEY[];  // "Software\\KORVENT\\Selection Window"
