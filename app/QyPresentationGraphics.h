// A presentation state's graphic annotations as annotation shapes of one
// tile: texts become captions or labelled points, graphics become points,
// ellipses and polygons, all tied to the tile's view key and marked as placed
// by the program, so that the next conversion of the tile finds and removes
// them. The presentation state is outside input: objects that cannot be
// drawn as given are skipped, never guessed at. UI thread only.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

class CIrc;
class CImageOrientation;
class CMMviewMosaic;
class DCODgraphicLayer;
class DCODgraphicObject;
struct GRpoint;

// Annotation units: DISPLAY (fractions 0..1 of the displayed area) is
// converted; any other code is image pixels, used as they stand.
constexpr int32_t kQyUnitsDisplay = 2;

// Graphic types of a graphic object.
enum : int32_t {
  kQyGraphicPoint = 1,
  kQyGraphicPolyline = 2,
  kQyGraphicInterpolated = 3,
  kQyGraphicCircle = 4,
  kQyGraphicEllipse = 5,
};

// Horizontal justification of a text object's box.
enum : int32_t { kQyJustifyLeft = 1, kQyJustifyRight = 2, kQyJustifyCenter = 3 };

// Text size of the converted captions, in points.
constexpr int32_t kQyCaptionTextPoints = 9;

// The layer's colour: the high bytes of its RGB value, or its grey value's
// high byte on all three when the RGB value is (0, 0, 0).
COLORREF QyLayerColor(const DCODgraphicLayer &layer);

// Points a graphic type uses (the polylines at least one); 0 for a type
// that is not drawn.
int32_t QyGraphicPointsNeeded(int32_t type);

// Whether the object can be drawn: a known type with at least the points it
// uses, every coordinate finite, and in DISPLAY units every coordinate's
// hundredfold within 32 bits.
bool QyGraphicObjectUsable(const DCODgraphicObject &object);

// The caption alignment of a justification; fallback for other values.
int32_t QyCaptionAlignment(int32_t justification, int32_t fallback);

// A DISPLAY point (fractions of the displayed area as shown) in image pixels
// of the area (stored image coordinates, normalised, not empty) seen through
// shown, the tile's orientation. Fractions are cut to hundredths first. False
// when the point is not finite, its hundredfold leaves 32 bits or the area
// is empty.
bool QyDisplayFractionToImage(const RECT &area, const CImageOrientation &shown, GRpoint &point);

// The same for a tile: its presentation state's displayed area and its
// orientation. False without a usable area.
bool QyDisplayToImagePoint(CIrc *tile, GRpoint &point);

// Replaces the shapes an earlier conversion made for tile by the
// annotations of the tile's presentation state that apply to its frame (by
// frame, by image, then those for all images). Only tiles whose frame has
// an identity (instance UID, frame number) are handled.
void QyApplyPresentationGraphics(CMMviewMosaic *view, CIrc *tile);
