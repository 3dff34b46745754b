#include "app/QyPresentationGraphics.h"

#include <cmath>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "dicom/BAorientation.h"
#include "dicom/DCODpresentationState.h"
#include "graphics/GRcaption.h"
#include "graphics/GRframe.h"
#include "graphics/GRmanager.h"
#include "graphics/GRpoly.h"
#include "graphics/GRrect.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/render/MMirc.h"
#include "viewer/views/MMviewMosaic.h"

namespace {

// DISPLAY fractions are mapped through the orientation as hundredths of a
// 100 x 100 area.
constexpr int32_t kFractionArea = 100;
constexpr double kHundredfold = 100.0;
constexpr double kHundredth = 0.01;
// A hundredfold and its reflection in the area stay inside 32 bits.
constexpr double kHundredfoldLimit = 2147483647.0 - 2 * kFractionArea;
// The caption flag cleared and the one set on a converted caption.
constexpr BYTE kCaptionFlagCleared = GRcaptionFlagsInitial;
constexpr BYTE kCaptionFlagSet = GRcaptionFit;
// The key of the annotations for every image.
const char kAllImages[] = "all";

bool fitsHundredfold(double v) {
  return std::isfinite(v) && std::fabs(v * kHundredfold) <= kHundredfoldLimit;
}

BYTE highByte(uint16_t v) { return BYTE(v >> 8); }

// The object's point i.
GRpoint pointOf(const DCODgraphicObject &object, int32_t i) {
  return GRpoint{object.pointData[2 * i], object.pointData[2 * i + 1]};
}

// One conversion: the tile, its view key, the manager and the colour of the
// annotation being converted.
struct Conversion {
  explicit Conversion(CIrc *t) : tile(t) {}
  CIrc *tile;
  CGRmanager *manager = nullptr;
  GRviewKeyList keys;
  COLORREF color = 0;

  // point in image pixels: DISPLAY points converted, others unchanged.
  bool toImage(int32_t units, GRpoint &point) const {
    if (!GRfinite(point)) return false;
    return units != kQyUnitsDisplay || QyDisplayToImagePoint(tile, point);
  }
  CGRcore *create(int32_t type, const GRpoint &at) const {
    return manager->CreateShape(type, keys, FALSE, FALSE, at.x, at.y);
  }
  // Flag and colour of every shape made here, drawn above the others.
  void finish(CGRcore *shape) const {
    shape->SetProgrammatic(TRUE);
    shape->SetColor(color);
    if (CGRframe *frame = manager->GetActiveFrame()) {
      CObList one;
      one.AddTail(shape);
      frame->BringToFront(one);
    }
  }

