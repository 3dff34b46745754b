// Modality image sub-records.
#include <cstdlib>

#include "objects/OBmodality.h"
#include "objects/OBstatus.h"
#include "OBtestUtil.h"

using namespace obtest;

namespace {

// Checks the image sub-records of each modality through their variadic setters and getters, which
// take pairs of field id and value and stop at a 0 id. The first test writes and reads back whole
// field lists, and the later ones pin what lists cannot show: refused ids, tiny floats, cut texts,
// copied arrays and buffer ownership. withHeader builds most of the lists, putting the key fields,
// text 1.3 and, where the record accepts it, 1.2 ahead of the record's own fields. Records are
// held by Owned so that a failed check does not leak them.
std::vector<Field> withHeader(std::vector<Field> fields, bool version) {
  std::vector<Field> all = keyFields();
  all.push_back(T(1, 3, 96));
  if (version) all.push_back(I(1, 2));
  all.insert(all.end(), fields.begin(), fields.end());
  return all;
}

}  // namespace

TEST(OBmodality, EveryRecordRoundTripsItsFields) {
  {
    Owned<imageCROB> cr(DBallocImageCR());
    roundTrip<imageCROB>(OBimageCRVaSet, OBimageCRVaGet, cr.get(),
                         withHeader({R(29, 0), T(29, 1, 64), R(29, 2), R(29, 3), I(29, 4), I(29, 5), I(29, 6),
                                     I(29, 7), T(29, 8, 64), T(29, 9, 64), T(29, 10, 16), T(29, 11, 16),
                                     I(29, 12), I(29, 13), R(29, 14)},
                                    true));
  }
  {
    Owned<imageCTOB> ct(DBallocImageCT());
    // CT draws on three groups: 31.28 is also in the MR list, so one id can be served by more than
    // one record.
    roundTrip<imageCTOB>(OBimageCTVaSet, OBimageCTVaGet, ct.get(),
                         withHeader({R(29, 0), R(30, 0), R(31, 28), R(29, 2), R(29, 3), R(30, 1), R(30, 2),
                                     T(30, 3, 16), I(29, 4), I(29, 5), I(29, 6), T(30, 4, 16), I(29, 7)},
                                    true));
  }
  {
    Owned<imageMROB> mr(DBallocImageMR());
    // 31.31 and 31.32 are left out because the matrix is passed as an array and its count cannot
    // be set; the matrix test covers both.
    std::vector<Field> f = {T(31, 0, 16), R(31, 1), R(31, 2), I(31, 3), R(31, 4), R(31, 5), T(31, 6, 16),
                            T(31, 7, 16), R(31, 8), R(31, 9), T(31, 10, 16), R(31, 11), R(31, 12), I(31, 13),
                            R(31, 14), R(31, 15), R(31, 16), I(31, 17), T(31, 18, 16), I(31, 19), I(31, 20),
                            I(31, 21), I(31, 22), T(31, 23, 64), I(31, 24), I(31, 25), I(31, 26), I(31, 27),
                            R(31, 28), T(31, 29, 16), T(31, 30, 16), T(31, 33, 16), R(31, 34), R(31, 35),
                            T(31, 36, 16), R(31, 37), I(31, 38), I(31, 39), R(31, 40), T(31, 41, 32),
                            T(31, 42, 32), T(31, 43, 32), T(31, 44, 8), T(31, 45, 8), T(31, 46, 4), I(31, 47),
                            R(31, 48), I(31, 49), T(31, 50, 1), T(31, 51, 1), T(31, 52, 1), T(31, 53, 16),
                            R(31, 54)};
    roundTrip<imageMROB>(OBimageMRVaSet, OBimageMRVaGet, mr.get(), withHeader(f, true));
  }
  {
    Owned<imageNMOB> nm(DBallocImageNM());
    // The flag is false because the NM setter refuses 1.2, and 43.8 is absent because it hands
    // over a buffer instead of a plain value.
    roundTrip<imageNMOB>(OBimageNMVaSet, OBimageNMVaGet, nm.get(),
                         withHeader({I(43, 0), I(43, 1), I(43, 2), I(43, 3), I(43, 4), I(43, 5), I(43, 6),
                                     I(43, 7), I(43, 9)},
                                    false));
  }
  {
    Owned<imagePTOB> pt(DBallocImagePT());
    // PT starts from the bare key fields, without the 1.3 and 1.2 that withHeader would add.
    std::vector<Field> f = keyFields();
    for (int i = 0; i <= 34; ++i) {
      if (i == 15) continue;  // the same field as 28.33
      // The kind must match the field, since a variadic call cannot convert its arguments: 13 and
      // 30 to 32 are floats, 16, 17, 18, 20 and 21 are texts with their own lengths, and the rest
      // are integers.
      if (i == 13 || (i >= 30 && i <= 32))
        f.push_back(R(45, i));
      else if (i == 16)
        f.push_back(T(45, 16, 256));
      else if (i == 17 || i == 20)
        f.push_back(T(45, i, 64));
      else if (i == 18 || i == 21)
        f.push_back(T(45, i, 18));
      else
        f.push_back(I(45, i));
    }
    // The PET record's own integers under the CR, CT and image ids.
    f.push_back(I(29, 14));
    f.push_back(I(30, 2));
    f.push_back(I(28, 33));
    roundTrip<imagePTOB>(OBimagePTVaSet, OBimagePTVaGet, pt.get(), f);
    int32_t frameTime = 0;
    // 45.15 was never written; it reads the value that the list stored through 28.33.
    EXPECT_EQ(OBimagePTVaGet(pt.get(), OB_FIELD(45, 15), &frameTime, 0), 0);
    EXPECT_EQ(frameTime, intValue(OB_FIELD(28, 33)));
  }
  {
    Owned<imageSCOB> sc(DBallocImageSC());
    roundTrip<imageSCOB>(OBimageSCVaSet, OBimageSCVaGet, sc.get(), withHeader({D(32, 0), T(32, 1, 16)}, true));
  }
}

