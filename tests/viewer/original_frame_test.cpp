// The concrete frame: pixel spacing from image and series records, overlay
// bitmaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "dicom/DCODpresentationState.h"
#include "gp/GPobject.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"
#include "objects/OBlut.h"
#include "dicom/DCODlut.h"
#include "import/import_util.h"
#include "node_file.h"
#include "Sl/SLrecords.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/model/MMpixelBuffers.h"
#include "viewer/model/QyOriginalFrame.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/model/MMwlPresets.h"

namespace {

// An image record with its series, freed at the end.
struct ImageRecords {
  imageOB *image = DBallocImage();
  seriesOB *series = DBallocSeries();
  ImageRecords() { image->series = series; }
  ~ImageRecords() {
    image->series = nullptr;
    OBimageFree(image);
    OBseriesFree(series);
  }
};

TEST(OriginalFrame, SpacingValidity) {
  struct Case {
    double a, b;
    bool valid;
  } cases[] = {
      {0.7, 0.7, true}, {1000000, 1000000, true}, {2000000, 1, false}, {0.5, 600, false},
      {0.6, 600, true}, {1000, 1, true},          {1001, 1, false},    {0, 1, false},
      {1, -1, false},   {NAN, 1, false},
  };
  for (const Case &c : cases) EXPECT_EQ(MMisValidSpacing(c.a, c.b), c.valid) << c.a << "/" << c.b;
}

TEST(OriginalFrame, PixelSpacingFromImageSeriesOrAspect) {
  struct Case {
    float imageColumn, imageRow, seriesX, seriesY;
    int32_t aspectRow, aspectColumn;
    float x, y, ratio;
    int32_t calibrated;
  } cases[] = {
      {0.7f, 0.7f, 0, 0, 0, 0, 0.7f, 0.7f, 1.0f, 1},
      {0.5f, 0.25f, 9, 9, 0, 0, 0.5f, 0.25f, 2.0f, 1},
      {0, 0, 0.3f, 0.6f, 0, 0, 0.3f, 0.6f, 0.5f, 1},        // the series' pixel size
      {2000000, 1, 0.4f, 0.4f, 0, 0, 0.4f, 0.4f, 1.0f, 1},  // the image's pair is implausible
      {0, 0, 0, 0, 4, 3, 1.0f, 1.0f, 0.75f, 0},             // aspect ratio only
      {0.5f, 600, 0, 0, 0, 0, 1.0f, 1.0f, 1.0f, 0},         // nothing valid
      {0, 0, 0, 0, 1, 2000, 1.0f, 1.0f, 1.0f, 0},           // an implausible aspect ratio
  };
  for (const Case &c : cases) {
    ImageRecords r;
    OBimageVaSet(r.image, OB_FIELD(28, 13), c.imageColumn, OB_FIELD(28, 12), c.imageRow,
                 OB_FIELD(28, 50), c.aspectRow, OB_FIELD(28, 51), c.aspectColumn, 0);
    OBseriesVaSet(r.series, OB_FIELD(22, 4), c.seriesX, OB_FIELD(22, 5), c.seriesY, 0);
    float x = -1, y = -1, ratio = -1;
    EXPECT_EQ(MMreadPixelSpacing(r.image, &x, &y, &ratio), c.calibrated) << c.imageColumn;
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
    EXPECT_FLOAT_EQ(ratio, c.ratio);
  }
  float x = 0, y = 0, ratio = 0;
  EXPECT_EQ(MMreadPixelSpacing(nullptr, &x, &y, &ratio), 0);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(ratio, 1.0f);
}

// An overlay plane of columns x rows with the given set pixels.
DCODoverlayPlane *makePlane(int32_t columns, int32_t rows, const std::vector<int> &set,
                            int32_t byteCount = -1) {
  auto *plane = new DCODoverlayPlane;
  plane->columns = columns;
  plane->rows = rows;
  plane->byteCount = byteCount >= 0 ? byteCount : (columns * rows + 7) / 8;
  plane->bits = static_cast<uint8_t *>(calloc(size_t(plane->byteCount) + 1, 1));
  for (int i : set)
    if (i / 8 <= plane->byteCount) plane->bits[i / 8] |= uint8_t(1u << (i % 8));  // a spare byte
  return plane;
}

GPobject *makeOverlay(int32_t columns, int32_t rows, char type) {
  GPobject *o = GPnewObject(GP_KIND_IMAGE, "Overlay");
  GPallocObject(o, columns, rows, 0, 1, type, 0.0);
  memset(GPgetData(o), 0, size_t(columns * rows * (type == 'S' ? 2 : 1)));
  return o;
}

TEST(OriginalFrame, OverlayPlaneBits) {
  // 8-bit: bit 7 of the pixel; 16-bit: bit 7 of the high byte; earlier bits kept.
  for (char type : {'C', 'S'}) {
    GPobject *o = makeOverlay(5, 3, type);
    if (type == 'C')
      static_cast<uint8_t *>(GPgetData(o))[0] = 1;
    else
      static_cast<uint16_t *>(GPgetData(o))[0] = 1;
    DCODoverlayPlane *plane = makePlane(5, 3, {0, 7, 8, 14});
    ASSERT_TRUE(MMdrawOverlayPlane(o, *plane));
    for (int i = 0; i < 15; ++i) {
      const bool set = i == 0 || i == 7 || i == 8 || i == 14;
      const uint32_t v = type == 'C' ? static_cast<uint8_t *>(GPgetData(o))[i]
                                     : static_cast<uint16_t *>(GPgetData(o))[i];
      EXPECT_EQ(v, (set ? (type == 'C' ? 0x80u : 0x8000u) : 0u) | (i == 0 ? 1u : 0u)) << i;
    }
    RefObjectRelease(plane);
    GPfreeObject(o);
  }
  // A bitmap of another size, or one whose data is short of columns x rows
  // bits, is not drawn.
  GPobject *o = makeOverlay(5, 3, 'C');
  DCODoverlayPlane *other = makePlane(3, 5, {0});
  DCODoverlayPlane *shortData = makePlane(5, 3, {0}, 1);
  EXPECT_FALSE(MMdrawOverlayPlane(o, *other));
  EXPECT_FALSE(MMdrawOverlayPlane(o, *shortData));
  EXPECT_EQ(static_cast<uint8_t *>(GPgetData(o))[0], 0);
  RefObjectRelease(other);
  RefObjectRelease(shortData);
  GPfreeObject(o);
}

// A series image that answers what its frames ask.
class FakeSeriesImage : public CQySeriesImage {
 public:
  int32_t IsLossy() override { return lossy; }
  SLnode *GetPatientNode() override { return nullptr; }
  SLnode *GetStudyNode() override { return nullptr; }
  int32_t GetFrameCount() override { return int32_t(GetCount()); }
  int32_t GetAvailableFrameCount() override { return int32_t(GetCount()); }
  double GetMinValue() override { return 0; }
  double GetMaxValue() override { return 0; }
  int32_t HasOpenFiles() override { return 0; }
  int32_t RefreshPixelRanges() override { return 0; }
  void SetLossy() override { lossy = 1; }
  int32_t lossy = 0;
};

CMMmodalityLut *rescale(float slope, float intercept) {
  auto *lut = new CMMmodalityLut;
  lut->SetRescale(slope, intercept);
  return lut;
}

TEST(OriginalFrame, ModalityLutSharingWalk) {
  auto *image = new FakeSeriesImage;
  CQyOriginalFrame *frames[4];
  for (auto &f : frames) {
    f = new CQyOriginalFrame(image, nullptr, 0);
    image->AddTail(f);
  }
  // The first keeps its own; an equal one shares it.
  CMMmodalityLut *first = MMshareModalityLut(frames[0], rescale(1, -1024));
  frames[0]->SetModalityLut(first);
  first->Release();
  CMMmodalityLut *second = MMshareModalityLut(frames[1], rescale(1, -1024));
  EXPECT_EQ(second, frames[0]->GetModalityLut());
  frames[1]->SetModalityLut(second);
  second->Release();
  EXPECT_EQ(image->GetSameLut(), 1);
  // Another slope keeps its own and clears the image's flag.
  CMMmodalityLut *third = MMshareModalityLut(frames[2], rescale(2, -1024));
  EXPECT_NE(third, first);
  EXPECT_EQ(image->GetSameLut(), 0);
  frames[2]->SetModalityLut(third);
  third->Release();
  // A rescale waiting for its table is never shared, even with an identity.
  image->SetSameLut(1);
  frames[0]->SetModalityLut(nullptr);
  frames[1]->SetModalityLut(nullptr);
  frames[2]->SetModalityLut(nullptr);
  CMMmodalityLut *identity = rescale(1, 0);
  frames[0]->SetModalityLut(identity);
  identity->Release();
  CMMmodalityLut *table = rescale(1, 0);
  const uint16_t entries[2] = {0, 1};
  ASSERT_TRUE(table->SetTable(2, 0, entries, 0, 1, 'S'));
  EXPECT_EQ(MMshareModalityLut(frames[3], table), table);
  table->Release();
  image->Release();
}

// A VOI LUT item of count entries from 0 to 4095.
DCODlut *voiItem(int32_t count, const char *explanation) {
  auto *lut = new DCODlut;
  lut->entryCount = count;
  lut->bitsPerEntry = 12;
  lut->entries = static_cast<uint16_t *>(calloc(size_t(count), sizeof(uint16_t)));
  for (int32_t i = 0; i < count; ++i) lut->entries[i] = uint16_t(i * 4095 / (count - 1));
  if (explanation) lut->explanation = strdup(explanation);
  return lut;
}

MMwindowValue fileWindow(float centre, float width) {
  MMwindowValue v;
  v.centre = centre;
  v.width = width;
  return v;
}

MMwindowValue voiWindow(DCODlut *lut) {
  MMwindowValue v;
  v.voiLut.reset(lut);
  return v;
}

TEST(OriginalFrame, WindowPresetsFromEntries) {
  std::vector<MMwindowValue> entries;
  entries.push_back(fileWindow(40, 400));
  entries.push_back(fileWindow(-600, 1500.5f));
  entries.push_back(voiWindow(voiItem(256, "SOFT TISSUE")));
  entries.push_back(voiWindow(voiItem(256, nullptr)));
  entries.push_back(voiWindow(voiItem(256, "")));
  struct Expected {
    const char *name;
    int32_t type;
  } expected[] = {
      {"W 400 / C 40", CMMwindowLevel::TypeStored},
      {"W 1500.50 / C -600", CMMwindowLevel::TypeImage},
      {"SOFT TISSUE", CMMwindowLevel::TypeVoiLut},
      {"VOI LUT 4", CMMwindowLevel::TypeVoiLut},
      {"VOI LUT 5", CMMwindowLevel::TypeVoiLut},
  };
  auto *list = new CMMwlPresetList;
  list->Add(new CMMwindowLevel);  // an old preset goes
  ASSERT_EQ(MMbuildWindowPresets(list, entries, -1024, 3071, true), list);
  ASSERT_EQ(list->GetCount(), 5);
  for (int i = 0; i < 5; ++i) {
    CMMwindowLevel *p = list->GetAt(i);
    EXPECT_EQ(p->GetName(), expected[i].name) << i;
    EXPECT_EQ(p->GetType(), expected[i].type) << i;
    float lo = 0, hi = 0;
    p->GetDataRange(lo, hi);
    EXPECT_EQ(lo, -1024);
    EXPECT_EQ(hi, 3071);
    EXPECT_EQ(p->GetVoiLut() != nullptr, entries[i].voiLut != nullptr) << i;
  }
  float lo = 0, hi = 0;
  MMcenterWidthToMinMax(40, 400, lo, hi);
  EXPECT_EQ(list->GetAt(0)->GetWindowMin(), lo);
  EXPECT_EQ(list->GetAt(0)->GetWindowMax(), hi);
  // Without a stored window the first file window is the image's.
  entries.resize(1);
  MMbuildWindowPresets(list, entries, -1024, 3071, false);
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetAt(0)->GetType(), CMMwindowLevel::TypeImage);
  list->Release();
}

