// Hub records: image, series, study and patient; the tree and its releases.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "objects/OBdocument.h"
#include "objects/OBfullName.h"
#include "objects/OBhub.h"
#include "objects/OBlink.h"
#include "objects/OBprotocol.h"
#include "objects/OBshared.h"
#include "objects/OBstatus.h"
#include "OBtestUtil.h"

using namespace obtest;

namespace {

// Starts the field lists of image, series, study and patient: the key fields, then (1, 2) and (1,
// 3), which all four share.
std::vector<Field> header() {
  std::vector<Field> f = keyFields();
  f.push_back(I(1, 2));
  f.push_back(T(1, 3, 96));
  return f;
}

// Each reference k takes three fields in a row in group 5: two texts and an integer. For k = 4
// these are (5, 12), (5, 13) and (5, 14); for k = 9 they are (5, 27) to (5, 29).
void addRefs(std::vector<Field> &f, std::initializer_list<int> ks) {
  for (int k : ks) {
    f.push_back(T(5, 3 * k, 64));
    f.push_back(T(5, 3 * k + 1, 18));
    f.push_back(I(5, 3 * k + 2));
  }
}

void add(std::vector<Field> &f, std::initializer_list<Field> more) { f.insert(f.end(), more); }

// Fills the key parts directly, without the setters. The copies are not bounded, so the system id
// must fit its array. All records get the same date, and only system id and number tell them
// apart.
template <typename R>
void keyed(R *r, const char *system, int32_t number) {
  std::strcpy(r->systemId, system);
  std::strcpy(r->creationDate, "01-JAN-2001");
  r->number = number;
}

// A patient, a study, a series of the given modality and n images, linked and
// listed as the study list builds them.
struct Tree {
  // Plain pointers without a destructor: a test has to release the tree itself, normally through
  // the patient. The pointers, and those in images, are not cleared when a record goes.
  patientOB *patient;
  studyOB *study;
  seriesOB *series;
  std::vector<imageOB *> images;
  Tree(const char *modality, int n) {
    patient = DBallocPatient();
    study = DBallocStudy();
    series = DBallocSeries();
    keyed(patient, "PA", 1);
    keyed(study, "ST", 2);
    keyed(series, "SE", 3);
    // The first argument picks the kind of link: 2 for patient and study, 3 for study and series,
    // 5 for series and image. Linking and listing are two steps, and a child needs both to be
    // reached from above and from below.
    EXPECT_EQ(OBcreateLink(2, patient, study), 0);
    EXPECT_EQ(OBcreateLink(3, study, series), 0);
    EXPECT_EQ(OBappendChild(patient, study), 0);
    EXPECT_EQ(OBappendChild(study, series), 0);
    EXPECT_EQ(OBseriesVaSet(series, OB_FIELD(22, 0), modality, 0), 0);
    for (int i = 0; i < n; ++i) {
      imageOB *image = DBallocImage();
      // Numbers run from 10, so images[1] has number 11. With n = 0 the series stays without
      // images.
      keyed(image, "IM", 10 + i);
      EXPECT_EQ(OBcreateLink(5, series, image), 0);
      EXPECT_EQ(OBappendChild(series, image), 0);
      images.push_back(image);
    }
  }
};

}  // namespace

