#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dicom/DCODaccess.h"
#include "dicom/DCODlut.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "owned_by.h"

namespace {

struct Data {
  DCdata* root = nullptr;
  Data() { DCODnewData(&root); }
  ~Data() { DCODdeleteData(&root); }
};

// An item of the sequence with a descriptor (count, first, bits), optional
// texts and LUT Data as OW bytes (ow) or as that many US values.
DCelement* lutItem(DCelement* seq, int count, int first, int bits, int dataEntries, bool ow,
                   const char* explanation = nullptr) {
  DCelement* item = DCODnewItem(seq);
  const uint16_t desc[3] = {uint16_t(count), uint16_t(first), uint16_t(bits)};
  DCODputUSArray(item, DCM_LUTDescriptor, desc, 3);
  if (explanation) DCODputText(item, DCM_LUTExplanation, explanation);
  if (dataEntries >= 0) {
    std::vector<uint16_t> v(static_cast<size_t>(dataEntries));
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(i * 3 + 1);
    if (ow)
      DCODputBinary(item, DCM_LUTData, v.data(), uint32_t(v.size() * 2));
    else
      DCODputUSArray(item, DCM_LUTData, v.data(), int32_t(v.size()));
  }
  return item;
}

TEST(DCODlut, ItemsByDescriptorAndData) {
  struct Case {
    const char* what;
    int count, first, bits, entries;
    bool ow;
    int expectCount;  // 0: no LUT
  } cases[] = {
      {"0 entries means 65536, OW", 0, 0, 16, 65536, true, 65536},
      {"US values", 16, 7, 12, 16, false, 16},
      {"one US value short", 4096, 0, 12, 4095, false, 0},
      {"OW one byte pair short", 8, 0, 16, 7, true, 0},
      {"bits 0", 4, 0, 0, 4, false, 0},
      {"no LUT Data", 4, 0, 16, -1, false, 0},
  };
  for (const Case& c : cases) {
    Data d;
    DCelement* seq = DCODnewElement(d.root, DCM_VOILUTSequence);
    DCelement* item = lutItem(seq, c.count, c.first, c.bits, c.entries, c.ow, "EXPL");
    DCODlut* lut = reinterpret_cast<DCODlut*>(1);
    EXPECT_EQ(DCODreadLutItem(item, &lut), 1) << c.what;
    if (!c.expectCount) {
      EXPECT_EQ(lut, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(lut, nullptr) << c.what;
    std::unique_ptr<DCODlut> owner(lut);
    EXPECT_EQ(lut->entryCount, c.expectCount);
    EXPECT_EQ(lut->firstValue, c.first);
    EXPECT_EQ(lut->bitsPerEntry, c.bits);
    EXPECT_STREQ(lut->explanation, "EXPL");
    EXPECT_EQ(lut->entries[0], 1);
    EXPECT_EQ(lut->entries[c.expectCount - 1], uint16_t((c.expectCount - 1) * 3 + 1));
    std::unique_ptr<DCODlut> copy(DCODcloneLut(lut));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->entryCount, lut->entryCount);
    EXPECT_NE(copy->entries, lut->entries);
    EXPECT_EQ(copy->entries[c.expectCount - 1], lut->entries[c.expectCount - 1]);
    EXPECT_STREQ(copy->explanation, "EXPL");
  }
}

TEST(DCODlut, SequenceSkipsItemsWithoutLut) {
  Data d;
  DCelement* seq = DCODnewElement(d.root, DCM_VOILUTSequence);
  lutItem(seq, 4, 0, 16, 4, false, "first");
  lutItem(seq, 4, 0, 16, -1, false, "no data");
  lutItem(seq, 2, 10, 8, 2, true, "third");
  DCODlut* chain = nullptr;
  EXPECT_EQ(DCODreadLutSequence(seq, &chain), 1);
  std::unique_ptr<DCODlut> owner(chain);  // frees the whole chain (ASan: no leak)
  ASSERT_NE(chain, nullptr);
  EXPECT_STREQ(chain->explanation, "first");
  ASSERT_NE(chain->next, nullptr);
  EXPECT_STREQ(chain->next->explanation, "third");
  EXPECT_EQ(chain->next->firstValue, 10);
  EXPECT_EQ(chain->next->next, nullptr);

  DCODlut* none = reinterpret_cast<DCODlut*>(1);
  EXPECT_EQ(DCODreadLutSequence(DCODnewElement(d.root, DCM_ModalityLUTSequence), &none), 1);
  EXPECT_EQ(none, nullptr);
}

// The first mapped value takes the sign of the values the LUT maps: stored
// pixels for a modality LUT, the modality output for a VOI LUT; not the VR
// the descriptor was written with.
TEST(DCODlut, FirstValueTakesTheSignOfItsInput) {
  constexpr int kNone = -1;
  constexpr uint32_t kModality = DCM_ModalityLUTSequence, kVoi = DCM_VOILUTSequence;
  struct Case {
    const char* what;
    int representation;  // Pixel Representation, or none (a presentation state)
    uint32_t sequence;
    int intercept;       // Rescale Intercept (12 bits stored), or none
    bool modalityLut;    // a Modality LUT Sequence before the VOI LUT
    int32_t written;     // the descriptor's second value as read: US 0..65535, SS signed
    int32_t expected;
  } cases[] = {
      {"modality: US 64512 on a signed image", 1, kModality, kNone, false, 64512, -1024},
      {"modality: SS -1024 on a signed image", 1, kModality, kNone, false, -1024, -1024},
      {"modality: US 1000 on a signed image", 1, kModality, kNone, false, 1000, 1000},
      {"modality: US 64512 on an unsigned image", 0, kModality, kNone, false, 64512, 64512},
      {"modality: SS -1024 on an unsigned image", 0, kModality, kNone, false, -1024, 64512},
      {"modality: US 64512 without Pixel Representation", kNone, kModality, kNone, false, 64512, 64512},
      {"modality: SS -1024 without Pixel Representation", kNone, kModality, kNone, false, -1024, -1024},
      {"VOI: US 64512 on a signed image", 1, kVoi, kNone, false, 64512, -1024},
      {"VOI: US 64512, unsigned pixels rescaled below 0", 0, kVoi, -1024, false, 64512, -1024},
      {"VOI: SS -1024, unsigned pixels rescaled below 0", 0, kVoi, -1024, false, -1024, -1024},
      {"VOI: US 40000, unsigned pixels rescaled above 0", 0, kVoi, 0, false, 40000, 40000},
      {"VOI: US 40000 on an unsigned image", 0, kVoi, kNone, false, 40000, 40000},
      {"VOI: after a modality LUT (unsigned output)", 1, kVoi, kNone, true, 64512, 64512},
      {"VOI: SS -1024 without Pixel Representation", kNone, kVoi, kNone, false, -1024, -1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Data d;
    DCODputInt(d.root, DCM_BitsStored, 12);
    if (c.representation != kNone) DCODputInt(d.root, DCM_PixelRepresentation, c.representation);
    if (c.intercept != kNone) DCODputText(d.root, DCM_RescaleIntercept, std::to_string(c.intercept).c_str());
    if (c.modalityLut) lutItem(DCODnewElement(d.root, DCM_ModalityLUTSequence), 4, 0, 16, 4, false);
    DCelement* item = DCODnewItem(DCODnewElement(d.root, c.sequence));
    DCelement* desc = DCODnewElement(item, DCM_LUTDescriptor);
    for (int32_t v : {4, c.written, 16}) DCODsetValueInt(DCODaddValue(desc), v);
    const uint16_t data[4] = {1, 2, 3, 4};
    DCODputUSArray(item, DCM_LUTData, data, 4);
    DCODlut* lut = nullptr;
    ASSERT_EQ(DCODreadLutItem(item, &lut), 1);
    ASSERT_NE(lut, nullptr);
    std::unique_ptr<DCODlut> owner(lut);
    EXPECT_EQ(lut->firstValue, c.expected);
    EXPECT_EQ(lut->entryCount, 4);
    std::unique_ptr<DCODlut> copy(DCODcloneLut(lut));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->firstValue, c.expected);
  }
}

// The output of a LUT for one input value, as its callers apply it: values
// below the first mapped value take entry 0, values past the table its last.
uint16_t lookUp(const DCODlut& lut, int32_t input) {
  int64_t i = int64_t(input) - lut.firstValue;
  if (i < 0) i = 0;
  if (i >= lut.entryCount) i = lut.entryCount - 1;
  return lut.entries[i];
}

// What DCMTK's dcm2pnm makes of a file's first frame through its LUTs: a
// 16-bit ASCII PGM whose samples are the last LUT's outputs (its entries are
// 16-bit, so no scaling).
std::vector<int> dcmtkOutput(const std::string& path, const char* options) {
  std::vector<int> out;
  struct stat st;
  if (stat("/usr/bin/dcm2pnm", &st) != 0) return out;
  FILE* p = popen(("/usr/bin/dcm2pnm +opw " + std::string(options) + " '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char magic[3] = {0};
  int width = 0, height = 0, maximum = 0;
  if (fscanf(p, "%2s %d %d %d", magic, &width, &height, &maximum) == 4 && std::string(magic) == "P2") {
    int v = 0;
    for (int i = 0; i < width * height && fscanf(p, "%d", &v) == 1; ++i) out.push_back(v);
  }
  pclose(p);
  return out;
}

// Descriptors written as US 4096\64512\16 whose first value means -1024
// (tests/data/edges/make_edges.py): a signed CT's modality LUT, and the VOI
// LUT of an unsigned CT rescaled by -1024. Entry i holds i, so an input x
// gives x + 1024 clamped to the table; DCMTK reads both files the same way.
TEST(DCODlut, SignedFirstValuesAgainstDcmtk) {
  struct Case {
    const char* file;
    uint32_t sequence;
    const char* dcmtkOptions;
  } cases[] = {
      {"ct_signed_lut.dcm", DCM_ModalityLUTSequence, ""},
      {"ct_unsigned_voi.dcm", DCM_VOILUTSequence, "+Wl 1"},
  };
  bool compared = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(QY_TEST_DATA) + "/edges/" + c.file;
    DCdata* d = nullptr;
    DCODnewData(&d);
    OwnedBy<DCdata, DCODdeleteData> dataset(d);
    DCODsetPath(d, path.c_str());
    ASSERT_EQ(DCODreadFile(d), 1) << path;
    DCODlut* lut = nullptr;
    ASSERT_EQ(DCODreadLutSequence(DCODfindElement(d, nullptr, c.sequence, 0), &lut), 1);
    ASSERT_NE(lut, nullptr);
    std::unique_ptr<DCODlut> owner(lut);
    EXPECT_EQ(lut->entryCount, 4096);
    EXPECT_EQ(lut->firstValue, -1024);

    // The stored values, from where the reader found the pixel data.
    const bool signedPixels = DCODgetTopLong(d, DCM_PixelRepresentation) == 1;
    const int32_t intercept = int32_t(DCODgetTopDoubleDef(d, DCM_RescaleIntercept, 0.0));
    DCelement* pixels = DCODfindElement(d, nullptr, DCM_PixelData, 0);
    const uint32_t length = DCODgetElementLength(pixels);
    std::vector<uint8_t> bytes(length);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const bool read = fseek(f, long(DCODgetElementOffset(pixels)), SEEK_SET) == 0 &&
                      fread(bytes.data(), 1, length, f) == length;
    fclose(f);
    ASSERT_TRUE(read);
    std::vector<int> ours;
    for (uint32_t i = 0; i + 1 < length; i += 2) {
      const uint16_t word = uint16_t(bytes[i] | bytes[i + 1] << 8);
      const int32_t input = (signedPixels ? int32_t(int16_t(word)) : int32_t(word)) + intercept;
      const int expected = std::clamp(input + 1024, 0, 4095);
      EXPECT_EQ(lookUp(*lut, input), expected) << "input " << input;
      ours.push_back(lookUp(*lut, input));
    }
    const std::vector<int> dcmtk = dcmtkOutput(path, c.dcmtkOptions);
    if (dcmtk.empty()) continue;
    EXPECT_EQ(ours, dcmtk);
    compared = true;
  }
  if (!compared) GTEST_SKIP() << "dcm2pnm (Debian package dcmtk) is not installed";
}

}  // namespace
