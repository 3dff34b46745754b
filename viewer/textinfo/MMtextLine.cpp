/*
 * Turns text templates with tokens between dollar signs into the strings, or drawn marks, shown
 * for one image tile. SetText splits a template into literal pieces and parsed tokens; Evaluate
 * then joins the pieces with the token values, and a block joins its lines. A token either reads a
 * catalogue field from the tile's records or computes a viewer variable from the tile, its frame,
 * image and window level. Values come back as empty strings when their source is absent, and the
 * token's suppress flag decides whether its prefix and suffix still appear. Phase-encoding marks
 * take a separate path, where GetOwnerDraw returns a drawing function instead of text.
 */
#include "viewer/textinfo/MMtextLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include <strings.h>

#include "Sl/SLdate.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "base/BAnameTable.h"
#include "base/MMunits.h"
#include "dicom/MMdisplayText.h"
#include "objects/IOcatalogue.h"
#include "objects/IOvariables.h"
#include "objects/OBdate.h"
#include "viewer/model/MMextraInfos.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextRecords.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"

namespace {

// Maps the names written in templates to the codes that evaluateVariable switches on. A new
// variable needs an enum value below MM_VAR_COUNT, an entry here and a case there. The assertion
// below checks the number of entries, not that each name is paired with the right code.
BAnameEntry g_variableEntries[] = {
    {"VarUnknown", MM_VAR_UNKNOWN},
    {"VarCurPage", MM_VAR_CUR_PAGE},
    {"VarNbPages", MM_VAR_NB_PAGES},
    {"VarCurPageFull", MM_VAR_CUR_PAGE_FULL},
    {"VarNbPagesFull", MM_VAR_NB_PAGES_FULL},
    {"VarTodayDate", MM_VAR_TODAY_DATE},
    {"VarWindowWidth", MM_VAR_WINDOW_WIDTH},
    {"VarWindowCenter", MM_VAR_WINDOW_CENTER},
    {"VarWindowLevels", MM_VAR_WINDOW_LEVELS},
    {"VarImageMin", MM_VAR_IMAGE_MIN},
    {"VarImageMax", MM_VAR_IMAGE_MAX},
    {"VarImageNumber", MM_VAR_IMAGE_NUMBER},
    {"VarDicomImageNumber", MM_VAR_DICOM_IMAGE_NUMBER},
    {"VarPixelType", MM_VAR_PIXEL_TYPE},
    {"VarModality", MM_VAR_MODALITY},
    {"VarNbColumnsXLines", MM_VAR_COLUMNS_X_LINES},
    {"VarIsLossy", MM_VAR_IS_LOSSY},
    {"VarNumberOfImages", MM_VAR_NUMBER_OF_IMAGES},
    {"VarStudySizeFootInch", MM_VAR_STUDY_SIZE_FOOT_INCH},
    {"VarStudyWeightPounds", MM_VAR_STUDY_WEIGHT_POUNDS},
    {"VarTomoOrientation", MM_VAR_TOMO_ORIENTATION},
    {"VarMRAcquisitionMatrix", MM_VAR_MR_ACQUISITION_MATRIX},
    {"VarImageTitle", MM_VAR_IMAGE_TITLE},
    {"VarZoomFactor", MM_VAR_ZOOM_FACTOR},
    {"VarPatientAge", MM_VAR_PATIENT_AGE},
    {"VarDisplayMatrix", MM_VAR_DISPLAY_MATRIX},
    {"VarContrastAgentMark", MM_VAR_CONTRAST_AGENT_MARK},
    {"VarTomoOrientationShort", MM_VAR_TOMO_ORIENTATION_SHORT},
    {"VarMRshotNumber", MM_VAR_MR_SHOT_NUMBER},
    {"VarMRphaseEncodingRow", MM_VAR_MR_PHASE_ENCODING_ROW},
    {"VarMRphaseEncodingCol", MM_VAR_MR_PHASE_ENCODING_COL},
    {"VarPETtotalDose_mCi", MM_VAR_PET_TOTAL_DOSE_MCI},
    {"VarPETtotalDose_MBq", MM_VAR_PET_TOTAL_DOSE_MBQ},
    {"VarCustomString", MM_VAR_CUSTOM_STRING},
    {"VarSliceLocation", MM_VAR_SLICE_LOCATION},
};
static_assert(sizeof g_variableEntries / sizeof g_variableEntries[0] == MM_VAR_COUNT,
              "one name per variable");
BAnameTable g_variables = {0, MM_VAR_COUNT, g_variableEntries};

const char kIoNprefix[] = "IoN";
const char kVarPrefix[] = "Var";
// The three-letter prefix plus at least one more character, so a bare "IoN" or "Var" is not a
// name.
constexpr size_t kShortestName = 4;
constexpr char kDollar = '$';
constexpr char kSuppressMark = '#';

// IoN value types of the catalogue.
enum : int32_t { IoNtypeDate = 0, IoNtypeText = 1, IoNtypeReal = 2, IoNtypeInteger = 3 };
// Of the multi-valued types, the integer one is read here, for the acquisition matrix. evaluateIoN
// shows nothing for a field of these types.
enum : int32_t { IoNtypeMultiText = 5, IoNtypeMultiReal = 6, IoNtypeMultiInteger = 7 };

// Stack axes of a series, as the image's stack record names them.
enum : int32_t { AxisTransverse = 1, AxisSagittal = 2, AxisCoronal = 3 };
// Both tables are indexed by axis - 1, so callers check that the axis is within 1 to 3 first. They
// differ for axis 1: the short orientation reads "TRS", the slice location line "AX".
const char *const kAxisShort[] = {"TRS", "SAG", "COR"};
const char *const kSliceAxisNames[] = {"AX", "SAG", "COR"};

constexpr double kCmToFeet = 0.0328084;
constexpr int kInchesPerFoot = 12;
// In kilograms; a recorded weight at or below this counts as not given.
constexpr double kSmallestWeight = 0.01;
constexpr double kBqToMCi = 2.7e-8;
constexpr double kBqToMBq = 1e-6;
// Reals closer to zero than this count as the empty value, so a tiny residue such as 0.0000004 is
// hidden like an exact 0.
constexpr double kSuppressedReal = 1e-6;
// Weight units of the unit helpers.
constexpr int32_t kUnitKilogram = 0, kUnitPound = 1;

const char kDefaultInteger[] = "%d";
const char kDefaultReal[] = "%.3f";
const char kSliceDistance[] = "%.1f";  // of the slice location line, in mm
const char kDefaultDate[] = "%x";
const char kDefaultTime[] = "%X";
constexpr size_t kDateBytes = 256;

// Owner-drawn marks: the phase-encoding direction values.
const char kRow[] = "ROW";
const char kCol[] = "COL";

// printf into a string of any length. The first pass writes to the stack buffer and returns the
// full length needed; a result of 512 characters or more is printed again into a string of that
// size. The arguments must match the conversions in fmt, which is why token formats go through
// MMisSafeFormat before they get here.
template <class... Args>
std::string format(const char *fmt, Args... args) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n < 0) return std::string();
  if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
  // One extra byte for the terminator snprintf writes; the resize below drops it again.
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(&out[0], out.size(), fmt, args...);
  out.resize(size_t(n));
  return out;
}

