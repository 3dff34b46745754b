/*
 * Checks the in-memory dataset tree from the bottom up: the linked list underneath, elements and
 * their values, lookup, sorting and walking, the text dump, and the accessors that work by tag.
 * Apart from the list test, the tests build a dataset under a Root and reach it as r.d, with no
 * file read. State builds up inside a test, so an assertion often depends on the puts, resets and
 * deletes before it. Puts add a value to an element that already exists, which is why several
 * steps reset or delete an element first.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "dicom/DCODaccess.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "owned_by.h"
#include "dicom/dcod_fixture.h"

namespace {

using dcodtest::Root;

using dcodtest::childTags;

// List calls answer 0 for success and a small positive code for each refusal (1 null list, 2 wrong
// magic, 3 not a node of the list), whereas the tree calls further down answer 1 for success.
TEST(DCODtree, ListLibrary) {
  DCODlist list;
  EXPECT_EQ(DCODlistInit(nullptr), 1);
  ASSERT_EQ(DCODlistInit(&list), 0);
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  ASSERT_EQ(DCODlistAppend(&list, &a, 32), 0);
  ASSERT_EQ(DCODlistAppend(&list, &b, 32), 0);
  ASSERT_EQ(DCODlistAppend(&list, &c, 32), 0);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(static_cast<DCODlistNode*>(a)->magic, DCOD_NODE_MAGIC);
  // Taking out the middle node is the case where both neighbours need relinking: the ends stay a
  // and c, and a->next has to skip straight to c.
  EXPECT_EQ(DCODlistRemove(&list, b), 0);
  void* first = nullptr;
  void* last = nullptr;
  DCODlistFirst(&list, &first);
  DCODlistLast(&list, &last);
  EXPECT_EQ(first, a);
  EXPECT_EQ(last, c);
  EXPECT_EQ(static_cast<DCODlistNode*>(a)->next, c);
  EXPECT_EQ(DCODlistRemove(&list, &list), 3);
  // Draining stops at a callback that does not answer the go-on value.
  int calls = 0;
  // Nodes a and c are left. The first call answers 0, equal to the go-on value passed last; the
  // second answers 5, which becomes the result of the drain. The count of 0 afterwards shows that
  // the node whose callback answered 5 has left the list too.
  auto cb = [](void* arg, void*) -> int32_t { return ++*static_cast<int*>(arg) == 1 ? 0 : 5; };
  EXPECT_EQ(DCODlistDrain(&list, &calls, cb, 0), 5);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(list.count, 0);
  // Spoiling the magic comes last, because the list refuses use from here on; it is already empty,
  // so no node is stranded.
  list.magic = 1;
  EXPECT_EQ(DCODlistAppend(&list, &a, 32), 2);
}

// A new element takes its VR from its tag, and for some tags also from fields of the root as they
// stand when the element is created.
TEST(DCODtree, NewDatasetDefaultsAndElementVRs) {
  Root r;
  EXPECT_EQ(r.d->hdr.kind, DCOD_KIND_DATA);
  EXPECT_EQ(r.d->elements.count, 0);
  EXPECT_EQ(r.d->byteOrder, BA_BYTE_ORDER_LITTLE);
  EXPECT_EQ(r.d->explicitVR, 1);
  EXPECT_EQ(r.d->bitsAllocated, 16);
  EXPECT_EQ(r.d->lossyQuality, 75);

  EXPECT_EQ(DCODnewElement(r.d, DCM_Rows)->vr, DCOD_VR_US);
  // Element number 0000 is a group length and gets UL in any group, here the standard group 0008
  // and the private group 0009.
  EXPECT_EQ(DCODnewElement(r.d, 0x00080000)->vr, DCOD_VR_UL);
  EXPECT_EQ(DCODnewElement(r.d, 0x00090000)->vr, DCOD_VR_UL);
  EXPECT_EQ(DCODnewElement(r.d, DCM_PixelData)->vr, DCOD_VR_OW);
  EXPECT_EQ(DCODnewElement(r.d, DCM_RedPaletteColorLookupTableDescriptor)->vr, DCOD_VR_US);
  DCelement* seq = DCODnewElement(r.d, DCM_ReferencedImageSequence);
  EXPECT_EQ(seq->vr, DCOD_VR_SQ);
  EXPECT_EQ(seq->hdr.length, DCOD_UNDEFINED_LENGTH);
  DCelement* item = DCODnewItem(seq);
  EXPECT_EQ(item->vr, DCOD_VR_FLAG);
  EXPECT_EQ(item->hdr.length, DCOD_UNDEFINED_LENGTH);
  // A private tag with no known entry still yields a usable element, with VR UN and a placeholder
  // name.
  DCelement* unk = DCODnewElement(r.d, 0x00111234);
  EXPECT_EQ(unk->vr, DCOD_VR_UN);
  EXPECT_STREQ(DCODelementName(unk), "Unknown Tag.");
  EXPECT_EQ(r.d->lastElement, unk);

  // These fields must be set before the elements are created. Going from 16 to 8 bits turns Pixel
  // Data from OW into OB, and signed pixels turn the palette descriptor from US into SS.
  r.d->bitsAllocated = 8;
  r.d->pixelRepresentation = 1;
  EXPECT_EQ(DCODnewElement(r.d, DCM_PixelData)->vr, DCOD_VR_OB);
  EXPECT_EQ(DCODnewElement(r.d, DCM_RedPaletteColorLookupTableDescriptor)->vr, DCOD_VR_SS);
  // No root: nothing is created.
  DCelement loose{};
  EXPECT_EQ(DCODnewElement(&loose, DCM_PatientName), nullptr);
}

// One value is reused throughout, so each setter must fully replace the type, length and data left
// by the one before.
TEST(DCODtree, ValueSettersAndGetters) {
  Root r;
  DCelement* e = DCODnewElement(r.d, DCM_DeviceSerialNumber);
  DCvalue* v = DCODaddValue(e);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(r.d->lastValue, v);

  // Asking an integer for its text formats it and stores the result in the value, so data and
  // length (2 for "42") are filled by the getter.
  DCODsetValueInt(v, 42);
  EXPECT_STREQ(DCODgetValueText(v), "42");
  EXPECT_STREQ(v->data, "42");  // kept
  EXPECT_EQ(v->hdr.length, 2u);
  // The same 32 bits read as signed through the long getter and as unsigned through the double
  // getter: -1 becomes 2^32 - 1 = 4294967295. Large UL numbers survive only through the double
  // getter.
  DCODsetValueInt(v, -1);
  EXPECT_EQ(DCODgetValueLong(v), -1);
  EXPECT_EQ(DCODgetValueDouble(v), 4294967295.0);
  DCODsetValueDouble(v, 0.5);
  EXPECT_STREQ(DCODgetValueText(v), "0.5");
  DCODsetValueDouble(v, 1e300);  // clamped, never undefined
  EXPECT_EQ(DCODgetValueLong(v), INT32_MAX);
  DCODsetValueDouble(v, -1e300);
  EXPECT_EQ(DCODgetValueLong(v), INT32_MIN);
  // Text is clamped like doubles are: 99999999999 exceeds 2147483647 and gives that maximum.
  DCODsetValueText(v, "99999999999");
  EXPECT_EQ(DCODgetValueLong(v), INT32_MAX);
  DCODsetValueText(v, " 12.5");
  EXPECT_EQ(DCODgetValueLong(v), 12);
  EXPECT_EQ(DCODgetValueDouble(v), 12.5);
  // Null text is accepted and clears valid; the value getters then answer 0 and an empty string,
  // not null.
  DCODsetValueText(v, nullptr);
  EXPECT_EQ(v->valid, 0);
  EXPECT_EQ(DCODgetValueLong(v), 0);
  EXPECT_STREQ(DCODgetValueText(v), "");

  // The zero in the middle shows that the length comes from the argument and does not stop at the
  // first zero byte.
  const unsigned char bytes[3] = {1, 0, 2};
  EXPECT_EQ(DCODsetValueBinary(v, bytes, 3), 1);
  EXPECT_EQ(v->type, DCOD_VT_BINARY);
  EXPECT_EQ(v->hdr.length, 3u);
  EXPECT_EQ(memcmp(v->data, bytes, 3), 0);
  EXPECT_EQ(DCODsetValueBinary(v, nullptr, 3), 1);
  EXPECT_EQ(v->valid, 0);
  EXPECT_EQ(DCODsetValueInt(nullptr, 1), DCOD_BADARG);

  const uint16_t us[3] = {1, 65535, 3};
  DCODsetValueInt(v, 7);
  // The first number replaces the 7 held so far and the others become further values, so the count
  // is 3 and not 4. 65535 must come back positive, as US is unsigned.
  ASSERT_EQ(DCODsetValuesUS(v, us, 3), 1);
  EXPECT_EQ(DCODcountValues(e), 3);
  EXPECT_EQ(DCODgetElementLongAt(e, 1), 65535);
  // Past the last value the getters differ: the Def form answers the caller's fallback, while the
  // text getter answers null, which callers must check.
  EXPECT_EQ(DCODgetElementLongAtDef(e, 5, -9), -9);
  EXPECT_EQ(DCODgetElementTextAt(e, 3), nullptr);
  EXPECT_EQ(DCODnextValue(e, DCODvalueAt(e, 2)), nullptr);
  // A value of another element is no cursor for this one.
  DCelement* other = DCODnewElement(r.d, 0x00181001);
  DCODaddInt(other, 1);
  EXPECT_EQ(DCODnextValue(e, DCODvalueAt(other, 0)), nullptr);
}

TEST(DCODtree, FindSortAndWalk) {
  Root r;
  // The tags go in out of order on purpose, so that the sort below has something to move.
  DCODputText(r.d, DCM_PatientID, "ID");
  DCODputText(r.d, DCM_Modality, "CT");
  DCODputText(r.d, DCM_PatientName, "Doe^John");
  DCelement* seq = DCODnewElement(r.d, DCM_ReferencedImageSequence);
  DCelement* item1 = DCODnewItem(seq);
  DCODputInt(item1, DCM_Rows, 256);
  DCelement* item2 = DCODnewItem(seq);
  DCODputText(item2, DCM_ReferencedSOPClassUID, "1.2.3");
  DCODnewSequenceDelimiter(seq);

  // The last argument selects the depth: 0 looks at direct children only, 1 also descends into
  // sequences and items. Rows stands only inside item1.
  EXPECT_EQ(DCODfindElement(r.d, nullptr, DCM_Rows, 0), nullptr);
  DCelement* rows = DCODfindElement(r.d, nullptr, DCM_Rows, 1);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->hdr.owner, &item1->hdr);
  // An item does not answer with a sibling item's element.
  EXPECT_EQ(DCODfindElement(item1, nullptr, DCM_ReferencedSOPClassUID, 1), nullptr);
  EXPECT_NE(DCODfindElement(item2, nullptr, DCM_ReferencedSOPClassUID, 1), nullptr);
  // An element without children finds itself.
  DCelement* id = DCODfindElement(r.d, nullptr, DCM_PatientID, 0);
  EXPECT_EQ(DCODfindElement(id, nullptr, DCM_PatientID, 1), id);
  // Only the low half of the number counts: 0060 finds Modality (0008,0060) although nothing here
  // has group 00FF.
  EXPECT_EQ(DCODfindElementByNumber(r.d, nullptr, 0x00FF0060, 0)->tag, DCM_Modality);

  EXPECT_EQ(r.d->hdr.sorted, 0);
  ASSERT_EQ(DCODsortElements(r.d), 1);
  EXPECT_EQ(childTags(r.d), (std::vector<uint32_t>{DCM_Modality, DCM_ReferencedImageSequence,
                                                   DCM_PatientName, DCM_PatientID}));
  EXPECT_EQ(r.d->hdr.sorted, 1);
  // The tail must follow the relinking, or the next append would attach to a node that is no
  // longer last. Patient ID has the highest tag here.
  EXPECT_EQ(r.d->elements.tail, &DCODfindElement(r.d, nullptr, DCM_PatientID, 0)->hdr.link);
  // Both items carry the same tag, so sorting must keep their relative order; the walk below meets
  // item1's Rows before item2's class UID.
  EXPECT_EQ(childTags(seq),
            (std::vector<uint32_t>{DCM_Item, DCM_Item, DCM_SequenceDelimitationItem}));
  // Appending clears the sorted flag, so code that relies on tag order has to sort again after
  // adding elements.
  DCODputText(r.d, DCM_StudyDate, "20200101");
  EXPECT_EQ(r.d->hdr.sorted, 0);

  // Depth-first order through the sequence.
  std::vector<uint32_t> order;
  // The cursor is both input and output: each step moves it on, and it becomes null after the last
  // element, which ends the loop.
  void* cursor = nullptr;
  DCODnavigate(r.d, DCOD_NAV_FIRST, &cursor, 0);
  while (cursor) {
    order.push_back(static_cast<DCelement*>(cursor)->tag);
    DCODnavigate(r.d, DCOD_NAV_NEXT_IN_TREE, &cursor, 0);
  }
  // Study Date comes last despite its low tag, because it was appended after the sort and the walk
  // follows the list as it stands.
  EXPECT_EQ(order, (std::vector<uint32_t>{DCM_Modality, DCM_ReferencedImageSequence, DCM_Item, DCM_Rows, DCM_Item,
                                          DCM_ReferencedSOPClassUID, DCM_SequenceDelimitationItem, DCM_PatientName, DCM_PatientID, DCM_StudyDate}));
  // Next child of an element refuses a cursor that is not its child.
  void* child = item1;
  EXPECT_EQ(DCODnavigateElement(seq, DCOD_NAV_NEXT_CHILD, &child), 1);
  EXPECT_EQ(child, item2);
  // Rows is a grandchild of the sequence. The refusal also nulls the cursor, so a loop testing
  // only the cursor still ends.
  child = rows;
  EXPECT_EQ(DCODnavigateElement(seq, DCOD_NAV_NEXT_CHILD, &child), DCOD_BADARG);
  EXPECT_EQ(child, nullptr);
  void* pre = nullptr;
  EXPECT_EQ(DCODnavigateData(r.d, DCOD_NAV_PREAMBLE, &pre), 0);
  EXPECT_EQ(DCODnavigate(DCODvalueAt(id, 0), DCOD_NAV_FIRST, &pre, 0), DCOD_BADARG);
}

TEST(DCODtree, RemoveDeleteAndGroupLengths) {
  Root r;
  DCODputText(r.d, DCM_PatientName, "A");
  DCelement* seq = DCODnewElement(r.d, DCM_ReferencedImageSequence);
  DCODputText(DCODnewItem(seq), DCM_ReferencedSOPClassUID, "1.2");
  // This group length exists beforehand, so the final tag list, which holds 00080000 once, shows
  // that adding group lengths makes no duplicate.
  DCODputInt(r.d, 0x00080000, 0);
  DCODputText(r.d, DCM_Modality, "MR");
  EXPECT_EQ(DCODdeleteElement(r.d, DCM_ReferencedImageSequence), 1);  // children freed too (ASan)
  EXPECT_EQ(DCODdeleteElement(r.d, DCM_ReferencedImageSequence), DCOD_NOTFOUND);
  // Sorting first brings the elements of each group together; the second sort moves the new group
  // length 00100000 ahead of the Patient Name it belongs to.
  DCODsortElements(r.d);
  ASSERT_EQ(DCODaddGroupLengths(r.d), 1);
  DCODsortElements(r.d);
  EXPECT_EQ(childTags(r.d),
            (std::vector<uint32_t>{0x00080000, DCM_Modality, 0x00100000, DCM_PatientName}));

  // A reset drops the values but keeps the element, so pointers to it stay valid and a later
  // find-or-create returns the same one.
  DCelement* e = DCODresetElement(r.d, DCM_PatientName);
  EXPECT_EQ(DCODcountValues(e), 0);
  int32_t existed = 0;
  EXPECT_EQ(DCODfindOrCreateElement(r.d, DCM_PatientName, &existed), e);
  EXPECT_EQ(existed, 1);
}

TEST(DCODtree, DumpFormat) {
  Root r;
  DCODputText(r.d, DCM_PatientName, "Doe^John");
  DCODputInt(r.d, DCM_Rows, 512);
  // A second put adds a value instead of overwriting, and the dump shows it on a line of its own.
  DCODputInt(r.d, DCM_Rows, 256);
  DCODputText(r.d, DCM_TransferSyntaxUID, "1.2.840.10008.1.2.1");
  DCODputInt(r.d, DCM_CommandField, 0x8030);
  DCelement* un = DCODnewElement(r.d, 0x00111010);
  const unsigned char bin[2] = {0x01, 0xFF};
  DCODaddBinary(un, bin, 2);
  DCODputBinary(r.d, DCM_PixelData, bin, 2);
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  const int32_t dumped = DCODdump(r.d, f);
  fclose(f);
  // The buffer of open_memstream is final only after fclose and must be freed by the caller. The
  // owner is set up before the status is asserted, since a failing ASSERT leaves the test at once.
  Malloced<char> dump(buf);
  ASSERT_EQ(dumped, 1);
  std::string out(buf, size);
  // Prefix and name take 29 characters, so 41 spaces bring the description to offset 70.
  std::string first = "0010 0010 [PN,   0]  Doe^John";
  first += std::string(70 - first.size(), ' ') + "//Patient Name\n";
  EXPECT_NE(out.find(first), std::string::npos) << out;
  EXPECT_NE(out.find("\n" + std::string(23, ' ') + "256\n"), std::string::npos) << out;
  EXPECT_NE(out.find("1.2.840.10008.1.2.1 <Explicit VR Little Endian>"), std::string::npos);
  EXPECT_NE(out.find("32816 <C-ECHO-RP>"), std::string::npos);
  EXPECT_NE(out.find("Can not be displayed."), std::string::npos);
  EXPECT_NE(out.find("Binary data (buffered)"), std::string::npos);
}

// The plain getters search nested items too, the Top ones only the dataset's own elements; the Def
// forms return a given fallback in place of 0.
TEST(DCODaccess, GettersByTag) {
  Root r;
  DCelement* seq = DCODnewElement(r.d, DCM_RadiopharmaceuticalInformationSequence);
  DCelement* item = DCODnewItem(seq);
  DCODputInt(item, DCM_Rows, 512);
  EXPECT_EQ(DCODgetLong(r.d, DCM_Rows), 512);
  EXPECT_EQ(DCODgetTopLong(r.d, DCM_Rows), 0);
  EXPECT_EQ(DCODgetTopLongDef(r.d, DCM_Columns, 7), 7);
  DCODputText(r.d, DCM_PixelSpacing, "0.5");
  DCODputText(r.d, DCM_PixelSpacing, "0.25");
  EXPECT_EQ(DCODgetTopCount(r.d, DCM_PixelSpacing), 2);
  EXPECT_EQ(DCODgetDoubleAt(r.d, DCM_PixelSpacing, 1), 0.25);
  EXPECT_EQ(DCODgetTopDoubleAtDef(r.d, DCM_PixelSpacing, 2, -1.0), -1.0);
  EXPECT_EQ(DCODgetTextAt(r.d, DCM_PixelSpacing, 2), nullptr);
  EXPECT_STREQ(DCODgetTopTextAt(r.d, DCM_PixelSpacing, 1), "0.25");
  EXPECT_EQ(DCODgetLong(nullptr, DCM_Rows), 0);
  EXPECT_EQ(DCODgetText(nullptr, DCM_Rows), nullptr);
  EXPECT_EQ(DCODputText(nullptr, DCM_PatientName, "x"), DCOD_BADARG);

  DCODputTextByVR(r.d, DCM_StudyDate, "20200101");
  DCODputTextByVR(r.d, DCM_StudyTime, "101010");
  DCODputTextByVR(r.d, DCM_Modality, "CT");
  // The VR of the tag decides how the text is typed: DA gives a date, TM a time, and CS stays
  // plain text.
  EXPECT_EQ(DCODvalueAt(DCODfindElement(r.d, nullptr, DCM_StudyDate, 0), 0)->type, DCOD_VT_DATE);
  EXPECT_EQ(DCODvalueAt(DCODfindElement(r.d, nullptr, DCM_StudyTime, 0), 0)->type, DCOD_VT_TIME);
  EXPECT_EQ(DCODvalueAt(DCODfindElement(r.d, nullptr, DCM_Modality, 0), 0)->type, DCOD_VT_TEXT);
  const uint32_t ul[2] = {0xFFFFFFFFu, 5};
  DCODputULArray(r.d, DCM_DeviceUID, ul, 2);
  EXPECT_EQ(DCODgetTopCount(r.d, DCM_DeviceUID), 2);
  EXPECT_EQ(DCODgetTopDoubleAt(r.d, DCM_DeviceUID, 0), 4294967295.0);
}

// DCODset takes pairs of code and value up to a closing 0. Integers are cast to intptr_t because
// variadic arguments are not converted to a declared type.
TEST(DCODaccess, SetCodesAndFileMeta) {
  Root r;
  EXPECT_EQ(DCODset(r.d, DCOD_SET_MEDIA_CLASS, "1.2.3", 0), 1);
  EXPECT_EQ(DCODset(r.d, DCOD_SET_MEDIA_CLASS, "1.2.4", 0), 1);  // once
  EXPECT_STREQ(DCODgetTopText(r.d, DCM_MediaStorageSOPClassUID), "1.2.3");
  // A quality of 0 is ignored without an error and the default of 75 stays, whereas 100 is taken.
  EXPECT_EQ(DCODset(r.d, DCOD_SET_LOSSY_QUALITY, intptr_t(0), 0), 1);
  EXPECT_EQ(r.d->lossyQuality, 75);
  EXPECT_EQ(DCODset(r.d, DCOD_SET_LOSSY_QUALITY, intptr_t(100), 0), 1);
  EXPECT_EQ(r.d->lossyQuality, 100);
  // An unknown code does not end the list: its value is skipped, the preamble pair after it still
  // takes effect, and the call reports the bad code through its status.
  EXPECT_EQ(DCODset(r.d, 0x7777, intptr_t(1), DCOD_SET_PREAMBLE, intptr_t(1), 0), DCOD_BADLIST);
  EXPECT_EQ(r.d->preambleKnown, 1);
  // Setting the transfer syntax also sets byte order and VR form on the root, so these fields and
  // the stored UID agree.
  EXPECT_EQ(DCODset(r.d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.2", 0), 1);
  EXPECT_EQ(r.d->byteOrder, BA_BYTE_ORDER_BIG);
  EXPECT_EQ(r.d->explicitVR, 1);
  EXPECT_EQ(DCODisEncapsulated(r.d), 0);
  EXPECT_STREQ(DCODgetTopText(r.d, DCM_TransferSyntaxUID), "1.2.840.10008.1.2.2");
  // The version is stored as two bytes, high byte first: 0x0102 becomes 01 02.
  EXPECT_EQ(DCODset(r.d, DCOD_SET_META_VERSION, intptr_t(0x0102), 0), 1);
  DCelement* ver = DCODfindElement(r.d, nullptr, DCM_FileMetaInformationVersion, 0);
  ASSERT_EQ(DCODgetElementLength(ver), 2u);
  EXPECT_EQ(DCODvalueAt(ver, 0)->data[0], 0x01);
  EXPECT_EQ(DCODvalueAt(ver, 0)->data[1], 0x02);
  EXPECT_EQ(DCODset(r.d, DCOD_SET_IMPL_CLASS, "", 0), 1);  // empty text skipped
  EXPECT_EQ(DCODfindElement(r.d, nullptr, DCM_ImplementationClassUID, 0), nullptr);
  EXPECT_EQ(DCODset(nullptr, 0), DCOD_BADARG);
  void* ts = nullptr;
  EXPECT_EQ(DCODnavigateData(r.d, DCOD_NAV_TRANSFER_SYNTAX, &ts), 1);
  EXPECT_STREQ(static_cast<char*>(ts), "1.2.840.10008.1.2.2");

  DCODset(r.d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.4.91", 0);  // once: ignored
  EXPECT_EQ(r.d->byteOrder, BA_BYTE_ORDER_BIG);
  // The syntax of the first root is already fixed, so the JPEG 2000 one needs a fresh dataset.
  Root j;
  DCODset(j.d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.4.91", 0);
  EXPECT_EQ(DCODisEncapsulated(j.d), 1);
  EXPECT_EQ(DCODisLossyJpeg(j.d), 1);
  EXPECT_EQ(DCODisRle(j.d), 0);
}

// The path is cut after its last separator, slash or backslash, and the folder keeps that
// separator. A lone backslash at the start does not split, so the whole text is the file name.
TEST(DCODaccess, PathSplitting) {
  struct Case { const char* path; const char* folder; const char* file; };
  const Case cases[] = {
      {"C:\\images\\ct\\img1.dcm", "C:\\images\\ct\\", "img1.dcm"},
      {"/data/ct/img1.dcm", "/data/ct/", "img1.dcm"},
      {"img1.dcm", nullptr, "img1.dcm"},
      {"\\img1.dcm", nullptr, "\\img1.dcm"},
      {"a/b\\c", "a/b\\", "c"},
  };
  for (const Case& c : cases) {
    Root r;
    EXPECT_EQ(DCODsetPath(r.d, c.path), 1) << c.path;
    EXPECT_STREQ(DCODgetDirectory(r.d), c.folder) << c.path;
    EXPECT_STREQ(DCODgetFileName(r.d), c.file) << c.path;
    EXPECT_EQ(DCODsetPath(r.d, c.path), DCOD_ALREADYSET);
  }
  Root r;
  EXPECT_EQ(DCODsetPath(r.d, ""), 1);
  EXPECT_EQ(DCODgetFileName(r.d), nullptr);
}

TEST(DCODaccess, Helpers) {
  Root r;
  DCODputInt(r.d, DCM_Rows, 512);
  DCODputInt(r.d, DCM_Columns, 512);
  DCODputInt(r.d, DCM_BitsAllocated, 16);
  // 512 * 512 pixels at 2 bytes make 524288. Without Bits Allocated, 12 bits stored round up to
  // the same 2 bytes; without either, one byte per sample is assumed, giving 262144.
  EXPECT_EQ(DCODframeSize(r.d), 524288);
  DCODdeleteElement(r.d, DCM_BitsAllocated);
  DCODputInt(r.d, DCM_BitsStored, 12);
  EXPECT_EQ(DCODframeSize(r.d), 524288);
  DCODdeleteElement(r.d, DCM_BitsStored);
  EXPECT_EQ(DCODframeSize(r.d), 262144);
  DCODputInt(r.d, DCM_BitsAllocated, 8);
  DCODputInt(r.d, DCM_SamplesPerPixel, 3);
  EXPECT_EQ(DCODframeSize(r.d), 786432);
  // Getters read the first value, so old values must go before a new put counts. The emptied
  // Samples per Pixel counts as 1, giving 512 * 512 / 8 = 32768 bytes for one-bit pixels.
  DCODresetElement(r.d, DCM_SamplesPerPixel);
  DCODresetElement(r.d, DCM_BitsAllocated);
  DCODputInt(r.d, DCM_BitsAllocated, 1);  // packed bits
  EXPECT_EQ(DCODframeSize(r.d), 32768);
  DCODresetElement(r.d, DCM_BitsAllocated);
  DCODputInt(r.d, DCM_BitsAllocated, 8);
  DCODputInt(r.d, DCM_SamplesPerPixel, 3);
  DCODresetElement(r.d, DCM_Rows);
  DCODputInt(r.d, DCM_Rows, 65535);
  DCODresetElement(r.d, DCM_Columns);
  DCODputInt(r.d, DCM_Columns, 65535);
  DCODresetElement(r.d, DCM_SamplesPerPixel);
  DCODputInt(r.d, DCM_SamplesPerPixel, 4);
  DCODresetElement(r.d, DCM_BitsAllocated);
  DCODputInt(r.d, DCM_BitsAllocated, 32);
  // The result is 68717379600, well past 32 bits; the ll suffix keeps the expected product in 64
  // bits as well.
  EXPECT_EQ(DCODframeSize(r.d), 65535ll * 65535 * 4 * 4);  // no 32-bit wrap
  EXPECT_EQ(DCODframeSize(nullptr), 0);

  struct T { const char* src; const char* sp; const char* tp; const char* out; };
  // A single h prints only the last digit of the hour, so 10 becomes 0; a source shorter than its
  // pattern gets 00 for the absent seconds.
  const T times[] = {{"101530", "hhmmss", "hh:mm:ss", "10:15:30"},
                     {"101530", "hhmmss", "h:mm", "0:15"},
                     {"0905", "hhmmss", "hh-mm-ss", "09-05-00"}};
  for (const T& t : times) {
    char* out = nullptr;
    const int32_t status = DCODreformatTime(t.src, t.sp, t.tp, &out);
    Malloced<char> owner(out);
    ASSERT_EQ(status, 1);
    EXPECT_STREQ(out, t.out);
  }
  char* out = nullptr;
  EXPECT_EQ(DCODreformatTime(nullptr, "hh", "hh", &out), DCOD_BADARG);

  EXPECT_EQ(DCODphotometricCode("PALETTE_COLOR"), 3);
  EXPECT_EQ(DCODphotometricCode("MONOCHROME2"), 2);
  // The match is exact, so a padded value has to be trimmed before the look-up or it counts as
  // unknown, 0.
  EXPECT_EQ(DCODphotometricCode("MONOCHROME2 "), 0);
  EXPECT_EQ(DCODphotometricCode("YBR_PARTIAL_422"), 10);
  EXPECT_EQ(DCODphotometricCode(nullptr), 0);

  // With an odd length the last byte has no partner and stays in place.
  unsigned char b[5] = {1, 2, 3, 4, 5};
  DCODswapPairs(b, 5);
  EXPECT_EQ(memcmp(b, "\x02\x01\x04\x03\x05", 5), 0);
  unsigned char w[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  DCODswapWords(w, 8);
  EXPECT_EQ(memcmp(w, "\x04\x03\x02\x01\x08\x07\x06\x05", 8), 0);
  // This works on the result of the word swap: reversing all eight bytes of 4 3 2 1 8 7 6 5 gives
  // 5 6 7 8 1 2 3 4.
  DCODswap64(w);
  EXPECT_EQ(memcmp(w, "\x05\x06\x07\x08\x01\x02\x03\x04", 8), 0);
  char t[] = "AB  ";
  EXPECT_STREQ(DCODtrimRight(t), "AB");

  DCODputText(r.d, DCM_PhotometricInterpretation, "RGB");
  // A planar configuration of 7 is out of range and is read as 0, while the 4 samples per pixel
  // are reported as stored, even beside RGB.
  DCODputInt(r.d, DCM_PlanarConfiguration, 7);
  DCODpixelDescription pd;
  ASSERT_EQ(DCODreadPixelDescription(r.d, &pd), 1);
  EXPECT_EQ(pd.rows, 65535);
  EXPECT_EQ(pd.samplesPerPixel, 4);
  EXPECT_EQ(pd.photometric, 4);
  EXPECT_EQ(pd.planarConfiguration, 0);
  EXPECT_EQ(pd.byteOrder, BA_BYTE_ORDER_LITTLE);
}

}  // namespace
