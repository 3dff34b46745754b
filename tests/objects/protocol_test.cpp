// Protocol, equipment and frame-of-reference records.
#include <cstdlib>
#include <cstring>

#include "objects/OBprotocol.h"
#include "objects/OBshared.h"
#include "objects/OBstatus.h"
#include "OBtestUtil.h"
#include "owned_by.h"

using namespace obtest;

namespace {

// Checks the acquisition protocol, camera protocol, equipment and frame-of-reference records
// through their variadic setters and getters. Plain fields are round-tripped first; later tests
// follow counts, positions and arrays, then the sub-records that a parent makes when one of its
// fields is set. The series built here carries the modality text that decides whether equipment or
// a frame of reference may have its sub-record. The parent only points at that series, so the
// caller owns it and must keep it alive while the parent uses it.
seriesOB *seriesOfModality(const char *modality) {
  seriesOB *s = DBallocSeries();
  std::strcpy(s->modality, modality);
  return s;
}

}  // namespace

TEST(OBprotocol, RecordsRoundTripTheirPlainFields) {
  CurrentDb db(-1);
  {
    Owned<acqProtocolOB> acq(DBallocAcqProtocol());
    std::vector<Field> f = keyFields();
    for (Field x : {T(1, 3, 96), T(41, 0, 64), T(41, 1, 64), I(41, 2), I(28, 46), I(28, 47), I(22, 11),
                    T(5, 54, 64), T(5, 55, 18), I(5, 56), I(41, 12), I(41, 13), I(41, 14), I(41, 15), I(41, 16),
                    I(41, 18), I(41, 19), I(41, 50), I(41, 55), I(41, 56), I(41, 60), I(41, 61), I(41, 62),
                    R(41, 57), R(41, 58), R(41, 59), R(41, 63), R(41, 64), R(41, 65)})
      f.push_back(x);
    // 41.20 to 41.29 are ten plain integers in a row, so a loop adds them.
    for (int i = 20; i <= 29; ++i) f.push_back(I(41, i));
    roundTrip<acqProtocolOB>(OBacqProtocolVaSet, OBacqProtocolVaGet, acq.get(), f);
    int32_t angle = 0;
    // 22.23 is a second id for the value stored through 41.19.
    EXPECT_EQ(OBacqProtocolVaGet(acq.get(), OB_FIELD(22, 23), &angle, 0), 0);
    EXPECT_EQ(angle, intValue(OB_FIELD(41, 19)));
  }
  {
    Owned<camProtocolOB> cam(DBallocCamProtocol());
    roundTrip<camProtocolOB>(OBcamProtocolVaSet, OBcamProtocolVaGet, cam.get(),
                             {T(1, 7, 64), T(1, 8, 64), T(1, 9, 18), I(5, 56), T(44, 0, 64), T(44, 1, 64), I(44, 2),
                              I(44, 3), I(44, 4), I(44, 5), I(44, 12), I(44, 13), I(44, 14), I(44, 15), R(44, 16),
                              I(44, 17), I(44, 18)});
    // A text field of 64 characters is read into 66 bytes, which leaves room for the terminator.
    char name[66];
    // The camera getter also answers 41.0, with the text that was stored through its own 44.0.
    EXPECT_EQ(OBcamProtocolVaGet(cam.get(), OB_FIELD(41, 0), name, 0), 0);
    EXPECT_EQ(std::string(name), textValue(OB_FIELD(44, 0), 64).substr(0, 64));
    // 5.56 lands in the record's key number, not in a field of its own.
    EXPECT_EQ(cam->number, intValue(OB_FIELD(5, 56)));
  }
  {
    Owned<equipmentOB> e(DBallocEquipment());
    std::vector<Field> f = keyFields();
    for (Field x : {I(1, 2), T(4, 0, 64), T(24, 0, 64), T(24, 1, 64), T(24, 2, 96), T(24, 3, 16), T(24, 4, 64),
                    T(24, 5, 64), T(24, 6, 64), R(24, 7), I(24, 8)})
      f.push_back(x);
    roundTrip<equipmentOB>(OBequipmentVaSet, OBequipmentVaGet, e.get(), f);
  }
  {
    Owned<equipSCOB> sc(DBallocEquipSC());
    std::vector<Field> f = keyFields();
    for (Field x : {I(1, 2), T(25, 0, 16), T(25, 1, 64), T(25, 2, 64), T(25, 3, 16), T(25, 4, 64)}) f.push_back(x);
    roundTrip<equipSCOB>(OBequipSCVaSet, OBequipSCVaGet, sc.get(), f);
  }
  {
    Owned<frameOfRefOB> fr(DBallocFrameOfRef());
    std::vector<Field> f = keyFields();
    for (Field x : {I(1, 2), T(4, 0, 64), T(26, 0, 64), T(26, 1, 64)}) f.push_back(x);
    roundTrip<frameOfRefOB>(OBframeOfRefVaSet, OBframeOfRefVaGet, fr.get(), f);
  }
  {
    Owned<frameUSOB> us(DBallocFrameUS());
    std::vector<Field> f = keyFields();
    // In group 27, elements 0 to 7 are integers and 8 to 11 floats, so the two ranges need
    // different kinds.
    for (int i = 0; i <= 7; ++i) f.push_back(I(27, i));
    for (int i = 8; i <= 11; ++i) f.push_back(R(27, i));
    roundTrip<frameUSOB>(OBframeUSVaSet, OBframeUSVaGet, us.get(), f);
  }
}

