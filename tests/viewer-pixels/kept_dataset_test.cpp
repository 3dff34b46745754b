// What an image node keeps of the study list's read of its file: trimmed to
// what the node reads later, every later reader (lossy flag, modality and
// VOI LUT sequences, the Hitachi curve) answers as over the whole dataset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Sl/SLfileReader.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODlut.h"
#include "dicom/DCODtags.h"
#include "ifreader/ifreader_util.h"
#include "viewer/model/MMimageNode.h"

namespace {

// A VOI LUT sequence of one item (explicit lengths) mapping from -1024.
std::vector<uint8_t> voiLutSequence() {
  iftest::Writer item;
  item.usn(DCM_LUTDescriptor, {4, uint16_t(-1024), 16});
  item.words(DCM_LUTData, {10, 20, 30, 40});
  iftest::Writer w;
  w.head(DCM_VOILUTSequence, "SQ", uint32_t(item.b.size() + 8));
  w.le16(0xFFFE);
  w.le16(0xE000);
  w.le32(uint32_t(item.b.size()));
  w.b.insert(w.b.end(), item.b.begin(), item.b.end());
  return w.b;
}

std::string writeWith(const std::vector<uint8_t> &extra28, bool signedPixels) {
  iftest::Layout l;
  l.pixelRepresentation = signedPixels ? 1 : 0;
  return iftest::writeFile(l, extra28, {}, iftest::nativePixels(std::vector<uint8_t>(32, 1)));
}

std::vector<uint8_t> lossy(const char *value) {
  iftest::Writer w;
  w.text(DCM_LossyImageCompression, "CS", value);
  return w.b;
}

// A node over the file's record with the dataset the study list reads (as
// its DICOMDIR connection does), kept whole or through the node's trim; an
// inverting Hitachi gamma curve added to it with curve.
struct KeptNode {
  KeptNode(const std::string &path, bool trimmed, bool curve) {
    record = iftest::importRecord(path);
    if (!record || record->objectType != DB_Image) return;
    node = new CMMimageNode;
    node->SetRecord(record);
    SLdicomFileReader reader;
    DBobject *into = record;
    if (reader.ImportFile(path.c_str(), &into, nullptr) != 0) return;
    DCdata *dataset = reader.GetDataset();
    reader.DetachDataset();
    DCODdeleteElement(dataset, DCM_PixelData);  // as the study list does
    if (curve) {
      unsigned char table[256];
      for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
      DCODputBinary(dataset, DCP_HitachiGammaCurve, table, sizeof table);
    }
    if (trimmed)
      node->SetDataset(dataset);
    else
      node->SLnode::SetDataset(dataset);
  }
  ~KeptNode() {
    if (node) node->Release();
    if (record) iftest::releaseImageChain(static_cast<imageOB *>(record));
  }
  DBobject *record = nullptr;
  CMMimageNode *node = nullptr;
};

void expectSameLuts(DCODlut *a, DCODlut *b) {
  for (; a && b; a = a->next, b = b->next) {
    EXPECT_EQ(a->entryCount, b->entryCount);
    EXPECT_EQ(a->firstValue, b->firstValue);
    EXPECT_EQ(a->bitsPerEntry, b->bitsPerEntry);
    ASSERT_EQ(a->entries != nullptr, b->entries != nullptr);
    if (a->entries) {
      EXPECT_EQ(std::memcmp(a->entries, b->entries, sizeof(uint16_t) * size_t(a->entryCount)), 0);
    }
  }
  EXPECT_EQ(a, b);  // chains of one length
}

TEST(KeptDataset, TheTrimmedDatasetAnswersEveryLaterReaderAsTheWholeOne) {
  const std::string viewer = std::string(QY_SOURCE_DIR) + "/tests/data/viewer/";
  const struct {
    std::string path;
    bool temporary;
    bool curve;    // a Hitachi gamma curve added
    bool hitachi;  // a Hitachi X-ray RF image
    bool kept;     // anything kept
    bool whole;    // kept whole
  } rows[] = {
      {writeWith({}, false), true, false, false, false, false},
      {writeWith(lossy("01"), false), true, false, false, true, false},
      {writeWith(lossy("00"), true), true, false, false, true, false},
      {writeWith(voiLutSequence(), true), true, false, false, true, true},
      {viewer + "xrf_hitachi.dcm", false, false, true, true, true},
      {viewer + "xrf_hitachi.dcm", false, true, true, true, true},
      {viewer + "xrf_modality_lut.dcm", false, false, false, true, true},
      {viewer + "xrf_modality_lut.dcm", false, true, false, true, true},
      {viewer + "ct_overlays.dcm", false, false, false, false, false},
      {viewer + "pet_suv.dcm", false, false, false, false, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.path);
    ASSERT_FALSE(row.path.empty());
    {
      KeptNode whole(row.path, false, row.curve), trimmed(row.path, true, row.curve);
      ASSERT_NE(whole.node, nullptr);
      ASSERT_NE(trimmed.node, nullptr);
      ASSERT_NE(whole.node->GetKeptDataset(), nullptr);
      DCdata *kept = trimmed.node->GetKeptDataset();
      EXPECT_EQ(kept != nullptr, row.kept);
      if (kept) {
        EXPECT_EQ(DCODfindElement(kept, nullptr, DCM_SOPClassUID, 0) != nullptr, row.whole);
      }
      EXPECT_EQ(whole.node->IsHitachiXrf(), row.hitachi);
      EXPECT_EQ(trimmed.node->IsLossy(), whole.node->IsLossy());
      for (bool voi : {false, true}) {
        DCODlut *a = nullptr, *b = nullptr;
        const int32_t ra =
            voi ? whole.node->ReadVoiLutSequence(&a) : whole.node->ReadModalityLutSequence(&a);
        const int32_t rb =
            voi ? trimmed.node->ReadVoiLutSequence(&b) : trimmed.node->ReadModalityLutSequence(&b);
        EXPECT_EQ(ra, rb) << voi;
        expectSameLuts(a, b);
        delete a;
        delete b;
      }
      EXPECT_EQ(trimmed.node->IsHitachiXrf(), whole.node->IsHitachiXrf());
      int32_t counts[2] = {}, firsts[2] = {}, bits[2] = {};
      uint16_t *tables[2] = {};
      const int32_t lut = whole.node->GetPrivateLut(&counts[0], &firsts[0], &bits[0], &tables[0]);
      EXPECT_EQ(lut, row.hitachi && row.curve ? 1 : 0);
      EXPECT_EQ(trimmed.node->GetPrivateLut(&counts[1], &firsts[1], &bits[1], &tables[1]), lut);
      EXPECT_EQ(counts[0], counts[1]);
      EXPECT_EQ(firsts[0], firsts[1]);
      EXPECT_EQ(bits[0], bits[1]);
      ASSERT_EQ(tables[0] != nullptr, tables[1] != nullptr);
      if (tables[0]) {
        EXPECT_EQ(std::memcmp(tables[0], tables[1], sizeof(uint16_t) * size_t(counts[0])), 0);
      }
      std::free(tables[0]);
      std::free(tables[1]);
    }
    if (row.temporary) unlink(row.path.c_str());
  }
}

}  // namespace