TEST(OBhub, RecordsRoundTripTheirFields) {
  {
    Owned<imageOB> image(DBallocImage());
    // The list grows by plain ranges below, where neighbouring elements share a type; the rest is
    // named one by one.
    std::vector<Field> f = header();
    add(f, {T(4, 0, 64)});
    addRefs(f, {4, 9});
    add(f, {I(28, 0), T(28, 1, 16), T(28, 2, 16), D(28, 3), T(28, 4, 8), T(28, 5, 16), T(28, 6, 16), I(28, 7),
            D(28, 8), T(28, 9, 8), I(28, 10), T(28, 11, 16), T(28, 25, 64), T(28, 26, 64), R(28, 27), T(28, 28, 8),
            T(28, 29, 8), R(28, 30), T(28, 31, 16), R(28, 32), R(28, 33), R(28, 38), R(28, 39), I(28, 40), I(28, 41),
            I(28, 42), T(28, 43, 16), I(28, 44), T(28, 45, 16), I(22, 8), I(22, 11), D(3, 3), T(3, 4, 32), T(3, 0, 16),
            T(3, 1, 16), T(3, 2, 64), T(3, 5, 254), I(3, 6), I(3, 7), T(28, 55, 64), I(28, 56), T(28, 57, 16),
            T(28, 58, 16), T(28, 63, 64)});
    for (int i = 12; i <= 24; ++i) f.push_back(R(28, i));
    for (int i : {34, 35, 36, 37}) f.push_back(I(28, i));
    for (int i = 46; i <= 54; ++i) f.push_back(I(28, i));
    roundTrip<imageOB>(OBimageVaSet, OBimageVaGet, image.get(), f);
    // (5, 66) is a second name for the image number: it must read what the round trip left in (28,
    // 0).
    int32_t number = 0;
    EXPECT_EQ(OBimageVaGet(image.get(), OB_FIELD(5, 66), &number, 0), 0);
    EXPECT_EQ(number, intValue(OB_FIELD(28, 0)));
    float volume = 0;
    EXPECT_EQ(OBimageVaGet(image.get(), OB_FIELD(28, 59), &volume, 0), 0);
    // (28, 59) reads the same value as (28, 27). The expected value is cut to float first, as a
    // double would not compare equal after rounding.
    EXPECT_EQ(volume, (float)floatValue(OB_FIELD(28, 27)));
  }
  {
    Owned<seriesOB> series(DBallocSeries());
    std::vector<Field> f = header();
    addRefs(f, {2, 10, 11, 12, 9, 14, 15});
    add(f, {T(22, 33, 8), T(22, 1, 254), T(22, 2, 16), T(22, 31, 16), I(28, 46), I(28, 47), I(22, 3), R(22, 4),
            R(22, 5), R(22, 6), T(22, 7, 64), I(22, 14), I(22, 15), I(22, 37), I(22, 36), I(22, 22), I(22, 23),
            R(22, 24), D(3, 3), T(3, 4, 32), T(4, 1, 2), T(4, 0, 64), T(22, 29, 64), I(22, 30), D(22, 32),
            T(22, 38, 64), T(22, 39, 64), T(22, 34, 16), T(22, 35, 16), T(3, 0, 16), T(3, 1, 16), T(3, 2, 64),
            I(22, 46), T(22, 0, 32), T(22, 50, 16), T(22, 51, 16)});
    for (int i = 8; i <= 13; ++i) f.push_back(I(22, i));
    for (int i = 16; i <= 21; ++i) f.push_back(I(22, i));
    for (int i = 25; i <= 28; ++i) f.push_back(I(22, i));
    roundTrip<seriesOB>(OBseriesVaSet, OBseriesVaGet, series.get(), f);
    int32_t centre = 0;
    // (36, 2) on a series reads the value stored through (22, 12).
    EXPECT_EQ(OBseriesVaGet(series.get(), OB_FIELD(36, 2), &centre, 0), 0);
    EXPECT_EQ(centre, intValue(OB_FIELD(22, 12)));
  }
  {
    Owned<studyOB> study(DBallocStudy());
    // Fields that do not come back as they were set are left out here: weight (2, 1) and (21, 52)
    // to (21, 54), the coded texts (21, 35) and (21, 36), and the number kept as text, (21, 4).
    // They have a test of their own further down.
    std::vector<Field> f = header();
    addRefs(f, {0, 3, 1});
    add(f, {T(21, 2, 8), T(24, 0, 64), T(21, 37, 64), T(21, 34, 32), T(21, 38, 64), T(21, 39, 64), T(21, 40, 64),
            T(21, 41, 32), T(21, 42, 32), T(21, 43, 32), I(21, 44), I(21, 45), T(21, 46, 16), T(4, 1, 2),
            T(4, 0, 64), T(21, 0, 64), D(21, 1), T(21, 3, 16), D(21, 5), T(21, 6, 8), I(2, 0), T(21, 7, 16),
            T(21, 8, 16), I(21, 9), D(21, 10), T(21, 11, 8), D(21, 12), T(21, 13, 8), D(21, 20), T(21, 21, 8),
            D(21, 22), T(21, 23, 8), D(21, 24), T(21, 25, 8), I(21, 26), I(21, 27), T(22, 0, 32), T(21, 48, 64),
            I(21, 50), T(21, 49, 64), D(21, 51), T(21, 55, 256)});
    for (int i = 14; i <= 19; ++i) f.push_back(T(21, i, 64));
    roundTrip<studyOB>(OBstudyVaSet, OBstudyVaGet, study.get(), f);
  }
  {
    Owned<patientOB> patient(DBallocPatient());
    // Sex, address, pregnancy status and the counted arrays are missing from this list, because
    // the setter maps, cuts or counts them; the tests of the patient's rules cover them.
    std::vector<Field> f = header();
    constexpr int kNamePart = DB_PERSON_NAME_PART_SIZE - 2;  // name parts hold long names whole
    add(f, {T(20, 1, kNamePart), T(20, 0, 32), D(20, 7), T(20, 6, 64), I(2, 0), I(2, 1), T(20, 10, 32), D(20, 11),
            T(4, 1, 2), T(4, 0, 64), T(20, 8, 8), T(20, 20, 16), D(20, 22), T(20, 23, 64), T(20, 24, 64),
            T(20, 25, 16), T(20, 26, 64), T(20, 39, 64), T(20, 40, 256)});
    for (int i = 2; i <= 5; ++i) f.push_back(T(20, i, kNamePart));
    for (int i = 13; i <= 19; ++i) f.push_back(T(20, i, 64));
    roundTrip<patientOB>(OBpatientVaSet, OBpatientVaGet, patient.get(), f);
    Stderr err;
    // A study field is unknown to the patient. Its number is 21 x 2048 = 43008, and the message
    // must be the only output.
    EXPECT_EQ(OBpatientVaSet(patient.get(), OB_FIELD(21, 0), "X", 0), OB_ERR);
    EXPECT_EQ(err.text(), "OBpatientVaGet: invalid patientOB field: 43008\n");
  }
}

// Fields read through the tree, by the modality of the series.
TEST(OBhub, ForwardedFieldsByModality) {
  Tree ot("OT", 1);
  imageOB *image = ot.images[0];
  EXPECT_EQ(OBpatientVaSet(ot.patient, OB_FIELD(20, 1), "DOE", OB_FIELD(20, 7), "02-MAR-1960", 0), 0);
  // (24, 1) is given to the series but belongs to the equipment group; the image reads it back
  // below.
  EXPECT_EQ(OBseriesVaSet(ot.series, OB_FIELD(22, 3), 12, OB_FIELD(24, 1), "HOSPITAL", 0), 0);
  char family[66], birth[20], modality[34], institution[66];
  int32_t images = 0;
  // None of these values was set on the image. The getter has to climb to the series, the study
  // and the patient, and still fill the outputs in the order of the list.
  EXPECT_EQ(OBimageVaGet(image, OB_FIELD(20, 1), family, OB_FIELD(20, 7), birth, OB_FIELD(22, 0), modality,
                         OB_FIELD(22, 3), &images, OB_FIELD(24, 1), institution, 0),
            0);
  EXPECT_STREQ(family, "DOE");
  EXPECT_STREQ(birth, "02-MAR-1960");
  EXPECT_STREQ(modality, "OT");
  EXPECT_EQ(images, 12);
  EXPECT_STREQ(institution, "HOSPITAL");
  // The image sets a patient field through its series and study.
  EXPECT_EQ(OBimageVaSet(image, OB_FIELD(20, 9), "F", 0), 0);
  EXPECT_STREQ(ot.patient->sex, "F");

  // For fields of another modality, OT and an empty modality skip them quietly with status 0,
  // while US reports them and returns OB_ERR.
  struct Case {
    const char *modality;
    int status;
    bool message;
  } cases[] = {{"OT", 0, false}, {"US", OB_ERR, true}, {"", 0, false}};
  for (const Case &c : cases) {
    OBseriesVaSet(ot.series, OB_FIELD(22, 0), c.modality, 0);
    // With the code emptied, the text just set is what names the modality of the series.
    ot.series->modalityCode[0] = 0;
    Stderr err;
    // A CR integer, a CR float and a PET integer that this modality does not
    // hold, then a field of the image: the list stays in step.
    EXPECT_EQ(OBimageVaSet(image, OB_FIELD(29, 4), 7, OB_FIELD(29, 0), 80.5, OB_FIELD(45, 3), 4, OB_FIELD(28, 7),
                           99, 0),
              c.status)
        << c.modality;
    std::string text = err.text();
    EXPECT_EQ(image->acquisitionNumber, 99) << c.modality;
    // A refused or skipped field must not leave an empty modality record behind.
    EXPECT_EQ(image->modalityRecord, nullptr);
    // (29, 4) is 29 x 2048 + 4 = 59396, the first field of the call that the modality does not
    // hold.
    EXPECT_EQ(text.find("OBimageVaSet: invalid imageOB field: 59396") != std::string::npos, c.message) << text;
    // -7 is a marker: the getter must leave the output alone, both when it skips the field and
    // when it reports it.
    int32_t exposure = -7;
    Stderr err2;
    EXPECT_EQ(OBimageVaGet(image, OB_FIELD(29, 4), &exposure, 0), c.status);
    err2.text();
    EXPECT_EQ(exposure, -7);
  }
  // Releasing the patient takes the study, the series and the images along, so no other release
  // may follow.
  OBobjectFree(ot.patient);
}

