// Record utilities of the study list.
#include "Sl/SLrecords.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcache.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBkeys.h"
#include "Sl/SLfields.h"
#include "objects/OBdate.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "objects/OBlink.h"
#include "objects/OBlut.h"
#include "objects/OBshared.h"
#include "objects/OBtree.h"

namespace {

// Link kinds used directly, beside the table.
constexpr int kLinkPatientStudy = 2;
// Kinds up to 30 are positions in kLinkTable: 3 is its fourth pair, {9, 5}. Kinds 35 and 40 lie
// beyond the table, so SLgetLinkKind never returns them and they are used only by name.
constexpr int kLinkStudySeries = 3;
constexpr int kLinkEquipmentSeries = 4;
constexpr int kLinkSeriesImage = 5;
constexpr int kLinkImageOverlay = 11;
constexpr int kLinkImageVoiLut = 12;
constexpr int kLinkImageModalityLut = 13;
constexpr int kLinkImportInfoImage = 14;
constexpr int kLinkImportInfoPresentationState = 40;
constexpr int kLinkAcqProtocolSeries = 21;
constexpr int kLinkLutImage = 23;
constexpr int kLinkStudyText = 24;
constexpr int kLinkFrameOfRefSeries = 35;

// Two objectType numbers, compared as they are by SLgetLinkKind. Since a pair's position is its
// link kind, a pair inserted in the middle would shift the kinds of those behind it; the pair with
// parent -1 ends the search.
struct LinkPair {
  int32_t parent, child;
};

// Index = link kind handed to OBcreateLink.
constexpr LinkPair kLinkTable[] = {
    {8, 53},  {53, 9},  {8, 9},   {9, 5},   {39, 5},  {5, 48},  {5, 37},  {5, 50},
    {5, 54},  {5, 49},  {48, 37}, {48, 50}, {48, 54}, {48, 49}, {69, 48}, {69, 50},
    {69, 37}, {69, 54}, {69, 49}, {5, 52},  {69, 52}, {16, 5},  {25, 5},  {2, 48},
    {9, 7},   {9, 6},   {5, 32},  {9, 32},  {9, 50},  {9, 37},  {5, 90},  {-1, -1},
};

// Switches of the record order.
bool gStudyNewestFirst = true;
// Only the value 1 turns the series order round. SLcompareRecords reads both switches at each
// comparison, so they must not change while a sort is running.
int gSeriesOrderInverse = 0;

// Runs the getter of the record's kind for one field into dst.
int getField(DBobject *r, int32_t id, void *dst) {
  switch (r->objectType) {
    case DB_Patient:
      return OBpatientVaGet(static_cast<patientOB *>(r), id, dst, 0);
    case DB_Study:
      return OBstudyVaGet(static_cast<studyOB *>(r), id, dst, 0);
    case DB_Series:
      return OBseriesVaGet(static_cast<seriesOB *>(r), id, dst, 0);
    case DB_Image:
      return OBimageVaGet(static_cast<imageOB *>(r), id, dst, 0);
    case DB_Text:
    case DB_Sound:
      return OBtextVaGet(static_cast<textOB *>(r), id, dst, 0);
    case DB_KeyImageNote:
      return OBkeyImageNoteVaGet(static_cast<keyImageNoteOB *>(r), id, dst, 0);
  }
  // Kinds without a getter here, such as a presentation state. Callers turn a result other than 0
  // into an empty text or the number 0.
  return -1;
}

// Takes a list apart into an array, members' list pointers cleared.
bool takeApart(DBobject *list, std::vector<DBobject *> &out) {
  try {
    for (DBobject *r = list; r; r = r->next) out.push_back(r);
  } catch (...) {
    return false;
  }
  // The links are cleared only after the whole list is in out. If the array can't grow, the list
  // is still intact and the caller can leave it as it was.
  for (DBobject *r : out) r->next = r->previous = nullptr;
  return true;
}

// Sets the plain parent pointer and nothing more: no link is made and no reference counted. The
// casts are unchecked, so parent must be of the kind that fits the child, or null to clear it.
// Kinds not named here are left alone, texts among them.
void setParent(DBobject *child, DBobject *parent) {
  switch (child->objectType) {
    case DB_Study:
      static_cast<studyOB *>(child)->patient = static_cast<patientOB *>(parent);
      break;
    case DB_Series:
      static_cast<seriesOB *>(child)->study = static_cast<studyOB *>(parent);
      break;
    case DB_Image:
      static_cast<imageOB *>(child)->series = static_cast<seriesOB *>(parent);
      break;
    case DB_PresentationState:
      static_cast<presentationStateOB *>(child)->series = static_cast<seriesOB *>(parent);
      break;
  }
}

// Child list of a study, series or patient for its one merge kind.
DBobject **mergeList(DBobject *parent) {
  switch (parent->objectType) {
    case DB_Patient:
      return reinterpret_cast<DBobject **>(&static_cast<patientOB *>(parent)->studies);
    case DB_Study:
      return reinterpret_cast<DBobject **>(&static_cast<studyOB *>(parent)->series);
    case DB_Series:
      return reinterpret_cast<DBobject **>(&static_cast<seriesOB *>(parent)->images);
  }
  // Images and the remaining kinds have no merge list, which ends the recursion of mergeInto at
  // the image level.
  return nullptr;
}

// Merges a detached list into parent's child list (see the header).
void mergeInto(DBobject *parent, DBobject *list) {
  DBobject **head = mergeList(parent);
  if (!head || !list) return;
  std::vector<DBobject *> members;
  if (!takeApart(list, members)) return;  // left as it was (its links intact)
  // Done before the members are compared, so that a duplicate released below no longer points at
  // the record its list came from.
  for (DBobject *m : members) setParent(m, parent);
  for (DBobject *m : members) {
    // Suppose parent holds studies A and B and the list brings B and C. The new B hands its series
    // to the held B and is released, and C is appended. A member without a cache key equals
    // nothing and is appended too.
    DBobject *equal = SLfindEqualRecord(*head, m);
    if (equal && equal != m) {
      DBobject **own = mergeList(m);
      if (own && *own) {
        // The children come off the duplicate before it is released, so that its release can't
        // take them along. They are then merged one level down, under the record that stays.
        DBobject *children = *own;
        *own = nullptr;
        mergeInto(equal, children);
      }
      OBobjectFree(m);
    } else if (!equal) {
      OBappendChild(parent, m);
    }
  }
}

// Hands a whole list (or its replacement) over: the cached record takes it
// when it has none, else the given one is released.
template <typename T>
void carryList(T *&cachedSlot, T *given, DBobject *cached, int linkKind) {
  // Unlike mergeInto this compares no members: the given list is taken whole or released whole. A
  // linkKind of -1 takes the list over without making links.
  if (!given) return;
  if (!cachedSlot) {
    cachedSlot = given;
    if (linkKind >= 0)
      for (DBobject *r = given; r; r = r->next) OBcreateLink(linkKind, cached, r);
  } else {
    for (DBobject *r = given; r;) {
      // Read before the release, after which r may be gone.
      DBobject *next = r->next;
      r->next = r->previous = nullptr;
      OBobjectFree(r);
      r = next;
    }
  }
}

// A single part: the cached record takes it when it has none.
template <typename T>
void carryPart(T *&cachedSlot, T *given, DBobject *cached, int linkKind, bool partIsParent) {
  if (!given) return;
  if (!cachedSlot) {
    // With partIsParent the part stands on the parent side of the link, as equipment does over its
    // series. Without it the part is only stored and no link is made.
    if (partIsParent) OBcreateLink(linkKind, given, cached);
    cachedSlot = given;
  } else {
    OBobjectFree(given);
  }
}

// The record a listed record was fetched under: a study's patient, a
// series' study, an image's series, a text's study; null for the rest.
DBobject *listedUnder(const DBobject *r) {
  switch (r->objectType) {
    case DB_Study:
      return static_cast<const studyOB *>(r)->patient;
    case DB_Series:
      return static_cast<const seriesOB *>(r)->study;
    case DB_Image:
      return static_cast<const imageOB *>(r)->series;
    case DB_Text:
    case DB_Sound: {
      // A text's parent is an untyped record pointer, so its kind is checked here. Under something
      // other than a study the text counts as fetched alone.
      DBobject *parent = static_cast<const textOB *>(r)->parent;
      return parent && parent->objectType == DB_Study ? parent : nullptr;
    }
  }
  return nullptr;
}

// Texts and sounds need their own branch because setParent passes them over; the other kinds go
// through it.
void setListedUnder(DBobject *r, DBobject *parent) {
  if (r->objectType == DB_Text || r->objectType == DB_Sound)
    static_cast<textOB *>(r)->parent = parent;
  else
    setParent(r, parent);
}

// False when both records were fetched under parents that are different
// places of the tree: a medium at odds with itself lists one study UID under
// two patients, or one series UID under two studies. Such records stay apart,
// each under its own parent, so that no node shows another patient's
// children and no record points at a parent that another node frees.
bool underSameParent(const DBobject *cached, const DBobject *given) {
  // Climbs both chains in step until they meet, one ends or the keys differ. Take one series
  // cached under study X of patient P and given under study X of patient Q: the study keys agree,
  // the climb goes on, the patient keys differ, and the answer is false.
  DBobject *a = listedUnder(cached);
  DBobject *b = listedUnder(given);
  while (a != b) {
    if (!a || !b) return true;  // a record fetched alone may join any
    if (a->objectType != b->objectType || !SLhaveSameKey(a, b)) return false;
    a = listedUnder(a);
    b = listedUnder(b);
  }
  return true;
}

// Caches record; extra is what was detached from it. Returns the record to
// use, or null after releasing the given one. reattach puts the parts back.
// A record whose cached equal stands under another parent is used as it is,
// outside the cache.
template <typename T, typename Reattach, typename Handover>
T *cacheWith(T *record, Reattach reattach, Handover handover) {
  if (!record) return nullptr;
  // Our own reference keeps the record whole while the cache decides; the
  // type's release then frees what it still owns.
  DBaddReference(record);
  // Three outcomes follow: null when the cache could not take the record, the record itself when
  // it was new, or an equal record cached earlier. In the last two cases one of the record's two
  // references has passed to the cache call, which is why the branches release different counts.
  DBobject *got = DBcacheObject(record);
  if (!got) {
    // The parts go back first, so that the releases below free them together with the record
    // instead of leaving them without an owner.
    reattach();
    // Released twice: once for the reference added above and once for the caller's own, since
    // nothing is handed back.
    OBobjectFree(record);
    OBobjectFree(record);
    return nullptr;
  }
  if (got == record) {
    reattach();
    OBobjectFree(record);  // back to the caller's one reference
    return record;
  }
  if (!underSameParent(got, record)) {
    DBfreeObject(got);  // the reference the cache gave; our own one stays the caller's
    reattach();
    return record;
  }
  // The cached record now stands under the parent it was fetched under: the
  // parent it had may be a record kept outside the cache that goes with
  // its node.
  if (DBobject *parent = listedUnder(record)) setListedUnder(got, parent);
  T *cached = static_cast<T *>(got);
  handover(cached);
  // Comes after handover, because until then the detached children may still point at the given
  // record as their parent. From here on the caller must use the returned record only.
  OBobjectFree(record);
  return cached;
}

// Looks for the very same record by address; SLfindEqualRecord is the search by cache key.
bool inList(DBobject *head, const DBobject *r) {
  for (DBobject *m = head; m; m = m->next)
    if (m == r) return true;
  return false;
}

int compareTextNoCase(const CString &a, const CString &b) {
  int c = strcasecmp(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Brings a comparison down to -1, 0 or 1, so that callers can negate it for a newest-first order
// without overflow.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The date decides, and the time only counts between equal dates. Times are compared as text, so
// 0930 comes before 1015, and an empty time comes before a filled one.
int compareDateTime(DBobject *a, DBobject *b, int32_t dateId, int32_t timeId) {
  int c = sign(DBcompareDates(SLgetTextField(a, dateId), SLgetTextField(b, dateId)));
  if (c) return c;
  return compareTextNoCase(SLgetTextField(a, timeId), SLgetTextField(b, timeId));
}

// One component of a dotted number: digits (leading zeros ignored) or not.
struct Component {
  // Points into the text being compared; nothing is copied, so the text must outlive the
  // component.
  const char *begin = nullptr;
  size_t length = 0;
  bool number = false;
  // Tells an empty component from none at all: "1.2." has a third component of length 0, while
  // "1.2" has no third one.
  bool present = false;
};

// Takes one component off p and moves p behind the dot, or to null after the last one. From "1.02"
// the first call gives "1" and the second "2", with p then null.
Component nextComponent(const char *&p) {
  Component c;
  if (!p) return c;
  const char *end = std::strchr(p, '.');
  size_t n = end ? (size_t)(end - p) : std::strlen(p);
  c.present = true;
  c.begin = p;
  c.length = n;
  c.number = n > 0;
  for (size_t i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') c.number = false;
  // Leading zeros are skipped but one digit is kept, so "000" becomes "0". Without leading zeros a
  // longer number is a larger one, which SLcompareDottedNumbers relies on.
  if (c.number)
    while (c.length > 1 && *c.begin == '0') ++c.begin, --c.length;
  p = end ? end + 1 : nullptr;
  return c;
}

}  // namespace

// --- fields ------------------------------------------------------------------

const char *SLreadTextField(DBobject *record, int32_t fieldId, char *buffer) {
  // A text comes ended; a field of another kind writes a number or a
  // pointer, at most this many bytes, read as the text it spells.
  constexpr size_t kWidestValue = 16;
  // buffer must have room for SL_FIELD_BUFFER bytes, as the last of them is written below.
  // Clearing the front makes the few bytes of a number end in a zero when they are read as text.
  std::memset(buffer, 0, kWidestValue);
  if (!record || getField(record, fieldId, buffer) != 0) buffer[0] = 0;
  buffer[SL_FIELD_BUFFER - 1] = 0;
  return buffer;
}

CString SLgetTextField(DBobject *record, int32_t fieldId) {
  char buffer[SL_FIELD_BUFFER];
  return CString(SLreadTextField(record, fieldId, buffer));
}

int32_t SLgetIntField(DBobject *record, int32_t fieldId) {
  // The getter writes straight into this variable, so fieldId must name a number of 32 bits; a
  // text field would write past it.
  int32_t value = 0;
  if (!record || getField(record, fieldId, &value) != 0) return 0;
  return value;
}

const char *SLgetImportInfoPath(const importInfoOB *info) {
  // The text belongs to info and is valid only until setInfoPath replaces the path or the record
  // goes. It is empty, never null, when there is none.
  return info && info->buffer ? static_cast<const char *>(info->buffer) : "";
}

// --- lists -------------------------------------------------------------------

int SLfreeRecordList(DBobject **head) {
  if (!head) return 0;
  // The caller's head is cleared before the first release, so nothing reached through it can be a
  // record already let go.
  DBobject *r = *head;
  *head = nullptr;
  while (r) {
    DBobject *next = r->next;
    // A record that others still hold outlives this list; with its links cleared it doesn't point
    // at neighbours that are gone.
    r->next = r->previous = nullptr;
    OBobjectFree(r);
    r = next;
  }
  return 0;
}

int SLmakeRecordList(DBobject **head, DBobject *const *array, int count) {
  // The old value of *head is overwritten and not released, so a list still owned there must be
  // saved or freed beforehand.
  if (!head) return 0;
  *head = nullptr;
  DBobject *last = nullptr;
  for (int i = 0; array && i < count; ++i) {
    DBobject *r = array[i];
    // Null entries leave no gap: an array of A, null, B gives a list in which A and B are
    // neighbours. The links the records had before are overwritten.
    if (!r) continue;
    r->previous = last;
    r->next = nullptr;
    if (last)
      last->next = r;
    else
      *head = r;
    last = r;
  }
  return 0;
}

bool SLhaveSameKey(const DBobject *a, const DBobject *b) {
  char *ka = DBgetObjectCacheKey(a);
  char *kb = DBgetObjectCacheKey(b);
  // Two records that both lack a key are not the same. The key texts are made for this call and
  // freed here.
  const bool same = ka && kb && std::strcmp(ka, kb) == 0;
  std::free(ka);
  std::free(kb);
  return same;
}

DBobject *SLfindEqualRecord(DBobject *list, const DBobject *record) {
  char *key = DBgetObjectCacheKey(record);
  if (!key) return nullptr;
  DBobject *found = nullptr;
  // Gives the first match in list order. A key is built for each member passed, so the search
  // costs one key per record, and merging long lists multiplies that.
  for (DBobject *r = list; r && !found; r = r->next) {
    char *other = DBgetObjectCacheKey(r);
    if (other && std::strcmp(other, key) == 0) found = r;
    std::free(other);
  }
  std::free(key);
  return found;
}

DBobject **SLgetChildListHead(DBobject *record, int32_t childType) {
  if (!record) return nullptr;
  // Returns the address of the slot inside the record, so the caller can replace the list through
  // it. childType only matters for a study, which has three lists; a series always gives its
  // images and a patient its studies.
  switch (record->objectType) {
    case DB_Series:
      return reinterpret_cast<DBobject **>(&static_cast<seriesOB *>(record)->images);
    case DB_Patient:
      return reinterpret_cast<DBobject **>(&static_cast<patientOB *>(record)->studies);
    case DB_Study: {
      studyOB *s = static_cast<studyOB *>(record);
      if (childType == DB_Series) return reinterpret_cast<DBobject **>(&s->series);
      if (childType == DB_Sound) return reinterpret_cast<DBobject **>(&s->sounds);
      if (childType == DB_Text) return reinterpret_cast<DBobject **>(&s->texts);
      return nullptr;
    }
  }
  return nullptr;
}

// Parent and child are not interchangeable: (9, 5) gives 3, while (5, 9) is not in the table and
// gives -1.
int SLgetLinkKind(int32_t parentType, int32_t childType) {
  for (int i = 0; kLinkTable[i].parent != -1; ++i)
    if (kLinkTable[i].parent == parentType && kLinkTable[i].child == childType) return i;
  return -1;
}

// --- links -------------------------------------------------------------------

int SLlinkRecords(DBobject *parent, DBobject *child) {
  if (!parent || !child) return -1;
  // The table has no pair with a text as parent, so this case is handled before the lookup. The
  // private data is joined by copying the text's system id, creation date and number into its
  // parent reference; no link is created.
  if (parent->objectType == DB_Text && child->objectType == DB_PrivateData) {
    privateDataOB *p = static_cast<privateDataOB *>(child);
    p->parentObjectType = DB_Text;
    std::memcpy(p->parentRef.systemId, parent->systemId, sizeof p->parentRef.systemId);
    std::memcpy(p->parentRef.creationDate, parent->creationDate, sizeof p->parentRef.creationDate);
    p->parentRef.number = parent->number;
    return 0;
  }
  int kind = SLgetLinkKind(parent->objectType, child->objectType);
  if (kind < 0) return -1;
  return OBcreateLink(kind, parent, child);
}

int SLlinkImageChildren(imageOB *image) {
  if (!image) return 0;
  // The import info is the parent side of its link, whereas overlays and both kinds of lookup
  // table are children of the image. The results of the links are not reported; the function
  // returns 0 in either case.
  if (image->importInfo) OBcreateLink(kLinkImportInfoImage, image->importInfo, image);
  for (DBobject *r = image->overlays; r; r = r->next) OBcreateLink(kLinkImageOverlay, image, r);
  for (DBobject *r = image->modalityLut; r; r = r->next)
    OBcreateLink(kLinkImageModalityLut, image, r);
  for (DBobject *r = image->voiLuts; r; r = r->next) OBcreateLink(kLinkImageVoiLut, image, r);
  return 0;
}

int SLlinkSeriesChildren(seriesOB *series) {
  if (!series) return 0;
  // Equipment and acquisition protocol are the parent side here, although the series holds the
  // pointers to them.
  if (series->equipment) OBcreateLink(kLinkEquipmentSeries, series->equipment, series);
  if (series->acqProtocol) OBcreateLink(kLinkAcqProtocolSeries, series->acqProtocol, series);
  return 0;
}

int SLlinkStudyToPatient(studyOB *study) {
  if (study && study->patient) OBcreateLink(kLinkPatientStudy, study->patient, study);
  return 0;
}

int SLlinkTextChain(textOB *text) {
  // Only a text that hangs directly under a study is linked; under another kind of parent nothing
  // happens and the result is still 0.
  if (!text || !text->parent || text->parent->objectType != DB_Study) return 0;
  studyOB *study = static_cast<studyOB *>(text->parent);
  OBcreateLink(kLinkStudyText, study, text);
  return SLlinkStudyToPatient(study);
}

int SLlinkSeriesChain(seriesOB *series) {
  if (!series || !series->study) return 0;
  OBcreateLink(kLinkStudySeries, series->study, series);
  return SLlinkStudyToPatient(series->study);
}

// Links upwards one level at a time: image to series, series to study, study to patient. The chain
// ends without an error at the first missing parent, so an image whose series has no study gets
// just its own link.
int SLlinkImageChain(imageOB *image) {
  if (!image || !image->series) return 0;
  OBcreateLink(kLinkSeriesImage, image->series, image);
  return SLlinkSeriesChain(image->series);
}

patientOB *SLsetImageChildLists(imageOB *image) {
  // An incomplete chain is refused before a pointer is changed.
  if (!image || !image->series || !image->series->study || !image->series->study->patient)
    return nullptr;
  seriesOB *series = image->series;
  studyOB *study = series->study;
  patientOB *patient = study->patient;
  // Leaves a tree with exactly one record on each level, the path from the patient down to this
  // image. Siblings are unlinked and the former child lists overwritten, not released, so whatever
  // they held must be owned elsewhere.
  image->next = image->previous = nullptr;
  series->next = series->previous = nullptr;
  study->next = study->previous = nullptr;
  patient->studies = study;
  study->series = series;
  series->images = image;
  return patient;
}

// --- caching -----------------------------------------------------------------

patientOB *SLcachePatient(patientOB *patient) {
  if (!patient) return nullptr;
  // Taken off before caching, so that dropping the given patient in favour of a cached one can't
  // free its studies. cacheWith then either puts them back or hands them to the cached patient.
  studyOB *studies = patient->studies;
  patient->studies = nullptr;
  return cacheWith(
      patient, [&] { patient->studies = studies; },
      [&](patientOB *cached) {
        // With no studies of its own the cached patient takes the list as it is, and only the
        // parent pointers need changing. Otherwise the studies are merged one by one by their
        // keys.
        if (!cached->studies) {
          cached->studies = studies;
          for (DBobject *s = studies; s; s = s->next) setParent(s, cached);
        } else {
          mergeInto(cached, studies);
        }
      });
}

studyOB *SLcacheStudy(studyOB *study) {
  if (!study) return nullptr;
  // Only the series are detached and carried over; sounds and texts stay on the given study.
  seriesOB *series = study->series;
  study->series = nullptr;
  return cacheWith(
      study, [&] { study->series = series; },
      [&](studyOB *cached) {
        if (!cached->series) {
          cached->series = series;
          for (DBobject *s = series; s; s = s->next) setParent(s, cached);
        } else {
          mergeInto(cached, series);
        }
      });
}

seriesOB *SLcacheSeries(seriesOB *series) {
  if (!series) return nullptr;
  equipmentOB *equipment = series->equipment;
  acqProtocolOB *protocol = series->acqProtocol;
  frameOfRefOB *frame = series->frameOfRef;
  seriesLocalizerOB *localizers = series->localizers;
  imageOB *images = series->images;
  presentationStateOB *states = series->presentationStates;
  // All six slots are emptied together. A part left in place would go with the given series when
  // an equal one is already cached, and would then be handed over after its release.
  series->equipment = nullptr;
  series->acqProtocol = nullptr;
  series->frameOfRef = nullptr;
  series->localizers = nullptr;
  series->images = nullptr;
  series->presentationStates = nullptr;
  return cacheWith(
      series,
      [&] {
        series->equipment = equipment;
        series->acqProtocol = protocol;
        series->frameOfRef = frame;
        series->localizers = localizers;
        series->images = images;
        series->presentationStates = states;
      },
      [&](seriesOB *cached) {
        carryPart(cached->equipment, equipment, cached, kLinkEquipmentSeries, true);
        carryPart(cached->acqProtocol, protocol, cached, kLinkAcqProtocolSeries, true);
        if (frame) {
          frame->series = cached;  // a released one must not point at the dropped series
          carryPart(cached->frameOfRef, frame, cached, kLinkFrameOfRefSeries, true);
        }
        carryList(cached->localizers, localizers, cached, -1);
        // A series first listed without its states takes them now.
        if (!cached->presentationStates)
          for (DBobject *p = states; p; p = p->next) setParent(p, cached);
        // Must come after the loop above, which tests the very slot this call fills. In the other
        // order the states taken over would keep pointing at the dropped series.
        carryList(cached->presentationStates, states, cached, -1);
        if (!cached->images) {
          cached->images = images;
          for (DBobject *i = images; i; i = i->next) setParent(i, cached);
        } else {
          mergeInto(cached, images);
        }
      });
}

imageOB *SLcacheImage(imageOB *image) {
  if (!image) return nullptr;
  modalityLutOB *modality = image->modalityLut;
  importInfoOB *info = image->importInfo;
  lutOB *lut = image->lut;
  voiLutOB *voi = image->voiLuts;
  overlayMultipleOB *overlays = image->overlays;
  DBobject *specific = image->modalityRecord;
  // The same scheme as for a series: each part is remembered, its slot emptied, and the part then
  // restored or handed over. Images have no merge list, so the given parts are taken only where
  // the cached image has none.
  image->modalityLut = nullptr;
  image->importInfo = nullptr;
  image->lut = nullptr;
  image->voiLuts = nullptr;
  image->overlays = nullptr;
  image->modalityRecord = nullptr;
  return cacheWith(
      image,
      [&] {
        image->modalityLut = modality;
        image->importInfo = info;
        image->lut = lut;
        image->voiLuts = voi;
        image->overlays = overlays;
        image->modalityRecord = specific;
      },
      [&](imageOB *cached) {
        carryList(cached->modalityLut, modality, cached, kLinkImageModalityLut);
        carryPart(cached->importInfo, info, cached, kLinkImportInfoImage, true);
        carryPart(cached->lut, lut, cached, kLinkLutImage, true);
        carryList(cached->voiLuts, voi, cached, kLinkImageVoiLut);
        carryList(cached->overlays, overlays, cached, kLinkImageOverlay);
        // The modality sub-record moves as it is (its own block).
        if (!cached->modalityRecord)
          cached->modalityRecord = specific;
        else if (specific)
          OBobjectFree(specific);
      });
}

textOB *SLcacheText(textOB *text) {
  if (!text) return nullptr;
  privateDataOB *priv = text->privateData;
  text->privateData = nullptr;
  return cacheWith(
      text, [&] { text->privateData = priv; },
      [&](textOB *cached) {
        if (!priv) return;
        if (!cached->privateData) {
          cached->privateData = priv;
          // The private data still refers to the text that is about to be dropped. Linking it
          // again writes the cached text's identity into its parent reference.
          SLlinkRecords(cached, priv);
        } else {
          OBobjectFree(priv);
        }
      });
}

interpretationOB *SLcacheInterpretation(interpretationOB *record) {
  // Nothing is detached, so both steps are empty. The reference rules remain: the given record is
  // used up, and the result may be another record or null.
  return cacheWith(
      record, [] {}, [](interpretationOB *) {});
}

resultsOB *SLcacheResults(resultsOB *record) {
  return cacheWith(
      record, [] {}, [](resultsOB *) {});
}

keyImageNoteOB *SLcacheKeyImageNote(keyImageNoteOB *note) {
  return cacheWith(
      note, [] {}, [](keyImageNoteOB *) {});
}

// --- release and retain ----------------------------------------------------------

void SLreleaseImageChain(imageOB *image) {
  if (!image) return;
  // Every link and count first: a release may free what lies above or below.
  seriesOB *series = image->series;
  studyOB *study = series ? series->study : nullptr;
  patientOB *patient = study ? study->patient : nullptr;
  // Saved from the bottom up, because after the first release the pointers inside the records can
  // no longer be relied on.
  DBobject *chain[4] = {image, series, study, patient};
  int32_t counts[4];
  bool listed[4] = {false, false, false, false};  // listed[k]: chain[k] in chain[k+1]'s list
  for (int k = 0; k < 4; ++k) counts[k] = chain[k] ? DBgetReferenceCount(chain[k]) : 0;
  for (int k = 0; k < 3; ++k)
    if (chain[k] && chain[k + 1]) {
      DBobject **head = SLgetChildListHead(chain[k + 1], chain[k]->objectType);
      listed[k] = head && inList(*head, chain[k]);
    }
  for (int k = 0; k < 4 && chain[k]; ++k) {
    DBobject *parent = k < 3 ? chain[k + 1] : nullptr;
    // A count above 1 means someone else still holds the record after this release. Say an image
    // has count 2 and its series count 1: the image stays and the series goes. If the image isn't
    // in the series' list, nothing else would clear its series pointer, so it is cleared here.
    bool survives = counts[k] > 1;
    bool parentGoes = parent && counts[k + 1] <= 1;
    // A listed survivor loses its parent pointer in the parent's own release.
    if (survives && parentGoes && !listed[k]) setParent(chain[k], nullptr);
    OBobjectFree(chain[k]);
  }
}

void SLretainImageChain(imageOB *image) {
  if (!image) return;
  // Adds one reference on each level, the counterpart of the one that SLreleaseImageChain takes
  // away. It stops at the first missing parent, so the chain should be the same at both calls for
  // the counts to match.
  DBaddReference(image);
  if (!image->series) return;
  DBaddReference(image->series);
  if (!image->series->study) return;
  DBaddReference(image->series->study);
  if (image->series->study->patient) DBaddReference(image->series->study->patient);
}

imageOB *SLdropIncompleteImage(imageOB *image) {
  if (!image) return nullptr;
  // Read before the image is released, as they can't be reached through it afterwards.
  seriesOB *series = image->series;
  studyOB *study = series ? series->study : nullptr;
  if (series && study && study->patient) return image;
  if (image->importInfo) {
    importInfoOB *info = image->importInfo;
    // Cleared before the import info is freed, so that the image's own release doesn't meet it a
    // second time.
    image->importInfo = nullptr;
    OBimportInfoFree(info);
  }
  OBobjectFree(image);
  if (series) {
    SLfreeRecordList(reinterpret_cast<DBobject **>(&series->images));
    OBobjectFree(series);
  }
  // No patient needs releasing here: with both a series and a study present, this point is reached
  // only when the study has no patient.
  if (study) OBobjectFree(study);
  return nullptr;
}

// --- key texts and paths ---------------------------------------------------------

namespace {

// Takes over a text allocated with malloc, copies it and frees it. Null becomes an empty text.
CString takeText(char *text) {
  CString s(text ? text : "");
  std::free(text);
  return s;
}

int sourceKind(const DBobject *r) { return DBgetSourceKind(r->sourceId); }

importInfoOB *newImportInfo(DBobject *owner) {
  // DBcreateImportInfo is given no source, so the owner's is made current around the call. The
  // previous one is put back even when no record could be made, or later records would be created
  // in the wrong source.
  int16_t previous = DBsetCurrentDatabase(owner->sourceId);
  importInfoOB *info = DBcreateImportInfo();
  DBsetCurrentDatabase(previous);
  return info;
}

bool setInfoPath(importInfoOB *info, const char *path) {
  // Copied before the old path is freed. A failed copy thus leaves the old path in place, and path
  // may even point into the buffer being replaced.
  char *copy = strdup(path ? path : "");
  if (!copy) return false;
  std::free(info->buffer);
  info->buffer = copy;
  return true;
}

CString joinPath(const char *folder, const char *name) {
  CString path(folder ? folder : "");
  int n = path.GetLength();
  // A separator is added only when the folder doesn't end in either kind of slash: "/cd" and "IM1"
  // give "/cd/IM1", as "/cd/" does. An empty folder gives the bare name, without a leading slash.
  if (n > 0 && path[n - 1] != '/' && path[n - 1] != '\\') path += "/";
  path += name ? name : "";
  return path;
}

}  // namespace

CString SLgetObjectKeyText(DBobject *record) {
  if (!record) return CString();
  int kind = sourceKind(record);
  // For an SQL source the database names the object. The other kinds fall through to the path in
  // the import info, which only images and key image notes supply here; the rest get an empty
  // text.
  if (kind == DB_SOURCE_SQL) return takeText(DBgetObjectFilename(record));
  // A DICOM source reads its images from files as the other file sources do:
  // without the path its image nodes could not open them.
  if (kind == DB_SOURCE_SRA) return CString();
  if (record->objectType == DB_Image)
    return CString(SLgetImportInfoPath(static_cast<imageOB *>(record)->importInfo));
  if (record->objectType == DB_KeyImageNote)
    return CString(SLgetImportInfoPath(static_cast<keyImageNoteOB *>(record)->importInfo));
  return CString();
}

CString SLgetPresentationStateKeyText(DBobject *record) {
  if (!record || record->objectType != DB_PresentationState) return CString();
  auto *state = static_cast<presentationStateOB *>(record);
  // A state of a medium is read from its file as the medium's images are:
  // without the path the viewer could not apply it.
  if (sourceKind(record) != DB_SOURCE_SQL) return CString(SLgetImportInfoPath(state->importInfo));
  return takeText(DBgetPresentationStateID(state));
}

CString SLgetTextKeyText(textOB *text) {
  if (!text) return CString();
  // Source kind 0 is named by the text's database ID, the others by the path in the import info,
  // which is empty when there is none.
  if (sourceKind(text) == 0) return takeText(DBgetTextID(text));
  return CString(SLgetImportInfoPath(text->importInfo));
}

int SLsetImageFilePath(imageOB *image, const char *path) {
  if (!image) return -4;
  // The import info is made at the first call and kept; later calls replace only the path in it.
  // If the path can't be copied, the new import info stays on the image and -4 is returned.
  if (!image->importInfo) {
    importInfoOB *info = newImportInfo(image);
    if (!info) return -4;
    image->importInfo = info;
    OBcreateLink(kLinkImportInfoImage, info, image);
  }
  return setInfoPath(image->importInfo, path) ? 0 : -4;
}

int SLsetTextFilePath(textOB *text, const char *path) {
  if (!text) return -4;
  if (!text->importInfo) {
    importInfoOB *info = newImportInfo(text);
    if (!info) return -4;
    text->importInfo = info;
    // A text gets no link to its import info, as the table has no such pair. Besides the pointer
    // it carries a copy of the identity: system id, creation date and number.
    std::memcpy(text->importInfoRef.systemId, info->systemId, sizeof text->importInfoRef.systemId);
    std::memcpy(text->importInfoRef.creationDate, info->creationDate,
                sizeof text->importInfoRef.creationDate);
    text->importInfoRef.number = info->number;
  }
  return setInfoPath(text->importInfo, path) ? 0 : -4;
}

int SLsetPresentationStateFilePath(presentationStateOB *state, const char *path) {
  if (!state) return -4;
  if (!state->importInfo) {
    importInfoOB *info = newImportInfo(state);
    if (!info) return -4;
    // Unlike the two functions above, this one doesn't set the slot itself. The link has to put
    // info into state->importInfo, which is read right below.
    OBcreateLink(kLinkImportInfoPresentationState, info, state);
  }
  return setInfoPath(state->importInfo, path) ? 0 : -4;
}

int SLsetImageFilePathIn(imageOB *image, const char *folder, const char *name) {
  return SLsetImageFilePath(image, joinPath(folder, name));
}

int SLsetTextFilePathIn(textOB *text, const char *folder, const char *name) {
  return SLsetTextFilePath(text, joinPath(folder, name));
}

// --- other -------------------------------------------------------------------------

int SLensureUids(imageOB *image) {
  if (!image) return -1;
  struct Step {
    DBobject *record;
    int32_t field;
  };
  seriesOB *series = image->series;
  studyOB *study = series ? series->study : nullptr;
  const Step steps[] = {
      {image, IoNimageInstanceUID}, {series, IoNseriesInstanceUID}, {study, IoNstudyInstanceUID}};
  for (const Step &s : steps) {
    // A missing level ends the work with -1, but levels below it may already have received their
    // UIDs.
    if (!s.record) return -1;
    // An existing UID is never replaced, so calling this again on a complete chain changes
    // nothing.
    if (!SLgetTextField(s.record, s.field).IsEmpty()) continue;
    const char *uid = DBcreateDicomUID();  // the thread's buffer
    // Without a new UID the field stays empty and the next level is tried. A result of 0 therefore
    // says that the chain was complete, not that each UID is filled.
    if (!uid) continue;
    switch (s.record->objectType) {
      case DB_Image:
        OBimageVaSet(static_cast<imageOB *>(s.record), s.field, uid, 0);
        break;
      case DB_Series:
        OBseriesVaSet(static_cast<seriesOB *>(s.record), s.field, uid, 0);
        break;
      case DB_Study:
        OBstudyVaSet(static_cast<studyOB *>(s.record), s.field, uid, 0);
        break;
    }
  }
  return 0;
}

CString SLformatDicomDate(const char *dateText) {
  int day, month, year;
  CString out;
  if (!dateText || OBparseDate(dateText, &day, &month, &year) != 0) return out;
  // Always eight digits, padded with zeros: 5 March 2004 gives "20040305". A null or unreadable
  // date gives an empty text.
  out.Format("%04d%02d%02d", year, month, day);
  return out;
}

void SLsetRecordOrder(bool studyNewestFirst, int seriesOrderInverse) {
  gStudyNewestFirst = studyNewestFirst;
  gSeriesOrderInverse = seriesOrderInverse;
}

// Numbers are compared by length and then by digits, never converted, so components too long for
// an integer type still order correctly. "1.2.10" comes after "1.2.9" because 10 has more digits
// than 9.
int SLcompareDottedNumbers(const char *a, const char *b) {
  const char *pa = a ? a : "";
  const char *pb = b ? b : "";
  while (pa || pb) {
    Component ca = nextComponent(pa), cb = nextComponent(pb);
    if (!ca.present || !cb.present) {
      // The text that runs out first comes first: "1.2" before "1.2.0".
      if (ca.present != cb.present) return ca.present ? 1 : -1;
      return 0;
    }
    // A component of digits comes before an empty one or one with other characters.
    if (ca.number != cb.number) return ca.number ? -1 : 1;
    int c;
    if (ca.number && ca.length != cb.length) {
      c = ca.length < cb.length ? -1 : 1;
    } else {
      // Numbers of equal length are decided by their digits here. Other components are compared
      // byte by byte, and where one begins the other the shorter comes first.
      size_t n = ca.length < cb.length ? ca.length : cb.length;
      c = std::memcmp(ca.begin, cb.begin, n);
      if (!c && ca.length != cb.length) c = ca.length < cb.length ? -1 : 1;
    }
    if (c) return c < 0 ? -1 : 1;
  }
  return 0;
}

namespace {
// What orders patients, the first field first.
constexpr int32_t kPatientOrder[] = {IoNfamilyName, IoNfirstName, IoNpatientID};
}  // namespace

int SLcompareRecords(DBobject *const *pa, DBobject *const *pb) {
  DBobject *a = pa ? *pa : nullptr;
  DBobject *b = pb ? *pb : nullptr;
  // A null record comes before a real one, and two nulls are equal, so arrays with gaps can be
  // sorted.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  // Mixed lists are grouped by type number first, so below this line both records are of one kind.
  if (a->objectType != b->objectType) return a->objectType < b->objectType ? -1 : 1;
  int c = 0;
  switch (a->objectType) {
    case DB_Patient:
      for (int32_t field : kPatientOrder)
        if ((c = compareTextNoCase(SLgetTextField(a, field), SLgetTextField(b, field)))) return c;
      return 0;
    case DB_Study:
      c = compareDateTime(a, b, IoNstudyDate, IoNstudyTime);
      return gStudyNewestFirst ? -c : c;
    case DB_Series: {
      bool koA = SLgetTextField(a, IoNseriesModality) == "KO";
      bool koB = SLgetTextField(b, IoNseriesModality) == "KO";
      // Series of modality KO go behind all others, whatever their dates and the order switch.
      if (koA != koB) return koA ? 1 : -1;
      c = compareDateTime(a, b, IoNseriesDate, IoNseriesTime);
      // At this point both series are KO or neither is. KO series run newest first; the others run
      // oldest first unless the switch is 1.
      return (koA || gSeriesOrderInverse == 1) ? -c : c;
    }
    case DB_Image: {
      int32_t na = SLgetIntField(a, IoNimageNumber), nb = SLgetIntField(b, IoNimageNumber);
      if (na != nb) return na < nb ? -1 : 1;
      return SLcompareDottedNumbers(SLgetTextField(a, IoNimageInstanceUID),
                                    SLgetTextField(b, IoNimageInstanceUID));
    }
    case DB_Text:
    case DB_Sound:
      return -compareDateTime(a, b, IoNtextDate, IoNtextTime);
    case DB_KeyImageNote:
      return -compareDateTime(a, b, IoNkeyImageNoteObservationDate, IoNkeyImageNoteObservationTime);
  }
  // Other kinds count as equal, so a stable sort leaves them in the order they had.
  return 0;
}

int SLcompareStudiesNewestFirst(DBobject *a, DBobject *b) {
  // Newest first regardless of what SLsetRecordOrder has set for studies.
  return -compareDateTime(a, b, IoNstudyDate, IoNstudyTime);
}

namespace {

// A patient's order keys (kPatientOrder) read once, side by side in one
// text, compared as SLcompareRecords compares them.
struct PatientKeys {
  std::string text;
  // Offsets, not pointers, because the text may move while it grows and when the keys are moved in
  // a sort. Fields "A", "BC" and "7" start at 0, 2 and 5, each ended by its own zero byte.
  size_t at[std::size(kPatientOrder)] = {};

  PatientKeys() = default;
  // record must not be null: getField reads its type at once. SLsortRecords and Offer both check
  // this beforehand.
  explicit PatientKeys(DBobject *record) {
    char buffer[SL_FIELD_BUFFER];
    for (size_t f = 0; f < std::size(kPatientOrder); ++f) {
      buffer[0] = 0;
      if (getField(record, kPatientOrder[f], buffer) != 0) buffer[0] = 0;
      buffer[sizeof buffer - 1] = 0;
      at[f] = text.size();
      text.append(buffer);
      text.push_back('\0');
    }
  }
  int Compare(const PatientKeys &other) const {
    for (size_t f = 0; f < std::size(kPatientOrder); ++f)
      if (int c = strcasecmp(text.data() + at[f], other.text.data() + other.at[f])) return c;
    return 0;
  }
};

// An image's order keys (number, then instance UID), read once, compared as
// SLcompareRecords compares them.
struct ImageKeys {
  int32_t number;
  CString uid;
  explicit ImageKeys(DBobject *record)
      : number(SLgetIntField(record, IoNimageNumber)),
        uid(SLgetTextField(record, IoNimageInstanceUID)) {}
  int Compare(const ImageKeys &other) const {
    if (number != other.number) return number < other.number ? -1 : 1;
    return SLcompareDottedNumbers(uid, other.uid);
  }
};

// Sorts records stably by Keys read once from each (Keys(record), Compare):
// a quarter of a million patients took three strings each, a series of
// 10,000 images two fields each, at every comparison.
template <class Keys>
void sortByKeys(std::vector<DBobject *> &records) {
  struct Keyed {
    DBobject *record;
    Keys keys;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(records.size());
  for (DBobject *r : records) keyed.push_back(Keyed{r, Keys(r)});
  // Must be stable, so that records with equal keys keep the order they came in, as in the general
  // sort of SLsortRecords.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed &a, const Keyed &b) { return a.keys.Compare(b.keys) < 0; });
  for (size_t i = 0; i < records.size(); ++i) records[i] = keyed[i].record;
}

}  // namespace

void SLsortRecords(std::vector<DBobject *> &records) {
  auto allOf = [&](int32_t type) {
    // A null entry makes this false and sends the list to the general sort, which can handle
    // nulls. An empty list passes the first test and sorts nothing.
    return std::all_of(records.begin(), records.end(),
                       [type](DBobject *r) { return r && r->objectType == type; });
  };
  if (allOf(DB_Image))
    sortByKeys<ImageKeys>(records);
  else if (allOf(DB_Patient))
    sortByKeys<PatientKeys>(records);
  else
    std::stable_sort(records.begin(), records.end(),
                     [](DBobject *a, DBobject *b) { return SLcompareRecords(&a, &b) < 0; });
}

// --- the first patients -------------------------------------------------------------

struct SLfirstPatients::Kept {
  // Owned: one reference, taken over in Offer and given up by a release or by Deliver.
  DBobject *record;
  int64_t arrival;
  PatientKeys keys;  // none in the order offered
  // Before in the order: by the keys, then by arrival (the sort is stable).
  bool operator<(const Kept &other) const {
    const int c = keys.Compare(other.keys);
    return c != 0 ? c < 0 : arrival < other.arrival;
  }
};

// A limit of 0 or less is stored as 0, which Offer reads as no limit.
SLfirstPatients::SLfirstPatients(int32_t most, bool offeredOrder)
    : m_most(most > 0 ? size_t(most) : 0), m_offeredOrder(offeredOrder) {}

SLfirstPatients::~SLfirstPatients() {
  // Releases what was offered but never delivered; after Deliver nothing is left here.
  for (Kept &k : m_kept) OBobjectFree(k.record);
}

void SLfirstPatients::Offer(patientOB *patient) {
  if (!patient) return;
  // Counts the patients turned away as well, since Deliver reports how many were offered and not
  // how many were kept. The caller's reference passes to this object in either case.
  const int64_t arrival = m_offered++;
  const bool room = m_most == 0 || m_kept.size() < m_most;
  if (m_offeredOrder) {
    if (room)
      m_kept.push_back(Kept{patient, arrival, PatientKeys()});
    else
      OBobjectFree(patient);
    return;
  }
  Kept offered{patient, arrival, PatientKeys(patient)};
  // A max-heap: its top is the last kept, which a patient before it ousts.
  if (room) {
    m_kept.push_back(std::move(offered));
    // The heap is only needed to find the one to oust. Without a limit nobody is ousted, and
    // Deliver sorts everything anyway.
    if (m_most != 0) std::push_heap(m_kept.begin(), m_kept.end());
    return;
  }
  // With a limit of 2 and A and C kept, C is on top: an offered B comes before C and ousts it,
  // while D is released at once. A patient with the same keys as the top arrived later and is
  // released too.
  if (!(offered < m_kept.front())) {
    OBobjectFree(patient);
    return;
  }
  // Moves the last in order to the back, where it is released and its place taken by the new
  // patient. The final push restores the heap for the next offer.
  std::pop_heap(m_kept.begin(), m_kept.end());
  OBobjectFree(m_kept.back().record);
  m_kept.back() = std::move(offered);
  std::push_heap(m_kept.begin(), m_kept.end());
}

int32_t SLfirstPatients::Deliver(DBobject **list) {
  // A plain sort is enough, as the arrival number breaks ties between equal keys.
  if (!m_offeredOrder) std::sort(m_kept.begin(), m_kept.end());
  std::vector<DBobject *> records;
  records.reserve(m_kept.size());
  for (Kept &k : m_kept) records.push_back(k.record);
  // Emptied without releasing, because the references now belong to the list the caller receives.
  m_kept.clear();
  SLmakeRecordList(list, records.data(), static_cast<int>(records.size()));
  const int64_t offered = m_offered;
  // Starts the count again, so the object can collect another set of patients.
  m_offered = 0;
  return offered > INT32_MAX ? INT32_MAX : int32_t(offered);
}

namespace {

// One working record of each kind, freed when the thread that made them ends. Copying is forbidden
// because two copies would free the same records.
struct ScratchRecords {
  patientOB *patient = nullptr;
  studyOB *study = nullptr;
  seriesOB *series = nullptr;
  imageOB *image = nullptr;
  ScratchRecords() = default;
  ScratchRecords(const ScratchRecords &) = delete;
  ScratchRecords &operator=(const ScratchRecords &) = delete;
  ~ScratchRecords() {
    if (patient) DBfreePatient(patient);
    if (study) DBfreeStudy(study);
    if (series) DBfreeSeries(series);
    if (image) DBfreeImage(image);
  }
};

ScratchRecords &scratch() {
  // Each thread has its own set, so the scratch functions need no lock, but a record must not be
  // handed to a thread that outlives this one.
  thread_local ScratchRecords records;
  return records;
}

// The kept record, made at the first call that can make it.
template <typename Record>
Record *kept(Record *&record, Record *(*make)()) {
  return record ? record : (record = make());
}

}  // namespace

// The record stays owned by the thread and is shared by its callers: don't free it, and expect the
// next user to overwrite it. Nothing is cleared between calls, so values of the last use may still
// be there. The result is null when no record could be made.
patientOB *SLscratchPatient() { return kept(scratch().patient, DBallocPatient); }
studyOB *SLscratchStudy() { return kept(scratch().study, DBallocStudy); }
seriesOB *SLscratchSeries() { return kept(scratch().series, DBallocSeries); }
imageOB *SLscratchImage() { return kept(scratch().image, DBallocImage); }
