#include "Sl/SLidentity.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Sl/SLcolumns.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "dicom/DCODpersonName.h"
#include "dicom/DCODtags.h"
#include "objects/OBfullName.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"
#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/widechar.h"

namespace {

constexpr char kGroupMark = '=';
constexpr char kComponentMark = '^';
// Halves of a letter beyond the first 65,536: no case of their own.
constexpr WCHAR kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;

// The whole person name of a patient record and its "family, given" form.
void namesOf(patientOB *patient, SLimageIdentity *id) {
  char *whole = nullptr;
  if (OBpatientFullNameGet(patient, &whole, DCOD_PN_DEFAULT_FORMAT) == 0 && whole) {
    id->name = whole;
    free(whole);
  }
  id->shown = SLgetTextField(patient, IoNfamilyName);
  const CString first = SLgetTextField(patient, IoNfirstName);
  if (!first.IsEmpty()) id->shown = id->shown.IsEmpty() ? first : id->shown + ", " + first;
}

std::vector<std::string> split(const std::string &text, char mark) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(mark, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

std::string trimmed(const char *text) {
  const std::string s = text ? text : "";
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string()
                                    : s.substr(first, s.find_last_not_of(' ') + 1 - first);
}

// Upper case in every script, whatever locale the program runs in: the C
// locale knows ASCII letters only, and would keep a name's u with diaeresis
// apart from its capital. Text that is no UTF-8 has its ASCII letters upper
// cased alone.
std::string upperCase(const std::string &text) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  const int size = static_cast<int>(text.size());
  const int units = size && unicode ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                                          text.data(), size, nullptr, 0)
                                    : 0;
  if (units <= 0) {
    std::string out = text;
    for (char &ch : out)
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return out;
  }
  std::vector<WCHAR> wide(static_cast<size_t>(units));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), units);
  for (WCHAR &unit : wide)
    if (unit < kFirstSurrogate || unit > kLastSurrogate)
      unit = static_cast<WCHAR>(towupper_l(unit, unicode));
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, out.data(), bytes, nullptr, nullptr);
  return out;
}

// A component group as compared: each component without surrounding spaces
// and upper case, trailing empty components dropped.
std::vector<std::string> normalGroup(const std::string &group) {
  std::vector<std::string> components = split(group, kComponentMark);
  for (std::string &c : components) c = upperCase(trimmed(c.c_str()));
  while (!components.empty() && components.back().empty()) components.pop_back();
  return components;
}

bool present(const CString &value) {
  for (const char *p = value; *p; ++p)
    if (*p != ' ' && *p != kComponentMark && *p != kGroupMark) return true;
  return false;
}

bool differ(const CString &a, const CString &b) { return !a.IsEmpty() && !b.IsEmpty() && a != b; }

CString orNone(const CString &value, uint32_t noneId) {
  return value.IsEmpty() ? SLloadString(noneId) : value;
}

// A whole person name as written, its components without the spaces around
// them, each group without its trailing empty components.
CString wholeName(const CString &name) {
  std::string out;
  const std::vector<std::string> groups = split(static_cast<const char *>(name), kGroupMark);
  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<std::string> components = split(groups[g], kComponentMark);
    for (std::string &c : components) c = trimmed(c.c_str());
    while (!components.empty() && components.back().empty()) components.pop_back();
    if (g) out += kGroupMark;
    for (size_t c = 0; c < components.size(); ++c) out += (c ? "^" : "") + components[c];
  }
  while (!out.empty() && out.back() == kGroupMark) out.pop_back();
  return CString(out.c_str());
}

// A "family, given" form as a reader tells it apart: upper case, without
// the spaces a component may carry around it.
std::string readAs(const CString &shown) {
  std::string text = upperCase(static_cast<const char *>(shown));
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// The two patients' names as a message shows them: "family, given", or the
// whole names where those read alike (a middle name, a prefix or another
// group is what differs).
void shownNames(const SLimageIdentity &listed, const SLimageIdentity &file, CString *listedName,
                CString *fileName) {
  *listedName = listed.shown, *fileName = file.shown;
  if (readAs(listed.shown) != readAs(file.shown) || SLsamePersonName(listed.name, file.name))
    return;
  *listedName = wholeName(listed.name), *fileName = wholeName(file.name);
}

}  // namespace

SLimageIdentity SLlistedIdentity(imageOB *image) {
  SLimageIdentity id;
  if (!image) return id;
  seriesOB *series = image->series;
  studyOB *study = series ? series->study : nullptr;
  if (patientOB *patient = study ? study->patient : nullptr) {
    namesOf(patient, &id);
    id.patientId = SLgetTextField(patient, IoNpatientID);
  }
  if (study) id.study = SLgetTextField(study, IoNstudyInstanceUID);
  if (series) id.series = SLgetTextField(series, IoNseriesInstanceUID);
  id.instance = SLgetTextField(image, IoNimageInstanceUID);
  return id;
}