TEST(OBhub, ImageModalitySubRecords) {
  Tree cr("CR", 1);
  imageOB *image = cr.images[0];
  Stderr err;
  // A CR image takes group 29 but not (30, 0), which is 30 x 2048 = 61440. The call returns an
  // error, yet 80.5 before it and 12 after it are both stored, so an error does not mean that
  // nothing was set.
  EXPECT_EQ(OBimageVaSet(image, OB_FIELD(29, 0), 80.5, OB_FIELD(30, 0), 1.5, OB_FIELD(29, 4), 12, 0), OB_ERR);
  EXPECT_NE(err.text().find("OBimageVaSet: invalid imageOB field: 61440\n"), std::string::npos);
  imageCROB *sub = _OBimageImageCR(image, 0);
  ASSERT_NE(sub, nullptr);
  EXPECT_STREQ(sub->systemId, "IM");
  EXPECT_EQ(sub->number, 10);
  // The sub-record carries the key of its image. The key text joins the parts with dots, here with
  // the system id twice, then the date and the number.
  EXPECT_STREQ(sub->keyText, "IM.IM.01-JAN-2001.10");
  float kvp = 0;
  int32_t exposure = 0;
  EXPECT_EQ(OBimageVaGet(image, OB_FIELD(29, 0), &kvp, OB_FIELD(29, 4), &exposure, 0), 0);
  EXPECT_EQ(kvp, 80.5f);
  EXPECT_EQ(exposure, 12);
  // Key parts follow into the CR sub-record.
  EXPECT_EQ(OBimageVaSet(image, OB_FIELD(1, 10), 11, 0), 0);
  EXPECT_EQ(sub->number, 11);

  // A PET series: 29.14 and 30.2 are integers there.
  Tree pt("PT", 1);
  // The types passed must fit the modality: for PET, 5 and 6 go as ints and 2.5 as a double. The
  // same field number can have another type elsewhere, and the argument list carries no types to
  // check against.
  EXPECT_EQ(OBimageVaSet(pt.images[0], OB_FIELD(29, 14), 5, OB_FIELD(30, 2), 6, OB_FIELD(45, 13), 2.5, 0), 0);
  imagePTOB *pet = _OBimageImagePT(pt.images[0], 0);
  ASSERT_NE(pet, nullptr);
  EXPECT_EQ(pet->sensitivity, 5);
  EXPECT_EQ(pet->tableHeight, 6);
  EXPECT_EQ(pet->pitIntervalTime, 2.5f);
  // An image whose sub-record is not of its modality's type is read, not misread.
  OBseriesVaSet(pt.series, OB_FIELD(22, 0), "CR", 0);
  Stderr err2;
  EXPECT_EQ(OBimageVaGet(pt.images[0], OB_FIELD(29, 4), &exposure, 0), OB_ERR);
  EXPECT_NE(err2.text().find("OBimageCRVaGet: bad object type"), std::string::npos);
  OBobjectFree(pt.patient);  // the PET sub-record goes by its own type
  OBobjectFree(cr.patient);
}

TEST(OBhub, ImageRules) {
  Owned<imageOB> image(DBallocImage());
  int32_t frames = 0, samples = 0;
  // Nothing was set on this image, yet it reads as one frame with one sample.
  EXPECT_EQ(OBimageVaGet(image.get(), OB_FIELD(28, 42), &frames, OB_FIELD(28, 44), &samples, 0), 0);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(OBimageIsTagged(image.get()), 0);
  OBimageVaSet(image.get(), OB_FIELD(28, 58), "TAG", 0);
  EXPECT_EQ(OBimageIsTagged(image.get()), 1);
  const char *types[4] = {"ORIGINAL", "PRIMARY", "", nullptr};
  EXPECT_EQ(OBimageSetImageTypePixel(image.get(), types, 4), 0);
  // Each known word is stored as two digits: ORIGINAL as 01 and PRIMARY as 03. The empty and the
  // null entry add nothing.
  EXPECT_STREQ(image->imageTypePixel, "0103");
  int32_t a, b, c, d;
  EXPECT_EQ(OBimageGetImageTypePixel(image.get(), &a, &b, &c, &d), 0);
  // Reading gives each stored pair plus one: 01 becomes 2 and 03 becomes 4. A pair that is not
  // there reads as 1, as the third value shows.
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(c, 1);
  const char *many[10] = {"DERIVED", "DERIVED", "DERIVED", "DERIVED", "DERIVED", "DERIVED", "DERIVED",
                          "DERIVED", "DERIVED", "DERIVED"};
  EXPECT_EQ(OBimageSetImageTypePixel(image.get(), many, 10), 0);
  // Ten words would need 20 digits; the text stops at 16, which is eight whole pairs.
  EXPECT_EQ(std::strlen(image->imageTypePixel), 16u);
}

