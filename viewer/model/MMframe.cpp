/*
 * Works out where frames lie in space and which of them belong together. Two direction vectors
 * give a normal by cross product, its largest component gives the main axis, and the position
 * along that axis drives frame comparison, the regular-stack test and the nearest-frame search. A
 * list deletes the frames that name it as owner, and a frame passes reference counting on to that
 * owner. Orientations, presets, units and extra values are shared by count, while a position or
 * stored window belongs to one frame.
 */
#include "viewer/model/MMframe.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/BAappConfig.h"
#include "Sl/SLfields.h"
#include "Sl/SLnode.h"
#include "gp/GPobject.h"
#include "objects/OBhub.h"
#include "platform/mfc/afxdisp.h"
#include "viewer/model/MMextraInfos.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/model/MMrefCount.h"
#include "viewer/model/MMwlPresets.h"

namespace {

// Entries of "AppConfig.ini" (section "DISPLAY").
const int kSliceToleranceEntry = 32;
const int kAngleToleranceEntry = 33;
const int kDefaultSliceTolerance = 1;  // percent
const int kDefaultAngleTolerance = 5;  // degrees
const uint8_t kNotRead = 255;
const double kRadiansPerDegree = 0.017453292519943295;

// Orientations whose components differ less than this are the same.
const float kSameOrientation = 0.031415926535897934f;
// Slice positions closer than this are equal.
const float kSamePosition = 0.0001f;
const double kNoDistance = 1000000.0;
const int kSpacingDecimals = 100000;
// The series date of an image that does not know it.
const int kUnknownYear = 1000;

int32_t g_frameSerial = 0;

uint8_t cachedEntry(uint8_t &cache, int entry, int defaultValue) {
  if (cache == kNotRead) cache = static_cast<uint8_t>(GetAppConfig()->GetInt(entry, defaultValue));
  return cache;
}

uint8_t g_sliceTolerance = kNotRead;
uint8_t g_angleTolerance = kNotRead;

// A text the base image does not know: empty, and 0.
int32_t unknownText(CString &text) {
  text.Empty();
  return 0;
}

template <class T>
int32_t ascending(T a, T b) {
  return a > b ? 1 : a < b ? -1 : 0;
}

}  // namespace

// The result is built completely before it is stored, so out may be the same vector as a or b.
int32_t MMvec3Cross(const MMvec3 *a, const MMvec3 *b, MMvec3 *out) {
  if (!a || !b || !out) return kMMvecNullPointer;
  *out = MMvec3{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  return 0;
}

int32_t MMvec3Dot(const MMvec3 *a, const MMvec3 *b, float *out) {
  if (!a || !b || !out) return kMMvecNullPointer;
  *out = a->x * b->x + a->y * b->y + a->z * b->z;
  return 0;
}

// Parallel or zero directions have no normal and give no axis. Directions (1,0,0) and (0,1,0) give
// the normal (0,0,1), so axial. Equal x and y components above z, as in the normal (1,1,0), reach
// the last line and give coronal; a tie with z for the largest gives axial.
int32_t MMgetMainAxis(const MMvec3 &first, const MMvec3 &second) {
  MMvec3 n;
  MMvec3Cross(&first, &second, &n);
  if (n.x == 0 && n.y == 0 && n.z == 0) return MM_AXIS_NONE;
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax > ay) return ax > az ? MM_AXIS_SAGITTAL : MM_AXIS_AXIAL;
  return az < ay ? MM_AXIS_CORONAL : MM_AXIS_AXIAL;
}

float MMaxisComponent(const MMvec3 &p, int32_t axis) {
  switch (axis) {
    case MM_AXIS_AXIAL:
      return p.z;
    case MM_AXIS_SAGITTAL:
      return p.x;
    case MM_AXIS_CORONAL:
      return p.y;
    default:
      return 0;
  }
}