std::string twoNumbers(int64_t a, int64_t b) { return std::to_string(a) + "x" + std::to_string(b); }

// Builds a new string, so text that was put in is not scanned again, even if it contains the
// character being replaced.
void replaceAll(std::string &s, char from, const std::string &to) {
  std::string out;
  for (char c : s)
    if (c == from)
      out += to;
    else
      out += c;
  s.swap(out);
}

// The casts to unsigned char matter: isspace is undefined for the negative values that bytes above
// 127 can have as plain char.
std::string trim(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

int32_t ionCode(const char *name) { return IOgetIoNcode(name); }

// The records of the tile: the frame's image record and the records of the
// nodes above it; without an image record, the image's study and patient.
struct TileRecords {
  IOobject o;
  explicit TileRecords(const CMMtextInfoContext &context) {
    // Initialised first because with neither given records nor a tile the object stays as it is
    // here, and lookups still run on it. Given records take precedence over the tile's own.
    IOinitObject(&o);
    if (const IOobject *given = context.GetRecords()) {
      o = *given;
      return;
    }
    CIrc *tile = context.GetTile();
    if (tile) MMfillFrameRecords(tile->GetFrame(), tile->GetImage(), o);
  }
};

// Owns one value fetched from the records and frees it on leaving scope, so text or arrays taken
// from v must be copied before then. Copying is disabled because two copies would free the same
// value. A negative code skips the lookup and reads as a failed one.
struct Value {
  IoNvalue v;
  int status;
  Value(IOobject &o, int32_t code) {
    IOinitValue(&v);
    status = code < 0 ? -1 : IOobjectVaGet(&o, code, &v);
  }
  ~Value() { IOfreeValue(&v); }
  Value(const Value &) = delete;
  Value &operator=(const Value &) = delete;
  bool ok() const { return status == 0; }
  bool hasText() const { return ok() && v.type == IoNtypeText && v.text; }
};

// The listed patient's value of a name field where the image shows its own
// file's patient (the name the file's was compared with); false otherwise.
bool listedName(IOobject &o, int32_t code, std::string &out) {
  patientOB *listed = o.image && o.image->series && o.image->series->study
                          ? o.image->series->study->patient
                          : nullptr;
  // Compared by address: the same patient object on both sides means there is no second name to
  // set beside the first.
  if (!listed || listed == o.patient) return false;
  IOobject theirs;
  IOinitObject(&theirs);
  theirs.patient = listed;
  Value v(theirs, code);
  // A listed patient without this name still returns true, with out empty. The caller passes that
  // on as an empty name, whereas false becomes a null pointer.
  out = v.hasText() ? v.v.text : "";
  return true;
}

// Accepts real and integer fields alike. A false return can still have written to out when the
// value was infinite or not a number, so callers must test the result before using it.
bool realOf(IOobject &o, int32_t code, double &out) {
  Value v(o, code);
  if (!v.ok()) return false;
  if (v.v.type == IoNtypeReal)
    out = v.v.floatValue;
  else if (v.v.type == IoNtypeInteger)
    out = v.v.longValue;
  else
    return false;
  return std::isfinite(out);
}

// Reals are cut towards zero, 7.9 giving 7. On failure out is left untouched, and the shot number
// relies on that to keep its starting zeros.
bool integerOf(IOobject &o, int32_t code, int64_t &out) {
  Value v(o, code);
  if (!v.ok()) return false;
  if (v.v.type == IoNtypeInteger)
    out = v.v.longValue;
  else if (v.v.type == IoNtypeReal && std::isfinite(v.v.floatValue))
    out = int64_t(v.v.floatValue);
  else
    return false;
  return true;
}

// Gives an empty string both for a field without a value and for one that is not text.
std::string textOf(IOobject &o, int32_t code) {
  Value v(o, code);
  return v.hasText() ? std::string(v.v.text) : std::string();
}

// Time attributes are texts shown through the time format.
bool isTimeCode(int32_t code) {
  static const char *const names[] = {"IoNcurveTime",
                                      "IoNimageTime",
                                      "IoNacquisitionTime",
                                      "IoNcontrastStartTime",
                                      "IoNcontrastStopTime",
                                      "IoNsecondaryCaptureTime",
                                      "IoNoverlayTime",
                                      "IoNpatientBirthTime",
                                      "IoNseriesTime",
                                      "IoNstudyTime",
                                      "IoNstudyReadTime",
                                      "IoNscheduledStudyStartTime",
                                      "IoNscheduledStudyStopTime",
                                      "IoNstudyArrivalTime",
                                      "IoNstudyCompletionTime",
                                      "IoNstudyVerifiedTime",
                                      "IoNcalibrationTimes"};
  for (const char *n : names)
    if (ionCode(n) == code) return true;
  return false;
}

bool isCode(int32_t code, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (ionCode(n) == code) return true;
  return false;
}

// A position field of an image that has a position: its 0 is a place, not
// the empty value that suppression hides.
bool isGivenPosition(const IOobject &o, int32_t code) {
  return o.image && !(o.image->flags & OB_IMAGE_NO_POSITION) &&
         isCode(code, {"IoNimagePositionX", "IoNimagePositionY", "IoNimagePositionZ"});
}

// Accepts a format with exactly one conversion of the wanted kind, since the caller passes exactly
// one argument. For 'r', "%5.2f mm" passes; "%d" fails on its type, "%f %f" on its count, and
// "%*f" because '*' is neither a digit nor a listed type. Length modifiers such as the l in "%ld"
// fail the same way.
bool scanFormat(const std::string &f, char kind) {
  static const char kIntegerTypes[] = "diuxXo";
  static const char kRealTypes[] = "fFeEgG";
  static const char kFlags[] = "-+ #0";
  int conversions = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    // "%%" prints a percent sign and takes no argument, so it is skipped without being counted.
    if (i + 1 < f.size() && f[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < f.size() && std::strchr(kFlags, f[j])) ++j;
    size_t digits = 0;
    while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j, ++digits;
    // At most two digits, so a width goes no higher than 99 and a template cannot ask for enormous
    // padding; the precision has the same limit below.
    if (digits > 2) return false;
    if (j < f.size() && f[j] == '.') {
      ++j;
      digits = 0;
      while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j, ++digits;
      if (digits > 2) return false;
    }
    if (j >= f.size()) return false;
    const char t = f[j];
    const bool suits = (kind == 'i' && std::strchr(kIntegerTypes, t)) ||
                       (kind == 'r' && std::strchr(kRealTypes, t)) || (kind == 's' && t == 's');
    if (!suits) return false;
    ++conversions;
    i = j;
  }
  // A format with no conversion at all is refused too, as it would hide the value.
  return conversions == 1;
}

std::string formatDateTm(const std::string &fmt, const std::tm &tm) {
  if (fmt.empty()) return std::string();
  char buf[kDateBytes];
  // strftime returns 0 and leaves the buffer unspecified when the text does not fit. Building the
  // string from n gives an empty result then, instead of reading the buffer.
  size_t n = std::strftime(buf, sizeof buf, fmt.c_str(), &tm);
  return std::string(buf, n);
}

CMMframe *frameOf(const CMMtextInfoContext &c) {
  return c.GetTile() ? c.GetTile()->GetFrame() : nullptr;
}
CMMimage *imageOf(const CMMtextInfoContext &c) {
  return c.GetTile() ? c.GetTile()->GetImage() : nullptr;
}

int32_t stackAxis(CMMimage *image) {
  MMstackRecord *stack = image ? image->GetStackRecord() : nullptr;
  // 0 lies outside the axis range 1 to 3, so callers treat an image without a stack record like
  // one with an unknown axis.
  return stack ? stack->axis : 0;
}

}  // namespace

