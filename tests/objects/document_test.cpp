// Document records and release by type.
#include <cstdlib>
#include <cstring>

#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "objects/OBlink.h"
#include "objects/OBstatus.h"
#include "OBtestUtil.h"

using namespace obtest;

// The setter and getter of each record type get the same field list, so a field added to only one
// of them fails here. The list entries give the group and the element that OB_FIELD combines, and
// T adds a length.
TEST(OBdocument, WritableRecordsRoundTripTheirFields) {
  {
    Owned<textOB> text(DBallocText());
    roundTrip<textOB>(OBtextVaSet, OBtextVaGet, text.get(),
                      {T(1, 7, 64), T(1, 8, 64), T(1, 9, 18), I(1, 10), T(49, 0, 64), T(5, 6, 64), T(5, 7, 18),
                       I(5, 8), T(49, 1, 254), D(3, 3), T(3, 4, 32), T(4, 0, 64), T(5, 60, 64), T(5, 61, 18),
                       I(5, 62), T(5, 51, 64), T(5, 52, 18), I(5, 53), T(48, 4, 16), T(48, 5, 16), D(48, 0),
                       T(48, 1, 8)});
    // Set up before the failing call, so that it catches the message the call prints.
    Stderr err;
    // A field number is group x 2048 + element, so (1, 0) is printed as 1 x 2048 + 0 = 2048.
    EXPECT_EQ(OBtextVaSet(text.get(), OB_FIELD(1, 0), DB_Text, 0), OB_ERR);
    EXPECT_NE(err.text().find("OBtextVaSet: invalid textOB field: 2048\n"), std::string::npos);
  }
  {
    Owned<interpretationOB> in(DBallocInterpretation());
    roundTrip<interpretationOB>(
        OBinterpretationVaSet, OBinterpretationVaGet, in.get(),
        {T(1, 7, 64), T(1, 8, 64), T(1, 9, 18), I(1, 10), T(5, 63, 64), T(5, 64, 18), I(5, 65), T(4, 0, 64), D(48, 0),
         T(48, 1, 8), T(47, 2, 64), T(48, 2, 32), T(48, 3, 64), T(48, 4, 16), T(48, 5, 16), D(48, 6), T(48, 7, 8),
         T(48, 8, 64), T(48, 9, 64), D(48, 10), T(48, 11, 8), T(48, 12, 64), T(48, 13, 1024), T(48, 14, 64)});
  }
  {
    Owned<resultsOB> results(DBallocResults());
    roundTrip<resultsOB>(OBresultsVaSet, OBresultsVaGet, results.get(),
                         {T(1, 7, 64), T(1, 8, 64), T(1, 9, 18), I(1, 10), T(5, 6, 64), T(5, 7, 18), I(5, 8),
                          T(4, 0, 64), D(47, 0), T(47, 1, 8), T(47, 2, 64), T(47, 3, 32), T(47, 4, 64)});
  }
}

// CREATED is an answer of the getter, not stored data: the record's own status stays empty until a
// caller sets one.
TEST(OBdocument, InterpretationStatusReadsCreatedUntilSet) {
  Owned<interpretationOB> in(DBallocInterpretation());
  char status[18];
  EXPECT_EQ(OBinterpretationVaGet(in.get(), OB_FIELD(48, 5), status, 0), 0);
  EXPECT_STREQ(status, "CREATED");
  // Reading must not write the default into the record; an empty statusId still tells "never set"
  // from "set to CREATED".
  EXPECT_EQ(in->statusId[0], 0);
  EXPECT_EQ(OBinterpretationVaSet(in.get(), OB_FIELD(48, 5), "APPROVED", 0), 0);
  EXPECT_EQ(OBinterpretationVaGet(in.get(), OB_FIELD(48, 5), status, 0), 0);
  EXPECT_STREQ(status, "APPROVED");
}

// Only the exact format WAVE counts as sound: a longer word that starts with it, lower case and an
// empty text all give 0.
TEST(OBdocument, TextIsSound) {
  Owned<textOB> text(DBallocText());
  struct Case {
    const char *format;
    int sound;
  } cases[] = {{"WAVE", 1}, {"WAVEFORM", 0}, {"wave", 0}, {"", 0}};
  for (const Case &c : cases) {
    std::strcpy(text->format, c.format);
    EXPECT_EQ(OBtextIsSound(text.get()), c.sound) << c.format;
  }
  Owned<soundOB> sound(DBallocSound());
  // The format alone would pass, so the 0 expected below for this record can only come from the
  // check of its object type.
  std::strcpy(sound->format, "WAVE");
  Stderr err;
  EXPECT_EQ(OBtextIsSound(nullptr), 0);
  EXPECT_EQ(OBtextIsSound(sound.get()), 0);
  // The whole text is compared, so the two calls must print one line each, in this order, and the
  // loop above must not add to it.
  EXPECT_EQ(err.text(), "OBtextIsSound : Text is null\nOBtextIsSound: bad object type\n");
}