TEST(OBprotocol, AcqProtocolCountsArraysAndPositions) {
  Owned<acqProtocolOB> acq(DBallocAcqProtocol());
  struct Clamp {
    int id, value, stored;
  } clamps[] = {{OB_FIELD(41, 8), 40, 16}, {OB_FIELD(41, 8), -3, 0}, {OB_FIELD(41, 6), 11, 10},
                {OB_FIELD(41, 30), 17, 16}, {OB_FIELD(41, 30), 5, 5}};
  // Counts are forced into range without an error: 40 becomes 16, -3 becomes 0 and 11 becomes 10.
  // The order of the cases matters, because the last one leaves 41.30 at 5, and the array checks
  // further down rely on those 5 groups.
  for (const Clamp &c : clamps) {
    int32_t v = -1;
    EXPECT_EQ(OBacqProtocolVaSet(acq.get(), c.id, c.value, 0), 0);
    EXPECT_EQ(OBacqProtocolVaGet(acq.get(), c.id, &v, 0), 0);
    EXPECT_EQ(v, c.stored) << c.id;
  }

  // Out-of-range positions store nothing, say so, and keep the status.
  {
    Stderr err;
    // 41.35 chooses the slot that 41.39 then fills. Slots run from 0 to 15, so 16 is one past the
    // end; the call still returns 0, and only the message tells that nothing was stored.
    EXPECT_EQ(OBacqProtocolVaSet(acq.get(), OB_FIELD(41, 35), 16, OB_FIELD(41, 39), 140, 0), 0);
    EXPECT_EQ(err.text(), "OBacqProtocolVaSet: cannot set EnergyWindowCenter[16]\n");
  }
  EXPECT_EQ(OBacqProtocolVaSet(acq.get(), OB_FIELD(41, 35), 15, OB_FIELD(41, 39), 140, 0), 0);
  EXPECT_EQ(acq->energyWindowCenters[15], 140);

  // Group elements: the setter's and the getter's positions.
  EXPECT_EQ(OBacqProtocolVaSet(acq.get(), OB_FIELD(41, 37), 2, OB_FIELD(41, 43), 7, OB_FIELD(41, 49), "THIRD", 0), 0);
  int32_t images = 0;
  char *name = nullptr;
  // The getter is given its own position in its own list. 41.37 takes a plain number even here,
  // while the other ids take addresses to fill.
  EXPECT_EQ(OBacqProtocolVaGet(acq.get(), OB_FIELD(41, 37), 2, OB_FIELD(41, 43), &images, OB_FIELD(41, 49), &name, 0),
            0);
  EXPECT_EQ(images, 7);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "THIRD");
  EXPECT_NE(name, acq->groupNames[2]);  // a copy, not the record's slot
  std::free(name);
  {
    Stderr err;
    // The marker value shows that a position out of range leaves the destination untouched,
    // although the status is still 0.
    images = -5;
    EXPECT_EQ(OBacqProtocolVaGet(acq.get(), OB_FIELD(41, 37), 16, OB_FIELD(41, 43), &images, 0), 0);
    EXPECT_EQ(err.text(), "OBacqProtocolVaSet: cannot get NbImagesInGroup[16]\n");
    EXPECT_EQ(images, -5);
  }

  // Whole arrays follow their counts (5 groups, 2 processing ids).
  const int32_t delays[16] = {1, 2, 3, 4, 5, 6};
  const char *ids[3] = {"P1", nullptr, "P3"};
  // 41.6 must precede 41.7. The clamp cases left that count at 10, while ids has only three
  // entries; lowering it to 2 first stops the setter after "P1" and the null, so "P3" is not
  // stored.
  EXPECT_EQ(OBacqProtocolVaSet(acq.get(), OB_FIELD(41, 32), delays, OB_FIELD(41, 6), 2, OB_FIELD(41, 7), ids, 0), 0);
  EXPECT_EQ(acq->delayBetweenImages[4], 5);
  // delays[5] is 6, but with 5 groups the copy ends at index 4 and this slot stays 0.
  EXPECT_EQ(acq->delayBetweenImages[5], 0);
  int32_t *readDelays = nullptr;
  char **readIds = nullptr;
  int32_t nbDetectors = 0;
  EXPECT_EQ(OBacqProtocolVaGet(acq.get(), OB_FIELD(41, 32), &readDelays, OB_FIELD(41, 7), &readIds, OB_FIELD(41, 51),
                               &nbDetectors, 0),
            0);
  // Takes over the array before the first ASSERT, which returns from the test on failure and would
  // otherwise leak it.
  Malloced<int32_t> heldDelays(readDelays);
  ASSERT_NE(readDelays, nullptr);
  EXPECT_EQ(readDelays[4], 5);
  ASSERT_NE(readIds, nullptr);
  EXPECT_STREQ(readIds[0], "P1");
  // A null entry in the source array is stored as an empty text, so readers get a string and not a
  // null pointer.
  EXPECT_STREQ(readIds[1], "");
  EXPECT_EQ(nbDetectors, 2);
  // The count must match the number of texts returned, since each text is freed along with the
  // array.
  OBfreeTextArray(readIds, 2);

  // What the getter refuses.
  Stderr err;
  int32_t v = 0;
  // 41.3 can be set but not read: its value comes back through 28.46, as the last lines show. The
  // number in the message is 41 * 2048 + 3 = 83971.
  EXPECT_EQ(OBacqProtocolVaGet(acq.get(), OB_FIELD(41, 3), &v, 0), OB_ERR);
  EXPECT_EQ(OBacqProtocolVaGet(acq.get(), OB_FIELD(41, 39), &v, 0), OB_ERR);
  EXPECT_EQ(OBacqProtocolVaGet(acq.get(), OB_FIELD(44, 10), &v, 0), OB_ERR);
  std::string text = err.text();
  EXPECT_NE(text.find("OBacqProtocolVaGet: invalid acqProtocolOB field: 83971\n"), std::string::npos);
  EXPECT_EQ(OBacqProtocolVaSet(acq.get(), OB_FIELD(41, 3), 128, 0), 0);
  EXPECT_EQ(OBacqProtocolVaGet(acq.get(), OB_FIELD(28, 46), &v, 0), 0);
  EXPECT_EQ(v, 128);
}

