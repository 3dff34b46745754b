// The class library's value classes: run-time classes and creation by
// name, exceptions, collections, geometry values, and the drawing classes
// over GDI handles.
#include <cstring>
#include <set>

#include "canvas.h"
#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxgdi.h"
#include "platform/mfc/afxtempl.h"

// Exercises the class library's value types by calling them and comparing answers with values
// worked out by hand. The three small classes here feed the run-time class test: two can be
// created by name, the third is merely known by name. Errors arrive as thrown CException pointers,
// and thrownKind turns one into a run-time class that later tests can compare. The last test
// measures live objects before and after an inner block, so what it creates, temporary wrappers
// included, must be gone when that block ends.
class CShape : public CObject {
  DECLARE_DYNCREATE(CShape)
 public:
  int sides = 0;
};
IMPLEMENT_DYNCREATE(CShape, CObject)

class CSquare : public CShape {
  DECLARE_DYNCREATE(CSquare)
 public:
  // CShape's initialiser sets sides to 0 before this body runs, so reading 4 through a CShape
  // pointer later shows that creation by name ran the derived constructor.
  CSquare() { sides = 4; }
};
IMPLEMENT_DYNCREATE(CSquare, CShape)

class CAbstractThing : public CObject {
  DECLARE_DYNAMIC(CAbstractThing)
};
IMPLEMENT_DYNAMIC(CAbstractThing, CObject)

namespace {

// Runs f and gives back the class library exception it throws (deleted), or null.
template <class F>
const CRuntimeClass *thrownKind(F f) {
  // Catches by pointer because the library throws heap objects. An exception of another type
  // passes through and fails the calling test.
  try {
    f();
  } catch (CException *e) {
    // The kind is read before Delete, which ends the exception object. The CRuntimeClass it points
    // to is static and outlives it.
    const CRuntimeClass *kind = e->GetRuntimeClass();
    e->Delete();
    return kind;
  }
  return nullptr;
}

}  // namespace

