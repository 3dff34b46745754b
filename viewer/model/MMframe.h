// The viewer's frame model: a frame (one two-dimensional picture), the
// reference-counted list of frames, and the image (the frames of one
// series), with the geometry every display part uses on them: orientation,
// main axis, frame comparison, regular stacks and the nearest slice.
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxstr.h"
#include "viewer/model/MMphotometric.h"

class COleDateTime;
class CMMextraInfos;
class CMMmodalityLut;
class CMMwlPresetList;
class DCODpresentationState;
class SLnode;
struct GPobject;

struct MMvec3 {
  float x, y, z;
};

// Status of the vector helpers for a null pointer (out untouched).
enum : int32_t { kMMvecNullPointer = -8 };

// out = a x b: 0, or kMMvecNullPointer.
int32_t MMvec3Cross(const MMvec3 *a, const MMvec3 *b, MMvec3 *out);
// out = a . b: 0, or kMMvecNullPointer.
int32_t MMvec3Dot(const MMvec3 *a, const MMvec3 *b, float *out);

// Main axes: the largest component of the normal; ties go to axial.
enum : int32_t { MM_AXIS_NONE = 0, MM_AXIS_AXIAL = 1, MM_AXIS_SAGITTAL = 2, MM_AXIS_CORONAL = 3 };
int32_t MMgetMainAxis(const MMvec3 &first, const MMvec3 &second);
// The component of position along axis (z, x, y; 0 for none).
float MMaxisComponent(const MMvec3 &position, int32_t axis);

// "AngleTolerance" of "DISPLAY" (degrees, default 5) in radians; read once.
double MMgetAngleTolerance();
// "SliceTolerance" of "DISPLAY" (percent, default 1); read once.
int32_t MMgetSliceTolerance();

// A frame's own stored window.
class CMMframeWindow {
 public:
  virtual ~CMMframeWindow() = default;
  void Set(int32_t flag, float width, float centre) {
    m_flag = flag;
    m_width = width;
    m_centre = centre;
  }
  int32_t m_flag = 0;  // 1 when the frame carries a window of its own
  float m_width = -1.0f;
  float m_centre = 0.0f;
};

// Direction cosines of a frame, shared by the frames that agree on them.
class CMMimageOrientation {
 public:
  CMMimageOrientation(const MMvec3 &column, const MMvec3 &row);
  virtual ~CMMimageOrientation() = default;
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();

  int32_t GetMainAxis() const { return MMgetMainAxis(m_column, m_row); }
  // Every direction component closer than 0.0314...; false for null.
  bool IsSame(const CMMimageOrientation *other) const;
  // The angle between the two normals, in radians.
  double AngleTo(const CMMimageOrientation &other) const;
  // The main axis; rowCode and columnCode receive +-1 (z), +-2 (x), +-3 (y)
  // for the patient axis each direction follows (0 without main axis).
  int32_t GetAxisCodes(int32_t *rowCode, int32_t *columnCode) const;

  MMvec3 m_column;
  MMvec3 m_row;

 private:
  int32_t m_refCount = 1;
};

class CMMlistFrame;

// The abstract frame. A frame lives as long as its image: AddRef and
// Release go to the owner.
class CMMframe : public CObject {
 public:
  explicit CMMframe(CMMlistFrame *owner);
  ~CMMframe() override;

