// Concrete frames read from files through their image node, shown by a
// tile: the frame's identity keys its presentation state (which changes the
// picture), and a private table of the image's own dataset becomes the
// tile's LUT correction when no state applies.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODpresentationState.h"
#include "dicom/DCODreader.h"
#include "import/import_util.h"
#include "irc_fixture.h"
#include "node_file.h"
#include "part10_writer.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/QyOriginalFrame.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/model/MMtexts.h"
#include "objects/IOvariables.h"
#include "viewer/textinfo/MMtextRecords.h"
#include "viewer_env.h"

using namespace irctest;

namespace {

constexpr int kColumns = 16, kRows = 8;
const char kImageClass[] = "1.2.840.10008.5.1.4.1.1.7";
const char kStateClass[] = "1.2.840.10008.5.1.4.1.1.11.1";
const char kImageUid[] = "1.2.826.0.1.3680043.2.1143.43.5.1";
const char kSeriesUid[] = "1.2.826.0.1.3680043.2.1143.43.5.2";

// Stored values 0, 32, 64, ... row by row (12 bits).
void writeRamp(const std::string &path) {
  Part10 ds;
  ds.str(0x0008, 0x0016, "UI", kImageClass);
  ds.str(0x0008, 0x0018, "UI", kImageUid);
  ds.str(0x0008, 0x0060, "CS", "OT");
  ds.str(0x0010, 0x0010, "PN", "Frame^Identity");
  ds.str(0x0010, 0x0020, "LO", "43");
  ds.str(0x0020, 0x000D, "UI", "1.2.826.0.1.3680043.2.1143.43.5");
  ds.str(0x0020, 0x000E, "UI", kSeriesUid);
  ds.us(0x0028, 0x0002, {1});
  ds.str(0x0028, 0x0004, "CS", "MONOCHROME2");
  ds.us(0x0028, 0x0010, {kRows});
  ds.us(0x0028, 0x0011, {kColumns});
  ds.us(0x0028, 0x0100, {16});
  ds.us(0x0028, 0x0101, {12});
  ds.us(0x0028, 0x0102, {11});
  ds.us(0x0028, 0x0103, {0});
  std::vector<uint16_t> pixels;
  for (int i = 0; i < kColumns * kRows; ++i) pixels.push_back(uint16_t(i * 32));
  ds.ow(0x7FE0, 0x0010, pixels);
  writePart10(path, kImageClass, kImageUid, ds);
}

// A state of the image with a VOI window of width 2 at 2000.
void writeNarrowWindowState(const std::string &path) {
  const char uid[] = "1.2.826.0.1.3680043.2.1143.43.5.9";
  Part10 ds;
  ds.str(0x0008, 0x0016, "UI", kStateClass);
  ds.str(0x0008, 0x0018, "UI", uid);
  ds.str(0x0008, 0x0060, "CS", "PR");
  Part10 ref, image;
  image.str(0x0008, 0x1150, "UI", kImageClass);
  image.str(0x0008, 0x1155, "UI", kImageUid);
  ref.sequence(0x0008, 0x1140, image);
  ref.str(0x0020, 0x000E, "UI", kSeriesUid);
  ds.sequence(0x0008, 0x1115, ref);
  Part10 voi;
  voi.str(0x0028, 0x1050, "DS", "2000");
  voi.str(0x0028, 0x1051, "DS", "2");
  ds.sequence(0x0028, 0x3110, voi);
  ds.str(0x2050, 0x0020, "CS", "IDENTITY");
  writePart10(path, kStateClass, uid, ds);
}

DCODpresentationState *readState(const std::string &path) {
  DCdata *d = nullptr;
  DCODnewData(&d);
  DCODsetPath(d, path.c_str());
  auto *state = new DCODpresentationState;
  if (DCODreadFile(d) == 1) DCODparsePresentationState(state, d);
  DCODdeleteData(&d);
  return state;
}

using nodetest::KeySeries;

// A file imported and read at once by its image node under the series;
// one concrete frame of it in a series image.
struct ReadFile {
  KeySeries *series = new KeySeries;
  CMMimageNode *node = new CMMimageNode;
  DBobject *record;
  CQyOriginalImage *image = nullptr;
  CQyOriginalFrame *frame = nullptr;

