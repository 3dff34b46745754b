#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dcod_fixture.h"
#include "base/BAnetFile.h"
#include "dicom/DCODtags.h"
#include "owned_by.h"

using namespace dcodtest;

namespace {

const char *kExplicitLE = "1.2.840.10008.1.2.1";
const char *kBigEndian = "1.2.840.10008.1.2.2";

// Values around the size the reader splits on the stack read whole: texts
// of one and of several values, and numbers.
TEST(DCODreader, ValuesAroundTheInPlaceSizeReadWhole) {
  constexpr uint16_t kPrivateGroup = 0x0009;
  for (size_t length : {size_t(254), size_t(255), size_t(256), size_t(257), size_t(1024)}) {
    std::string one(length, 'x');
    for (size_t i = 0; i < length; ++i) one[i] = char('a' + i % 26);
    std::string two = one.substr(0, length / 2 - 1) + "\\" + one.substr(0, length - length / 2);
    std::string numbers;
    for (size_t i = 0; i < length / 2; ++i) numbers += Bytes::le16(uint16_t(i * 3));
    Bytes b;
    b.meta(kExplicitLE);
    b.ex(8, 0x16, "UI", Bytes::pad0("1.2.840.10008.5.1.4.1.1.7"));
    // Private elements: no length is judged implausible for them.
    b.ex(kPrivateGroup, 0x1001, "LO", two);
    b.ex(kPrivateGroup, 0x1002, "US", numbers);
    b.ex(kPrivateGroup, 0x1003, "LT", one);
    Parsed p(b.b);
    ASSERT_EQ(p.status, 1) << length;
    EXPECT_STREQ(DCODgetTopText(p.d, DCOD_TAG(kPrivateGroup, 0x1003)), one.c_str()) << length;
    const std::vector<std::string> parts = texts(p.top(DCOD_TAG(kPrivateGroup, 0x1001)));
    ASSERT_EQ(parts.size(), 2u) << length;
    EXPECT_EQ(parts[0] + "\\" + parts[1], two) << length;
    DCelement *matrix = p.top(DCOD_TAG(kPrivateGroup, 0x1002));
    ASSERT_EQ(DCODcountValues(matrix), int32_t(length / 2)) << length;
    EXPECT_EQ(DCODgetElementLongAt(matrix, int32_t(length / 2) - 1), int32_t((length / 2 - 1) * 3))
        << length;
  }
}

TEST(DCODreader, Part10ExplicitLittleEndian) {
  Bytes b;
  b.meta(kExplicitLE);
  b.ex(8, 0x16, "UI", Bytes::pad0("1.2.840.10008.5.1.4.1.1.7"));
  b.ex(8, 0x60, "CS", "OT");
  b.ex(0x10, 0x10, "PN", "Doe^John");
  b.ex(0x18, 0x1310, "US", Bytes::le16(1) + Bytes::le16(2) + Bytes::le16(3) + Bytes::le16(65535));
  b.ex(0x20, 0x32, "DS", "1.5\\-2.25\\3 ");
  b.ex(0x28, 0x1052, "DS", "-1024 ");
  b.ex(0x28, 0x9, "AT", Bytes::le16(0x0018) + Bytes::le16(0x1063));
  double fd = 2.5;
  b.ex(0x18, 0x9087, "FD", std::string(reinterpret_cast<char *>(&fd), 8));
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  EXPECT_EQ(p.d->preambleKnown, 1);
  EXPECT_EQ(p.d->preamble, 1);
  EXPECT_EQ(p.d->explicitVR, 1);
  EXPECT_STREQ(DCODgetTopText(p.d, DCM_TransferSyntaxUID), kExplicitLE);
  EXPECT_STREQ(DCODgetTopText(p.d, DCM_PatientName), "Doe^John");
  EXPECT_EQ(texts(p.top(DCM_AcquisitionMatrix)),
            (std::vector<std::string>{"1", "2", "3", "65535"}));
  EXPECT_EQ(texts(p.top(DCM_ImagePositionPatient)),
            (std::vector<std::string>{"1.5", "-2.25", "3"}));
  EXPECT_EQ(DCODgetTopLong(p.d, DCM_RescaleIntercept), -1024);
  EXPECT_EQ(DCODgetTopLong(p.d, DCM_FrameIncrementPointer), DCM_FrameTime);
  EXPECT_EQ(DCODgetTopDoubleAt(p.d, DCM_DiffusionBValue, 0), 2.5);
  DCelement *pn = p.top(DCM_PatientName);
  EXPECT_EQ(pn->vr, DCOD_VR_PN);
  EXPECT_EQ(pn->hdr.length, 8u);
  // Value offsets point at the value's own bytes in the file.
  DCelement *ds = p.top(DCM_ImagePositionPatient);
  EXPECT_EQ(DCODvalueAt(ds, 1)->hdr.fileOffset, DCODvalueAt(ds, 0)->hdr.fileOffset + 4);
  EXPECT_EQ(p.file.bytes()[size_t(DCODvalueAt(ds, 1)->hdr.fileOffset)], '-');
}

TEST(DCODreader, BareImplicitDatasetAndImplicitMeta) {
  Bytes b;
  b.im(8, 0x60, "MR");
  b.im(0x10, 0x10, "Roe^Jane");
  b.im(0x28, 0x10, Bytes::le16(256));
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  EXPECT_EQ(p.d->preamble, 0);
  EXPECT_EQ(p.d->explicitVR, 0);
  EXPECT_STREQ(DCODgetTopText(p.d, DCM_TransferSyntaxUID), "1.2.840.10008.1.2");
  EXPECT_EQ(DCODgetTopLong(p.d, DCM_Rows), 256);
  EXPECT_EQ(p.top(DCM_Rows)->vr, DCOD_VR_US);

  // A meta group written in implicit VR: its VR bytes are no VR name.
  Bytes m;
  m.b.insert(m.b.end(), 128, 0);
  m.raw("DICM");
  m.im(2, 0x10, Bytes::pad0(kExplicitLE));
  m.ex(0x10, 0x20, "LO", "ID1 ");
  Parsed q(m.b);
  ASSERT_EQ(q.status, 1);
  EXPECT_STREQ(DCODgetTopText(q.d, DCM_TransferSyntaxUID), kExplicitLE);
  EXPECT_STREQ(DCODgetTopText(q.d, DCM_PatientID), "ID1");
}

// Without File Meta Information the first element says how the dataset is
// written: a VR name after its tag means explicit VR, a group that reads
// smaller with its bytes swapped means big endian.
TEST(DCODreader, BareExplicitDatasets) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big endian" : "little endian");
    Bytes b;
    b.big = big;
    b.ex(8, 0x60, "CS", "MR");
    b.ex(0x10, 0x10, "PN", "Roe^Jane");
    b.ex(0x28, 0x10, "US", std::string{char(big ? 1 : 0), char(big ? 0 : 1)});
    Parsed p(b.b);
    ASSERT_EQ(p.status, 1);
    EXPECT_EQ(p.d->preamble, 0);
    EXPECT_EQ(p.d->explicitVR, 1);
    EXPECT_EQ(p.d->byteOrder, big ? BA_BYTE_ORDER_BIG : BA_BYTE_ORDER_LITTLE);
    EXPECT_STREQ(DCODgetTopText(p.d, DCM_TransferSyntaxUID),
                 big ? "1.2.840.10008.1.2.2" : kExplicitLE);
    EXPECT_STREQ(DCODgetTopText(p.d, DCM_Modality), "MR");
    EXPECT_STREQ(DCODgetTopText(p.d, DCM_PatientName), "Roe^Jane");
    EXPECT_EQ(DCODgetTopLong(p.d, DCM_Rows), 256);
  }
}