  virtual int32_t AddRef();
  virtual int32_t Release();
  virtual CMMframeWindow *GetStoredWindow();
  virtual int32_t GetColumns() = 0;
  virtual int32_t GetRows() = 0;
  virtual int32_t ResetSpacing() = 0;
  virtual float GetSpacingX() = 0;
  virtual float GetSpacingY() = 0;
  virtual float GetAspectRatio() = 0;
  // Spacing between slices when given, else the slice thickness.
  virtual float GetSliceSpacing();
  virtual float GetSpacingBetweenSlices() = 0;
  virtual float GetSliceThickness() = 0;
  virtual int32_t HasCalibratedSpacing() = 0;
  virtual int32_t GetStoredMin() = 0;
  virtual int32_t GetStoredMax() = 0;
  virtual double GetMinValue() = 0;
  virtual double GetMaxValue() = 0;
  virtual int32_t GetPixelRepresentation() = 0;
  virtual int32_t GetBitsStored() = 0;
  virtual char GetElementType() = 0;
  virtual int32_t GetBitsAllocated() = 0;
  virtual int32_t GetPhotometric() = 0;
  virtual GPobject *GetPixelImage() = 0;
  virtual void FreePixelImage() = 0;
  virtual GPobject *GetOverlayImage(DCODpresentationState *state) = 0;
  virtual void FreeOverlayImage() = 0;
  virtual int32_t IsFrameValid() = 0;
  virtual int32_t IsFrameLoaded() = 0;
  virtual int32_t IsOriginal() { return 0; }
  virtual int32_t UsesModalityLut() { return m_modalityLut != nullptr; }
  virtual CMMwlPresetList *GetWindowPresets() { return m_windowPresets; }
  virtual void SetWindowPresets(CMMwlPresetList *presets);
  virtual DCODpresentationState *GetPresentationState() { return nullptr; }
  virtual void SetOrientation(CMMimageOrientation *orientation);
  // Takes ownership of position (null clears it).
  virtual void SetPosition(MMvec3 *position);
  virtual uint32_t GetImageNumber() = 0;
  // Display number above the frame index: wide enough for any series.
  virtual uint64_t GetSortNumber() = 0;
  virtual int32_t GetMainAxis();
  virtual uint32_t GetSequenceIndex() { return m_sequenceIndex; }
  // Minimum and maximum of the frame's pixels through the engine: 1, or 0
  // without pixels or when the engine fails. A pixel image the frame held
  // before is left held (a renderer may be using it).
  virtual int32_t GetExtrema(double *maximum, double *minimum);
  // The pixel image the frame holds now, without making one; null for a
  // frame that keeps none between calls.
  virtual GPobject *GetHeldPixelImage() { return nullptr; }

  void SetModalityLut(CMMmodalityLut *lut);
  CMMmodalityLut *GetModalityLut() const { return m_modalityLut; }
  void SetIndex(uint32_t index) { m_sequenceIndex = index; }
  // The position's component along the main axis; 0 without position.
  float GetSlicePosition();
  CMMlistFrame *GetOwner() const { return m_owner; }
  const MMvec3 *GetPosition() const { return m_position; }
  CMMimageOrientation *GetOrientation() const { return m_orientation; }
  int32_t GetSerialNumber() const { return m_serialNumber; }

 protected:
  CMMlistFrame *m_owner;
  MMvec3 *m_position = nullptr;
  CMMimageOrientation *m_orientation = nullptr;
  CMMmodalityLut *m_modalityLut = nullptr;
  CMMwlPresetList *m_windowPresets = nullptr;
  CMMframeWindow *m_storedWindow = nullptr;
  uint32_t m_sequenceIndex = 0;
  int32_t m_serialNumber;
};

// Frame sort keys: pairs of ascending and descending orders.
enum : int32_t {
  MM_SORT_NUMBER = 0,
  MM_SORT_NUMBER_DESC = 1,
  MM_SORT_IMAGE_NUMBER = 2,
  MM_SORT_IMAGE_NUMBER_DESC = 3,
  MM_SORT_SLICE_POSITION = 4,
  MM_SORT_SLICE_POSITION_DESC = 5,
  MM_SORT_SEQUENCE = 6,
  MM_SORT_SEQUENCE_DESC = 7
};
// -1, 0, 1 as a sorts before, with or after b; nulls last. Slice positions
// closer than 0.0001 are equal; frames of different main axes compare by
// sort number instead.
int32_t MMcompareFrames(CMMframe *a, CMMframe *b, int32_t key);

// A reference-counted list of frames; it deletes the frames it owns.
class CMMlistFrame : public CObList {
 public:
  CMMlistFrame();
  ~CMMlistFrame() override;
  virtual int32_t AddRef() { return ++m_refCount; }
  virtual int32_t Release();
  int32_t GetRefCount() const { return m_refCount; }