// Camera fields given to the acquisition protocol make its camera protocol,
// with a new key copied into the protocol's reference.
TEST(OBprotocol, CameraProtocolIsMadeOnDemandAndReleasedWithItsProtocol) {
  CurrentDb db(-1);
  acqProtocolOB *acq = DBallocAcqProtocol();
  // Frees the protocol if an ASSERT returns early; acq stays a plain pointer for looking at the
  // fields.
  OwnedBy<acqProtocolOB, OBacqProtocolFree> owner(acq);
  int32_t type = 0;
  // Reading a camera field does not create the camera protocol. The call succeeds and leaves the
  // pointer null, so a caller cannot tell from the status that there was none.
  EXPECT_EQ(OBacqProtocolVaGet(acq, OB_FIELD(44, 2), &type, 0), 0);  // none yet: nothing read
  EXPECT_EQ(acq->camProtocol, nullptr);
  // The first camera field creates the camera protocol and the later ones in the same list go to
  // it. The float is passed as a double, as variadic calls require.
  EXPECT_EQ(OBacqProtocolVaSet(acq, OB_FIELD(44, 2), 3, OB_FIELD(44, 16), 1.5, OB_FIELD(44, 6), 2, 0), 0);
  camProtocolOB *cam = acq->camProtocol;
  ASSERT_NE(cam, nullptr);
  EXPECT_STREQ(acq->camProtocolRef.systemId, cam->systemId);
  EXPECT_STREQ(acq->camProtocolRef.creationDate, cam->creationDate);
  EXPECT_EQ(acq->camProtocolRef.number, cam->number);
  EXPECT_NE(cam->systemId[0], 0);
  EXPECT_EQ(cam->cameraType, 3);
  // 1.5 has an exact float form, so comparing with == is sound here.
  EXPECT_EQ(cam->magnification, 1.5f);
  float magnification = 0;
  EXPECT_EQ(OBacqProtocolVaGet(acq, OB_FIELD(44, 2), &type, OB_FIELD(44, 16), &magnification, 0), 0);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(magnification, 1.5f);

  // The camera protocol's own position and elements.
  Stderr err;
  // 44.9 selects slot 1 for the 364. The camera setter also takes 41.35 and 41.40, and position 20
  // is reported and skipped while the status stays 0.
  EXPECT_EQ(OBcamProtocolVaSet(cam, OB_FIELD(44, 9), 1, OB_FIELD(44, 10), 364, OB_FIELD(41, 35), 20,
                               OB_FIELD(41, 40), 9, 0),
            0);
  EXPECT_EQ(err.text(), "OBcamProtocolVaSet: cannot set EnergyWindowWidth[20]\n");
  int32_t *centres = nullptr;
  // Asked through the parent, the getter goes on to the camera protocol and returns an allocated
  // copy that the caller frees.
  EXPECT_EQ(OBacqProtocolVaGet(acq, OB_FIELD(44, 7), &centres, 0), 0);
  ASSERT_NE(centres, nullptr);
  EXPECT_EQ(centres[1], 364);
  std::free(centres);
  // release() hands the pointer over, so the owner does not free the protocol a second time when
  // it goes out of scope.
  EXPECT_EQ(OBacqProtocolFree(owner.release()), 0);
}

