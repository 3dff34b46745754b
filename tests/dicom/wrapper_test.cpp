/*
 * Exercises the C++ wrappers over the C tree library, plus the small rectangle helpers. A data
 * wrapper owns a dataset root and needs Create(), or a root passed to its constructor, before it
 * can be filled. Element and value wrappers are views of nodes inside such a tree, so the tests
 * use them while the data wrapper is alive. Setters return 1 on success and another status on
 * failure, and numeric getters answer 0 when there is nothing to read. The file test runs in a
 * fixed order: fill the tree, set and prepare the meta group, set the path, write, then read into
 * a second dataset.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "base/BAstream.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "dicom/DCODwrapper.h"

namespace {

const uint32_t kRows = DCM_Rows;
const uint32_t kSeq = DCM_ReferencedImageSequence;
const uint32_t kUid = DCM_ReferencedSOPInstanceUID;

// A dataset with a top-level Rows and a sequence of three items, each with
// a referenced SOP instance UID.
void buildSample(DCODdataWrapper &data) {
  // The ASSERT macros return from the function they stand in, which is why this helper returns
  // void. A failure here is recorded, but the calling test carries on.
  ASSERT_EQ(data.Create(), 1);
  ASSERT_EQ(data.PutInt(kRows, 512), 1);
  DCODelementWrapper seq(data.NewElement(kSeq));
  ASSERT_TRUE(seq.IsValid());
  for (int i = 0; i < 3; i++) {
    DCODelementWrapper item(seq.NewItem());
    ASSERT_TRUE(item.IsValid());
    ASSERT_EQ(item.PutText(kUid, ("1.2.3." + std::to_string(i)).c_str()), 1);
    ASSERT_NE(item.NewItemDelimiter(), nullptr);
  }
  ASSERT_NE(seq.NewSequenceDelimiter(), nullptr);
}

TEST(DCODwrapper, ContainerAccessAndItemWalk) {
  DCODdataWrapper data;
  EXPECT_FALSE(data.IsValid());
  buildSample(data);
  EXPECT_TRUE(data.IsValid());
  EXPECT_EQ(data.GetLong(kRows), 512);
  // Three elements in the tree carry this tag, yet the answer is 1: the search stops at the first
  // match and counts the values of that element, not the matches.
  EXPECT_EQ(data.GetCount(kUid), 1);  // deep: the first item's
  EXPECT_STREQ(data.GetText(kUid), "1.2.3.0");

  // Walking the items of the sequence, each starting after the previous one.
  DCODelementWrapper seq;
  seq.Attach(data.FindElement(nullptr, kSeq, 0));
  ASSERT_TRUE(seq.IsValid());
  std::string uids;
  int items = 0;
  // Passing the previous hit as the starting point moves the search on, and null ends the loop.
  // With deep 0 the search stays among the direct children of the sequence. The closing delimiter
  // has another tag, so it is not counted as a fourth item.
  for (DCelement *it = seq.FindElement(nullptr, DCM_Item, 0); it;
       it = seq.FindElement(it, DCM_Item, 0)) {
    DCODelementWrapper item(it);
    uids += item.GetText(kUid);
    uids += ";";
    items++;
  }
  EXPECT_EQ(items, 3);
  EXPECT_EQ(uids, "1.2.3.0;1.2.3.1;1.2.3.2;");

  // A failed search leaves an invalid wrapper.
  DCODelementWrapper missing;
  // The search is deep here, so the null result means that the tag is absent from the nested items
  // as well as from the top level.
  missing.Attach(data.FindElement(nullptr, DCM_PatientName, 1));
  EXPECT_FALSE(missing.IsValid());
  // Deep 0 on the root does not see into items.
  EXPECT_EQ(data.FindElement(nullptr, kUid, 0), nullptr);
  EXPECT_NE(data.FindElement(nullptr, kUid, 1), nullptr);
}

TEST(DCODwrapper, PuttersAndValues) {
  DCODdataWrapper data;
  ASSERT_EQ(data.Create(), 1);
  // No VR is passed; the new element gets US from its tag alone.
  DCelement *cols = data.NewElement(DCM_Columns);
  ASSERT_NE(cols, nullptr);
  EXPECT_EQ(DCODgetTag(cols), DCM_Columns);
  EXPECT_EQ(DCODgetVR(cols), DCOD_VR_US);

  // 65535 has the top bit of a 16-bit value set. Reading it back as 65535 and not as -1 shows that
  // the value is treated as unsigned.
  const uint16_t us[] = {1, 2, 65535};
  EXPECT_EQ(data.PutUSArray(DCM_RedPaletteColorLookupTableDescriptor, us, 3), 1);
  EXPECT_EQ(data.GetCount(DCM_RedPaletteColorLookupTableDescriptor), 3);
  EXPECT_EQ(data.GetLongAt(DCM_RedPaletteColorLookupTableDescriptor, 2), 65535);
  const uint32_t ul[] = {7, 8};
  EXPECT_EQ(data.PutULArray(DCM_TagAngleSecondAxis, ul, 2), 1);
  EXPECT_EQ(data.GetLongAt(DCM_TagAngleSecondAxis, 1), 8);
  EXPECT_EQ(data.PutDouble(DCM_WindowCenter, 40.5), 1);
  EXPECT_EQ(data.PutDouble(DCM_WindowCenter, 80), 1);  // putters append
  // The second put added a value instead of replacing the first, so index 1 holds 80 while the
  // getter without an index still answers 40.5.
  EXPECT_DOUBLE_EQ(data.GetDoubleAt(DCM_WindowCenter, 1), 80.0);
  EXPECT_DOUBLE_EQ(data.GetDouble(DCM_WindowCenter), 40.5);
  EXPECT_EQ(data.PutDate(DCM_StudyDate, "20050307"), 1);
  EXPECT_EQ(data.PutTime(DCM_StudyTime, "101530"), 1);
  EXPECT_STREQ(data.GetTextAt(DCM_StudyDate, 0), "20050307");
  // One date was put, so index 1 lies past the last value and gives null, not an empty string.
  EXPECT_EQ(data.GetTextAt(DCM_StudyDate, 1), nullptr);
  const unsigned char bytes[] = {1, 2, 3, 4};
  // Group 0009 is odd and therefore private. Binary data goes in as one block whose length is
  // counted in bytes.
  EXPECT_EQ(data.PutBinary(DCOD_TAG(0x0009, 0x1001), bytes, 4), 1);
  EXPECT_EQ(data.GetLength(DCOD_TAG(0x0009, 0x1001)), 4u);

  // Value wrapper over the first value of Columns.
  DCODelementWrapper colsW(cols);
  // Columns was created without a value, so there is no first value to step to until
  // DCODaddValue() below.
  EXPECT_EQ(colsW.NextValue(nullptr), nullptr);
  DCODvalueWrapper v(DCODaddValue(cols));
  ASSERT_TRUE(v.IsValid());
  // The number is kept in 32 bits even though the element is US. The integer getter reads those
  // bits as -1, while the double getter reads them unsigned, as 4294967295 (2^32 - 1).
  EXPECT_EQ(v.SetInt(-1), 1);
  EXPECT_EQ(v.GetLong(), -1);
  EXPECT_DOUBLE_EQ(v.GetDouble(), 4294967295.0);
  EXPECT_STREQ(v.GetString(), "-1");
  EXPECT_EQ(v.SetDouble(0.5), 1);
  EXPECT_STREQ(v.GetText(), "0.5");
  EXPECT_EQ(v.SetText("abc"), 1);
  EXPECT_STREQ(v.GetString(), "abc");
  EXPECT_EQ(v.SetDate("20050307"), 1);
  EXPECT_EQ(v.SetTime("1015"), 1);
  EXPECT_EQ(v.SetBinary(bytes, 4), 1);
  EXPECT_EQ(v.SetUS(us, 3), 1);  // the element now has three values
  EXPECT_EQ(DCODcountValues(cols), 3);
  // SetUS() put the first number into the wrapped value and added two more values after it, so
  // stepping on from v reaches the 2 of {1, 2, 65535}.
  DCvalue *second = colsW.NextValue(static_cast<DCvalue *>(v.GetNode()));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(DCODvalueWrapper(second).GetLong(), 2);
  EXPECT_EQ(v.SetUL(ul, 1), 1);
  EXPECT_EQ(v.GetLong(), 7);

  // Wrappers over nothing forward the library's answers for a missing node.
  DCODvalueWrapper none;
  EXPECT_FALSE(none.IsValid());
  // Setters report status 10 for a missing node, whereas getters have no status to give and answer
  // 0. A caller that needs to tell a real 0 from a missing node has to ask IsValid().
  EXPECT_EQ(none.SetInt(1), 10);
  EXPECT_EQ(none.GetLong(), 0);
  DCODelementWrapper noElement;
  EXPECT_EQ(noElement.GetLong(kRows), 0);
  EXPECT_EQ(noElement.PutInt(kRows, 1), 10);
}

TEST(DCODwrapper, DataOwnership) {
  DCODdataWrapper data;
  buildSample(data);
  DCdata *first = data.GetRoot();
  // Create again: the old dataset goes (the sanitizer sees any leak) and the
  // new one is empty.
  ASSERT_EQ(data.Create(), 1);
  EXPECT_NE(data.GetRoot(), nullptr);
  // Rows was 512 in the sample, so 0 shows that nothing was carried over into the new dataset.
  EXPECT_EQ(data.GetLong(kRows), 0);
  (void)first;
  data.Delete();
  EXPECT_FALSE(data.IsValid());
  data.Delete();  // twice is harmless

  // Constructed with a root: the wrapper takes it over.
  DCdata *root = nullptr;
  ASSERT_EQ(DCODnewData(&root), 1);
  {
    // The block limits the owner's lifetime. The root goes with the wrapper at the closing brace
    // and must not be used after it.
    DCODdataWrapper owner(root);
    EXPECT_EQ(owner.GetRoot(), root);
    EXPECT_EQ(owner.SetFilePath("/data/study/IM0001"), 1);
    EXPECT_STREQ(DCODgetFileName(root), "IM0001");
    // A dataset takes a path once. The second call is refused with status 11, which is why the
    // file test below makes a new dataset for each file it opens.
    EXPECT_EQ(owner.SetFilePath("/data/study/IM0002"), 11);
  }
}

TEST(DCODwrapper, SetMeta) {
  DCODdataWrapper data;
  ASSERT_EQ(data.Create(), 1);
  const char *ct = "1.2.840.10008.5.1.4.1.1.2";
  // A null argument leaves its element out: no instance UID is given here, and its count further
  // down is 0. The transfer syntax is explicit VR big endian, and setting it also switches the
  // byte order of the dataset.
  EXPECT_EQ(data.SetMeta(0, ct, nullptr, "1.2.840.10008.1.2.2", nullptr, nullptr, nullptr, nullptr,
                         nullptr),
            1);
  DCdata *root = data.GetRoot();
  EXPECT_EQ(DCODgetTopCount(root, DCM_FileMetaInformationVersion), 1);
  EXPECT_EQ(DCODgetLength(root, DCM_FileMetaInformationVersion), 2u);
  const char *ver = DCODgetTopText(root, DCM_FileMetaInformationVersion);
  ASSERT_NE(ver, nullptr);
  // The version is the two bytes 0 and 1. As the first byte is NUL, a string comparison would see
  // empty text, so the bytes are checked one by one.
  EXPECT_EQ(ver[0], 0);
  EXPECT_EQ(ver[1], 1);
  EXPECT_EQ(DCODgetTopCount(root, DCM_FileMetaInformationGroupLength), 1);
  // The element is present but still holds 0, because the length of the group is not known until
  // the file is written.
  EXPECT_EQ(DCODgetTopLong(root, DCM_FileMetaInformationGroupLength), 0);
  EXPECT_STREQ(DCODgetTopText(root, DCM_MediaStorageSOPClassUID), ct);
  EXPECT_STREQ(DCODgetTopText(root, DCM_TransferSyntaxUID), "1.2.840.10008.1.2.2");
  EXPECT_EQ(DCODgetTopCount(root, DCM_MediaStorageSOPInstanceUID), 0);
  EXPECT_EQ(DCODgetByteOrder(root), BA_BYTE_ORDER_BIG);
  // Meta writing switched on.
  void *flag = nullptr;
  EXPECT_EQ(DCODnavigate(root, DCOD_NAV_PREAMBLE, &flag, 0), 1);
  // The flag comes back as a small integer stored in the pointer itself. It is converted, not
  // dereferenced.
  EXPECT_EQ(reinterpret_cast<intptr_t>(flag), 1);

  // The private information elements are set too.
  EXPECT_EQ(
      data.SetMeta(0, nullptr, nullptr, nullptr, nullptr, nullptr, "STATION", "1.2.999.1", "abc"),
      1);
  EXPECT_STREQ(DCODgetTopText(root, DCM_SourceApplicationEntityTitle), "STATION");
  EXPECT_STREQ(DCODgetTopText(root, DCM_PrivateInformationCreatorUID), "1.2.999.1");
  EXPECT_STREQ(DCODgetTopText(root, DCM_PrivateInformation), "abc");

  DCODdataWrapper empty;
  // Without Create() there is no root to receive the elements, so the call has to fail.
  EXPECT_NE(empty.SetMeta(0, ct, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

// A temporary file name, removed at the end of the test.
struct TempPath {
  std::string path;
  TempPath() {
    // mkstemp() replaces the X characters in place, so the template must be a writable array. It
    // also creates the file, which reserves the name. The descriptor is closed at once because the
    // tests open the file by path.
    char buf[] = "/tmp/dcodwrapperXXXXXX";
    int fd = mkstemp(buf);
    if (fd >= 0) close(fd);
    path = buf;
  }
  // As a destructor this also runs when a failed ASSERT leaves the test early.
  ~TempPath() { unlink(path.c_str()); }
};

TEST(DCODwrapper, WriteReadAndDump) {
  TempPath tmp;
  const uint32_t kName = DCM_PatientName;
  {
    DCODdataWrapper out;
    buildSample(out);
    ASSERT_EQ(out.PutText(kName, "Yamada^Tarou"), 1);
    ASSERT_EQ(out.PutText(DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7"), 1);
    ASSERT_EQ(out.PutText(DCM_SOPInstanceUID, "1.2.3.4"), 1);
    ASSERT_EQ(out.SetMeta(0, "1.2.840.10008.5.1.4.1.1.7", "1.2.3.4", "1.2.840.10008.1.2.1", nullptr,
                          nullptr, nullptr, nullptr, nullptr),
              1);
    ASSERT_EQ(out.PrepareMeta(), 1);
    ASSERT_EQ(out.SetFilePath(tmp.path.c_str()), 1);
    ASSERT_EQ(out.WriteFile(), 1);
  }
  DCODdataWrapper in;
  ASSERT_EQ(in.Create(), 1);
  ASSERT_EQ(in.SetFilePath(tmp.path.c_str()), 1);
  ASSERT_EQ(in.ReadFile(), 1);
  EXPECT_EQ(in.ApplyMeta(), 1);
  EXPECT_STREQ(in.GetText(kName), "Yamada^Tarou");
  EXPECT_EQ(in.GetLong(kRows), 512);
  EXPECT_STREQ(in.GetText(DCM_TransferSyntaxUID), "1.2.840.10008.1.2.1");

  // The reader recorded where things are in the file.
  DCODelementWrapper name(in.FindElement(nullptr, kName, 0));
  ASSERT_TRUE(name.IsValid());
  EXPECT_GT(name.GetFileOffset(), 132);
  // In explicit VR, a PN header has 4 bytes of tag, 2 of VR and 2 of length, so the value starts 8
  // bytes after the element.
  EXPECT_EQ(in.GetValueOffset(kName), name.GetFileOffset() + 8);
  DCODelementWrapper seq(in.FindElement(nullptr, kSeq, 0));
  EXPECT_STREQ(seq.GetText(kUid), "1.2.3.0");  // deep search below the sequence

  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(in.Dump(f), 1);
  EXPECT_EQ(seq.DumpIndented(4, f), 1);
  // A stream that was written to must be repositioned before it can be read.
  rewind(f);
  std::string text;
  char line[512];
  while (fgets(line, sizeof line, f)) text += line;
  fclose(f);
  EXPECT_NE(text.find("Yamada^Tarou"), std::string::npos);
  // This UID belongs to the third item, so finding it shows that a dump goes down into nested
  // items.
  EXPECT_NE(text.find("1.2.3.2"), std::string::npos);

  // Rewriting an element in place, through its recorded offset.
  BAstream *s = BAstreamOpen(tmp.path.c_str(), "r+b");
  ASSERT_NE(s, nullptr);
  DCvalue *v = name.NextValue(nullptr);
  ASSERT_NE(v, nullptr);
  // Both names have 12 characters. The value fits the old space exactly, and no later element has
  // to move.
  ASSERT_EQ(DCODvalueWrapper(v).SetText("Suzuki^Hanak"), 1);  // same even length
  EXPECT_EQ(name.Rewrite(s), 1);
  s->close(s);
  DCODdataWrapper again;
  ASSERT_EQ(again.Create(), 1);
  ASSERT_EQ(again.SetFilePath(tmp.path.c_str()), 1);
  ASSERT_EQ(again.ReadFile(), 1);
  EXPECT_STREQ(again.GetText(kName), "Suzuki^Hanak");
  // Rows comes after the name in the file, so it would be lost or misread if the rewrite had
  // spilled over.
  EXPECT_EQ(again.GetLong(kRows), 512);

  DCODdataWrapper missing;
  ASSERT_EQ(missing.Create(), 1);
  ASSERT_EQ(missing.SetFilePath("/nonexistent/dir/file.dcm"), 1);
  EXPECT_EQ(missing.ReadFile(), 12);
}

TEST(DCODwrapper, Geometry) {
  // Combining keeps the overlap in x and the full span in y. In the first case x runs from max(0,
  // 5) to min(10, 15), giving 5 to 10, and y from min(0, 20) to max(10, 30), giving 0 to 30. An
  // empty result in either direction is a failure.
  struct Case {
    DCODrect a, b;
    bool ok;
    DCODrect out;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 20, 15, 30}, true, {5, 0, 10, 30}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},  // touching x ranges
      {{0, 0, 10, 10}, {20, 0, 30, 10}, false, {0, 0, 0, 0}},  // disjoint x ranges
      {{0, 5, 10, 5}, {0, 5, 10, 5}, false, {0, 0, 0, 0}},     // no height
      {{0, 0, 10, 10}, {2, 3, 8, 4}, true, {2, 0, 8, 10}},
  };
  for (const auto &c : cases) {
    // The rectangle starts out non-zero, so the failing cases also check that Combine() resets it
    // to zeros.
    DCODrect r(1, 1, 2, 2);
    EXPECT_EQ(r.Combine(c.a, c.b), c.ok);
    EXPECT_EQ(r.x0, c.out.x0);
    EXPECT_EQ(r.y0, c.out.y0);
    EXPECT_EQ(r.x1, c.out.x1);
    EXPECT_EQ(r.y1, c.out.y1);
  }
  DCODrect r(DCODpoint(3, 4), DCODsize(10, 20));
  EXPECT_EQ(r.x1, 13);
  EXPECT_EQ(r.y1, 24);
  EXPECT_EQ(r.Size().width, 10);
  EXPECT_EQ(r.Size().height, 20);
  EXPECT_EQ(r.Origin().x, 3);
  EXPECT_EQ(r.Origin().y, 4);
  r.Clear();
  EXPECT_EQ(r.x0 | r.y0 | r.x1 | r.y1, 0);
  EXPECT_EQ(DCODpoint().x, 0);
  EXPECT_EQ(DCODsize().height, 0);
  // Origins and sizes from files cannot overflow the corners.
  DCODrect big(DCODpoint(INT32_MAX - 1, 0), DCODsize(100, 1));
  EXPECT_EQ(big.x1, INT32_MAX);
}

}  // namespace