bool MMisSafeFormat(const std::string &format, char kind) { return scanFormat(format, kind); }

int32_t MMtextVariableCode(const char *name) {
  // An absent name becomes code 0, the same code that "VarUnknown" has, so the result cannot tell
  // the two apart.
  int32_t code = BAnameTableFindCode(&g_variables, name);
  return code < 0 ? MM_VAR_UNKNOWN : code;
}

// ---- formats ---------------------------------------------------------------------

std::string CMMtextToken::FormatInteger(int64_t value) const {
  // An empty result is what lets Evaluate drop the prefix and suffix as well.
  if (m_suppress && value == 0) return std::string();
  // Values reach the format as the int it names.
  const int v = int(value);
  if (!m_format.empty() && MMisSafeFormat(m_format, 'i')) return format(m_format.c_str(), v);
  return format(kDefaultInteger, v);
}

std::string CMMtextToken::FormatReal(double value) const {
  if (m_suppress && std::fabs(value) < kSuppressedReal) return std::string();
  return FormatGivenReal(value);
}

// A format that does not suit a real, "%d" for example, is ignored in favour of three decimals.
std::string CMMtextToken::FormatGivenReal(double value) const {
  const bool own = !m_format.empty() && MMisSafeFormat(m_format, 'r');
  return MMformatReal(own ? m_format.c_str() : kDefaultReal, value);
}