TEST(OBprotocol, EquipmentRowsAndSecondaryCaptureSubRecord) {
  CurrentDb db(-1);
  // Both series are declared before the equipment's owner, so they are destroyed after the
  // equipment that points at them.
  Owned<seriesOB> ct(seriesOfModality("CT"));
  Owned<seriesOB> sc(seriesOfModality("SC"));
  equipmentOB *e = DBallocEquipment();
  OwnedBy<equipmentOB, OBequipmentFree> owner(e);
  // The key is filled in by hand before any 25.x field is set, because the sub-record copies it
  // when it is made.
  std::strcpy(e->systemId, "EQ");
  std::strcpy(e->creationDate, "NULL");
  e->number = 5;

  // Secondary-capture fields: only under an "SC" series, silently skipped otherwise.
  e->series = ct.get();
  // The status is 0 although nothing is stored, unlike the frame of reference, which returns an
  // error for fields its series does not allow.
  EXPECT_EQ(OBequipmentVaSet(e, OB_FIELD(25, 1), "DEVICE", 0), 0);
  EXPECT_EQ(e->equipSC, nullptr);
  e->series = nullptr;
  EXPECT_EQ(OBequipmentVaSet(e, OB_FIELD(25, 1), "DEVICE", 0), 0);
  EXPECT_EQ(e->equipSC, nullptr);
  e->series = sc.get();
  const char *versions[2] = {"V1", "V2"};
  // 25.5 gives the number of versions and comes before 25.6, which needs it to know how far to
  // read.
  EXPECT_EQ(OBequipmentVaSet(e, OB_FIELD(25, 1), "DEVICE", OB_FIELD(25, 5), 2, OB_FIELD(25, 6), versions, 0), 0);
  ASSERT_NE(e->equipSC, nullptr);
  EXPECT_STREQ(e->equipSC->systemId, "EQ");
  EXPECT_EQ(e->equipSC->number, 5);
  // The key text ends with the system id, date and number taken from the parent: EQ, NULL and 5.
  EXPECT_STREQ(e->equipSC->keyText, "EQ.EQ.NULL.5");
  char device[66];
  char **readVersions = nullptr;
  EXPECT_EQ(OBequipmentVaGet(e, OB_FIELD(25, 1), device, OB_FIELD(25, 6), &readVersions, 0), 0);
  EXPECT_STREQ(device, "DEVICE");
  ASSERT_NE(readVersions, nullptr);
  EXPECT_STREQ(readVersions[1], "V2");
  OBfreeTextArray(readVersions, 2);
  // Key parts reach the sub-record too.
  EXPECT_EQ(OBequipmentVaSet(e, OB_FIELD(1, 10), 6, 0), 0);
  EXPECT_EQ(e->equipSC->number, 6);

  // Rows follow the larger count; each array fills its own count.
  const char *software[2] = {"SW1", "SW2"};
  const char *dates[3] = {"01-JAN-2001", "31-FEB-2001", "03-MAR-2003"};
  // Two software texts and three calibrations make three rows. The software array has only two
  // entries, so it must be read by its own count and not by the number of rows.
  EXPECT_EQ(OBequipmentVaSet(e, OB_FIELD(24, 9), 2, OB_FIELD(24, 11), 3, OB_FIELD(24, 10), software, 0), 0);
  EXPECT_EQ(OBlistCount(e->multiples), 3);
  Stderr err;
  // One bad date fails the call but does not undo it: the first and third dates are stored and the
  // second row stays empty, as the reads below show.
  EXPECT_EQ(OBequipmentVaSet(e, OB_FIELD(24, 12), dates, 0), OB_ERR);  // 31-FEB refused
  err.text();
  int32_t nbSoftware = 0, nbCalibrations = 0;
  char **readSoftware = nullptr, **readDates = nullptr;
  EXPECT_EQ(OBequipmentVaGet(e, OB_FIELD(24, 9), &nbSoftware, OB_FIELD(24, 11), &nbCalibrations, OB_FIELD(24, 10),
                             &readSoftware, OB_FIELD(24, 12), &readDates, 0),
            0);
  EXPECT_EQ(nbSoftware, 2);
  EXPECT_EQ(nbCalibrations, 3);
  EXPECT_STREQ(readSoftware[1], "SW2");
  EXPECT_STREQ(readDates[0], "01-JAN-2001");
  EXPECT_STREQ(readDates[1], "");
  EXPECT_STREQ(readDates[2], "03-MAR-2003");
  OBfreeTextArray(readSoftware, 2);
  OBfreeTextArray(readDates, 3);
  // A count above the rows reads as the rows.
  e->nbCalibrations = 9;
  EXPECT_EQ(OBequipmentVaGet(e, OB_FIELD(24, 11), &nbCalibrations, 0), 0);
  EXPECT_EQ(nbCalibrations, 3);

  // The last release frees rows and sub-record with their rows.
  EXPECT_EQ(OBequipmentFree(owner.release()), 0);
}

