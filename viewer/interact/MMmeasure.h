// Measurements: an annotation shape with an observer that computes a value
// from the shape's points and the pixel size of the frame it was drawn on,
// and keeps a program-placed text shape (its label) beside the shape. The
// shape and its label carry the same observer: removing either removes the
// other, and the observer deletes itself last. UI thread only.
//
// The frame values come from the frame of the shape's view key (held by
// reference from Attach), not from whatever the tile shows later.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/GRcore.h"

class CIrc;
class CMMframe;
class CQyUIFloatingDialogBox;
class CGRcoreText;

// Measurement kinds.
enum : int32_t {
  MM_MEASURE_LABEL = 0,
  MM_MEASURE_POINT = 1,
  MM_MEASURE_ANGLE = 2,
  MM_MEASURE_DISTANCE = 3,
  MM_MEASURE_CALIBRATION = 4,
  MM_MEASURE_LINE_ANGLE = 7,
  MM_MEASURE_PARALLEL = 8,
  MM_MEASURE_POLYLINE = 9,
  MM_MEASURE_AREA = 10,
};

// Class id every measurement answers.
constexpr int kMMmeasureClassId = 17;
// Text size of a label follower, in points.
constexpr int kMMfollowerTextPoints = 9;

// Pixel size of a frame: millimetres per pixel, columns (x) and rows (y).
struct MMpixelSize {
  int32_t calibrated = 0;
  float x = 1.0f, y = 1.0f;
  float aspect = 1.0f;  // x / y
};

// The frame's pixel size; sizes 1 and 1 (not calibrated) without a frame or
// for values that are not positive and finite.
MMpixelSize MMreadPixelSize(CMMframe *frame);

// sqrt(((b.x - a.x) x)^2 + ((b.y - a.y) y)^2).
double MMsegmentLength(const GRpoint &a, const GRpoint &b, double x, double y);
// The angle from the direction a0->a1 to the direction b0->b1 in radians,
// horizontal differences scaled by aspect, wrapped into [-pi, pi].
double MMdirectionAngle(const GRpoint &a0, const GRpoint &a1, const GRpoint &b0, const GRpoint &b1,
                        double aspect);
// (int)(v) toward zero, clamped to 32 bits; "---" for a value not finite.
std::string MMformatTruncated(double v);
// (int)(|radians| in degrees + 0.5) as text ("---" when not finite).
std::string MMformatDegrees(double radians);
// "%1.<decimals>f" of v ("---" when not finite).
std::string MMformatFixed(double v, int decimals);
// The digits of the ratio: AppConfig [DISPLAY] RatioDecimals clamped to 0..6.
int MMgetRatioDecimals();

// The unit texts, loaded from the viewer's resources on first use.
const std::string &MMpixelUnit();
const std::string &MMlengthUnit();
const std::string &MMangleUnit();

// Label of a length: "25.0 mm" calibrated, "100 px" (whole pixels, rounded)
// otherwise.
std::string MMlengthLabel(double length, bool calibrated);
// Second label of parallel lines: the second length, and with a first line
// of non-zero length the ratio of the second to the first in percent.
std::string MMratioLabel(double first, double second, bool calibrated, int decimals);

// A program-placed label for shape at anchor, in the shape's views, not
// editable, fitted to its text; null when it cannot be made.
CGRcoreText *MMmakeLabel(CGRmanager *manager, CGRcore *shape, const GRpoint &anchor);
// Sets the label's text (when text is not null), moves it to anchor and
// redraws it.
void MMplaceLabel(CGRcoreText *label, const char *text, const GRpoint &anchor);
// Moves label down, in each of its views, clear of the measurements' labels
// made before it (labels of measurements sharing a point would cover each
// other).
void MMkeepLabelClear(CGRcoreText *label);
// Detaches other from its observer and removes it from its manager.
void MMremoveLinkedShape(CGRcore *other);
// The label follows the shape's views.
void MMsyncLabelViews(CGRcore *shape, CGRcoreText *label);

// The program's main window: the shell's, else the application's.
HWND MMmeasureMainWindow();
// True while the floating dialog's own window exists.
bool MMdialogAlive(CQyUIFloatingDialogBox *dialog);
// The window to show and place: the dialog's floating frame, else itself.
HWND MMdialogOuterWindow(CQyUIFloatingDialogBox *dialog);

// Where a measurement's shared dialog opens (screen coordinates): where its
// frame stood when it last went, else the top-left corner of the main
// window's client area. The frame's corner, not the dialog's: that one
// would creep down by a caption at every new dialog.
struct MMdialogPlace {
  bool remembered = false;
  POINT position{0, 0};
  POINT OpenAt() const;
  void Remember(CQyUIFloatingDialogBox *dialog);
};

class CMMmeasureObserver : public GRshapeObserver {
 public:
  explicit CMMmeasureObserver(CIrc *display);
  ~CMMmeasureObserver() override;
  CMMmeasureObserver(const CMMmeasureObserver &) = delete;
  CMMmeasureObserver &operator=(const CMMmeasureObserver &) = delete;