std::string CMMtextToken::FormatText(const std::string &value) const {
  if (!m_format.empty() && MMisSafeFormat(m_format, 's'))
    return format(m_format.c_str(), value.c_str());
  return value;
}

std::string CMMtextToken::FormatDate(int year, int month, int day) const {
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0: 9 March 2024 is stored as 124, 2, 9.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  // Date and time formats skip MMisSafeFormat, because strftime reads its values from the struct
  // and takes no further arguments.
  return formatDateTm(m_format.empty() ? kDefaultDate : m_format, tm);
}

// Reads up to three groups of digits, each ended by one character of any sort plus any spaces or
// colons after it. "14:30:05.25" gives 14, 30 and 5, and the fraction is not read. "143005" is a
// single group, capped at 100, so the hour check rejects it.
std::string CMMtextToken::FormatDateTime(const std::string &time) const {
  const std::string t = trim(time);
  // Hours and minutes start at -1 so that their absence fails the range check; seconds start at 0
  // and may be left out. "14:30" therefore reads as 14:30:00, while "14" alone gives an empty
  // string.
  int groups[3] = {-1, -1, 0};
  size_t i = 0;
  for (int g = 0; g < 3 && i < t.size(); ++g) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) break;
    long v = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
      v = v * 10 + (t[i] - '0');
      if (v > 99) v = 100;  // out of range either way; no overflow
      ++i;
    }
    groups[g] = int(v);
    if (i < t.size()) ++i;  // the group's end
    while (i < t.size() && (t[i] == ' ' || t[i] == ':')) ++i;
  }
  const int h = groups[0], m = groups[1], s = groups[2];
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::string();
  std::tm tm{};
  // 1 January 2000, so that the struct holds a valid date should the format ask for one.
  tm.tm_year = 100;
  tm.tm_mday = 1;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  return formatDateTm(m_format.empty() ? kDefaultTime : m_format, tm);
}

// ---- parsing ---------------------------------------------------------------------

int32_t CMMtextToken::Parse(const std::string &text) {
  *this = CMMtextToken();
  // "$$" encloses nothing and is refused here, which leaves it in the line as literal text.
  if (text.size() <= 2 || text.front() != kDollar || text.back() != kDollar) return 0;
  std::string in = text.substr(1, text.size() - 2);
  // Fields are collected in a separate token and copied over at the end, so a failed parse leaves
  // this one in its default state. The parts are cut off in a fixed order: suppress mark, prefix,
  // suffix, format, then name. "$#[Age: ]VarPatientAge[ y]$" gives suppress 1, prefix "Age: ",
  // suffix " y" and code 24.
  CMMtextToken t;
  if (!in.empty() && in[0] == kSuppressMark) {
    if (in.size() < 2) return 0;
    t.m_suppress = 1;
    in.erase(0, 1);
  }
  if (!in.empty() && in[0] == '[') {
    size_t i = 1;
    bool closed = false;
    for (; i < in.size(); ++i) {
      // A backslash lets the prefix contain a closing bracket: "[a\]b]" gives the prefix "a]b".
      // Other backslashes are kept as they are.
      if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] == ']') {
        t.m_prefix += ']';
        ++i;
      } else if (in[i] == ']') {
        closed = true;
        break;
      } else {
        t.m_prefix += in[i];
      }
    }
    // Refuses a prefix that is never closed or that has fewer than two characters after it.
    if (!closed || i + 2 >= in.size()) return 0;
    in.erase(0, i + 1);
  }
  if (!in.empty() && in.back() == ']') {
    // The first '[' opens the suffix, so the suffix may itself contain one. At least three
    // characters must stand before it, leaving room for the name's prefix.
    size_t open = in.find('[');
    if (open == std::string::npos || open < 3) return 0;
    t.m_suffix = in.substr(open + 1, in.size() - open - 2);
    in.erase(open);
  }
  // Searched after the prefix and suffix are gone, so a percent sign in either is not taken for a
  // format. "VarZoomFactor%.1f[%]" gives the format "%.1f" and the suffix "%".
  size_t percent = in.find('%');
  if (percent != std::string::npos) {
    t.m_format = in.substr(percent);
    in.erase(percent);
  }
  if (in.size() < kShortestName) return 0;
  if (in.compare(0, 3, kIoNprefix) == 0) {
    t.m_code = ionCode(in.c_str());
    t.m_kind = KindIoN;
  } else if (in.compare(0, 3, kVarPrefix) == 0) {
    // Uses the table directly instead of MMtextVariableCode, which turns an unknown name into 0;
    // that would pass the check for a negative code below.
    t.m_code = BAnameTableFindCode(&g_variables, in.c_str());
    t.m_kind = KindVariable;
  } else {
    return 0;
  }
  if (t.m_code < 0) return 0;
  *this = t;
  return 1;
}