TEST(OBprotocol, SecondaryCaptureModalityKeepsLongAndShortForms) {
  Owned<equipSCOB> sc(DBallocEquipSC());
  char modality[34];
  // The full text goes to modality, and modalityCode holds the two-letter form.
  EXPECT_EQ(OBequipSCVaSet(sc.get(), OB_FIELD(22, 0), "SCANNER", 0), 0);
  EXPECT_EQ(OBequipSCVaGet(sc.get(), OB_FIELD(22, 0), modality, 0), 0);
  EXPECT_STREQ(modality, "SCANNER");
  EXPECT_STREQ(sc->modalityCode, "SC");
  // With the long form emptied, the getter falls back to the two-letter code.
  sc->modality[0] = 0;
  EXPECT_EQ(OBequipSCVaGet(sc.get(), OB_FIELD(22, 0), modality, 0), 0);
  EXPECT_STREQ(modality, "SC");
}

TEST(OBprotocol, FrameOfReferenceServesUltrasoundFieldsOnlyForUS) {
  struct Case {
    const char *modality;
    bool served;
  } cases[] = {{"US", true}, {"USX", false}, {"MR", false}, {"", false}};
  for (const Case &c : cases) {
    Owned<seriesOB> series(seriesOfModality(c.modality));
    frameOfRefOB *fr = DBallocFrameOfRef();
    OwnedBy<frameOfRefOB, OBframeOfRefFree> owner(fr);
    std::strcpy(fr->systemId, "FR");
    std::strcpy(fr->creationDate, "NULL");
    fr->series = series.get();
    Stderr err;
    // For a refused id the setter must still step over its value, here an int and then a double;
    // otherwise it would lose its place and 26.0 would not be stored, as it is in every case.
    int status = OBframeOfRefVaSet(fr, OB_FIELD(27, 3), 12, OB_FIELD(27, 9), 0.25, OB_FIELD(26, 0), "1.2.3", 0);
    std::string text = err.text();
    EXPECT_STREQ(fr->frameOfReferenceUid, "1.2.3") << c.modality;
    if (c.served) {
      EXPECT_EQ(status, 0);
      ASSERT_NE(fr->frameUS, nullptr);
      EXPECT_STREQ(fr->frameUS->systemId, "FR");
      int32_t v = 0;
      float f = 0;
      EXPECT_EQ(OBframeOfRefVaGet(fr, OB_FIELD(27, 3), &v, OB_FIELD(27, 9), &f, 0), 0);
      EXPECT_EQ(v, 12);
      EXPECT_EQ(f, 0.25f);
      // A key part changed on the parent is copied to the existing ultrasound record, which keeps
      // the two keys equal.
      EXPECT_EQ(OBframeOfRefVaSet(fr, OB_FIELD(1, 7), "NEW", 0), 0);
      EXPECT_STREQ(fr->frameUS->systemId, "NEW");
    } else {
      EXPECT_EQ(status, OB_ERR) << c.modality;
      // 55299 is 27 * 2048 + 3, the first refused id.
      EXPECT_NE(text.find("OBframeOfRefVaSet: invalid frameOfRefOB field: 55299\n"), std::string::npos);
      EXPECT_EQ(fr->frameUS, nullptr);
    }
    EXPECT_EQ(OBframeOfRefFree(owner.release()), 0);
  }
}

