/*
 * Exercises the life of a GP object: getting a unique name, being found by it, receiving an array,
 * lending that array to copies, serving frames through a selection and being freed. Names live in
 * one shared table and generated ones draw on the global GPnameCounter, so tests free what they
 * register and read the counter instead of assuming its value. Calls that can refuse are checked
 * by their return value, and naming calls also through GPlastError. Where the free itself is under
 * test, release() takes the object from its OwnedObject first, so it is not freed twice.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gp_object_util.h"

using namespace gpt;

namespace {
class GPobjectTest : public ObjectTest {};
}  // namespace

TEST_F(GPobjectTest, UniqueNamesShareOneCounter) {
  // Expected names are relative to the current counter. With c = 5 they are Image5u, Image6u and
  // LUT7u, which shows that the number is not kept per base name or per kind.
  const int c = GPnameCounter;
  OwnedObject a(GPnewObject(GP_KIND_IMAGE, "Image"));
  OwnedObject b(GPnewObject(GP_KIND_IMAGE, "Image"));
  OwnedObject l(GPnewObject(GP_KIND_VECTOR, "LUT"));
  EXPECT_EQ(std::string(a->name), "Image" + std::to_string(c) + "u");
  EXPECT_EQ(std::string(b->name), "Image" + std::to_string(c + 1) + "u");
  EXPECT_EQ(std::string(l->name), "LUT" + std::to_string(c + 2) + "u");
  EXPECT_EQ(GPlastError, 0);
  EXPECT_EQ(a->flags, uint32_t(GP_UNALLOCATED));
  EXPECT_EQ(a->parent, a);
  EXPECT_EQ(GPgetSelectedFrameCount(a), 0);
  // A name already taken by hand is skipped.
  GPobject* squat = nullptr;
  // Predicts the next generated name and occupies it. The final u matters: registration trims
  // trailing digits, so a name ending in the number would be stored shortened and block nothing.
  const std::string next = "Image" + std::to_string(GPnameCounter) + "u";
  ASSERT_EQ(GPregisterObject(next.c_str(), GP_KIND_IMAGE, &squat), 0);
  OwnedObject d(GPnewObject(GP_KIND_IMAGE, "Image"));
  EXPECT_NE(std::string(d->name), next);
  EXPECT_EQ(GPfreeObject(squat), 0);
}

TEST_F(GPobjectTest, RegistrationTrimsNamesExceptLiterals) {
  GPobject* img = nullptr;
  // Image12 is stored as Image. Image7 trims to the same name and is refused although its kind
  // differs, leaving the output pointer null.
  ASSERT_EQ(GPregisterObject("Image12", GP_KIND_IMAGE, &img), 0);
  EXPECT_STREQ(img->name, "Image");
  GPobject* other = nullptr;
  EXPECT_EQ(GPregisterObject("Image7", GP_KIND_VECTOR, &other), GP_ST_EXISTS);
  EXPECT_EQ(GPlastError, GP_ST_EXISTS);
  EXPECT_EQ(other, nullptr);
  // Look-up trims too, so Image99 reaches Image, and the kind passed does not have to match the
  // object's. Success also resets the GP_ST_EXISTS left in GPlastError.
  EXPECT_EQ(GPfindObject("Image99", GP_KIND_SCALAR), img);
  EXPECT_EQ(GPlastError, 0);
  EXPECT_EQ(GPfindObject("Nothing", GP_KIND_SCALAR), nullptr);
  EXPECT_EQ(GPlastError, GP_ST_NOTFOUND);

  GPobject *lit = nullptr, *vec = nullptr;
  ASSERT_EQ(GPregisterObject("1e5", GP_KIND_LITERAL, &lit), 0);
  EXPECT_STREQ(lit->name, "1e5");
  // The literal kept its digit, so the vector, trimmed to 1e, does not collide with it.
  ASSERT_EQ(GPregisterObject("1e5", GP_KIND_VECTOR, &vec), 0);
  EXPECT_STREQ(vec->name, "1e");
  GPobject* digits = nullptr;
  // Trimming would leave nothing of an all-digit name, so it is kept whole.
  ASSERT_EQ(GPregisterObject("123", GP_KIND_VECTOR, &digits), 0);
  EXPECT_STREQ(digits->name, "123");
  // Freed names are free again.
  EXPECT_EQ(GPfreeObject(img), 0);
  ASSERT_EQ(GPregisterObject("Image", GP_KIND_IMAGE, &img), 0);
  for (GPobject* o : {img, lit, vec, digits}) EXPECT_EQ(GPfreeObject(o), 0);
  EXPECT_EQ(GPfreeObject(nullptr), GP_ST_NULLOBJ);
  EXPECT_EQ(GPfreeObjectData(nullptr), GP_E_BADARG);
}

// Removal keeps every other name reachable, whatever the shape of the tree.
TEST_F(GPobjectTest, NameTreeRemovalInAnyOrder) {
  std::vector<std::string> names;
  // Two letters encode i, so the 60 names are distinct: 0 gives Naax, 27 gives Nbbx, 59 gives
  // Nhcx. Ending in a letter, they are not trimmed.
  for (int i = 0; i < 60; ++i) names.push_back("N" + std::string(1, char('a' + i % 26)) +
                                                std::string(1, char('a' + i / 26)) + "x");
  // The fixed seed makes a failing order repeatable. Insertion and removal are shuffled
  // separately, so the removal order is independent of how the tree was built.
  std::mt19937 rng(5);
  for (int round = 0; round < 4; ++round) {
    std::shuffle(names.begin(), names.end(), rng);
    std::vector<GPobject*> objs;
    for (auto& n : names) {
      GPobject* o = nullptr;
      ASSERT_EQ(GPregisterObject(n.c_str(), GP_KIND_VECTOR, &o), 0);
      objs.push_back(o);
    }
    std::shuffle(objs.begin(), objs.end(), rng);
    for (size_t i = 0; i < objs.size(); ++i) {
      ASSERT_EQ(GPfreeObject(objs[i]), 0);
      // Every survivor is looked up after each removal, 1770 look-ups a round. A round ends with
      // all its names freed, so the next can register them again.
      for (size_t j = i + 1; j < objs.size(); ++j)
        ASSERT_EQ(GPfindObject(objs[j]->name, GP_KIND_VECTOR), objs[j]);
    }
  }
}

TEST_F(GPobjectTest, DerivedObjectsShareTheArray) {
  OwnedObject img(GPnewObject(GP_KIND_IMAGE, "Image"));
  ASSERT_EQ(GPallocObject(img, 4, 3, 0, 1, 'S', 0), 0);
  GPobject* c0 = GPnewCopyObject(img);
  GPobject* c1 = GPnewCopyObject(img);
  // The number in a copy's name counts from 0 under its parent and is separate from GPnameCounter.
  EXPECT_EQ(std::string(c0->name), std::string(img->name) + ".0.COPY");
  EXPECT_EQ(std::string(c1->name), std::string(img->name) + ".1.COPY");
  EXPECT_EQ(c0->array, img->array);
  EXPECT_EQ(c0->flags, uint32_t(GP_DERIVED));
  EXPECT_EQ(c0->kind, GP_KIND_IMAGE);
  EXPECT_EQ(img->childCount, 2);
  // Neither the parent nor its data go while copies exist.
  EXPECT_EQ(GPfreeObject(img), GP_ST_DERIVED);
  EXPECT_EQ(GPfreeObjectData(img), GP_ST_DERIVED);
  EXPECT_NE(img->array, nullptr);
  // A copy's data is borrowed: dropping it leaves the parent's.
  EXPECT_EQ(GPfreeObjectData(c1), 0);
  EXPECT_EQ(c1->array, nullptr);
  EXPECT_EQ(GPfreeObject(c0), 0);
  EXPECT_EQ(GPfreeObject(c1), 0);
  EXPECT_EQ(img->childCount, 0);
  EXPECT_NE(GPgetData(img), nullptr);
  // A suffix that does not end in a letter could never find a free name.
  EXPECT_EQ(GPnewDerivedObject(img, "7"), nullptr);
  EXPECT_EQ(GPfreeObject(img.release()), 0);
}

TEST_F(GPobjectTest, AllocationByTypeLetter) {
  // Letter case selects the type for C, I, L and S, but not for D, F and X. The value 2.5 has a
  // fraction so that integer types show their truncation to 2.
  struct Case { int letter; int code; } letters[] = {
      {'C', GP_C}, {'c', GP_c}, {'D', GP_d}, {'d', GP_d}, {'F', GP_f}, {'f', GP_f},
      {'I', GP_I}, {'i', GP_i}, {'L', GP_L}, {'l', GP_l}, {'S', GP_S}, {'s', GP_s},
      {'X', GP_x}, {'x', GP_x}};
  for (auto& c : letters) {
    OwnedObject o(GPnewObject(GP_KIND_IMAGE, "Image"));
    ASSERT_EQ(GPallocObject(o, 1, 0, 0, 1, c.letter, 2.5), 0);
    EXPECT_EQ(o->array->type, c.code);
    EXPECT_EQ(GPgetElementType(o), GP_TYPE_LETTERS[c.code]);
    // The one element holds the value converted to the type.
    EXPECT_EQ(get(o->array, 0), c.code <= GP_f ? 2.5 : 2.0);
    EXPECT_EQ(GPfreeObject(o.release()), 0);
  }
  // ndims is expected per frame and follows the last non-zero size: {7, 0, 0} has one dimension,
  // while {4, 0, 5} has three because the zero in the middle still counts.
  struct Shape { int s0, s1, s2, frames; int ndims; int sel; } shapes[] = {
      {512, 512, 0, 1, 2, 1}, {512, 512, 0, 3, 2, 3}, {7, 0, 0, 1, 1, 1}, {4, 3, 2, 2, 3, 2},
      {4, 0, 5, 1, 3, 1}};
  for (auto& s : shapes) {
    OwnedObject o(GPnewObject(GP_KIND_IMAGE, "Image"));
    ASSERT_EQ(GPallocObject(o, s.s0, s.s1, s.s2, s.frames, 'S', 0), 0);
    EXPECT_EQ(o->flags & GP_UNALLOCATED, 0u);
    EXPECT_EQ(o->selection[0], 1);
    EXPECT_EQ(o->selection[1], s.frames);
    EXPECT_EQ(o->selection[2], -1);
    EXPECT_EQ(GPgetSelectedFrameCount(o), s.sel);
    EXPECT_EQ(GPgetFrameCount(o), s.frames);
    // A single frame is stored directly as the element array; several are held in a GP_p vector,
    // whose last entry has index frames - 1.
    GParray* f = s.frames > 1 ? frameOf(o->array, s.frames - 1) : o->array;
    EXPECT_EQ(o->array->type, s.frames > 1 ? GP_p : GP_S);
    EXPECT_EQ(f->ndims, s.ndims);
    EXPECT_EQ(f->data, nullptr);  // not filled: allocated on first use
    EXPECT_EQ(GPgetWidth(o), s.s0);
    EXPECT_EQ(GPfreeObject(o.release()), 0);
  }
  // Three frames of one value each hold it.
  OwnedObject v(GPnewObject(GP_KIND_VECTOR, "V"));
  ASSERT_EQ(GPallocObject(v, 1, 0, 0, 3, 'c', -3), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get(frameOf(v->array, i), 0), -3);
  // Refusals leave no array; a second allocation needs the data freed.
  EXPECT_EQ(GPallocObject(v, 1, 0, 0, 1, 'd', 0), GP_E_LAIDOUT);
  EXPECT_EQ(GPfreeObjectData(v), 0);
  EXPECT_EQ(GPallocObject(v, 1, 0, 0, 1, 'd', 2.5), 0);
  EXPECT_EQ(get(v->array, 0), 2.5);
  EXPECT_EQ(GPfreeObject(v.release()), 0);
  // Each row breaks one rule only: unknown letter, no frames, negative first size, negative second
  // size. The object survives the refusal and must still be freed.
  struct Bad { int s0, s1, frames, letter; } bad[] = {
      {4, 4, 1, 'q'}, {4, 4, 0, 'C'}, {-4, 4, 1, 'C'}, {4, -1, 1, 'C'}};
  for (auto& b : bad) {
    GPobject* o = GPnewObject(GP_KIND_IMAGE, "Image");
    EXPECT_EQ(GPallocObject(o, b.s0, b.s1, 0, b.frames, b.letter, 0), GP_E_BADARG);
    EXPECT_EQ(o->array, nullptr);
    EXPECT_EQ(GPfreeObject(o), 0);
  }
  EXPECT_EQ(GPallocObject(nullptr, 1, 0, 0, 1, 'C', 0), GP_E_BADARG);
  // 256 makes the frame vector without frames.
  OwnedObject e(GPnewObject(GP_KIND_IMAGE, "E"));
  ASSERT_EQ(GPallocObject(e, 0, 0, 0, 4, 256, 0), 0);
  EXPECT_EQ(e->array->type, GP_p);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frameOf(e->array, i), nullptr);
  // With no frame to take a type from, the answer is 'u', the same as for a null object.
  EXPECT_EQ(GPgetElementType(e), 'u');
  EXPECT_EQ(GPfreeObject(e.release()), 0);
}

TEST_F(GPobjectTest, FrameAccessAndAttachedBuffers) {
  OwnedObject o(GPnewObject(GP_KIND_IMAGE, "Image"));
  ASSERT_EQ(GPallocObject(o, 4, 2, 0, 3, 's', 0), 0);
  EXPECT_EQ(GPgetElementType(o), 's');
  EXPECT_EQ(GPgetFrameData(o, 4), nullptr);
  EXPECT_EQ(GPgetFrameData(o, 0), nullptr);
  // One buffer per frame, each holding the 4 * 2 = 8 elements of type 's'. They are declared after
  // o and so go out of scope before it, which is why o is freed explicitly further down.
  int16_t buffers[3][8];
  // Attaching returns 1 on success and 0 on refusal, the reverse of the status calls. Frame
  // numbers run from 1 to 3, whereas frameOf counts from 0.
  EXPECT_EQ(GPattachFrameData(o, 4, buffers[0]), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GPattachFrameData(o, i + 1, buffers[i]), 1);
  EXPECT_EQ(GPgetFrameData(o, 2), buffers[1]);
  EXPECT_EQ(GPgetData(o), buffers[0]);
  EXPECT_EQ(frameOf(o->array, 1)->dataNotOwned, 1);
  // A reversed selection reads the frames backwards.
  GPsetSelection(o, 3, 2);
  EXPECT_EQ(GPgetData(o), buffers[2]);
  EXPECT_EQ(GPgetFrameData(o, 2), buffers[1]);
  EXPECT_EQ(GPgetFrameData(o, 3), nullptr);
  bool temp = false;
  // Two of three frames are selected, so a new two-entry vector is built and temp is set.
  // Ownership is taken before ASSERT_TRUE, which could leave the test early.
  GParray* got = GPgetArrayEx(o, &temp);
  OwnedArray a(temp ? got : nullptr);  // a temporary vector is the caller's
  ASSERT_TRUE(temp);
  EXPECT_EQ(a->dims[0], 2);
  // The buffers stay the caller's.
  EXPECT_EQ(GPfreeObject(o.release()), 0);
  EXPECT_EQ(GPgetData(nullptr), nullptr);
  EXPECT_EQ(GPgetElementType(nullptr), 'u');
  EXPECT_EQ(GPgetDim(nullptr, 0), 0);
  EXPECT_EQ(GPgetFrameCount(nullptr), 0);
}

TEST_F(GPobjectTest, RegionDimensionsComeFromItsStructure) {
  OwnedObject roi(GPnewObject(GP_KIND_ROI, "RoiGP"));
  ASSERT_EQ(GPallocObject(roi, 512, 256, 0, 1, 'l', 0), 0);
  // A region's array is a GP_p even with one frame, so its sizes cannot be read as plain array
  // dimensions. The third size, given as 0, reads back as 1 but is not counted as a dimension.
  EXPECT_EQ(roi->array->type, GP_p);
  EXPECT_EQ(GPgetDim(roi, 0), 512);
  EXPECT_EQ(GPgetDim(roi, 1), 256);
  EXPECT_EQ(GPgetDim(roi, 2), 1);
  EXPECT_EQ(GPgetDimCount(roi), 2);
  EXPECT_EQ(GPfreeObject(roi.release()), 0);
}