// Keeps one more piece than tokens, with piece i standing before token i. "Im
// $VarImageNumber$/$VarNumberOfImages$" gives the pieces "Im ", "/" and "" around two tokens. The
// old content is dropped first, so a line can be set again.
bool CMMtextLine::SetText(const char *text) {
  m_pieces.clear();
  m_tokens.clear();
  m_source.clear();
  if (!text) {
    m_pieces.emplace_back();
    return true;
  }
  m_source = text;
  const std::string &s = m_source;
  std::string literal;
  size_t p = 0;
  for (;;) {
    size_t a = s.find(kDollar, p);
    if (a == std::string::npos) {
      literal.append(s, p, std::string::npos);
      break;
    }
    literal.append(s, p, a - p);
    size_t b = s.find(kDollar, a + 1);
    if (b == std::string::npos) {
      // A dollar without a partner is literal, together with the rest of the text.
      literal.append(s, a, std::string::npos);
      break;
    }
    const std::string candidate = s.substr(a, b - a + 1);
    CMMtextToken token;
    if (token.Parse(candidate)) {
      m_pieces.push_back(literal);
      literal.clear();
      m_tokens.push_back(token);
    } else {
      // A span that does not parse stays in the text with both its dollars, and the scan resumes
      // after the closing one. "$5$" is shown as typed.
      literal += candidate;
    }
    p = b + 1;
  }
  m_pieces.push_back(literal);
  return true;
}

// ---- evaluation ------------------------------------------------------------------

void CMMtextLine::Evaluate(const CMMtextInfoContext &context, std::string &out) const {
  out.clear();
  // A line whose text was never set has no pieces, not even the first one read below.
  if (m_pieces.empty()) return;
  out = m_pieces[0];
  std::string value;
  for (size_t i = 0; i < m_tokens.size(); ++i) {
    m_tokens[i].Evaluate(context, value);
    out += value;
    if (i + 1 < m_pieces.size()) out += m_pieces[i + 1];
  }
}

void CMMtextToken::Evaluate(const CMMtextInfoContext &context, std::string &out) const {
  std::string value;
  if (m_kind == KindIoN)
    evaluateIoN(context, value);
  else if (m_kind == KindVariable)
    evaluateVariable(context, value);
  // Without the suppress mark the prefix and suffix appear even around an empty value: "$[Age:
  // ]VarPatientAge$" shows "Age: " when no age is known, and "$#[Age: ]VarPatientAge$" shows
  // nothing.
  if (m_suppress && value.empty()) {
    out.clear();
    return;
  }
  out = m_prefix + value + m_suffix;
}

// Picks the formatting by the type of the fetched value, then, for texts, by field. The records
// must outlive the value, as the position and name cases go back to them.
void CMMtextToken::evaluateIoN(const CMMtextInfoContext &context, std::string &out) const {
  out.clear();
  TileRecords records(context);
  Value v(records.o, m_code);
  if (!v.ok()) return;
  switch (v.v.type) {
    case IoNtypeDate: {
      int day = 0, month = 0, year = 0;
      // OBparseDate returns 0 on success; a date it cannot read leaves the value empty.
      if (v.v.text && OBparseDate(v.v.text, &day, &month, &year) == 0)
        out = FormatDate(year, month, day);
      break;
    }
    case IoNtypeReal:
      // An image position of 0 stays visible even with the suppress mark, while other reals near 0
      // are hidden by it.
      out = isGivenPosition(records.o, m_code) ? FormatGivenReal(v.v.floatValue)
                                               : FormatReal(v.v.floatValue);
      break;
    case IoNtypeInteger:
      out = FormatInteger(v.v.longValue);
      break;
    case IoNtypeText: {
      if (!v.v.text) return;
      std::string text = v.v.text;
      if (isTimeCode(m_code)) {
        out = FormatDateTime(text);
      } else if (isCode(m_code, {"IoNfamilyName", "IoNfirstName", "IoNmiddleName", "IoNprefixName",
                                 "IoNsuffixName"})) {
        std::string listed;
        const bool beside = listedName(records.o, m_code, listed);
        out = FormatText(
            MMpersonNameBesideListed(text.c_str(), beside ? listed.c_str() : nullptr).GetString());
      } else if (isCode(m_code, {"IoNechoNumbers", "IoNflowEncodingDirection"})) {
        out = FormatText(text);
        // DICOM separates multiple values with a backslash, so echo numbers stored as 1\2 read
        // "1/2".
        replaceAll(out, '\\', "/");
      } else if (isCode(m_code, {"IoNsequenceVariant", "IoNscanOptions"})) {
        out = FormatText(text);
        replaceAll(out, '\\', " ");
        out = trim(out);
        // "NONE" is tested after trimming, since padding would defeat the comparison. It becomes
        // the empty value, which the suppress mark can then hide.
        if (strcasecmp(out.c_str(), "NONE") == 0) out.clear();
      } else if (isCode(m_code, {"IoNechoReduction"})) {
        // This flag and the two after it show a fixed mark when the text begins with 'T' and
        // nothing otherwise; the token's format is not applied.
        out = text[0] == 'T' ? "er" : "";
      } else if (isCode(m_code, {"IoNhalfScan"})) {
        out = text[0] == 'T' ? "pr" : "";
      } else if (isCode(m_code, {"IoNdualSlice"})) {
        out = text[0] == 'T' ? "DS" : "";
      } else {
        out = FormatText(text);
      }
      break;
    }
    default:
      break;
  }
}