// Without calibration tables an HP SONOS series reports its stored sizes;
// its images keep the series' spacing.
TEST(OBhub, HpSonosPixelSizes) {
  // All cases have 100 columns. For SONOSV2 with X 0.5 and Y 0.25 the width is 100 x 0.5 / 0.25 =
  // 200, and 400 for the other compression. Y = 0 gives what 1 would, 100 x 0.5 = 50, and X = -1
  // gives what 1 would, 100 / 2 = 50. A dot in place of the space after SONOS makes it an ordinary
  // series.
  struct Case {
    const char *station, *compression;
    float x, y;
    int32_t width;
    bool sonos;
  } cases[] = {
      {"HP SONOS 5500", "SONOSV2", 0.5f, 0.25f, 200, true},  // columns x X / Y
      {"HP SONOS 5500", "SONOS001002", 0.5f, 0.25f, 400, true},  // twice that otherwise
      {"HP SONOS 5500", "SONOSV2", 0.5f, 0.0f, 50, true},    // no division by zero
      {"HP SONOS 5500", "SONOSV2", -1.0f, 2.0f, 50, true},
      {"HP SONOS.5500", "SONOSV2", 0.5f, 0.25f, 100, false},
      {"ACME", "", 0.5f, 0.25f, 100, false},
  };
  for (const Case &c : cases) {
    Tree t("US", 1);
    // Written straight into the record, since the setter below is what must not change the pixel
    // sizes of such a series.
    std::strcpy(t.series->stationId, c.station);
    std::strcpy(t.series->compressionCode, c.compression);
    t.series->pixelSizeX = c.x;
    t.series->pixelSizeY = c.y;
    t.series->columns = 100;
    t.series->lines = 80;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    // The call returns 0 for every station, but on an HP SONOS series the new X has no effect: the
    // first case still reads 0.5, while ACME reads 9.
    EXPECT_EQ(OBseriesVaSet(t.series, OB_FIELD(22, 4), 9.0, OB_FIELD(22, 6), 9.0, 0), 0);
    EXPECT_EQ(OBseriesVaGet(t.series, OB_FIELD(22, 4), &x, OB_FIELD(22, 5), &y, OB_FIELD(22, 44), &width,
                            OB_FIELD(22, 45), &height, 0),
              0);
    EXPECT_EQ(x, c.sonos ? c.x : 9.0f) << c.station << " " << c.compression;
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(width, c.width) << c.station << " " << c.compression;
    // Only the width is corrected; the height stays at the 80 lines stored.
    EXPECT_EQ(height, 80);
    imageOB *image = t.images[0];
    // 3 tells the two outcomes apart: it stays when the setter leaves the spacing alone and
    // becomes 7 when it does not.
    image->pixelSpacingRow = 3.0f;
    EXPECT_EQ(OBimageVaSet(image, OB_FIELD(28, 12), 7.0, 0), 0);
    float row = 0, column = 0;
    EXPECT_EQ(OBimageVaGet(image, OB_FIELD(28, 12), &row, OB_FIELD(28, 13), &column, 0), 0);
    EXPECT_EQ(image->pixelSpacingRow, c.sonos ? 3.0f : 7.0f);
    // Rows take their spacing from the series' Y and columns from its X. The first case reads 0.25
    // and 0.5, although the image itself holds 3.
    EXPECT_EQ(row, c.sonos ? t.series->pixelSizeY : 7.0f);
    EXPECT_EQ(column, c.sonos ? t.series->pixelSizeX : 0.0f);
    OBobjectFree(t.patient);
  }
}

TEST(OBhub, SeriesCountsArraysAndFrames) {
  Tree t("MR", 2);
  seriesOB *s = t.series;
  t.images[0]->numberOfFrames = 3;
  t.images[1]->numberOfFrames = 5;
  int32_t frames = 0;
  // The series answers this image field with the sum over its images, 3 + 5 = 8.
  EXPECT_EQ(OBseriesVaGet(s, OB_FIELD(28, 42), &frames, 0), 0);
  EXPECT_EQ(frames, 8);

  const char *names[3] = {"OPERATOR A", nullptr, "OPERATOR C"};
  // An array is passed as a pointer and its length, after its count. The counts come first in the
  // list because they limit what is copied: two of the three names are kept.
  EXPECT_EQ(OBseriesVaSet(s, OB_FIELD(22, 40), 2, OB_FIELD(22, 42), 3, OB_FIELD(22, 41), names, 3, 0), 0);
  // Both counts share one list of entries, so its length follows the larger: 3 physicians against
  // 2 operators.
  EXPECT_EQ(OBlistCount(s->multiples), 3);
  char **read = nullptr;
  int32_t count = 0;
  // The getter allocates the array for the caller, who frees it with the same count of 2. The null
  // name comes back as an empty text, not as a null pointer.
  EXPECT_EQ(OBseriesVaGet(s, OB_FIELD(22, 40), &count, OB_FIELD(22, 41), &read, 0), 0);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(read[0], "OPERATOR A");
  EXPECT_STREQ(read[1], "");
  OBfreeTextArray(read, 2);
  // An array shorter than the count: only its length is read.
  const char *physician[1] = {"DR ONE"};
  // The count is still 3, but only one entry exists. The heart beat after it shows that pointer
  // and length were both taken off the list.
  EXPECT_EQ(OBseriesVaSet(s, OB_FIELD(22, 43), physician, 1, OB_FIELD(22, 46), 60, 0), 0);
  EXPECT_EQ(s->heartBeat, 60);
  EXPECT_STREQ(s->multiples->performingPhysician, "DR ONE");

  // All values differ from 0, so that the entries copied can be counted afterwards.
  const int32_t perAcq[5] = {1, 2, 3, 4, 5};
  // The smaller of count and length wins: 3 of 5, then 2 where only two are passed, none for a
  // count of 0, and 5 of 5 for a count of 20.
  struct Case {
    int32_t acquisitions, length, copied;
  } cases[] = {{3, 5, 3}, {5, 2, 2}, {0, 5, 0}, {20, 5, 5}};
  for (const Case &c : cases) {
    // Cleared on each turn, or entries copied by the case before would be counted again.
    std::memset(s->imagesInAcq, 0, sizeof s->imagesInAcq);
    EXPECT_EQ(OBseriesVaSet(s, OB_FIELD(22, 22), c.acquisitions, OB_FIELD(22, 47), perAcq, c.length, 0), 0);
    int copied = 0;
    for (int32_t v : s->imagesInAcq) copied += v != 0;
    EXPECT_EQ(copied, c.copied) << c.acquisitions << " " << c.length;
  }
  // (22, 48) chooses the entry that the following (22, 49) writes, so their order matters. Entry
  // 15 takes 42; the pair for 16 still returns 0 and must not disturb it.
  EXPECT_EQ(OBseriesVaSet(s, OB_FIELD(22, 48), 15, OB_FIELD(22, 49), 42, OB_FIELD(22, 48), 16, OB_FIELD(22, 49), 43,
                          0),
            0);
  EXPECT_EQ(s->imagesInAcq[15], 42);

  // Equipment, frame and protocol fields make their sub-records.
  EXPECT_EQ(OBseriesVaSet(s, OB_FIELD(24, 5), "MODEL", OB_FIELD(41, 2), 4, OB_FIELD(26, 0), "1.2", 0), 0);
  ASSERT_NE(s->equipment, nullptr);
  // The new equipment points back at its series, and the series also keeps a reference with the
  // same system id. Both have to agree.
  EXPECT_EQ(s->equipment->series, s);
  EXPECT_STREQ(s->equipmentRef.systemId, s->equipment->systemId);
  ASSERT_NE(s->acqProtocol, nullptr);
  EXPECT_EQ(s->acqProtocol->acqType, 4);
  char model[66];
  // The image holds no model; the value comes from the equipment of its series.
  EXPECT_EQ(OBimageVaGet(t.images[0], OB_FIELD(24, 5), model, 0), 0);
  EXPECT_STREQ(model, "MODEL");
  char key[98];
  EXPECT_EQ(OBseriesVaGet(s, OB_FIELD(6, 2), key, 0), 0);
  // (6, 2) on the series gives the key text of its study, built from the ST and 2 set in Tree.
  EXPECT_STREQ(key, "ST.ST.01-JAN-2001.2");
  Stderr err;
  EXPECT_EQ(OBseriesVaSet(s, OB_FIELD(41, 46), nullptr, 0), OB_ERR);
  err.text();
  OBobjectFree(t.patient);
}

