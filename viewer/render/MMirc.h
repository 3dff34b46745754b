// The state of one image tile (CIrc) and its shared, reference-counted
// parts: view geometry, display settings, LUT set with its window/level LUT
// cache, text-information holder and presentation-state reference. Linked
// tiles share parts, independent tiles copy them. The geometry operations
// live in MMircGeometry.cpp, rendering in MMircRender.cpp, the display
// context in MMircContext.cpp. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dicom/BAorientation.h"
#include "platform/mfc/afxcoll.h"
#include "platform/win/types.h"
#include "viewer/model/MMphotometric.h"

class CGRmanager;
class CMMframe;
class CMMimage;
class CMMlocalizerSettings;
class CMMlocalizerState;
class CMMlutCorrection;
class CMMmodalityLut;
class CMMtextInfoConfigPair;
class CMMwindowLevel;
class CPalette;
class DCODdisplayedArea;
class DCODpresentationState;
class CMMdisplaySessionValues;
struct GPobject;
struct CMMmaskCache;

// Render results of a tile.
enum : int32_t {
  MM_RENDER_DRAWN = 0,
  MM_RENDER_NOTHING = -1,
  MM_RENDER_INVALID = 2,  // the read finished without valid pixels
  MM_RENDER_NOT_READ = 3  // the pixels are not read yet
};

// Render flags.
enum : int32_t {
  MM_RENDER_NO_SHUTTER_OVERLAY = 2,  // neither display shutter nor overlay planes
  MM_RENDER_OVERLAY_BY_DESTINATION = 4
};

// Zoom modes of the geometry.
enum : int32_t { MM_ZOOM_FREE = 0, MM_ZOOM_FACTOR = 1, MM_ZOOM_FIT = 2 };

// Bounds of every zoomed size: refused zooms would make one larger than
// this or smaller than one pixel.
constexpr int32_t kMMmaxZoomedSize = 1 << 24;
// Interpolation modes of the engine's resizers and the variant flag.
constexpr int32_t kMMinterpolationModes = 8;
constexpr uint8_t kMMinterpolationVariant = 0x20;
// Window/level LUT lengths.
constexpr int32_t kMMwlLutSmall = 256;
constexpr int32_t kMMwlLutMedium = 4096;
constexpr int32_t kMMwlLutLarge = 65536;
// Entries of the display LUT, and the largest display level.
constexpr int32_t kMMdisplayLevels = 256;
constexpr int32_t kMMtopDisplayLevel = 255;
// The overlay colour in 32-bit destinations (yellow): the first plane's,
// and that of presentation-state bitmaps (the overlay element's top bit).
constexpr uint32_t kMMoverlayColour = 0xFFFF00;
// Overlay planes an image may have, one bit of the overlay element each.
constexpr int32_t kMMoverlayPlanes = 16;
// The colour of overlay plane `plane` (its bit in an overlay element of
// `bits` bits) in 32-bit destinations: every plane its own.
uint32_t MMoverlayPlaneColour(int32_t plane, int32_t bits);

// True for a frame shown through a grey-scale window (photometric code
// outside the colour ones, and pixels the LUT path can index).
bool MMframeIsGreyscale(CMMframe *frame);

// rnd: v + 0.5 toward zero; trunc: toward zero; both through the engine's
// float-to-integer rule and clamped to 32 bits.
int32_t MMrnd(double v);
int32_t MMtrunc(double v);

// The render caches (window/level LUT shared across frames, composed table)
// are on unless switched off; with them off every render rebuilds its
// tables, which is what the caches must match pixel for pixel.
void MMsetRenderCaches(bool on);
bool MMrenderCachesOn();
// Bytes of the bands a turned region is resampled in with the caches on
// (0: the default); tests make them small so renders cross band edges.
void MMsetRenderBandBytes(uint32_t bytes);
// The block path whole 16 x 16 blocks of 32-bit elements are turned
// through: the widest the processor has (the default), or SSE2, which tests
// force so that both paths are checked against the reference on any machine.
enum class MMplacePath { Widest, Sse2 };
void MMsetPlacePath(MMplacePath path);

