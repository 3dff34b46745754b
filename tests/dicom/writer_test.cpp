/*
 * Tests the file writer by building datasets in memory, or parsing bytes laid out by hand, writing
 * them to temporary files, and then checking the raw bytes or a second parse. A dataset gets its
 * SOP UIDs and transfer syntax first, then DCODprepareMeta() fills group 0002 from them, and then
 * it is written. The writer notes each element's file offset in the tree it writes, so a test can
 * look up where an element landed only after the write. Later tests cover pixel data that must be
 * copied whole, group lengths, and how existing files, links and devices at the target path are
 * treated.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "dcod_fixture.h"
#include "dicom/DCODtags.h"
#include "owned_by.h"

using namespace dcodtest;

namespace {

using dcodtest::Root;

// Copies n bytes from position at. There is no range check, so the caller must make sure that at +
// n stays within the buffer.
std::vector<unsigned char> slice(const std::vector<unsigned char>& b, size_t at, size_t n) {
  return std::vector<unsigned char>(b.begin() + long(at), b.begin() + long(at + n));
}

// Fills a small image that mixes text, dates, numbers, a sequence and pixel data. Several elements
// are put out of tag order, which leaves the sorting to the writer. The item and the sequence get
// no delimiters here, so the tree in memory has none.
void buildImage(DCdata* d, const char* ts) {
  DCODset(d, DCOD_SET_TRANSFER_SYNTAX, ts, 0);
  DCODputText(d, DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
  DCODputText(d, DCM_SOPInstanceUID, "1.2.3.4.5");
  DCODputText(d, DCM_Modality, "OT");
  DCODputText(d, DCM_PatientName, "Doe^John");
  DCODputText(d, DCM_PatientID, "ABC");
  DCODputDateText(d, DCM_PatientBirthDate, "19700101");
  DCODputText(d, DCM_SeriesDate, "20200101");  // DA, not yet sorted
  DCelement* seq = DCODnewElement(d, DCM_ReferencedImageSequence);
  DCelement* item = DCODnewItem(seq);
  DCODputText(item, DCM_ReferencedSOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
  DCODputText(item, DCM_ReferencedSOPInstanceUID, "1.2.3");
  DCODputInt(d, DCM_Rows, 2);
  DCODputInt(d, DCM_Columns, 2);
  DCODputInt(d, DCM_BitsAllocated, 16);
  DCODputInt(d, DCM_PixelRepresentation, 1);
  DCODputInt(d, DCM_RescaleIntercept, -5);
  DCODputDouble(d, DCM_DiffusionBValue, 1.25);
  DCODputDouble(d, DCM_SpacingBetweenSlices, 3.5);  // DS from a double
  // Two rows of two 16-bit pixels need exactly these 8 bytes. Their values all differ, so a byte
  // swap shows.
  const unsigned char px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  DCODputBinary(d, DCM_PixelData, px, 8);
  // This comes last because it copies the SOP class and instance UIDs from the dataset into group
  // 0002, so they must already be there.
  DCODprepareMeta(d);
}

// Element-by-element comparison of two trees (tags, VRs, value texts).
void expectSameTree(void* a, void* b, const std::string& where = "") {
  DCelement* x = DCODfirstChild(a);
  DCelement* y = DCODfirstChild(b);
  // Delimiters may be present in a parsed tree and absent from one built in memory, so they are
  // passed over on both sides and do not count as a difference.
  auto skip = [](DCelement* e) {
    while (e && (e->tag == DCM_ItemDelimitationItem || e->tag == DCM_SequenceDelimitationItem)) e = DCODnextSibling(e);
    return e;
  };
  for (x = skip(x), y = skip(y); x && y; x = skip(DCODnextSibling(x)), y = skip(DCODnextSibling(y))) {
    ASSERT_EQ(x->tag, y->tag) << where;
    EXPECT_EQ(x->vr, y->vr) << where << std::hex << x->tag;
    // Pixel data is left out because it stays in the byte order of the file, and group lengths
    // because the writer works them out. Both are checked separately by the tests.
    if (x->tag != DCM_PixelData && (x->tag & 0xFFFF) != 0) {
      EXPECT_EQ(texts(x), texts(y)) << where << std::hex << x->tag;
    }
    expectSameTree(x, y, where + "/" + std::to_string(x->tag));
  }
  // The loop ends with the shorter list, so anything left on either side is an element the other
  // tree lacks.
  EXPECT_EQ(x, nullptr) << where;
  EXPECT_EQ(y, nullptr) << where;
}

TEST(DCODwriter, RoundTripExplicitImplicitBig) {
  // These are explicit VR little endian, implicit VR little endian and explicit VR big endian, in
  // that order.
  for (const char* ts : {"1.2.840.10008.1.2.1", "1.2.840.10008.1.2", "1.2.840.10008.1.2.2"}) {
    SCOPED_TRACE(ts);
    Root r;
    buildImage(r.d, ts);
    TempFile f;
    ASSERT_EQ(writeTo(r.d, f), 1);
    Parsed p(f.path);
    ASSERT_EQ(p.status, 1);
    // The writer sorted the tree; group 0002 has its length.
    expectSameTree(r.d, p.d);
    auto bytes = f.bytes();
    // The 132 bytes are the 128-byte preamble and the four letters DICM. It is an ASSERT because
    // the next check reads up to that position.
    ASSERT_GT(bytes.size(), 132u);
    EXPECT_EQ(std::string(bytes.begin() + 128, bytes.begin() + 132), "DICM");
    // The meta group has its length; the retired lengths of other groups
    // are not added.
    DCelement* first = DCODfirstChild(p.d);
    while (first && (first->tag >> 16) == 2) first = DCODnextSibling(first);
    ASSERT_NE(first, nullptr);
    // The length counts the bytes that follow its own element. That element starts at 132 and
    // takes 12 bytes, 8 of header and 4 of value, so both are taken off the offset of the first
    // element outside group 0002.
    EXPECT_EQ(DCODgetTopLong(p.d, DCM_FileMetaInformationGroupLength), int32_t(DCODgetFileOffset(first) - 132 - 12));
    for (DCelement* e = DCODfirstChild(p.d); e; e = DCODnextSibling(e))
      EXPECT_TRUE((e->tag & 0xFFFF) != 0 || e->tag == DCM_FileMetaInformationGroupLength) << std::hex << e->tag;
    EXPECT_STREQ(DCODgetTopText(p.d, DCM_ImplementationClassUID), DCOD_IMPLEMENTATION_UID);
    EXPECT_STREQ(DCODgetTopText(p.d, DCM_ImplementationVersionName), DCOD_IMPLEMENTATION_NAME);
    DCelement* px = p.top(DCM_PixelData);
    uint32_t size = 0;
    Malloced<void> frame(DCODfetchFrame(DCODvalueAt(px, 0), &size));
    void* buf = frame.get();
    ASSERT_NE(buf, nullptr);
    ASSERT_EQ(size, 8u);
    // Little-endian dataset bytes as given; a big-endian file holds them swapped
    // and the frame delivers file order, flagged with its byte order.
    const bool big = strcmp(ts, "1.2.840.10008.1.2.2") == 0;
    // The first 16-bit pixel was given as the bytes 1, 2. In the big-endian file they stand as 2,
    // 1, so the first byte of the frame is 2.
    EXPECT_EQ(static_cast<unsigned char*>(buf)[0], big ? 2 : 1);
    EXPECT_EQ(DCODvalueAt(px, 0)->byteOrder, big ? BA_BYTE_ORDER_BIG : BA_BYTE_ORDER_LITTLE);
    EXPECT_EQ(DCODgetTopLong(p.d, DCM_RescaleIntercept), -5);
  }
}

TEST(DCODwriter, ValueEncodings) {
  Root r;
  DCODset(r.d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.1", 0);
  DCODputText(r.d, DCM_SOPClassUID, "1.2.3");
  DCODputText(r.d, DCM_SOPInstanceUID, "1.2.4");
  DCODprepareMeta(r.d);
  DCODputText(r.d, DCM_PatientID, "ABC");                 // LO: space pad
  DCODputText(r.d, DCM_FrameOfReferenceUID, "1.2");                 // UI: NUL pad
  DCODputText(r.d, DCM_DateTime, "20200101");            // DT, two values
  DCODputText(r.d, DCM_DateTime, "20210101");
  const unsigned char of[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  DCODputBinary(r.d, DCM_FirstOrderPhaseCorrectionAngle, of, 8);
  DCelement* sq = DCODnewElement(r.d, DCM_ReferencedImageSequence);
  DCODnewItem(sq);  // empty item: written with length 0
  TempFile f;
  ASSERT_EQ(writeTo(r.d, f), 1);
  auto b = f.bytes();
  // Looks up the offset in the tree that was just written. It is valid only after the write and
  // only for top-level tags that exist, since the search result is used unchecked.
  auto at = [&](uint32_t tag) { return size_t(DCODgetFileOffset(DCODfindElement(r.d, nullptr, tag, 0))); };
  // The 12 bytes are the tag (4), the VR (2), the length (2) and the value (4). The length is 4,
  // not 3, as it includes the pad.
  EXPECT_EQ(slice(b, at(DCM_PatientID), 12),
            (std::vector<unsigned char>{0x10, 0, 0x20, 0, 'L', 'O', 4, 0, 'A', 'B', 'C', ' '}));
  // Skipping 6 bytes passes the tag and the VR, so the slice starts at the length field.
  EXPECT_EQ(slice(b, at(DCM_FrameOfReferenceUID) + 6, 6), (std::vector<unsigned char>{4, 0, '1', '.', '2', 0}));
  // Two dates of 8 characters and the backslash between them make 17, and one pad byte makes the
  // stored length 18. The slice takes the 2 length bytes and the 17 characters, and stops before
  // the pad.
  EXPECT_EQ(slice(b, at(DCM_DateTime) + 6, 19), (std::vector<unsigned char>{18, 0, '2', '0', '2', '0', '0', '1', '0',
                                                                           '1', '\\', '2', '0', '2', '1', '0', '1',
                                                                           '0', '1'}));
  // OF uses the long header: after the VR come two zero bytes and a 32-bit length. The slice skips
  // only the 4 tag bytes.
  EXPECT_EQ(slice(b, at(DCM_FirstOrderPhaseCorrectionAngle) + 4, 16),
            (std::vector<unsigned char>{'O', 'F', 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  Parsed p(f.path);
  ASSERT_EQ(p.status, 1);
  EXPECT_EQ(childTags(DCODfirstChild(p.top(DCM_ReferencedImageSequence))), (std::vector<uint32_t>{}));
}

TEST(DCODwriter, BigEndianKeepsMetaLittle) {
  Root r;
  buildImage(r.d, "1.2.840.10008.1.2.2");
  TempFile f;
  ASSERT_EQ(writeTo(r.d, f), 1);
  auto b = f.bytes();
  size_t meta = size_t(DCODgetFileOffset(DCODfindElement(r.d, nullptr, DCM_TransferSyntaxUID, 0)));
  // The tag (0002,0010) has its low byte first although the dataset is big endian, because the
  // meta group is little endian in every file.
  EXPECT_EQ(slice(b, meta, 4), (std::vector<unsigned char>{2, 0, 0x10, 0}));
  size_t rows = size_t(DCODgetFileOffset(DCODfindElement(r.d, nullptr, DCM_Rows, 0)));
  // Here the tag, the length 2 and the value 2 all have the high byte first; only the two VR
  // letters are unaffected by byte order.
  EXPECT_EQ(slice(b, rows, 10), (std::vector<unsigned char>{0, 0x28, 0, 0x10, 'U', 'S', 0, 2, 0, 2}));
  DCelement* item = DCODfirstChild(DCODfindElement(r.d, nullptr, DCM_ReferencedImageSequence, 0));
  // The item holds elements, so it is written with the undefined length FFFFFFFF and closed by a
  // delimiter. An empty item gets length 0 instead.
  EXPECT_EQ(slice(b, size_t(DCODgetFileOffset(item)), 8), (std::vector<unsigned char>{0xFF, 0xFE, 0xE0, 0x00, 0xFF,
                                                                                      0xFF, 0xFF, 0xFF}));
}

TEST(DCODwriter, PrepareMetaAndMandatoryElements) {
  Root r;
  DCODputText(r.d, DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.2");
  DCODputText(r.d, DCM_SOPInstanceUID, "9.8.7");
  DCODputText(r.d, DCM_TransferSyntaxUID, "1.2.840.10008.1.2.1");
  ASSERT_EQ(DCODprepareMeta(r.d), 1);
  EXPECT_STREQ(DCODgetTopText(r.d, DCM_MediaStorageSOPClassUID), "1.2.840.10008.5.1.4.1.1.2");
  EXPECT_STREQ(DCODgetTopText(r.d, DCM_MediaStorageSOPInstanceUID), "9.8.7");
  EXPECT_STREQ(DCODgetTopText(r.d, DCM_ImplementationClassUID), DCOD_IMPLEMENTATION_UID);
  EXPECT_STREQ(DCODgetTopText(r.d, DCM_ImplementationVersionName), DCOD_IMPLEMENTATION_NAME);
  DCelement* ver = DCODfindElement(r.d, nullptr, DCM_FileMetaInformationVersion, 0);
  ASSERT_NE(ver, nullptr);
  EXPECT_EQ(DCODvalueAt(ver, 0)->data[0], 0);
  EXPECT_EQ(DCODvalueAt(ver, 0)->data[1], 1);
  // A changed SOP instance is taken again on the next preparation.
  DCODresetElement(r.d, DCM_SOPInstanceUID);
  DCODputText(r.d, DCM_SOPInstanceUID, "9.8.8");
  DCODprepareMeta(r.d);
  EXPECT_STREQ(DCODgetTopText(r.d, DCM_MediaStorageSOPInstanceUID), "9.8.8");

  Root m;
  DCODputText(m.d, DCM_MediaStorageSOPClassUID, "1.2.3");
  DCODputText(m.d, DCM_PatientName, "X");
  TempFile f;
  // A dataset that has begun a meta group but lacks the transfer syntax is refused. This differs
  // from one with no group 0002 at all, which is written without a meta group.
  EXPECT_EQ(writeTo(m.d, f), DCOD_NOTFOUND);
  DCODprepareMeta(m.d);  // no transfer syntax to take
  EXPECT_EQ(writeTo(m.d, f), DCOD_NOTFOUND);
  EXPECT_EQ(DCODprepareMeta(nullptr), DCOD_BADARG);
}

TEST(DCODwriter, FileWithoutMetaIsWrittenWithout) {
  // Both values have an even length and the tags are in ascending order, so the writer has nothing
  // to pad or sort and the output can be compared byte for byte.
  Bytes b;
  b.im(8, 0x60, "CT");
  b.im(0x10, 0x10, "A^B ");
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  TempFile f;
  ASSERT_EQ(writeTo(p.d, f), 1);
  auto out = f.bytes();
  EXPECT_EQ(out, b.b);  // no preamble, no group 0002, the same implicit bytes
}

TEST(DCODwriter, RefusesUnwritableAndKeepsExistingFile) {
  Bytes original;
  original.raw("precious");
  // The target exists before the first attempt and is shared by all the cases, so any of them that
  // touched it would be noticed.
  TempFile f(original.b);
  struct Case {
    const char* what;
    void (*build)(DCdata*);
    int32_t status;
  };
  // The text case has 70000 characters, more than the 65535 a 16-bit length can express. The other
  // two change the VR by hand after creating the element, to reach states in which the writer
  // cannot tell how to encode it.
  const Case cases[] = {
      {"text too long for 16-bit length",
       [](DCdata* d) { DCODputText(d, DCM_PatientID, std::string(70000, 'x').c_str()); }, DCOD_UNWRITABLE},
      {"unresolved VR",
       [](DCdata* d) {
         DCelement* e = DCODnewElement(d, DCM_SmallestImagePixelValue);
         e->vr = DCOD_VR_USSS;
       },
       DCOD_UNWRITABLE},
      {"bad item tag",
       [](DCdata* d) {
         DCelement* sq = DCODnewElement(d, DCM_ReferencedImageSequence);
         // The tag lies in the item group FFFE but is neither an item nor one of the two
         // delimiters.
         DCelement* e = DCODnewElement(sq, 0xFFFEE00E);
         e->vr = DCOD_VR_FLAG;
       },
       DCOD_BADVR},
  };
  for (const Case& c : cases) {
    Root r;
    DCODputText(r.d, DCM_Modality, "OT");
    c.build(r.d);
    EXPECT_EQ(writeTo(r.d, f), c.status) << c.what;
    // The check follows each failed write, so a target that was truncated or partly overwritten is
    // tied to the case that did it.
    EXPECT_EQ(f.bytes(), original.b) << c.what;
  }
  // No leftover temporary files beside the target.
  std::string dir = f.path.substr(0, f.path.rfind('/'));
  std::string base = f.path.substr(f.path.rfind('/') + 1);
  std::string cmd = "ls " + dir + " | grep -c '^" + base + "\\.' > /dev/null";
  // grep exits with a non-zero status when no line matches. The pattern asks for the target's name
  // followed by a dot, so the target itself does not match and non-zero means that no such
  // neighbour exists.
  EXPECT_NE(system(cmd.c_str()), 0);

  Root r;
  DCODputText(r.d, DCM_Modality, "OT");
  DCODsetPath(r.d, "/nonexistent/dir/x.dcm");
  EXPECT_EQ(DCODwriteFile(r.d), DCOD_NOOPEN);
  EXPECT_EQ(DCODwriteStream(nullptr), DCOD_BADARG);
}

TEST(DCODwriter, ReadSequencesGetUndefinedLengths) {
  Bytes inner;
  inner.ex(8, 0x1155, "UI", "1.23");
  Bytes seq;
  // The item is given its real length: 8 bytes of header and the 4 characters of "1.23" make 12.
  // The sequence around it is 20 bytes long, also stated outright, so neither needs a delimiter in
  // the input.
  seq.item(uint32_t(inner.b.size()));
  seq.b.insert(seq.b.end(), inner.b.begin(), inner.b.end());
  Bytes b;
  b.meta("1.2.840.10008.1.2.1");
  b.ex(8, 0x1140, "SQ", std::string(seq.b.begin(), seq.b.end()));
  Parsed p(b.b);
  ASSERT_EQ(p.status, 1);
  TempFile f;
  ASSERT_EQ(writeTo(p.d, f), 1);
  auto out = f.bytes();
  size_t at = size_t(DCODgetFileOffset(p.top(DCM_ReferencedImageSequence)));
  // SQ has the long header, so its 32-bit length stands 8 bytes in, after the tag, the VR and two
  // reserved bytes.
  EXPECT_EQ(slice(out, at + 8, 4), (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}));
  // Item, UI element, item delimiter, sequence delimiter.
  EXPECT_EQ(slice(out, out.size() - 8, 8), (std::vector<unsigned char>{0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0}));
  Parsed q(f.path);
  ASSERT_EQ(q.status, 1);
  // This getter searches below the top level, which it has to here because the UID sits inside the
  // item.
  EXPECT_STREQ(DCODgetText(q.d, DCM_ReferencedSOPInstanceUID), "1.23");
}

TEST(DCODwriter, AnonymiseInPlace) {
  Bytes b;
  b.meta("1.2.840.10008.1.2.1");
  b.ex(0x10, 0x10, "PN", "Doe^Jane");
  b.ex(0x10, 0x20, "LO", "ID77");
  b.ex(0x10, 0x1001, "PN", "Ab\\Cde^F");
  b.ex(0x10, 0x1040, "LO", "Main St ");
  b.ex(0x10, 0x2154, "SH", "555 ");
  TempFile f(b.b);
  ASSERT_EQ(DCODanonymizeFile(f.path.c_str()), 1);
  auto out = f.bytes();
  // Masking works in place, so the file must keep its exact size and the positions of all other
  // elements stay valid.
  ASSERT_EQ(out.size(), b.b.size());
  std::string s(out.begin(), out.end());
  EXPECT_NE(s.find("PN\x08\x00***^****"), std::string::npos);
  // The patient ID is not among the masked elements and comes through as it was.
  EXPECT_NE(s.find("ID77"), std::string::npos);
  // The caret and the backslash separate name parts and values, so they are kept: "Ab\Cde^F"
  // becomes "**\***^*".
  EXPECT_NE(s.find("**\\***^*"), std::string::npos);
  // The space inside "Main St " is masked like a letter, giving seven stars, while the one at the
  // end is padding and stays.
  EXPECT_NE(s.find("******* "), std::string::npos);  // trailing pad untouched
  EXPECT_NE(s.find("*** "), std::string::npos);
  EXPECT_EQ(s.find("Doe"), std::string::npos);
  EXPECT_EQ(DCODanonymizeFile(nullptr), DCOD_BADLIST);
  EXPECT_EQ(DCODanonymizeFile("/nonexistent/x.dcm"), DCOD_NOOPEN);
  TempFile empty;
  // The empty file can be opened but holds no dataset, so its status differs from that of the
  // missing path above.
  EXPECT_EQ(DCODanonymizeFile(empty.path.c_str()), DCOD_INVALID);
}

}  // namespace

namespace {

TEST(DCODwriter, NewerVRsRoundTrip) {
  for (const char* ts : {"1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2", "1.2.840.10008.1.2"}) {
    SCOPED_TRACE(ts);
    Root r;
    DCODset(r.d, DCOD_SET_TRANSFER_SYNTAX, ts, 0);
    DCODputText(r.d, DCM_SOPClassUID, "1.2.3");
    DCODputText(r.d, DCM_SOPInstanceUID, "1.2.4");
    DCODprepareMeta(r.d);
    DCODputText(r.d, DCM_LongCodeValue, "long code");                 // UC
    // The backslash does not separate values in UR, so the text stays whole, whereas in DT above
    // it stands between two values.
    DCODputText(r.d, DCM_URNCodeValue, "urn:a\\b");                  // UR: one value
    DCODputText(r.d, DCM_SelectorSVValue, "-5");                        // SV
    // 1e300 is far beyond 64 bits and becomes the largest signed value, 9223372036854775807. As
    // puts append, it is the second value after -5.
    DCODputDouble(r.d, DCM_SelectorSVValue, 1e300);                     // clamped
    // This is 2^64 - 1, which a signed 64-bit type or a double could not hold exactly.
    DCODputText(r.d, DCM_SelectorUVValue, "18446744073709551615");      // UV
    const unsigned char ol[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DCODputBinary(r.d, DCM_LongPrimitivePointIndexList, ol, 8);                     // OL
    TempFile f;
    ASSERT_EQ(writeTo(r.d, f), 1);
    Parsed p(f.path);
    ASSERT_EQ(p.status, 1);
    EXPECT_EQ(texts(p.top(DCM_LongCodeValue)), (std::vector<std::string>{"long code"}));
    EXPECT_EQ(texts(p.top(DCM_URNCodeValue)), (std::vector<std::string>{"urn:a\\b"}));
    EXPECT_EQ(texts(p.top(DCM_SelectorSVValue)), (std::vector<std::string>{"-5", "9223372036854775807"}));
    EXPECT_EQ(texts(p.top(DCM_SelectorUVValue)), (std::vector<std::string>{"18446744073709551615"}));
    DCelement* e = p.top(DCM_LongPrimitivePointIndexList);
    ASSERT_EQ(DCODgetElementLength(e), 8u);
    // These bytes come back in the order they were given in each of the three syntaxes. Pixel data
    // behaves differently, as it is delivered in file order.
    EXPECT_EQ(memcmp(DCODvalueAt(e, 0)->data, ol, 8), 0);
  }
}

// The value bytes of the top-level Pixel Data of a written file.
std::vector<unsigned char> pixelValue(const TempFile& f) {
  Parsed p(f.path);
  DCelement* px = p.top(DCM_PixelData);
  if (p.status != 1 || !px || !DCODvalueAt(px, 0)) return {};
  auto bytes = f.bytes();
  const size_t at = size_t(DCODvalueAt(px, 0)->dataOffset);
  if (at + px->hdr.length > bytes.size()) return {};
  return slice(bytes, at, px->hdr.length);
}

// Native Pixel Data longer than its frames (padding, a frame count that
// undercounts, an odd extra byte) is written whole, in either syntax.
TEST(DCODwriter, PixelDataIsNeverCut) {
  const char* const explicitLittle = "1.2.840.10008.1.2.1";
  // The images are 2 by 2 pixels, so a frame takes 4 bytes at 8 bits, 8 at 16 bits and 16 at 32
  // bits. The 12 bytes at 16 bits are one frame and 4 bytes of padding, the 12 at 8 bits are three
  // frames, and the 20 at 32 bits are one frame and 4 more.
  struct Row {
    const char* what;
    const char* ts;
    int bits;
    const char* frames;  // Number of Frames, or null
    size_t length;       // of the Pixel Data value
  } rows[] = {
      {"padding after the frame", explicitLittle, 16, nullptr, 12},
      {"frames the count misses", explicitLittle, 8, "1A", 12},
      {"an odd extra byte", "1.2.840.10008.1.2", 8, nullptr, 5},
      {"big endian with padding", "1.2.840.10008.1.2.2", 16, nullptr, 12},
      // 32-bit samples reverse their four bytes, frame by frame and in the
      // padding, never as two 16-bit words.
      {"big endian 32-bit frames", "1.2.840.10008.1.2.2", 32, "2", 32},
      {"big endian 32-bit with padding", "1.2.840.10008.1.2.2", 32, nullptr, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const bool big = strcmp(row.ts, "1.2.840.10008.1.2.2") == 0;
    const bool implicit = strcmp(row.ts, "1.2.840.10008.1.2") == 0;
    std::string px;
    // The bytes run 1, 8, 15 and so on. Even the longest row ends at 218, so no value repeats and
    // a lost, moved or swapped byte is visible.
    for (size_t i = 0; i < row.length; ++i) px.push_back(char(i * 7 + 1));
    Bytes b;
    b.meta(row.ts);
    // Set only after the meta group has been added, since that group stays little endian.
    b.big = big;
    auto put = [&](uint16_t g, uint16_t e, const char* vr, const std::string& v) {
      if (implicit) b.im(g, e, v);
      else b.ex(g, e, vr, v);
    };
    if (row.frames) put(0x0028, 0x0008, "IS", Bytes::pad0(row.frames));
    std::string two(2, '\0');
    // Stores 2 as a 16-bit number by hand: the low byte comes first in little endian and second in
    // big endian.
    two[big ? 1 : 0] = 2;
    put(0x0028, 0x0010, "US", two);
    put(0x0028, 0x0011, "US", two);
    std::string bits(2, '\0');
    bits[big ? 1 : 0] = char(row.bits);
    put(0x0028, 0x0100, "US", bits);
    put(0x7FE0, 0x0010, row.bits > 8 ? "OW" : "OB", px);
    std::vector<unsigned char> original(px.begin(), px.end());
    // The row with 5 bytes is therefore expected as 6, the last one zero.
    if (original.size() & 1) original.push_back(0);  // written even
    for (const char* target : {row.ts, explicitLittle}) {
      SCOPED_TRACE(target);
      // The input is parsed afresh for each target because changing the transfer syntax alters the
      // dataset.
      Parsed in(b.b);
      ASSERT_EQ(in.status, 1);
      const bool same = strcmp(target, row.ts) == 0;
      if (!same) {
        ASSERT_EQ(DCODset(in.d, DCOD_SET_TRANSFER_SYNTAX, target, 0), 1);
      }
      // The new syntax must be set before this call, which prepares the pixel data for it. The
      // second argument is 1 when the frames are kept as they are and 0 when they go to another
      // syntax.
      ASSERT_EQ(DCODpreparePixelData(in.d, same ? 1 : 0, 0), 1);
      TempFile out;
      ASSERT_EQ(writeTo(in.d, out), 1);
      std::vector<unsigned char> expected = original;
      const size_t width = size_t(row.bits / 8);
      // Going from big to little endian reverses the bytes within each sample: 1, 8 becomes 8, 1
      // at 16 bits, and 1, 8, 15, 22 becomes 22, 15, 8, 1 at 32 bits. When the syntax stays the
      // same, the bytes are expected unchanged.
      if (big && !same)
        for (size_t i = 0; i + width <= expected.size(); i += width)
          std::reverse(expected.begin() + long(i), expected.begin() + long(i + width));
      EXPECT_EQ(pixelValue(out), expected);
    }
  }
}

// A meta group read without its length gets one computed by the writer;
// groups other than 0002 keep the lengths they had and get none added.
TEST(DCODwriter, GroupLengthsOnlyWhereDue) {
  Bytes b;
  b.meta("1.2.840.10008.1.2.1", "1.2.840.10008.5.1.4.1.1.7", false);
  b.ex(0x0008, 0x0000, "UL", std::string(4, '\0'));  // a wrong retired length, kept and corrected
  b.ex(0x0008, 0x0060, "CS", "OT");
  b.ex(0x0010, 0x0020, "LO", "ABCD");
  Parsed in(b.b);
  ASSERT_EQ(in.status, 1);
  // Confirms that the input really lacks the length, so the one found after writing can only come
  // from the writer.
  ASSERT_EQ(in.top(DCM_FileMetaInformationGroupLength), nullptr);
  TempFile out;
  ASSERT_EQ(writeTo(in.d, out), 1);
  Parsed p(out.path);
  ASSERT_EQ(p.status, 1);
  DCelement* g8 = p.top(0x00080000);
  ASSERT_NE(g8, nullptr);
  // Group 0008 directly follows the meta group, so its first element marks where group 0002 ends.
  EXPECT_EQ(DCODgetTopLong(p.d, DCM_FileMetaInformationGroupLength), int32_t(DCODgetFileOffset(g8) - 132 - 12));
  EXPECT_EQ(DCODgetTopLong(p.d, 0x00080000), 10);  // (0008,0060): 8 bytes of header, 2 of value
  EXPECT_EQ(p.top(0x00100000), nullptr);
  EXPECT_EQ(texts(p.top(DCM_PatientID)), std::vector<std::string>{"ABCD"});
}

// Native YBR_FULL_422 holds two samples a pixel; compressed frames of the
// same label decode to three.
TEST(DCODwriter, NativeYbr422AtItsTrueSize) {
  Bytes b;
  b.meta("1.2.840.10008.1.2.1");
  b.ex(0x0028, 0x0002, "US", Bytes::le16(3));
  b.ex(0x0028, 0x0004, "CS", "YBR_FULL_422");
  b.ex(0x0028, 0x0010, "US", Bytes::le16(2));
  b.ex(0x0028, 0x0011, "US", Bytes::le16(4));
  b.ex(0x0028, 0x0100, "US", Bytes::le16(8));
  std::string px;
  for (int i = 0; i < 16; ++i) px.push_back(char(100 + i));  // Y Y Cb Cr, two pixels at a time
  b.ex(0x7FE0, 0x0010, "OB", px);
  Parsed in(b.b);
  ASSERT_EQ(in.status, 1);
  // Four columns by two rows are 8 pixels, and at two samples of one byte each they take 16 bytes.
  EXPECT_EQ(DCODframeSize(in.d), 16);
  ASSERT_EQ(DCODpreparePixelData(in.d, 1, 0), 1);
  TempFile out;
  ASSERT_EQ(writeTo(in.d, out), 1);
  EXPECT_EQ(pixelValue(out), std::vector<unsigned char>(px.begin(), px.end()));
  ASSERT_EQ(DCODset(in.d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.4.50", 0), 1);
  // Nothing is converted here. The size follows from the syntax now set, a compressed one, and 8
  // pixels with three samples each give 24.
  EXPECT_EQ(DCODframeSize(in.d), 24);
}

// A rewrite replaces the file a link points to, with the mode the old file
// had; a new file gets the umask's mode; what is not a regular file is
// refused and left alone.
TEST(DCODwriter, RewriteKeepsTheFilesNature) {
  char dirName[] = "/tmp/dcodnatureXXXXXX";
  ASSERT_NE(mkdtemp(dirName), nullptr);
  const std::string dir = dirName;
  // Builds a new dataset for every call, as a dataset accepts its path only once, and hands back
  // the writer's status.
  auto write = [](const std::string& path) {
    Root r;
    buildImage(r.d, "1.2.840.10008.1.2.1");
    DCODsetPath(r.d, path.c_str());
    return DCODwriteFile(r.d);
  };
  // lstat() reports on a link itself and does not follow it. On failure the mode is 0, which
  // passes none of the type checks below.
  auto mode = [](const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0u;
  };
  // stat() follows links, and the -1 for a missing file fails the checks for more than 132 bytes.
  auto size = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
  };
  // An existing file keeps its mode.
  const std::string kept = dir + "/kept.dcm";
  FILE* f = fopen(kept.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // chmod() is not subject to the umask, so the mode is 0640 whatever the environment. The file is
  // empty until the writer replaces it.
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  ASSERT_EQ(write(kept), 1);
  EXPECT_EQ(mode(kept) & 07777, 0640u);
  // A new file has 0666 less the umask, not 0600.
  const mode_t saved = umask(022);
  const std::string fresh = dir + "/fresh.dcm";
  EXPECT_EQ(write(fresh), 1);
  umask(saved);
  EXPECT_EQ(mode(fresh) & 07777, 0644u);
  // A link stays a link; the file it names is replaced, a dangling one
  // creates its file.
  const std::string link = dir + "/link.dcm", dangling = dir + "/dangling.dcm";
  // Both link targets are relative names and resolve from the folder that holds the link, not from
  // the working directory.
  ASSERT_EQ(symlink("kept.dcm", link.c_str()), 0);
  ASSERT_EQ(symlink("made.dcm", dangling.c_str()), 0);
  // The file already has content from the earlier write. Emptying it makes the size check prove
  // that the write through the link reached it.
  ASSERT_EQ(truncate(kept.c_str(), 0), 0);
  EXPECT_EQ(write(link), 1);
  EXPECT_TRUE(S_ISLNK(mode(link)));
  EXPECT_GT(size(kept), 132);
  EXPECT_EQ(write(dangling), 1);
  EXPECT_TRUE(S_ISLNK(mode(dangling)));
  EXPECT_GT(size(dir + "/made.dcm"), 132);
  // Devices, pipes and folders are not written to, directly or by a link.
  const std::string fifo = dir + "/fifo", toNull = dir + "/null.dcm";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", toNull.c_str()), 0);
  // Opening a pipe for writing blocks while nobody reads from it, so the writer has to recognise
  // the kind of target before it opens it. A test that hangs here points to that check.
  for (const std::string& refused : {fifo, toNull, dir}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(write(refused), 12);
  }
  EXPECT_TRUE(S_ISFIFO(mode(fifo)));
  EXPECT_TRUE(S_ISCHR(mode("/dev/null")));
  EXPECT_TRUE(S_ISLNK(mode(toNull)));
  for (const char* name : {"kept.dcm", "fresh.dcm", "link.dcm", "dangling.dcm", "made.dcm", "fifo", "null.dcm"})
    unlink((dir + "/" + name).c_str());
  // rmdir() succeeds only on an empty folder, so it also detects files the test did not create
  // itself.
  EXPECT_EQ(rmdir(dir.c_str()), 0) << "no temporary file left behind";
}

// Compressed frames copied as they were keep the basic offset table they
// were read with, full or empty.
TEST(DCODwriter, CopiedFramesKeepTheirOffsetTable) {
  for (bool withTable : {true, false}) {
    SCOPED_TRACE(withTable ? "table" : "empty table");
    Bytes b;
    b.meta("1.2.840.10008.1.2.4.50");
    b.ex(0x0028, 0x0008, "IS", "2 ");
    b.ex(0x0028, 0x0010, "US", Bytes::le16(2));
    b.ex(0x0028, 0x0011, "US", Bytes::le16(2));
    b.ex(0x0028, 0x0100, "US", Bytes::le16(8));
    // Writes the header of encapsulated pixel data by hand: tag, VR, two reserved bytes and the
    // undefined length, 12 bytes in all. The value proper starts after it.
    b.tag(0x7FE0, 0x0010).raw("OB").u16(0, false).u32(0xFFFFFFFFu, false);
    const size_t value = b.b.size();
    if (withTable) {
      // The offsets count from the first byte after the table. The first frame is at 0 and the
      // second at 16, behind an 8-byte item header and 8 bytes of data.
      b.item(8).u32(0, false).u32(16, false);
    } else {
      b.item(0);
    }
    // Each fragment has the JPEG start and end markers around filler bytes. It could not be
    // decoded, which does not matter because the frames are only copied.
    b.item(8).raw("\xFF\xD8\x01\x02\x03\x04\xFF\xD9");
    b.item(8).raw("\xFF\xD8\x05\x06\x07\x08\xFF\xD9");
    b.seqEnd();
    Parsed in(b.b);
    ASSERT_EQ(in.status, 1);
    ASSERT_EQ(DCODpreparePixelData(in.d, 1, 0), 1);
    TempFile out;
    ASSERT_EQ(writeTo(in.d, out), 1);
    Parsed p(out.path);
    ASSERT_EQ(p.status, 1);
    auto written = out.bytes();
    // Skips the same 12 header bytes in the written file, so both slices begin at the offset table
    // item.
    const size_t at = size_t(DCODgetFileOffset(p.top(DCM_PixelData))) + 12;
    // Without this guard the subtraction below could wrap round to a huge length.
    ASSERT_LE(at, written.size());
    // The comparison runs to the end of both buffers and so takes in the table, both fragments and
    // the closing delimiter.
    EXPECT_EQ(slice(written, at, written.size() - at), slice(b.b, value, b.b.size() - value));
  }
}

}  // namespace
