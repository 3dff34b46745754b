// The model shape base: a shape's geometry in image pixel coordinates
// (doubles, origin at the top-left pixel corner, y downwards), its pen and
// brush, display flags, the images it is shown in with one interactive twin
// per image, an optional observer and its manager.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/GRsettings.h"

class CGRcore;
class CGRframe;
class CGRmanager;
class CGRui;

struct GRpoint {
  double x;
  double y;
};

// Implemented by the viewer's measurements; attached to at most one shape.
class GRshapeObserver {
 public:
  virtual ~GRshapeObserver() = default;
  virtual int ClassId() { return 17; }
  virtual void ShapeEvent(CGRcore *shape, int code) = 0;
  virtual void ShapeGone(CGRcore *shape) = 0;
  virtual void Attach(CGRcore *shape) = 0;
  // The manager no longer needs a waiting observer: it disposes of itself.
  virtual void Release() = 0;
  virtual void TextSize(int size) = 0;
  virtual int MeasureKind() = 0;
};

// Shape event codes.
enum {
  GReventMoved = 0,
  GReventGeometry = 1,
  GReventSelected = 2,
  GReventDeselected = 3,
  GReventReselected = 4,
  GReventStyle = 5,
  GReventCalibration = 6,
  GReventMoveEnded = 7,
  GReventResizeEnded = 8,
  GReventSpecialEnded = 9,
  GReventCreated = 10,
  GReventTwinsSynced = 11,
};

// Flag bits of a shape.
enum : BYTE {
  GRflagVisible = 1,
  GRflagProgrammatic = 2,
  GRflagAllImages = 4,
  GRflagsInitial = GRflagVisible | GRflagAllImages,
};

// Shape type codes.
enum {
  GRshapeNone = 0,
  GRshapePoint = 1,
  GRshapeLine = 2,
  GRshapeDoubleLine = 3,
  GRshapeParallelLines = 4,
  GRshapeArrow = 5,
  GRshapeRect = 6,
  GRshapeEllipse = 7,
  GRshapeText = 8,
  GRshapeCaptionText = 9,
  GRshapePolygon = 10,
  GRshapePolyline = 11,
  GRshapeAngle = 12,
  GRshapeFreeHand = 13,
  GRshapeFreeHandLine = 14,
  GRshapeNoShape = 15,
  GRshapeGroup = 16,
};

// Rotation directions and mirror kinds.
enum { GRrotateLeft = 1, GRrotateRight = 2 };
enum { GRmirrorTopBottom = 1, GRmirrorLeftRight = 2 };

bool GRfinite(const GRpoint &p);

// Tells a caller whether an object died while outside code ran (an owner's
// change handler may delete the shape it was told about). The object holds a
// GRlife and ends it first thing in its destructor; a watch taken before the
// outside code ran answers afterwards. The watch shares a token with the life
// rather than the object pointing at the watches on the stack: a watch of an
// object that died is never written through it. A copied object has a life
// of its own.
class GRlife {
 public:
  GRlife() = default;
  GRlife(const GRlife &) {}
  GRlife &operator=(const GRlife &) { return *this; }
  // From the object's destructor: every watch of it is gone from here on.
  void End() { m_token.reset(); }

 private:
  friend class GRlifeWatch;
  std::shared_ptr<const char> m_token = std::make_shared<const char>();
};

class GRlifeWatch {
 public:
  // Watches nothing: gone from the start.
  GRlifeWatch() = default;
  explicit GRlifeWatch(const GRlife &life) : m_token(life.m_token) {}
  bool Gone() const { return m_token.expired(); }

 private:
  std::weak_ptr<const char> m_token;
};

using GRtwinMap = CMap<GRviewKey, const GRviewKey &, CGRui *, CGRui *>;

class CGRcore : public CObject {
  DECLARE_DYNCREATE(CGRcore)
 public:
  explicit CGRcore(COLORREF color = RGB(255, 0, 0));
  ~CGRcore() override;