class CIrc;

class CMMdisplaySettings {
 public:
  CMMdisplaySettings() = default;
  ~CMMdisplaySettings();
  CMMdisplaySettings(const CMMdisplaySettings &) = delete;
  CMMdisplaySettings &operator=(const CMMdisplaySettings &) = delete;
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();

  // Stores the tile itself (a reference taken); null clears it. While it
  // is set, the pixel buffers of its frame's image node are retained (the
  // source's frame stays the same).
  void SetLocalizerSource(CIrc *source);
  CIrc *GetLocalizerSource() const { return m_localizerSource; }
  // The tile's localizer record (a reference taken); null releases it.
  void SetLocalizerState(CMMlocalizerState *state);
  CMMlocalizerState *GetLocalizerState() const { return m_localizerState; }

  float m_aspectX = 1.0f;
  float m_aspectY = 1.0f;
  CImageOrientation m_orientation;
  uint8_t m_viewFlags = 0;

 private:
  int32_t m_refCount = 1;
  CIrc *m_localizerSource = nullptr;
  CMMlocalizerState *m_localizerState = nullptr;
};

class CMMviewGeometry {
 public:
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();
  void CopyFrom(const CMMviewGeometry &other);

  CImageOrientation m_orientation;  // the user's rotation and mirror
  uint8_t m_interpolation = 0;
  int32_t m_zoomMode = MM_ZOOM_FIT;
  float m_zoom = 1.0f;
  float m_panX = 0.5f, m_panY = 0.5f;
  RECT m_visible = {0, 0, 0, 0};

 private:
  int32_t m_refCount = 1;
};

// The stored-value to display-level LUT and the inputs it was built from.
class CMMwlLutCache {
 public:
  CMMwlLutCache() = default;
  ~CMMwlLutCache();
  CMMwlLutCache(const CMMwlLutCache &) = delete;
  CMMwlLutCache &operator=(const CMMwlLutCache &) = delete;
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();

  // (Re)allocates "LUT" with length 8-bit entries and forgets the key; false
  // on failure (the old LUT kept).
  bool Allocate(int32_t length);
  int32_t GetLength() const;
  GPobject *GetLut() const { return m_lut; }
  // The stored value of the LUT's first entry.
  int32_t GetMinStored() const { return m_minStored; }
  // Changes whenever the LUT's entries may have; unique across caches.
  uint64_t GetSerial() const { return m_serial; }
  // The LUT for these inputs covering stored values minStored..maxStored,
  // indexed from GetMinStored: kept when the inputs equal the cached ones,
  // window is not marked changed and the range lies inside the LUT, else
  // rebuilt from minStored; null when there is no LUT. With share, a LUT
  // that starts below minStored serves too (frames of different minima share
  // it); without, it must start there: a resampler that overshoots the
  // frame's range reads the clamped ends of a table that starts at its
  // minimum. A window whose maximum is not above its minimum uses
  // (valueMin, valueMax) meanwhile.
  GPobject *Build(CMMwindowLevel *window, CMMlutCorrection *correction, CMMmodalityLut *modality,
                  int32_t minStored, int32_t maxStored, bool share, double valueMin,
                  double valueMax);

 private:
  void forget();

  int32_t m_refCount = 1;
  GPobject *m_lut = nullptr;
  CMMwindowLevel *m_window = nullptr;
  CMMlutCorrection *m_correction = nullptr;
  CMMmodalityLut *m_modality = nullptr;
  uint32_t m_modalityChanges = 0;
  uint32_t m_windowChanges = 0;
  int32_t m_minStored = 0;
  double m_valueMin = 0, m_valueMax = 0;  // what a degenerate window used
  uint64_t m_serial = 0;
  bool m_valid = false;
};

class CMMlutSet {
 public:
  CMMlutSet() = default;
  virtual ~CMMlutSet();
  CMMlutSet(const CMMlutSet &) = delete;
  CMMlutSet &operator=(const CMMlutSet &) = delete;
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();