// An image node over records without file, and the series image of its frames.
struct NodeFixture {
  ImageRecords records;
  CMMimageNode *node = new CMMimageNode;
  FakeSeriesImage *image = new FakeSeriesImage;
  explicit NodeFixture(int32_t frames = 1) {
    OBimageVaSet(records.image, OB_FIELD(28, 42), frames, 0);
    node->SetRecord(records.image);
    node->SetFrameItems(true);
  }
  ~NodeFixture() {
    image->Release();
    node->Release();
  }
  CQyOriginalFrame *Add(int32_t index) {
    auto *f = new CQyOriginalFrame(image, node, index);
    image->AddTail(f);
    return f;
  }
  // A CT rescale on the image's own modality LUT record.
  void SetRescale(float slope, float intercept, const char *type = "") {
    modalityLutOB *lut = DBallocModalityLut();
    OBmodalityLutVaSet(lut, OB_FIELD(22, 15), slope, OB_FIELD(22, 14), intercept, OB_FIELD(37, 0),
                       type, 0);
    if (records.image->modalityLut) OBmodalityLutFree(records.image->modalityLut);
    records.image->modalityLut = lut;
  }
};

TEST(OriginalFrame, AttributesFromTheNodeRecord) {
  NodeFixture n(3);
  imageOB *r = n.records.image;
  OBimageVaSet(r, OB_FIELD(28, 20), 10.0f, OB_FIELD(28, 21), -20.0f, OB_FIELD(28, 22), 30.5f,
               OB_FIELD(28, 14), 1.0f, OB_FIELD(28, 15), 0.0f, OB_FIELD(28, 16), 0.0f,
               OB_FIELD(28, 17), 0.0f, OB_FIELD(28, 18), 1.0f, OB_FIELD(28, 19), 0.0f, 0);
  OBimageVaSet(r, OB_FIELD(28, 13), 0.7f, OB_FIELD(28, 12), 0.7f, OB_FIELD(28, 23), 2.5f,
               OB_FIELD(22, 11), 0x101, OB_FIELD(28, 0), 17, OB_FIELD(28, 46), 256,
               OB_FIELD(28, 47), 320, OB_FIELD(28, 52), -100, OB_FIELD(28, 53), 900, 0);
  n.node->SetDisplayNumber(4);
  CQyOriginalFrame *a = n.Add(0), *b = n.Add(2);
  EXPECT_EQ(n.node->GetFrame(0), a);
  EXPECT_EQ(n.node->GetFrame(2), b);
  ASSERT_NE(a->GetPosition(), nullptr);
  EXPECT_EQ(a->GetPosition()->z, 30.5f);
  EXPECT_EQ(a->GetMainAxis(), MM_AXIS_AXIAL);
  EXPECT_EQ(a->GetOrientation(), b->GetOrientation());  // shared
  EXPECT_FLOAT_EQ(a->GetSpacingX(), 0.7f);
  EXPECT_FLOAT_EQ(a->GetAspectRatio(), 1.0f);
  EXPECT_EQ(a->HasCalibratedSpacing(), 1);
  EXPECT_FLOAT_EQ(a->GetSliceThickness(), 2.5f);
  EXPECT_FLOAT_EQ(a->GetSliceSpacing(), 2.5f);
  EXPECT_EQ(a->GetPixelRepresentation(), 1);  // the low byte
  EXPECT_EQ(a->GetImageNumber(), 17u);
  EXPECT_EQ(b->GetSortNumber(), (uint64_t(4) << 32) | 2u);
  EXPECT_EQ(MMcompareFrames(a, b, MM_SORT_NUMBER), -1);
  EXPECT_EQ(a->GetColumns(), 320);
  EXPECT_EQ(a->GetRows(), 256);
  EXPECT_EQ(a->GetStoredMin(), -100);  // not loaded: the image's range
  EXPECT_EQ(a->GetStoredMax(), 900);
  EXPECT_EQ(a->IsOriginal(), 1);
  EXPECT_EQ(a->UsesModalityLut(), 1);  // grey-scale
  EXPECT_EQ(a->IsFrameLoaded(), 0);
  EXPECT_EQ(a->GetPixelImage(), nullptr);     // no buffers
  EXPECT_EQ(a->GetWindowPresets(), nullptr);  // no windows
  EXPECT_EQ(a->GetPresentationState(), nullptr);
  // A changed spacing is read again after a reset.
  OBimageVaSet(r, OB_FIELD(28, 13), 0.5f, 0);
  EXPECT_FLOAT_EQ(a->GetSpacingX(), 0.7f);
  a->ResetSpacing();
  EXPECT_FLOAT_EQ(a->GetSpacingX(), 0.5f);
  EXPECT_FLOAT_EQ(a->GetAspectRatio(), 0.5f / 0.7f);
  // A frame of another orientation gets its own.
  OBimageVaSet(r, OB_FIELD(28, 15), 1.0f, OB_FIELD(28, 14), 0.0f, OB_FIELD(28, 18), 0.0f,
               OB_FIELD(28, 19), -1.0f, 0);
  CQyOriginalFrame *c = n.Add(1);
  EXPECT_NE(c->GetOrientation(), a->GetOrientation());
  EXPECT_EQ(c->GetMainAxis(), MM_AXIS_SAGITTAL);
  // A lossy file marks the image.
  EXPECT_EQ(n.image->lossy, 0);
  // Frames unregister when they go.
  n.image->RemoveTail();
  delete c;
  EXPECT_EQ(n.node->GetFrame(1), nullptr);
  // Without node every answer is 0.
  CQyOriginalFrame alone(n.image, nullptr, 0);
  EXPECT_EQ(alone.GetColumns(), 0);
  EXPECT_EQ(alone.GetSortNumber(), 0u);
  EXPECT_EQ(alone.UsesModalityLut(), 0);
  EXPECT_EQ(alone.GetStoredMax(), 0);
  EXPECT_EQ(alone.GetPixelRepresentation(), 0);
}

