// The series image over study-list nodes: units and extras by modality, SUV
// from a generated PET header (values computed by hand), times across
// midnight, counts, titles, the series range, stored frame windows and the
// volume image over fake frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sl/SLfields.h"
#include "base/BAappConfig.h"
#include "gp/GPobject.h"
#include "platform/mfc/afxdisp.h"
#include "import/import_util.h"
#include "series_fakes.h"
#include "viewer/model/MMdoc.h"
#include "viewer/model/MMextraInfos.h"
#include "viewer/model/MMfields.h"
#include "viewer/model/MMsuv.h"
#include "viewer/model/QyOriginalImage.h"

using viewertest::FakeImageNode;

namespace {

// The fixture's pixelUnit() plants a value under this key and TearDown removes it, so one test's
// setting does not reach the next.
constexpr const char *kPixelUnitKey = "DISPLAY.PixelUnit";

// The header's dose decayed over 1800 s of F-18 (half-life 6586 s after
// import's truncation): 370e6 x 2^(-1800/6586).
const double kCorrectedDose = 370e6 * std::exp2(-1800.0 / 6586.0);

// A frame over a buffer of its own, wrapped without copying.
class SeriesFrame : public CMMframe, public MMseriesFrameLink {
 public:
  // Four bytes per element are reserved whatever the type, and the vector starts them at zero. The
  // size comes from the constructor's parameters, so it does not matter that the buffer is
  // declared after the other members.
  SeriesFrame(CMMlistFrame *owner, SLnode *node, int index, int columns, int rows, char type)
      : CMMframe(owner),
        node_(node),
        index_(index),
        columns_(columns),
        rows_(rows),
        type_(type),
        buffer(size_t(columns * rows * 4)) {}
  // The body runs before the members are destroyed, so the wrapper goes while the buffer it points
  // into still exists.
  ~SeriesFrame() override { FreePixelImage(); }
  int32_t GetColumns() override { return columns_; }
  int32_t GetRows() override { return rows_; }
  int32_t ResetSpacing() override { return 0; }
  float GetSpacingX() override { return 1; }
  float GetSpacingY() override { return 1; }
  float GetAspectRatio() override { return 1; }
  float GetSpacingBetweenSlices() override { return 0; }
  float GetSliceThickness() override { return 1; }
  int32_t HasCalibratedSpacing() override { return 1; }
  int32_t GetStoredMin() override { return int32_t(low); }
  int32_t GetStoredMax() override { return int32_t(high); }
  double GetMinValue() override { return low; }
  double GetMaxValue() override { return high; }
  int32_t GetPixelRepresentation() override { return 0; }
  int32_t GetBitsStored() override { return 16; }
  char GetElementType() override { return type_; }
  int32_t GetBitsAllocated() override { return 16; }
  int32_t GetPhotometric() override { return 2; }
  // Each call frees the wrapper of the call before, so an earlier returned pointer is dead after
  // it. The frame keeps ownership of what it returns, and the taken count lets the volume test
  // tell whether pixels were asked for at all.
  GPobject *GetPixelImage() override {
    FreePixelImage();
    image = GPnewObject(GP_KIND_IMAGE, "Frame");
    GPallocObject(image, columns_, rows_, 0, 1, type_, 0.0);
    GPattachFrameData(image, 1, buffer.data());
    ++taken;
    return image;
  }
  // May be called repeatedly: the pointer is nulled after the free. The volume test reads that
  // null as proof that the wrapper was given back.
  void FreePixelImage() override {
    if (image) GPfreeObject(image);
    image = nullptr;
  }
  GPobject *GetOverlayImage(DCODpresentationState *) override { return nullptr; }
  void FreeOverlayImage() override {}
  int32_t IsFrameValid() override { return valid; }
  int32_t IsFrameLoaded() override { return 1; }
  uint32_t GetImageNumber() override { return 0; }
  uint64_t GetSortNumber() override { return 0; }
  int32_t UsesModalityLut() override { return modalityLut; }
  SLnode *GetFrameNode() override { return node_; }
  int32_t GetFrameIndex() const override { return index_; }
  // The comma expression counts the call and still returns 0.
  int32_t UpdateFrameRange() override { return ++rangeUpdates, 0; }
  void RefreshModalityLut() override {}

  // Tests change these two to widen or narrow the series range. They also feed the stored minimum
  // and maximum, which cut off any fraction.
  double low = 0, high = 100;
  // Clearing valid makes a frame unfit for a volume; clearing modalityLut keeps the stored width
  // and centre from being taken over from the node.
  int32_t valid = 1, modalityLut = 1;
  int taken = 0, rangeUpdates = 0;
  GPobject *image = nullptr;

 private:
  SLnode *node_;
  int index_, columns_, rows_;
  char type_;