double MMgetAngleTolerance() {
  return cachedEntry(g_angleTolerance, kAngleToleranceEntry, kDefaultAngleTolerance) *
         kRadiansPerDegree;
}

int32_t MMgetSliceTolerance() {
  return cachedEntry(g_sliceTolerance, kSliceToleranceEntry, kDefaultSliceTolerance);
}

CMMimageOrientation::CMMimageOrientation(const MMvec3 &column, const MMvec3 &row)
    : m_column(column), m_row(row) {
  MMgetAngleTolerance();
}

int32_t CMMimageOrientation::Release() { return MMreleaseRef(this, m_refCount); }

bool CMMimageOrientation::IsSame(const CMMimageOrientation *o) const {
  if (!o) return false;
  const float mine[6] = {m_column.x, m_column.y, m_column.z, m_row.x, m_row.y, m_row.z};
  const float theirs[6] = {o->m_column.x, o->m_column.y, o->m_column.z,
                           o->m_row.x,    o->m_row.y,    o->m_row.z};
  // Compares component by component, not by angle: turning (1,0,0) by 1 degree shifts a component
  // by about 0.017 and still matches, while 2 degrees shift it by 0.035 and do not. The negated
  // test makes a NaN component count as different.
  for (int i = 0; i < 6; ++i)
    if (!(std::fabs(mine[i] - theirs[i]) < kSameOrientation)) return false;
  return true;
}

double CMMimageOrientation::AngleTo(const CMMimageOrientation &other) const {
  MMvec3 a, b;
  float dot = 0;
  MMvec3Cross(&m_column, &m_row, &a);
  MMvec3Cross(&other.m_column, &other.m_row, &b);
  MMvec3Dot(&a, &b, &dot);
  // Rounding can leave the dot product of equal normals just above 1, where acos yields NaN, hence
  // the clamp. The result is the true angle only if the two directions of each frame are
  // perpendicular and of unit length.
  return std::acos(std::clamp(double(dot), -1.0, 1.0));
}

// In an axial frame, x goes to whichever direction has the larger x component and y to the other,
// so the two codes never name the same axis; the other planes work alike. Row (-1,0,0) with column
// (0,1,0) yields row code -2 and column code 3. A component of exactly 0 takes the negative code.
int32_t CMMimageOrientation::GetAxisCodes(int32_t *rowCode, int32_t *columnCode) const {
  const MMvec3 &r = m_row, &c = m_column;
  auto sign = [](float component, int32_t code) { return component <= 0 ? -code : code; };
  enum { kZ = 1, kX = 2, kY = 3 };
  int32_t row = 0, column = 0;
  const int32_t axis = GetMainAxis();
  switch (axis) {
    case MM_AXIS_AXIAL:
      if (c.x * c.x < r.x * r.x)
        row = sign(r.x, kX), column = sign(c.y, kY);
      else
        row = sign(r.y, kY), column = sign(c.x, kX);
      break;
    case MM_AXIS_SAGITTAL:
      if (c.z * c.z < r.z * r.z)
        row = sign(r.z, kZ), column = sign(c.y, kY);
      else
        row = sign(r.y, kY), column = sign(c.z, kZ);
      break;
    case MM_AXIS_CORONAL:
      if (c.x * c.x < r.x * r.x)
        row = sign(r.x, kX), column = sign(c.z, kZ);
      else
        row = sign(r.z, kZ), column = sign(c.x, kX);
      break;
    default:
      break;
  }
  if (rowCode) *rowCode = row;
  if (columnCode) *columnCode = column;
  return axis;
}

// The owner is kept without a reference: the list deletes its frames, so a counted one would keep
// the list alive for good.
CMMframe::CMMframe(CMMlistFrame *owner) : m_owner(owner), m_serialNumber(g_frameSerial++) {}

CMMframe::~CMMframe() {
  delete m_position;
  delete m_storedWindow;
  if (m_orientation) m_orientation->Release();
  if (m_modalityLut) m_modalityLut->Release();
  if (m_windowPresets) m_windowPresets->Release();
}