  virtual int32_t GetLutIndex() const { return m_lutIndex; }
  virtual void SetLutIndex(int32_t index) { m_lutIndex = int16_t(index); }

  // "LUT_DISP": 256 entries, 'C' on palette displays, else 'L'; false on failure.
  bool CreateDisplayLut();
  // Fills it (created when missing); false without the palette it needs.
  bool FillDisplayLut();
  GPobject *GetDisplayLut() const { return m_displayLut; }
  // "localLut": the display LUT's entry of every entry of lut (a window/level
  // LUT whose entries change with serial), kept while neither changed. Owned
  // by the set; null on failure.
  GPobject *Compose(GPobject *lut, uint64_t serial);
  // Takes ownership of correction (null leaves a default one).
  void SetCorrection(CMMlutCorrection *correction);
  CMMlutCorrection *GetCorrection();
  CMMwlLutCache *GetCache() const { return m_cache; }
  void SetCache(CMMwlLutCache *cache);
  // A copy: index, SUV mode, a clone of the correction, a cache whose LUT
  // has this one's length, a display LUT made and filled. Null on failure.
  CMMlutSet *Copy() const;
  // The session's correction, inverse flag and pseudo-colour LUT.
  void ApplyDisplaySession(CMMdisplaySessionValues *session, DCODpresentationState *state,
                           CMMframe *frame);

  int32_t m_suvMode = 0;

 private:
  int32_t m_refCount = 1;
  GPobject *m_displayLut = nullptr;
  CMMlutCorrection *m_correction = nullptr;
  CMMwlLutCache *m_cache = nullptr;
  int16_t m_lutIndex = 0;
  // The composed table and what it was made from (the display LUT's bytes).
  GPobject *m_composed = nullptr;
  uint64_t m_composedSerial = 0;
  std::vector<uint8_t> m_composedDisplay;
};

// What a tile does with a text-information pair, which it holds without
// knowing it: the text information installs these with its pairs.
struct MMtileTextInfoCalls {
  void (*addRef)(CMMtextInfoConfigPair *pair);
  void (*release)(CMMtextInfoConfigPair *pair);
  // A new pair with its own copies of pair's configurations; null without
  // memory.
  CMMtextInfoConfigPair *(*copy)(const CMMtextInfoConfigPair *pair);
  // The first screen pair of that name, else the last of the fallback name;
  // null when there is neither.
  CMMtextInfoConfigPair *(*find)(const std::string &name, const std::string &fallback);
};
void MMsetTileTextInfoCalls(const MMtileTextInfoCalls *calls);

// The text-information pair (window and image configurations) of a tile.
class CMMtextInfoHolder {
 public:
  CMMtextInfoHolder() = default;
  ~CMMtextInfoHolder();
  CMMtextInfoHolder(const CMMtextInfoHolder &) = delete;
  CMMtextInfoHolder &operator=(const CMMtextInfoHolder &) = delete;
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();
  CMMtextInfoConfigPair *GetConfig() const { return m_config; }
  // Takes a reference on config, releases the old one.
  void SetConfig(CMMtextInfoConfigPair *config);
  // A new holder with its own copy of the pair (none when this holds none);
  // null without memory.
  CMMtextInfoHolder *Copy() const;

 private:
  int32_t m_refCount = 1;
  CMMtextInfoConfigPair *m_config = nullptr;
};

class CMMpresentationStateRef {
 public:
  // Takes a reference on state (null allowed).
  explicit CMMpresentationStateRef(DCODpresentationState *state = nullptr);
  ~CMMpresentationStateRef();
  CMMpresentationStateRef(const CMMpresentationStateRef &) = delete;
  CMMpresentationStateRef &operator=(const CMMpresentationStateRef &) = delete;
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();
  DCODpresentationState *GetState() const { return m_state; }
  void SetState(DCODpresentationState *state);