 public:
  // Public so that the volume test can compare its address with the volume's frame data.
  std::vector<uint8_t> buffer;
};

// Imports records, builds study-list nodes over them and cleans both up. Tests edit the imported
// records directly with the VaSet calls and then look at how an image over the nodes answers.
class SeriesImage : public ::testing::Test {
 protected:
  // The nodes are let go before the record chains, because the nodes' records are part of those
  // chains.
  void TearDown() override {
    GetAppConfig()->intCache.RemoveKey(kPixelUnitKey);
    for (SLnode *root : roots) {
      root->RemoveChildren();
      root->Release();
    }
    for (imageOB *chain : chains) importtest::releaseImageChain(chain);
  }
  // The number itself is stored in the pointer's place, so nothing is allocated and removing the
  // key leaves nothing to free.
  void pixelUnit(int u) {
    GetAppConfig()->intCache.SetAt(kPixelUnitKey, reinterpret_cast<void *>(intptr_t(u)));
  }
  // The generated PET header imported as image > series > study > patient.
  imageOB *importPet() {
    // A function that returns a value cannot use gtest's ASSERT macros, so a failed import is only
    // recorded here and callers must check for null themselves. Each call imports a separate
    // chain, which the fixture releases in TearDown.
    DBobject *record = nullptr;
    EXPECT_EQ(importtest::importPath(QY_TEST_DATA "/viewer/pet_suv.dcm", &record), 0);
    auto *image = static_cast<imageOB *>(record);
    if (image) chains.push_back(image);
    return image;
  }
  // Nodes over the chain: patient > study > series > one image node per
  // frame count given (all over the chain's image record).
  SLnode *nodes(imageOB *image, const std::vector<int> &frames = {1}) {
    // Only the patient node is entered in roots; the study, series and image nodes hang beneath
    // it. As all nodes share the one chain, a later edit of a record is seen through every image
    // node made here.
    auto *patient = new SLnode, *study = new SLnode, *series = new SLnode;
    patient->SetRecord(image->series->study->patient);
    study->SetRecord(image->series->study);
    series->SetRecord(image->series);
    patient->AddLast(study, true);
    study->AddLast(series, true);
    for (int n : frames) {
      auto *node = new FakeImageNode(n);
      node->SetRecord(image);
      series->AddLast(node, true);
      imageNodes.push_back(node);
    }
    roots.push_back(patient);
    return series;
  }
  // A missing list and an empty one both come back as an empty vector, so rows expecting no units
  // do not tell the two apart.
  static std::vector<int32_t> units(CMMimage &image) {
    return image.GetUnitList() ? image.GetUnitList()->units : std::vector<int32_t>{};
  }

