// Finders over a loaded DICOMDIR and the stored criteria of a search.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "base/BAtext.h"
#include "dicom/DCDdicomdir.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"

namespace {

// A pair with one of these codes carries a parent record to search under; other codes are taken as
// criteria or operators.
bool isLevelCode(uint32_t code) {
  return code == DCD_LEVEL_PATIENT || code == DCD_LEVEL_STUDY || code == DCD_LEVEL_SERIES ||
         code == DCD_LEVEL_IMAGE || code == DCD_LEVEL_RESULTS || code == DCD_LEVEL_INTERPRETATION;
}

// Parent levels each finder uses; any other level code is refused.
bool parentAllowed(int32_t finderLevel, int32_t parentLevel) {
  // A parent of the finder's own level is accepted too. If it is the deepest one given, runFinder
  // searches nothing and ends with a null cursor.
  switch (finderLevel) {
    case DCD_LEVEL_PATIENT: return parentLevel == DCD_LEVEL_PATIENT;
    case DCD_LEVEL_STUDY: return parentLevel == DCD_LEVEL_PATIENT || parentLevel == DCD_LEVEL_STUDY;
    case DCD_LEVEL_SERIES:
      return parentLevel == DCD_LEVEL_PATIENT || parentLevel == DCD_LEVEL_STUDY || parentLevel == DCD_LEVEL_SERIES;
    case DCD_LEVEL_IMAGE:
      return parentLevel == DCD_LEVEL_PATIENT || parentLevel == DCD_LEVEL_STUDY ||
             parentLevel == DCD_LEVEL_SERIES || parentLevel == DCD_LEVEL_IMAGE;
    case DCD_LEVEL_RESULTS:
      return parentLevel == DCD_LEVEL_PATIENT || parentLevel == DCD_LEVEL_STUDY || parentLevel == DCD_LEVEL_RESULTS;
    case DCD_LEVEL_INTERPRETATION:
      return parentLevel == DCD_LEVEL_PATIENT || parentLevel == DCD_LEVEL_STUDY ||
             parentLevel == DCD_LEVEL_RESULTS || parentLevel == DCD_LEVEL_INTERPRETATION;
    default: return false;
  }
}

// Series and results both hang below a study, so the way up from an image and from an
// interpretation differs although both are four levels down.
int32_t directParentLevel(int32_t level) {
  switch (level) {
    case DCD_LEVEL_STUDY: return DCD_LEVEL_PATIENT;
    case DCD_LEVEL_SERIES:
    case DCD_LEVEL_RESULTS: return DCD_LEVEL_STUDY;
    case DCD_LEVEL_IMAGE: return DCD_LEVEL_SERIES;
    case DCD_LEVEL_INTERPRETATION: return DCD_LEVEL_RESULTS;
    default: return DCD_LEVEL_ROOT;
  }
}

bool isLower(int32_t finderLevel, int32_t criterionLevel) {
  // For a study finder (index 2) an image criterion (index 4) is lower. A tag of no record level
  // has index 0 or -1 here and so is never lower, which makes accept pass over it.
  const int32_t f = DCDlevelIndex(finderLevel), c = DCDlevelIndex(criterionLevel);
  if (f < 0 || c <= f) return false;
  // Results and interpretations are not below series and images.
  if (finderLevel == DCD_LEVEL_SERIES) return criterionLevel == DCD_LEVEL_IMAGE;
  if (finderLevel == DCD_LEVEL_RESULTS) return criterionLevel == DCD_LEVEL_INTERPRETATION;
  return true;
}

bool wildcardText(const char *candidate, const char *pattern) {
  // A record without the value is matched as empty text, so the pattern decides whether it passes.
  return BAwildcardMatch(candidate ? candidate : "", pattern, 0) != 0;
}

// Evaluates one candidate against the criteria from pairs[first].
bool accept(DCDdicomdir *dd, int32_t level, DCDrecord *candidate, const DCDpair *pairs, int32_t first,
            int32_t count) {
  // One sub-query carries the whole stored list, so it is run once per candidate however many
  // lower-level criteria follow.
  bool ranSubQuery = false;
  bool ok = true;
  for (int32_t j = first; j < count && ok; ++j) {
    const uint32_t code = pairs[j].code;
    if (isLevelCode(code)) continue;
    const int32_t cl = DCDlevelOfTag(code);
    if (cl == level) {
      ok = dd->MatchCriterion(candidate, code, pairs[j].value);
    } else if (cl == DCD_LEVEL_OPERATOR) {
      // The operator stays in the directory object until another replaces it or an accept call
      // ends, nested ones included. It must therefore stand right before the date criterion it
      // belongs to.
      dd->operatorEntry.code = int32_t(code);
    } else if (isLower(level, cl)) {
      if (level == DCD_LEVEL_RESULTS) {
        // One interpretation query per such criterion, with that criterion only.
        DCDrecord *c = nullptr;
        // The candidate goes first as the parent, because runFinder reads parents from the leading
        // pairs.
        DCDpair sub[2] = {{DCD_LEVEL_RESULTS, DCDvalue::Record(candidate)}, pairs[j]};
        DCDfindInterpretation(dd, &c, sub, 2);
        // Only the existence of a match counts, so the reference the finder gave is released at
        // once.
        ok = c != nullptr;
        DCDreleaseCursor(&c);
        continue;
      }
      if (ranSubQuery) continue;
      ranSubQuery = true;
      DCDfinder finder = nullptr;
      // The sub-query goes one level down. A study has two branches below it, and the level of the
      // criterion picks between results and series.
      if (level == DCD_LEVEL_PATIENT) finder = DCDfindStudy;
      else if (level == DCD_LEVEL_STUDY)
        finder = (cl == DCD_LEVEL_RESULTS || cl == DCD_LEVEL_INTERPRETATION) ? DCDfindResults : DCDfindSeries;
      else if (level == DCD_LEVEL_SERIES) finder = DCDfindImage;
      // The sub-query takes its criteria from the stored list, not from pairs. With nothing stored
      // the lower criterion cannot be tested and the candidate is refused.
      if (!finder || dd->GetCriteriaCount() == 0) {
        ok = false;
        continue;
      }
      DCDrecord *c = nullptr;
      // Stored criteria of higher levels go along but have no effect below, since accept tests its
      // own level and lower ones.
      dd->RunQueryUnder(finder, level, candidate, &c);
      ok = c != nullptr;
      DCDreleaseCursor(&c);
    }
  }
  // Reached after a failed criterion as well, so the next candidate does not start with a leftover
  // operator.
  dd->operatorEntry.code = DCD_OP_NONE;
  return ok;
}

// Moves *cursor to the next match: a null cursor starts the search, another one resumes behind its
// record. The end of the search is DCOD_OK with a null cursor. On an error the cursor and its
// reference stay as they were.
int32_t runFinder(int32_t level, DCDdicomdir *dd, DCDrecord **cursor, const DCDpair *pairs, int32_t count) {
  if (!cursor) return DCOD_BADARG;
  if (!dd || (!pairs && count > 0)) return DCOD_BADLIST;
  DCDrecord *parent = nullptr;
  int32_t first = 0;
  // Parents must lead the list; a level code after the first criterion is skipped by accept.
  for (; first < count && isLevelCode(pairs[first].code); ++first) {
    const int32_t pl = int32_t(pairs[first].code);
    if (!parentAllowed(level, pl) || pairs[first].value.kind != DCD_VALUE_RECORD || !pairs[first].value.record)
      return DCOD_BADARG;
    DCDrecord *r = pairs[first].value.record;
    // The deepest parent given bounds the search: with a patient (index 1) and a study (index 2)
    // it is the study. Between equals the first one stays.
    if (!parent || DCDlevelIndex(r->GetLevel()) > DCDlevelIndex(parent->GetLevel())) parent = r;
  }
  DCDrecord *old = *cursor;
  DCDrecord *found = nullptr;
  if (!parent || parent->GetLevel() != level) {
    const bool direct = parent && parent->GetLevel() == directParentLevel(level);
    DCDrecord *start = parent ? parent : dd;
    // When the wanted records are direct children of the start, walking the siblings is enough and
    // no subtree is entered.
    const bool children = direct || (!parent && level == DCD_LEVEL_PATIENT);
    // Levels between start and target: images below a patient give 4 - 1 = 3, which limits how
    // deep FindFirst goes.
    const int32_t depth = DCDlevelIndex(level) - DCDlevelIndex(start->GetLevel());
    DCDrecord *candidate;
    if (children) candidate = old ? old->GetNextOfLevel(level) : start->GetFirstChildOfLevel(level);
    else if (old) candidate = old->FindNext(level, start);
    else candidate = depth > 0 ? start->FindFirst(level, depth) : nullptr;
    while (candidate) {
      if (accept(dd, level, candidate, pairs, first, count)) {
        found = candidate;
        break;
      }
      candidate = children ? candidate->GetNextOfLevel(level) : candidate->FindNext(level, start);
    }
  }
  // The caller's reference moves from the old cursor to the new one.
  if (found) found->AddReference();
  *cursor = found;
  // Released last, because the search above starts from the old record's links and the release may
  // free it.
  if (old) old->Release();
  return DCOD_OK;
}

}  // namespace

