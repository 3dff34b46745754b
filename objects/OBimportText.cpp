// Import of the system's private report text and datalist objects, and the
// copy of a text object's document to a stream.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "base/BAnetFile.h"
#include "base/BAstream.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "objects/OBaccess.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"
#include "objects/OBimportUtil.h"
#include "objects/OBlink.h"

using namespace obimport;

namespace {


// Bits for the records a call has made itself. On failure only these are freed; records the caller
// brought stay.
enum { kText = 16, kPrivate = 32, kInterp = 8, kResults = 4, kStudy = 2, kPatient = 1, kDatalist = 64 };

// Holds at most width - 2 bytes and a terminator: a slot of 82 takes up to 80 bytes. Null stores
// an empty string. The width must be at least 2, or the unsigned subtraction wraps.
void cutInto(char *slot, size_t width, const char *value) {
  const char *v = value ? value : "";
  size_t n = DCODfitMB(v, width - 2);
  memcpy(slot, v, n);
  slot[n] = 0;
}

// Undoes a partly built chain. It copes with a chain that stops early, because allocation may have
// failed at any link.
void releaseText(int created, textOB **record) {
  textOB *t = *record;
  if (!t) return;
  // The neighbours are looked up before anything is freed, since the steps below clear the
  // pointers that lead to them.
  interpretationOB *in = t->interpretation;
  resultsOB *re = in ? in->results : nullptr;
  // The parent is a general object, so its type is checked before the cast; a parent that is no
  // study is left alone.
  studyOB *st = t->parent && t->parent->objectType == DB_Study ? static_cast<studyOB *>(t->parent) : nullptr;
  patientOB *pa = st ? st->patient : nullptr;
  if ((created & kPrivate) && t->privateData) {
    DBfreePrivateData(t->privateData);
    t->privateData = nullptr;
  }
  // Results go before the interpretation, and the patient before the study, because clearing each
  // pointer writes to the record that holds it. That record must still exist at this point.
  if ((created & kResults) && re) {
    in->results = nullptr;
    DBfreeResults(re);
  }
  if ((created & kInterp) && in) {
    t->interpretation = nullptr;
    DBfreeInterpretation(in);
  }
  if ((created & kPatient) && pa) {
    st->patient = nullptr;
    DBfreePatient(pa);
  }
  if ((created & kStudy) && st) {
    t->parent = nullptr;
    DBfreeStudy(st);
  }
  // The text goes last, as the others are reached through it. The caller's pointer is cleared only
  // when the text was made by the call.
  if (created & kText) {
    DBfreeText(t);
    *record = nullptr;
  }
}

// Rows: tag, field, converter, default, value index, flags.
// clang-format off
const ImportRow kTextRows[] = {
    {DCP_InterpretationTextInstanceUID, OB_FIELD(4, 0), ImportAs::Text},
    {DCP_InterpretationDescription, OB_FIELD(49, 1), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_InterpretationStatusID, OB_FIELD(48, 5), ImportAs::Text, 0, 0, kUnchecked},
    {DCP_InterpretationFormat, OB_FIELD(49, 0), ImportAs::Text, 0, 0, kUnchecked},
};
// After the keywords.
const ImportRow kInterpretationRows[] = {
    {DCM_SOPInstanceUID, OB_FIELD(4, 0), ImportAs::Text},
    {DCM_InterpretationTypeID, OB_FIELD(48, 4), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_InterpretationStatusID, OB_FIELD(48, 5), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_InterpretationRecordedDate, OB_FIELD(48, 6), ImportAs::Date, 0, 0, kUnchecked},
    {DCM_InterpretationRecordedTime, OB_FIELD(48, 7), ImportAs::Time, 0, 0, kUnchecked},
    {DCM_InterpretationTranscriptionDate, OB_FIELD(48, 10), ImportAs::Date, 0, 0, kUnchecked},
    {DCM_InterpretationTranscriptionTime, OB_FIELD(48, 11), ImportAs::Time, 0, 0, kUnchecked},
};
// Kept apart from the interpretation rows because it fills another record, through another layout.
const ImportRow kResultsRows[] = {
    {DCP_ResultInstanceUID, OB_FIELD(4, 0), ImportAs::Text},
};
// clang-format on

// Copies a text object's document (Kvt Interpretation Data) to the output.
int copyDocument(DCdata *d, BAstream *out) {
  // The length has an element of its own because a DICOM value is padded to an even size: a
  // document of 1001 bytes sits in a value of 1002, and 1001 are written. A value shorter than the
  // stated length is refused before any byte goes out.
  const int32_t length = DCODgetLong(d, DCP_InterpretationDataLength);
  DCelement *data = anywhere(d, DCP_InterpretationData);
  DCvalue *v = data ? DCODvalueAt(data, 0) : nullptr;
  if (length <= 0 || !v || !v->data || v->hdr.length < uint32_t(length)) return -1;
  return out->write(v->data, 1, size_t(length), out) == size_t(length) ? 0 : -1;
}

// Reads the input as a dataset and writes out the document in it. With plainAllowed, input that is
// no DICOM file may be copied as it is.
int extract(textOB *text, BAstream *in, BAstream *out, bool plainAllowed) {
  if (!in || !out) return -1;
  DCdata *d = nullptr;
  if (DCODnewData(&d) != DCOD_OK) return -1;
  // The dictionary choice and the stream must both be set before the read, which depends on them.
  DCODsetPrivateDictionary(d, 1);
  DCODsetStream(d, in);
  int result = -1;
  if (DCODreadStream(d) == DCOD_OK) {
    // A dataset that reads well but holds no usable document gives -1; the plain copy is not tried
    // for it.
    result = copyDocument(d, out);
  } else if (plainAllowed && text && DBgetSourceKind(text->sourceId) == 0) {
    // The failed read has moved the stream, so it is rewound for the DICM test and again for the
    // copy. Input that passes the test but could not be read stays a failure rather than being
    // copied raw.
    in->rewind(in);
    if (DCODtestDICM(in) != DCOD_OK) {
      in->rewind(in);
      result = BAcopyStream(in, out) == 0 ? 0 : -1;
    }
  }
  DCODdeleteData(&d);
  // Both streams go back to the start on success and failure alike, so the caller can read the
  // output at once.
  in->seek(in, 0, 0);
  out->seek(out, 0, 0);
  return result;
}

}  // namespace

