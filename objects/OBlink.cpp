// Links between records.
#include "objects/OBlink.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBkeys.h"
#include "objects/OBaccess.h"
#include "objects/OBshared.h"
#include "objects/OBstatus.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// Ties a parent and a child record together, driven by a table with one row per link type.
// OBcreateLink picks the row by link type, has _OBcheckTypes compare both records with it, and
// then writes the parent's key and the pointers at the byte offsets the row gives. Messages pass
// through warn, which prints them at once or, while an OBlinkWarnings lives on the thread, adds
// them to that thread's text. The refusing checks come before the first write, so a refused link
// leaves both records as they were.
constexpr int32_t kNone = -1;

// One parent-child relation: where the child keeps the parent's key and
// pointer, where the parent points back, and the child's parent-type field.
struct LinkLayout {
  // The offsets below are valid only in records of these two types, so both are checked before an
  // offset is used.
  int32_t parentType;
  int32_t childType;
  // Offsets count bytes from the start of the record. Since 0 could be a real offset, -1 marks a
  // field the relation does not have.
  int32_t reference;        // DBrecordRef in the child, or kNone
  int32_t childPointer;     // pointer to the parent in the child, or kNone
  // Room for one child: linking a second child to the same parent replaces the first pointer.
  int32_t parentPointer;    // pointer to the child in the parent, or kNone
  int32_t parentTypeField;  // int32 in the child set to the parent's type, or kNone
};

// Byte offset of a member, narrowed to the int32_t of LinkLayout. The records are built on
// DBobject, which is why the offsetof warning is switched off above.
#define O(Ty, m) static_cast<int32_t>(offsetof(Ty, m))

