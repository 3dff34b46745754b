/*
 * Does the arithmetic of the eight orientations by treating each as a permutation of the four
 * sides. Compose and Invert build a new side list and look up its row to get the next state
 * number, while the queries, MapCoordinates and ApplyToImage branch on that number directly. The
 * side table and both switches describe the same transforms, so a change to one must be carried
 * into the others.
 */
#include "dicom/BAorientation.h"

#include "gp/GPobject.h"

namespace {

// Entry k of a row is the stored side shown at displayed side k. Row 3, {3, 0, 1, 2}, puts the
// stored left side on top.
const int32_t kSides[8][4] = {
    {0, 1, 2, 3}, {0, 3, 2, 1}, {2, 1, 0, 3}, {3, 0, 1, 2},
    {2, 3, 0, 1}, {1, 2, 3, 0}, {1, 0, 3, 2}, {3, 2, 1, 0},
};

bool validState(int32_t s) { return s >= 0 && s < 8; }

int32_t findList(const int32_t l[4]) {
  for (int32_t s = 0; s < 8; ++s)
    if (kSides[s][0] == l[0] && kSides[s][1] == l[1] && kSides[s][2] == l[2] && kSides[s][3] == l[3])
      return s;
  // Only 8 of the 24 orderings of four sides have a row; any other list, or one with a repeated
  // side, gives 0, which callers cannot tell from a real match of row 0.
  return 0;
}

// Here out[stored side] is the displayed side where it ends up. State 3 gives {1, 2, 3, 0}, which
// is row 5.
void inverseList(int32_t state, int32_t out[4]) {
  for (int32_t k = 0; k < 4; ++k) out[kSides[state][k]] = k;
}

}  // namespace

void CImageOrientation::Set(int32_t state) {
  if (validState(state)) m_state = state;
}

int32_t CImageOrientation::FindFromCorners(int32_t top, int32_t right, int32_t bottom, int32_t left) {
  const int32_t l[4] = {top, right, bottom, left};
  return findList(l);
}

int32_t CImageOrientation::SetFromCorners(int32_t top, int32_t right, int32_t bottom, int32_t left) {
  m_state = FindFromCorners(top, right, bottom, left);
  return m_state;
}

int32_t CImageOrientation::GetCorners(int32_t* top, int32_t* right, int32_t* bottom, int32_t* left) const {
  const int32_t* s = kSides[validState(m_state) ? m_state : 0];
  if (top) *top = s[0];
  if (right) *right = s[1];
  if (bottom) *bottom = s[2];
  if (left) *left = s[3];
  return m_state;
}

bool CImageOrientation::Compose(int32_t t) {
  if (t == 8) {
    m_state = 0;
    return true;
  }
  if (!validState(t) || !validState(m_state)) return true;
  const int32_t* s = kSides[m_state];
  const int32_t* tl = kSides[t];
  // Applies t after the current state: state 3 with t = 2 gives {s[2], s[1], s[0], s[3]} = {1, 0,
  // 3, 2}, state 6.
  const int32_t l[4] = {s[tl[0]], s[tl[1]], s[tl[2]], s[tl[3]]};
  m_state = findList(l);
  return true;
}

bool CImageOrientation::Invert() {
  if (!validState(m_state)) return true;
  int32_t inv[4];
  inverseList(m_state, inv);
  m_state = findList(inv);
  return true;
}

int32_t CImageOrientation::MapCorners(int32_t top, int32_t right, int32_t bottom, int32_t left) const {
  const int32_t p[4] = {top, right, bottom, left};
  // The sides index inv below, so values outside 0..3 must stop here.
  for (int32_t k = 0; k < 4; ++k)
    if (p[k] < 0 || p[k] > 3) return 0;
  int32_t inv[4];
  inverseList(validState(m_state) ? m_state : 0, inv);
  const int32_t l[4] = {inv[p[0]], inv[p[1]], inv[p[2]], inv[p[3]]};
  return findList(l);
}

bool CImageOrientation::IsTransposed() const {
  return m_state == 3 || m_state == 5 || m_state == 6 || m_state == 7;
}

bool CImageOrientation::IsMirrored() const {
  return m_state == 1 || m_state == 2 || m_state == 6 || m_state == 7;
}

bool CImageOrientation::SwapIfTransposed(int32_t& a, int32_t& b) const {
  if (IsTransposed()) {
    int32_t t = a;
    a = b;
    b = t;
  }
  return true;
}

bool CImageOrientation::TransformSize(CImageSize& size) const { return SwapIfTransposed(size.cx, size.cy); }

bool CImageOrientation::MapCoordinates(int32_t& x, int32_t& y, int32_t w, int32_t h, bool zeroBased) const {
  const int32_t a = zeroBased ? -1 : 1;
  // Both inputs are saved because the cases overwrite x before y is computed.
  const int32_t ox = x, oy = y;
  switch (m_state) {
    case 1: x = w + a - ox; break;
    case 2: y = h + a - oy; break;
    // Zero-based with h = 3, the stored point (0, 0) goes to (2, 0), the top right corner.
    case 3: x = h + a - oy; y = ox; break;
    case 4: x = w + a - ox; y = h + a - oy; break;
    case 5: x = oy; y = w + a - ox; break;
    case 6: x = h + a - oy; y = w + a - ox; break;
    case 7: x = oy; y = ox; break;
    default: break;
  }
  return true;
}

bool CImageOrientation::MapPoint(CImagePoint& p, int32_t w, int32_t h, bool zeroBased) const {
  return MapCoordinates(p.x, p.y, w, h, zeroBased);
}

bool CImageOrientation::ApplyToImage(GPobject* source, GPobject* destination) const {
  switch (m_state) {
    case 0:
      if (source == destination) return true;
      return GPcopy(source, destination, 0) == 0;
    case 1: return GPmirrorVertical(source, destination) == 0;
    case 2: return GPmirrorHorizontal(source, destination) == 0;
    case 3: return RotateImageGP(source, destination, 270);
    case 4: return RotateImageGP(source, destination, 180);
    case 5: return RotateImageGP(source, destination, 90);
    case 6:
      // The angle counts counter-clockwise, so 270 is the clockwise quarter turn. The mirror then
      // works in place on destination, and only if the rotation succeeded.
      return RotateImageGP(source, destination, 270) && GPmirrorHorizontal(destination, destination) == 0;
    case 7:
      return RotateImageGP(source, destination, 90) && GPmirrorHorizontal(destination, destination) == 0;
    default: return false;
  }
}

bool RotateImageGP(GPobject* source, GPobject* destination, int32_t angle) {
  GPobject* angleObject = GPnewObject(GP_KIND_SCALAR, "AngleGP");
  if (!angleObject) return false;
  bool ok = false;
  if (GPallocObject(angleObject, 1, 0, 0, 1, 's', 0) == 0) {
    int16_t* data = static_cast<int16_t*>(GPgetData(angleObject));
    if (data) {
      *data = int16_t(angle);
      ok = GProtate(angleObject, source, destination) == 0;
    }
  }
  // Reached whether or not the rotation ran, so the angle object is released on failure too.
  GPfreeObject(angleObject);
  return ok;
}