SLimageIdentity SLfileIdentity(DCdata *data) {
  SLimageIdentity id;
  if (!data) return id;
  // The file's patient values go through the listing's own import, so that
  // the name is decoded and stored the same way on both sides.
  if (patientOB *patient = DBcreatePatient()) {
    OBimportPatientFields(patient, data);
    namesOf(patient, &id);
    id.patientId = SLgetTextField(patient, IoNpatientID);
    OBpatientFree(patient);
  }
  // UIDs as the listing's records store them, so that an overlong one is
  // cut alike on both sides.
  auto uid = [data](uint32_t tag) {
    DCelement *e = DCODfindElement(data, nullptr, tag, 0);
    const char *text = e ? DCODgetElementText(e) : nullptr;
    return text ? text : "";
  };
  if (studyOB *study = DBcreateStudy()) {
    OBstudyVaSet(study, IoNstudyInstanceUID, uid(DCM_StudyInstanceUID), 0);
    id.study = SLgetTextField(study, IoNstudyInstanceUID);
    OBstudyFree(study);
  }
  if (seriesOB *series = DBcreateSeries()) {
    OBseriesVaSet(series, IoNseriesInstanceUID, uid(DCM_SeriesInstanceUID), 0);
    id.series = SLgetTextField(series, IoNseriesInstanceUID);
    OBseriesFree(series);
  }
  if (imageOB *image = DBcreateImage()) {
    OBimageVaSet(image, IoNimageInstanceUID, uid(DCM_SOPInstanceUID), 0);
    id.instance = SLgetTextField(image, IoNimageInstanceUID);
    OBimageFree(image);
  }
  return id;
}

bool SLsamePersonName(const char *a, const char *b) {
  const std::vector<std::string> groupsA = split(a ? a : "", kGroupMark);
  const std::vector<std::string> groupsB = split(b ? b : "", kGroupMark);
  bool common = false;
  for (size_t g = 0; g < groupsA.size() && g < groupsB.size(); ++g) {
    const std::vector<std::string> x = normalGroup(groupsA[g]), y = normalGroup(groupsB[g]);
    if (x.empty() || y.empty()) continue;
    if (x != y) return false;
    common = true;
  }
  return common;
}

bool SLidentityIsEmpty(const SLimageIdentity &id) {
  for (const CString *v : {&id.name, &id.patientId, &id.study, &id.series, &id.instance})
    if (present(*v)) return false;
  return true;
}

SLidentityMismatch SLcompareIdentity(const SLimageIdentity &listed, const SLimageIdentity &file) {
  const bool bothNames = present(listed.name) && present(file.name);
  const bool bothIds = present(listed.patientId) && present(file.patientId);
  const bool namesAgree = bothNames && SLsamePersonName(listed.name, file.name);
  const bool idsAgree = bothIds && trimmed(listed.patientId) == trimmed(file.patientId);
  const bool listsPatient = present(listed.name) || present(listed.patientId);
  if ((bothNames && !namesAgree) || (bothIds && !idsAgree) ||
      (listsPatient && !namesAgree && !idsAgree))
    return SLidentityMismatch::Patient;
  if (differ(listed.study, file.study)) return SLidentityMismatch::Study;
  if (differ(listed.series, file.series)) return SLidentityMismatch::Series;
  if (differ(listed.instance, file.instance)) return SLidentityMismatch::Instance;
  return SLidentityMismatch::None;
}

CString SLidentityMismatchText(const char *path, SLidentityMismatch mismatch,
                               const SLimageIdentity &listed, const SLimageIdentity &file) {
  switch (mismatch) {
    case SLidentityMismatch::None:
      return CString();
    case SLidentityMismatch::Patient: {
      CString listedName, fileName;
      shownNames(listed, file, &listedName, &fileName);
      return SLformatString(
          IDS_SL_FILE_OTHER_IMAGE,
          {path, orNone(fileName, IDS_SL_NO_NAME), orNone(file.patientId, IDS_SL_NO_ID),
           orNone(listedName, IDS_SL_NO_NAME), orNone(listed.patientId, IDS_SL_NO_ID)});
    }
    case SLidentityMismatch::Study:
      return SLformatString(IDS_SL_FILE_OTHER_STUDY, {path, file.study, listed.study});
    case SLidentityMismatch::Series:
      return SLformatString(IDS_SL_FILE_OTHER_SERIES, {path, file.series, listed.series});
    case SLidentityMismatch::Instance:
      return SLformatString(IDS_SL_FILE_OTHER_INSTANCE, {path, file.instance, listed.instance});
  }
  return CString();
}
