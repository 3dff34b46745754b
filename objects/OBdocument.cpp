// Document records, releases of other objects, overlays and curves, and
// release by object type.
#include "objects/OBdocument.h"

#include <cstdio>
#include <cstring>

#include "Ob_db/Db/DBalloc.h"
#include "objects/OBaccess.h"
#include "objects/OBhooks.h"
#include "objects/OBlut.h"
#include "objects/OBtree.h"

namespace {

// Gives document records their variadic accessors and releases them, along with overlays, curves
// and a few other objects. The accessors run through the table-driven engine, with one hook for
// the interpretation status. A release checks null and type first; records that own parts then
// give those up only when this is the last reference, and the database layer's release of the
// record itself comes last, because the parts are reached through it.
bool lastReference(const DBobject *record) { return DBgetReferenceCount(record) == 1; }

// Releases the referenced-SOP rows and the import information of a
// presentation state or key image note.
void freeDocumentParts(DBobject **rows, importInfoOB **importInfo, const char *badRows) {
  // Rows of another type are reported and stay linked, whereas freeObjectRows clears the pointer
  // in both cases.
  if (*rows) {
    if ((*rows)->objectType == DB_ReferencedSOP) {
      DBfreeObjectList(*rows);
      *rows = nullptr;
    } else {
      std::fputs(badRows, stderr);
    }
  }
  if (*importInfo) {
    // The record's pointer is cleared before the release, so it never refers to import information
    // already given up.
    importInfoOB *info = *importInfo;
    *importInfo = nullptr;
    OBimportInfoFree(info);
  }
}

// Overlay and curve rows: released when of the row type, forgotten either way.
void freeObjectRows(DBobject **rows, int32_t type, const char *badRows, importInfoOB **importInfo) {
  if (*rows) {
    if ((*rows)->objectType == type)
      DBfreeObjectList(*rows);
    else
      std::fputs(badRows, stderr);
    *rows = nullptr;
  }
  // Runs whether or not the rows had the expected type.
  if (*importInfo) {
    importInfoOB *info = *importInfo;
    *importInfo = nullptr;
    OBimportInfoFree(info);
  }
}

}  // namespace

// Supplies a default on reading: an interpretation with an empty status reads as "CREATED", while
// the stored field stays empty. Setting takes the plain path.
int OBdocumentSpecial(OBcall &call, const OBfieldDef &field, OBvalue value) {
  if (field.special != OB_SP_INTERP_STATUS) return OB_REJECT;
  if (call.set) return OBplainField(call, field, value);
  // The default is copied without a width test, so the destination needs at least 8 bytes: seven
  // letters and the terminator.
  char *dst = static_cast<char *>(const_cast<void *>(value.p));
  if (!dst) return OB_OK;
  const interpretationOB *in = static_cast<const interpretationOB *>(call.record);
  if (in->statusId[0]) return OBplainField(call, field, value);
  std::strcpy(dst, "CREATED");
  return OB_OK;
}

// Each accessor takes a record and then (id, value) pairs ended by a 0 id. Presentation states,
// key image notes and datalists get only a getter here; the other three kinds get a setter too.
OB_DEFINE_ACCESSOR(OBpresentationStateVaGet, presentationStateOB, OBlayoutPresentationState, false)
OB_DEFINE_ACCESSOR(OBkeyImageNoteVaGet, keyImageNoteOB, OBlayoutKeyImageNote, false)
OB_DEFINE_ACCESSOR(OBdatalistVaGet, datalistOB, OBlayoutDatalist, false)
OB_DEFINE_ACCESSOR(OBtextVaSet, textOB, OBlayoutText, true)
OB_DEFINE_ACCESSOR(OBtextVaGet, textOB, OBlayoutText, false)
OB_DEFINE_ACCESSOR(OBinterpretationVaSet, interpretationOB, OBlayoutInterpretation, true)
OB_DEFINE_ACCESSOR(OBinterpretationVaGet, interpretationOB, OBlayoutInterpretation, false)
OB_DEFINE_ACCESSOR(OBresultsVaSet, resultsOB, OBlayoutResults, true)
OB_DEFINE_ACCESSOR(OBresultsVaGet, resultsOB, OBlayoutResults, false)

int OBpresentationStateFree(presentationStateOB *record) {
  if (int s = OBcheckFree(record, DB_PresentationState, "OBpresentationStateFree",
                          "OBpresentationStateFree : ps is null"))
    return s;
  // While others still hold the record, its rows and import information are left alone, since
  // those holders can still read them.
  if (lastReference(record)) {
    // The helper works on a DBobject pointer, so the typed list head goes through a local variable
    // and is written back afterwards. Without the write-back the record would keep pointing at
    // released rows.
    DBobject *rows = record->referencedSops;
    freeDocumentParts(&rows, &record->importInfo,
                      "OBpresentationStateFree: bad referenced SOP type\n");
    record->referencedSops = static_cast<referencedSOPOB *>(rows);
  }
  return DBfreePresentationState(record);
}