// The position in the table is the link type, so rows must keep their order, and a new one goes at
// the end with OB_LINK_TYPE_MAX raised to match. A forgotten last row would be zero-filled, and 0
// is not kNone. Row 4, for example, writes equipmentRef and equipment in the series and series in
// the equipment, while row 22 copies the key alone and sets no pointer.
const LinkLayout kLinks[OB_LINK_TYPE_MAX + 1] = {
    /* 0 */ {DB_Patient, DB_Visit, O(visitOB, patientRef), O(visitOB, patient), kNone, kNone},
    /* 1 */ {DB_Visit, DB_Study, O(studyOB, visitRef), O(studyOB, visit), kNone, kNone},
    /* 2 */ {DB_Patient, DB_Study, O(studyOB, patientRef), O(studyOB, patient), kNone, kNone},
    /* 3 */ {DB_Study, DB_Series, O(seriesOB, studyRef), O(seriesOB, study), kNone, kNone},
    /* 4 */
    {DB_Equipment, DB_Series, O(seriesOB, equipmentRef), O(seriesOB, equipment),
     O(equipmentOB, series), kNone},
    /* 5 */ {DB_Series, DB_Image, O(imageOB, seriesRef), O(imageOB, series), kNone, kNone},
    /* 6 */ {DB_Series, DB_Curve, O(curveOB, seriesRef), O(curveOB, series), kNone, kNone},
    /* 7 */ {DB_Series, DB_Overlay, O(overlayOB, seriesRef), O(overlayOB, series), kNone, kNone},
    /* 8 */ {DB_Series, DB_VoiLut, O(voiLutOB, seriesRef), O(voiLutOB, series), kNone, kNone},
    /* 9 */
    {DB_Series, DB_ModalityLut, O(modalityLutOB, seriesRef), O(modalityLutOB, series), kNone,
     kNone},
    /* 10 */ {DB_Image, DB_Curve, O(curveOB, imageRef), O(curveOB, image), kNone, kNone},
    /* 11 */
    {DB_Image, DB_OverlayMultiple, O(overlayMultipleOB, parentRef), kNone, kNone,
     O(overlayMultipleOB, parentObjectType)},
    /* 12 */ {DB_Image, DB_VoiLut, O(voiLutOB, imageRef), O(voiLutOB, image), kNone, kNone},
    /* 13 */
    {DB_Image, DB_ModalityLut, O(modalityLutOB, imageRef), O(modalityLutOB, image), kNone, kNone},
    /* 14 */
    {DB_ImportInfo, DB_Image, O(imageOB, importInfoRef), O(imageOB, importInfo), kNone, kNone},
    /* 15 */
    {DB_ImportInfo, DB_Overlay, O(overlayOB, importInfoRef), O(overlayOB, importInfo), kNone,
     kNone},
    /* 16 */
    {DB_ImportInfo, DB_Curve, O(curveOB, importInfoRef), O(curveOB, importInfo), kNone, kNone},
    /* 17 */
    {DB_ImportInfo, DB_VoiLut, O(voiLutOB, importInfoRef), O(voiLutOB, importInfo), kNone, kNone},
    /* 18 */
    {DB_ImportInfo, DB_ModalityLut, O(modalityLutOB, importInfoRef), O(modalityLutOB, importInfo),
     kNone, kNone},
    /* 19 */
    {DB_Series, DB_OtherObject, O(otherObjectOB, seriesRef), O(otherObjectOB, series), kNone,
     kNone},
    /* 20 */
    {DB_ImportInfo, DB_OtherObject, O(otherObjectOB, importInfoRef), O(otherObjectOB, importInfo),
     kNone, kNone},
    /* 21 */
    {DB_AcqProtocol, DB_Series, O(seriesOB, acqProtocolRef), O(seriesOB, acqProtocol), kNone,
     kNone},
    /* 22 */ {DB_QualityControl, DB_Series, O(seriesOB, qualityControlRef), kNone, kNone, kNone},
    /* 23 */ {DB_Lut, DB_Image, O(imageOB, lutRef), O(imageOB, lut), kNone, kNone},
    /* 24 */ {DB_Study, DB_Text, O(textOB, studyRef), O(textOB, parent), kNone, kNone},
    /* 25 */ {DB_Study, DB_Sound, O(textOB, studyRef), O(textOB, parent), kNone, kNone},
    /* 26 */
    {DB_Series, DB_Datalist, O(datalistOB, seriesRef), O(datalistOB, series), kNone, kNone},
    /* 27 */ {DB_Study, DB_Datalist, O(datalistOB, studyRef), O(datalistOB, study), kNone, kNone},
    /* 28 */ {DB_Study, DB_Overlay, O(overlayOB, studyRef), O(overlayOB, study), kNone, kNone},
    /* 29 */ {DB_Study, DB_Curve, O(curveOB, studyRef), O(curveOB, study), kNone, kNone},
    /* 30 */ {DB_Study, DB_Results, O(resultsOB, studyRef), O(resultsOB, study), kNone, kNone},
    /* 31 */
    {DB_Results, DB_Interpretation, O(interpretationOB, resultsRef), O(interpretationOB, results),
     kNone, kNone},
    /* 32 */
    {DB_Interpretation, DB_Text, O(textOB, interpretationRef), O(textOB, interpretation), kNone,
     kNone},
    /* 33 */
    {DB_Interpretation, DB_Sound, O(textOB, interpretationRef), O(textOB, interpretation), kNone,
     kNone},
    /* 34 */
    {DB_Interpretation, DB_Approval, O(approvalOB, interpretationRef),
     O(approvalOB, interpretation), kNone, kNone},
    /* 35 */
    {DB_FrameOfRef, DB_Series, O(seriesOB, frameOfRefRef), O(seriesOB, frameOfRef),
     O(frameOfRefOB, series), kNone},
    /* 36 */
    {DB_Text, DB_PrivateData, O(privateDataOB, parentRef), kNone, O(textOB, privateData),
     O(privateDataOB, parentObjectType)},
    /* 37 */
    {DB_Study, DB_PrivateData, O(privateDataOB, parentRef), kNone, O(studyOB, privateData),
     O(privateDataOB, parentObjectType)},
    /* 38 */
    {DB_Series, DB_PresentationState, O(presentationStateOB, seriesRef),
     O(presentationStateOB, series), kNone, kNone},
    /* 39 */
    {DB_PresentationState, DB_ReferencedSOP, O(referencedSOPOB, parentRef), kNone, kNone,
     O(referencedSOPOB, parentObjectType)},
    /* 40 */
    {DB_ImportInfo, DB_PresentationState, O(presentationStateOB, importInfoRef),
     O(presentationStateOB, importInfo), kNone, kNone},
    /* 41 */
    {DB_Study, DB_KeyImageNote, O(keyImageNoteOB, studyRef), O(keyImageNoteOB, study), kNone,
     kNone},
    /* 42 */
    {DB_Series, DB_KeyImageNote, O(keyImageNoteOB, seriesRef), O(keyImageNoteOB, series), kNone,
     kNone},
    /* 43 */
    {DB_KeyImageNote, DB_ReferencedSOP, O(referencedSOPOB, parentRef), kNone, kNone,
     O(referencedSOPOB, parentObjectType)},
    /* 44 */
    {DB_ImportInfo, DB_KeyImageNote, O(keyImageNoteOB, importInfoRef),
     O(keyImageNoteOB, importInfo), kNone, kNone},
    /* 45 */ {DB_Series, DB_SeriesLocalizer, O(seriesLocalizerOB, seriesRef), kNone, kNone, kNone},
};

// Turns a row's offset into a typed pointer inside the record. Nothing is checked here: the offset
// must not be kNone, and T must be the type of the field found there.
template <typename T>
T *at(DBobject *record, int32_t offset) {
  return reinterpret_cast<T *>(reinterpret_cast<char *>(record) + offset);
}

// Room for the longest line told here.
constexpr size_t kLineSize = 160;