  std::vector<SLnode *> roots;
  std::vector<imageOB *> chains;
  // Plain pointers in creation order, so imageNodes[0] belongs to the first frame count given.
  // They are not released through this vector.
  std::vector<FakeImageNode *> imageNodes;
};

// Follows one PET header from its units and extras to the SUV. The expected numbers are written
// out as formulas as well as rounded results, so a slip in either shows.
TEST_F(SeriesImage, PetHeaderGivesBodyWeightAndLeanMassSuv) {
  imageOB *record = importPet();
  ASSERT_NE(record, nullptr);
  CQyOriginalImage image(nodes(record), MM_TEMPLATE_GREY);
  EXPECT_EQ(image.IsGreyscale(), 1);
  EXPECT_EQ(units(image), (std::vector<int32_t>{MM_UNIT_SUV_BW, MM_UNIT_BQML}));
  // Here the unit in use is the first of the list, so the list's order matters as well as its
  // contents.
  EXPECT_EQ(image.GetPixelUnit(), MM_UNIT_SUV_BW);
  CMMextraInfos *extra = image.GetExtraInfos();
  ASSERT_NE(extra, nullptr);
  int32_t found = 0;
  EXPECT_EQ(extra->GetInt(MM_EXTRA_ELAPSED_SECONDS, &found), 1800);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(extra->GetInt(MM_EXTRA_HALF_LIFE, nullptr), 6586);
  EXPECT_FLOAT_EQ(extra->GetFloat(MM_EXTRA_TOTAL_DOSE, nullptr), 370e6f);
  CString text;
  extra->GetString(MM_EXTRA_UNITS, text, &found);
  EXPECT_EQ(text, "BQML");
  // Echo time is no item of the PET extras: the answer is 0 and found is cleared, which is how a
  // caller tells it from a real zero.
  EXPECT_EQ(extra->GetFloat(MM_EXTRA_ECHO_TIME, &found), 0);
  EXPECT_EQ(found, 0);
  // The kilogram field keeps the tenth; the size is in centimetres.
  EXPECT_NEAR(image.GetPatientWeight(), 70.9, 1e-4);
  EXPECT_EQ(image.GetPatientSize(), 175);
  CString sex;
  EXPECT_EQ(image.GetPatientSex(sex), 1);
  EXPECT_EQ(sex, "M");

  const double value = 1000.0;  // Bq/ml
  double suv = 0;
  ASSERT_EQ(MMcomputeSuv(&value, &image, MM_UNIT_SUV_BW, &suv), 1);
  // Weight in kilograms times 1000 gives grams. The dose falls to 370e6 x 0.8274 = 306.1e6, so
  // 1000 x 70900 / 306.1e6 is about 0.2316.
  EXPECT_NEAR(suv, 1000.0 * 70.9 * 1000.0 / kCorrectedDose, 1e-6);
  EXPECT_NEAR(suv, 0.23159, 1e-5);
  double lbm = 0;
  ASSERT_EQ(MMleanBodyMass(70.9, 175, "M", &lbm), 1);
  // Worked for a man: 1.1 x 70.9 - 128 x (70.9 / 175)^2 = 77.99 - 21.01 = 56.98 kg.
  EXPECT_NEAR(lbm, 56.98, 0.005);
  ASSERT_EQ(MMcomputeSuv(&value, &image, MM_UNIT_SUV_LBM, &suv), 1);
  EXPECT_NEAR(suv, 1000.0 * 56.97998596 * 1000.0 / kCorrectedDose, 1e-6);
  // The same image is kept while its record changes, so the SUV that follows depends on the sex
  // being looked up at the time of the call and not remembered from construction.
  OBpatientVaSet(record->series->study->patient, IoNsex, "F", 0);
  ASSERT_EQ(MMleanBodyMass(70.9, 175, "F", &lbm), 1);
  // Worked for a woman: 1.07 x 70.9 - 148 x (70.9 / 175)^2 = 75.86 - 24.29 = 51.57 kg.
  EXPECT_NEAR(lbm, 51.57, 0.005);
  ASSERT_EQ(MMcomputeSuv(&value, &image, MM_UNIT_SUV_LBM, &suv), 1);
  EXPECT_NEAR(suv, 1000.0 * 51.57017127 * 1000.0 / kCorrectedDose, 1e-6);
  // Other sexes have no lean body mass: no SUV is shown.
  OBpatientVaSet(record->series->study->patient, IoNsex, "O", 0);
  EXPECT_EQ(MMcomputeSuv(&value, &image, MM_UNIT_SUV_LBM, &suv), 0);

  // The factor form scales slope and intercept alike.
  double k = 0;
  ASSERT_EQ(MMgetSuvScale(&image, MM_UNIT_SUV_BW, &k), 1);
  EXPECT_NEAR(k * value, 1000.0 * 70.9 * 1000.0 / kCorrectedDose, 1e-6);
  // Bq/ml is the unit the pixels are already in, so its factor is 1 and succeeds without any SUV
  // arithmetic showing in the result.
  ASSERT_EQ(MMgetSuvScale(&image, MM_UNIT_BQML, &k), 1);
  EXPECT_EQ(k, 1.0);
  MMmeasurementValue measured{2000.0, &image};
  ASSERT_EQ(MMtoSuv(measured, MM_UNIT_SUV_BW, &suv), 1);
  EXPECT_NEAR(suv, 2000.0 * 70.9 * 1000.0 / kCorrectedDose, 1e-6);
  // A missing image or a missing value is answered with 0 instead of being dereferenced.
  EXPECT_EQ(MMcomputeSuv(&value, nullptr, MM_UNIT_SUV_BW, &suv), 0);
  EXPECT_EQ(MMcomputeSuv(nullptr, &image, MM_UNIT_SUV_BW, &suv), 0);
  // Without weight there is no SUV.
  OBstudyVaSet(record->series->study, IoNstudyWeightKG, 0.0, 0);
  EXPECT_EQ(MMcomputeSuv(&value, &image, MM_UNIT_SUV_BW, &suv), 0);
  EXPECT_EQ(MMgetSuvScale(&image, MM_UNIT_SUV_BW, &k), 0);
}

// Checks the bare formulas without an image. A missing dose still succeeds and hands back the
// input value, while a missing weight fails, so a return of 1 alone does not prove that the result
// is an SUV.
TEST(Suv, FormulaCases) {
  struct Row {
    const char *what;
    double v, dose, elapsed, halfLife, weight;
    int32_t ok;
    double suv;
  } rows[] = {
      {"no dose: the value", 500, 0, 600, 6000, 70, 1, 500},
      {"no half-life: no decay", 500, 1e6, 600, 0, 70, 1, 500 * 70 * 1000 / 1e6},
      {"one half-life", 500, 1e6, 6000, 6000, 70, 1, 500 * 70 * 1000 / 5e5},
      {"no weight", 500, 1e6, 600, 6000, 0, 0, 0},
      {"negative weight", 500, 1e6, 600, 6000, -3, 0, 0},
  };
  // In the one half-life row the dose drops from 1e6 to 5e5, giving 500 x 70 x 1000 / 5e5 = 70,
  // twice the 35 of the row without decay.
  for (const Row &r : rows) {
    double suv = -1;
    EXPECT_EQ(MMsuvFactor(r.v, r.dose, r.elapsed, r.halfLife, r.weight, &suv), r.ok) << r.what;
    if (r.ok) {
      EXPECT_NEAR(suv, r.suv, 1e-9) << r.what;
    }
  }
  // Only success or failure is checked in this table. In its last row 1.1 x 200 = 220 less 128 x
  // (200 / 100)^2 = 512 leaves -292, which is refused because a body mass cannot be negative.
  struct LeanRow {
    const char *what;
    double weight, height;
    const char *sex;
    int32_t ok;
  } lean[] = {
      {"man", 80, 180, "M", 1},           {"woman", 60, 165, "F", 1},
      {"other sex", 80, 180, "O", 0},     {"empty sex", 80, 180, "", 0},
      {"no height", 80, 0, "M", 0},       {"no weight", 0, 180, "F", 0},
      {"mass below 0", 200, 100, "M", 0},  // 220 - 128 x 4
  };
  for (const LeanRow &r : lean) {
    double suv = -1;
    EXPECT_EQ(MMsuvLeanBodyMass(500, 1e6, 0, 6000, r.weight, r.height, r.sex, &suv), r.ok)
        << r.what;
  }
  // A half-life under a second: no decay correction for the lean mass.
  double a = 0, b = 0, lbm = 0;
  // For 80 kg and 180 cm this is 88 - 25.28 = 62.72 kg. With a half-life of 0.5 s the 600 s would
  // be 1200 half-lives, and 2^-1200 is zero in a double; leaving out the decay keeps the dose
  // usable as divisor, for an SUV of about 31.36.
  MMleanBodyMass(80, 180, "M", &lbm);
  MMsuvLeanBodyMass(500, 1e6, 600, 0.5, 80, 180, "M", &a);
  EXPECT_NEAR(a, 500 * lbm * 1000 / 1e6, 1e-9);
  // Without a dose the lean form hands back the input value, as the body-weight form does.
  MMsuvLeanBodyMass(500, 0, 600, 6000, 80, 180, "M", &b);
  EXPECT_EQ(b, 500);
}

// Only the times of day are varied. An acquisition earlier than the start is taken as the next
// day: 00:20:00 less 23:50:00 is -84600 s, plus 86400 gives 1800. Seconds may be left out, but an
// empty time, an hour of 24 or a one-digit hour gives -1. SUV is offered from 1 s upwards; 0 and
// -1 leave only Bq/ml.
TEST_F(SeriesImage, ElapsedTimesAcrossMidnight) {
  imageOB *record = importPet();
  ASSERT_NE(record, nullptr);
  SLnode *series = nodes(record);
  struct Row {
    const char *start, *acquisition;
    int32_t elapsed;
    std::vector<int32_t> units;
  } rows[] = {
      {"23:50:00", "00:20:00", 1800, {MM_UNIT_SUV_BW, MM_UNIT_BQML}},
      {"10:00:00", "11:30:15", 5415, {MM_UNIT_SUV_BW, MM_UNIT_BQML}},
      {"23:59:59", "00:00:00", 1, {MM_UNIT_SUV_BW, MM_UNIT_BQML}},
      {"12:00:00", "12:00:00", 0, {MM_UNIT_BQML}},
      {"", "12:00:00", -1, {MM_UNIT_BQML}},
      {"10:00", "10:30:00", 1800, {MM_UNIT_SUV_BW, MM_UNIT_BQML}},
      {"24:00:00", "00:30:00", -1, {MM_UNIT_BQML}},
      {"9:00:00", "10:00:00", -1, {MM_UNIT_BQML}},
  };
  for (const Row &r : rows) {
    OBimageVaSet(record, IoNradioPharmaceuticalStartTime, r.start, IoNacquisitionTime,
                 r.acquisition, 0);
    // A new image is built for each row, after the record was written, so that no row can see
    // extras or units made for the row before.
    CQyOriginalImage image(series, MM_TEMPLATE_GREY);
    EXPECT_EQ(image.GetExtraInfos()->GetInt(MM_EXTRA_ELAPSED_SECONDS, nullptr), r.elapsed)
        << r.start << " " << r.acquisition;
    EXPECT_EQ(units(image), r.units) << r.start;
  }
}

// A series listed at odds with its images' own files (modality, sex,
// weight): the image answers with what the files say, for its units, its
// presets and its SUV, wherever the study list keeps a file's records.
TEST_F(SeriesImage, ItsOwnFilesSayWhatItIs) {
  // Two imports of the same file give two independent chains: one is altered to play the study
  // list, the other keeps what the header says.
  imageOB *listed = importPet(), *file = importPet();
  ASSERT_NE(listed, nullptr);
  ASSERT_NE(file, nullptr);
  OBseriesVaSet(listed->series, IoNseriesModality, "MR", 0);
  OBpatientVaSet(listed->series->study->patient, IoNsex, "F", 0);
  OBstudyVaSet(listed->series->study, IoNstudyWeightKG, 50.0, 0);
  SLnode *series = nodes(listed);
  // TearDown releases the fixture's own hold on this chain, so the node's use of it gets a
  // separate reference.
  SLretainImageChain(file);
  imageNodes[0]->SetFileRecords(file);
  CQyOriginalImage image(series, MM_TEMPLATE_GREY);
  CString text;
  EXPECT_EQ(image.GetModality(text), 1);
  EXPECT_EQ(text, "PT");
  EXPECT_EQ(units(image), (std::vector<int32_t>{MM_UNIT_SUV_BW, MM_UNIT_BQML}));
  EXPECT_EQ(image.GetPatientSex(text), 1);
  EXPECT_EQ(text, "M");
  EXPECT_NEAR(image.GetPatientWeight(), 70.9, 1e-4);
  EXPECT_EQ(image.GetPatientSize(), 175);
  // Without the file's records: the listing.
  imageNodes[0]->SetFileRecords(nullptr);
  // The image object is the same as before; only its node's file records went. Modality, sex and
  // weight must therefore be asked of the node each time, not kept from construction.
  EXPECT_EQ(image.GetModality(text), 1);
  EXPECT_EQ(text, "MR");
  EXPECT_EQ(image.GetPatientSex(text), 1);
  EXPECT_EQ(text, "F");
  EXPECT_NEAR(image.GetPatientWeight(), 50.0, 1e-4);
}

// Varies modality, stored units, the pixel-unit setting and the weight. With the setting at 0, CT
// and NM fall back to the no-unit entry, while PET ends with an empty list. A weight of 600 is
// turned down just like 0, which removes the SUV but keeps Bq/ml.
TEST_F(SeriesImage, UnitListsByModalityAndPixelUnit) {
  imageOB *record = importPet();
  ASSERT_NE(record, nullptr);
  SLnode *series = nodes(record);
  struct Row {
    const char *modality, *unitsText;
    int pixelUnit;
    double weight;
    std::vector<int32_t> units;
    const char *extras;  // class of the extra information
  } rows[] = {
      {"CT", "BQML", 1, 70, {MM_UNIT_CT}, ""},
      {"CT", "BQML", 0, 70, {MM_UNIT_NONE}, ""},
      {"NM", "BQML", 1, 70, {MM_UNIT_COUNTS}, ""},
      {"NM", "BQML", 0, 70, {MM_UNIT_NONE}, ""},
      {"MR", "BQML", 1, 70, {MM_UNIT_NONE}, "CMMextraImageInfosMR"},
      {"US", "BQML", 1, 70, {MM_UNIT_NONE}, ""},
      {"PT", "BQML", 1, 70, {MM_UNIT_SUV_BW, MM_UNIT_BQML}, "CMMextraImageInfosPET"},
      {"PT", "BQML", 1, 0, {MM_UNIT_BQML}, "CMMextraImageInfosPET"},
      {"PT", "BQML", 1, 600, {MM_UNIT_BQML}, "CMMextraImageInfosPET"},
      {"PT", "GML", 1, 70, {MM_UNIT_GML}, "CMMextraImageInfosPET"},
      {"PT", "CNTS", 1, 70, {MM_UNIT_COUNTS}, "CMMextraImageInfosPET"},
      {"PT", "PROPCPS", 1, 70, {}, "CMMextraImageInfosPET"},
      {"PT", "BQML", 0, 70, {}, "CMMextraImageInfosPET"},
  };
  for (const Row &r : rows) {
    // The setting and the records have to be in place before the image is constructed further
    // down, since each row looks at a new image.
    pixelUnit(r.pixelUnit);
    OBseriesVaSet(record->series, IoNseriesModality, r.modality, 0);
    OBimageVaSet(record, IoNunits, r.unitsText, 0);
    OBstudyVaSet(record->series->study, IoNstudyWeightKG, r.weight, 0);
    CQyOriginalImage image(series, MM_TEMPLATE_COLOUR);
    const std::string what = std::string(r.modality) + " " + r.unitsText + " " +
                             std::to_string(r.pixelUnit) + " " + std::to_string(r.weight);
    EXPECT_EQ(units(image), r.units) << what;
    CMMextraInfos *extra = image.GetExtraInfos();
    // An empty name in the table stands for no extras object; otherwise the runtime class name
    // must match exactly.
    EXPECT_EQ(extra ? extra->GetRuntimeClass()->m_lpszClassName : "", std::string(r.extras))
        << what;
    EXPECT_EQ(image.IsGreyscale(), 0);
  }
  // Units of a PET series survive the pixel-unit switch.
  CString text;
  // The table's last row left BQML in the record. The setting empties the unit list, yet the
  // extras must still carry the text.
  pixelUnit(0);
  OBseriesVaSet(record->series, IoNseriesModality, "PT", 0);
  CQyOriginalImage pet(series, MM_TEMPLATE_GREY);
  pet.GetExtraInfos()->GetString(MM_EXTRA_UNITS, text, nullptr);
  EXPECT_EQ(text, "BQML");
  // An MR series without echo and repetition times keeps -1.
  OBseriesVaSet(record->series, IoNseriesModality, "MR", 0);
  CQyOriginalImage mr(series, MM_TEMPLATE_GREY);
  EXPECT_EQ(mr.GetExtraInfos()->GetFloat(MM_EXTRA_ECHO_TIME, nullptr), -1.0f);
  EXPECT_EQ(mr.GetExtraInfos()->GetFloat(MM_EXTRA_REPETITION_TIME, nullptr), -1.0f);
}

TEST(ExtraInfos, ItemsCopiesAndClones) {
  CMMextraInfos base;
  // Starts at 1 so that the 0 expected after the call shows the getter really wrote it.
  int32_t found = 1;
  EXPECT_EQ(base.GetInt(MM_EXTRA_HALF_LIFE, &found), 0);
  EXPECT_EQ(found, 0);
  // The base class has no items, so setting one reports 0 and stores nothing.
  EXPECT_EQ(base.SetInt(MM_EXTRA_HALF_LIFE, 5), 0);
  auto *pet = new CMMextraImageInfosPET;
  pet->SetInt(MM_EXTRA_HALF_LIFE, 6586);
  pet->SetFloat(MM_EXTRA_TOTAL_DOSE, 3.5e8f);
  pet->SetString(MM_EXTRA_UNITS, "BQML");
  EXPECT_EQ(pet->SetFloat(MM_EXTRA_ECHO_TIME, 3), 0);
  // An integer item that was never set reads -1, unlike an item the class does not have, which
  // reads 0.
  EXPECT_EQ(pet->GetInt(MM_EXTRA_PET_RESERVED_5, nullptr), -1);
  // Cloning goes through the base pointer but keeps the PET items. The clone is a separate object
  // and needs its own Release.
  CMMextraInfos *copy = pet->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetInt(MM_EXTRA_HALF_LIFE, nullptr), 6586);
  CString units;
  copy->GetString(MM_EXTRA_UNITS, units, nullptr);
  EXPECT_EQ(units, "BQML");
  CMMextraImageInfosMR mr;
  // Copying works only between matching kinds: both the MR extras and the plain base refuse PET
  // ones, and the MR values stay at their unset -1.
  EXPECT_EQ(mr.CopyFrom(*pet), 0);
  EXPECT_EQ(base.CopyFrom(*pet), 0);
  EXPECT_EQ(mr.GetFloat(MM_EXTRA_ECHO_TIME, nullptr), -1.0f);
  copy->Release();
  pet->Release();
}