// The spacing between slices belongs to MR images: another image answers 0
// without a word on standard error.
TEST(OriginalFrame, SpacingBetweenSlicesOfMrImagesOnly) {
  for (const char *modality : {"MR", "CT", "CR", ""}) {
    NodeFixture n;
    std::snprintf(n.records.series->modality, sizeof n.records.series->modality, "%s", modality);
    const bool mr = std::strcmp(modality, "MR") == 0;
    if (mr) {
      ASSERT_EQ(OBimageVaSet(n.records.image, OB_FIELD(31, 12), 3.0f, 0), 0);
    }
    OBimageVaSet(n.records.image, OB_FIELD(28, 23), 2.5f, 0);
    CQyOriginalFrame *f = n.Add(0);
    testing::internal::CaptureStderr();
    const float between = f->GetSpacingBetweenSlices();
    const float spacing = f->GetSliceSpacing();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << modality;
    EXPECT_FLOAT_EQ(between, mr ? 3.0f : 0.0f) << modality;
    EXPECT_FLOAT_EQ(spacing, mr ? 3.0f : 2.5f) << modality;
  }
}

TEST(OriginalFrame, ModalityLutOfTheNode) {
  // CT: slope 1, intercept -1024 over the stored range 0..4095.
  NodeFixture ct(2), other;
  for (NodeFixture *n : {&ct, &other})
    OBimageVaSet(n->records.image, OB_FIELD(28, 52), 0, OB_FIELD(28, 53), 4095, 0);
  ct.SetRescale(1, -1024);
  CQyOriginalFrame *a = ct.Add(0), *b = ct.Add(1);
  a->BuildModalityLut();
  b->BuildModalityLut();
  ASSERT_NE(a->GetModalityLut(), nullptr);
  EXPECT_EQ(a->GetModalityLut(), b->GetModalityLut());
  EXPECT_EQ(a->GetMinValue(), a->GetStoredMin() - 1024);
  EXPECT_EQ(a->GetMaxValue(), 3071);
  EXPECT_EQ(ct.image->GetSameLut(), 1);
  // Built again, a frame keeps sharing.
  a->BuildModalityLut();
  EXPECT_EQ(a->GetModalityLut(), b->GetModalityLut());
  // A frame of another slope in the same series image gets its own.
  other.SetRescale(2, -1024);
  auto *c = new CQyOriginalFrame(ct.image, other.node, 0);
  ct.image->AddTail(c);
  c->BuildModalityLut();
  EXPECT_NE(c->GetModalityLut(), a->GetModalityLut());
  EXPECT_EQ(ct.image->GetSameLut(), 0);
  EXPECT_EQ(c->GetMaxValue(), 2 * 4095 - 1024);
  // A negative slope turns the range round.
  other.SetRescale(-1, 100);
  c->BuildModalityLut();
  EXPECT_EQ(c->GetMinValue(), 100 - 4095);
  EXPECT_EQ(c->GetMaxValue(), 100);
}

