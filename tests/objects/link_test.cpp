// Record links.
#include <cstring>
#include <functional>
#include <optional>

#include "objects/OBlink.h"
#include "objects/OBstatus.h"
#include "OBtestUtil.h"

using namespace obtest;

namespace {

// A record reference matches when system id, creation date and number are equal, so it is compared
// by key and not by address. A link that stores the pointer but not the key fails here, and so
// does one that copies the child's own key.
bool refIs(const DBrecordRef &r, const DBobject *parent) {
  return std::strcmp(r.systemId, parent->systemId) == 0 &&
         std::strcmp(r.creationDate, parent->creationDate) == 0 && r.number == parent->number;
}

// Views a record as the type a row's check needs. The cast is unchecked at run time, so C has to
// fit the type the row allocates; rows 25 and 33 read a DB_Sound record through textOB.
template <typename C>
C *as(DBobject *r) {
  return static_cast<C *>(r);
}

// One link type with the record types it joins. The test allocates both records from the two
// types, links them, then calls linked with the parent first and the child second.
struct LinkCase {
  // Passed to OBcreateLink as it stands. The rows run from 0 to 45 without a gap, so a new link
  // type needs a row of its own at the end.
  int link;
  int32_t parentType, childType;
  // Run after the first, clean link and before the repeated one, so it judges what a single call
  // stored. Some links keep a pointer and a key, others one of the two or just the parent's type,
  // hence a function per row.
  std::function<bool(DBobject *p, DBobject *c)> linked;
};

// What each link leaves in the child and the parent.
const LinkCase kCases[] = {
    {0, DB_Patient, DB_Visit,
     [](DBobject *p, DBobject *c) {
       // The usual shape of a row: the pointer gives access in memory, the reference carries the
       // key. Casting p to void * compares plain addresses, whatever record type the field points
       // to.
       return as<visitOB>(c)->patient == (void *)p && refIs(as<visitOB>(c)->patientRef, p);
     }},
    {1, DB_Visit, DB_Study,
     [](DBobject *p, DBobject *c) {
       return as<studyOB>(c)->visit == (void *)p && refIs(as<studyOB>(c)->visitRef, p);
     }},
    {2, DB_Patient, DB_Study,
     [](DBobject *p, DBobject *c) {
       return as<studyOB>(c)->patient == (void *)p && refIs(as<studyOB>(c)->patientRef, p);
     }},
    {3, DB_Study, DB_Series,
     [](DBobject *p, DBobject *c) {
       return as<seriesOB>(c)->study == (void *)p && refIs(as<seriesOB>(c)->studyRef, p);
     }},
    {4, DB_Equipment, DB_Series,
     [](DBobject *p, DBobject *c) {
       // This link goes both ways: the equipment also points back to the series. Row 35 does the
       // same for a frame of reference.
       return as<seriesOB>(c)->equipment == (void *)p && as<equipmentOB>(p)->series == (void *)c &&
              refIs(as<seriesOB>(c)->equipmentRef, p);
     }},
    {5, DB_Series, DB_Image,
     [](DBobject *p, DBobject *c) {
       // The link is one-sided: the series does not take the image into its images list, which
       // stays null. Code that walks that list cannot count on OBcreateLink to fill it.
       return as<imageOB>(c)->series == (void *)p && refIs(as<imageOB>(c)->seriesRef, p) &&
              as<seriesOB>(p)->images == nullptr;
     }},
    {6, DB_Series, DB_Curve,
     [](DBobject *p, DBobject *c) {
       return as<curveOB>(c)->series == (void *)p && refIs(as<curveOB>(c)->seriesRef, p);
     }},
    {7, DB_Series, DB_Overlay,
     [](DBobject *p, DBobject *c) {
       return as<overlayOB>(c)->series == (void *)p && refIs(as<overlayOB>(c)->seriesRef, p);
     }},
    {8, DB_Series, DB_VoiLut,
     [](DBobject *p, DBobject *c) {
       return as<voiLutOB>(c)->series == (void *)p && refIs(as<voiLutOB>(c)->seriesRef, p);
     }},
    {9, DB_Series, DB_ModalityLut,
     [](DBobject *p, DBobject *c) {
       return as<modalityLutOB>(c)->series == (void *)p &&
              refIs(as<modalityLutOB>(c)->seriesRef, p);
     }},
    {10, DB_Image, DB_Curve,
     [](DBobject *p, DBobject *c) {
       return as<curveOB>(c)->image == (void *)p && refIs(as<curveOB>(c)->imageRef, p);
     }},
    {11, DB_Image, DB_OverlayMultiple,
     [](DBobject *, DBobject *c) {
       // The check here is on the kind of parent, since this child type can hang under more than
       // one; row 39 and row 43 show the same for referenced SOPs, told apart by this field alone.
       return as<overlayMultipleOB>(c)->parentObjectType == DB_Image;
     }},
    {12, DB_Image, DB_VoiLut,
     [](DBobject *p, DBobject *c) {
       return as<voiLutOB>(c)->image == (void *)p && refIs(as<voiLutOB>(c)->imageRef, p);
     }},
    {13, DB_Image, DB_ModalityLut,
     [](DBobject *p, DBobject *c) {
       return as<modalityLutOB>(c)->image == (void *)p && refIs(as<modalityLutOB>(c)->imageRef, p);
     }},
    {14, DB_ImportInfo, DB_Image,
     [](DBobject *p, DBobject *c) { return as<imageOB>(c)->importInfo == (void *)p; }},
    {15, DB_ImportInfo, DB_Overlay,
     [](DBobject *p, DBobject *c) {
       return as<overlayOB>(c)->importInfo == (void *)p &&
              refIs(as<overlayOB>(c)->importInfoRef, p);
     }},
    {16, DB_ImportInfo, DB_Curve,
     [](DBobject *p, DBobject *c) {
       return as<curveOB>(c)->importInfo == (void *)p && refIs(as<curveOB>(c)->importInfoRef, p);
     }},
    {17, DB_ImportInfo, DB_VoiLut,
     [](DBobject *p, DBobject *c) {
       return as<voiLutOB>(c)->importInfo == (void *)p && refIs(as<voiLutOB>(c)->importInfoRef, p);
     }},
    {18, DB_ImportInfo, DB_ModalityLut,
     [](DBobject *p, DBobject *c) {
       return as<modalityLutOB>(c)->importInfo == (void *)p &&
              refIs(as<modalityLutOB>(c)->importInfoRef, p);
     }},
    {19, DB_Series, DB_OtherObject,
     [](DBobject *p, DBobject *c) {
       return as<otherObjectOB>(c)->series == (void *)p &&
              refIs(as<otherObjectOB>(c)->seriesRef, p);
     }},
    {20, DB_ImportInfo, DB_OtherObject,
     [](DBobject *p, DBobject *c) {
       return as<otherObjectOB>(c)->importInfo == (void *)p &&
              refIs(as<otherObjectOB>(c)->importInfoRef, p);
     }},
    {21, DB_AcqProtocol, DB_Series,
     [](DBobject *p, DBobject *c) {
       return as<seriesOB>(c)->acqProtocol == (void *)p &&
              refIs(as<seriesOB>(c)->acqProtocolRef, p);
     }},
    {22, DB_QualityControl, DB_Series,
     [](DBobject *p, DBobject *c) { return refIs(as<seriesOB>(c)->qualityControlRef, p); }},
    {23, DB_Lut, DB_Image,
     [](DBobject *p, DBobject *c) {
       // The LUT also gets a file name made from the image's key: "IM", then system id CHILD, date
       // 02-FEB-2002 and number 7, joined by dots. Changing the child's key in the test below
       // changes this string too.
       return as<imageOB>(c)->lut == (void *)p && refIs(as<imageOB>(c)->lutRef, p) &&
              std::strcmp(as<lutOB>(p)->associatedFile, "IM.CHILD.02-FEB-2002.7") == 0;
     }},
    {24, DB_Study, DB_Text,
     [](DBobject *p, DBobject *c) {
       // Texts keep the study in the general parent field, which compares with a DBobject pointer
       // without a cast, while the key goes to studyRef. Under an interpretation, rows 32 and 33,
       // they use a field of its own instead.
       return as<textOB>(c)->parent == p && refIs(as<textOB>(c)->studyRef, p);
     }},
    {25, DB_Study, DB_Sound,
     [](DBobject *p, DBobject *c) {
       return as<textOB>(c)->parent == p && refIs(as<textOB>(c)->studyRef, p);
     }},
    {26, DB_Series, DB_Datalist,
     [](DBobject *p, DBobject *c) { return as<datalistOB>(c)->series == (void *)p; }},
    {27, DB_Study, DB_Datalist,
     [](DBobject *p, DBobject *c) { return as<datalistOB>(c)->study == (void *)p; }},
    {28, DB_Study, DB_Overlay,
     [](DBobject *p, DBobject *c) {
       return as<overlayOB>(c)->study == (void *)p && refIs(as<overlayOB>(c)->studyRef, p);
     }},
    {29, DB_Study, DB_Curve,
     [](DBobject *p, DBobject *c) {
       return as<curveOB>(c)->study == (void *)p && refIs(as<curveOB>(c)->studyRef, p);
     }},
    {30, DB_Study, DB_Results,
     [](DBobject *p, DBobject *c) {
       return as<resultsOB>(c)->study == (void *)p && refIs(as<resultsOB>(c)->studyRef, p);
     }},
    {31, DB_Results, DB_Interpretation,
     [](DBobject *p, DBobject *c) {
       return as<interpretationOB>(c)->results == (void *)p &&
              refIs(as<interpretationOB>(c)->resultsRef, p);
     }},
    {32, DB_Interpretation, DB_Text,
     [](DBobject *p, DBobject *c) {
       return as<textOB>(c)->interpretation == (void *)p &&
              refIs(as<textOB>(c)->interpretationRef, p);
     }},
    {33, DB_Interpretation, DB_Sound,
     [](DBobject *p, DBobject *c) {
       return as<textOB>(c)->interpretation == (void *)p &&
              refIs(as<textOB>(c)->interpretationRef, p);
     }},
    {34, DB_Interpretation, DB_Approval,
     [](DBobject *p, DBobject *c) { return as<approvalOB>(c)->interpretation == (void *)p; }},
    {35, DB_FrameOfRef, DB_Series,
     [](DBobject *p, DBobject *c) {
       return as<seriesOB>(c)->frameOfRef == (void *)p &&
              as<frameOfRefOB>(p)->series == (void *)c && refIs(as<seriesOB>(c)->frameOfRefRef, p);
     }},
    {36, DB_Text, DB_PrivateData,
     [](DBobject *p, DBobject *c) {
       // Here the pointer sits in the parent and leads to the child. The child keeps the parent's
       // type and key, so it can name its owner without a pointer back being checked.
       return as<textOB>(p)->privateData == (void *)c &&
              as<privateDataOB>(c)->parentObjectType == DB_Text &&
              refIs(as<privateDataOB>(c)->parentRef, p);
     }},
    {37, DB_Study, DB_PrivateData,
     [](DBobject *p, DBobject *c) {
       // Same direction as for a text, with DB_Study as the type noted in the child.
       return as<studyOB>(p)->privateData == (void *)c &&
              as<privateDataOB>(c)->parentObjectType == DB_Study;
     }},
    {38, DB_Series, DB_PresentationState,
     [](DBobject *p, DBobject *c) { return as<presentationStateOB>(c)->series == (void *)p; }},
    {39, DB_PresentationState, DB_ReferencedSOP,
     [](DBobject *, DBobject *c) {
       // The parent's type tells this from the key image note of row 43, whose child is the same
       // record type.
       return as<referencedSOPOB>(c)->parentObjectType == DB_PresentationState;
     }},
    {40, DB_ImportInfo, DB_PresentationState,
     [](DBobject *p, DBobject *c) {
       return as<presentationStateOB>(c)->importInfo == (void *)p &&
              refIs(as<presentationStateOB>(c)->importInfoRef, p);
     }},
    {41, DB_Study, DB_KeyImageNote,
     [](DBobject *p, DBobject *c) { return as<keyImageNoteOB>(c)->study == (void *)p; }},
    {42, DB_Series, DB_KeyImageNote,
     [](DBobject *p, DBobject *c) { return as<keyImageNoteOB>(c)->series == (void *)p; }},
    {43, DB_KeyImageNote, DB_ReferencedSOP,
     [](DBobject *, DBobject *c) {
       return as<referencedSOPOB>(c)->parentObjectType == DB_KeyImageNote;
     }},
    {44, DB_ImportInfo, DB_KeyImageNote,
     [](DBobject *p, DBobject *c) {
       return as<keyImageNoteOB>(c)->importInfo == (void *)p &&
              refIs(as<keyImageNoteOB>(c)->importInfoRef, p);
     }},
    {45, DB_Series, DB_SeriesLocalizer,
     [](DBobject *p, DBobject *c) { return refIs(as<seriesLocalizerOB>(c)->seriesRef, p); }},
};

// Makes a record of the given type with its three key parts filled, which is what OBcreateLink
// needs of a parent to link without a warning. The caller owns the result, and the strings must
// fit the record's key fields, as strcpy checks no length.
DBobject *keyed(int32_t type, const char *system, const char *date, int32_t number) {
  DBobject *r = DBallocObject(type);
  std::strcpy(r->systemId, system);
  std::strcpy(r->creationDate, date);
  r->number = number;
  return r;
}

}  // namespace