TEST(OBhub, StudyWeightSizeAndCodedTexts) {
  Owned<studyOB> s(DBallocStudy());
  // Weight is stored in 1/1024 gram: 70 kg is 70 x 1000 x 1024 = 71680000. It can be set in whole
  // kilograms, in grams or as a real number of kilograms. 1024 kg is the most accepted,
  // 1048576000, which still fits 32 bits. More than that, a negative weight or a NaN stores 0.
  struct Weight {
    int32_t id;
    double value;
    int32_t stored;
  } weights[] = {
      {OB_FIELD(2, 1), 70, 71680000}, {OB_FIELD(2, 1), 0, 0},         {OB_FIELD(2, 1), 1024, 1048576000},
      {OB_FIELD(2, 1), 1025, 0},      {OB_FIELD(2, 1), -5, 0},        {OB_FIELD(21, 52), 1024000, 1048576000},
      {OB_FIELD(21, 52), 1024001, 0}, {OB_FIELD(21, 52), -1, 0},      {OB_FIELD(21, 53), 70.5, 72192000},
      {OB_FIELD(21, 53), NAN, 0},     {OB_FIELD(21, 53), -1.0, 0},    {OB_FIELD(21, 53), 1025.0, 0},
  };
  for (const Weight &w : weights) {
    // A value no case expects, so that a stored 0 is known to have been written by the call.
    s->patientWeight = 12345;
    // The type of the argument must match the field: (21, 53) reads a double, the two others a
    // 32-bit integer.
    if (w.id == OB_FIELD(21, 53))
      EXPECT_EQ(OBstudyVaSet(s.get(), w.id, w.value, 0), 0);
    else
      EXPECT_EQ(OBstudyVaSet(s.get(), w.id, (int32_t)w.value, 0), 0);
    EXPECT_EQ(s->patientWeight, w.stored) << w.id << " " << w.value;
  }
  OBstudyVaSet(s.get(), OB_FIELD(2, 1), 70, 0);
  int32_t kg = 0, grams = 0;
  float kgf = 0;
  EXPECT_EQ(OBstudyVaGet(s.get(), OB_FIELD(2, 1), &kg, OB_FIELD(21, 52), &grams, OB_FIELD(21, 53), &kgf, 0), 0);
  EXPECT_EQ(kg, 70);
  EXPECT_EQ(grams, 70000);
  EXPECT_EQ(kgf, 70.0f);
  s->patientWeight = 75;  // older records: whole kilograms
  // In the stored unit 75 would be less than a tenth of a gram, so so small a number is read as 75
  // kg in all three forms.
  EXPECT_EQ(OBstudyVaGet(s.get(), OB_FIELD(2, 1), &kg, OB_FIELD(21, 52), &grams, OB_FIELD(21, 53), &kgf, 0), 0);
  EXPECT_EQ(kg, 75);
  EXPECT_EQ(grams, 75000);
  EXPECT_EQ(kgf, 75.0f);

  struct Size {
    double metres;
    int32_t cm;
  } sizes[] = {{1.75, 175}, {0, 0}, {-1.0, 0}, {NAN, 0}, {1e12, 0}};
  for (const Size &z : sizes) {
    s->patientSize = 99;
    EXPECT_EQ(OBstudyVaSet(s.get(), OB_FIELD(21, 54), z.metres, 0), 0);
    EXPECT_EQ(s->patientSize, z.cm) << z.metres;
  }
  float metres = 0;
  s->patientSize = 180;
  EXPECT_EQ(OBstudyVaGet(s.get(), OB_FIELD(21, 54), &metres, 0), 0);
  // 1.8 has no exact float form, so the comparison allows for rounding.
  EXPECT_FLOAT_EQ(metres, 1.8f);

  // Both fields accept a fixed set of texts, case included, and turn others into UNKNOWN. They
  // differ on null: (21, 35) becomes empty, (21, 36) becomes UNKNOWN.
  struct Coded {
    int32_t id;
    const char *value, *stored;
  } coded[] = {{OB_FIELD(21, 35), "READ", "READ"}, {OB_FIELD(21, 35), "DONE", "UNKNOWN"},
               {OB_FIELD(21, 35), nullptr, ""},    {OB_FIELD(21, 36), "MED", "MED"},
               {OB_FIELD(21, 36), "med", "UNKNOWN"}, {OB_FIELD(21, 36), nullptr, "UNKNOWN"}};
  for (const Coded &c : coded) {
    char out[18];
    EXPECT_EQ(OBstudyVaSet(s.get(), c.id, c.value, 0), 0);
    EXPECT_EQ(OBstudyVaGet(s.get(), c.id, out, 0), 0);
    EXPECT_STREQ(out, c.stored);
  }
  // The accession number is passed as an integer here but kept as text.
  EXPECT_EQ(OBstudyVaSet(s.get(), OB_FIELD(21, 4), 4711, 0), 0);
  EXPECT_STREQ(s->accessionNumberText, "4711");
  float age = 0;
  EXPECT_EQ(OBstudyVaGet(s.get(), OB_FIELD(21, 47), &age, 0), 0);
  // This study has no patient linked, and the age reads as -1 rather than 0, which would be a real
  // age.
  EXPECT_EQ(age, -1.0f);
}