 private:
  int32_t m_refCount = 1;
  DCODpresentationState *m_state = nullptr;
};

struct CIrcCopyOptions {
  int32_t shareGeometry = 0;
  int32_t shareTextInfo = 0;
  int32_t shareDisplaySettings = 0;
  int32_t shareLutSet = 0;
  int32_t shareWindowLevel = 0;
  int32_t skipRangeCheck = 0;
  int32_t noLocalizer = 0;
  void Clear() { *this = CIrcCopyOptions(); }
};

// The opaque attachment a client may give a tile.
class CMMircAttachment {
 public:
  virtual ~CMMircAttachment() = default;
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();
  // The text the tile's texts show for "$VarCustomString$".
  virtual std::string GetText() const { return std::string(); }

 private:
  int32_t m_refCount = 1;
};

class CIrc : public CObject {
  DECLARE_DYNCREATE(CIrc)
 public:
  // Tile flag bits.
  enum : uint8_t { FlagModified = 1, FlagOwnGraphics = 4, FlagHideOverlays = 8 };

  CIrc() = default;
  explicit CIrc(CMMframe *frame);
  ~CIrc() override;
  CIrc(const CIrc &) = delete;
  CIrc &operator=(const CIrc &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();

  virtual CIrc *CreateForFrame(CMMframe *frame);
  virtual CMMtextInfoHolder *GetTextInfoHolder();
  virtual void EnsureDisplaySettings();
  virtual CMMviewGeometry *GetGeometry();
  virtual int32_t InitLuts();
  virtual void SetTextInfoHolder(CMMtextInfoHolder *holder);
  virtual void SetDisplaySettings(CMMdisplaySettings *settings);
  virtual void SetGeometry(CMMviewGeometry *geometry);
  virtual void SetLutSet(CMMlutSet *lutSet);
  virtual void SetRect(const RECT &rect);
  virtual void SetPanCenter(int32_t x, int32_t y);
  virtual void ClampPan(POINT &point, int32_t viewWidth, int32_t viewHeight);
  virtual int32_t SetZoom(float factor);
  virtual void CenterOnVisibleRect();
  virtual void ComputeVisibleRect(RECT &out);
  virtual int32_t ZoomToRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                             int32_t viewWidth, int32_t viewHeight, int32_t clamp);
  virtual void SetOrientation(int32_t state);
  virtual void SetFlipFlags(int32_t state);
  virtual int32_t Render(GPobject *destination, RECT &region, int32_t x, int32_t y, int32_t fast,
                         int32_t flags);
  virtual CPalette *GetPalette();
  virtual int32_t GetLutIndex();
  virtual int32_t CopyFrom(CIrc *source, CMMframe *frame, int32_t graphicsMode,
                           const CIrcCopyOptions &options);
  virtual CIrc *Clone(CMMframe *frame, int32_t graphicsMode, const CIrcCopyOptions &options);
  virtual void ExtendLutTo16Bit();
  virtual CMMircAttachment *GetAttachment() { return m_attachment; }
  virtual void SetAttachment(CMMircAttachment *attachment);
  virtual int32_t RenderNoLut(GPobject *destination, RECT &region, int32_t x, int32_t y,
                              int32_t fast, int32_t flags);
  virtual int32_t RenderWithLut(GPobject *destination, RECT &region, int32_t x, int32_t y,
                                int32_t fast, int32_t flags);

  // Frame.
  CMMframe *GetFrame() const { return m_frame; }
  CMMimage *GetImage() const;
  void SetFrame(CMMframe *frame);
  RECT GetRect() const { return m_rect; }

  // Geometry readers.
  float GetZoom() const;
  int32_t GetZoomMode() const;
  void SetZoomMode(int32_t mode);
  uint8_t GetInterpolation() const;
  int32_t GetFlipFlags() const;
  RECT GetVisibleRect() const;
  void SetVisibleRect(const RECT *rect);
  int32_t SetInterpolation(int32_t mode, int32_t variant);

