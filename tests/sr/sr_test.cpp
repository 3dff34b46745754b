/*
 * Checks how structured-report codes, content items, evidence and key object documents are written
 * to DICOM datasets and read back. Most tests let an SR object write into the dataset of a Root,
 * then inspect the raw elements through the small helpers at the top, so the writer is judged by
 * tags and values and not by its own reader. The reading tests go the other way and build elements
 * by hand. One test runs the whole path: document, dataset, file, second dataset, content tree.
 * Tests share only the helpers and the constant code tables.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dicom/DCOD.h"
#include "dicom/DCODtags.h"
#include "dicom/SRcodedEntry.h"
#include "dicom/SRcontent.h"
#include "dicom/dcod_fixture.h"

namespace {

using dcodtest::Root;

const char *kCT = "1.2.840.10008.5.1.4.1.1.2";

// Own elements of a node, delimiters left out.
std::vector<uint32_t> tagsOf(void *node) {
  std::vector<uint32_t> tags;
  // Nothing is filtered here: a closing delimiter that is a child of the node is listed too, in
  // dataset order.
  for (DCelement *e = DCODfirstChild(node); e; e = DCODnextSibling(e)) tags.push_back(DCODgetTag(e));
  return tags;
}

// Gives null for an absent element, which the tests use to prove that something was not written.
DCelement *own(void *node, uint32_t tag) { return DCODfindElement(node, nullptr, tag, 0); }

int itemCount(DCelement *seq) {
  int n = 0;
  // Only DCM_Item children count, because a closed sequence also holds its delimiter as a child.
  for (DCelement *e = DCODfirstChild(seq); e; e = DCODnextSibling(e)) n += DCODgetTag(e) == DCM_Item;
  return n;
}

// Zero-based. The && lets n drop only on real items, so delimiters use up no index: with n = 1 the
// first item compares 1 and leaves 0, and the second one matches. Null when the sequence has too
// few items.
DCelement *nthItem(DCelement *seq, int n) {
  for (DCelement *e = DCODfirstChild(seq); e; e = DCODnextSibling(e))
    if (DCODgetTag(e) == DCM_Item && n-- == 0) return e;
  return nullptr;
}

}  // namespace

TEST(SRcoded, WriteCompleteAndIncompleteEntries) {
  Root r;
  // An incomplete entry adds no item.
  SRstoredCodedEntry partial;
  partial.SetCodeValue("113000");
  partial.SetCodingSchemeDesignator("");
  DCelement *seq = DCODnewElement(r.d, DCM_ConceptNameCodeSequence);
  // Skipping an incomplete entry counts as success, so a caller cannot tell from the result
  // whether an item was added.
  EXPECT_EQ(partial.Write(seq), DCOD_OK);
  EXPECT_EQ(itemCount(seq), 0);
  // The missing target is reported even though this entry would have written nothing.
  EXPECT_EQ(partial.Write(nullptr), DCOD_BADARG);

  // A constant: one item with value, scheme, meaning, no version, closed.
  ASSERT_EQ(SRkeyObjectTitles[0].WriteSequence(r.d, DCM_ConceptCodeSequence), DCOD_OK);
  DCelement *s = own(r.d, DCM_ConceptCodeSequence);
  ASSERT_EQ(itemCount(s), 1);
  DCelement *item = nthItem(s, 0);
  // The comparison is exact in content and order, so an added version element or a missing item
  // delimiter would fail here.
  EXPECT_EQ(tagsOf(item), (std::vector<uint32_t>{DCM_CodeValue, DCM_CodingSchemeDesignator, DCM_CodeMeaning, DCM_ItemDelimitationItem}));
  EXPECT_STREQ(DCODgetTopText(item, DCM_CodeValue), "113000");
  EXPECT_STREQ(DCODgetTopText(item, DCM_CodingSchemeDesignator), "DCM");
  EXPECT_STREQ(DCODgetTopText(item, DCM_CodeMeaning), "Of Interest");
  // The sequence delimiter follows the item as its sibling, inside the sequence.
  EXPECT_EQ(DCODgetTag(DCODnextSibling(item)), DCM_SequenceDelimitationItem);
  EXPECT_EQ(SRkeyObjectTitles[0].WriteSequence(nullptr, DCM_ConceptCodeSequence), DCOD_BADARG);
}

TEST(SRcoded, ReadEqualityAndConstants) {
  Root r;
  DCelement *seq = DCODnewElement(r.d, DCM_ConceptNameCodeSequence);
  DCelement *item = DCODnewItem(seq);
  DCODputText(item, DCM_CodeValue, "121060");
  DCODputText(item, DCM_CodeMeaning, "History");
  SRstoredCodedEntry e;
  // Preloaded so that the failed read below can be seen to clear old values: the code value must
  // come back null, not "stale".
  e.SetCodeValue("stale");
  EXPECT_EQ(e.Read(item), 34);  // no scheme
  EXPECT_EQ(e.GetCodeValue(), nullptr);
  // Completes the same item in place; the sequence that holds it can now be read.
  DCODputText(item, DCM_CodingSchemeDesignator, "DCM");
  DCODputText(item, DCM_CodingSchemeVersion, "01");
  ASSERT_EQ(e.ReadSequence(seq), DCOD_OK);
  EXPECT_STREQ(e.GetCodingSchemeVersion(), "01");
  EXPECT_STREQ(e.GetCodeMeaning(), "History");
  // Equal whatever the meaning.
  SRstoredCodedEntry other;
  other.Assign(SRreportHeadings[0]);
  other.SetCodeMeaning("Something else");
  EXPECT_TRUE(e.IsEqual(other));
  EXPECT_TRUE(e.IsEqual(SRreportElements[0]));
  EXPECT_FALSE(e.IsEqual(SRreportElements[1]));
  // Equality needs real codes: an entry with nothing set does not even equal itself.
  SRstoredCodedEntry empty;
  EXPECT_FALSE(empty.IsEqual(empty));

  DCelement *noItems = DCODnewElement(r.d, DCM_ConceptCodeSequence);
  // A sequence without items and a null sequence give different errors.
  EXPECT_EQ(e.ReadSequence(noItems), 34);
  EXPECT_EQ(e.ReadSequence(nullptr), DCOD_BADARG);

  // Title table and concepts the writer uses.
  EXPECT_STREQ(SRkeyObjectTitleTable[4]->GetCodeMeaning(), "For Teaching");
  EXPECT_STREQ(SRkeyObjectTitleTable[10]->GetCodeValue(), "113010");
  EXPECT_STREQ(SRconceptPersonObserverName.GetCodeValue(), "121008");
  EXPECT_STREQ(SRreportTitles[0].GetCodeMeaning(), "Cardiac Catheteization Report");
  EXPECT_STREQ(SRlanguages[1].GetCodingSchemeDesignator(), "ISO639_2");
  EXPECT_STREQ(SRrejectionReasons[15].GetCodeValue(), "113026");
}

TEST(SRcontent, ItemReadRulesAndUnsupportedWrites) {
  Root r;
  DCelement *seq = DCODnewElement(r.d, DCM_ContentSequence);
  DCelement *item = DCODnewItem(seq);
  DCODputText(item, DCM_ValueType, "text");
  SRcontentItem *out = nullptr;
  EXPECT_EQ(SRreadContentItem(item, &out), 34);  // value types are upper case
  EXPECT_EQ(out, nullptr);
  DCODresetElement(item, DCM_ValueType);
  DCODaddText(own(item, DCM_ValueType), "TEXT");
  DCODputText(item, DCM_TextValue, "hello");
  // A missing relationship type is accepted and reported as SR_NO_RELATIONSHIP, while an unknown
  // one, tried further down, is refused.
  ASSERT_EQ(SRreadContentItem(item, &out), DCOD_OK);
  EXPECT_EQ(out->GetRelationship(), SR_NO_RELATIONSHIP);
  EXPECT_EQ(static_cast<SRtextItem *>(out)->GetText(), "hello");
  Root w;
  ASSERT_EQ(out->WriteItem(w.d), DCOD_OK);
  EXPECT_EQ(own(w.d, DCM_RelationshipType), nullptr);  // no relationship written
  out->Remove();

  DCODputText(item, DCM_RelationshipType, "BOGUS");
  EXPECT_EQ(SRreadContentItem(item, &out), 34);

  // NUM, SCOORD and TCOORD cannot be written; inside a tree they stop it.
  for (int type : {SR_NUM, SR_SCOORD, SR_TCOORD}) {
    SRcontainerItem *root = new SRcontainerItem;
    // The casts give the branches one common type, which the conditional operator needs for three
    // different item classes.
    SRcontentItem *child = type == SR_NUM ? static_cast<SRcontentItem *>(new SRnumItem)
                           : type == SR_SCOORD ? static_cast<SRcontentItem *>(new SRscoordItem)
                                               : static_cast<SRcontentItem *>(new SRtcoordItem);
    root->AddLast(child, true);
    Root t;
    // The child's refusal must come out of the root's WriteTree and not be passed over.
    EXPECT_EQ(root->WriteTree(t.d), DCOD_BADARG) << type;
    root->Remove();
  }
}

TEST(SRcontent, EvidenceFindOrAdd) {
  SRevidence ev;
  SRevidenceStudy *st = ev.FindOrAddStudy("1.1");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(ev.FindOrAddStudy("1.1"), st);
  SRevidenceSeries *se = st->FindOrAddSeries("1.1.1");
  SRevidenceInstance *a = se->FindOrAddInstance("1.1.1.1");
  EXPECT_EQ(se->FindOrAddInstance("1.1.1.1"), a);
  se->FindOrAddInstance("1.1.1.2");
  // Three calls with two distinct UIDs leave two instances, as the repeated one was found and not
  // added.
  EXPECT_EQ(se->GetChildCount(), 2);
  // The study, series and instance pointers taken above are not used after this.
  ev.Reset();
  EXPECT_EQ(ev.FirstStudy(), nullptr);
}

// The document of the typical key image note: title, two images of one
// series, a composite reference; written to a file and read back.
TEST(SRcontent, KeyObjectDocumentWriteAndReadBack) {
  SRkeyObjectDocument doc;
  // Index 4 must come out as code value 113004 in the title sequence checked below.
  doc.SetTitleIndex(4);
  doc.SetInstanceNumber(3);
  doc.SetContentDate(BAdate(2024, 2, 29));
  BAtime t;
  t.Set(13, 5, 9, 0, BA_FRACTION_MILLI);
  doc.SetContentTime(t);
  SRevidenceSeries *se = doc.GetEvidence().FindOrAddStudy("1.2.3")->FindOrAddSeries("1.2.3.4");
  se->FindOrAddInstance("1.2.3.4.1")->SetSopClassUid(kCT);
  se->FindOrAddInstance("1.2.3.4.2")->SetSopClassUid(kCT);
  // The study UID is repeated on purpose: the lookup finds the first study, so the evidence has
  // one study item with two series.
  SRevidenceSeries *other = doc.GetEvidence().FindOrAddStudy("1.2.3")->FindOrAddSeries("1.2.3.5");
  // An empty title must leave the element out altogether, not write it without a value.
  other->retrieveAETitle = "";
  // Not an image class, so this reference comes back as SR_COMPOSITE where the two CT instances
  // come back as SR_IMAGE.
  other->FindOrAddInstance("1.2.3.5.1")->SetSopClassUid("1.2.840.10008.5.1.4.1.1.88.11");

  Root r;
  ASSERT_EQ(doc.Write(r.d), DCOD_OK);
  EXPECT_STREQ(DCODgetTopText(r.d, DCM_ValueType), "CONTAINER");
  EXPECT_STREQ(DCODgetTopText(r.d, DCM_ContinuityOfContent), "SEPARATE");
  EXPECT_EQ(DCODgetTopLong(r.d, DCM_InstanceNumber), 3);
  EXPECT_STREQ(DCODgetTopText(r.d, DCM_ContentDate), "20240229");
  DCelement *title = nthItem(own(r.d, DCM_ConceptNameCodeSequence), 0);
  EXPECT_STREQ(DCODgetTopText(title, DCM_CodeValue), "113004");
  DCelement *ev = own(r.d, DCM_CurrentRequestedProcedureEvidenceSequence);
  ASSERT_EQ(itemCount(ev), 1);
  DCelement *series = own(nthItem(ev, 0), DCM_ReferencedSeriesSequence);
  ASSERT_EQ(itemCount(series), 2);
  EXPECT_EQ(itemCount(own(nthItem(series, 0), DCM_ReferencedSOPSequence)), 2);
  EXPECT_EQ(own(nthItem(series, 1), DCM_RetrieveAETitle), nullptr);

  // Through a file and the reader back into a content tree.
  char path[] = "/tmp/srtestXXXXXX";
  // Only the unique name is needed; the descriptor is closed and the DCOD writer opens the path
  // itself.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // DICOM file meta information names the transfer syntax, SOP class and SOP instance, so all
  // three are set before DCODprepareMeta.
  DCODset(r.d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.1", 0);
  DCODputText(r.d, DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.88.59");
  DCODputText(r.d, DCM_SOPInstanceUID, "1.2.9");
  DCODprepareMeta(r.d);
  DCODsetPath(r.d, path);
  ASSERT_EQ(DCODwriteFile(r.d), DCOD_OK);
  // A second dataset, so what follows comes from the file and not from what was written in memory.
  Root p;
  DCODsetPath(p.d, path);
  ASSERT_EQ(DCODreadFile(p.d), DCOD_OK);
  unlink(path);

  SRcontentItem *root = nullptr;
  // The root's own elements are top-level: read it from the dataset.
  SRcontainerItem top;
  ASSERT_EQ(top.ReadValue(reinterpret_cast<DCelement *>(p.d)), DCOD_OK);
  ASSERT_EQ(top.ReadChildren(own(p.d, DCM_ContentSequence)), DCOD_OK);
  (void)root;
  std::vector<int> types;
  std::vector<std::string> refs;
  for (SRcontentItem *c = top.FirstChild(); c; c = c->Next()) {
    types.push_back(c->GetValueType());
    EXPECT_EQ(c->GetRelationship(), SR_CONTAINS);
    // Image items are read through SRcompositeItem as well, so one cast serves both kinds in the
    // list.
    refs.push_back(static_cast<SRcompositeItem *>(c)->GetSopInstanceUid());
  }
  EXPECT_EQ(types, (std::vector<int>{SR_IMAGE, SR_IMAGE, SR_COMPOSITE}));
  // Content order follows the evidence: by series, then by instance within each, in the order they
  // were added.
  EXPECT_EQ(refs, (std::vector<std::string>{"1.2.3.4.1", "1.2.3.4.2", "1.2.3.5.1"}));
  // The container is on the stack, so only its children are removed, unlike the heap-made roots
  // above, which go through Remove.
  top.RemoveChildren();
}

TEST(SRcontent, ObserverDescriptionAndDefaultTitle) {
  // One index below zero and one past 10, the highest the table check above reads; both must fall
  // back to the "Of Interest" title.
  for (int index : {11, -1}) {
    SRkeyObjectDocument doc;
    doc.SetTitleIndex(index);
    doc.SetDescription("Two lesions");
    doc.SetObserverName(DCODpersonNameValue("Smith^Anna"));
    Root r;
    ASSERT_EQ(doc.Write(r.d), DCOD_OK);
    EXPECT_STREQ(DCODgetTopText(nthItem(own(r.d, DCM_ConceptNameCodeSequence), 0), DCM_CodeMeaning), "Of Interest");
    DCelement *content = own(r.d, DCM_ContentSequence);
    // The order is fixed by the writer, not by the setters: the code item and the observer's name
    // precede the description, although the description was set first.
    ASSERT_EQ(itemCount(content), 3);
    EXPECT_STREQ(DCODgetTopText(nthItem(content, 0), DCM_ValueType), "CODE");
    EXPECT_STREQ(DCODgetTopText(nthItem(content, 0), DCM_RelationshipType), "HAS OBS CONTEXT");
    EXPECT_STREQ(DCODgetTopText(nthItem(content, 1), DCM_PersonName), "Smith^Anna");
    EXPECT_STREQ(DCODgetTopText(nthItem(content, 2), DCM_TextValue), "Two lesions");
    // An empty evidence still gives its (empty) sequence.
    EXPECT_NE(own(r.d, DCM_CurrentRequestedProcedureEvidenceSequence), nullptr);
  }
}