TEST(OBhub, PatientRules) {
  Owned<patientOB> p(DBallocPatient());
  // F, M and the empty text are kept. Anything else becomes O; MALE is not shortened to M.
  struct Sex {
    const char *value, *stored;
  } sexes[] = {{"F", "F"}, {"M", "M"}, {"U", "O"}, {"", ""}, {"MALE", "O"}};
  for (const Sex &s : sexes) {
    OBpatientVaSet(p.get(), OB_FIELD(20, 9), s.value, 0);
    EXPECT_STREQ(p->sex, s.stored) << s.value;
  }
  for (int v : {0, 1, 2, 7, -1}) {
    OBpatientVaSet(p.get(), OB_FIELD(20, 21), v, 0);
    // 0, 1 and 2 are kept; every other value tried, negative ones too, is stored as 3.
    EXPECT_EQ(p->pregnancyStatus, v >= 0 && v <= 2 ? v : 3);
  }
  EXPECT_EQ(OBpatientVaSet(p.get(), OB_FIELD(20, 27), 9, 0), 0);
  // The count is cut to 5, so it can be used as a limit for the telephone array.
  EXPECT_EQ(p->nbTelephoneNumbers, 5);

  // Arrays: the smaller of the count and the array's length is copied.
  const char *phones[2] = {"111", nullptr};
  // The count is 3 but two entries are passed, so two are copied, the null one as an empty text.
  EXPECT_EQ(OBpatientVaSet(p.get(), OB_FIELD(20, 27), 3, OB_FIELD(20, 28), phones, 2, 0), 0);
  EXPECT_STREQ(p->telephoneNumbers[0], "111");
  EXPECT_STREQ(p->telephoneNumbers[1], "");
  const char *ids[3] = {"ID1", "ID2", "ID3"};
  // The other way round: three ids are passed, but the count of 1 keeps only the first.
  EXPECT_EQ(OBpatientVaSet(p.get(), OB_FIELD(20, 31), 1, OB_FIELD(20, 32), ids, 3, 0), 0);
  EXPECT_STREQ(p->otherIds[0], "ID1");
  EXPECT_STREQ(p->otherIds[1], "");
  char **read = nullptr;
  EXPECT_EQ(OBpatientVaGet(p.get(), OB_FIELD(20, 28), &read, 0), 0);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read[0], "111");
  // The count to free by is the 3 set above, not the two numbers passed in.
  OBfreeTextArray(read, 3);
  const char *alerts[3] = {"A1", "A2", "A3"};
  EXPECT_EQ(OBpatientVaSet(p.get(), OB_FIELD(20, 33), 2, OB_FIELD(20, 35), 1, OB_FIELD(20, 34), alerts, 3, 0), 0);
  // Alerts, counted by (20, 33), share their list entries with the field counted by (20, 35). The
  // list has as many entries as the larger count, here 2.
  EXPECT_EQ(OBlistCount(p->multiples), 2);
  int32_t nbAlerts = 0;
  EXPECT_EQ(OBpatientVaGet(p.get(), OB_FIELD(20, 33), &nbAlerts, OB_FIELD(20, 34), &read, 0), 0);
  EXPECT_EQ(nbAlerts, 2);
  EXPECT_STREQ(read[1], "A2");
  OBfreeTextArray(read, 2);

  char entry[66] = "untouched";
  // Takes a field, an index and an output for each entry wanted, with the index starting at 0.
  EXPECT_EQ(OBpatientGetFromArray(p.get(), OB_FIELD(20, 32), 0, entry, 0), 0);
  EXPECT_STREQ(entry, "ID1");
  // Index 5 lies outside the telephone numbers and makes the whole call answer -1, even though the
  // alert asked for after it exists.
  EXPECT_EQ(OBpatientGetFromArray(p.get(), OB_FIELD(20, 28), 5, entry, OB_FIELD(20, 34), 0, entry, 0), -1);
  Stderr err;
  // The family name is a single text, not an array, so it cannot be read by index.
  EXPECT_EQ(OBpatientGetFromArray(p.get(), OB_FIELD(20, 1), 0, entry, 0), OB_ERR);
  err.text();
  // The owner gives the record up first, or it would be released a second time at the end of the
  // test.
  EXPECT_EQ(OBpatientFree(p.release()), 0);
}