  // Sizes and coordinates.
  void GetPixelAspect(float &x, float &y);
  float GetAspectX();
  float GetAspectY();
  int32_t GetScaledWidth();
  int32_t GetScaledHeight();
  int32_t GetImageWidth();
  int32_t GetImageHeight();
  SIZE GetZoomedSize();
  POINT GetPanOffset();
  POINT GetImageOrigin();
  RECT GetDisplayedArea();
  float ComputeFitZoom(int32_t viewWidth, int32_t viewHeight);
  bool ViewToImage(POINT &point);
  bool ImageToView(POINT &point);
  // The base orientation (a presentation state's while one is applied)
  // composed with the user's.
  CImageOrientation GetOrientationState();

  // Window/level.
  CMMwindowLevel *GetWindowLevel() const { return m_window; }
  CMMwindowLevel *GetWindowLevelModified();
  void SetWindowLevel(CMMwindowLevel *state, CIrc *source, int32_t check);

  // LUTs.
  CMMlutCorrection *GetLutCorrection();
  GPobject *GetDisplayLut() const;
  int32_t SetLutIndex(int32_t index);
  int32_t GetLutOption() const;
  void SetLutOption(int32_t mode);
  int32_t GetInverseVideo();
  int32_t SetInverseVideo(int32_t on);
  CMMlutSet *GetLutSet() const { return m_lutSet; }

  // Flags.
  void SetModified(int32_t on);
  bool IsModified() const { return (m_flags & FlagModified) != 0; }
  void SetViewFlag(int32_t on);
  void SetOwnGraphics(int32_t on);
  bool HasOwnGraphics() const { return (m_flags & FlagOwnGraphics) != 0; }
  uint8_t GetFlags() const { return m_flags; }

  // Graphics.
  CGRmanager *GetGraphics() const { return m_graphics; }
  void SetGraphics(CGRmanager *manager);
  int32_t EnsureGraphics();

  // Text information.
  CMMtextInfoConfigPair *GetTextInfoConfig();
  void SetTextInfoConfig(CMMtextInfoConfigPair *config);
  // The first configuration of that name, else the last "Default" one; the
  // name of "no text information" selects none.
  void SelectTextInfoConfig(const std::string &name);

  // Presentation state.
  DCODpresentationState *GetPresentationState() const;
  CMMpresentationStateRef *GetPresentationStateRef() const { return m_stateRef; }
  void SetPresentationStateRef(CMMpresentationStateRef *record);
  void SetPresentationState(DCODpresentationState *state);
  DCODdisplayedArea *GetDisplayedAreaRecord() const { return m_area; }

  // Localizer.
  CIrc *GetLocalizerSource() const;
  void SetLocalizerSource(CIrc *source);
  CMMlocalizerState *GetLocalizerState() const;
  // A clone of settings into the tile's localizer state (made when
  // missing); null releases the state.
  void SetLocalizerSettings(const CMMlocalizerSettings *settings);
  // The state's first and last planes take the two tiles' frames and image
  // numbers, when its settings show the bounds.
  void UpdateLocalizer(CIrc *first, CIrc *last);
  // The inset's lines on the localizer source, in clip (device
  // coordinates); the smaller size sets the pen width.
  void DrawLocalizerLines(HDC dc, HFONT font, const RECT &clip, int32_t highlight, int32_t white,
                          int32_t sizeA, int32_t sizeB);
  // The source image's proportions, its longer side 1.0 (both 1.0 without
  // source or settings).
  void GetLocalizerInsetRatio(float &x, float &y);

  // Display context.
  void ApplyDisplaySession(CMMdisplaySessionValues *session, CIrc *reference,
                           CMMwindowLevel *seriesWindow, int32_t *windowShared,
                           int32_t *stateShared, int32_t applyTextInfo);
  void ApplyPresentationState(CMMwindowLevel **window);

  CMMdisplaySettings *GetDisplaySettings() const { return m_settings; }
  CMMviewGeometry *PeekGeometry() const { return m_geometry; }