// Computes the value from the tile's current state. Tile, frame, image and window level may each
// be null, so every case that uses one tests it first and leaves the value empty without it.
void CMMtextToken::evaluateVariable(const CMMtextInfoContext &context, std::string &out) const {
  out.clear();
  CIrc *tile = context.GetTile();
  CMMframe *frame = frameOf(context);
  CMMimage *image = imageOf(context);
  CMMwindowLevel *wl = tile ? tile->GetWindowLevel() : nullptr;
  switch (m_code) {
    case MM_VAR_TODAY_DATE: {
      std::time_t now = std::time(nullptr);
      std::tm tm{};
      // Converts back from struct tm counting, because FormatDate expects a full year and months
      // from 1.
      if (localtime_r(&now, &tm)) out = FormatDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
      break;
    }
    case MM_VAR_WINDOW_WIDTH:
      if (wl) out = MMformatWLvalue(wl->GetWidth());
      break;
    case MM_VAR_WINDOW_CENTER:
      if (wl) out = MMformatWLvalue(wl->GetCenter());
      break;
    case MM_VAR_WINDOW_LEVELS:
      // A lookup table is shown by its name; other window types show their width and center.
      if (wl && wl->GetType() == CMMwindowLevel::TypeVoiLut)
        out = wl->GetName();
      else if (wl)
        out = MMsubstituteTexts(MMloadText(kMMstrWindowPreset), MMformatWLvalue(wl->GetWidth()),
                                MMformatWLvalue(wl->GetCenter()));
      break;
    case MM_VAR_IMAGE_MIN:
      if (wl) out = MMformatWLvalue(wl->GetWindowMin());
      break;
    case MM_VAR_IMAGE_MAX:
      if (wl) out = MMformatWLvalue(wl->GetWindowMax());
      break;
    case MM_VAR_IMAGE_NUMBER:
      // Number 0 means none and shows nothing. A positive column is added after a colon: image 3,
      // column 2 reads "3:2".
      if (tile && tile->m_imageNumber) {
        out = tile->m_columnNumber > 0 ? format("%d:%d", tile->m_imageNumber, tile->m_columnNumber)
                                       : format("%d", tile->m_imageNumber);
      }
      break;
    case MM_VAR_DICOM_IMAGE_NUMBER:
      if (frame) out = format("%d", int(frame->GetImageNumber()));
      break;
    case MM_VAR_PIXEL_TYPE:
      // "RGB" needs both conditions: no modality lookup table and a photometric other than
      // palette. Other frames show their allocated bits, 16 as "16b".
      if (frame)
        out = !frame->UsesModalityLut() && frame->GetPhotometric() != MM_PHOTOMETRIC_PALETTE
                  ? "RGB"
                  : format("%db", int(frame->GetBitsAllocated()));
      break;
    case MM_VAR_MODALITY: {
      // The frame's own file says what it is.
      CString modality;
      if (seriesOB *shown = MMframeShownSeries(frame))
        modality = SLgetTextField(shown, IoNseriesModality);
      else if (image)
        image->GetModality(modality);
      out = modality.GetString();
      break;
    }
    case MM_VAR_COLUMNS_X_LINES:
      if (frame) out = twoNumbers(frame->GetColumns(), frame->GetRows());
      break;
    case MM_VAR_IS_LOSSY:
      if (image && image->IsLossy()) out = "(" + MMloadText(kMMstrLossy) + ")";
      break;
    case MM_VAR_NUMBER_OF_IMAGES:
      if (image && image->GetFrameCount() > 0) out = format("%d", int(image->GetFrameCount()));
      break;
    case MM_VAR_STUDY_SIZE_FOOT_INCH: {
      TileRecords r(context);
      double size = 0;
      if (r.o.study && realOf(r.o, ionCode("IoNstudySize"), size) && size > 0) {
        // Feet are cut to a whole number, and so are the inches left over. A size of 180 gives
        // 5.9055 feet, hence 5 feet and 0.9055 * 12 = 10.87, shown as 5' 10".
        const double s = size * kCmToFeet;
        const double feet = std::trunc(s);
        out = format(" %d' %d\"", int(feet), int((s - feet) * kInchesPerFoot));
      }
      break;
    }
    case MM_VAR_STUDY_WEIGHT_POUNDS: {
      TileRecords r(context);
      double kg = 0;
      if (r.o.study && realOf(r.o, ionCode("IoNstudyWeightKG"), kg) && kg > kSmallestWeight)
        out =
            MMformatWeight(kUnitPound, MMconvertWeight(kUnitKilogram, kUnitPound, kg)).GetString();
      break;
    }
    case MM_VAR_TOMO_ORIENTATION:
    case MM_VAR_TOMO_ORIENTATION_SHORT: {
      const int32_t axis = stackAxis(image);
      // The long names are loaded by adding axis - 1 to the first text's number, so those three
      // texts must stay consecutive and in axis order.
      if (axis >= AxisTransverse && axis <= AxisCoronal)
        out = m_code == MM_VAR_TOMO_ORIENTATION_SHORT
                  ? kAxisShort[axis - 1]
                  : MMloadText(unsigned(kMMstrTomoTransverse + axis - 1));
      break;
    }
    case MM_VAR_MR_ACQUISITION_MATRIX: {
      TileRecords r(context);
      if (!r.o.image) break;
      Value v(r.o, ionCode("IoNacquisitionMatrix"));
      if (!v.ok() || v.v.type != IoNtypeMultiInteger || !v.v.longArray) break;
      const int32_t *m = v.v.longArray;
      // Two of the four entries carry the size, and which pair depends on the stored layout: 0,
      // 256, 192, 0 and 256, 0, 0, 192 both read "256x192". If neither pair is complete the value
      // stays empty.
      if (m[1] && m[2])
        out = twoNumbers(m[1], m[2]);
      else if (m[0] && m[3])
        out = twoNumbers(m[0], m[3]);
      break;
    }
    case MM_VAR_IMAGE_TITLE: {
      CString title;
      if (image) {
        image->GetSeriesTitle(title);
        out = title.GetString();
      }
      break;
    }
    case MM_VAR_ZOOM_FACTOR:
      if (tile) out = FormatReal(tile->GetZoom());
      break;
    case MM_VAR_PATIENT_AGE: {
      TileRecords r(context);
      // The age is taken at the study date, not today, so both records are needed.
      if (!r.o.study || !r.o.patient) break;
      Value study(r.o, ionCode("IoNstudyDate")), birth(r.o, ionCode("IoNpatientBirthDate"));
      if (study.ok() && birth.ok() && study.v.text && birth.v.text)
        out = SLformatAge(SLparseDate(study.v.text), SLparseDate(birth.v.text)).GetString();
      break;
    }
    case MM_VAR_DISPLAY_MATRIX:
      if (tile) {
        SIZE s = tile->GetZoomedSize();
        out = twoNumbers(s.cx, s.cy);
      }
      break;
    case MM_VAR_CONTRAST_AGENT_MARK: {
      if (!frame) break;
      TileRecords r(context);
      if (r.o.image && !textOf(r.o, ionCode("IoNcontrastAgent")).empty()) out = "C";
      break;
    }
    case MM_VAR_MR_SHOT_NUMBER: {
      if (!frame) break;
      TileRecords r(context);
      int64_t steps = 0, train = 0;
      integerOf(r.o, ionCode("IoNnumberOfPhaseEncodingSteps"), steps);
      integerOf(r.o, ionCode("IoNechoTrainLenght"), train);
      // Whole division: 256 steps with a train of 8 give 32. The test avoids dividing by zero when
      // the train is absent, and the resulting 0 disappears under the suppress mark.
      out = FormatInteger(train > 0 ? steps / train : 0);
      break;
    }
    case MM_VAR_PET_TOTAL_DOSE_MCI:
    case MM_VAR_PET_TOTAL_DOSE_MBQ: {
      CMMextraInfos *extra = image ? image->GetExtraInfos() : nullptr;
      if (!frame || !extra) break;
      int32_t found = 0;
      const float dose = extra->GetFloat(MM_EXTRA_TOTAL_DOSE, &found);
      // The found flag separates a dose that is not recorded from one of 0. A dose of 370000000
      // gives 9.99 with the mCi factor and 370 with the MBq one.
      if (found)
        out = FormatReal(dose * (m_code == MM_VAR_PET_TOTAL_DOSE_MCI ? kBqToMCi : kBqToMBq));
      break;
    }
    case MM_VAR_CUSTOM_STRING:
      if (tile && tile->GetAttachment()) out = FormatText(tile->GetAttachment()->GetText());
      break;
    case MM_VAR_SLICE_LOCATION: {
      if (!frame) break;
      // The file's value rounded once, as the position line rounds its
      // own: 0.0496 reads 0.0, not 0.1 by way of "0.050". A location of 0
      // is the empty value, shown as no line, as is one not a number.
      TileRecords r(context);
      double location = 0;
      if (!realOf(r.o, ionCode("IoNsliceLocation"), location) ||
          std::fabs(location) < kSuppressedReal)
        break;
      // The side is the shown distance's: one that shows as 0.0 has the
      // side of 0, whichever way it was rounded.
      std::string distance = MMformatReal(kSliceDistance, location);
      // The sign is replaced by a side letter, so it is removed from the number. On axis 1, -12.34
      // is rounded to "-12.3", and the line combines "AX", the feet text and "12.3 mm".
      const bool below = !distance.empty() && distance[0] == '-';
      if (below) distance.erase(0, 1);
      const int32_t axis = frame->GetMainAxis();
      if (axis < AxisTransverse || axis > AxisCoronal) {
        // Without a known axis the name and side are empty but their separating spaces remain, so
        // the text starts with two spaces.
        out = format("%s %s %s mm", "", "", distance.c_str());
        break;
      }
      // Rows follow axis - 1; the first column is for zero or positive distances, the second for
      // negative ones.
      static const unsigned letters[3][2] = {
          {kMMstrHead, kMMstrFeet}, {kMMstrLeft, kMMstrRight}, {kMMstrPosterior, kMMstrAnterior}};
      out = format("%s %s %s mm", kSliceAxisNames[axis - 1],
                   MMloadText(letters[axis - 1][below ? 1 : 0]).c_str(), distance.c_str());
      break;
    }
    // Codes without a case leave the value empty. The phase-encoding ones belong here, as
    // GetOwnerDraw turns them into a drawing.
    default:
      break;
  }
}