  void text(const DCODtextObject &object) const;
  void graphic(const DCODgraphicObject &object) const;
};

void Conversion::text(const DCODtextObject &object) const {
  GRpoint a{object.boxTopLeftX, object.boxTopLeftY};
  GRpoint b{object.boxBottomRightX, object.boxBottomRightY};
  GRpoint anchor{object.anchorX, object.anchorY};
  if (a.x != b.x && a.y != b.y) {
    if (!toImage(object.boxUnits, a) || !toImage(object.boxUnits, b)) return;
    auto *caption = static_cast<CGRcoreCaptionText *>(create(GRshapeCaptionText, a));
    if (!caption) return;
    caption->AddPoint(b);
    caption->SetText(object.text.c_str());
    caption->SetTextSize(kQyCaptionTextPoints);
    caption->SetCaptionFlags(
        BYTE((caption->GetCaptionFlags() & ~kCaptionFlagCleared) | kCaptionFlagSet));
    caption->SetProgrammatic(TRUE);
    caption->SetColor(color);
    caption->SetJustification(
        QyCaptionAlignment(object.justification, caption->GetJustification()));
    // An anchor that cannot be placed leaves the caption without one.
    if (object.anchorVisible && toImage(object.anchorUnits, anchor)) caption->AddPoint(anchor);
    caption->RedrawOtherTwins(nullptr);
    return;
  }
  if (!toImage(object.anchorUnits, anchor)) return;
  auto *label = new (std::nothrow) CMMlabelFollower(manager);
  CGRcore *point = create(GRshapePoint, anchor);
  if (!label || !point) {
    delete label;
    if (point) manager->RemoveShape(point);
    return;
  }
  point->SetVisible(object.anchorVisible ? TRUE : FALSE);
  label->Attach(point);
  point->SetObserver(label);
  label->SetText(object.text.c_str());
  label->SetColor(color);
}

void Conversion::graphic(const DCODgraphicObject &object) const {
  if (!QyGraphicObjectUsable(object)) return;
  const int32_t units = object.units;
  CGRcore *shape = nullptr;
  switch (object.type) {
    case kQyGraphicPoint: {
      GRpoint p = pointOf(object, 0);
      if (!toImage(units, p)) return;
      shape = create(GRshapePoint, p);
      break;
    }
    case kQyGraphicCircle: {
      // The radius in the object's own units: the square around the circle
      // is what gets converted.
      const GRpoint c = pointOf(object, 0), e = pointOf(object, 1);
      const double r = std::sqrt((c.x - e.x) * (c.x - e.x) + (c.y - e.y) * (c.y - e.y));
      GRpoint lo{c.x - r, c.y - r}, hi{c.x + r, c.y + r};
      if (!toImage(units, lo) || !toImage(units, hi)) return;
      auto *ellipse = static_cast<CGRcoreEllipse *>(create(GRshapeEllipse, lo));
      if (!ellipse) return;
      ellipse->AddPoint(hi);
      if (object.isFilled) ellipse->SetFilled(TRUE);
      shape = ellipse;
      break;
    }
    case kQyGraphicEllipse: {
      GRpoint axis[CGRcoreEllipse::AxisPoints];
      double values[2 * CGRcoreEllipse::AxisPoints];
      for (int32_t i = 0; i < CGRcoreEllipse::AxisPoints; ++i) {
        axis[i] = pointOf(object, i);
        if (!toImage(units, axis[i])) return;
        values[2 * i] = axis[i].x;
        values[2 * i + 1] = axis[i].y;
      }
      auto *ellipse = static_cast<CGRcoreEllipse *>(create(GRshapeEllipse, axis[0]));
      if (!ellipse) return;
      ellipse->SetAxisPoints(values);
      if (object.isFilled) ellipse->SetFilled(TRUE);
      shape = ellipse;
      break;
    }
    case kQyGraphicPolyline:
    case kQyGraphicInterpolated: {
      // Interpolated curves are drawn with straight segments too.
      GRpoint p = pointOf(object, 0);
      if (!toImage(units, p)) return;
      auto *poly =
          static_cast<CGRcorePoly *>(create(object.isFilled ? GRshapePolygon : GRshapePolyline, p));
      if (!poly) return;
      // Room for every point at once: the shape grows its array by a few
      // points at a time, which a long line from a file would make slow.
      try {
        poly->m_points.reserve(size_t(object.pointCount) + 1);
      } catch (const std::bad_alloc &) {
        manager->RemoveShape(poly);
        return;
      }
      if (object.isFilled) poly->SetFilled(TRUE);
      // The shape starts with its first vertex twice (the second is the one
      // a drawing user moves): that one becomes the object's second point.
      for (int32_t i = 1; i < object.pointCount; ++i) {
        p = pointOf(object, i);
        // A point that cannot be placed ends the line.
        if (!toImage(units, p)) break;
        if (i == 1)
          poly->SetPoint(1, p);
        else
          poly->AddPoint(p);
      }
      shape = poly;
      break;
    }
    default:
      return;
  }
  if (shape) finish(shape);
}

// Takes out what an earlier conversion made for the tile's key: shapes shown
// in other tiles too only lose the key. Labels go with the shape they follow.
void removePrevious(CGRmanager *manager, const GRviewKey &key) {
  CObList all;
  manager->GetShapes(all);
  std::vector<CGRcore *> placed;
  for (POSITION p = all.GetHeadPosition(); p;) {
    auto *shape = static_cast<CGRcore *>(all.GetNext(p));
    if (shape->GetType() == GRshapeText && shape->GetObserver()) continue;
    if (shape->IsProgrammatic()) placed.push_back(shape);
  }
  for (CGRcore *shape : placed) {
    // Removing a shape may have removed others of the list (a point takes
    // its label along): touch only what the manager still holds.
    if (!manager->m_shapes.Find(shape)) continue;
    GRviewKeyList keys;
    shape->GetKeys(keys);
    POSITION at = nullptr;
    for (POSITION p = keys.GetHeadPosition(); p && !at;) {
      POSITION here = p;
      if (keys.GetNext(p) == key) at = here;
    }
    if (!at) continue;
    keys.RemoveAt(at);
    if (keys.IsEmpty())
      manager->RemoveShape(shape);
    else
      shape->SyncTwins(keys, TRUE);
  }
}

// The annotation lists of the frame, of its image and of every image, in
// that order, as one list holding a reference on each annotation.
DCODannotationList *mergedAnnotations(const DCODpresentationState &state,
                                      CMMframeIdentity &identity) {
  auto *merged = new (std::nothrow) DCODannotationList;
  if (!merged) return nullptr;
  const std::string uid = identity.GetSopInstanceUid();
  const int32_t frame = identity.GetFrameNumber();
  if (!uid.empty()) {
    if (frame > 0) merged->AppendAll(state.GetAnnotations(uid.c_str(), frame));
    merged->AppendAll(state.GetAnnotations(uid.c_str(), 0));
  }
  merged->AppendAll(state.GetAnnotations(kAllImages, 0));
  return merged;
}

}  // namespace