  // The tile's place in its grid ("Im n", the reference lines' labels): a
  // series holds more than 65,535 images.
  int32_t m_columnNumber = 0;
  int32_t m_imageNumber = 1;

 private:
  friend struct MMircRenderCall;
  void refreshPixelAspect();
  // Grows the window/level LUT to the frame's stored range; false when it
  // cannot be had.
  bool coverStoredRange();
  void setDisplayedArea(DCODdisplayedArea *area);
  // The aspect factors (displayed area's or display settings') in stored
  // orientation.
  void storedAspect(float &x, float &y);
  // The covered region's shutter and overlay masks; see MMircRender.cpp.
  int32_t drawMasks(GPobject *sub, const RECT &region, POINT origin, SIZE zoomed, GPobject *overlay,
                    bool shutter, bool paletteDestination);

  int32_t m_refCount = 1;
  uint8_t m_flags = 0;
  RECT m_rect = {0, 0, 0, 0};
  CMMframe *m_frame = nullptr;
  CGRmanager *m_graphics = nullptr;
  CMMtextInfoHolder *m_textInfo = nullptr;
  CMMdisplaySettings *m_settings = nullptr;
  CMMviewGeometry *m_geometry = nullptr;
  CMMlutSet *m_lutSet = nullptr;
  CMMwindowLevel *m_window = nullptr;
  CMMpresentationStateRef *m_stateRef = nullptr;
  DCODdisplayedArea *m_area = nullptr;
  // The displayed area's aspect factors (0 until computed).
  float m_areaAspectX = 0.0f, m_areaAspectY = 0.0f;
  CMMircAttachment *m_attachment = nullptr;
  CMMmaskCache *m_masks = nullptr;  // owned; the overlay and shutter regions
};

// Told as a tile goes, before it lets go of its parts: an object that names
// a tile without holding it (a measurement drawn in it) forgets it there.
// One hook for the process; null removes it.
using MMtileGoneHook = void (*)(CIrc *tile);
void MMsetTileGoneHook(MMtileGoneHook hook);

// A reference-counted list of tiles, one reference per element.
class CMMircList : public CPtrList {
 public:
  CMMircList() : CPtrList(10) {}
  ~CMMircList() override { RemoveAllRef(); }
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();

  POSITION AddHeadRef(CIrc *tile);
  POSITION AddTailRef(CIrc *tile);
  CIrc *GetNextIrc(POSITION &position) const;
  CIrc *GetFirstNonNull() const;
  int32_t IndexOfPosition(POSITION position) const;
  void SetAtRef(POSITION position, CIrc *tile);
  void RemoveAllRef();
  // Before the first tile that sorts after it (equals stay ahead); null (not
  // inserted) when the tile or its frame is already listed.
  POSITION InsertSorted(CIrc *tile, int32_t key, int32_t *index);
  // The same for a tile the caller knows is not listed, nor its frame: under
  // a key that orders strictly, the place is looked for from the tail, where
  // a read in order puts each new frame (the list is sorted by the key).
  POSITION InsertSortedAbsent(CIrc *tile, int32_t key, int32_t *index);
  void Sort(int32_t key);

 private:
  int32_t m_refCount = 1;
};

// Tiles the calling thread's tile list walks have stepped over so far: a
// test bounds a walk's work by it.
int64_t MMtileSteps();

// The composed orientation of a tile.
CImageOrientation MMbuildIrcOrientation(CIrc *tile);

// Frees a tile's overlay and shutter regions.
void MMfreeMaskCache(CMMmaskCache *cache);

// A new engine vector of two 32-bit values (x, y); null on failure.
GPobject *MMnewPointVector(const char *name, int64_t x, int64_t y);

// The part of region (destination coordinates; (x, y) its top-left corner
// in tile coordinates) that the tile's image covers, inside a destination of
// width x height; empty at region's top-left corner when none. What a
// render of that region writes.
RECT MMircCoveredRegion(CIrc *tile, const RECT &region, int32_t x, int32_t y, int64_t width,
                        int64_t height);