TEST_F(SeriesImage, CountsTitlesAndRecords) {
  imageOB *record = importPet();
  ASSERT_NE(record, nullptr);
  // The three nodes share this record, so each one announces 4 frames and the total becomes 12.
  OBimageVaSet(record, IoNnumberOfFrames, 4, 0);
  SLnode *series = nodes(record, {4, 4, 4});
  imageNodes[0]->SetHasChildren(true);
  imageNodes[1]->SetReadPending(true);  // still being read
  CQyOriginalImage image(series, MM_TEMPLATE_GREY);
  EXPECT_EQ(image.GetFrameCount(), 12);  // announced while the list is empty
  // Only the first node counts: the second is still being read and the third has no children yet.
  EXPECT_EQ(image.GetAvailableFrameCount(), 4);
  // Asked without counting them all, the answer is the count's.
  for (bool more : {false, true}) {
    // Giving the third node children adds its 4 frames, so the counts asked for lie on both sides
    // of 4 and of 8, with negative and zero counts included.
    imageNodes[2]->SetHasChildren(more);
    const int32_t available = image.GetAvailableFrameCount();
    for (int32_t count : {-1, 0, 1, 4, 5, 8, 9})
      EXPECT_EQ(image.HasAvailableFrames(count), available >= count)
          << count << " of " << available;
  }
  imageNodes[2]->SetHasChildren(false);
  EXPECT_EQ(image.GetDisplayableImageCount(), 2);
  EXPECT_EQ(image.GetAvailableImageCount(), 1);
  image.AddTail(new SeriesFrame(&image, imageNodes[0], 0, 2, 2, 's'));
  // Once the list holds a frame its own length is the answer, and the announced 12 no longer
  // matters.
  EXPECT_EQ(image.GetFrameCount(), 1);
  EXPECT_EQ(image.HasOpenFiles(), 0);
  imageNodes[2]->fileOpen = 1;
  EXPECT_EQ(image.HasOpenFiles(), 1);
  EXPECT_EQ(image.GetStudyNode(), series->GetParent());
  EXPECT_EQ(image.GetPatientNode(), series->GetParent()->GetParent());
  CString text;
  EXPECT_EQ(image.GetSeriesInstanceUID(text), 1);
  EXPECT_EQ(text, "1.2.826.0.1.3680043.43.1.2");
  EXPECT_EQ(image.GetModality(text), 1);
  EXPECT_EQ(text, "PT");
  EXPECT_EQ(image.IsOriginal(), 1);
  // A series without a date answers with this early placeholder date, not with an error.
  EXPECT_EQ(image.GetSeriesDate().Format("%Y-%m-%d %H:%M:%S"), "1000-01-01 00:00:00");
  OBseriesVaSet(record->series, IoNseriesDate, "05-MAR-2026", 0);
  EXPECT_EQ(image.GetSeriesDate().Format("%Y-%m-%d %H:%M:%S"), "2026-03-05 00:00:00");
  EXPECT_EQ(image.IsLossy(), 0);
  image.SetLossy();
  EXPECT_EQ(image.IsLossy(), 1);

  // The family name comes first, then the description, or the scanning sequence when there is no
  // description. With neither, no comma is left hanging.
  struct TitleRow {
    const char *family, *description, *scanning, *title;
  } titles[] = {
      {"SUV", "WB FDG", "", "SUV, WB FDG"},
      {"SUV", "", "GR", "SUV, GR"},
      {"SUV", "", "", "SUV"},
  };
  for (const TitleRow &r : titles) {
    OBpatientVaSet(record->series->study->patient, IoNfamilyName, r.family, 0);
    OBseriesVaSet(record->series, IoNseriesDescription, r.description, IoNseriesScanningSequence,
                  r.scanning, 0);
    image.GetSeriesTitle(text);
    EXPECT_EQ(text, r.title);
  }
  // Without a study record the patient's size and weight are unknown.
  auto *lone = new SLnode;
  {
    // The inner scope ends the image before the reference count is read.
    CQyOriginalImage orphan(lone, MM_TEMPLATE_GREY);
    EXPECT_EQ(orphan.GetPatientWeight(), -1);
    EXPECT_EQ(orphan.GetPatientSize(), -1);
    EXPECT_EQ(orphan.GetModality(text), 0);
    EXPECT_EQ(orphan.GetUnitList(), nullptr);
    EXPECT_EQ(orphan.GetFrameCount(), 0);
  }
  // The image must have given back whatever hold it took on the node, leaving just the test's own
  // reference.
  EXPECT_EQ(lone->GetRefCount(), 1);
  lone->Release();
}