// Elements after the top-level Pixel Data are read and written back; bytes
// there that are no element (zeros, garbage) end the dataset.
TEST(DCODreader, ElementsAfterPixelDataAreKept) {
  Bytes b;
  b.meta(kExplicitLE);
  b.ex(0x28, 0x10, "US", Bytes::le16(2)).ex(0x28, 0x11, "US", Bytes::le16(2));
  b.ex(0x28, 0x100, "US", Bytes::le16(8));
  b.ex(0x7FE0, 0x10, "OB", "abcd");
  b.ex(0x7FE1, 0x10, "LO", "after ");
  b.ex(0xFFFC, 0xFFFC, "OB", std::string("\0\1\2\3", 4));
  {
    Parsed p(b.b);
    ASSERT_EQ(p.status, 1);
    EXPECT_STREQ(DCODgetElementText(p.top(0x7FE10010)), "after");
    ASSERT_NE(p.top(DCM_DataSetTrailingPadding), nullptr);
    EXPECT_EQ(p.top(DCM_DataSetTrailingPadding)->hdr.length, 4u);
    TempFile out;
    DCODsetStream(p.d, nullptr);
    DCODsetPath(p.d, out.path.c_str());
    ASSERT_EQ(DCODwriteFile(p.d), 1);
    Parsed q(out.path);
    ASSERT_EQ(q.status, 1);
    EXPECT_STREQ(DCODgetElementText(q.top(0x7FE10010)), "after");
    DCelement *pad = q.top(DCM_DataSetTrailingPadding);
    ASSERT_NE(pad, nullptr);
    ASSERT_EQ(pad->hdr.length, 4u);
    EXPECT_EQ(memcmp(DCODnextValue(pad, nullptr)->data, "\0\1\2\3", 4), 0);
  }
  for (const std::string &tail : {std::string(64, '\0'), std::string("\1\2\3"), std::string("\x08\0XY", 4)}) {
    Bytes t = b;
    t.raw(tail);
    Parsed p(t.b);
    ASSERT_EQ(p.status, 1);
    EXPECT_NE(p.top(DCM_DataSetTrailingPadding), nullptr);
    DCelement *last = nullptr;
    for (DCelement *e = DCODfirstChild(p.d); e; e = DCODnextSibling(e)) last = e;
    EXPECT_EQ(last->tag, DCM_DataSetTrailingPadding);
  }
}

