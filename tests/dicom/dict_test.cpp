/*
 * Pins down the lookups made by tag, by VR code and by UID. Standard tags are searched directly in
 * the sorted table, while a lookup through an element also depends on the private dictionary mode
 * of its dataset and leaves the entry on the element. Keys that are not known have fixed answers,
 * which differ by function: a null pointer, a catch-all entry, -1, or a placeholder or empty text.
 * The last test follows the reference count of a dictionary built by hand.
 */
#include <gtest/gtest.h>
#include <string.h>

#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "dicom/dcod_fixture.h"

namespace {

using dcodtest::Root;

TEST(DCODdict, TableIsSortedAndTellingRowsHold) {
  // Each row is compared with the one before it. The strict less-than rejects a duplicate tag as
  // well as a misplaced one, so a new row must go at its sorted position.
  for (int32_t i = 1; i < DCODstdDictionaryCount; ++i)
    ASSERT_LT(DCODstdDictionary[i - 1].tag, DCODstdDictionary[i].tag) << i;
  // The catch-all row has the highest 32-bit tag, so it can only stand last in ascending order.
  EXPECT_EQ(DCODstdDictionary[DCODstdDictionaryCount - 1].tag, 0xFFFFFFFFu);

  struct Row { uint32_t tag; int vr; unsigned vm; const char* name; };
  const Row rows[] = {
      {DCM_PatientName, DCOD_VR_PN, 1, "Patient Name"},
      {DCM_PatientBirthName, DCOD_VR_PN, 1, "Patient Birth Name"},
      {DCM_OtherPatientNames, DCOD_VR_PN, DCOD_VM_N, "Other Patient Name"},
      {DCM_PatientMotherBirthName, DCOD_VR_PN, 1, "Patient Mother Birth Name"},
      {DCM_PatientTelephoneNumbers, DCOD_VR_SH, DCOD_VM_N, "Patient Telephone Number"},
      {0x00080000, DCOD_VR_UL, 1, "Group Length"},
      {0x00280000, DCOD_VR_UL, 1, "Group Length"},
      {DCM_PixelData, DCOD_VR_OWOB, 1, "Pixel Data"},
      {0x601E3000, DCOD_VR_OWOB, 1, "Overlay Data"},
      {DCM_OverlayRows, DCOD_VR_US, 1, "Overlay Rows"},
      {DCM_WaveformData, DCOD_VR_OWOB, 1, "Waveform Data"},
      {DCM_SmallestImagePixelValue, DCOD_VR_USSS, 1, nullptr},
      {DCM_LUTDescriptor, DCOD_VR_USSS, 3, "LUT Descriptor"},
      {DCM_LUTData, DCOD_VR_USSS, DCOD_VM_N, "LUT Data"},
      {DCM_AttributeIdentifierList, DCOD_VR_UN, DCOD_VM_N, nullptr},
      {DCM_TextValue, DCOD_VR_UT, 1, "Text Value"},
      {DCM_LabelText, DCOD_VR_UT, 1, "Label Text"},
      {DCM_SpectroscopyData, DCOD_VR_OF, 1, nullptr},
      {DCM_Item, DCOD_VR_FLAG, 1, "Item"},
      {DCM_ItemDelimitationItem, DCOD_VR_FLAG, 1, "Item Delimitation Item"},
      {DCM_SequenceDelimitationItem, DCOD_VR_FLAG, 1, "Sequence Delimitation Item"},
      {DCM_DataSetTrailingPadding, DCOD_VR_OB, 1, "Data Set Trailing Padding"},
      {0xFFFFFFFF, DCOD_VR_UN, DCOD_VM_N, "Unknown Tag."},
      {DCM_LongCodeValue, DCOD_VR_UC, 1, nullptr},
      {DCM_URNCodeValue, DCOD_VR_UR, 1, nullptr},
  };
  for (const Row& r : rows) {
    const DCODdictEntry* e = DCODdictSearch(DCODstdDictionaryCount, r.tag, DCODstdDictionary);
    // This has to be an ASSERT, since the checks below dereference e.
    ASSERT_NE(e, nullptr) << std::hex << r.tag;
    EXPECT_EQ(e->vr, r.vr) << std::hex << r.tag;
    EXPECT_EQ(e->vm, r.vm) << std::hex << r.tag;
    // A null name in the table skips only this check; VR and multiplicity are still compared.
    if (r.name) {
      EXPECT_STREQ(e->name, r.name);
    }
  }
  // A direct search for an absent tag gives null, not the 0xFFFFFFFF row; it is DCODdictLookup
  // that fills in "Unknown Tag." for the caller.
  EXPECT_EQ(DCODdictSearch(DCODstdDictionaryCount, 0x00100011, DCODstdDictionary), nullptr);
}

TEST(DCODdict, PrivateDictionaryModes) {
  Root r;
  struct Case { int mode; uint32_t tag; int status; int vr; unsigned vm; const char* name; };
  // The same tag is tried under different modes: 0x00190020 is found in mode 1 but not in mode 0,
  // and the Hitachi tag in mode 2 but not in 1 or 3. A miss returns 25 and still fills the entry
  // with VR UN and the catch-all name, so the element stays usable. Standard tags such as the
  // patient name are found in mode 1 too.
  const Case cases[] = {
      {1, 0x00190020, 1, DCOD_VR_LO, 1, "Korvent private identification code"},
      {0, 0x00190020, 25, DCOD_VR_UN, DCOD_VM_N, "Unknown Tag."},
      {2, DCP_HitachiGammaCurve, 1, DCOD_VR_OB, DCOD_VM_N, "HITACHI DR Gamma Curve"},
      {1, DCP_HitachiGammaCurve, 25, DCOD_VR_UN, DCOD_VM_N, "Unknown Tag."},
      {3, DCP_HitachiGammaCurve, 25, DCOD_VR_UN, DCOD_VM_N, "Unknown Tag."},
      {1, DCM_PatientName, 1, DCOD_VR_PN, 1, "Patient Name"},
  };
  for (const Case& c : cases) {
    r.d->privateDictionary = c.mode;
    DCelement* e = DCODnewElement(r.d, c.tag);
    ASSERT_NE(e, nullptr);
    // Clearing the flag forces a real search. An entry already held makes the lookup return 1
    // whatever it contains, as the second call below shows even for the rows that first gave 25,
    // so 1 does not prove that the tag is known.
    e->hasEntry = 0;
    EXPECT_EQ(DCODdictLookup(e), c.status) << c.mode << " " << std::hex << c.tag;
    EXPECT_EQ(e->entry.vr, c.vr);
    EXPECT_EQ(e->entry.vm, c.vm);
    EXPECT_STREQ(DCODelementName(e), c.name);
    EXPECT_EQ(DCODdictLookup(e), 1);  // cached
  }
  EXPECT_STREQ(DCODtagName(DCM_PatientName), "Patient Name");
  // No dataset is passed here, so no private mode applies: the tag that mode 1 resolves above has
  // no name, and the result is null rather than "Unknown Tag.".
  EXPECT_EQ(DCODtagName(0x00190020), nullptr);
}

TEST(DCODdict, VrNamesCodesAndSizes) {
  EXPECT_STREQ(DCODvrName(0), "AE");
  EXPECT_STREQ(DCODvrName(29), "FLAG");
  EXPECT_STREQ(DCODvrName(32), "OF");
  EXPECT_STREQ(DCODvrName(33), "UC");
  EXPECT_STREQ(DCODvrName(39), "UV");
  EXPECT_STREQ(DCODvrName(40), "UN");
  EXPECT_STREQ(DCODvrName(-1), "UN");
  // The round trip also proves that no two codes in the range share a name, because a name can
  // lead back to only one code.
  for (int32_t c = 0; c < DCOD_VR_COUNT; ++c) EXPECT_EQ(DCODvrCode(DCODvrName(c)), c);
  EXPECT_EQ(DCODvrCode("ZZ"), -1);
  EXPECT_EQ(DCODvrCode(nullptr), -1);
  EXPECT_EQ(DCODvrMaxSize(DCOD_VR_CS), 16);
  EXPECT_EQ(DCODvrMaxSize(DCOD_VR_LT), 20480);
  // Callers must test for -1 before using the result as a length: OB, UR and the code 99 all give
  // it.
  EXPECT_EQ(DCODvrMaxSize(DCOD_VR_OB), -1);
  EXPECT_EQ(DCODvrMaxSize(DCOD_VR_UR), -1);
  EXPECT_EQ(DCODvrMaxSize(99), -1);
}

TEST(DCODdict, UidNamesAndTransferSyntaxes) {
  EXPECT_STREQ(DCODuidName("1.2.840.10008.1.2.1"), "Explicit VR Little Endian");
  EXPECT_STREQ(DCODuidName("1.2.840.10008.1.2"), "Implicit VR Little Endian");
  EXPECT_STREQ(DCODuidName("1.2.840.10008.5.1.4.1.1.2"), "CT Image Storage");
  EXPECT_STREQ(DCODuidName("1.2.999.7.51.1.5.2"), "Korvent Datalist private SOP class");
  EXPECT_STREQ(DCODuidName("1.2.3"), "<<UNKNOWN>>");
  EXPECT_STREQ(DCODuidName(nullptr), "<<UNKNOWN>>");

  // The flags are separate answers, not derived from one another. RLE sets rle but not lossless,
  // so code that looks for lossless data has to ask both; 1.2.840.10008.1.2.4.91 has an unknown
  // compression yet counts as encapsulated and lossy. A null UID is read as explicit little endian
  // without encapsulation.
  struct Ts { const char* uid; int comp, order, expl, encaps, lossless, rle, lossy; };
  const Ts cases[] = {
      {"1.2.840.10008.1.2", DCOD_COMPRESSION_NONE, BA_BYTE_ORDER_LITTLE, 0, 0, 0, 0, 0},
      {"1.2.840.10008.1.2.1", DCOD_COMPRESSION_NONE, BA_BYTE_ORDER_LITTLE, 1, 0, 0, 0, 0},
      {"1.2.840.10008.1.2.2", DCOD_COMPRESSION_NONE, BA_BYTE_ORDER_BIG, 1, 0, 0, 0, 0},
      {"1.2.840.10008.1.2.4.50", DCOD_COMPRESSION_JPEG, BA_BYTE_ORDER_LITTLE, 1, 1, 0, 0, 1},
      {"1.2.840.10008.1.2.4.70", DCOD_COMPRESSION_LOSSLESS, BA_BYTE_ORDER_LITTLE, 1, 1, 1, 0, 0},
      {"1.2.840.10008.1.2.4.80", DCOD_COMPRESSION_LOSSLESS, BA_BYTE_ORDER_LITTLE, 1, 1, 1, 0, 0},
      {"1.2.999.7.51.1.4.1", DCOD_COMPRESSION_PRIVATE_LOSSLESS, BA_BYTE_ORDER_LITTLE, 1, 1, 1, 0, 0},
      {"1.2.840.10008.1.2.5", DCOD_COMPRESSION_RLE, BA_BYTE_ORDER_LITTLE, 1, 1, 0, 1, 0},
      {"1.2.840.10008.1.2.4.91", DCOD_COMPRESSION_UNKNOWN, BA_BYTE_ORDER_LITTLE, 1, 1, 0, 0, 1},
      {nullptr, DCOD_COMPRESSION_UNKNOWN, BA_BYTE_ORDER_LITTLE, 1, 0, 0, 0, 0},
  };
  for (const Ts& t : cases) {
    SCOPED_TRACE(t.uid ? t.uid : "null");
    EXPECT_EQ(DCODtsCompression(t.uid), t.comp);
    EXPECT_EQ(DCODtsByteOrder(t.uid), t.order);
    EXPECT_EQ(DCODtsExplicitVR(t.uid), t.expl);
    EXPECT_EQ(DCODisEncapsulatedSyntax(t.uid), t.encaps);
    EXPECT_EQ(DCODtsIsLossless(t.uid), t.lossless);
    EXPECT_EQ(DCODtsIsRle(t.uid), t.rle);
    EXPECT_EQ(DCODtsIsLossy(t.uid), t.lossy);
  }
}

TEST(DCODdict, SopClassSetsAndModalities) {
  EXPECT_STREQ(DCODmodalityCode("1.2.840.10008.5.1.4.1.1.12.3"), "XA");
  EXPECT_STREQ(DCODmodalityCode("1.2.840.10008.5.1.4.1.1.128"), "PT");
  EXPECT_STREQ(DCODmodalityCode("1.2.840.10008.5.1.4.1.1.3.1"), "US");
  EXPECT_STREQ(DCODmodalityCode("1.2.840.10008.5.1.4.1.1.88.59"), "");
  // This UID merely extends the one for CT Image Storage with ".1" and must get no modality, so
  // matching by prefix would be wrong.
  EXPECT_STREQ(DCODmodalityCode("1.2.840.10008.5.1.4.1.1.2.1"), "");
  EXPECT_STREQ(DCODmodalityCode(nullptr), "");
  EXPECT_EQ(DCODisImageStorageClass("1.2.840.10008.5.1.4.1.1.2"), 1);
  // Image classes outside the 1.2.840.10008 root count as well.
  EXPECT_EQ(DCODisImageStorageClass("1.2.392.200036.9125.1.1.2"), 1);
  EXPECT_EQ(DCODisImageStorageClass("1.2.840.10008.5.1.4.1.1.88.59"), 0);
  EXPECT_EQ(DCODisImageStorageClass(nullptr), 0);
  EXPECT_EQ(DCODisCurveOrWaveformClass("1.2.840.10008.5.1.4.1.1.9.4.1"), 1);
  EXPECT_EQ(DCODisCurveOrWaveformClass("1.2.840.10008.5.1.4.1.1.2"), 0);
}

TEST(DCODdict, UserDictionaryReleasedAtLastReference) {
  // The parts are allocated one by one with calloc and strdup because the last release frees them;
  // a string literal as the name could not be freed.
  auto* d = static_cast<DCODuserDictionary*>(calloc(1, sizeof(DCODuserDictionary)));
  d->refCount = 2;
  d->rowCount = 1;
  d->rows = static_cast<DCODdictEntry**>(calloc(1, sizeof(DCODdictEntry*)));
  d->rows[0] = static_cast<DCODdictEntry*>(calloc(1, sizeof(DCODdictEntry)));
  d->rows[0]->tag = 0x00291010;
  d->rows[0]->vr = DCOD_VR_LO;
  d->rows[0]->name = strdup("Mine");
  // EXPECT_EQ on two char pointers compares addresses, so the entry found must carry the
  // dictionary's own string, not a copy. It must therefore not be used after the last release.
  EXPECT_EQ(DCODdictFind(0x00291010, 3, d)->name, d->rows[0]->name);
  // The return value is the number of references left, 2 to 1 and then 0; d is still valid after
  // this call but not after the next.
  EXPECT_EQ(DCODreleaseUserDictionary(d), 1);
  EXPECT_EQ(DCODreleaseUserDictionary(d), 0);  // frees; ASan checks the rest
  EXPECT_EQ(DCODreleaseUserDictionary(nullptr), 0);
}

}  // namespace