  explicit ReadFile(const std::string &path) : record(nodetest::importIntoNode(path, node)) {
    series->AddLast(node, true);
    if (!Image()) return;
    bool started = false;
    if (node->LoadPixels(&started, MM_LOAD_NORMAL) != 1) return;
    image = new CQyOriginalImage(series, MM_TEMPLATE_GREY);
    frame = new CQyOriginalFrame(image, node, 0);
    image->AddTail(frame);
    frame->BuildModalityLut();
  }
  ~ReadFile() {
    if (image) image->Release();
    if (series->state) RefObjectRelease(series->state);
    series->Remove();
    importtest::releaseImageChain(Image());
  }
  imageOB *Image() const {
    return record && record->objectType == DB_Image ? static_cast<imageOB *>(record) : nullptr;
  }
};

// The frame's tile after the session, as 8-bit levels.
std::vector<int> shown(CMMframe *frame) {
  Tile tile(tileOn(frame, kColumns, kRows));
  Session session;
  tile->ApplyDisplaySession(&session, nullptr, nullptr, nullptr, nullptr, 0);
  tile->GetLutSet()->ApplyDisplaySession(&session, tile->GetPresentationState(), frame);
  std::unique_ptr<GPobject, GPfree> dest(canvas(kColumns, kRows, 'C', 0));
  RECT region{0, 0, kColumns, kRows};
  EXPECT_EQ(tile->Render(dest.get(), region, 0, 0, 0, 0), MM_RENDER_DRAWN);
  std::vector<int> levels;
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) levels.push_back(int(pixelAt(dest.get(), x, y)));
  return levels;
}

class FrameIdentity : public viewerenv::SettingsTest {};

TEST_F(FrameIdentity, APresentationStateChangesTheTileOfARealFrame) {
  const std::string folder = viewerenv::newFolder("frame-identity");
  writeRamp(folder + "/ramp.dcm");
  writeNarrowWindowState(folder + "/state.dcm");
  ReadFile file(folder + "/ramp.dcm");
  ASSERT_NE(file.frame, nullptr);
  ASSERT_TRUE(file.node->IsFrameValid(0));

  CMMframeIdentity *id = MMgetFrameIdentity(file.frame);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->GetSopInstanceUid(), kImageUid);
  EXPECT_EQ(id->GetFrameNumber(), 1);
  EXPECT_EQ(id->GetModality(), "OT");
  EXPECT_EQ(MMgetSeriesFrameLink(file.frame)->GetFrameNode(), file.node);
  // The records of the image's own file, where the study list keeps them,
  // say what it is (its presets are that modality's).
  DBobject *own = nullptr;
  ASSERT_EQ(importtest::importPath(folder + "/ramp.dcm", &own), 0);
  OBseriesVaSet(static_cast<imageOB *>(own)->series, IoNseriesModality, "CT", 0);
  file.node->SetFileRecords(static_cast<imageOB *>(own));
  EXPECT_EQ(id->GetModality(), "CT");
  file.node->SetFileRecords(nullptr);
  EXPECT_EQ(id->GetModality(), "OT");

  // Without state: the full range, a ramp of many levels.
  const std::vector<int> plain = shown(file.frame);
  EXPECT_GT(std::set<int>(plain.begin(), plain.end()).size(), 50u);

  // The state of the frame's key: its narrow window splits the ramp at 2000.
  file.series->state = readState(folder + "/state.dcm");
  file.series->wanted = std::string(kImageUid) + "#1";
  ASSERT_EQ(file.frame->GetPresentationState(), file.series->state);
  const std::vector<int> windowed = shown(file.frame);
  ASSERT_EQ(windowed.size(), size_t(kColumns * kRows));
  for (int i = 0; i < kColumns * kRows; ++i)
    EXPECT_EQ(windowed[size_t(i)], i * 32 < 1999 ? 0 : 255) << i;
  EXPECT_NE(windowed, plain);
}