int32_t DCDfindPatient(DCDdicomdir *dd, DCDrecord **cursor, const DCDpair *pairs, int32_t count) {
  return runFinder(DCD_LEVEL_PATIENT, dd, cursor, pairs, count);
}
int32_t DCDfindStudy(DCDdicomdir *dd, DCDrecord **cursor, const DCDpair *pairs, int32_t count) {
  return runFinder(DCD_LEVEL_STUDY, dd, cursor, pairs, count);
}
int32_t DCDfindSeries(DCDdicomdir *dd, DCDrecord **cursor, const DCDpair *pairs, int32_t count) {
  return runFinder(DCD_LEVEL_SERIES, dd, cursor, pairs, count);
}
int32_t DCDfindImage(DCDdicomdir *dd, DCDrecord **cursor, const DCDpair *pairs, int32_t count) {
  return runFinder(DCD_LEVEL_IMAGE, dd, cursor, pairs, count);
}
int32_t DCDfindResults(DCDdicomdir *dd, DCDrecord **cursor, const DCDpair *pairs, int32_t count) {
  return runFinder(DCD_LEVEL_RESULTS, dd, cursor, pairs, count);
}
int32_t DCDfindInterpretation(DCDdicomdir *dd, DCDrecord **cursor, const DCDpair *pairs, int32_t count) {
  return runFinder(DCD_LEVEL_INTERPRETATION, dd, cursor, pairs, count);
}