// Works in three stages: complete the chain of records around the text, link them, then fill them
// from the dataset. On failure the records made here are released, but values already written to
// the caller's own records remain.
int OBimportTextObject(DCdata *d, DBobject **record) {
  if (!d || !record) return -1;
  if (*record && (*record)->objectType != DB_Text) return -1;
  int created = 0;
  textOB *text = static_cast<textOB *>(*record);
  if (!text) {
    if (!(text = DBcreateText())) return -1;
    *record = text;
    // The new text is already in *record at this point, which is where releaseText looks for it.
    created |= kText;
  }
  textOB **place = reinterpret_cast<textOB **>(record);
  bool ok = true;
  if (!text->privateData) {
    if ((text->privateData = DBcreatePrivateData())) created |= kPrivate;
    else ok = false;
  }
  // Each step needs the one before: results hang on the interpretation and the patient on the
  // study. After the first failed allocation, ok keeps the rest from following a null pointer.
  if (ok && !text->interpretation) {
    if ((text->interpretation = DBcreateInterpretation())) created |= kInterp;
    else ok = false;
  }
  if (ok && !text->interpretation->results) {
    if ((text->interpretation->results = DBcreateResults())) created |= kResults;
    else ok = false;
  }
  if (ok && !text->parent) {
    if ((text->parent = DBcreateStudy())) created |= kStudy;
    else ok = false;
  }
  studyOB *study = ok ? static_cast<studyOB *>(text->parent) : nullptr;
  // A text the caller brought may have a parent of another type; it is rejected before any study
  // field is used.
  if (ok && study->objectType != DB_Study) ok = false;
  if (ok && !study->patient) {
    if ((study->patient = DBcreatePatient())) created |= kPatient;
    else ok = false;
  }
  if (!ok) {
    releaseText(created, place);
    return -1;
  }
  interpretationOB *interp = text->interpretation;
  resultsOB *results = interp->results;
  // Links are made only once the whole chain exists, so both ends of each are present.
  OBcreateLink(2, study->patient, study);
  OBcreateLink(24, study, text);
  OBcreateLink(30, study, results);
  OBcreateLink(31, results, interp);
  OBcreateLink(32, interp, text);
  OBcreateLink(36, text, text->privateData);

  // Each step runs even after an earlier one failed; the outcome is judged once at the end.
  int failed = 0;
  if (importRows(OBlayoutText, text, d, kTextRows) != 0) failed = 1;
  // Only keywords present in the dataset are written, so the other slots keep their text.
  if (DCelement *e = anywhere(d, DCP_InterpretationKeyword)) {
    for (int i = 0; i < 10; ++i)
      if (const char *k = DCODgetElementTextAt(e, i)) cutInto(text->privateData->keywords[i], 82, k);
  }
  if (importRows(OBlayoutInterpretation, interp, d, kInterpretationRows) != 0) failed = 1;
  if (!interp->results) {
    failed = 1;
  } else if (importRows(OBlayoutResults, interp->results, d, kResultsRows) != 0) {
    failed = 1;
  }
  if (OBimportStudyFields(study, d) != 0) failed = 1;
  if (OBimportPatientFields(study->patient, d) != 0) failed = 1;

  if (!failed) {
    // The buffers start empty, so a status other than the two below gives the text an empty date
    // and time.
    char type[20] = "", status[20] = "", date[20] = "", time[10] = "";
    OBinterpretationVaGet(interp, OB_FIELD(48, 4), type, OB_FIELD(48, 5), status, 0);
    // The text takes its type, status and date from the interpretation, so this must follow the
    // interpretation rows. The status, compared without regard to case, picks the recorded or the
    // transcribed date and time.
    if (strcasecmp(status, "RECORDED") == 0)
      OBinterpretationVaGet(interp, OB_FIELD(48, 6), date, OB_FIELD(48, 7), time, 0);
    else if (strcasecmp(status, "TRANSCRIBED") == 0)
      OBinterpretationVaGet(interp, OB_FIELD(48, 10), date, OB_FIELD(48, 11), time, 0);
    OBtextVaSet(text, OB_FIELD(48, 4), type, OB_FIELD(48, 5), status, OB_FIELD(48, 0), date, OB_FIELD(48, 1), time, 0);
    return 0;
  }
  releaseText(created, place);
  return -1;
}