// Read-only documents are filled directly and read through their getters.
TEST(OBdocument, ReadOnlyDocumentsReadTheirFields) {
  Owned<presentationStateOB> ps(DBallocPresentationState());
  std::strcpy(ps->label, "LABEL");
  std::strcpy(ps->creationTime, "10:11:12");
  // The object number comes back as (5, 66), beside fields of groups 51 and 5 in one call.
  ps->objectNumber = 4;
  // References are read as fields too: the system id in seriesRef comes back as (5, 12).
  std::strcpy(ps->seriesRef.systemId, "SER");
  char label[26], time[10], series[66];
  int32_t number = 0;
  EXPECT_EQ(OBpresentationStateVaGet(ps.get(), OB_FIELD(51, 0), label, OB_FIELD(51, 3), time, OB_FIELD(5, 66),
                                     &number, OB_FIELD(5, 12), series, 0),
            0);
  EXPECT_STREQ(label, "LABEL");
  EXPECT_STREQ(time, "10:11:12");
  EXPECT_EQ(number, 4);
  EXPECT_STREQ(series, "SER");

  Owned<keyImageNoteOB> kin(DBallocKeyImageNote());
  // No terminator is written here. The getter must still hand back a terminated text of all 256
  // characters, for which the caller's buffer has room to spare.
  std::memset(kin->description, 'D', 256);
  std::strcpy(kin->observerName, "OBSERVER");
  std::strcpy(kin->studyRef.creationDate, "01-JAN-2001");
  char description[258], observer[130], studyDate[20];
  EXPECT_EQ(OBkeyImageNoteVaGet(kin.get(), OB_FIELD(29, 8), description, OB_FIELD(52, 5), observer, OB_FIELD(5, 7),
                                studyDate, 0),
            0);
  EXPECT_EQ(std::strlen(description), 256u);
  EXPECT_STREQ(observer, "OBSERVER");
  EXPECT_STREQ(studyDate, "01-JAN-2001");

  Owned<datalistOB> dl(DBallocDatalist());
  std::strcpy(dl->datalistFormat, "FORMAT");
  std::strcpy(dl->stationId, "STATION");
  char format[26], station[66];
  EXPECT_EQ(OBdatalistVaGet(dl.get(), OB_FIELD(55, 2), format, OB_FIELD(1, 8), station, 0), 0);
  EXPECT_STREQ(format, "FORMAT");
  EXPECT_STREQ(station, "STATION");

  Stderr err;
  int32_t v;
  char text[66];
  // One call with two unknown fields must report both, so the getter goes on after the first: (1,
  // 8) is 2048 + 8 = 2056 and (1, 2) is 2050.
  EXPECT_EQ(OBpresentationStateVaGet(ps.get(), OB_FIELD(1, 8), text, OB_FIELD(1, 2), &v, 0), OB_ERR);
  // A null record is refused with an error and a message before any field is looked at; the empty
  // field list would otherwise be valid.
  EXPECT_EQ(OBkeyImageNoteVaGet(nullptr, 0), OB_ERR);
  std::string out = err.text();
  EXPECT_NE(out.find("OBpresentationStateVaGet: invalid presentationStateOB field: 2056\n"), std::string::npos);
  EXPECT_NE(out.find("OBpresentationStateVaGet: invalid presentationStateOB field: 2050\n"), std::string::npos);
  EXPECT_NE(out.find("OBkeyImageNoteVaGet: ps is NULL\n"), std::string::npos);
}