// ---- owner-drawn marks -----------------------------------------------------------

namespace {

const char kMarkText[] = "Ph";
const char kMarkFace[] = "Courier New";
// A negative height asks GDI for the character height, without the internal leading a positive
// cell height would include.
constexpr LONG kMarkFontHeight = -14;
constexpr LONG kMarkFontWeight = 400;
constexpr COLORREF kMarkColour = 0xFFFFFF;
// Phase-encoding directions compare their first four bytes, terminator included.
constexpr size_t kDirectionBytes = 4;

// The mark's pen, brush and font, selected for its drawing and restored.
struct MarkTools {
  HDC dc;
  HPEN pen;
  HBRUSH brush;
  HFONT font;
  HGDIOBJ oldPen, oldBrush, oldFont;
  explicit MarkTools(HDC d) : dc(d) {
    pen = CreatePen(PS_SOLID, 1, kMarkColour);
    brush = CreateSolidBrush(kMarkColour);
    LOGFONTA f{};
    f.lfHeight = kMarkFontHeight;
    f.lfWeight = kMarkFontWeight;
    f.lfOutPrecision = 1;
    f.lfClipPrecision = 2;
    f.lfQuality = 1;
    f.lfPitchAndFamily = 0x22;
    std::strncpy(f.lfFaceName, kMarkFace, LF_FACESIZE - 1);
    font = CreateFontIndirectA(&f);
    // SelectObject returns what was selected before. The three old objects are kept so that the
    // destructor can give the context back as it was.
    oldPen = SelectObject(dc, pen);
    oldBrush = SelectObject(dc, brush);
    oldFont = SelectObject(dc, font);
    SetTextColor(dc, kMarkColour);
    SetBkMode(dc, TRANSPARENT);
  }
  // The old objects go back first, because a GDI object must not be deleted while it is still
  // selected into a context. The text colour and background mode are not restored.
  ~MarkTools() {
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(font);
  }
  void label(int l, int t, int r, int b) {
    RECT rc = {l, t, r, b};
    DrawTextA(dc, kMarkText, -1, &rc, DT_RIGHT | DT_NOPREFIX);
  }
  void line(int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    // LineTo leaves out the end point itself; in both marks the tip of the second arrowhead covers
    // it.
    LineTo(dc, x2, y2);
  }
  void head(POINT a, POINT b, POINT c) {
    POINT p[3] = {a, b, c};
    Polygon(dc, p, 3);
  }
};

// A horizontal double arrow with its label to the left. At (100, 50) the line runs from 100 to 140
// at height 58, and the label fills 66 to 98, so the mark reaches 34 units left of x.
void drawPhaseRow(HDC dc, int x, int y) {
  if (!dc) return;
  MarkTools t(dc);
  t.label(x - 34, y, x - 2, y + 16);
  t.line(x, y + 8, x + 40, y + 8);
  t.head({x, y + 8}, {x + 4, y + 4}, {x + 4, y + 12});
  t.head({x + 40, y + 8}, {x + 36, y + 4}, {x + 36, y + 12});
}

// The same mark turned upright: the line runs 40 units down from y at x + 8, and the label sits in
// the 16 units above y.
void drawPhaseCol(HDC dc, int x, int y) {
  if (!dc) return;
  MarkTools t(dc);
  t.label(x - 16, y - 16, x + 16, y);
  t.line(x + 8, y, x + 8, y + 40);
  t.head({x + 8, y}, {x + 4, y + 4}, {x + 12, y + 4});
  t.head({x + 8, y + 40}, {x + 4, y + 36}, {x + 12, y + 36});
}

}  // namespace