  int ClassId() override { return kMMmeasureClassId; }
  // Code 5 of the measured shape: the labels take its colour.
  void ShapeEvent(CGRcore *shape, int code) override;
  // Removes the other shapes of the measurement, then deletes this.
  void ShapeGone(CGRcore *shape) override;
  // Remembers the shape and, when it is shown in exactly one view, takes
  // that view's display object and frame.
  void Attach(CGRcore *shape) override;
  void Release() override { delete this; }
  void TextSize(int size) override;
  // Names display (not held: the tile holds the manager that holds the
  // shape that holds this; a tile that goes is forgotten), holds its
  // current frame and reads the frame values.
  virtual void SetImage(CIrc *display);
  virtual void SyncLabelViews();

  // Text and position of the label; nothing without one.
  void SetLabel(const char *text, const GRpoint &anchor);

  CGRcore *GetShape() const { return m_shape; }
  CGRcoreText *GetLabel() const { return m_label; }
  CMMframe *GetFrame() const { return m_frame; }
  CGRmanager *GetManager() const { return m_manager; }
  const MMpixelSize &GetPixelSize() const { return m_size; }

  // Every live measurement, oldest first (to reach the views of a series).
  static int GetLiveCount();
  static CMMmeasureObserver *GetLive(int index);

 protected:
  // The frame values again from the held frame.
  void reloadFrameValues();
  // Makes the label at the shape's anchor; false without anchor or label.
  bool makeLabelAtAnchor();
  // The second label of the kinds that have one.
  virtual CGRcoreText **secondLabel() { return nullptr; }
  // Recomputes and places the labels.
  virtual void relabel() {}

  CGRmanager *m_manager = nullptr;
  CGRcore *m_shape = nullptr;
  CGRcoreText *m_label = nullptr;
  CIrc *m_display = nullptr;
  CMMframe *m_frame = nullptr;
  MMpixelSize m_size;

 private:
  // The tile-gone hook: every live measurement forgets the tile.
  static void forgetTile(CIrc *tile);
};

// Distance along a two-point line (kind 3).
class CMMmeasureLine : public CMMmeasureObserver {
 public:
  using CMMmeasureObserver::CMMmeasureObserver;
  void Attach(CGRcore *shape) override;
  void ShapeEvent(CGRcore *shape, int code) override;
  int MeasureKind() override { return MM_MEASURE_DISTANCE; }
  // 0 unless the shape has exactly 2 points.
  double GetLength();

 protected:
  void relabel() override;
};

// Length of an open polygon without closing segment (kind 9).
class CMMmeasurePolyline : public CMMmeasureLine {
 public:
  using CMMmeasureLine::CMMmeasureLine;
  int MeasureKind() override { return MM_MEASURE_POLYLINE; }
  double GetLength();

 protected:
  void relabel() override;
};

// Angle at the vertex P1 of a three-point angle (kind 2).
class CMMmeasureAngle : public CMMmeasureObserver {
 public:
  using CMMmeasureObserver::CMMmeasureObserver;
  void Attach(CGRcore *shape) override;
  void ShapeEvent(CGRcore *shape, int code) override;
  int MeasureKind() override { return MM_MEASURE_ANGLE; }
  // Radians; 0 unless the shape has exactly 3 points.
  virtual double GetAngle();

 protected:
  void relabel() override;
};

// Angle between the two segments of a double line (kind 7).
class CMMmeasureLineAngle : public CMMmeasureAngle {
 public:
  using CMMmeasureAngle::CMMmeasureAngle;
  int MeasureKind() override { return MM_MEASURE_LINE_ANGLE; }
  // From P0->P1 to P2->P3; 0 unless the shape has exactly 6 points.
  double GetAngle() override;
};

// Lengths of parallel lines and the second in percent of the first (kind 8).
class CMMmeasureParallel : public CMMmeasureObserver {
 public:
  explicit CMMmeasureParallel(CIrc *display);
  void Attach(CGRcore *shape) override;
  // No base call: code 5 colours both labels itself.
  void ShapeEvent(CGRcore *shape, int code) override;
  void SyncLabelViews() override;
  int MeasureKind() override { return MM_MEASURE_PARALLEL; }
  // 0 unless the shape has exactly 10 points.
  double GetLength(bool second);
  CGRcoreText *GetSecondLabel() const { return m_label2; }

 protected:
  CGRcoreText **secondLabel() override { return &m_label2; }
  void relabel() override;

 private:
  CGRcoreText *m_label2 = nullptr;
  int m_decimals = 0;
};

// Keeps a 9-point text at a shape's label anchor (kind 0); no frame values.
class CMMlabelFollower : public GRshapeObserver {
 public:
  explicit CMMlabelFollower(CGRmanager *manager);
  ~CMMlabelFollower() override = default;
  CMMlabelFollower(const CMMlabelFollower &) = delete;
  CMMlabelFollower &operator=(const CMMlabelFollower &) = delete;

  int ClassId() override { return kMMmeasureClassId; }
  void ShapeEvent(CGRcore *shape, int code) override;
  void ShapeGone(CGRcore *shape) override;
  void Attach(CGRcore *shape) override;
  void Release() override { delete this; }
  void TextSize(int size) override;
  int MeasureKind() override { return MM_MEASURE_LABEL; }
  void SyncLabelViews();

  void SetText(const char *text);
  void SetColor(COLORREF color);
  void MoveLabel(const GRpoint &anchor);
  CGRcoreText *GetLabel() const { return m_label; }

 private:
  CGRmanager *m_manager = nullptr;
  CGRcore *m_shape = nullptr;
  CGRcoreText *m_label = nullptr;
};