 private:
  int32_t m_refCount = 1;
};

// Main axis and slice spacing of a regular stack.
struct MMstackRecord {
  int32_t axis = 0;
  float spacing = -1.0f;
};

// Pixel-unit codes, reference counted; the first is the image's unit.
class CMMunitList {
 public:
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();
  std::vector<int32_t> units;

 private:
  int32_t m_refCount = 1;
};

// Pixel units.
enum : int32_t {
  MM_UNIT_NONE = 0,
  MM_UNIT_CT = 1,
  MM_UNIT_COUNTS = 2,
  MM_UNIT_BQML = 3,
  MM_UNIT_GML = 4,
  MM_UNIT_SUV_BW = 5,
  MM_UNIT_SUV_LBM = 6
};

// The frames of one series with series-wide state.
class CMMimage : public CMMlistFrame {
 public:
  CMMimage();
  ~CMMimage() override;

  virtual int32_t IsGreyscale() { return m_greyscale; }
  virtual int32_t IsOriginal() { return 0; }
  virtual int32_t IsLossy() = 0;
  // Builds the stack record when there is none.
  virtual int32_t IsRegularStack();
  virtual int32_t HaveSameGeometry();
  virtual int32_t GetPixelUnit();
  virtual CMMunitList *GetUnitList() { return m_unitList; }
  virtual SLnode *GetPatientNode() = 0;
  virtual SLnode *GetStudyNode() = 0;
  virtual int32_t GetFrameCount() = 0;
  virtual int32_t GetAvailableFrameCount() = 0;
  // GetAvailableFrameCount() >= count, asked without counting every frame
  // where the image can (a long series is asked at every idle turn).
  virtual bool HasAvailableFrames(int32_t count) { return GetAvailableFrameCount() >= count; }
  // The first frame of axis whose position is nearest value along it (null
  // for axis 0 or none); *beyond is 1 when that distance exceeds the
  // frame's slice spacing.
  virtual CMMframe *FindNearestFrame(float value, int32_t axis, int32_t *beyond);
  virtual MMstackRecord *GetStackRecord() { return m_stack; }
  virtual double GetMinValue() = 0;
  virtual double GetMaxValue() = 0;
  virtual int32_t HasOpenFiles() = 0;
  virtual int32_t RefreshPixelRanges() = 0;
  virtual int32_t GetSameLut() { return m_sameLut; }
  virtual void SetSameLut(int32_t same) { m_sameLut = same; }

  // Series, study and patient answers; the concrete image reads them from
  // its records, the neutral answers here say "unknown".
  virtual int32_t GetFrameOfReferenceUID(CString &uid);
  // The series date at midnight; 1000-01-01 when unknown.
  virtual COleDateTime GetSeriesDate();
  // IoNsex of the patient node's record: 1, or 0 (empty) without one.
  virtual int32_t GetPatientSex(CString &sex);
  // Centimetres and kilograms; -1 when unknown.
  virtual double GetPatientSize() { return -1; }
  virtual double GetPatientWeight() { return -1; }
  virtual int32_t GetSeriesInstanceUID(CString &uid);
  virtual int32_t GetModality(CString &modality);
  virtual int32_t GetBodyPart(CString &bodyPart);
  virtual int32_t GetSeriesTitle(CString &title);
  virtual CMMextraInfos *GetExtraInfos() { return m_extraInfos; }
  // All frames as one engine image sharing their pixels; null here.
  virtual GPobject *GetVolumeImage() { return nullptr; }
  virtual void FreeVolumeImage() {}
  // Holds one reference on infos (null clears).
  void SetExtraInfos(CMMextraInfos *infos);

  // Rebuilds the stack record: kept only when the frames form a regular
  // stack along one main axis.
  void SortFramesAlongNormal();
  void SetUnitList(CMMunitList *units);
  CMMframe *GetFrameAt(int32_t index);

 protected:
  MMstackRecord *m_stack = nullptr;
  CMMunitList *m_unitList = nullptr;
  CMMextraInfos *m_extraInfos = nullptr;
  int32_t m_greyscale = 0;
  int32_t m_sameLut = 1;
};
