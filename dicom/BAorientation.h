// How a displayed image is turned and mirrored relative to its stored
// pixels: one of the eight rigid transforms of a rectangle.
#pragma once

#include <stdint.h>

struct GPobject;

struct CImagePoint {
  int32_t x;
  int32_t y;
};

struct CImageSize {
  int32_t cx;
  int32_t cy;
};

// States: 0 none, 1 mirror left-right, 2 mirror top-bottom, 3 rotate 90
// clockwise, 4 rotate 180, 5 rotate 90 counter-clockwise, 6 rotate 90
// clockwise then mirror top-bottom, 7 the transpose. Transform 8 of Compose
// means reset. Sides: 0 top, 1 right, 2 bottom, 3 left.
class CImageOrientation {
 public:
  CImageOrientation() : m_state(0) {}

  void Reset() { m_state = 0; }
  // Stores 0..7; anything else (8 included: it has no side list) is ignored.
  void Set(int32_t state);
  int32_t Get() const { return m_state; }

  static int32_t FindFromCorners(int32_t top, int32_t right, int32_t bottom, int32_t left);
  int32_t SetFromCorners(int32_t top, int32_t right, int32_t bottom, int32_t left);
  int32_t GetCorners(int32_t* top, int32_t* right, int32_t* bottom, int32_t* left) const;

  bool Compose(int32_t transform);
  bool AddTransform(int32_t transform) { return Compose(transform); }
  bool Invert();
  int32_t MapCorners(int32_t top, int32_t right, int32_t bottom, int32_t left) const;

  bool IsTransposed() const;
  bool IsMirrored() const;
  bool SwapIfTransposed(int32_t& a, int32_t& b) const;
  bool TransformSize(CImageSize& size) const;

  // Maps a point of the stored image (width w, height h) to the displayed
  // image; zeroBased: coordinates run 0..size-1, else 1..size.
  bool MapCoordinates(int32_t& x, int32_t& y, int32_t w, int32_t h, bool zeroBased) const;
  bool MapPoint(CImagePoint& point, int32_t w, int32_t h, bool zeroBased) const;

  // Builds the displayed image from the stored one in the engine.
  bool ApplyToImage(GPobject* source, GPobject* destination) const;

 private:
  int32_t m_state;
};

// Rotates an image by 90, 180 or 270 degrees counter-clockwise.
bool RotateImageGP(GPobject* source, GPobject* destination, int32_t angle);
