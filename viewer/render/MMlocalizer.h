// Localizer (reference) lines: where the plane of one image cuts another,
// clipped to the image. The coordinator remembers the planes shown across
// views; a tile's localizer state keeps what its inset of the scout image
// needs. UI thread only.
//
// Ownership: planes hold a reference on their frame's image; the state owns
// its planes, its inset cache and a copy of the block's settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CIrc;
class CMMframe;
class CMMlocalizerSettings;
class CQyUIdibSection;
struct GPobject;

class CMMimagePlane {
 public:
  CMMimagePlane() = default;
  ~CMMimagePlane();
  CMMimagePlane(const CMMimagePlane &) = delete;
  CMMimagePlane &operator=(const CMMimagePlane &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();

  void SetExtent(double width, double height) {
    m_width = width;
    m_height = height;
  }
  CMMframe *GetFrame() const { return m_frame; }
  // Takes its own reference on frame (null clears it).
  void SetFrame(CMMframe *frame);
  int32_t GetFrameNumber() const { return m_frameNumber; }
  void SetFrameNumber(int32_t n) { m_frameNumber = n; }
  // "%d" of the frame number; empty without frame.
  std::string GetLabel() const;
  // Frame, frame number and extent; 0 for null.
  int32_t CopyFrom(const CMMimagePlane *other);
  CMMimagePlane *Clone() const;

  HWND m_view = nullptr;             // the view showing the plane (coordinator only)
  double m_width = 0, m_height = 0;  // millimetres

 private:
  int32_t m_refCount = 1;
  CMMframe *m_frame = nullptr;
  int32_t m_frameNumber = 0;
};

// The part of the line where other's plane cuts target's that lies on the
// target image, in millimetres of target's plane: 1 with the end points,
// else 0 (no frame, orientation or position, planes within 20 degrees of
// parallel, or a line missing the image).
int32_t MMintersectPlanes(const CMMimagePlane *target, const CMMimagePlane *other, double *x1,
                          double *y1, double *x2, double *y2);

// Line kinds.
enum : int32_t { MM_LOCALIZER_CURRENT = 1, MM_LOCALIZER_BOUND = 2, MM_LOCALIZER_FURTHER = 3 };

// One localizer line to draw on a tile.
struct MMlocalizerLine {
  HDC dc = nullptr;
  CIrc *tile = nullptr;      // the tile the line is drawn on
  HFONT font = nullptr;      // null: Arial 14
  RECT clip = {0, 0, 0, 0};  // device coordinates; its corner is the view origin
  int32_t kind = MM_LOCALIZER_CURRENT;
  int32_t label = 0;
  int32_t width = 0, height = 0;  // the target image in pixels
  float columnSpacing = 0, rowSpacing = 0;
  const CMMimagePlane *target = nullptr;
  const CMMimagePlane *other = nullptr;
  int32_t white = 0;
  int32_t sizeA = 0, sizeB = 0;  // the smaller sets the pen width
};

// Aims line at the whole image of frame: plane becomes that image's plane
// (the frame, its extent in millimetres) and the line's target, and the
// line takes the image's size and pixel spacings.
void MMaimLocalizerLine(MMlocalizerLine &line, CMMimagePlane &plane, CMMframe *frame);

// Pen pattern of a kind for pen width n: dash and gap in pixels.
void MMlocalizerDashes(int32_t kind, int32_t n, DWORD dashes[2]);
// Draws the line; its label anchor in labelAnchor when given and drawn.
void MMdrawLocalizerLine(const MMlocalizerLine &line, POINT *labelAnchor = nullptr);

// A tile's localizer record: the bounds of the series, the inset cache and
// the settings of the block that drew it last.
class CMMlocalizerState {
 public:
  CMMlocalizerState() = default;
  ~CMMlocalizerState();
  CMMlocalizerState(const CMMlocalizerState &) = delete;
  CMMlocalizerState &operator=(const CMMlocalizerState &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();

  CMMlocalizerSettings *GetSettings() const { return m_settings; }
  // A clone of settings replaces the old ones; null clears them.
  void SetSettings(const CMMlocalizerSettings *settings);
  // Frees the inset image and bitmap and forgets its rectangle.
  void ResetInset();
  // Settings cloned, planes cloned, inset cache emptied.
  void CopyFrom(const CMMlocalizerState &other);
  CMMlocalizerState *Clone() const;

  CMMimagePlane *m_first = nullptr;
  CMMimagePlane *m_last = nullptr;
  GPobject *m_insetImage = nullptr;
  CQyUIdibSection *m_insetBitmap = nullptr;
  RECT m_insetRect = {0, 0, 0, 0};

 private:
  CMMlocalizerSettings *m_settings = nullptr;
  int32_t m_refCount = 1;
};

// A clone of the five values; null when it cannot be made.
CMMlocalizerSettings *MMcloneLocalizerSettings(const CMMlocalizerSettings *settings);

// The coordinator across views: the current plane, the range's first and
// last planes, and further planes, each with its view.
class CMMlocalizerManager {
 public:
  CMMlocalizerManager();
  ~CMMlocalizerManager();
  CMMlocalizerManager(const CMMlocalizerManager &) = delete;
  CMMlocalizerManager &operator=(const CMMlocalizerManager &) = delete;

  // The plane when it has a frame, else null.
  CMMimagePlane *GetCurrentPlane() const;
  CMMimagePlane *GetFirstPlane() const;
  CMMimagePlane *GetLastPlane() const;
  void SetFirstPlane(CIrc *tile, HWND view);
  void SetCurrentPlane(CIrc *tile, HWND view, bool redraw);
  void SetLastPlane(CIrc *tile, HWND view, bool redraw);
  void AddPlane(CIrc *tile, HWND view, bool redraw);
  void ClearPlanes(bool redraw);
  // The plane at position (null when it has no frame); position moves on,
  // to -1 after the last.
  CMMimagePlane *GetNextPlane(int &position) const;
  int GetPlaneCount() const { return int(m_planes.size()); }
  // Every series view is redrawn but view, when view is also previous.
  void InvalidateViews(HWND view, HWND previous);
  // A view that goes takes its planes along (current, first, last and
  // listed), so that no plane names it or holds its frames; the other
  // views are redrawn when one went. The number of planes taken.
  int32_t RemoveViewPlanes(HWND view);

 private:
  void setPlane(CMMimagePlane *plane, CIrc *tile, HWND view, bool redraw);

  CMMimagePlane *m_current;
  CMMimagePlane *m_first;
  CMMimagePlane *m_last;
  std::vector<CMMimagePlane *> m_planes;
};