TEST(OBprotocol, SubRecordFunctionsAndReleaseMessages) {
  Stderr err;
  EXPECT_EQ(_OBacqProtocolCamProtocol(nullptr, 1), nullptr);
  Owned<equipmentOB> e(DBallocEquipment());
  EXPECT_EQ(_OBacqProtocolCamProtocol(reinterpret_cast<acqProtocolOB *>(e.get()), 1), nullptr);
  // Called with 0 on new equipment, which has no sub-record yet, this returns null.
  EXPECT_EQ(_OBequipmentEquipmentSC(e.get(), 0), nullptr);
  EXPECT_EQ(_OBframeOfRefFrameUS(reinterpret_cast<frameOfRefOB *>(e.get()), 1), nullptr);
  EXPECT_EQ(OBframeUSFree(nullptr), OB_ERR);
  Owned<frameUSOB> us(DBallocFrameUS());
  // The refused release leaves the ultrasound record with its Owned, which still frees it.
  EXPECT_EQ(OBequipmentFree(reinterpret_cast<equipmentOB *>(us.get())), OB_ERR);
  std::string text = err.text();
  // The texts are matched exactly, including the space that some messages have before the colon.
  EXPECT_NE(text.find("_OBacqProtocolCamProtocol : Parent is null\n"), std::string::npos);
  EXPECT_NE(text.find("_OBacqProtocolCamProtocol : bad object type\n"), std::string::npos);
  EXPECT_NE(text.find("_OBframeOfRefFrameUS: bad object type\n"), std::string::npos);
  EXPECT_NE(text.find("OBframeUSFree : FrameUS is null\n"), std::string::npos);
  EXPECT_NE(text.find("OBequipmentFree: bad object type\n"), std::string::npos);
}