// Which header ids each record refuses, and the messages of the refusal.
TEST(OBmodality, HeaderAsymmetriesAndMessages) {
  Owned<imageNMOB> nm(DBallocImageNM());
  Owned<imagePTOB> pt(DBallocImagePT());
  Owned<imageSCOB> sc(DBallocImageSC());
  Stderr err;
  // Ids are group * 2048 + element, so 1.2 is 2050 and 1.0 is 2048, the numbers expected in the
  // messages below.
  EXPECT_EQ(OBimageNMVaSet(nm.get(), OB_FIELD(1, 2), 5, 0), OB_ERR);
  EXPECT_EQ(OBimagePTVaSet(pt.get(), OB_FIELD(1, 0), DB_ImagePT, 0), OB_ERR);
  // SC accepts the same 1.2 that NM refuses and keeps it in tableVersion.
  EXPECT_EQ(OBimageSCVaSet(sc.get(), OB_FIELD(1, 2), 5, 0), 0);
  EXPECT_EQ(sc->tableVersion, 5);
  EXPECT_EQ(OBimageCTVaGet((imageCTOB *)nullptr, OB_FIELD(29, 0), nullptr, 0), OB_ERR);
  EXPECT_EQ(OBimageCRVaGet((imageCROB *)nullptr, OB_FIELD(29, 0), nullptr, 0), OB_ERR);
  // The getter goes by the type stored in the object, so an SC record cast to imageMROB is refused
  // before any MR field is read.
  EXPECT_EQ(OBimageMRVaGet(reinterpret_cast<imageMROB *>(sc.get()), OB_FIELD(31, 1), nullptr, 0), OB_ERR);
  std::string text = err.text();
  EXPECT_NE(text.find("OBimageNMVaSet: invalid imageNMOB field: 2050\n"), std::string::npos) << text;
  EXPECT_NE(text.find("OBimagePTVaSet: invalid imagePTOB field: 2048\n"), std::string::npos);
  EXPECT_NE(text.find("imageCR is NULL\n"), std::string::npos);
  EXPECT_EQ(text.find("imageCT"), std::string::npos);  // the CT getter prints nothing for null
  EXPECT_NE(text.find("OBimageMRVaGet: bad object type\n"), std::string::npos);
}