  virtual CGRui *CreateUI(CGRframe *frame);
  virtual BOOL ApplyStyleToUI(CGRui *twin, BOOL redraw);
  // Code 5 also tells the owner window; then the observer hears the code.
  virtual int Notify(int code);
  virtual void Rotate90(int direction, double cx, double cy);
  virtual void Mirror(int direction, double axis);
  // Outputs untouched in the base.
  virtual void GetBounds(GRpoint &min, GRpoint &max);
  virtual BOOL RotateAboutCentre(int direction);
  virtual BOOL MirrorAboutCentre(int direction);
  virtual BOOL CopyFrom(CGRcore *other);
  virtual int GetType();
  virtual BOOL Attach(int32_t id, CGRmanager *manager, double x, double y, const GRviewKey &key,
                      const GRviewKeyList &keys);
  virtual BOOL GetLabelAnchor(GRpoint &anchor);
  virtual BOOL IsAllImagesFree();
  virtual BOOL GetRegion(CRgn &region, BOOL &hasArea);
  virtual BOOL RemoveTwin(CGRui *twin);
  virtual void RemoveTwinForKey(const GRviewKey &key);
  virtual CGRui *GetOrCreateTwin(CGRframe *frame);
  virtual int SyncTwins(const GRviewKeyList &keys, BOOL force);
  virtual void GetKeys(GRviewKeyList &keys);
  virtual BOOL SetAllImages(BOOL all);
  virtual BOOL SetColor(COLORREF color);
  virtual void SetLineWidth(int width);
  virtual void SetTextSize(int points);
  virtual void SetArrowStyle(int style);
  // Geometry setters keep the shape inside the image and write the values
  // really applied back; non-finite values change nothing.
  virtual int SetPoint(int index, GRpoint &point);
  virtual int MoveBy(GRpoint &delta);
  virtual int Scale(const GRpoint &origin, double fx, double fy);
  virtual int ResizeByHandle(const GRpoint &anchor, const GRpoint &old, const GRpoint &now);
  virtual BOOL AddPoint(const GRpoint &point);
  virtual int GetPointCount();
  // Leaves the outputs for indices outside the points.
  virtual void GetPoint(int index, GRpoint &point, int &width, int &height);

  void SetObserver(GRshapeObserver *observer) { m_observer = observer; }
  void ClearObserver() { m_observer = nullptr; }
  GRshapeObserver *GetObserver() const { return m_observer; }
  void SetVisible(BOOL on) { setFlag(GRflagVisible, on); }
  void SetProgrammatic(BOOL on) { setFlag(GRflagProgrammatic, on); }
  BOOL IsVisible() const { return (m_flags & GRflagVisible) != 0; }
  BOOL IsProgrammatic() const { return (m_flags & GRflagProgrammatic) != 0; }
  BOOL IsAllImages() const { return (m_flags & GRflagAllImages) != 0; }
  void GetImageSize(int &width, int &height) const;
  void RedrawOtherTwins(CGRui *except);
  void ApplyStyleToTwins(CGRui *except, BOOL redraw);
  void InvalidateTwins();
  void DeleteTwins(BOOL removeKeys);
  CGRui *FindTwinInFrame(CGRframe *frame);
  void NotifySelection(BOOL selected) { Notify(selected ? GReventSelected : GReventDeselected); }
  void RemoveFromManager();
  // Sends "WM_GREXTGRAPHICSCHANGED" to the owner window when it exists.
  void TellOwner(int change);

  int32_t m_id = 0;
  GRviewKey m_key;
  GRtwinMap m_twins;
  LOGPEN m_pen;
  LOGBRUSH m_brush;
  BYTE m_flags = GRflagsInitial;
  GRshapeObserver *m_observer = nullptr;
  CGRmanager *m_manager = nullptr;
  GRlife m_life;

 protected:
  // Re-syncs and redraws every twin after a rotation or mirroring.
  void AfterTurn();

 private:
  void setFlag(BYTE bit, BOOL on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
};
