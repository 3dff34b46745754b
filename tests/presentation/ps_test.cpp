/*
 * Parses presentation states and checks the DCODpresentationState that results, from labels,
 * shutters and displayed areas to annotations, LUTs and overlays. The input is a fixture file, a
 * data set built in memory, or a file made on the spot by external tools. Objects are reference
 * counted: new gives one reference, maps and lists add their own, and RefObjectRelease gives one
 * back. Several tests delete the data set before looking at the state, so what they check must not
 * depend on the data set staying alive. Malformed parts are expected to be dropped or left zero
 * while the rest of the state is kept.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <stdlib.h>

#include "dicom/BAorientation.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODpresentationState.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "owned_by.h"

namespace {

// A presentation state parsed from one of the generated fixtures
// (tests/data/presentation/make_ps.py).
struct Parsed {
  DCODpresentationState* ps = new DCODpresentationState;
  explicit Parsed(const char* name) {
    DCdata* d = nullptr;
    DCODnewData(&d);
    const std::string path = std::string(QY_TEST_DATA) + "/presentation/" + name;
    DCODsetPath(d, path.c_str());
    // A fatal assertion cannot be used in a constructor, so a failed read is only recorded and
    // parsing still goes ahead.
    EXPECT_EQ(DCODreadFile(d), 1) << path;
    DCODparsePresentationState(ps, d);
    // The data set goes away before a test sees the state, so the parsed texts, points and tables
    // must be the state's own.
    DCODdeleteData(&d);
  }
  ~Parsed() { RefObjectRelease(ps); }
};

TEST(DCODps, LabelShuttersAndOrientation) {
  Parsed p("ps_full.dcm");
  DCODpresentationState* ps = p.ps;
  // The 70-character description is cut to the 68-byte field.
  EXPECT_EQ(std::string(ps->GetLabel()), std::string(60, 'D') + "0123456");
  ASSERT_EQ(ps->shutterCount, 3);
  const DCODshutter* s = ps->shutters;
  EXPECT_EQ(s[0].shutterShape, 1);
  EXPECT_EQ(s[0].leftEdge, 10);
  EXPECT_EQ(s[0].rightEdge, 200);
  EXPECT_EQ(s[0].upperEdge, 20);
  EXPECT_EQ(s[0].lowerEdge, 100);
  EXPECT_EQ(s[1].shutterShape, 2);
  EXPECT_EQ(s[1].radius, 30);
  EXPECT_EQ(s[1].centerY, 50);
  EXPECT_EQ(s[1].centerX, 60);
  EXPECT_EQ(s[2].shutterShape, 3);
  EXPECT_EQ(s[2].vertexCount, 3);
  // Index 6 is still a stored value with vertexCount 3, so the array is not just two numbers for
  // each counted vertex.
  EXPECT_EQ(s[2].vertices[6], 7);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s[i].presentationValue, 1234);
  CImageOrientation o;
  // The expected value is built with the same class: 3 then 1 gives 7. The order matters, since 1
  // then 3 would give 6.
  o.Set(3);
  o.Compose(1);
  EXPECT_EQ(ps->orientation, o.Get());
}

TEST(DCODps, DisplayedAreasByImageFrameAndAll) {
  Parsed p("ps_full.dcm");
  DCODpresentationState* ps = p.ps;
  // No item names this image, so the lookup falls back to the area that applies to all images.
  DCODdisplayedArea* all = ps->GetDisplayedArea("9.9.9", 1);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->sizeMode, 3);
  EXPECT_FLOAT_EQ(all->magnification, 2.5f);
  EXPECT_FLOAT_EQ(all->pixelSpacingRow, 0.5f);
  EXPECT_FLOAT_EQ(all->pixelSpacingColumn, 0.25f);
  EXPECT_EQ(all->aspectVertical, 1);
  EXPECT_EQ(all->topLeftX, 1);
  EXPECT_EQ(all->topLeftY, 2);
  EXPECT_EQ(all->bottomRightX, 512);
  EXPECT_EQ(all->bottomRightY, 256);
  // Frame 2 of 1.2.3.4: the first item naming it wins; frame 3 falls back to "all".
  DCODdisplayedArea* f2 = ps->GetDisplayedArea("1.2.3.4", 2);
  ASSERT_NE(f2, nullptr);
  EXPECT_EQ(f2->sizeMode, 2);
  EXPECT_EQ(f2->topLeftX, 3);
  EXPECT_FLOAT_EQ(f2->magnification, 0.0f);
  EXPECT_EQ(f2->aspectVertical, 1);
  EXPECT_EQ(f2->aspectHorizontal, 2);
  EXPECT_EQ(ps->GetDisplayedArea("1.2.3.4", 3), all);
  // Two images share one area object, which is why the pointers are compared and not just the
  // contents.
  EXPECT_EQ(ps->GetDisplayedArea("1.2.3.5", 7), f2);
  // Find matches the exact key without the fallback that GetDisplayedArea adds.
  EXPECT_EQ(ps->displayedAreas->Find("1.2.3.4"), nullptr);  // frame 0 gave no key
  EXPECT_FALSE(f2->IsEqual(*all));
  EXPECT_TRUE(f2->IsEqual(*f2));
}

TEST(DCODps, LayersAndAnnotations) {
  Parsed p("ps_full.dcm");
  DCODpresentationState* ps = p.ps;
  DCODgraphicLayer* l1 = ps->GetGraphicLayer("L1");
  ASSERT_NE(l1, nullptr);
  EXPECT_EQ(l1->order, 3);
  EXPECT_EQ(l1->grayValue, 100);
  EXPECT_EQ(l1->rgb[2], 3);
  DCODgraphicLayer* l2 = ps->GetGraphicLayer("L2");
  ASSERT_NE(l2, nullptr);
  EXPECT_EQ(l2->order, 0);
  EXPECT_EQ(ps->graphicLayers->Count(), 2u);  // the item without name is skipped

  // Annotations under an image key are not found through "all", nor the reverse.
  EXPECT_EQ(ps->GetAnnotations("1.2.3.4", 1), nullptr);
  DCODannotationList* mine = ps->GetAnnotations("1.2.3.4", 0);
  // The frame number does not matter for "all": frame 5 finds the list here, and other tests find
  // theirs with frame 0.
  DCODannotationList* everywhere = ps->GetAnnotations("all", 5);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(everywhere, nullptr);
  DCODannotationList joined;
  joined.AppendAll(mine);
  joined.AppendAll(everywhere);
  // Indices start at 0, so End equals the number of entries, one from each list.
  EXPECT_EQ(joined.End(), 2u);

  DCODannotation* a = static_cast<DCODannotation*>(mine->GetAt(0));
  EXPECT_EQ(a->layer, "L1");
  ASSERT_EQ(a->texts.size(), 1u);
  const DCODtextObject* t = *a->TextsBegin();
  EXPECT_EQ(t->text, "Lesion 1");
  EXPECT_EQ(t->boxUnits, 2);
  EXPECT_EQ(t->anchorUnits, 1);
  EXPECT_FLOAT_EQ(t->boxTopLeftX, 0.125f);
  EXPECT_FLOAT_EQ(t->boxBottomRightY, 0.75f);
  EXPECT_EQ(t->justification, 3);
  EXPECT_FLOAT_EQ(t->anchorY, 6.5f);
  EXPECT_EQ(t->anchorVisible, 1);

  // The ELLIPSE needs 4 points but its data holds 3: it is dropped.
  struct G {
    int type, units, count;
    // The second number of the last point, at index 2 * count - 1. For 3 points that is index 5,
    // so a wrong count or a shifted copy shows up here.
    float last;
    int filled;
  } expect[] = {{2, 2, 3, 6.0f, 1}, {4, 1, 2, 13.0f, 0}, {1, 1, 1, 8.0f, 0}, {0, 1, 2, 2.0f, 0}};
  // Stops the test before the loop indexes a shorter list. The order of the expected entries is
  // the order of the items in the sequence.
  ASSERT_EQ(a->graphics.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const DCODgraphicObject* g = a->graphics[i];
    EXPECT_EQ(g->type, expect[i].type) << i;
    EXPECT_EQ(g->units, expect[i].units) << i;
    // This must hold before the next check, which uses pointCount to compute an index.
    ASSERT_EQ(g->pointCount, expect[i].count) << i;
    EXPECT_FLOAT_EQ(g->pointData[2 * g->pointCount - 1], expect[i].last) << i;
    EXPECT_EQ(g->isFilled, expect[i].filled) << i;
  }
  const DCODannotation* b = static_cast<DCODannotation*>(everywhere->GetAt(0));
  EXPECT_EQ(b->layer, "L2");
  EXPECT_EQ((*b->TextsBegin())->justification, 1);
  // An annotation with text only has an empty graphics range, so a loop from begin to end simply
  // does nothing.
  EXPECT_EQ(b->GraphicsBegin(), b->GraphicsEnd());
}

TEST(DCODps, VoiPresentationModalityAndOverlays) {
  {
    Parsed p("ps_full.dcm");
    DCODpresentationState* ps = p.ps;
    DCODvoiWindow* w = ps->GetVoiWindow("1.2.3.4", 1);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->HasWindow());
    EXPECT_FLOAT_EQ(w->center, 40.0f);
    EXPECT_FLOAT_EQ(w->width, 400.0f);
    DCODvoiWindow* all = ps->GetVoiWindow("7.7", 0);
    ASSERT_NE(all, nullptr);
    // An entry may carry a LUT and no window. Code that uses center and width has to ask HasWindow
    // first.
    EXPECT_FALSE(all->HasWindow());
    ASSERT_NE(all->lut, nullptr);
    EXPECT_EQ(all->lut->entryCount, 4);
    EXPECT_EQ(all->lut->entries[3], 65535);
    ASSERT_NE(ps->presentationLut, nullptr);
    EXPECT_EQ(ps->presentationLut->inverse, 1);
    ASSERT_NE(ps->modality, nullptr);
    EXPECT_FLOAT_EQ(ps->modality->slope, 2.0f);
    EXPECT_FLOAT_EQ(ps->modality->intercept, -1024.0f);
    // Group 6002 is absent, so 6004 is not read.
    ASSERT_NE(ps->overlays, nullptr);
    // An absent group ends the scan, so overlay groups are expected to follow one another without
    // a gap.
    ASSERT_EQ(ps->overlays->size(), 1u);
    const DCODoverlayPlane* o = (*ps->overlays)[0];
    EXPECT_EQ(o->rows, 4);
    EXPECT_EQ(o->byteCount, 2);
    EXPECT_EQ(o->bits[0], 0xA5);
    EXPECT_EQ(o->bits[1], 0x5A);
    EXPECT_EQ(o->activationLayer, "L1");
  }
  {
    Parsed p("ps_luts.dcm");
    DCODpresentationState* ps = p.ps;
    EXPECT_STREQ(ps->GetLabel(), "LUTS");
    ASSERT_NE(ps->modality, nullptr);
    // A state with a modality LUT keeps a slope of 1 next to it.
    EXPECT_FLOAT_EQ(ps->modality->slope, 1.0f);
    ASSERT_NE(ps->modality->lut, nullptr);
    EXPECT_EQ(ps->modality->lut->entryCount, 3);
    EXPECT_EQ(ps->modality->lut->firstValue, 5);
    EXPECT_STREQ(ps->modality->lut->type, "HU");
    EXPECT_EQ(ps->modality->lut->entries[2], 4095);
    ASSERT_NE(ps->presentationLut, nullptr);
    EXPECT_EQ(ps->presentationLut->inverse, 0);
    ASSERT_NE(ps->presentationLut->lut, nullptr);
    EXPECT_EQ(ps->presentationLut->lut->entries[1], 1023);
    // Group 6000 (origin 2\1) is refused; the scan goes on to 6002.
    ASSERT_NE(ps->overlays, nullptr);
    // A refused plane does not end the scan as an absent group does, and it leaves no empty entry:
    // the plane from 6002 is at index 0.
    ASSERT_EQ(ps->overlays->size(), 1u);
    EXPECT_EQ((*ps->overlays)[0]->bits[0], 0x03);
    EXPECT_EQ(ps->shutters, nullptr);
    EXPECT_EQ(ps->orientation, 0);
  }
  {
    Parsed p("ps_min.dcm");
    DCODpresentationState* ps = p.ps;
    // The modality object exists even for a minimal state and then holds the identity, x * 1 + 0,
    // so values pass through unchanged.
    ASSERT_NE(ps->modality, nullptr);
    EXPECT_FLOAT_EQ(ps->modality->slope, 1.0f);
    EXPECT_FLOAT_EQ(ps->modality->intercept, 0.0f);
    EXPECT_EQ(ps->modality->lut, nullptr);
    // Containers for which nothing was read stay null instead of being empty, so direct users must
    // test the pointer. GetDisplayedArea copes with the missing map and answers null.
    EXPECT_EQ(ps->overlays, nullptr);
    EXPECT_EQ(ps->displayedAreas, nullptr);
    EXPECT_EQ(ps->GetDisplayedArea("1", 0), nullptr);
    // A missing label reads as an empty string, not as null.
    EXPECT_STREQ(ps->GetLabel(), "");
  }
}

// A graphic whose data holds fewer values than its points need is dropped,
// with a line on the standard error, and never sized by its bogus count.
TEST(DCODps, GraphicShortOfItsPointsIsDropped) {
  struct Case {
    const char* what;
    const char* type;
    // The count written to the file, which the parser may not trust. Twice 0x7FFFFFFF is
    // 4294967294, too large for a signed 32-bit integer, so the comparison with the number of
    // values must not wrap.
    int32_t declared;
    // Two values are needed per point: 3 points need 6, so 5 are too few. A CIRCLE counts as 2
    // points whatever is declared, here 9, and needs 4 values.
    int values;
    const char* report;  // null: kept
  } cases[] = {
      {"huge declared count", "POLYLINE", 0x7FFFFFFF, 3, "2147483647 points, 3 values"},
      {"one value short", "INTERPOLATED", 3, 5, "3 points, 5 values"},
      {"a circle needs 2 points", "CIRCLE", 9, 3, "2 points, 3 values"},
      {"exactly enough", "POLYLINE", 3, 6, nullptr},
      {"more than enough", "POLYLINE", 2, 7, nullptr},
      {"no points declared", "POLYLINE", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DCdata* d = nullptr;
    DCODnewData(&d);
    // Deletes the data set at the end of the pass, also when an ASSERT leaves the test early.
    OwnedBy<DCdata, DCODdeleteData> dataset(d);
    DCelement* item = DCODnewItem(DCODnewElement(d, DCM_GraphicAnnotationSequence));
    // The item refers to no image, so its annotation is filed under "all", where the test looks it
    // up below.
    DCODputText(item, DCM_GraphicLayer, "L");
    DCelement* objects = DCODnewElement(item, DCM_GraphicObjectSequence);
    DCelement* g = DCODnewItem(objects);
    DCODputText(g, DCM_GraphicType, c.type);
    DCODputInt(g, DCM_NumberOfGraphicPoints, c.declared);
    DCelement* data = DCODnewElement(g, DCM_GraphicData);
    // Value i is 1.5 * (i + 1), so the last number of n points, at index 2n - 1, is 1.5 * 2n.
    for (int i = 0; i < c.values; ++i) DCODsetValueDouble(DCODaddValue(data), 1.5 * (i + 1));
    DCODpresentationState* ps = new DCODpresentationState;
    OwnedBy<DCODpresentationState, RefObjectRelease> state(ps);
    // The capture encloses just the parse call, so the text compared below is the parser's own
    // output.
    testing::internal::CaptureStderr();
    DCODparsePresentationState(ps, d);
    const std::string err = testing::internal::GetCapturedStderr();
    DCODannotationList* list = ps->GetAnnotations("all", 0);
    ASSERT_NE(list, nullptr);
    const DCODannotation* a = static_cast<DCODannotation*>(list->GetAt(0));
    EXPECT_EQ(a->layer, "L") << "the annotation itself stays";
    if (c.report) {
      EXPECT_TRUE(a->graphics.empty());
      EXPECT_EQ(err, std::string("DCODparsePresentationState: graphic object dropped: ") + c.report + "\n");
      // A dropped graphic leaves no points to check; the captured text has already been compared
      // in full.
      continue;
    }
    EXPECT_EQ(err, "");
    ASSERT_EQ(a->graphics.size(), 1u);
    const DCODgraphicObject* o = a->graphics[0];
    EXPECT_EQ(o->pointCount, c.declared);
    // With 0 points the graphic is kept but has no last value, and the index would be -1. With 2
    // points out of 7 values the last one is index 3, 1.5 * 4 = 6; the surplus is ignored.
    if (o->pointCount > 0) {
      EXPECT_FLOAT_EQ(o->pointData[2 * o->pointCount - 1], 1.5f * float(2 * c.declared));
    }
  }
}

// The edge fixture (tests/data/edges/make_edges.py): a polyline declaring
// 65535 points over 3 values between two sound graphics, an empty second
// shutter shape, and 7 x 7 overlays of 6 bytes (short of 49 bits) and 8 bytes.
TEST(DCODps, EdgeFixture) {
  DCdata* d = nullptr;
  DCODnewData(&d);
  OwnedBy<DCdata, DCODdeleteData> dataset(d);
  const std::string path = std::string(QY_TEST_DATA) + "/edges/ps_edges.dcm";
  DCODsetPath(d, path.c_str());
  ASSERT_EQ(DCODreadFile(d), 1) << path;
  DCODpresentationState* ps = new DCODpresentationState;
  OwnedBy<DCODpresentationState, RefObjectRelease> state(ps);
  testing::internal::CaptureStderr();
  DCODparsePresentationState(ps, d);
  // The whole output is compared, so this also shows that the empty shutter shape and the refused
  // overlay are passed over without a message.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DCODparsePresentationState: graphic object dropped: 65535 points, 3 values\n");

  DCODannotationList* list = ps->GetAnnotations("all", 0);
  ASSERT_NE(list, nullptr);
  const DCODannotation* a = static_cast<DCODannotation*>(list->GetAt(0));
  // The graphics on both sides of the dropped one close up and keep their order.
  ASSERT_EQ(a->graphics.size(), 2u);
  EXPECT_EQ(a->graphics[0]->type, 2);
  EXPECT_EQ(a->graphics[0]->pointCount, 2);
  EXPECT_FLOAT_EQ(a->graphics[0]->pointData[3], 4.0f);
  EXPECT_EQ(a->graphics[1]->type, 1);
  EXPECT_FLOAT_EQ(a->graphics[1]->pointData[1], 9.0f);

  // The empty shape still counts, so the second entry exists with shape 0. Code that walks the
  // shutters must be ready for an entry that describes no shape.
  ASSERT_EQ(ps->shutterCount, 2);
  EXPECT_EQ(ps->shutters[0].shutterShape, 1);
  EXPECT_EQ(ps->shutters[0].rightEdge, 64);
  EXPECT_EQ(ps->shutters[0].presentationValue, 77);
  EXPECT_EQ(ps->shutters[1].shutterShape, 0);
  EXPECT_EQ(ps->shutters[1].presentationValue, 0) << "an empty shape value leaves its entry zero";

  ASSERT_NE(ps->overlays, nullptr);
  ASSERT_EQ(ps->overlays->size(), 1u) << "the 6-byte plane is refused";
  const DCODoverlayPlane* o = (*ps->overlays)[0];
  // 7 x 7 is 49 bits, which round up to 7 bytes. The eighth stored byte is padding and is not
  // counted; index 6 holds the 49th bit.
  EXPECT_EQ(o->byteCount, 7);
  EXPECT_EQ(o->bits[6], 0xFF);
}

TEST(DCODps, MapsAndListsHoldOneReferenceEach) {
  // Each object starts with the one reference that belongs to this test, and the counts below are
  // relative to that.
  DCODdisplayedArea* first = new DCODdisplayedArea;
  DCODdisplayedArea* second = new DCODdisplayedArea;
  {
    DCODnamedObjectMap map;
    map.Add("k", first);
    // Adding under a key already in use keeps the first object and takes no reference to the
    // second, whose count stays at 1. This is what lets the first item naming an image win.
    map.Add("k", second);
    EXPECT_EQ(map.Find("k"), first);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(second->refCount, 1);
    DCODannotationList list;
    // A null is skipped rather than stored, so the object appended next is the first entry.
    list.Append(nullptr);
    list.Append(second);
    EXPECT_EQ(second->refCount, 2);
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.GetAt(list.Begin()), second);
  }
  // The map and the list gave back their references when the block ended, leaving the test's own.
  EXPECT_EQ(first->refCount, 1);
  // AddRef returns the new count. The second object therefore needs two releases and the first
  // only one.
  EXPECT_EQ(RefObjectAddRef(second), 2);
  RefObjectRelease(second);
  RefObjectRelease(first);
  RefObjectRelease(second);

  char buf[32];
  // The caller provides the buffer, which must have room for the name, the # with its digits and
  // the terminating zero. Index 0 means no index and leaves the name bare.
  DCODformatIndexedName("1.2", 0, buf);
  EXPECT_STREQ(buf, "1.2");
  DCODformatIndexedName("1.2", 15, buf);
  EXPECT_STREQ(buf, "1.2#15");

  testing::internal::CaptureStdout();
  DCODpresentationStateList* states = new DCODpresentationStateList;
  states->Append(new DCODpresentationState);  // the list holds the second reference
  // Gives back the creating reference while the list still holds its own, so the state lives until
  // the list is released on the next line.
  RefObjectRelease(states->GetAt(0));
  RefObjectRelease(states);
  // The list reports its end on the standard output; freeing the state inside it adds nothing to
  // the text.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unalloc DCODpresentationStateList\n");
}

}  // namespace

// DCMTK's dcmpsmk writes an empty Content Description: such a state is
// labelled by its Content Label (the label is the text of its menu item).
TEST(DCODps, DcmpsmkStateTakesItsContentLabel) {
  // The shell command fails if either tool is missing, and the test is then skipped instead of
  // failed.
  if (std::system("command -v dcmpsmk >/dev/null && /usr/bin/python3 -c 'import pydicom' "
                  "2>/dev/null") != 0)
    GTEST_SKIP() << "dcmtk or pydicom is not installed";
  // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to a
  // literal.
  char folder[] = "/tmp/ps_labelXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder, image = dir + "/IM0001", state = dir + "/PS0001";
  // The single quotes are for the shell and the double quotes inside them for Python. The image
  // path arrives as sys.argv[1], and && runs dcmpsmk only once the image has been written.
  const std::string make = "/usr/bin/python3 -c 'import sys; sys.path.insert(0, \"" QY_SOURCE_DIR
                           "/tests/support\"); import make_presentation_medium as m; "
                           "m.write_image(sys.argv[1])' " +
                           image + " && dcmpsmk --quiet " + image + " " + state;
  ASSERT_EQ(std::system(make.c_str()), 0);
  DCODpresentationState* ps = new DCODpresentationState;
  DCdata* d = nullptr;
  DCODnewData(&d);
  DCODsetPath(d, state.c_str());
  EXPECT_EQ(DCODreadFile(d), 1);
  DCODparsePresentationState(ps, d);
  DCODdeleteData(&d);
  EXPECT_STREQ(ps->GetLabel(), "UNNAMED");
  RefObjectRelease(ps);
  std::system(("rm -rf " + dir).c_str());
}