// Takes each row through three calls: a first link that returns 0, the same link again, which
// warns, and one with the records swapped, which is refused.
TEST(OBlink, EveryLinkTypeSetsItsReferenceAndPointers) {
  // Compares the number of rows with the number of link types, so adding a type without a row
  // stops the build. It does not see a link number that is repeated or out of order.
  static_assert(sizeof kCases / sizeof kCases[0] == OB_LINK_TYPE_MAX + 1);
  for (const LinkCase &c : kCases) {
    // The two keys differ in all three parts, so a reference filled from the wrong record cannot
    // pass refIs by chance.
    Owned<DBobject> parent(keyed(c.parentType, "PARENT", "01-JAN-2001", 42));
    Owned<DBobject> child(keyed(c.childType, "CHILD", "02-FEB-2002", 7));
    EXPECT_EQ(OBcreateLink(c.link, parent.get(), child.get()), 0) << c.link;
    EXPECT_TRUE(c.linked(parent.get(), child.get())) << c.link;
    // Every child keeps its parent's key: linking again over it warns but
    // links.
    Stderr err;
    EXPECT_EQ(OBcreateLink(c.link, parent.get(), child.get()), OB_ERR_ASSIGNED) << c.link;
    EXPECT_NE(err.text().find("OBcreateLink : WARNING : Foreign key already assigned\n"),
              std::string::npos)
        << c.link;
    // Swapped records are refused and leave the records unchanged.
    Stderr err2;
    // A swap can be told by type just when the two types differ, so a row joining two records of
    // one type would have to skip this call.
    if (c.parentType != c.childType) {
      EXPECT_EQ(OBcreateLink(c.link, child.get(), parent.get()), OB_ERR) << c.link;
    }
    // Reads the refusal's message without comparing it; its wording is checked in the next test.
    err2.text();
  }
}

