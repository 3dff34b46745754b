// Modality LUT, VOI LUT, import-information and quality-control records.
#include <cstdlib>
#include <cstring>

#include "objects/OBlut.h"
#include "objects/OBshared.h"
#include "objects/OBstatus.h"
#include "OBtestUtil.h"
#include "owned_by.h"

using namespace obtest;

namespace {

std::vector<Field> lutHeader() {
  std::vector<Field> f = keyFields();
  f.push_back(I(1, 2));
  f.push_back(T(1, 3, 96));
  return f;
}

// Lists the fields of record references in group 5, where reference k takes three numbers from 3 *
// k on. For k = 16 these are 5.48 and 5.49 as text and 5.50 as a number.
std::vector<Field> refs(std::initializer_list<int> ks) {
  std::vector<Field> f;
  for (int k : ks) {
    f.push_back(T(5, 3 * k, 64));
    f.push_back(T(5, 3 * k + 1, 18));
    f.push_back(I(5, 3 * k + 2));
  }
  return f;
}

// Fields 3.0 to 3.7, which both LUT records carry.
std::vector<Field> fileFields() {
  return {D(3, 3), T(3, 4, 32), T(3, 0, 16), T(3, 1, 16), T(3, 2, 64), T(3, 5, 254), I(3, 6), I(3, 7)};
}

// Takes the first list by value, so the result of one cat can be the start of the next and the
// caller's list stays as it was.
template <typename V>
std::vector<Field> cat(std::vector<Field> a, const V &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(OBlut, RecordsRoundTripTheirFields) {
  Owned<modalityLutOB> m(DBallocModalityLut());
  roundTrip<modalityLutOB>(
      OBmodalityLutVaSet, OBmodalityLutVaGet, m.get(),
      cat(cat(cat(lutHeader(), refs({4, 16, 17})), std::vector<Field>{T(4, 0, 64), I(36, 0), R(22, 14), R(22, 15),
                                                                        T(37, 0, 64)}),
          fileFields()));
  Owned<voiLutOB> v(DBallocVoiLut());
  roundTrip<voiLutOB>(OBvoiLutVaSet, OBvoiLutVaGet, v.get(),
                      cat(cat(cat(lutHeader(), refs({4, 16, 17})), std::vector<Field>{T(4, 0, 64), I(36, 0)}),
                          fileFields()));
  Owned<importInfoOB> ii(DBallocImportInfo());
  roundTrip<importInfoOB>(OBimportInfoVaSet, OBimportInfoVaGet, ii.get(),
                          {T(1, 7, 64), T(1, 9, 18), I(1, 10), T(38, 0, 16), T(38, 1, 16), T(38, 2, 64),
                           T(38, 3, 64)});
  Stderr err;
  // 1.8 is missing from the list above, between 1.7 and 1.9, and the setter refuses it. The
  // message gives the packed field number: 1 * 2048 + 8 = 2056.
  EXPECT_EQ(OBimportInfoVaSet(ii.get(), OB_FIELD(1, 8), "STATION", OB_FIELD(1, 2), 3, 0), OB_ERR);
  EXPECT_NE(err.text().find("OBimportInfoVaSet: invalid importInfoOB field: 2056\n"), std::string::npos);
}

// The modality marker is a whole-text match in 37.0, so "KVT_LUT2" does not count although it
// begins the same. The VOI marker is the number 999 in 36.0. A null record answers 0.
TEST(OBlut, InFileMarkers) {
  Owned<modalityLutOB> m(DBallocModalityLut());
  Owned<voiLutOB> v(DBallocVoiLut());
  EXPECT_EQ(OBmodalityLutInFile(m.get()), 0);
  OBmodalityLutVaSet(m.get(), OB_FIELD(37, 0), "KVT_LUT", 0);
  EXPECT_EQ(OBmodalityLutInFile(m.get()), 1);
  OBmodalityLutVaSet(m.get(), OB_FIELD(37, 0), "KVT_LUT2", 0);
  EXPECT_EQ(OBmodalityLutInFile(m.get()), 0);
  EXPECT_EQ(OBmodalityLutInFile(nullptr), 0);
  OBvoiLutVaSet(v.get(), OB_FIELD(36, 0), 999, 0);
  EXPECT_EQ(OBvoiLutInFile(v.get()), 1);
  EXPECT_EQ(OBvoiLutInFile(nullptr), 0);
}

// The window list follows 36.1 when an array is set, and readers see the
// smaller of 36.1 and the list.
TEST(OBlut, VoiWindowsFollowTheirCount) {
  voiLutOB *v = DBallocVoiLut();
  OwnedBy<voiLutOB, OBvoiLutFree> owner(v);
  const float centres2[2] = {40.0f, 300.5f};
  const float widths3[3] = {400.0f, 1500.0f, 80.0f};
  // The array carries no length of its own, so the count in 36.1 says how many values are read
  // from it and has to match what the caller passes.
  EXPECT_EQ(OBvoiLutVaSet(v, OB_FIELD(36, 1), 2, OB_FIELD(36, 2), centres2, 0), 0);
  EXPECT_EQ(OBlistCount(v->windows), 2);
  int32_t n = 0;
  float *centres = nullptr;
  // The getter allocates the array and the caller frees it with std::free.
  EXPECT_EQ(OBvoiLutVaGet(v, OB_FIELD(36, 1), &n, OB_FIELD(36, 2), &centres, 0), 0);
  EXPECT_EQ(n, 2);
  ASSERT_NE(centres, nullptr);
  EXPECT_EQ(centres[0], 40.0f);
  EXPECT_EQ(centres[1], 300.5f);
  std::free(centres);

  // A larger count alone does not grow the list; the next array does.
  EXPECT_EQ(OBvoiLutVaSet(v, OB_FIELD(36, 1), 3, 0), 0);
  // The count says 3 but the list has 2 rows, so readers get 2 and do not run past the array.
  EXPECT_EQ(OBvoiLutVaGet(v, OB_FIELD(36, 1), &n, OB_FIELD(36, 2), &centres, 0), 0);
  EXPECT_EQ(n, 2);
  std::free(centres);
  // Now the stored count of 3 takes effect: three widths are read and the list grows by a row.
  EXPECT_EQ(OBvoiLutVaSet(v, OB_FIELD(36, 3), widths3, 0), 0);
  EXPECT_EQ(OBlistCount(v->windows), 3);
  float *widths = nullptr;
  EXPECT_EQ(OBvoiLutVaGet(v, OB_FIELD(36, 3), &widths, 0), 0);
  EXPECT_EQ(widths[2], 80.0f);
  std::free(widths);

  // A negative count empties the list.
  EXPECT_EQ(OBvoiLutVaSet(v, OB_FIELD(36, 1), -1, OB_FIELD(36, 3), nullptr, 0), 0);
  EXPECT_EQ(v->windows, nullptr);
  // Starts from a pointer that is not null, so the check below proves the getter writes null for
  // an empty list. It must not be followed or freed.
  widths = reinterpret_cast<float *>(v);
  EXPECT_EQ(OBvoiLutVaGet(v, OB_FIELD(36, 1), &n, OB_FIELD(36, 3), &widths, 0), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(widths, nullptr);

  // Release frees the rows with the record.
  EXPECT_EQ(OBvoiLutVaSet(v, OB_FIELD(36, 1), 2, OB_FIELD(36, 2), centres2, 0), 0);
  // release() gives up the owner's hold first, so the record is not freed a second time at the end
  // of the test.
  EXPECT_EQ(OBvoiLutFree(owner.release()), 0);
}

TEST(OBlut, VoiCompleteCutsTheCountWhileTheDatabaseAnswersNothing) {
  Owned<voiLutOB> v(DBallocVoiLut());
  // Set directly, the count claims four windows while the list is empty. Completing brings it down
  // to the rows there are, here 0.
  v->nbWindows = 4;
  EXPECT_EQ(OBvoiLutComplete(v.get()), 0);
  EXPECT_EQ(v->nbWindows, 0);
  EXPECT_EQ(v->windows, nullptr);
  Stderr err;
  EXPECT_EQ(OBvoiLutComplete(nullptr), OB_ERR);
  EXPECT_NE(err.text().find("OBvoiLutComplete : VoiLut is null"), std::string::npos);
}

// A release that is not the last leaves what the record owns in place.
TEST(OBlut, ReleasesFreeOwnedPartsOnlyOnTheLastReference) {
  voiLutOB *v = DBallocVoiLut();
  OwnedBy<voiLutOB, OBvoiLutFree> owner(v);
  v->nbWindows = 1;
  const int32_t one = 7;
  // One row is made from one value, passed by address because 36.4 takes an array; it lands in the
  // row's lineNumber.
  OBvoiLutVaSet(v, OB_FIELD(36, 4), &one, 0);
  // With this second reference the record needs two frees. The first gives back a reference, so v
  // and its windows can still be read after it.
  DBaddReference(v);
  EXPECT_EQ(OBvoiLutFree(v), 0);
  ASSERT_NE(v->windows, nullptr);
  EXPECT_EQ(v->windows->lineNumber, 7);
  EXPECT_EQ(OBvoiLutFree(owner.release()), 0);

  importInfoOB *ii = DBallocImportInfo();
  ii->buffer = std::malloc(100);
  DBaddReference(ii);
  EXPECT_EQ(OBimportInfoFree(ii), 0);
  EXPECT_NE(ii->buffer, nullptr);
  // The second free matches the second reference; ii must not be used after it.
  EXPECT_EQ(OBimportInfoFree(ii), 0);

  // A window list of the wrong type is reported and left alone.
  Owned<voiLutOB> bad(DBallocVoiLut());
  Owned<importInfoOB> stray(DBallocImportInfo());
  voiLutOB *w = DBallocVoiLut();
  // Points the list at a record of another type. That record still belongs to stray, so freeing it
  // along with w would free it twice.
  w->windows = reinterpret_cast<voiLutMultipleOB *>(stray.get());
  Stderr err;
  EXPECT_EQ(OBvoiLutFree(w), 0);
  EXPECT_NE(err.text().find("OBvoiLutFree: bad object multiple type"), std::string::npos);
}

// Quality control is read only: filled directly, read through its getter.
TEST(OBlut, QualityControlReadsItsFields) {
  Owned<qualityControlOB> qc(DBallocQualityControl());
  qc->centerOfRotation = 1.5f;
  qc->corLines = 64;
  qc->energySlopes[0] = 0.5f;
  qc->energySlopes[2] = 2.5f;
  qc->acqPixelSizeY = 3.25f;
  std::strcpy(qc->pixelSizeDate, "01-MAR-99");
  std::strcpy(qc->floodSeriesRef.systemId, "FLOOD");
  qc->floodSeriesRef.number = 9;
  std::strcpy(qc->hostName, "HOST");
  float cor = 0, cor2 = 0, sizeY = 0;
  int32_t lines = 0, floodNumber = 0;
  float *slopes = nullptr;
  char date[20], date2[20], flood[66], host[66];
  // Numbers go to the address given, texts into the caller's buffers, and the slopes come as an
  // allocated array to free. Two values are read under two fields each: the centre of rotation as
  // 42.0 and 22.24, the pixel size date as 42.12 and 42.13.
  EXPECT_EQ(OBqualityControlVaGet(qc.get(), OB_FIELD(42, 0), &cor, OB_FIELD(22, 24), &cor2, OB_FIELD(42, 1), &lines,
                                  OB_FIELD(42, 3), &slopes, OB_FIELD(22, 5), &sizeY, OB_FIELD(42, 13), date,
                                  OB_FIELD(42, 12), date2, OB_FIELD(5, 57), flood, OB_FIELD(5, 59), &floodNumber,
                                  OB_FIELD(42, 20), host, 0),
            0);
  EXPECT_EQ(cor, 1.5f);
  EXPECT_EQ(cor2, 1.5f);
  EXPECT_EQ(lines, 64);
  ASSERT_NE(slopes, nullptr);
  EXPECT_EQ(slopes[0], 0.5f);
  EXPECT_EQ(slopes[2], 2.5f);
  std::free(slopes);
  EXPECT_EQ(sizeY, 3.25f);
  EXPECT_STREQ(date, "01-MAR-99");
  EXPECT_STREQ(date2, "01-MAR-99");
  EXPECT_STREQ(flood, "FLOOD");
  EXPECT_EQ(floodNumber, 9);
  EXPECT_STREQ(host, "HOST");
  Stderr err;
  int32_t version = 0;
  EXPECT_EQ(OBqualityControlVaGet(qc.get(), OB_FIELD(1, 2), &version, 0), OB_ERR);
  EXPECT_EQ(OBqualityControlVaGet(nullptr, 0), OB_ERR);
  // Both messages, for the refused field 1 * 2048 + 2 = 2050 and for the null record, are looked
  // up in one captured text.
  std::string text = err.text();
  EXPECT_NE(text.find("OBqualityControlVaGet: invalid qualityControlOB field: 2050\n"), std::string::npos);
  EXPECT_NE(text.find("qualityControl is NULL\n"), std::string::npos);
}