// Only the first token is considered, and its mark is returned only when the image's phase
// direction agrees. A template can thus hold a row line and a column line, of which at most one
// draws.
MMownerDrawFunction CMMtextLine::GetOwnerDraw(const CMMtextInfoContext &context) const {
  if (m_tokens.empty()) return nullptr;
  const int32_t code = m_tokens[0].GetCode();
  if (code != MM_VAR_MR_PHASE_ENCODING_ROW && code != MM_VAR_MR_PHASE_ENCODING_COL) return nullptr;
  TileRecords r(context);
  if (!r.o.image) return nullptr;
  const std::string dir = textOf(r.o, ionCode("IoNphaseEncodingDirection"));
  const char *want = code == MM_VAR_MR_PHASE_ENCODING_ROW ? kRow : kCol;
  // The length includes the terminator, so "ROW" matches but "ROWS" does not. Taking the smaller
  // size keeps a short text from being read past its end: an empty one compares a single byte and
  // fails.
  if (std::memcmp(dir.c_str(), want, std::min(dir.size() + 1, kDirectionBytes)) != 0)
    return nullptr;
  return code == MM_VAR_MR_PHASE_ENCODING_ROW ? drawPhaseRow : drawPhaseCol;
}

void CMMtextInfoBlock::Evaluate(const CMMtextInfoContext &context, std::string &out) const {
  out.clear();
  if (m_type != TypeText) return;
  std::string line;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    // Put before each line except the first, so there is no trailing break. A line that evaluates
    // to nothing still takes up its row.
    if (i) out += "\r\n";
    m_lines[i]->Evaluate(context, line);
    out += line;
  }
}

MMownerDrawFunction CMMtextInfoBlock::GetOwnerDraw(const CMMtextInfoContext &context) const {
  // Blocks of other types return null here, just as Evaluate gives them no text unless they are
  // text blocks. Of an owner-drawn block, the first line alone chooses the mark.
  if (m_type != TypeOwnerDraw || m_lines.empty()) return nullptr;
  return m_lines[0]->GetOwnerDraw(context);
}