TEST(OBlink, RefusalsAndWarnings) {
  Owned<DBobject> series(keyed(DB_Series, "S", "01-JAN-2001", 1));
  Owned<DBobject> series2(keyed(DB_Series, "S2", "01-JAN-2001", 2));
  Owned<DBobject> image(keyed(DB_Image, "I", "01-JAN-2001", 3));
  {
    Stderr err;
    // Link 3 joins a study to a series. The second record fits and the first does not, so object1
    // alone is named.
    EXPECT_EQ(OBcreateLink(3, series.get(), series2.get()), OB_ERR);
    EXPECT_EQ(err.text(), "_OBcheckTypes : object1 has not a good type\n");
  }
  {
    Stderr err;
    // 46 is one past the last link type and -1 one below the first. The third call has a valid
    // type but no parent, which gives the other message; the text below expects the three in call
    // order.
    EXPECT_EQ(OBcreateLink(46, series.get(), image.get()), OB_ERR);
    EXPECT_EQ(OBcreateLink(-1, series.get(), image.get()), OB_ERR);
    EXPECT_EQ(OBcreateLink(5, nullptr, image.get()), OB_ERR);
    EXPECT_EQ(err.text(),
              "OBcreateLink : Link type unknown\nOBcreateLink : Link type unknown\nOBcreateLink : "
              "Bad arguments\n");
  }
  {
    // The current database has to be set before the allocation it is meant for: the patient is
    // made under -1 and the study under -1025. The message then shows these two values as the
    // records' sources.
    CurrentDb db(-1);
    Owned<patientOB> patient(DBallocPatient());
    CurrentDb db2(-1025);
    Owned<studyOB> study(DBallocStudy());
    Stderr err;
    EXPECT_EQ(OBcreateLink(2, patient.get(), study.get()), OB_ERR);
    EXPECT_EQ(
        err.text(),
        "_OBcheckTypes: objects don't come from the same source\nobject1: -1, object2: -1025\n");
    // A refusal leaves the child's pointer as it was, unlike the two warnings, which come with a
    // finished link.
    EXPECT_EQ(study->patient, nullptr);
  }
  {
    // A parent without key: linked all the same, with the warning.
    Owned<studyOB> study(DBallocStudy());
    Owned<seriesOB> s(DBallocSeries());
    Stderr err;
    // A result other than 0 does not mean the link failed: OB_ERR_NO_KEY, like OB_ERR_ASSIGNED,
    // reports a link that was made.
    EXPECT_EQ(OBcreateLink(3, study.get(), s.get()), OB_ERR_NO_KEY);
    EXPECT_EQ(err.text(), "OBcreateLink : WARNING : Primary key doesn't exist\n");
    EXPECT_EQ(s->study, study.get());
  }
  // 0 and not OB_ERR_ASSIGNED: the refused calls above left the image without a series key.
  EXPECT_EQ(OBcreateLink(5, series.get(), image.get()), 0);
  Stderr err;
  EXPECT_EQ(OBcreateLink(5, series.get(), image.get()), OB_ERR_ASSIGNED);
  err.text();
}