TEST(OriginalFrame, TableRescaleWaitsForItsTable) {
  NodeFixture n;
  n.SetRescale(1, 0, "KVT_LUT");
  CQyOriginalFrame *f = n.Add(0);
  f->BuildModalityLut();
  ASSERT_NE(f->GetModalityLut(), nullptr);
  EXPECT_TRUE(f->GetModalityLut()->HasTableObject());
  EXPECT_EQ(f->GetModalityLut()->GetKind(), CMMmodalityLut::KindIdentity);
  // Without the dataset's sequence the table stays empty.
  f->GetModalityLut()->Refresh(n.node);
  EXPECT_FALSE(f->GetModalityLut()->HasTable());
  // A plain rescale gets none.
  NodeFixture plain;
  plain.SetRescale(1, 0);
  CQyOriginalFrame *g = plain.Add(0);
  g->BuildModalityLut();
  EXPECT_FALSE(g->GetModalityLut()->HasTableObject());
}

TEST(OriginalFrame, OverlayImageOfAPresentationState) {
  NodeFixture n;
  CQyOriginalFrame *f = n.Add(0);
  auto *state = new DCODpresentationState;
  state->overlays = new std::vector<DCODoverlayPlane *>;
  state->overlays->push_back(makePlane(4, 2, {1, 6}, 0));  // no data: skipped
  state->overlays->push_back(makePlane(4, 2, {1, 6}));
  state->overlays->push_back(makePlane(2, 4, {0}));        // another size
  state->overlays->push_back(makePlane(4, 2, {0, 7}, 0));  // short of 8 bits
  free(state->overlays->at(0)->bits);
  state->overlays->at(0)->bits = nullptr;
  EXPECT_EQ(f->HasOverlayGraphics(), 0);
  GPobject *o = f->GetOverlayImage(state);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(GPgetElementType(o), 'C');
  EXPECT_EQ(GPgetWidth(o), 4);
  EXPECT_EQ(GPgetHeight(o), 2);
  const auto *p = static_cast<const uint8_t *>(GPgetData(o));
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{0, 0x80, 0, 0, 0, 0, 0x80, 0}));
  EXPECT_EQ(f->HasOverlayGraphics(), 1);
  EXPECT_EQ(f->GetOverlayImage(state), o);  // kept for the same state
  f->FreeOverlayImage();
  EXPECT_EQ(f->HasOverlayGraphics(), 0);
  EXPECT_EQ(f->GetOverlayImage(nullptr), nullptr);  // the node has no overlays
  // Kept, it follows the state: without one the state's graphics go.
  ASSERT_NE(f->GetOverlayImage(state), nullptr);
  EXPECT_EQ(f->GetOverlayImage(nullptr), nullptr);
  EXPECT_EQ(f->HasOverlayGraphics(), 0);
  RefObjectRelease(state);
}