// What each document owns goes with its last reference, and only then.
TEST(OBdocument, ReleasesFreeWhatTheRecordOwns) {
  presentationStateOB *ps = DBallocPresentationState();
  ps->referencedSops = DBallocReferencedSOP();
  // Two list entries, so that the release has to walk the list and not just drop its head.
  ps->referencedSops->next = DBallocReferencedSOP();
  ps->importInfo = DBallocImportInfo();
  // The buffer is handed over to the record; the test does not free it itself.
  ps->importInfo->buffer = std::malloc(10);
  // The record now has two references: one from the allocation, one from here.
  DBaddReference(ps);
  // The first release only gives up a reference. The record stays readable, and what it owns must
  // still be attached.
  EXPECT_EQ(OBpresentationStateFree(ps), 0);
  EXPECT_NE(ps->referencedSops, nullptr);
  EXPECT_NE(ps->importInfo, nullptr);
  // This drops the last reference and frees the record with its list, import information and
  // buffer. The pointer must not be used after it.
  EXPECT_EQ(OBpresentationStateFree(ps), 0);

  keyImageNoteOB *kin = DBallocKeyImageNote();
  kin->referencedSops = DBallocReferencedSOP();
  kin->importInfo = DBallocImportInfo();
  // OBobjectFree gets no type from the caller; it finds the release function from the object type
  // in the record.
  EXPECT_EQ(OBobjectFree(kin), 0);

  overlayOB *overlay = DBallocOverlay();
  // The generic allocator takes a type code and returns a general pointer, hence the cast to the
  // record's own type.
  overlay->planes = reinterpret_cast<overlayMultipleOB *>(DBallocObject(DB_OverlayMultiple));
  overlay->importInfo = DBallocImportInfo();
  EXPECT_EQ(OBobjectFree(overlay), 0);
  curveOB *curve = DBallocCurve();
  curve->rows = reinterpret_cast<curveMultipleOB *>(DBallocObject(DB_CurveMultiple));
  curve->importInfo = DBallocImportInfo();
  EXPECT_EQ(OBobjectFree(curve), 0);

  // A text releases its import information, private data, interpretation
  // and the interpretation's results, and leaves its study's list.
  studyOB *study = DBallocStudy();
  // Three siblings let one list show a removal from the middle, from the head and of the last
  // entry left.
  textOB *texts[3];
  for (textOB *&t : texts) {
    t = DBallocText();
    // The link only ties the text to the study; the sibling list is joined by hand below.
    OBcreateLink(24, study, t);
  }
  study->texts = texts[0];
  texts[0]->next = texts[1];
  texts[1]->previous = texts[0];
  texts[1]->next = texts[2];
  texts[2]->previous = texts[1];
  textOB *middle = texts[1];
  middle->importInfo = DBallocImportInfo();
  middle->importInfo->buffer = std::malloc(10);
  middle->privateData = DBallocPrivateData();
  middle->interpretation = DBallocInterpretation();
  middle->interpretation->results = DBallocResults();
  // The middle text goes with all it owns, and its neighbours must be joined to each other.
  // texts[1] is dangling from here on.
  EXPECT_EQ(OBobjectFree(middle), 0);
  EXPECT_EQ(texts[0]->next, texts[2]);
  EXPECT_EQ(texts[2]->previous, texts[0]);
  // Releasing the head must move the study's list pointer to the next text, or the study would
  // keep a freed address.
  EXPECT_EQ(OBtextFree(texts[0]), 0);
  EXPECT_EQ(study->texts, texts[2]);
  EXPECT_EQ(OBtextFree(texts[2]), 0);
  EXPECT_EQ(study->texts, nullptr);
  // The study was never owned by its texts, so it is released separately, once its list is empty.
  DBfreeStudy(study);

  // A sound is released like a text.
  soundOB *sound = DBallocSound();
  sound->importInfo = DBallocImportInfo();
  EXPECT_EQ(OBobjectFree(sound), 0);
}

// The null pointer counts as success, so callers may release an optional record without a test of
// their own.
TEST(OBdocument, ObjectFreeByType) {
  EXPECT_EQ(OBobjectFree(nullptr), 0);
  EXPECT_EQ(OBobjectFree(DBallocResults()), 0);
  EXPECT_EQ(OBobjectFree(DBallocApproval()), 0);
  DBobject *list = DBallocVoiLut();
  // The list record owns its window entries, so one release of the list has to take the entry
  // along.
  static_cast<voiLutOB *>(list)->windows = DBallocVoiLutMultiple();
  EXPECT_EQ(OBobjectFree(list), 0);
  // The release function's own answer comes back: a record of no table.
  Owned<textOB> text(DBallocText());
  // 99 stands for no known record type. The release must fail without freeing, since the same
  // record is used again below.
  text->objectType = 99;
  EXPECT_EQ(OBobjectFree(text.get()), -10015);
  // The true type goes back in, as the record is a text again for the next check and for its owner
  // at the end of the test.
  text->objectType = DB_Text;
  Stderr err;
  // A typed release refuses a record of another type and leaves it alone; the owner still holds
  // this text.
  EXPECT_EQ(OBdatalistFree(reinterpret_cast<datalistOB *>(text.get())), OB_ERR);
  EXPECT_EQ(err.text(), "OBdatalistFree: bad object type\n");
}