TEST(RuntimeClass, KindsAndCreationByName) {
  CSquare sq;
  EXPECT_TRUE(sq.IsKindOf(RUNTIME_CLASS(CSquare)));
  EXPECT_TRUE(sq.IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(sq.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(sq.IsKindOf(RUNTIME_CLASS(CPen)));
  EXPECT_STREQ(sq.GetRuntimeClass()->m_lpszClassName, "CSquare");
  AfxClassInit(RUNTIME_CLASS(CSquare));  // registering again changes nothing
  CObject *made = CRuntimeClass::CreateObject("CSquare");
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CShape)));
  // CreateObject answers a plain CObject pointer, so the cast relies on the kind check just above.
  // The caller owns the object and deletes it.
  EXPECT_EQ(static_cast<CShape *>(made)->sides, 4);
  delete made;
  // The library's own classes, registered whatever was linked.
  CObject *pen = CRuntimeClass::CreateObject("CPen");
  ASSERT_TRUE(pen);
  EXPECT_TRUE(pen->IsKindOf(RUNTIME_CLASS(CGdiObject)));
  delete pen;
  EXPECT_EQ(CRuntimeClass::FromName("CDC"), RUNTIME_CLASS(CDC));
  EXPECT_EQ(CRuntimeClass::CreateObject("CAbstractThing"), nullptr);  // known, but not creatable
  EXPECT_NE(CRuntimeClass::FromName("CAbstractThing"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
}

TEST(Exceptions, ThrownAsPointersWithMessages) {
  struct Row {
    void (*thrower)();
    const CRuntimeClass *kind;
  } rows[] = {{AfxThrowMemoryException, RUNTIME_CLASS(CMemoryException)},
              {AfxThrowResourceException, RUNTIME_CLASS(CResourceException)},
              {AfxThrowInvalidArgException, RUNTIME_CLASS(CInvalidArgException)}};
  for (const Row &r : rows) {
    try {
      r.thrower();
      // Reached when the thrower returns normally; FAIL also leaves the test at that point.
      FAIL();
    } catch (CException *e) {
      EXPECT_TRUE(e->IsKindOf(r.kind));
      char text[64];
      EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
      // The message has to be longer than the tiny buffer below, or the cut would not be tested.
      EXPECT_GT(std::strlen(text), 5u);
      char tiny[4];
      // Four bytes hold three characters and the terminator, so a cut message still counts as
      // success and stays terminated.
      EXPECT_TRUE(e->GetErrorMessage(tiny, sizeof tiny));
      EXPECT_EQ(std::strlen(tiny), 3u);
      e->Delete();
    }
  }
}

TEST(Collections, ListsArraysAndMaps) {
  CObList shapes;
  CShape a, b, c;
  // Adding b, then a in front, then c behind b gives a, b, c. The position of b stays usable
  // across the other insertions and serves again for RemoveAt.
  POSITION pb = shapes.AddTail(&b);
  shapes.AddHead(&a);
  shapes.InsertAfter(pb, &c);
  EXPECT_EQ(shapes.GetCount(), 3);
  EXPECT_EQ(shapes.Find(&c), shapes.FindIndex(2));
  // A search with a start position begins after it, so a, which sits at the head itself, is not
  // found.
  EXPECT_EQ(shapes.Find(&a, shapes.GetHeadPosition()), nullptr);
  std::vector<CObject *> order;
  // GetNext returns the current element and moves p on; p becomes null after the last one, which
  // ends the loop.
  for (POSITION p = shapes.GetHeadPosition(); p;) order.push_back(shapes.GetNext(p));
  EXPECT_EQ(order, (std::vector<CObject *>{&a, &b, &c}));
  shapes.RemoveAt(pb);
  EXPECT_EQ(shapes.RemoveTail(), &c);
  EXPECT_EQ(shapes.GetHead(), &a);
  CPtrList ptrs;
  ptrs.AddTail(&shapes);
  // A null pointer is an ordinary element here: GetHead below returns the stored null, not a sign
  // of an empty list.
  ptrs.InsertBefore(ptrs.GetHeadPosition(), nullptr);
  EXPECT_EQ(ptrs.GetHead(), nullptr);
  EXPECT_EQ(ptrs.GetTail(), &shapes);

  // The steps give 0 10 20 30 40, then 0 7 7 10 20 30 40, then 7 7 10 20 30 40. Setting index 8
  // grows six elements to nine, with zeros at 6 and 7.
  CArray<int, int> nums;
  for (int i = 0; i < 5; ++i) nums.Add(i * 10);
  nums.InsertAt(1, 7, 2);
  nums.RemoveAt(0);
  nums.SetAtGrow(8, 99);
  EXPECT_EQ(nums.GetSize(), 9);
  EXPECT_EQ(nums[0], 7);
  EXPECT_EQ(nums[2], 10);
  EXPECT_EQ(nums[7], 0);  // grown elements start at zero
  // Source and destination are the same array, so growing must not lose the nine elements still to
  // be copied.
  nums.Append(nums);
  EXPECT_EQ(nums.GetSize(), 18);
  EXPECT_EQ(thrownKind([&] { nums.GetAt(18); }), RUNTIME_CLASS(CInvalidArgException));
  // Starting at 10, nine elements would end at 19, one past the size of 18.
  EXPECT_EQ(thrownKind([&] { nums.RemoveAt(10, 9); }), RUNTIME_CLASS(CInvalidArgException));
  EXPECT_EQ(nums.GetSize(), 18);  // a refused removal leaves the array as it was
  CStringArray names;
  names.Add("b");
  names.Add(CString("a"));
  // Inserting at 5 into an array of two first fills indexes 2 to 4 with empty strings, so the size
  // becomes 6.
  names.InsertAt(5, "z");
  EXPECT_EQ(names.GetSize(), 6);
  EXPECT_EQ(names[5], "z");
  EXPECT_TRUE(names[3].IsEmpty());

  CMap<int, int, CString, LPCTSTR> byNumber;
  for (int i = 0; i < 100; ++i) byNumber.SetAt(i * 7, CString('x', i % 5 + 1));
  // Key 7 was stored for i = 1, so this replaces its value and the count stays at 100.
  byNumber[7] = "seven";
  EXPECT_EQ(byNumber.GetCount(), 100);
  CString v;
  EXPECT_TRUE(byNumber.Lookup(7, v));
  EXPECT_EQ(v, "seven");
  EXPECT_TRUE(byNumber.RemoveKey(14));
  EXPECT_FALSE(byNumber.RemoveKey(14));
  // Walking order is not fixed, so the keys are gathered in a set. One of the 100 was removed,
  // which leaves 99 distinct keys.
  std::set<int> keys;
  for (POSITION p = byNumber.GetStartPosition(); p;) {
    int k;
    byNumber.GetNextAssoc(p, k, v);
    keys.insert(k);
  }
  EXPECT_EQ(keys.size(), 99u);
  CMapStringToOb objects;
  objects["square"] = &a;
  CObject *found = nullptr;
  EXPECT_TRUE(objects.Lookup("square", found));
  EXPECT_EQ(found, &a);
  EXPECT_FALSE(objects.Lookup(nullptr, found));
  // Equal text must hash alike as a C string and as a CString, since a map may store one type and
  // be searched with the other.
  EXPECT_EQ(HashKey<LPCSTR>("ab"), HashKey<const CString &>(CString("ab")));
}

TEST(Geometry, PointsSizesAndRectangles) {
  CRect r(10, 20, 30, 60);
  EXPECT_EQ(r.Width(), 20);
  EXPECT_EQ(r.Size(), CSize(20, 40));
  EXPECT_EQ(r.CenterPoint(), CPoint(20, 40));
  // TopLeft gives a reference into the rectangle, so the assignment moves that corner alone and
  // the rectangle grows to 30 x 60.
  r.TopLeft() = CPoint(0, 0);
  EXPECT_EQ(r, CRect(0, 0, 30, 60));
  // The four amounts move left, top, right and bottom inwards: 0+1, 0+2, 30-3, 60-4.
  r.DeflateRect(1, 2, 3, 4);
  EXPECT_EQ(r, CRect(1, 2, 27, 56));
  r += CPoint(10, 10);
  EXPECT_EQ(r.TopLeft(), CPoint(11, 12));
  CRect other(0, 0, 20, 20);
  EXPECT_EQ(r & other, CRect(11, 12, 20, 20));
  EXPECT_EQ(r | other, CRect(0, 0, 37, 66));
  // Zero width is enough to be empty, although the height is 4.
  EXPECT_TRUE((CRect(5, 5, 5, 9)).IsRectEmpty());
  EXPECT_TRUE(CRect().IsRectNull());
  CRect flipped(10, 10, 0, 0);
  flipped.NormalizeRect();
  EXPECT_EQ(flipped, CRect(0, 0, 10, 10));
  flipped.MoveToXY(5, 6);
  EXPECT_EQ(flipped, CRect(5, 6, 15, 16));
  // The products are 1.5, 4.5, 7.5 and 10.5.
  EXPECT_EQ(CRect(1, 3, 5, 7).MulDiv(3, 2), CRect(2, 5, 8, 11));  // halves away from zero
  EXPECT_EQ(CPoint(5, 5) - CPoint(2, 1), CSize(3, 4));
  EXPECT_EQ(CPoint(static_cast<LPARAM>(0xFFFE0003)), CPoint(3, -2));  // packed signed words
  EXPECT_EQ(-CSize(2, 3), CSize(-2, -3));
  EXPECT_TRUE(r.PtInRect(CPoint(11, 12)));
  // The right and bottom edges lie outside the rectangle, while the top left corner is inside.
  EXPECT_FALSE(r.PtInRect(r.BottomRight()));
}

// Palettes the program keeps in statics are deleted by static destructors
// at exit: the handle tables outlive them.
CPalette g_paletteDeletedAtExit;

TEST(DrawingClasses, AnObjectDeletedByAStaticDestructor) {
  // Nothing deletes the palette here. Its destructor runs after the tests, which is the situation
  // being exercised.
  ASSERT_TRUE(g_paletteDeletedAtExit.CreateHalftonePalette(nullptr));
}

TEST(DrawingClasses, OwnershipTemporariesAndSelection) {
  LiveCounts before;  // (the palette above stays until exit)
  {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    // The bitmap is made to match the screen because a fresh memory DC holds a one-bit bitmap and
    // would give a monochrome one. Detach takes the handle out of the temporary wrapper so that it
    // can be released.
    CDC *screen = CDC::FromHandle(GetDC(nullptr));
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(screen, 8, 8));
    ReleaseDC(nullptr, screen->Detach());
    CBitmap *oldBitmap = dc.SelectObject(&bmp);
    ASSERT_TRUE(oldBitmap);  // the stock one-bit bitmap, as a temporary object
    EXPECT_TRUE(oldBitmap->IsKindOf(RUNTIME_CLASS(CBitmap)));
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen *oldPen = dc.SelectObject(&red);
    EXPECT_EQ(oldPen->m_hObject, GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.SelectObject(oldPen), &red);  // the owner comes back, not a copy
    EXPECT_EQ(CPen::FromHandle(static_cast<HPEN>(red.m_hObject)), &red);
    // 99 is no pen style, and a constructor has no return value, so the failure arrives as an
    // exception.
    EXPECT_EQ(thrownKind([] { CPen bad(99, 1, COLORREF{0}); }), RUNTIME_CLASS(CResourceException));

    dc.FillSolidRect(0, 0, 8, 8, RGB(255, 255, 255));
    EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255));  // left set, as the class library does
    // The box covers x 1 to 5 and y 1 to 4. Red stops one pixel short on the top and left sides,
    // so both shared corners come out blue.
    dc.Draw3dRect(1, 1, 5, 4, RGB(255, 0, 0), RGB(0, 0, 255));
    {
      std::string rows;
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 7; ++x) {
          COLORREF c = dc.GetPixel(x, y);
          rows += c == RGB(255, 0, 0) ? 'r' : c == RGB(0, 0, 255) ? 'b' : '.';
        }
        rows += '|';
      }
      EXPECT_EQ(rows, ".......|.rrrrb.|.r...b.|.r...b.|.bbbbb.|.......|");
    }
    CFont font;
    // The size is in tenths of a point: 120 is 12 points, and 12 * 96 / 72 = 16 pixels. The
    // negative sign asks for character height, not cell height.
    ASSERT_TRUE(font.CreatePointFont(120, "Arial", &dc));
    LOGFONT lf;
    font.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -16);  // 12 points at 96 dpi
    CFont *oldFont = dc.SelectObject(&font);
    EXPECT_GT(dc.GetTextExtent("Im 12").cx, 20);
    CString face;
    dc.GetTextFace(face);
    EXPECT_EQ(face, "Arial");
    dc.SelectObject(oldFont);
    CPalette pal;
    ASSERT_TRUE(pal.CreateHalftonePalette(&dc));
    EXPECT_EQ(pal.GetEntryCount(), 256);
    CRgn a, b;
    a.CreateRectRgn(0, 0, 4, 4);
    b.CreateEllipticRgn(2, 2, 8, 8);
    CRgn both;
    // CombineRgn writes into an existing region, so the destination is created empty first.
    both.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(both.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
    // The point lies outside the 4 x 4 square but at the centre of the ellipse, so it shows that
    // the second region was joined in.
    EXPECT_TRUE(both.PtInRegion(CPoint(5, 5)));
    // bmp is declared after dc and so is destroyed before it; it has to be out of the DC by then.
    dc.SelectObject(oldBitmap);
    // Temporary wrappers would otherwise still be counted below. Pointers such as oldBitmap and
    // oldPen must not be used after this.
    CGdiObject::DeleteTempMap();
    CDC::DeleteTempMap();
  }
  EXPECT_TRUE(before == LiveCounts{});
}