int32_t CMMframe::AddRef() { return m_owner ? m_owner->AddRef() : 0; }

int32_t CMMframe::Release() { return m_owner ? m_owner->Release() : 0; }

CMMframeWindow *CMMframe::GetStoredWindow() {
  if (!m_storedWindow) m_storedWindow = new CMMframeWindow;
  return m_storedWindow;
}

float CMMframe::GetSliceSpacing() {
  const float between = GetSpacingBetweenSlices();
  return between != 0 ? between : GetSliceThickness();
}

void CMMframe::SetWindowPresets(CMMwlPresetList *presets) {
  // The new reference is taken before the old one is dropped; in the other order, setting the
  // object already held could destroy it first. The other counted setters keep the same order.
  if (presets) presets->AddRef();
  if (m_windowPresets) m_windowPresets->Release();
  m_windowPresets = presets;
}

void CMMframe::SetOrientation(CMMimageOrientation *orientation) {
  if (orientation) orientation->AddRef();
  if (m_orientation) m_orientation->Release();
  m_orientation = orientation;
}

void CMMframe::SetPosition(MMvec3 *position) {
  // Setting the pointer already held must do nothing, or it would be deleted and then kept.
  if (position == m_position) return;
  delete m_position;
  m_position = position;
}

void CMMframe::SetModalityLut(CMMmodalityLut *lut) {
  if (lut) lut->AddRef();
  if (m_modalityLut) m_modalityLut->Release();
  m_modalityLut = lut;
}

int32_t CMMframe::GetMainAxis() {
  return m_orientation ? m_orientation->GetMainAxis() : MM_AXIS_NONE;
}

float CMMframe::GetSlicePosition() {
  return m_position ? MMaxisComponent(*m_position, GetMainAxis()) : 0.0f;
}

int32_t CMMframe::GetExtrema(double *maximum, double *minimum) {
  GPobject *range = GPnewObject(GP_KIND_VECTOR, "extrema");
  if (!range) return 0;
  int32_t ok = 0;
  if (GPallocObject(range, 2, 0, 0, 1, 'D', 0.0) == 0) {
    // Asked before GetPixelImage, which may make an image: comparing the two later shows whether
    // this call caused it and has to free it.
    GPobject *held = GetHeldPixelImage();
    if (GPobject *pixels = GetPixelImage()) {
      const double *values = static_cast<const double *>(GPgetData(range));
      // The engine writes (minimum, maximum).
      if (values && GPextrema(pixels, range, nullptr, nullptr, nullptr) == 0) {
        if (minimum) *minimum = values[0];
        if (maximum) *maximum = values[1];
        ok = 1;
      }
      GPfreeObject(range);
      range = nullptr;
      if (pixels != held) FreePixelImage();
    }
  }
  if (range) GPfreeObject(range);
  return ok;
}

int32_t MMcompareFrames(CMMframe *a, CMMframe *b, int32_t key) {
  if (!a) return b ? 1 : 0;
  if (!b) return -1;
  if (key == MM_SORT_SLICE_POSITION || key == MM_SORT_SLICE_POSITION_DESC) {
    // Positions on different axes cannot be compared, so the key falls back to the number order of
    // the same direction: 4 becomes 0 and 5 becomes 1. A frame without a main axis stays in
    // position order, where its position counts as 0.
    const int32_t axisA = a->GetMainAxis(), axisB = b->GetMainAxis();
    if (axisA != MM_AXIS_NONE && axisB != MM_AXIS_NONE && axisA != axisB)
      key = key == MM_SORT_SLICE_POSITION ? MM_SORT_NUMBER : MM_SORT_NUMBER_DESC;
  }
  if (key < 0 || key > MM_SORT_SEQUENCE_DESC) return 0;
  int32_t order = 0;
  // Both keys of a pair share one case: 5 / 2 * 2 is 4, and an odd key only flips the sign at the
  // end. Nulls have returned before that, so they stay last in descending order too.
  switch (key / 2 * 2) {
    case MM_SORT_NUMBER:
      order = ascending(a->GetSortNumber(), b->GetSortNumber());
      break;
    case MM_SORT_IMAGE_NUMBER:
      order = ascending(a->GetImageNumber(), b->GetImageNumber());
      break;
    case MM_SORT_SLICE_POSITION: {
      const float pa = a->GetSlicePosition(), pb = b->GetSlicePosition();
      order = std::fabs(pa - pb) < kSamePosition ? 0 : ascending(pa, pb);
      break;
    }
    default:
      order = ascending(a->GetSequenceIndex(), b->GetSequenceIndex());
      break;
  }
  return key % 2 ? -order : order;
}