TEST(DCODreader, BigEndianDataset) {
  Bytes b;
  b.meta(kBigEndian);
  b.big = true;
  b.ex(0x28, 0x10, "US", std::string("\x01\x02", 2));
  b.ex(0x28, 0x30, "DS", "0.5\\0.5 ");
  b.ex(0x08, 0x1140, "SQ", "", 0xFFFFFFFF);
  b.item();
  b.ex(0x08, 0x1155, "UI", Bytes::pad0("1.2.3"));
  b.ex(0x18, 0x1310, "UL", std::string("\x00\x01\x00\x02", 4));
  b.itemEnd();
  b.seqEnd();
  b.ex(0x7FE0, 0x10, "OW", std::string("\x12\x34\x56\x78", 4));
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  EXPECT_EQ(p.d->byteOrder, BA_BYTE_ORDER_BIG);
  EXPECT_EQ(DCODgetTopLong(p.d, DCM_Rows), 0x0102);
  EXPECT_STREQ(DCODgetText(p.d, DCM_ReferencedSOPInstanceUID), "1.2.3");
  EXPECT_EQ(DCODgetLong(p.d, DCM_AcquisitionMatrix), 0x00010002);
  // (0028,0010) .. 0102 and a 2x... native pixel data: the frame is a reference.
  DCelement *px = p.top(DCM_PixelData);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(DCODvalueAt(px, 0)->hdr.kind, DCOD_KIND_PROCESSED);
}