// Follows the same plan as OBimportTextObject with a shorter chain: datalist, study, patient.
int OBimportDatalistObject(DCdata *d, DBobject **record) {
  if (!d || !record) return -1;
  if (*record && (*record)->objectType != DB_Datalist) return -1;
  int created = 0;
  datalistOB *list = static_cast<datalistOB *>(*record);
  if (!list) {
    if (!(list = DBcreateDatalist())) return -1;
    *record = list;
    created |= kDatalist;
  }
  bool ok = true;
  if (!list->study) {
    if ((list->study = DBcreateStudy())) created |= kStudy;
    else ok = false;
  }
  if (ok && !list->study->patient) {
    if ((list->study->patient = DBcreatePatient())) created |= kPatient;
    else ok = false;
  }
  int failed = ok ? 0 : 1;
  if (ok) {
    OBcreateLink(2, list->study->patient, list->study);
    OBcreateLink(27, list->study, list);
    DCelement *e;
    // An element that is absent leaves its field alone; one that is present but has no text
    // empties it.
    if ((e = top(d, DCP_DatalistType))) cutInto(list->datalistType, sizeof list->datalistType, text(e));
    if ((e = top(d, DCP_DatalistVersion))) cutInto(list->version, sizeof list->version, text(e));
    if ((e = top(d, DCP_DatalistFormat))) cutInto(list->datalistFormat, sizeof list->datalistFormat, text(e));
    if ((e = top(d, DCM_SOPInstanceUID))) cutInto(list->instanceUid, sizeof list->instanceUid, text(e));
    DCelement *tags = top(d, DCP_DatalistTag);
    DCelement *values = top(d, DCP_DatalistTagValue);
    // Tag i belongs to value i. All ten pairs are written, and a missing entry becomes an empty
    // string, so no old tag is left beside a new value.
    for (int i = 0; i < 10; ++i) {
      cutInto(list->tags[i], sizeof list->tags[i], DCODgetElementTextAt(tags, i));
      cutInto(list->tagValues[i], sizeof list->tagValues[i], DCODgetElementTextAt(values, i));
    }
    if (OBimportStudyFields(list->study, d) != 0) failed = 1;
    if (OBimportPatientFields(list->study->patient, d) != 0) failed = 1;
  }
  if (!failed) return 0;
  studyOB *st = list->study;
  patientOB *pa = st ? st->patient : nullptr;
  // The patient is released before the study that points to it, and the datalist last; only
  // records made by this call are touched.
  if ((created & kPatient) && pa) {
    st->patient = nullptr;
    DBfreePatient(pa);
  }
  if ((created & kStudy) && st) {
    list->study = nullptr;
    DBfreeStudy(st);
  }
  if (created & kDatalist) {
    OBdatalistFree(list);
    *record = nullptr;
  }
  return -1;
}

// A text record lets extract fall back to a plain copy, provided its source kind is 0.
int DCODextractTextDocument(textOB *text, BAstream *input, BAstream *output) {
  return extract(text, input, output, true);
}

// There is no text record here, so the input has to be a readable dataset that holds a document.
int DCODextractEmbeddedDocument(BAstream *input, BAstream *output) {
  return extract(nullptr, input, output, false);
}