// Needed when a search is given up before its end; a finder that runs out of matches has already
// released the cursor. Clearing the pointer makes a second call do nothing.
void DCDreleaseCursor(DCDrecord **cursor) {
  if (cursor && *cursor) {
    (*cursor)->Release();
    *cursor = nullptr;
  }
}

// ---- stored criteria -------------------------------------------------------------

int32_t DCDdicomdir::AddCriterion(uint32_t tag, const char *text) {
  if (criteriaCount >= DCD_MAX_CRITERIA) return DCOD_BADARG;
  if (!text) text = "";
  // These dates take two slots, an operator and then the date, so they are refused when one slot
  // is left.
  const bool dated = tag == DCM_StudyDate || tag == DCM_ContentDate;
  if (dated) {
    if (criteriaCount + 2 > DCD_MAX_CRITERIA) return DCOD_BADARG;
    // "-20240131" becomes BEFORE with "20240131"; "+20240131" and plain "20240131" both become
    // AFTER. Both comparisons include the day itself.
    const int32_t op = text[0] == '-' ? DCD_OP_BEFORE : DCD_OP_AFTER;
    if (text[0] == '-' || text[0] == '+') ++text;
    // Copied before a slot is taken, so running out of memory leaves the list unchanged.
    char *copy = strdup(text);
    if (!copy) return DCOD_NOMEM;
    DCDcriterion &o = criteria[criteriaCount++];
    o.code = uint32_t(op);
    o.isOperator = true;
    o.value = DCDvalue();
    DCDcriterion &c = criteria[criteriaCount++];
    c.code = tag;
    c.isOperator = false;
    c.value = DCDvalue::Text(copy);
    return DCOD_OK;
  }
  char *copy = strdup(text);
  if (!copy) return DCOD_NOMEM;
  DCDcriterion &c = criteria[criteriaCount++];
  c.code = tag;
  c.isOperator = false;
  c.value = DCDvalue::Text(copy);
  return DCOD_OK;
}