TEST(DCODreader, MalformedInputGivesStatuses) {
  struct Case {
    const char *what;
    std::vector<unsigned char> data;
    int32_t status;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, DCOD_INVALID});
  cases.push_back({"three bytes", {8, 0, 0x16}, DCOD_INVALID});
  {
    Bytes b;
    b.meta(kExplicitLE).ex(0x10, 0x10, "PN", "ab").ex(0x10, 0x20, "z1", "abcd");
    cases.push_back({"bad VR", b.b, DCOD_BADVR});
  }
  {
    // A VR name no standard has: the dictionary's VR, the short length
    // form when the long one would not fit (as pydicom reads it).
    Bytes b;
    b.meta(kExplicitLE).ex(0x10, 0x10, "ZZ", "abcd");
    cases.push_back({"unknown VR name", b.b, DCOD_OK});
  }
  {
    // The meta names explicit VR, the dataset is implicit (and the other
    // way round): the first element decides, as other readers do.
    Bytes e, i;
    e.meta(kExplicitLE).im(0x10, 0x10, "abcd");
    cases.push_back({"implicit under an explicit meta", e.b, DCOD_OK});
    i.meta("1.2.840.10008.1.2").ex(0x10, 0x10, "PN", "abcd");
    cases.push_back({"explicit under an implicit meta", i.b, DCOD_OK});
  }
  {
    Bytes b;
    b.meta(kExplicitLE).ex(0x10, 0x10, "PN", "abcd", 200);
    cases.push_back({"length beyond file", b.b, DCOD_INVALID});
  }
  {
    Bytes b;
    b.meta(kExplicitLE).ex(0x10, 0x10, "PN", "abcd");
    b.b.erase(b.b.end() - 2, b.b.end());
    cases.push_back({"truncated value", b.b, DCOD_INVALID});
  }
  {
    // An element longer than its defined-length item.
    Bytes b;
    b.meta(kExplicitLE).ex(8, 0x1140, "SQ", "", 0xFFFFFFFF).item(10);
    b.ex(8, 0x1150, "UI", "1.2.3.4.5.6.7.8.9.", 18);
    b.seqEnd();
    cases.push_back({"element beyond its item", b.b, DCOD_INVALID});
  }
  {
    Bytes b;
    b.meta(kExplicitLE).ex(8, 0x1140, "SQ", "", 0xFFFFFFFF).item();
    b.ex(8, 0x1150, "UI", "1.2.3.");
    cases.push_back({"file ends inside an item", b.b, DCOD_READERR});
  }
  {
    Bytes b;
    b.meta(kExplicitLE).ex(8, 0x1140, "SQ", "", 0xFFFFFFFF);
    b.ex(8, 0x1150, "UI", "1.2.3.");
    cases.push_back({"no item in a sequence", b.b, DCOD_BADVR});
  }
  {
    Bytes b;
    b.meta(kExplicitLE).ex(0x10, 0x10, "OB", "", 0xFFFFFFFF);
    b.ex(0x10, 0x20, "LO", "abcd");
    cases.push_back({"undefined-length OB without fragments", b.b, DCOD_NOFRAME});
  }
  {
    Bytes b;
    b.meta(kExplicitLE).ex(0x10, 0x10, "LT", "", 0xFFFF);
    cases.push_back({"short length beyond file", b.b, DCOD_INVALID});
  }
  {
    // Only frames may claim more than the file: Pixel Data as UN may not.
    Bytes b;
    b.meta(kExplicitLE).ex(0x7FE0, 0x10, "UN", "abcd", 0xF0000000);
    cases.push_back({"pixel data as UN beyond file", b.b, DCOD_INVALID});
  }
  {
    // Nesting bomb: sequences of undefined length inside each other.
    Bytes b;
    b.meta(kExplicitLE);
    for (int i = 0; i < 5000; ++i) b.ex(8, 0x1140, "SQ", "", 0xFFFFFFFF).item();
    cases.push_back({"nesting bomb", b.b, DCOD_INVALID});
  }
  {
    Bytes b;
    b.meta(kExplicitLE);
    for (int i = 0; i < 5000; ++i) b.item();
    cases.push_back({"item nesting bomb", b.b, DCOD_INVALID});
  }
  for (const Case &c : cases) {
    Parsed p(c.data);
    EXPECT_EQ(p.status, c.status) << c.what;
  }
}