TEST(OriginalFrame, OverlayDepthByPlanes) {
  for (int32_t planes : {1, 8}) EXPECT_EQ(MMoverlayElementType(planes), 'C') << planes;
  for (int32_t planes : {9, 16}) EXPECT_EQ(MMoverlayElementType(planes), 'S') << planes;
}

// A file imported into records and loaded by its image node at once.
struct LoadedFile {
  CMMimageNode *node = new CMMimageNode;
  DBobject *record;
  FakeSeriesImage *image = new FakeSeriesImage;
  explicit LoadedFile(const std::string &path) : record(nodetest::importIntoNode(path, node)) {}
  ~LoadedFile() {
    image->Release();
    node->Release();
    importtest::releaseImageChain(Image());
  }
  imageOB *Image() const {
    return record && record->objectType == DB_Image ? static_cast<imageOB *>(record) : nullptr;
  }
  CQyOriginalFrame *Add(int32_t index) {
    auto *f = new CQyOriginalFrame(image, node, index);
    image->AddTail(f);
    return f;
  }
};

int shell(const std::string &command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str());
}

// A file whose Image Position Patient is missing (its orientation there)
// gives a frame without position, and so no reference line; 0\0\0 is a
// position like any other. The files: the CT slice edited by DCMTK's
// dcmodify, dcmdump telling whether the element is there; the other plane
// a sagittal one through the slice.
TEST(OriginalFrame, AMissingPositionIsNoneAndZeroIsOne) {
  if (shell("command -v dcmodify && command -v dcmdump") != 0)
    GTEST_SKIP() << "dcmtk (dcmodify, dcmdump) is not installed";
  char tmpl[] = "/tmp/qypositionXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, source = std::string(QY_TEST_DATA) + "/viewer/ct_overlays.dcm";
  // x = 2 mm, rows along y, columns down z: it cuts the slice at 0\0\0
  // (5.6 x 4.2 mm) along a column.
  const std::string sagittal = dir + "/sagittal.dcm";
  ASSERT_EQ(
      shell("cp " + source + " " + sagittal + " && dcmodify -nb -m '(0020,0032)=2\\-50\\50' " +
            "-m '(0020,0037)=0\\1\\0\\0\\0\\-1' " + sagittal),
      0);
  LoadedFile other(sagittal);
  ASSERT_NE(other.Image(), nullptr);
  CMMimagePlane otherPlane;
  CQyOriginalFrame *o = other.Add(0);
  otherPlane.SetFrame(o);
  otherPlane.SetExtent(o->GetColumns() * double(o->GetSpacingX()),
                       o->GetRows() * double(o->GetSpacingY()));
  const struct {
    const char *what, *edit;
    bool present;
  } cases[] = {{"missing", "-e '(0020,0032)'", false},
               {"zero", "-m '(0020,0032)=0\\0\\0'", true},
               {"two values", "-m '(0020,0032)=0\\0'", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir + "/" + std::string(c.what).replace(3, 1, "_") + ".dcm";
    ASSERT_EQ(shell("cp " + source + " " + file + " && dcmodify -nb " + c.edit + " " + file), 0);
    const bool threeValues = shell("dcmdump +P 0020,0032 " + file +
                                   " | grep -q '#  *[0-9]*, 3 ImagePositionPatient'") == 0;
    ASSERT_EQ(threeValues, c.present);
    LoadedFile target(file);
    ASSERT_NE(target.Image(), nullptr);
    CQyOriginalFrame *f = target.Add(0);
    ASSERT_EQ(f->GetPosition() != nullptr, c.present);
    if (c.present) {
      EXPECT_EQ(f->GetPosition()->z, 0.0f);
    }
    CMMimagePlane targetPlane;
    targetPlane.SetFrame(f);
    targetPlane.SetExtent(f->GetColumns() * double(f->GetSpacingX()),
                          f->GetRows() * double(f->GetSpacingY()));
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    EXPECT_EQ(MMintersectPlanes(&targetPlane, &otherPlane, &x1, &y1, &x2, &y2), c.present ? 1 : 0);
    if (c.present) {
      // Along the column at x = 2 mm, top to bottom.
      EXPECT_NEAR(x1, 2.0, 1e-4);
      EXPECT_NEAR(x2, 2.0, 1e-4);
      EXPECT_NEAR(std::fabs(y2 - y1), 6 * 0.7, 1e-4);
    }
    targetPlane.SetFrame(nullptr);
  }
  otherPlane.SetFrame(nullptr);
  std::filesystem::remove_all(dir);
}

// A CT slice of 8 x 6 stored values 20, 100, ... 3780 (rescale -1024), two
// file windows and nine overlay planes, read through the image node.
TEST(OriginalFrame, RealFileThroughTheNode) {
  LoadedFile file(std::string(QY_TEST_DATA) + "/viewer/ct_overlays.dcm");
  ASSERT_NE(file.Image(), nullptr);
  bool started = false;
  ASSERT_EQ(file.node->LoadPixels(&started, MM_LOAD_NORMAL), 1);
  ASSERT_TRUE(file.node->IsFrameValid(0));
  CQyOriginalFrame *f = file.Add(0);
  EXPECT_EQ(f->GetColumns(), 8);
  EXPECT_EQ(f->GetRows(), 6);
  // Once decoded, the buffers' sizes hold, whatever the record says.
  OBimageVaSet(file.Image(), OB_FIELD(28, 47), 100, OB_FIELD(28, 46), 90, 0);
  EXPECT_EQ(f->GetColumns(), 8);
  EXPECT_EQ(f->GetRows(), 6);
  EXPECT_FLOAT_EQ(f->GetSpacingX(), 0.7f);
  EXPECT_EQ(f->HasCalibratedSpacing(), 1);
  EXPECT_FLOAT_EQ(f->GetSliceThickness(), 1.25f);
  EXPECT_FLOAT_EQ(f->GetSlicePosition(), 35.25f);
  EXPECT_EQ(f->GetImageNumber(), 7u);
  EXPECT_EQ(f->GetStoredMin(), 20);
  EXPECT_EQ(f->GetStoredMax(), 3780);

  // The pixels are the node's buffer, not a copy.
  GPobject *pixels = f->GetPixelImage();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(GPgetData(pixels), file.node->GetFramePixels(0));
  EXPECT_EQ(GPgetWidth(pixels), 8);
  EXPECT_EQ(GPgetHeight(pixels), 6);
  EXPECT_EQ(GPgetElementType(pixels), file.node->GetPixelBuffers()->GetElementType());
  ASSERT_EQ(GPgetElementType(pixels), 'S');
  const auto *values = static_cast<const uint16_t *>(GPgetData(pixels));
  for (int k = 0; k < 48; ++k) EXPECT_EQ(values[k], 80 * k + 20) << k;  // as the generator wrote
  f->FreePixelImage();
  EXPECT_NE(file.node->GetFramePixels(0), nullptr);  // still the node's

  // The range refresh: unchanged gives 0; a stale node range is replaced.
  EXPECT_EQ(f->UpdateFrameRange(), 0);
  file.node->SetFrameRange(0, 5000, 0);
  EXPECT_EQ(f->UpdateFrameRange(), 1);
  EXPECT_EQ(f->GetStoredMin(), 20);
  EXPECT_EQ(f->GetStoredMax(), 3780);

  // CT rescale: modality values are stored values - 1024.
  f->BuildModalityLut();
  EXPECT_EQ(f->GetMinValue(), 20 - 1024);
  EXPECT_EQ(f->GetMaxValue(), 3780 - 1024);

  // The file's windows, named by width and centre.
  CMMwlPresetList *presets = f->GetWindowPresets();
  ASSERT_NE(presets, nullptr);
  ASSERT_EQ(presets->GetCount(), 2);
  EXPECT_EQ(presets->GetAt(0)->GetName(), "W 400 / C 40");
  EXPECT_EQ(presets->GetAt(1)->GetName(), "W 1500 / C -600");
  EXPECT_EQ(presets->GetAt(1)->GetType(), CMMwindowLevel::TypeImage);
  float lo = 0, hi = 0;
  presets->GetAt(0)->GetDataRange(lo, hi);
  EXPECT_EQ(lo, 20 - 1024);
  EXPECT_EQ(f->GetWindowPresets(), presets);  // built once

  // Nine overlay planes: 16-bit overlay pixels, set where a plane marks them.
  GPobject *overlay = f->GetOverlayImage(nullptr);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(GPgetElementType(overlay), 'S');
  EXPECT_EQ(GPgetWidth(overlay), 8);
  const auto *bits = static_cast<const uint16_t *>(GPgetData(overlay));
  EXPECT_NE(bits[0], 0);
  EXPECT_NE(bits[8], 0);
  EXPECT_NE(bits[47], 0);
  EXPECT_EQ(bits[20], 0);
  const uint16_t last = bits[47];
  // A state's bitmap goes into a copy: the node's bits stay as read.
  auto *state = new DCODpresentationState;
  state->overlays = new std::vector<DCODoverlayPlane *>;
  state->overlays->push_back(makePlane(8, 6, {20}));
  f->FreeOverlayImage();
  overlay = f->GetOverlayImage(state);
  ASSERT_NE(overlay, nullptr);
  EXPECT_NE(GPgetData(overlay), file.node->GetOverlayBits(1));
  EXPECT_EQ(static_cast<const uint16_t *>(GPgetData(overlay))[20], 0x8000);
  EXPECT_EQ(static_cast<const uint16_t *>(GPgetData(overlay))[47], last);
  EXPECT_EQ(static_cast<const uint16_t *>(file.node->GetOverlayBits(1))[20], 0);

  // Both images are kept for the next render; once the buffers are gone
  // neither is used again.
  const uint64_t registered = GPregistrations;
  pixels = f->GetPixelImage();
  EXPECT_EQ(f->GetPixelImage(), pixels);
  EXPECT_EQ(f->GetOverlayImage(state), overlay);
  EXPECT_EQ(GPregistrations, registered + 1);
  file.node->FreePixels(true);
  EXPECT_EQ(f->GetPixelImage(), nullptr);
  GPobject *fresh = f->GetOverlayImage(state);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GPgetElementType(fresh), 'C');  // the state's plane alone
  RefObjectRelease(state);
}