CMMlistFrame::CMMlistFrame() : CObList(10) {}

CMMlistFrame::~CMMlistFrame() {
  while (!IsEmpty()) {
    CObject *item = RemoveTail();
    auto *frame = static_cast<CMMframe *>(item);
    // A list may hold frames of another list; those are left for their owner to delete.
    if (frame && frame->GetOwner() == this) delete frame;
  }
}

int32_t CMMlistFrame::Release() { return MMreleaseRef(this, m_refCount); }

int32_t CMMunitList::Release() { return MMreleaseRef(this, m_refCount); }

CMMimage::CMMimage() { MMgetSliceTolerance(); }

CMMimage::~CMMimage() {
  if (m_unitList) m_unitList->Release();
  if (m_extraInfos) m_extraInfos->Release();
  delete m_stack;
}

CMMframe *CMMimage::GetFrameAt(int32_t index) {
  POSITION pos = index >= 0 ? FindIndex(index) : nullptr;
  return pos ? static_cast<CMMframe *>(GetAt(pos)) : nullptr;
}

void CMMimage::SetUnitList(CMMunitList *units) {
  if (units) units->AddRef();
  if (m_unitList) m_unitList->Release();
  m_unitList = units;
}

void CMMimage::SetExtraInfos(CMMextraInfos *infos) {
  if (infos) infos->AddRef();
  if (m_extraInfos) m_extraInfos->Release();
  m_extraInfos = infos;
}

int32_t CMMimage::GetFrameOfReferenceUID(CString &uid) { return unknownText(uid); }

COleDateTime CMMimage::GetSeriesDate() { return COleDateTime(kUnknownYear, 1, 1, 0, 0, 0); }

int32_t CMMimage::GetPatientSex(CString &sex) {
  sex.Empty();
  SLnode *patient = GetPatientNode();
  auto *record = patient ? patient->GetRecord() : nullptr;
  // The type must be checked before the cast below. Past this point the answer is 1 even if the
  // sex field is empty.
  if (!record || record->objectType != DB_Patient) return 0;
  char text[SL_FIELD_BUFFER] = {};
  OBpatientVaGet(static_cast<patientOB *>(record), IoNsex, text, 0);
  sex = text;
  return 1;
}

int32_t CMMimage::GetSeriesInstanceUID(CString &uid) { return unknownText(uid); }

int32_t CMMimage::GetModality(CString &modality) { return unknownText(modality); }

int32_t CMMimage::GetBodyPart(CString &bodyPart) { return unknownText(bodyPart); }

int32_t CMMimage::GetSeriesTitle(CString &title) { return unknownText(title); }

int32_t CMMimage::GetPixelUnit() {
  return m_unitList && !m_unitList->units.empty() ? m_unitList->units.front() : MM_UNIT_NONE;
}