COLORREF QyLayerColor(const DCODgraphicLayer &layer) {
  if (layer.rgb[0] == 0 && layer.rgb[1] == 0 && layer.rgb[2] == 0) {
    const BYTE grey = highByte(layer.grayValue);
    return RGB(grey, grey, grey);
  }
  return RGB(highByte(layer.rgb[0]), highByte(layer.rgb[1]), highByte(layer.rgb[2]));
}

int32_t QyGraphicPointsNeeded(int32_t type) {
  switch (type) {
    case kQyGraphicPoint:
    case kQyGraphicPolyline:
    case kQyGraphicInterpolated:
      return 1;
    case kQyGraphicCircle:
      return 2;
    case kQyGraphicEllipse:
      return 4;
    default:
      return 0;
  }
}

bool QyGraphicObjectUsable(const DCODgraphicObject &object) {
  const int32_t needed = QyGraphicPointsNeeded(object.type);
  if (needed == 0 || object.pointCount < needed || !object.pointData) return false;
  const bool line = object.type == kQyGraphicPolyline || object.type == kQyGraphicInterpolated;
  const int64_t values = 2 * int64_t(line ? object.pointCount : needed);
  for (int64_t i = 0; i < values; ++i) {
    const double v = object.pointData[i];
    if (!std::isfinite(v)) return false;
    if (object.units == kQyUnitsDisplay && !fitsHundredfold(v)) return false;
  }
  return true;
}

int32_t QyCaptionAlignment(int32_t justification, int32_t fallback) {
  switch (justification) {
    case kQyJustifyLeft:
      return GRjustifyLeft;
    case kQyJustifyCenter:
      return GRjustifyCentre;
    case kQyJustifyRight:
      return GRjustifyRight;
    default:
      return fallback;
  }
}

bool QyDisplayFractionToImage(const RECT &area, const CImageOrientation &shown, GRpoint &point) {
  if (!fitsHundredfold(point.x) || !fitsHundredfold(point.y)) return false;
  const double width = double(area.right) - area.left, height = double(area.bottom) - area.top;
  if (!(width > 0) || !(height > 0)) return false;
  CImageOrientation back = shown;
  if (!back.Invert()) return false;
  // Truncated toward zero: 0.333 is 33 hundredths.
  const CImagePoint cut{int32_t(point.x * kHundredfold), int32_t(point.y * kHundredfold)};
  // The two integer conventions reflect v to 99 - v and 101 - v; the area's
  // own reflection, 100 - v, lies between them.
  CImagePoint zeroBased = cut, oneBased = cut;
  if (!back.MapPoint(zeroBased, kFractionArea, kFractionArea, true) ||
      !back.MapPoint(oneBased, kFractionArea, kFractionArea, false))
    return false;
  const double x = (double(zeroBased.x) + oneBased.x) / 2;
  const double y = (double(zeroBased.y) + oneBased.y) / 2;
  point.x = width * x * kHundredth + area.left;
  point.y = height * y * kHundredth + area.top;
  return true;
}

bool QyDisplayToImagePoint(CIrc *tile, GRpoint &point) {
  const DCODdisplayedArea *a = tile ? tile->GetDisplayedAreaRecord() : nullptr;
  if (!a) return false;
  RECT area{a->topLeftX, a->topLeftY, a->bottomRightX, a->bottomRightY};
  if (area.left > area.right) std::swap(area.left, area.right);
  if (area.top > area.bottom) std::swap(area.top, area.bottom);
  return QyDisplayFractionToImage(area, MMbuildIrcOrientation(tile), point);
}

void QyApplyPresentationGraphics(CMMviewMosaic *view, CIrc *tile) {
  CMMframeIdentity *identity = tile ? MMgetFrameIdentity(tile->GetFrame()) : nullptr;
  if (!view || !identity) return;
  GRviewKey key;
  key.Set(tile);
  if (CGRmanager *manager = view->GetAnnotationTool()) removePrevious(manager, key);

  DCODpresentationState *state = tile->GetPresentationState();
  if (!state) return;
  DCODannotationList *merged = mergedAnnotations(*state, *identity);
  if (!merged) return;
  Conversion c(tile);
  c.keys.AddTail(key);
  for (auto p = merged->Begin(); p != merged->End(); ++p) {
    const auto *annotation = static_cast<const DCODannotation *>(merged->GetAt(p));
    const DCODgraphicLayer *layer =
        annotation ? state->GetGraphicLayer(annotation->layer.c_str()) : nullptr;
    if (!layer) continue;
    c.color = QyLayerColor(*layer);
    if (!view->GetAnnotationTool()) view->StartAnnotationTool();
    c.manager = view->GetAnnotationTool();
    if (!c.manager) continue;
    for (auto t = annotation->TextsBegin(); t != annotation->TextsEnd(); ++t)
      if (*t) c.text(**t);
    for (auto g = annotation->GraphicsBegin(); g != annotation->GraphicsEnd(); ++g)
      if (*g) c.graphic(**g);
  }
  view->UpdateAnnotationFrames(FALSE);
  RefObjectRelease(merged);
}