// X-ray fluoroscopy slices whose Modality LUT Sequence inverts 0..4095; the
// Hitachi one keeps its private table instead.
// The range refresh reads the extrema through the frame's pixel image; an
// image a renderer already holds stays its own.
TEST(OriginalFrame, ExtremaLeaveAHeldPixelImage) {
  LoadedFile file(std::string(QY_TEST_DATA) + "/viewer/ct_overlays.dcm");
  ASSERT_NE(file.Image(), nullptr);
  bool started = false;
  ASSERT_EQ(file.node->LoadPixels(&started, MM_LOAD_NORMAL), 1);
  CQyOriginalFrame *f = file.Add(0);
  GPobject *held = f->GetPixelImage();
  ASSERT_NE(held, nullptr);
  double hi = 0, lo = 0;
  ASSERT_EQ(f->GetExtrema(&hi, &lo), 1);
  EXPECT_EQ(lo, 20);
  EXPECT_EQ(hi, 3780);
  file.node->SetFrameRange(0, 5000, 0);
  EXPECT_EQ(f->UpdateFrameRange(), 1);
  EXPECT_EQ(GPgetWidth(held), 8);  // ASan: freed under the holder before
  EXPECT_EQ(GPgetData(held), file.node->GetFramePixels(0));
  EXPECT_EQ(f->GetPixelImage(), held);
  f->FreePixelImage();
}