// The records a frame's corner texts read are those of the image's own
// file where the study list keeps them (its series, study and patient), not
// the listing's: the texts say what the file says.
TEST_F(FrameIdentity, CornerTextRecordsAreThoseOfTheImagesOwnFile) {
  const std::string folder = viewerenv::newFolder("frame-records");
  writeRamp(folder + "/ramp.dcm");
  ReadFile file(folder + "/ramp.dcm");
  ASSERT_NE(file.frame, nullptr);
  DBobject *own = nullptr;
  ASSERT_EQ(importtest::importPath(folder + "/ramp.dcm", &own), 0);
  auto *ownImage = static_cast<imageOB *>(own);
  ASSERT_TRUE(ownImage->series && ownImage->series->study && ownImage->series->study->patient);
  ASSERT_NE(file.Image()->series, ownImage->series);
  for (bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "the file's records kept" : "the listing only");
    if (kept) {
      file.node->SetFileRecords(ownImage);  // the node takes the chain
    }
    IOobject records;
    IOinitObject(&records);
    MMfillFrameRecords(file.frame, file.image, records);
    EXPECT_EQ(records.image, file.Image());
    // Without the file's records, the listing's.
    seriesOB *series = kept ? ownImage->series : file.Image()->series;
    EXPECT_EQ(records.series, series);
    EXPECT_EQ(records.study, series->study);
    EXPECT_EQ(records.patient, series->study ? series->study->patient : nullptr);
    EXPECT_EQ(MMframeShownSeries(file.frame), series);
  }
  file.node->SetFileRecords(nullptr);
}

// A Hitachi fluoroscopy slice keeps a gamma curve in a private element of
// its dataset: without presentation state it becomes the correction, named
// string 6183, whatever the session's inverse flag says. Another maker's
// slice with the same element keeps the session's correction.
TEST_F(FrameIdentity, TheImagesOwnTableBecomesTheCorrection) {
  for (bool hitachi : {true, false}) {
    ReadFile file(std::string(QY_TEST_DATA) + "/viewer/" +
                  (hitachi ? "xrf_hitachi.dcm" : "xrf_modality_lut.dcm"));
    ASSERT_NE(file.frame, nullptr) << hitachi;
    // The dataset stays with the node, as the connection leaves it; the
    // curve inverts.
    DCdata *dataset = file.node->GetDataset();
    ASSERT_NE(dataset, nullptr);
    unsigned char curve[256];
    for (int i = 0; i < 256; ++i) curve[i] = uint8_t(255 - i);
    ASSERT_EQ(DCODputBinary(dataset, DCP_HitachiGammaCurve, curve, sizeof curve), 1);
    Tile tile(tileOn(file.frame, 8, 6));
    Session session;
    session.inverse = 1;
    tile->GetLutSet()->ApplyDisplaySession(&session, nullptr, file.frame);
    CMMlutCorrection *correction = tile->GetLutSet()->GetCorrection();
    ASSERT_NE(correction, nullptr);
    if (hitachi) {
      EXPECT_EQ(correction->GetName(), MMloadText(kMMstrImageLut));
      EXPECT_EQ(correction->GetMode(), CMMlutCorrection::ModeCustom);
      EXPECT_NE(correction->GetCustomLut(), nullptr);
      EXPECT_FALSE(correction->GetInverse());
    } else {
      EXPECT_NE(correction->GetName(), MMloadText(kMMstrImageLut));
      EXPECT_EQ(correction->GetCustomLut(), nullptr);
      EXPECT_TRUE(correction->GetInverse());
    }
  }
}

}  // namespace