void DCDdicomdir::ClearCriteria() {
  // The list owns the strdup copies of its texts; operator entries hold none.
  for (int32_t i = 0; i < criteriaCount && i < DCD_MAX_CRITERIA; ++i) {
    if (!criteria[i].isOperator) free(const_cast<char *>(criteria[i].value.text));
    criteria[i] = DCDcriterion();
  }
  criteriaCount = 0;
}

int32_t DCDdicomdir::RunQuery(DCDfinder finder, DCDrecord **cursor) {
  return RunQueryUnder(finder, 0, nullptr, cursor);
}

int32_t DCDdicomdir::RunQueryUnder(DCDfinder finder, int32_t parentLevel, DCDrecord *parent, DCDrecord **cursor) {
  if (!finder || criteriaCount <= 0 || criteriaCount > DCD_MAX_CRITERIA) return DCOD_BADARG;
  // One slot more than the criteria, for the parent that has to come first.
  DCDpair pairs[DCD_MAX_CRITERIA + 1];
  int32_t n = 0;
  if (parent) pairs[n++] = {uint32_t(parentLevel), DCDvalue::Record(parent)};
  for (int32_t i = 0; i < criteriaCount; ++i) pairs[n++] = {criteria[i].code, criteria[i].value};
  return finder(this, cursor, pairs, n);
}

int32_t DCDdicomdir::FindPatientByCriteria(DCDrecord **cursor) { return RunQuery(DCDfindPatient, cursor); }

int32_t DCDdicomdir::FindStudyByCriteria(DCDrecord *patient, DCDrecord **cursor) {
  if (patient) return RunQueryUnder(DCDfindStudy, DCD_LEVEL_PATIENT, patient, cursor);
  return RunQuery(DCDfindStudy, cursor);
}

bool DCDdicomdir::MatchCriterion(DCDrecord *candidate, uint32_t tag, const DCDvalue &value) {
  // The candidate's own key table decides how the value is compared; a tag outside that table does
  // not match.
  if (!candidate) return false;
  const char *criterion = value.kind == DCD_VALUE_TEXT ? value.text : nullptr;
  switch (candidate->GetKeyType(tag)) {
    case DCD_KEY_INT: {
      // A record without the number yields 0 here, so the criterion "0" matches it too.
      const int32_t have = candidate->GetInt(tag);
      if (value.kind == DCD_VALUE_INT) return have == value.integer;
      if (value.kind != DCD_VALUE_TEXT) return false;
      // A typed-in number: compared as a number; no number means "any".
      if (!criterion || !*criterion || strcmp(criterion, "*") == 0 || strcmp(criterion, "?") == 0) return true;
      char *end = nullptr;
      long n = strtol(criterion, &end, 10);
      while (end && *end == ' ') ++end;
      // Blanks around the number are accepted, so " 12 " is 12, while "12a" matches nothing.
      if (end == criterion || (end && *end)) return false;
      return n == long(have);
    }
    case DCD_KEY_TEXT:
    case DCD_KEY_TIME: {
      if (value.kind == DCD_VALUE_INT) {
        const std::string n = std::to_string(value.integer);
        return wildcardText(candidate->GetText(tag), n.c_str());
      }
      return wildcardText(candidate->GetText(tag), criterion);
    }
    case DCD_KEY_DATE: {
      // An empty date accepts records without a date as well; a given one refuses them.
      if (!criterion || !*criterion) return true;
      const char *have = candidate->GetText(tag);
      if (!have) return false;
      // Dates are written YYYYMMDD, so text order is calendar order: "20240131" sorts before
      // "20240201".
      if (operatorEntry.code == DCD_OP_AFTER) return strcmp(have, criterion) >= 0;
      if (operatorEntry.code == DCD_OP_BEFORE) return strcmp(have, criterion) <= 0;
      return wildcardText(have, criterion);
    }
    default:
      return false;
  }
}
