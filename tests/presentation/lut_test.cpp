#include <gtest/gtest.h>

#include <vector>

#include "dicom/DCODaccess.h"
#include "dicom/DCODlut.h"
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

}  // namespace
