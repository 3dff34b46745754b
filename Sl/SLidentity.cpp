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
#include "platform/win/gdi/font.h"
#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/widechar.h"

namespace {

constexpr char kGroupMark = '=';
constexpr char kComponentMark = '^';
// What a byte that is no UTF-8 decodes to, and that letter's own bytes.
constexpr char32_t kReplacement = 0xFFFD;
constexpr char kReplacementBytes[] = "\xEF\xBF\xBD";
// Around a character a message marks, with its code point.
constexpr char kMarkOpen[] = "[", kMarkClose[] = "]";
// Between the groups of a name as a message shows it.
constexpr char kGroupsApart[] = " = ";
// Halves of a letter beyond the first 65,536: no case of their own.
constexpr WCHAR kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;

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

// Each group of a whole person name as "family, given", the groups side by
// side: a group is never mixed into another's components.
CString shownGroups(const std::string &whole) {
  std::string out;
  for (const std::string &group : split(whole, kGroupMark)) {
    const std::vector<std::string> components = split(group, kComponentMark);
    const std::string family = trimmed(components[0].c_str());
    const std::string given = components.size() > 1 ? trimmed(components[1].c_str()) : "";
    const std::string one = family.empty() ? given : given.empty() ? family : family + ", " + given;
    if (one.empty()) continue;
    out += (out.empty() ? "" : kGroupsApart) + one;
  }
  return CString(out.c_str());
}

// The whole person name of a patient record and its groups' "family, given"
// forms.
void makeNames(patientOB *patient, SLimageIdentity *id) {
  char *whole = nullptr;
  if (OBpatientFullNameGet(patient, &whole, DCOD_PN_DEFAULT_FORMAT) == 0 && whole) {
    id->name = whole;
    free(whole);
  }
  id->shown = shownGroups(static_cast<const char *>(id->name));
}

// The parts of a patient's name as stored, which are all the whole name is
// made of; false when one cannot be read.
bool nameParts(patientOB *patient, std::string *parts) {
  parts->clear();
  for (int32_t field : {IoNfamilyName, IoNfirstName, IoNmiddleName, IoNprefixName, IoNsuffixName}) {
    char part[DB_PERSON_NAME_PART_SIZE] = "";
    if (OBpatientVaGet(patient, field, part, 0) != 0) return false;
    parts->append(part).push_back('\0');
  }
  return true;
}

// The names last made, by the parts they were made of: a series' files and
// its listing name the patient alike, image after image.
struct MadeNames {
  std::string parts;
  CString name, shown;
  bool set = false;
};
constexpr size_t kNamesKept = 2;

void namesOf(patientOB *patient, SLimageIdentity *id) {
  thread_local MadeNames kept[kNamesKept];
  thread_local size_t oldest = 0;
  std::string parts;
  if (!nameParts(patient, &parts)) {
    makeNames(patient, id);
    return;
  }
  for (const MadeNames &made : kept)
    if (made.set && made.parts == parts) {
      id->name = made.name;
      id->shown = made.shown;
      return;
    }
  makeNames(patient, id);
  kept[oldest] = MadeNames{std::move(parts), id->name, id->shown, true};
  oldest = (oldest + 1) % kNamesKept;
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

std::u32string codePoints(const std::string &text) {
  return gdi::DecodeUtf8(text.data(), text.size());
}

// The scripts a letter belongs to, as bits: the alphabets and syllabaries a
// name group is written in. Other letters belong to none.
enum : unsigned { kLatin = 1, kGreek = 2, kCyrillic = 4, kHan = 8, kKana = 16, kHangul = 32 };

unsigned scriptOf(char32_t letter) {
  struct Range {
    char32_t first, last;
    unsigned script;
  };
  static constexpr Range kRanges[] = {
      {U'A', U'Z', kLatin},      {U'a', U'z', kLatin},      {0xC0, 0x24F, kLatin},
      {0x1E00, 0x1EFF, kLatin},  {0xFF21, 0xFF5A, kLatin},  {0x370, 0x3FF, kGreek},
      {0x400, 0x52F, kCyrillic}, {0x3400, 0x4DBF, kHan},    {0x4E00, 0x9FFF, kHan},
      {0xF900, 0xFAFF, kHan},    {0x20000, 0x3FFFF, kHan},  {0x3040, 0x30FF, kKana},
      {0x31F0, 0x31FF, kKana},   {0xFF66, 0xFF9F, kKana},   {0x1100, 0x11FF, kHangul},
      {0x3130, 0x318F, kHangul}, {0xAC00, 0xD7AF, kHangul},
  };
  for (const Range &r : kRanges)
    if (letter >= r.first && letter <= r.last) return r.script;
  return 0;
}

unsigned scriptsOf(const std::vector<std::string> &group) {
  unsigned scripts = 0;
  for (const std::string &component : group)
    for (char32_t letter : codePoints(component)) scripts |= scriptOf(letter);
  return scripts;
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

// Characters a reader cannot see: spaces of other widths, joiners, marks of
// direction, the soft hyphen and the byte order mark.
bool unseen(char32_t c) {
  return c == 0 || c == 0xA0 || c == 0xAD || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

// Marks that sit on the letter before them: "E" and a combining acute look
// as the one letter "E" with acute does.
bool combining(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

std::string marked(char32_t c, const std::string &letter) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  std::string out = kMarkOpen;
  if (!unseen(c) && !combining(c)) out.append(letter).append(" ");
  return out.append(code).append(kMarkClose);
}

// The name with its characters marked where two names differ unseen: a
// letter of one script in place of its look-alike of another, a character
// with no ink, or a mark that merges into the letter before it.
CString markUnseen(const CString &name, const CString &other) {
  const std::string text = static_cast<const char *>(name);
  const std::u32string own = codePoints(text),
                       theirs = codePoints(static_cast<const char *>(other));
  const bool aligned = own.size() == theirs.size();
  std::string out;
  bool any = false;
  size_t at = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    // The letter's own bytes: its UTF-8 length read off its first byte; a
    // byte that decodes to no letter stands alone.
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    length = std::min(length, text.size() - at);
    std::string letter = text.substr(at, length);
    if (own[i] == kReplacement && letter != kReplacementBytes) letter.resize(1);
    at += letter.size();
    const bool lookAlike = aligned && own[i] != theirs[i] && scriptOf(own[i]) &&
                           scriptOf(theirs[i]) && scriptOf(own[i]) != scriptOf(theirs[i]);
    if (lookAlike || unseen(own[i]) || combining(own[i])) {
      out += marked(own[i], letter);
      any = true;
    } else {
      out += letter;
    }
  }
  return any ? CString(out.c_str()) : name;
}

// The whole value of an element whose text a NUL byte cuts short, each NUL
// marked; empty where none does (NULs that only pad the end cut nothing).
CString cutByNul(DCelement *element) {
  for (DCvalue *v = element ? DCODnextValue(element, nullptr) : nullptr; v;
       v = DCODnextValue(element, v)) {
    if (!v->data) continue;
    std::string bytes(v->data, v->hdr.length);
    while (!bytes.empty() && (bytes.back() == '\0' || bytes.back() == ' ')) bytes.pop_back();
    if (bytes.find('\0') == std::string::npos) continue;
    std::string out;
    for (char c : bytes) out += c ? std::string(1, c) : marked(0, std::string());
    return CString(out.c_str());
  }
  return CString();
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

SLimageIdentity SLfileIdentity(DCdata *data, patientOB *imported) {
  SLimageIdentity id;
  if (!data) return id;
  // The file's patient values go through the listing's own import, so that
  // the name is decoded and stored the same way on both sides.
  for (uint32_t tag : {DCM_PatientName, DCM_PatientID})
    if (id.cut.IsEmpty()) id.cut = cutByNul(DCODfindElement(data, nullptr, tag, 0));
  patientOB *patient = imported ? imported : DBallocPatient();
  if (patient) {
    if (!imported) OBimportPatientFields(patient, data);
    namesOf(patient, &id);
    id.patientId = SLgetTextField(patient, IoNpatientID);
    if (!imported) DBfreePatient(patient);
  }
  // UIDs as the listing's records store them, so that an overlong one is
  // cut alike on both sides. Records without keys: only a field is set.
  auto uid = [data](uint32_t tag) {
    DCelement *e = DCODfindElement(data, nullptr, tag, 0);
    const char *text = e ? DCODgetElementText(e) : nullptr;
    return text ? text : "";
  };
  // Set in records and read back: cut as the listing's records cut it.
  if (studyOB *study = SLscratchStudy()) {
    OBstudyVaSet(study, IoNstudyInstanceUID, uid(DCM_StudyInstanceUID), 0);
    id.study = SLgetTextField(study, IoNstudyInstanceUID);
  }
  if (seriesOB *series = SLscratchSeries()) {
    OBseriesVaSet(series, IoNseriesInstanceUID, uid(DCM_SeriesInstanceUID), 0);
    id.series = SLgetTextField(series, IoNseriesInstanceUID);
  }
  if (imageOB *image = SLscratchImage()) {
    OBimageVaSet(image, IoNimageInstanceUID, uid(DCM_SOPInstanceUID), 0);
    id.instance = SLgetTextField(image, IoNimageInstanceUID);
  }
  return id;
}

namespace {

bool samePersonName(const char *a, const char *b) {
  const std::vector<std::string> groupsA = split(a ? a : "", kGroupMark);
  const std::vector<std::string> groupsB = split(b ? b : "", kGroupMark);
  const size_t count = std::max(groupsA.size(), groupsB.size());
  std::vector<std::vector<std::string>> x(count), y(count);
  for (size_t g = 0; g < count; ++g) {
    if (g < groupsA.size()) x[g] = normalGroup(groupsA[g]);
    if (g < groupsB.size()) y[g] = normalGroup(groupsB[g]);
  }
  std::vector<size_t> common;
  for (size_t g = 0; g < count; ++g) {
    if (x[g].empty() || y[g].empty()) continue;
    if (x[g] != y[g]) return false;
    common.push_back(g);
  }
  if (common.empty()) return false;
  // A group one side lacks is the same person written in another script
  // ("DOE^JOHN=ドウ^ジョン"); written in a script of a compared group and
  // otherwise, it names someone else ("DOE^JOHN=SMITH^ANNA").
  for (const auto *name : {&x, &y})
    for (size_t g = 0; g < count; ++g) {
      if ((*name)[g].empty() || std::find(common.begin(), common.end(), g) != common.end())
        continue;
      for (size_t c : common)
        if ((*name)[g] != (*name)[c] && (scriptsOf((*name)[g]) & scriptsOf((*name)[c])))
          return false;
    }
  return true;
}

// The last pairs of names compared and their answers: a series' files name
// their patient alike, and each is held to its listing and to the first file.
struct NamePair {
  std::string a, b;
  bool same = false;
  bool set = false;
};
constexpr size_t kNamePairsKept = 4;

}  // namespace

bool SLsamePersonName(const char *a, const char *b) {
  thread_local NamePair kept[kNamePairsKept];
  thread_local size_t oldest = 0;
  const char *x = a ? a : "", *y = b ? b : "";
  for (const NamePair &pair : kept)
    if (pair.set && pair.a == x && pair.b == y) return pair.same;
  const bool same = samePersonName(x, y);
  kept[oldest] = NamePair{x, y, same, true};
  oldest = (oldest + 1) % kNamePairsKept;
  return same;
}

bool SLidentityIsEmpty(const SLimageIdentity &id) {
  for (const CString *v : {&id.name, &id.patientId, &id.study, &id.series, &id.instance})
    if (present(*v)) return false;
  return true;
}

SLidentityMismatch SLcompareIdentity(const SLimageIdentity &listed, const SLimageIdentity &file) {
  if (!file.cut.IsEmpty()) return SLidentityMismatch::Damaged;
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
    case SLidentityMismatch::Damaged:
      return SLformatString(IDS_SL_FILE_VALUE_CUT, {path, file.cut});
    case SLidentityMismatch::Patient: {
      CString listedName, fileName;
      shownNames(listed, file, &listedName, &fileName);
      const CString listedMarked = markUnseen(listedName, fileName);
      fileName = markUnseen(fileName, listedName);
      listedName = listedMarked;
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