TEST(OriginalFrame, ModalityLutTableFromTheFile) {
  for (bool hitachi : {false, true}) {
    LoadedFile file(std::string(QY_TEST_DATA) + "/viewer/" +
                    (hitachi ? "xrf_hitachi.dcm" : "xrf_modality_lut.dcm"));
    ASSERT_NE(file.Image(), nullptr);
    bool started = false;
    ASSERT_EQ(file.node->LoadPixels(&started, MM_LOAD_NORMAL), 1);
    ASSERT_NE(file.node->GetDataset(), nullptr);  // kept
    CQyOriginalFrame *f = file.Add(0);
    f->BuildModalityLut();
    CMMmodalityLut *lut = f->GetModalityLut();
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->HasTableObject(), !hitachi) << hitachi;
    EXPECT_EQ(lut->GetKind(), CMMmodalityLut::KindIdentity);  // not filled yet
    lut->Refresh(file.node);
    if (hitachi) {
      EXPECT_FALSE(lut->HasTable());
      EXPECT_EQ(f->GetMinValue(), 20);
      continue;
    }
    EXPECT_EQ(lut->GetKind(), CMMmodalityLut::KindTable);
    EXPECT_EQ(f->GetMinValue(), 4095 - 3780);
    EXPECT_EQ(f->GetMaxValue(), 4095 - 20);
    // A range refresh fills the table again over the widened range.
    file.node->SetFrameRange(0, 5000, 0);
    EXPECT_EQ(f->UpdateFrameRange(), 1);
    EXPECT_EQ(lut->Apply(20), 4075);
    EXPECT_EQ(lut->Apply(5000), 0);
  }
}