// The warnings gathered on this thread, and how many gatherings are open.
thread_local std::string tHeldWarnings;
thread_local int tWarningHolds = 0;

// Both variables are thread-local, so gathering needs no lock and one thread's gathering does not
// hold back another thread's lines.
void warn(const char *line) {
  if (tWarningHolds > 0)
    tHeldWarnings += line;
  else
    std::fputs(line, stderr);
}

}  // namespace

// A count rather than a flag, so that gatherings can nest.
OBlinkWarnings::OBlinkWarnings() { ++tWarningHolds; }

OBlinkWarnings::~OBlinkWarnings() {
  // The count drops before the text is looked at, so it is right on each way out. With two nested
  // gatherings the inner one goes from 2 to 1 and leaves the text alone; the outer one reaches 0
  // and writes it.
  if (--tWarningHolds > 0 || tHeldWarnings.empty()) return;
  std::fwrite(tHeldWarnings.data(), 1, tHeldWarnings.size(), stderr);
  // Without this the next gathering on the thread would write the same lines again.
  tHeldWarnings.clear();
}

// Stops at the first failed test, parent before child, so one call gives at most one message. A
// null record counts as one of the wrong type.
int _OBcheckTypes(const DBobject *parent, const DBobject *child, int32_t parentType,
                  int32_t childType) {
  if (!parent || parent->objectType != parentType) {
    warn("_OBcheckTypes : object1 has not a good type\n");
    return OB_ERR;
  }
  if (!child || child->objectType != childType) {
    warn("_OBcheckTypes : object2 has not a good type\n");
    return OB_ERR;
  }
  // Reached only with both records non-null, so their source numbers can be read.
  if (parent->sourceId != child->sourceId) {
    char line[kLineSize];
    // Even with two 11-character numbers the text needs fewer than 100 bytes of kLineSize.
    std::snprintf(
        line, sizeof line,
        "_OBcheckTypes: objects don't come from the same source\nobject1: %d, object2: %d\n",
        parent->sourceId, child->sourceId);
    warn(line);
    return OB_ERR;
  }
  return OB_OK;
}

int OBcreateLink(int linkType, DBobject *parent, DBobject *child) {
  if (!parent || !child) {
    warn("OBcreateLink : Bad arguments\n");
    return OB_ERR;
  }
  // Must come before the table is indexed; 0 to 45 are valid.
  if (linkType < 0 || linkType > OB_LINK_TYPE_MAX) {
    warn("OBcreateLink : Link type unknown\n");
    return OB_ERR;
  }
  const LinkLayout &link = kLinks[linkType];
  if (_OBcheckTypes(parent, child, link.parentType, link.childType) != OB_OK) return OB_ERR;

  // From here on the link is made whatever the status becomes; the status only reports what was
  // found on the way.
  int status = OB_OK;
  // A key needs both its system id and its creation date; one of them empty is enough for
  // OB_ERR_NO_KEY.
  if (!parent->systemId[0] || !parent->creationDate[0]) status = OB_ERR_NO_KEY;
  if (link.reference != kNone) {
    DBrecordRef *ref = at<DBrecordRef>(child, link.reference);
    // Tested before the copy below overwrites the old reference. The old and new keys are not
    // compared, so linking the same pair twice reports it too. When the parent also lacks a key,
    // this status replaces OB_ERR_NO_KEY.
    if (ref->systemId[0] || ref->creationDate[0]) status = OB_ERR_ASSIGNED;
    OBcopyText(ref->systemId, parent->systemId, sizeof ref->systemId);
    OBcopyText(ref->creationDate, parent->creationDate, sizeof ref->creationDate);
    ref->number = parent->number;
  }
  // The plain address is stored and no reference is counted here, so the pointer is good only as
  // long as the parent lives.
  if (link.childPointer != kNone) *at<DBobject *>(child, link.childPointer) = parent;
  if (link.parentPointer != kNone) *at<DBobject *>(parent, link.parentPointer) = child;
  // Tells apart parents that share one reference field: links 39 and 43 both fill parentRef of a
  // referenced SOP, one from a presentation state, the other from a key image note.
  if (link.parentTypeField != kNone) *at<int32_t>(child, link.parentTypeField) = parent->objectType;
  if (linkType == 23) {
    // The LUT names the image it belongs to by the image's key text.
    lutOB *lut = static_cast<lutOB *>(parent);
    // The key text is this function's to free. A null result stores an empty associatedFile
    // instead of stopping the link.
    char *key = DBgetImageID(static_cast<imageOB *>(child));
    OBcopyText(lut->associatedFile, key ? key : "", sizeof lut->associatedFile);
    std::free(key);
  }

  if (status == OB_ERR_NO_KEY)
    warn("OBcreateLink : WARNING : Primary key doesn't exist\n");
  else if (status == OB_ERR_ASSIGNED)
    warn("OBcreateLink : WARNING : Foreign key already assigned\n");
  return status;
}