// Three frames over two nodes are added one by one, then their windows are stored, reloaded and
// freed. The steps build on each other: the counters and flags checked late include what earlier
// calls did.
TEST_F(SeriesImage, RangeStoredWindowsAndFrameLookup) {
  imageOB *record = importPet();
  ASSERT_NE(record, nullptr);
  SLnode *series = nodes(record, {2, 1});
  CQyOriginalImage image(series, MM_TEMPLATE_GREY);
  FakeImageNode *multi = imageNodes[0];
  multi->flags = {0, 1};
  multi->width = 300, multi->centre = 40;
  auto *f0 = new SeriesFrame(&image, multi, 0, 2, 2, 's');
  auto *f1 = new SeriesFrame(&image, multi, 1, 2, 2, 's');
  auto *f2 = new SeriesFrame(&image, imageNodes[1], 0, 2, 2, 's');
  f1->low = -20, f1->high = 90;
  f2->low = 10, f2->high = 300;
  f2->modalityLut = 0;
  imageNodes[1]->flags = {1};
  image.AddTail(f0);
  EXPECT_EQ(image.OnFrameAdded(f0), 1);  // from the empty range
  EXPECT_EQ(f0->GetStoredWindow()->m_flag, 0);
  image.AddTail(f1);
  // The range was 0 to 100 from the first frame; this one spans -20 to 90, so only the minimum
  // moves.
  EXPECT_EQ(image.OnFrameAdded(f1), 1);  // -20 lowers the minimum
  EXPECT_EQ(f1->GetStoredWindow()->m_flag, 1);
  EXPECT_EQ(f1->GetStoredWindow()->m_width, 300);
  EXPECT_EQ(f1->GetStoredWindow()->m_centre, 40);
  image.AddTail(f2);
  EXPECT_EQ(image.OnFrameAdded(f2), 1);
  EXPECT_EQ(f2->GetStoredWindow()->m_width, 0);  // no modality LUT: no window values
  // Announcing a frame whose values already lie inside the range changes nothing and returns 0.
  EXPECT_EQ(image.OnFrameAdded(f0), 0);
  EXPECT_EQ(image.GetMinValue(), -20);
  EXPECT_EQ(image.GetMaxValue(), 300);
  // Three of the four calls changed the range, yet this frame was updated twice: once each for f1
  // and f2.
  EXPECT_EQ(f0->rangeUpdates, 2);
  f2->high = 200;
  // Recomputing can narrow the range: with f2 reduced, the highest value left is its 200, against
  // 100 and 90 for the others. The second call finds nothing to change.
  EXPECT_EQ(image.RecomputeValueRange(), 1);
  EXPECT_EQ(image.GetMaxValue(), 200);
  EXPECT_EQ(image.RecomputeValueRange(), 0);
  // A frame is identified by its node together with its index: index 0 under the other node gives
  // f2, not f0.
  EXPECT_EQ(image.FindFrame(multi, 1), f1);
  EXPECT_EQ(image.FindFrame(multi, 2), nullptr);
  EXPECT_EQ(image.FindFrame(imageNodes[1], 0), f2);

  // Storing: a changed window is written and the node marked; a frame no
  // longer showing its own window clears its flag.
  f0->GetStoredWindow()->Set(1, 500, 50);
  // The window values match those stored and only the flag is off, so this frame must clear its
  // flag without overwriting the 500 and 50 that f0 writes to the shared node.
  f1->GetStoredWindow()->Set(0, 300, 40);
  f2->GetStoredWindow()->Set(1, 0, 0);
  imageNodes[1]->width = 0, imageNodes[1]->centre = 0;
  image.StoreFrameWindows();
  EXPECT_EQ(multi->flags, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(multi->width, 500);
  EXPECT_EQ(multi->centre, 50);
  EXPECT_TRUE(multi->IsModified());
  EXPECT_FALSE(imageNodes[1]->IsModified());  // same window as stored
  // Reloads go to the nodes marked for it; a failure stops the walk.
  image.RefreshPixelRanges();
  EXPECT_TRUE(multi->reload);
  // Just one more than before, over the recomputation and the refresh together.
  EXPECT_EQ(f0->rangeUpdates, 3);
  imageNodes[1]->reload = false;
  // The fake clears its reload mark even when it reports failure, so the single load counted below
  // comes from the one call to ReloadImageInfo.
  multi->loadResult = 0;
  EXPECT_EQ(image.ReloadImageInfo(), 0);
  EXPECT_EQ(multi->loads, 1);
  image.FreeFramePixels();
  // Freeing goes frame by frame, so a node with two frames in the list is asked twice.
  EXPECT_EQ(multi->pixelsFreed, 2);
  EXPECT_EQ(imageNodes[1]->pixelsFreed, 1);
  // Frames appended after a look-up are found by the next; of two with the
  // same node and index the first in the list stays the answer.
  auto *f3 = new SeriesFrame(&image, multi, 2, 2, 2, 's');
  auto *again = new SeriesFrame(&image, multi, 0, 2, 2, 's');
  image.AddTail(f3);
  image.AddTail(again);
  EXPECT_EQ(image.FindFrame(multi, 2), f3);
  EXPECT_EQ(image.FindFrame(multi, 0), f0);
  // Index 2 exists only under the other node, so a match on the index alone would wrongly succeed
  // here.
  EXPECT_EQ(image.FindFrame(imageNodes[1], 2), nullptr);
}

// A volume is built only if every frame has the same size and element type and is valid; a single
// frame is enough, none is not.
TEST_F(SeriesImage, VolumeImageNeedsEqualValidFrames) {
  imageOB *record = importPet();
  ASSERT_NE(record, nullptr);
  SLnode *series = nodes(record);
  struct FrameShape {
    int columns, rows;
    char type;
    int32_t valid;
  };
  struct Row {
    const char *what;
    std::vector<FrameShape> frames;
    bool built;
  } rows[] = {
      {"three equal frames", {{4, 3, 's', 1}, {4, 3, 's', 1}, {4, 3, 's', 1}}, true},
      {"one frame", {{5, 5, 'c', 1}}, true},
      {"a smaller scout", {{4, 3, 's', 1}, {2, 3, 's', 1}, {4, 3, 's', 1}}, false},
      {"a larger last frame", {{4, 3, 's', 1}, {4, 4, 's', 1}}, false},
      {"another element type", {{4, 3, 's', 1}, {4, 3, 'c', 1}}, false},
      {"a frame without pixels", {{4, 3, 's', 1}, {4, 3, 's', 0}}, false},
      {"no frames", {}, false},
  };
  for (const Row &r : rows) {
    CQyOriginalImage image(series, MM_TEMPLATE_GREY);
    std::vector<SeriesFrame *> frames;
    for (const FrameShape &s : r.frames) {
      auto *f =
          new SeriesFrame(&image, imageNodes[0], int(frames.size()), s.columns, s.rows, s.type);
      f->valid = s.valid;
      image.AddTail(f);
      frames.push_back(f);
    }
    GPobject *volume = image.GetVolumeImage();
    EXPECT_EQ(volume != nullptr, r.built) << r.what;
    if (!volume) {
      for (SeriesFrame *f : frames) {
        // No frame may have been asked for its pixels, even where the odd one is last. All frames
        // must therefore be checked before the first is taken, or earlier ones would be left
        // holding wrappers.
        EXPECT_EQ(f->taken, 0) << r.what;
        EXPECT_EQ(f->image, nullptr) << r.what;
      }
      continue;
    }
    EXPECT_EQ(image.GetVolumeImage(), volume) << "built once";
    EXPECT_EQ(GPgetFrameCount(volume), int(frames.size()));
    EXPECT_EQ(GPgetWidth(volume), r.frames[0].columns);
    EXPECT_EQ(GPgetHeight(volume), r.frames[0].rows);
    EXPECT_EQ(GPgetElementType(volume), r.frames[0].type);
    // Volume frames count from 1 and the vector from 0. Equal addresses show that the volume
    // points into the frames' buffers, so these must outlive it.
    for (size_t k = 0; k < frames.size(); ++k)
      EXPECT_EQ(GPgetFrameData(volume, int(k + 1)), frames[k]->buffer.data()) << "shared";
    image.FreeVolumeImage();
    // Freeing the volume must also release the wrapper each frame made for it.
    for (SeriesFrame *f : frames) EXPECT_EQ(f->image, nullptr);
  }
}

// Creates the document through its runtime class, the way an MFC document template does, so no
// constructor is named here.
TEST(ViewerDocument, DynamicallyCreatable) {
  CRuntimeClass *cls = RUNTIME_CLASS(CMMdoc);
  EXPECT_STREQ(cls->m_lpszClassName, "CMMdoc");
  CObject *made = cls->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CDocument)));
  // Deleting through the base pointer is correct because CObject has a virtual destructor.
  delete made;
}

}  // namespace