// While an OBlinkWarnings lives, messages are held back, but return codes and links take effect at
// once. Gatherings nest, and the text comes out when the outermost one ends.
TEST(OBlink, GatheredWarningsAreWrittenTogetherWhenTheOutermostGatheringEnds) {
  Owned<DBobject> series(keyed(DB_Series, "S", "01-JAN-2001", 1));
  Owned<DBobject> image(keyed(DB_Image, "I", "01-JAN-2001", 3));
  Owned<studyOB> keyless(DBallocStudy());
  Owned<seriesOB> s(DBallocSeries());
  constexpr char kAssigned[] = "OBcreateLink : WARNING : Foreign key already assigned\n";
  constexpr char kNoKey[] = "OBcreateLink : WARNING : Primary key doesn't exist\n";
  constexpr char kWrongParent[] = "_OBcheckTypes : object1 has not a good type\n";
  EXPECT_EQ(OBcreateLink(5, series.get(), image.get()), 0);
  // Held in an optional so that reset() can end it at a chosen point, under a fresh capture, and
  // not at the end of the test.
  std::optional<OBlinkWarnings> outer(std::in_place);
  {
    Stderr err;
    {
      // Ends at the closing brace while outer still lives, so its warning passes on to outer and
      // is not written here.
      OBlinkWarnings inner;
      EXPECT_EQ(OBcreateLink(5, series.get(), image.get()), OB_ERR_ASSIGNED);
    }
    EXPECT_EQ(OBcreateLink(3, keyless.get(), s.get()), OB_ERR_NO_KEY);
    // A refusal meanwhile is told in its place among them, not before them.
    EXPECT_EQ(OBcreateLink(5, image.get(), series.get()), OB_ERR);
    EXPECT_EQ(OBcreateLink(5, series.get(), image.get()), OB_ERR_ASSIGNED);
    // Linked meanwhile, told later.
    EXPECT_EQ(static_cast<imageOB *>(image.get())->series, static_cast<seriesOB *>(series.get()));
    EXPECT_EQ(err.text(), "");
  }
  Stderr err;
  // The capture has to stand before this call, as ending the gathering is what writes the text.
  outer.reset();
  // Four messages in the order of the calls: assigned, no key, wrong type, assigned. The repeated
  // warning is kept twice, not merged.
  EXPECT_EQ(err.text(), std::string(kAssigned) + kNoKey + kWrongParent + kAssigned);
  // Nothing is told twice, and without a gathering each line goes at once.
  Stderr again;
  EXPECT_EQ(OBcreateLink(5, series.get(), image.get()), OB_ERR_ASSIGNED);
  EXPECT_EQ(again.text(), kAssigned);
}