// An implausibly long text is kept cut to the plausible size (twice the
// VR's size times the VM, or the size and 8): shown cut, never dropped.
TEST(DCODreader, ImplausibleLengthsAreCut) {
  Bytes b;
  b.meta(kExplicitLE);
  b.b.push_back(0);  // keep the explicit CS below in 16 bits: use implicit instead
  b.b.pop_back();
  std::string big(40000, 'A');
  b.ex(8, 0x60, "LT", big);     // LT has room for it: read as is
  b.ex(8, 0x64, "CS", big);     // CS with 40000 bytes is implausible: cut to 2 * 16 + 8
  b.ex(0x10, 0x20, "LO", big);  // exempt: Patient ID
  b.ex(0x10, 0x30, "DA", "20200101");
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  DCelement *cs = p.top(DCM_ConversionType);
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->hdr.length, 40u);
  EXPECT_EQ(DCODcountValues(cs), 1);
  EXPECT_EQ(DCODgetTopText(p.d, DCM_ConversionType), std::string(40, 'A'));
  EXPECT_EQ(DCODgetTopText(p.d, DCM_PatientID), big);
  EXPECT_EQ(DCODgetTopText(p.d, DCM_Modality), big);
  EXPECT_STREQ(DCODgetTopText(p.d, DCM_PatientBirthDate), "20200101");
  EXPECT_EQ(DCODvalueAt(p.top(DCM_PatientBirthDate), 0)->type, DCOD_VT_DATE);
}

TEST(DCODreader, SequencesItemsAndPixelDataEnd) {
  Bytes b;
  b.meta(kExplicitLE);
  b.ex(8, 0x1110, "SQ", "", 0);  // empty
  b.ex(8, 0x1111, "SQ", "", 0xFFFFFFFF).item().ex(8, 0x1150, "UI", "1.2.").itemEnd().seqEnd();
  // Defined-length sequence with a defined-length item.
  Bytes inner;
  inner.ex(8, 0x1155, "UI", "1.23");
  Bytes seq;
  seq.item(uint32_t(inner.b.size()));
  seq.b.insert(seq.b.end(), inner.b.begin(), inner.b.end());
  b.ex(8, 0x1140, "SQ", std::string(seq.b.begin(), seq.b.end()));
  // Pixel Data inside an item is an element like any other.
  b.ex(0x88, 0x200, "SQ", "", 0xFFFFFFFF).item();
  b.ex(0x28, 0x10, "US", Bytes::le16(1)).ex(0x28, 0x11, "US", Bytes::le16(2));
  b.ex(0x7FE0, 0x10, "OB", "ab").itemEnd().seqEnd();
  b.ex(0x7FE0, 0x10, "OB", "cd");
  b.ex(0x7FE1, 0x10, "LO", "after ");
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  EXPECT_EQ(p.top(DCM_ReferencedStudySequence)->children.count, 0);
  EXPECT_EQ(p.top(DCM_ReferencedStudySequence)->hdr.length, 0u);
  EXPECT_EQ(childTags(p.top(DCM_ReferencedPerformedProcedureStepSequence)),
            (std::vector<uint32_t>{DCM_Item, DCM_SequenceDelimitationItem}));
  DCelement *item = DCODfirstChild(p.top(DCM_ReferencedPerformedProcedureStepSequence));
  EXPECT_EQ(childTags(item),
            (std::vector<uint32_t>{DCM_ReferencedSOPClassUID, DCM_ItemDelimitationItem}));
  DCelement *defined = p.top(DCM_ReferencedImageSequence);
  EXPECT_EQ(childTags(defined), (std::vector<uint32_t>{DCM_Item, DCM_SequenceDelimitationItem}));
  EXPECT_EQ(childTags(DCODfirstChild(defined)),
            (std::vector<uint32_t>{DCM_ReferencedSOPInstanceUID, DCM_ItemDelimitationItem}));
  EXPECT_STREQ(DCODgetText(p.d, DCM_ReferencedSOPInstanceUID), "1.23");
  DCelement *icon = DCODfindElement(p.top(DCM_IconImageSequence), nullptr, DCM_PixelData, 1);
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(DCODgetElementText(icon), "ab");
  EXPECT_NE(p.top(DCM_PixelData), nullptr);
  // What follows the top-level Pixel Data is read too.
  EXPECT_STREQ(DCODgetElementText(p.top(0x7FE10010)), "after");
  EXPECT_EQ(p.d->sequenceDepth, 0);
}