// Reorders no frame: only a copy of the positions is sorted. The old record goes first, so every
// early return leaves none. For positions 30, 25 and 20.04 the step is 5 and the default tolerance
// 1 percent of it, 0.05; the second gap of 4.96 passes, and the spacing is the mean gap, 4.98.
void CMMimage::SortFramesAlongNormal() {
  delete m_stack;
  m_stack = nullptr;
  const int32_t count = int32_t(GetCount());
  if (count < 2) return;
  CMMframe *first = GetFrameAt(0);
  if (!first || !first->GetOrientation() || !first->GetPosition()) return;
  const int32_t axis = first->GetMainAxis();
  if (axis == MM_AXIS_NONE) return;
  std::vector<float> along;
  along.reserve(size_t(count));
  for (POSITION pos = GetHeadPosition(); pos;) {
    auto *f = static_cast<CMMframe *>(GetNext(pos));
    if (!f || f->GetMainAxis() != axis || !f->GetOrientation() || !f->GetPosition() ||
        !f->GetOrientation()->IsSame(first->GetOrientation()))
      return;
    along.push_back(MMaxisComponent(*f->GetPosition(), axis));
  }
  std::sort(along.begin(), along.end(), [](float a, float b) { return a > b; });
  const double step = double(along[0]) - along[1];
  if (step == 0) return;
  const double tolerance = MMgetSliceTolerance() * step * 0.01;
  for (size_t i = 1; i < along.size(); ++i)
    if (std::fabs((double(along[i - 1]) - along[i]) - step) > tolerance) return;
  const double spacing = (double(along.front()) - along.back()) / double(count - 1);
  auto *record = new MMstackRecord;
  record->axis = axis;
  // Rounds to five decimals, so float noise such as 4.9999983 is stored as 5.
  record->spacing = float(std::trunc(spacing * kSpacingDecimals + 0.5) / kSpacingDecimals);
  m_stack = record;
}

int32_t CMMimage::IsRegularStack() {
  // An existing record is reused, so call SortFramesAlongNormal after frames are added or removed.
  // Without a regular stack there is no record, and each call tests the frames again.
  if (!m_stack) SortFramesAlongNormal();
  return m_stack && m_stack->axis != MM_AXIS_NONE && HaveSameGeometry();
}

int32_t CMMimage::HaveSameGeometry() {
  CMMframe *first = GetFrameAt(0);
  if (!first) return 0;
  const double x0 = first->GetSpacingX(), y0 = first->GetSpacingY();
  // The first frame's x spacing sets the tolerance for both directions: at 0.5 it is 0.005, so
  // 0.504 matches and 0.506 does not.
  const double tolerance = x0 * x0 * 0.02;
  for (POSITION pos = GetHeadPosition(); pos;) {
    auto *f = static_cast<CMMframe *>(GetNext(pos));
    if (!f || f == first) continue;
    if (f->GetElementType() != first->GetElementType() ||
        std::fabs(f->GetSpacingX() - x0) > tolerance ||
        std::fabs(f->GetSpacingY() - y0) > tolerance || f->GetColumns() != first->GetColumns() ||
        f->GetRows() != first->GetRows() || f->GetPhotometric() != first->GetPhotometric())
      return 0;
  }
  return 1;
}

CMMframe *CMMimage::FindNearestFrame(float value, int32_t axis, int32_t *beyond) {
  if (beyond) *beyond = 0;
  if (axis == MM_AXIS_NONE) return nullptr;
  CMMframe *best = nullptr;
  double bestDistance = kNoDistance;
  for (POSITION pos = GetHeadPosition(); pos;) {
    auto *f = static_cast<CMMframe *>(GetNext(pos));
    if (!f || f->GetMainAxis() != axis || !f->GetPosition()) continue;
    const double d = std::fabs(double(MMaxisComponent(*f->GetPosition(), axis)) - value);
    // The comparison is strict, so of two equally near frames the first in list order wins.
    if (d < bestDistance) {
      bestDistance = d;
      best = f;
    }
  }
  // With slice spacing 5 and the nearest frame at 10, a value of 12 is within reach (distance 2)
  // and 16 is beyond (distance 6).
  if (best && beyond) *beyond = best->GetSliceSpacing() < bestDistance ? 1 : 0;
  return best;
}