using nodetest::KeySeries;

TEST(OriginalFrame, PresentationStateByFrameKey) {
  ImageRecords records;
  OBimageVaSet(records.image, OB_FIELD(4, 0), "1.2.3", OB_FIELD(28, 42), 2, 0);
  auto *series = new KeySeries;
  auto *node = new CMMimageNode;
  node->SetRecord(records.image);
  node->SetFrameItems(true);
  series->AddLast(node, true);  // the tree's reference goes with the series
  auto *image = new FakeSeriesImage;
  auto *first = new CQyOriginalFrame(image, node, 0),
       *second = new CQyOriginalFrame(image, node, 1);
  image->AddTail(first);
  image->AddTail(second);
  series->state = new DCODpresentationState;
  series->wanted = "1.2.3#2";  // the 1-based frame number
  EXPECT_EQ(second->GetPresentationState(), series->state);
  EXPECT_EQ(series->keys, (std::vector<std::string>{"1.2.3#2"}));
  series->keys.clear();
  EXPECT_EQ(first->GetPresentationState(), nullptr);
  EXPECT_EQ(series->keys, (std::vector<std::string>{"1.2.3#1", "1.2.3"}));
  series->wanted = "1.2.3";  // a state of the whole image
  EXPECT_EQ(first->GetPresentationState(), series->state);
  RefObjectRelease(series->state);
  image->Release();
  series->Remove();
}

// A series may hold more images than a 16-bit number counts: positions past
// 32,767 and 65,535 keep their value and their order.
TEST(OriginalFrame, PositionsPastSixteenBitsKeepTheirOrder) {
  const int32_t positions[][2] = {{1, 2}, {32767, 32768}, {65535, 65536}, {65536, 100000}};
  for (const auto &pair : positions) {
    NodeFixture earlier, later;
    earlier.node->SetDisplayNumber(pair[0]);
    later.node->SetDisplayNumber(pair[1]);
    EXPECT_EQ(later.node->GetDisplayNumber(), pair[1]);
    CQyOriginalFrame *a = earlier.Add(0), *b = later.Add(0);
    EXPECT_EQ(MMcompareFrames(a, b, MM_SORT_NUMBER), -1) << pair[0] << " before " << pair[1];
    EXPECT_EQ(MMcompareFrames(b, a, MM_SORT_NUMBER), 1) << pair[1] << " after " << pair[0];
  }
}

// Frames of three images read from their records: an axial stack along z.
TEST(OriginalFrame, StackOfConcreteFrames) {
  NodeFixture nodes[3];
  auto *image = new FakeSeriesImage;
  const float zs[3] = {5.0f, 0.0f, 2.5f};
  for (int i = 0; i < 3; ++i) {
    imageOB *r = nodes[i].records.image;
    OBimageVaSet(r, OB_FIELD(28, 22), zs[i], OB_FIELD(28, 14), 1.0f, OB_FIELD(28, 18), 1.0f,
                 OB_FIELD(28, 23), 2.5f, OB_FIELD(28, 13), 0.5f, OB_FIELD(28, 12), 0.5f, 0);
    nodes[i].node->SetDisplayNumber(i + 1);
    image->AddTail(new CQyOriginalFrame(image, nodes[i].node, 0));
  }
  auto *a = static_cast<CQyOriginalFrame *>(image->GetFrameAt(0));
  auto *b = static_cast<CQyOriginalFrame *>(image->GetFrameAt(1));
  auto *c = static_cast<CQyOriginalFrame *>(image->GetFrameAt(2));
  // One orientation for all three.
  EXPECT_EQ(a->GetOrientation(), c->GetOrientation());
  struct Case {
    CMMframe *x, *y;
    int32_t key, order;
  } cases[] = {
      {a, b, MM_SORT_NUMBER, -1},
      {a, b, MM_SORT_SLICE_POSITION, 1},
      {a, b, MM_SORT_SLICE_POSITION_DESC, -1},
      {b, c, MM_SORT_SLICE_POSITION, -1},
      {c, c, MM_SORT_SLICE_POSITION, 0},
      {c, a, MM_SORT_IMAGE_NUMBER, 0},
  };
  for (const Case &k : cases) EXPECT_EQ(MMcompareFrames(k.x, k.y, k.key), k.order) << k.key;
  ASSERT_TRUE(image->IsRegularStack());
  EXPECT_EQ(image->GetStackRecord()->axis, MM_AXIS_AXIAL);
  EXPECT_FLOAT_EQ(image->GetStackRecord()->spacing, 2.5f);
  int32_t beyond = -1;
  EXPECT_EQ(image->FindNearestFrame(3.9f, MM_AXIS_AXIAL, &beyond), a);
  EXPECT_EQ(beyond, 0);
  EXPECT_EQ(image->FindNearestFrame(9.0f, MM_AXIS_AXIAL, &beyond), a);
  EXPECT_EQ(beyond, 1);  // 4 mm from the nearest of 2.5 mm slices
  EXPECT_EQ(image->FindNearestFrame(1.0f, MM_AXIS_CORONAL, &beyond), nullptr);
  image->Release();
}

}  // namespace