TEST(DCODreader, TextSplittingByVR) {
  Bytes b;
  b.meta(kExplicitLE);
  b.ex(8, 0x60, "CS", "X ");
  b.ex(0x10, 0x10, "PN", "A\\B ");
  b.ex(0x10, 0x4000, "LT", "A\\B ");
  b.ex(0x40, 0xA160, "UT", "A\\B ");
  b.ex(8, 0x119, "UC", "one\\two ");
  b.ex(8, 0x120, "UR", "http://x/a\\b ");
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  EXPECT_EQ(texts(p.top(DCM_Modality)), (std::vector<std::string>{"X"}));
  EXPECT_EQ(texts(p.top(DCM_PatientName)), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(texts(p.top(DCM_PatientComments)), (std::vector<std::string>{"A\\B"}));
  EXPECT_EQ(texts(p.top(DCM_TextValue)), (std::vector<std::string>{"A\\B "}));
  EXPECT_EQ(texts(p.top(DCM_LongCodeValue)), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(texts(p.top(DCM_URNCodeValue)), (std::vector<std::string>{"http://x/a\\b"}));
}

TEST(DCODreader, NewerBinaryVRs) {
  Bytes b;
  b.meta(kExplicitLE);
  int64_t sv = -5;
  uint64_t uv = 18446744073709551615ull;
  b.ex(0x0066, 0x0040, "OL", std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8));
  b.ex(0x0066, 0x0041, "OV", std::string(reinterpret_cast<char *>(&uv), 8));
  b.ex(0x0072, 0x0082, "SV", std::string(reinterpret_cast<char *>(&sv), 8));
  b.ex(0x0072, 0x0083, "UV", std::string(reinterpret_cast<char *>(&uv), 8));
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  EXPECT_EQ(p.top(DCM_LongPrimitivePointIndexList)->vr, DCOD_VR_OL);
  EXPECT_EQ(DCODgetElementLength(p.top(DCM_LongPrimitivePointIndexList)), 8u);
  EXPECT_EQ(texts(p.top(DCM_SelectorSVValue)), (std::vector<std::string>{"-5"}));
  EXPECT_EQ(texts(p.top(DCM_SelectorUVValue)), (std::vector<std::string>{"18446744073709551615"}));
}

TEST(DCODreader, ExplicitUNOfUndefinedLengthIsImplicit) {
  Bytes b;
  b.meta(kExplicitLE);
  b.ex(0x0009, 0x0010, "LO", "PRIVATE ");
  b.ex(0x0009, 0x1010, "UN", "", 0xFFFFFFFF);
  b.item();
  b.im(0x0010, 0x0010, "Doe^J ");
  b.im(0x0028, 0x0010, Bytes::le16(42));
  b.itemEnd();
  b.seqEnd();
  b.ex(0x0010, 0x0020, "LO", "ID2 ");
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  DCelement *un = p.top(0x00091010);
  ASSERT_NE(un, nullptr);
  EXPECT_EQ(un->vr, DCOD_VR_SQ);
  EXPECT_STREQ(DCODgetText(un, DCM_PatientName), "Doe^J");
  EXPECT_EQ(DCODgetLong(un, DCM_Rows), 42);
  EXPECT_EQ(p.d->explicitVR, 1);
  EXPECT_STREQ(DCODgetTopText(p.d, DCM_PatientID), "ID2");
}

TEST(DCODreader, ElementHookAndReadFile) {
  Bytes b;
  b.meta(kExplicitLE);
  b.ex(0x10, 0x10, "PN", "Doe^John");
  b.ex(0x10, 0x20, "LO", "ID");
  TempFile f(b.b);
  DCdata *d = nullptr;
  DCODnewData(&d);
  OwnedBy<DCdata, DCODdeleteData> hooked(d);
  ASSERT_EQ(DCODsetPath(d, f.path.c_str()), 1);
  int seen = 0;
  DCODsetElementHook(
      d, DCM_PatientName,
      [](DCdata *, DCelement *e, void *u) -> int32_t {
        ++*static_cast<int *>(u);
        return strcmp(DCODgetElementText(e), "Doe^John") == 0 ? 77 : 1;
      },
      &seen);
  EXPECT_EQ(DCODreadFile(d), 77);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(d->stream, nullptr);
  EXPECT_EQ(DCODfindElement(d, nullptr, DCM_PatientID, 0), nullptr);
  hooked.reset();

  DCODnewData(&d);
  DCODsetPath(d, "/nonexistent/dir/file.dcm");
  EXPECT_EQ(DCODreadFile(d), DCOD_NOOPEN);
  DCODdeleteData(&d);
  DCODnewData(&d);
  EXPECT_EQ(DCODreadFile(d), DCOD_BADARG);
  EXPECT_EQ(DCODreadStream(d), DCOD_NOSTREAM);
  DCODdeleteData(&d);
  EXPECT_EQ(DCODreadStream(nullptr), DCOD_BADARG);

  // Attaching the stream a root already holds keeps it open.
  BAstream *s = BAstreamOpen(f.path.c_str(), "rb");
  DCODnewData(&d);
  DCODsetStream(d, s);
  s->close(s);
  DCODsetStream(d, d->stream);
  EXPECT_EQ(DCODreadStream(d), 1);
  DCODdeleteData(&d);
}

TEST(DCODreader, PreambleVersion) {
  Bytes b;
  b.meta(kExplicitLE);
  const char *tagText = "1.2.999.7.51.1.3.2.1.1.7";
  memcpy(b.b.data(), tagText, strlen(tagText));
  b.ex(0x10, 0x10, "PN", "X ");
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  EXPECT_EQ(p.d->preambleVersion, 7);
  void *v = nullptr;
  DCODnavigate(p.d, DCOD_NAV_PREAMBLE_VERSION, &v, 0);
  EXPECT_EQ(intptr_t(v), 7);
}

}  // namespace