int OBkeyImageNoteFree(keyImageNoteOB *record) {
  if (int s = OBcheckFree(record, DB_KeyImageNote, "OBkeyImageNoteFree",
                          "OBkeyImageNoteFree : ps is null"))
    return s;
  // Same order as for a presentation state: parts on the last reference, then the record.
  if (lastReference(record)) {
    DBobject *rows = record->referencedSops;
    freeDocumentParts(&rows, &record->importInfo, "OBkeyImageNoteFree: bad referenced SOP type\n");
    record->referencedSops = static_cast<referencedSOPOB *>(rows);
  }
  return DBfreeKeyImageNote(record);
}

int OBdatalistFree(datalistOB *record) {
  if (int s =
          OBcheckFree(record, DB_Datalist, "OBdatalistFree", "OBdatalistFree : Datalist is null\n"))
    return s;
  return DBfreeDatalist(record);
}

// Makes its own tests because OBcheckFree accepts a single type and two are valid here.
int OBtextFree(textOB *record) {
  if (!record) {
    std::fputs("OBtextFree : Text is null\n", stderr);
    return OB_ERR;
  }
  // Sounds share the text's layout and what it owns.
  if (record->objectType != DB_Text && record->objectType != DB_Sound) {
    std::fputs("OBtextFree: bad object type\n", stderr);
    return OB_ERR;
  }
  // With a count of 2 or more, this whole block is skipped: the text keeps its parts and its place
  // in the study's list.
  if (lastReference(record)) {
    if (record->importInfo) {
      importInfoOB *info = record->importInfo;
      record->importInfo = nullptr;
      OBimportInfoFree(info);
    }
    if (record->privateData) {
      DBfreePrivateData(record->privateData);
      record->privateData = nullptr;
    }
    // The link is cut first, and the interpretation is then released whatever its own count; only
    // the results depend on that count.
    if (interpretationOB *in = record->interpretation) {
      record->interpretation = nullptr;
      // Its results go with its last reference only: a holder of the
      // interpretation still reads them.
      if (lastReference(in) && in->results) {
        resultsOB *results = in->results;
        in->results = nullptr;
        DBfreeResults(results);
      }
      DBfreeInterpretation(in);
    }
    // Leaves its study's list, so that the study never points at it.
    OBunlinkChild(record);
  }
  // The type picks the matching release function, so it has to be read while the record still
  // exists.
  return record->objectType == DB_Sound ? DBfreeSound(record) : DBfreeText(record);
}

int OBinterpretationFree(interpretationOB *record) {
  if (int s = OBcheckFree(record, DB_Interpretation, "OBinterpretationFree",
                          "OBinterpretationFree : Interpretation is null\n"))
    return s;
  // Only the record is passed on; results attached to it are handled in OBtextFree, not here.
  return DBfreeInterpretation(record);
}

int OBresultsFree(resultsOB *record) {
  if (int s = OBcheckFree(record, DB_Results, "OBresultsFree", "OBresultsFree : Results is null\n"))
    return s;
  return DBfreeResults(record);
}

int OBotherObjectFree(otherObjectOB *record) {
  if (int s = OBcheckFree(record, DB_OtherObject, "OBotherObjectFree",
                          "OBotherObjectFree : OtherObject is null\n"))
    return s;
  return DBfreeOtherObject(record);
}

int OBoverlayFree(overlayOB *record) {
  if (int s = OBcheckFree(record, DB_Overlay, "OBoverlayFree", "OBoverlayFree : Overlay is null\n"))
    return s;
  // Planes and import information go together, and only with the last reference.
  if (lastReference(record)) {
    DBobject *rows = record->planes;
    freeObjectRows(&rows, DB_OverlayMultiple, "OBoverlayFree: bad object multiple type\n",
                   &record->importInfo);
    // The helper cleared only the local copy, so the record's own pointer is reset here.
    record->planes = nullptr;
  }
  return DBfreeOverlay(record);
}

int OBcurveFree(curveOB *record) {
  if (int s = OBcheckFree(record, DB_Curve, "OBcurveFree", "OBcurveFree : Curve is null\n"))
    return s;
  // Follows the overlay's pattern with the curve's own row type.
  if (lastReference(record)) {
    DBobject *rows = record->rows;
    freeObjectRows(&rows, DB_CurveMultiple, "OBcurveFree: bad object multiple type\n",
                   &record->importInfo);
    record->rows = nullptr;
  }
  return DBfreeCurve(record);
}

// Decides by the stored format text, not by object type: a DB_Sound record fails the type test and
// gives 0 with a message.
int OBtextIsSound(textOB *record) {
  if (!record) {
    std::fputs("OBtextIsSound : Text is null\n", stderr);
    return 0;
  }
  if (record->objectType != DB_Text) {
    std::fputs("OBtextIsSound: bad object type\n", stderr);
    return 0;
  }
  char format[66];
  // Starts as an empty string, so the comparison below has a defined text even if the getter
  // writes nothing.
  format[0] = 0;
  // The last 0 ends the getter's list. A failed read counts as "not a sound".
  if (OBtextVaGet(record, OB_FIELD(49, 0), format, 0) != 0) return 0;
  // The match is exact and case-sensitive, so "wave" gives 0.
  return std::strcmp(format, "WAVE") == 0 ? 1 : 0;
}