// The address: carriage returns out when set, back before each line feed
// when read, at most 96 characters, never half a CR LF pair.
TEST(OBhub, PatientAddress) {
  Owned<patientOB> p(DBallocPatient());
  char out[98];
  OBpatientVaSet(p.get(), OB_FIELD(20, 12), "1 MAIN ST\r\nSPRINGFIELD\nUSA", 0);
  EXPECT_STREQ(p->address, "1 MAIN ST\nSPRINGFIELD\nUSA");
  EXPECT_EQ(OBpatientVaGet(p.get(), OB_FIELD(20, 12), out, 0), 0);
  EXPECT_STREQ(out, "1 MAIN ST\r\nSPRINGFIELD\r\nUSA");
  std::string line(95, 'A');
  // 95 letters, a line feed and B are 97 characters, so B is cut off when stored. On reading, the
  // line feed needs two characters, 95 + 2 = 97, one more than the 96 allowed, and the pair is
  // left out whole.
  OBpatientVaSet(p.get(), OB_FIELD(20, 12), (line + "\nB").c_str(), 0);
  EXPECT_EQ(std::strlen(p->address), 96u);
  EXPECT_EQ(OBpatientVaGet(p.get(), OB_FIELD(20, 12), out, 0), 0);
  EXPECT_EQ(std::string(out), line);  // the CR LF pair does not fit whole
  // Exactly 96 characters without a line feed: nothing may be lost at the limit itself.
  std::string full(96, 'C');
  OBpatientVaSet(p.get(), OB_FIELD(20, 12), full.c_str(), 0);
  EXPECT_EQ(OBpatientVaGet(p.get(), OB_FIELD(20, 12), out, 0), 0);
  EXPECT_EQ(std::string(out), full);
}

// Completions leave records of DICOM files as they are; a database record
// takes the database's (empty) answer.
TEST(OBhub, CompletionsKeepDicomData) {
  for (int16_t source : {(int16_t)-1, (int16_t)0}) {
    // Set before the tree is built, so the records are allocated under this source: negative for
    // DICOM files, 0 for a database.
    CurrentDb db(source);
    Tree t("CR", 1);
    const char *locations[2] = {"ROOM 1", "ROOM 2"};
    OBstudyVaSet(t.study, OB_FIELD(21, 28), 2, OB_FIELD(21, 29), locations, 2, 0);
    const char *alerts[1] = {"ALERT"};
    OBpatientVaSet(t.patient, OB_FIELD(20, 33), 1, OB_FIELD(20, 34), alerts, 1, 0);
    OBimageVaSet(t.images[0], OB_FIELD(29, 4), 5, 0);
    // All three calls succeed for both sources; the difference shows in the records alone.
    EXPECT_EQ(OBstudyComplete(t.study), 0);
    EXPECT_EQ(OBpatientComplete(t.patient), 0);
    EXPECT_EQ(OBimageCompleteModSpecific(t.images[0]), 0);
    const bool dicom = source < 0;
    // With a database source the completion replaces what was set by hand. Count and list must
    // change together, or the count would promise entries that are gone.
    EXPECT_EQ(t.study->nbLocations, dicom ? 2 : 0);
    EXPECT_EQ(OBlistCount(t.study->multiples), dicom ? 2 : 0);
    EXPECT_EQ(t.patient->nbMedicalAlerts, dicom ? 1 : 0);
    EXPECT_EQ(t.images[0]->modalityRecord != nullptr, dicom);
    OBobjectFree(t.patient);
  }
}

// Releases in any order leave no record pointing at freed memory (the
// sanitizers watch every step).
TEST(OBhub, ReleaseOrders) {
  {
    // The patient first, while the test still holds a study and an image.
    Tree t("CT", 3);
    // With a reference of its own, each of these two records must outlive the parent that is
    // released first.
    DBaddReference(t.study);
    DBaddReference(t.images[1]);
    EXPECT_EQ(OBpatientFree(t.patient), 0);
    // The study stays whole below, with its series, but must forget the patient that is gone.
    EXPECT_EQ(t.study->patient, nullptr);
    EXPECT_EQ(t.study->series, t.series);
    // The test's reference was the last, so the study takes the series and the two other images
    // with it. images[1] stays, cut off from its series and from both neighbours.
    EXPECT_EQ(OBstudyFree(t.study), 0);
    EXPECT_EQ(t.images[1]->series, nullptr);
    EXPECT_EQ(t.images[1]->next, nullptr);
    EXPECT_EQ(t.images[1]->previous, nullptr);
    char modality[34] = "x";
    // Without a series there is nowhere to read the modality from: the call succeeds and leaves
    // the caller's text as it was.
    EXPECT_EQ(OBimageVaGet(t.images[1], OB_FIELD(22, 0), modality, 0), 0);
    EXPECT_STREQ(modality, "x");
    EXPECT_EQ(OBimageFree(t.images[1]), 0);
  }
  {
    // A middle image, then the head, then the tail, then the rest from the top.
    Tree t("MR", 3);
    OBimageVaSet(t.images[1], OB_FIELD(31, 1), 2.0, 0);
    EXPECT_EQ(OBimageFree(t.images[1]), 0);
    EXPECT_EQ(t.series->images, t.images[0]);
    EXPECT_EQ(t.images[0]->next, t.images[2]);
    EXPECT_EQ(t.images[2]->previous, t.images[0]);
    EXPECT_EQ(OBimageFree(t.images[0]), 0);
    EXPECT_EQ(t.series->images, t.images[2]);
    EXPECT_EQ(t.images[2]->previous, nullptr);
    EXPECT_EQ(OBimageFree(t.images[2]), 0);
    EXPECT_EQ(t.series->images, nullptr);
    // The images have left the list, so the release from the top meets only the study and the
    // series and frees nothing twice.
    EXPECT_EQ(OBpatientFree(t.patient), 0);
  }
  {
    // A series first, then a study with texts, sounds and a second series.
    Tree t("SC", 2);
    seriesOB *second = DBallocSeries();
    OBcreateLink(3, t.study, second);
    OBappendChild(t.study, second);
    textOB *text = DBallocText();
    soundOB *sound = DBallocSound();
    OBcreateLink(24, t.study, text);
    OBcreateLink(25, t.study, sound);
    // One function serves all lists; the type of the child decides which list of the study it
    // joins.
    OBappendChild(t.study, text);
    OBappendChild(t.study, sound);
    text->importInfo = DBallocImportInfo();
    // The released series was the head of the list, so the second one has to take its place.
    EXPECT_EQ(OBseriesFree(t.series), 0);
    EXPECT_EQ(t.study->series, second);
    // Takes the remaining series, the text with its import information and the sound along, and
    // leaves the patient's list empty.
    EXPECT_EQ(OBstudyFree(t.study), 0);
    EXPECT_EQ(t.patient->studies, nullptr);
    EXPECT_EQ(OBpatientFree(t.patient), 0);
  }
  {
    // A series whose equipment is held elsewhere: the equipment survives
    // without its series.
    Tree t("CT", 0);
    // The series has no equipment yet; called with 1, this returns a new record for it.
    equipmentOB *e = _OBseriesEquipment(t.series, 1);
    ASSERT_NE(e, nullptr);
    DBaddReference(e);
    EXPECT_EQ(OBpatientFree(t.patient), 0);
    // The pointer back to the series must be cleared, or the setter below could follow it into
    // freed memory.
    EXPECT_EQ(e->series, nullptr);
    EXPECT_EQ(OBequipmentVaSet(e, OB_FIELD(25, 1), "X", 0), 0);
    EXPECT_EQ(OBequipmentFree(e), 0);
  }
}