namespace {

// A sequence or item that claims more bytes than the file holds is read up
// to the end of the file when the elements inside are whole, and the root
// says so; a value cut by the end of the file is still refused.
TEST(DCODreader, ContainerLongerThanTheFileReadsToTheEnd) {
  struct Case {
    const char *what;
    int64_t sequenceLength, itemLength;  // -1: exact
    size_t cut;                           // bytes taken off the end
    int32_t status;
    int32_t cutShort;
  } cases[] = {
      {"exact lengths", -1, -1, 0, DCOD_OK, 0},
      {"last item too long", -1, 200, 0, DCOD_OK, 1},
      {"sequence and item too long", 300, 200, 0, DCOD_OK, 1},
      {"value cut by the end", 300, 200, 2, DCOD_INVALID, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes item;
    item.ex(8, 0x1150, "UI", Bytes::pad0("1.2.3")).ex(8, 0x1155, "UI", Bytes::pad0("1.2.3.4"));
    Bytes b;
    b.meta(kExplicitLE).ex(8, 0x60, "CS", "MR");
    const uint32_t itemBytes = uint32_t(item.b.size());
    b.ex(8, 0x1140, "SQ", "", c.sequenceLength < 0 ? itemBytes + 8 : c.sequenceLength);
    b.item(c.itemLength < 0 ? itemBytes : uint32_t(c.itemLength));
    b.b.insert(b.b.end(), item.b.begin(), item.b.end());
    b.b.resize(b.b.size() - c.cut);
    Parsed p(b.b);
    EXPECT_EQ(p.status, c.status);
    if (p.status != DCOD_OK) continue;
    EXPECT_EQ(p.d->cutShort, c.cutShort);
    DCelement *sq = p.top(DCM_ReferencedImageSequence);
    ASSERT_NE(sq, nullptr);
    DCelement *first = DCODfirstChild(sq);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(DCODgetTopText(first, DCM_ReferencedSOPInstanceUID), "1.2.3.4");
  }
}

// Every prefix of a file with meta, sequences and pixel data, and random
// bytes with and without a "DICM" marker: statuses, no crash, no leak.
TEST(DCODreader, TruncationsAndGarbage) {
  Bytes b;
  b.meta(kExplicitLE);
  b.ex(8, 0x60, "CS", "MR");
  b.ex(8, 0x1140, "SQ", "", 0xFFFFFFFF).item().ex(8, 0x1150, "UI", "1.2.").itemEnd().seqEnd();
  b.ex(0x28, 0x8, "IS", "2 ");
  b.ex(0x28, 0x10, "US", Bytes::le16(2)).ex(0x28, 0x11, "US", Bytes::le16(2));
  b.ex(0x28, 0x100, "US", Bytes::le16(8));
  b.ex(0x7FE0, 0x10, "OB", "abcdefgh");
  int ok = 0;
  for (size_t n = 0; n <= b.b.size(); ++n) {
    std::vector<unsigned char> cut(b.b.begin(), b.b.begin() + long(n));
    Parsed p(cut);
    if (p.status == 1)
      ++ok;
    else
      EXPECT_TRUE(p.status == DCOD_INVALID || p.status == DCOD_READERR || p.status == DCOD_BADVR)
          << n << " " << p.status;
  }
  EXPECT_GE(ok, 1);  // at least the whole file

  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 200; ++round) {
    std::vector<unsigned char> data(size_t(next() % 600));
    for (auto &c : data) c = uint8_t(next() >> 24);
    if (round % 2 && data.size() > 140) memcpy(&data[128], "DICM", 4);
    Parsed p(data);
    EXPECT_NE(p.status, 0);
  }
}

}  // namespace

