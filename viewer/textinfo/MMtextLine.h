// One line of a text-information block: a template of literal text with
// tokens between dollar signs, each naming an information variable
// ("$IoNstudyDate$") or a viewer variable ("$VarImageNumber$"). The line is
// parsed once and evaluated for one tile each time it is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CIrc;
struct IOobject;

// Viewer variable codes (0: a name missing from the table).
enum : int32_t {
  MM_VAR_UNKNOWN = 0,
  MM_VAR_CUR_PAGE = 1,
  MM_VAR_NB_PAGES = 2,
  MM_VAR_CUR_PAGE_FULL = 3,
  MM_VAR_NB_PAGES_FULL = 4,
  MM_VAR_TODAY_DATE = 5,
  MM_VAR_WINDOW_WIDTH = 6,
  MM_VAR_WINDOW_CENTER = 7,
  MM_VAR_WINDOW_LEVELS = 8,
  MM_VAR_IMAGE_MIN = 9,
  MM_VAR_IMAGE_MAX = 10,
  MM_VAR_IMAGE_NUMBER = 11,
  MM_VAR_DICOM_IMAGE_NUMBER = 12,
  MM_VAR_PIXEL_TYPE = 13,
  MM_VAR_MODALITY = 14,
  MM_VAR_COLUMNS_X_LINES = 15,
  MM_VAR_IS_LOSSY = 16,
  MM_VAR_NUMBER_OF_IMAGES = 17,
  MM_VAR_STUDY_SIZE_FOOT_INCH = 18,
  MM_VAR_STUDY_WEIGHT_POUNDS = 19,
  MM_VAR_TOMO_ORIENTATION = 20,
  MM_VAR_MR_ACQUISITION_MATRIX = 21,
  MM_VAR_IMAGE_TITLE = 22,
  MM_VAR_ZOOM_FACTOR = 23,
  MM_VAR_PATIENT_AGE = 24,
  MM_VAR_DISPLAY_MATRIX = 25,
  MM_VAR_CONTRAST_AGENT_MARK = 26,
  MM_VAR_TOMO_ORIENTATION_SHORT = 27,
  MM_VAR_MR_SHOT_NUMBER = 28,
  MM_VAR_MR_PHASE_ENCODING_ROW = 29,
  MM_VAR_MR_PHASE_ENCODING_COL = 30,
  MM_VAR_PET_TOTAL_DOSE_MCI = 31,
  MM_VAR_PET_TOTAL_DOSE_MBQ = 32,
  MM_VAR_CUSTOM_STRING = 33,
  MM_VAR_SLICE_LOCATION = 34,
  MM_VAR_COUNT = 35
};

// Draws an owner-drawn mark with its top-left corner at (x, y).
typedef void (*MMownerDrawFunction)(HDC dc, int x, int y);

// What a text is evaluated for: a tile (not retained), or nothing.
class CMMtextInfoContext {
 public:
  CMMtextInfoContext() = default;
  CIrc *GetTile() const { return m_tile; }
  void SetTile(CIrc *tile) { m_tile = tile; }
  // Records that stand in for the tile's own (a printed page, a test); not
  // owned, null to read the tile's.
  const IOobject *GetRecords() const { return m_records; }
  void SetRecords(const IOobject *records) { m_records = records; }

 private:
  CIrc *m_tile = nullptr;
  const IOobject *m_records = nullptr;
};

class CMMtextToken {
 public:
  enum { KindNone = 0, KindIoN = 1, KindVariable = 2 };

  CMMtextToken() = default;
  virtual ~CMMtextToken() = default;
  CMMtextToken(const CMMtextToken &) = default;
  CMMtextToken &operator=(const CMMtextToken &) = default;

  // 1 when text ("$...$") is a valid token, its fields then set; else 0.
  int32_t Parse(const std::string &text);
  void Evaluate(const CMMtextInfoContext &context, std::string &out) const;

  int32_t GetKind() const { return m_kind; }
  int32_t GetCode() const { return m_code; }
  const std::string &GetFormat() const { return m_format; }
  int32_t GetSuppress() const { return m_suppress; }
  const std::string &GetPrefix() const { return m_prefix; }
  const std::string &GetSuffix() const { return m_suffix; }

  // Value formatting, with the token's format when it suits the value and
  // the type's default otherwise.
  std::string FormatInteger(int64_t value) const;
  std::string FormatReal(double value) const;
  // The same for a value known to be given: suppression does not hide its 0.
  std::string FormatGivenReal(double value) const;
  std::string FormatText(const std::string &value) const;
  // A date or time (fields of a struct tm) through strftime: the token's
  // format, else the locale's date ("%x") or time ("%X").
  std::string FormatDate(int year, int month, int day) const;
  // hh[:mm[:ss]] with fractions ignored; empty without valid hours and
  // minutes.
  std::string FormatDateTime(const std::string &time) const;

 private:
  void evaluateIoN(const CMMtextInfoContext &context, std::string &out) const;
  void evaluateVariable(const CMMtextInfoContext &context, std::string &out) const;

  int32_t m_kind = KindNone;
  std::string m_format;
  int32_t m_code = -1;
  int32_t m_suppress = 0;
  std::string m_prefix;
  std::string m_suffix;
};

class CMMtextLine {
 public:
  CMMtextLine() = default;
  virtual ~CMMtextLine() = default;
  CMMtextLine(const CMMtextLine &) = default;
  CMMtextLine &operator=(const CMMtextLine &) = default;

  // A null text leaves an empty line; always succeeds.
  bool SetText(const char *text);
  const std::string &GetText() const { return m_source; }

  void Evaluate(const CMMtextInfoContext &context, std::string &out) const;
  // The mark chosen by the first token (null: none).
  MMownerDrawFunction GetOwnerDraw(const CMMtextInfoContext &context) const;

  const std::vector<std::string> &GetPieces() const { return m_pieces; }
  const std::vector<CMMtextToken> &GetTokens() const { return m_tokens; }

 private:
  std::string m_source;
  std::vector<std::string> m_pieces;  // one more than tokens
  std::vector<CMMtextToken> m_tokens;
};

// A format for a value of that kind: 'i' integer, 'r' real, 's' text.
// Only one conversion that suits the kind, with flags, width and precision
// of at most two digits each and none of '*', '$' or 'n' (besides "%%").
bool MMisSafeFormat(const std::string &format, char kind);

// The variable code of a name ("VarZoomFactor"), MM_VAR_UNKNOWN when absent.
int32_t MMtextVariableCode(const char *name);