TEST(OBmodality, FloatsTextsAndTheMRMatrix) {
  Owned<imageCTOB> ct(DBallocImageCT());
  Owned<imageMROB> mr(DBallocImageMR());
  Owned<imageCROB> cr(DBallocImageCR());
  // 1e-40 is below the smallest normal float, about 1.18e-38, and this setter stores such a value
  // as zero.
  EXPECT_EQ(OBimageCTVaSet(ct.get(), OB_FIELD(29, 0), 1e-40, 0), 0);
  EXPECT_EQ(ct->kvp, 0.0f);
  // Within one MR call 31.48 keeps its tiny value while 31.1 becomes zero, so the rule belongs to
  // the field and not to the whole record.
  EXPECT_EQ(OBimageMRVaSet(mr.get(), OB_FIELD(31, 48), 1e-40, OB_FIELD(31, 1), -1e-39, 0), 0);
  EXPECT_EQ(mr->bFactor, (float)1e-40);
  EXPECT_NE(mr->bFactor, 0.0f);
  EXPECT_EQ(mr->repetitionTime, 0.0f);

  // 29.11 holds 16 characters: of the 20 letters given, A to P are kept and the rest are cut
  // without an error status.
  EXPECT_EQ(OBimageCRVaSet(cr.get(), OB_FIELD(29, 11), "ABCDEFGHIJKLMNOPQRST", 0), 0);
  EXPECT_STREQ(cr->cassetteSize, "ABCDEFGHIJKLMNOP");

  const int32_t matrix[4] = {256, 0, 0, 192};
  EXPECT_EQ(OBimageMRVaSet(mr.get(), OB_FIELD(31, 31), matrix, 0), 0);
  mr->acquisitionMatrix[0] = 256;
  int32_t *copy = nullptr;
  int32_t count = 0;
  // The getter allocates a new array and stores its address, so the caller must free it; the count
  // comes back as 4 through 31.32.
  EXPECT_EQ(OBimageMRVaGet(mr.get(), OB_FIELD(31, 31), &copy, OB_FIELD(31, 32), &count, 0), 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, mr->acquisitionMatrix);
  EXPECT_EQ(copy[3], 192);
  EXPECT_EQ(count, 4);
  std::free(copy);
  // 31.32 is read only; a null destination skips the matrix.
  EXPECT_EQ(OBimageMRVaGet(mr.get(), OB_FIELD(31, 31), nullptr, 0), 0);
  Stderr err;
  EXPECT_EQ(OBimageMRVaSet(mr.get(), OB_FIELD(31, 32), 9, 0), OB_ERR);
  err.text();
}

// 43.8 is an owned buffer: replaced buffers and the last one are freed (the
// sanitizers report a leak or double free otherwise).
TEST(OBmodality, NMBufferIsOwnedAndFreedWithTheRecord) {
  imageNMOB *nm = DBallocImageNM();
  void *first = std::malloc(32);
  void *second = std::malloc(64);
  EXPECT_EQ(OBimageNMVaSet(nm, OB_FIELD(43, 8), first, 0), 0);
  // The record took over the first buffer, so storing the second must free it. The test must free
  // neither itself.
  EXPECT_EQ(OBimageNMVaSet(nm, OB_FIELD(43, 8), second, 0), 0);
  void *read = nullptr;
  EXPECT_EQ(OBimageNMVaGet(nm, OB_FIELD(43, 8), &read, 0), 0);
  EXPECT_EQ(read, second);
  DBaddReference(nm);
  // With two references held, this release only drops one. The record and its buffer stay valid,
  // which is why nm can still be read on the next line.
  EXPECT_EQ(OBimageNMFree(nm), 0);
  EXPECT_EQ(nm->buffer, second);
  EXPECT_EQ(OBimageNMFree(nm), 0);
}

TEST(OBmodality, ReleaseChecksTypeAndNull) {
  Stderr err;
  EXPECT_EQ(OBimageCRFree(nullptr), OB_ERR);
  Owned<imageCTOB> ct(DBallocImageCT());
  // A release under the wrong type is refused and leaves the CT record alive, still held by its
  // Owned.
  EXPECT_EQ(OBimageSCFree(reinterpret_cast<imageSCOB *>(ct.get())), OB_ERR);
  std::string text = err.text();
  EXPECT_NE(text.find("OBimageCRFree : ImageCR is null\n"), std::string::npos);
  EXPECT_NE(text.find("OBimageSCFree: bad object type\n"), std::string::npos);
}