// A file's size is asked of the file, not found by seeking to its end, so
// that what the buffer holds is kept: for a plain file and a medium's file.
// A medium's file whose open took its status has the size it had then (the
// file grown or cut since its open); any other file the size it has now.
TEST(DCODreader, StreamSizeKeepsTheBuffer) {
  std::vector<unsigned char> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
  constexpr off_t kGrown = 350, kCut = 200;
  enum Kind { kPlain, kMedium, kMediumStated };
  struct Case {
    const char *what;
    Kind kind;
    off_t sizeAfterOpen;
    int64_t size;
  } const cases[] = {
      {"plain file grown", kPlain, kGrown, kGrown},
      {"plain file cut", kPlain, kCut, kCut},
      {"medium file grown", kMedium, kGrown, kGrown},
      {"medium file, status taken at open, grown", kMediumStated, kGrown, int64_t(data.size())},
      {"medium file, status taken at open, cut", kMediumStated, kCut, int64_t(data.size())},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f(data);
    ASSERT_FALSE(f.path.empty());
    BAstream *inner = nullptr;
    if (c.kind == kPlain) {
      inner = BAstreamFromFile(fopen(f.path.c_str(), "rb"));
    } else {
      const int fd = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat opened;
      ASSERT_EQ(fstat(fd, &opened), 0);
      NETFILE *net = c.kind == kMediumStated ? netfdopenStated(fd, &opened) : netfdopen(fd);
      ASSERT_NE(net, nullptr);
      inner = BAstreamFromNetFile(net);
    }
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(truncate(f.path.c_str(), c.sizeAfterOpen), 0);
    BAstream *s = BAstreamNewBuffered(inner, 128);
    inner->close(inner);  // the buffered stream holds its own reference
    ASSERT_NE(s, nullptr);
    unsigned char head[10];
    ASSERT_EQ(s->read(head, 1, sizeof head, s), sizeof head);
    const auto *b = reinterpret_cast<const BAbufferedStream *>(s);
    const uint32_t filled = b->fill;
    EXPECT_EQ(DCODstreamSize(s), c.size);
    EXPECT_EQ(b->fill, filled);
    EXPECT_EQ(s->tell(s), int64_t(sizeof head));
    unsigned char next = 0;
    ASSERT_EQ(s->read(&next, 1, 1, s), 1u);
    EXPECT_EQ(next, data[sizeof head]);
    s->close(s);
  }
}