TEST(OBhub, TreeHelpers) {
  Tree t("CT", 2);
  Stderr err;
  EXPECT_EQ(OBappendChild(t.series, t.images[0]), OB_ERR);  // already listed
  EXPECT_EQ(OBappendChild(t.patient, t.images[0]), OB_ERR);  // no such list
  err.text();
  // Unlinking takes the image out of the list but does not free it, which is why it can be
  // appended again.
  EXPECT_EQ(OBunlinkChild(t.images[0]), 0);
  EXPECT_EQ(t.series->images, t.images[1]);
  EXPECT_EQ(OBappendChild(t.series, t.images[0]), 0);
  // A child is appended at the end, so the two images have changed places.
  EXPECT_EQ(t.images[1]->next, t.images[0]);
  OBobjectFree(t.patient);
}

TEST(OBhub, FullNames) {
  Owned<patientOB> p(DBallocPatient());
  // The getter allocates the text and the caller frees it. Copying it into a string first keeps
  // the checks below free of that duty.
  auto get = [&](const char *format) {
    char *text = nullptr;
    EXPECT_EQ(OBpatientFullNameGet(p.get(), &text, format), 0);
    std::string s = text ? text : "(null)";
    std::free(text);
    return s;
  };
  OBpatientVaSet(p.get(), OB_FIELD(20, 1), "DOE", OB_FIELD(20, 2), "JOHN", 0);
  EXPECT_EQ(get("%FAM^%FIR^"), "DOE^JOHN^");
  // The characters between the % parts are copied even where a part is empty: the format has four
  // carets, and so has the result.
  EXPECT_EQ(get("%FAM^%FIR^%MID^%PRE^%SUF"), "DOE^JOHN^^^");
  EXPECT_EQ(get("%FIR %FAM"), "JOHN DOE");
  OBpatientVaSet(p.get(), OB_FIELD(20, 1), "DOE=YAMADA", 0);
  // The "=" divides a name into groups, and the format is applied to each group in turn. The first
  // name has no second group, so YAMADA is followed by two bare carets.
  EXPECT_EQ(get("%FAM^%FIR^"), "DOE^JOHN^=YAMADA^^");
  // An "=" inside two-byte characters (ESC $ B) separates nothing.
  std::string jis = "\x1b$B=!\x1b(B";
  OBpatientVaSet(p.get(), OB_FIELD(20, 1), ("YAMADA=" + jis).c_str(), OB_FIELD(20, 2), "TARO", 0);
  // Only the "=" after YAMADA divides. The one inside the escapes is half of a character and has
  // to pass through unchanged.
  EXPECT_EQ(get("%FAM^%FIR"), "YAMADA^TARO=" + jis + "^");
  // A text cut inside an escape ends there.
  OBpatientVaSet(p.get(), OB_FIELD(20, 1), "KATO\x1b$", OB_FIELD(20, 2), "", 0);
  // The broken escape is copied as it stands, and the caret of the format still follows it.
  EXPECT_EQ(get("%FAM^%FIR"), "KATO\x1b$^");

  // The second group has a "^" inside its two-byte characters and another between the escapes;
  // only the latter separates family and first name.
  const std::string jisName = "YAMADA^TARO=" + std::string("\x1b$B=!^!\x1b(B^\x1b$B8w\x1b(B");
  // Setting splits the text into groups first and then into parts, and joins each part's groups
  // with "=" again: DOE^JOHN=YAMADA^TARO stores DOE=YAMADA and JOHN=TARO. At most three groups are
  // kept, so D is dropped from A=B=C=D.
  struct SetCase {
    const char *text, *format, *family, *first, *middle;
  } sets[] = {
      {"DOE^JOHN^Q", "%FAM^%FIR^%MID", "DOE", "JOHN", "Q"},
      {"DOE^JOHN^", "%FAM^%FIR^", "DOE", "JOHN", ""},
      {"DOE,JOHN", "%FAM%FIR", "DOE", "JOHN", ""},
      {"DOE^JOHN=YAMADA^TARO", "%FAM^%FIR", "DOE=YAMADA", "JOHN=TARO", ""},
      {"A=B=C=D", "%FAM", "A=B=C", "", ""},
      {jisName.c_str(), "%FAM^%FIR",
       "YAMADA=\x1b$B=!^!\x1b(B", "TARO=\x1b$B8w\x1b(B", ""},
  };
  for (const SetCase &c : sets) {
    // The same patient is used for all cases, so a part missing from the text must be emptied: the
    // Q of the first case may not remain in the second.
    EXPECT_EQ(OBpatientFullNameSet(p.get(), c.text, c.format), 0) << c.text;
    EXPECT_STREQ(DBownedText(p->familyName), c.family) << c.text;
    EXPECT_STREQ(DBownedText(p->firstName), c.first) << c.text;
    EXPECT_STREQ(DBownedText(p->middleName), c.middle) << c.text;
  }
  Stderr err;
  char *text = nullptr;
  EXPECT_EQ(OBpatientFullNameGet(nullptr, &text, "%FAM"), -1);
  EXPECT_EQ(OBpatientFullNameSet(p.get(), nullptr, "%FAM"), -1);
  EXPECT_EQ(OBpatientFullNameSet(p.get(), "X", nullptr), -1);
  // Only the two setter calls print a message; the getter refuses a null patient silently, with -1
  // alone.
  EXPECT_EQ(err.text(), "OBpatientFullNameSet: fullname is NULL\nOBpatientFullNameSet: fullname format is NULL\n");
}
