// A grayscale softcopy presentation state as the viewer uses it: shutters,
// orientation, displayed areas, graphic layers and annotations, VOI windows,
// modality and presentation LUTs and overlay planes, most of them in maps
// keyed by image ("uid", "uid#frame" or "all").
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "dicom/DCODlut.h"
#include "dicom/DCODtree.h"

// A presentation state file is read only up to this size: states are small
// (overlays and graphics included), and a medium whose record names a large
// image as its state must not have it read whole.
constexpr int64_t kDCODmaxPresentationStateBytes = int64_t(64) << 20;

// Reference-counted base: the count starts at 1 for the creator.
class DCODpresentationObject {
 public:
  DCODpresentationObject() = default;
  DCODpresentationObject(const DCODpresentationObject&) = delete;
  DCODpresentationObject& operator=(const DCODpresentationObject&) = delete;
  virtual ~DCODpresentationObject() = default;
  int32_t refCount = 1;
};

// Adds a reference; the new count (0 for null).
int32_t RefObjectAddRef(DCODpresentationObject* object);
// Drops a reference, destroying the object at zero; the new count.
int32_t RefObjectRelease(DCODpresentationObject* object);

// Writes name, or "name#index" for an index other than 0; the buffer holds
// strlen(name) + 12 characters.
void DCODformatIndexedName(const char* name, int32_t index, char* buffer);

struct DCODshutter {
  int32_t shutterShape;  // 1 rectangular, 2 circular, 3 polygonal, 0 other
  int32_t leftEdge, upperEdge, rightEdge, lowerEdge;
  int32_t radius;
  int32_t centerX, centerY;
  int32_t vertexCount;
  int16_t* vertices;  // row, column pairs as stored; malloc'ed
  int16_t presentationValue;
};

class DCODdisplayedArea : public DCODpresentationObject {
 public:
  bool IsEqual(const DCODdisplayedArea& other) const;
  int32_t sizeMode = 1;  // 1 scale to fit, 2 true size, 3 magnify, 0 other
  float pixelSpacingColumn = 0.0f, pixelSpacingRow = 0.0f;
  int32_t aspectHorizontal = 1, aspectVertical = 1;
  float magnification = 1.0f;
  int32_t topLeftX = 0, topLeftY = 0, bottomRightX = 0, bottomRightY = 0;
};

class DCODgraphicLayer : public DCODpresentationObject {
 public:
  int32_t order = 1;
  uint16_t grayValue = 0xFFFF;
  uint16_t rgb[3] = {0xFFFF, 0xFFFF, 0xFFFF};
};

class DCODgraphicObject : public DCODpresentationObject {
 public:
  ~DCODgraphicObject() override;
  int32_t type = 0;   // 1 POINT, 2 POLYLINE, 3 INTERPOLATED, 4 CIRCLE, 5 ELLIPSE
  int32_t units = 0;  // 2 display, 1 pixel, 0 not given
  int32_t pointCount = 0;
  float* pointData = nullptr;  // column, row of each point; malloc'ed
  uint8_t isFilled = 0;
};

class DCODtextObject : public DCODpresentationObject {
 public:
  int32_t boxUnits = 0, anchorUnits = 0;
  std::string text;
  float boxTopLeftX = 0, boxTopLeftY = 0, boxBottomRightX = 0, boxBottomRightY = 0;
  int32_t justification = 0;  // 1 LEFT, 2 RIGHT, 3 CENTER
  float anchorX = 0, anchorY = 0;
  uint8_t anchorVisible = 0;
};

class DCODannotation : public DCODpresentationObject {
 public:
  typedef std::vector<DCODgraphicObject*>::const_iterator GraphicPosition;
  typedef std::vector<DCODtextObject*>::const_iterator TextPosition;
  ~DCODannotation() override;
  GraphicPosition GraphicsBegin() const { return graphics.begin(); }
  GraphicPosition GraphicsEnd() const { return graphics.end(); }
  TextPosition TextsBegin() const { return texts.begin(); }
  TextPosition TextsEnd() const { return texts.end(); }
  std::string layer;
  std::vector<DCODgraphicObject*> graphics;  // one reference each
  std::vector<DCODtextObject*> texts;
};

class DCODvoiWindow : public DCODpresentationObject {
 public:
  ~DCODvoiWindow() override { delete lut; }
  bool HasWindow() const { return width > 0; }
  float width = 0.0f, center = 0.0f;
  DCODlut* lut = nullptr;
};

class DCODmodalityTransform : public DCODpresentationObject {
 public:
  ~DCODmodalityTransform() override { delete lut; }
  float slope = 1.0f, intercept = 0.0f;
  DCODlut* lut = nullptr;
};

class DCODpresentationLut : public DCODpresentationObject {
 public:
  ~DCODpresentationLut() override { delete lut; }
  int32_t inverse = 0;
  DCODlut* lut = nullptr;
};

class DCODoverlayPlane : public DCODpresentationObject {
 public:
  ~DCODoverlayPlane() override;
  // Loads the plane of overlay group `group` (0x6000 + 2k) of the root;
  // false when the group does not describe a plain overlay plane.
  bool Load(DCdata* root, uint16_t group);
  int32_t columns = 0, rows = 0;
  int32_t byteCount = 0;    // bytes that hold rows x columns bits (rounded up)
  uint8_t* bits = nullptr;  // malloc'ed, byteCount bytes, one bit per pixel
  std::string activationLayer;
};

// Text key (byte-wise order) to object, one reference held per object.
class DCODnamedObjectMap {
 public:
  DCODnamedObjectMap() = default;
  DCODnamedObjectMap(const DCODnamedObjectMap&) = delete;
  DCODnamedObjectMap& operator=(const DCODnamedObjectMap&) = delete;
  virtual ~DCODnamedObjectMap();
  DCODpresentationObject* Find(const char* key) const;
  // First wins: an object already stored under the key stays.
  void Add(const char* key, DCODpresentationObject* object);
  size_t Count() const { return m_map.size(); }

 private:
  std::map<std::string, DCODpresentationObject*> m_map;
};

// An ordered list of objects, one reference held per element.
class DCODimagePresentationStates : public DCODpresentationObject {
 public:
  typedef size_t Position;
  ~DCODimagePresentationStates() override;
  bool IsEmpty() const { return m_items.empty(); }
  Position Begin() const { return 0; }
  Position End() const { return m_items.size(); }
  DCODpresentationObject* GetAt(Position position) const {
    return position < m_items.size() ? m_items[position] : nullptr;
  }
  void Append(DCODpresentationObject* object);
  void AppendAll(const DCODimagePresentationStates* other);

 private:
  std::vector<DCODpresentationObject*> m_items;
};

class DCODpresentationStateList : public DCODimagePresentationStates {
 public:
  ~DCODpresentationStateList() override;
};

class DCODannotationList : public DCODimagePresentationStates {
 public:
  DCODannotationList() = default;
};

class DCODpresentationState : public DCODpresentationObject {
 public:
  ~DCODpresentationState() override;
  const char* GetLabel() const { return label; }
  DCODdisplayedArea* GetDisplayedArea(const char* uid, int32_t frame) const;
  DCODvoiWindow* GetVoiWindow(const char* uid, int32_t frame) const;
  DCODannotationList* GetAnnotations(const char* key, int32_t frame) const;
  DCODgraphicLayer* GetGraphicLayer(const char* name) const;

  char label[68] = {0};
  int32_t orientation = 0;
  DCODshutter* shutters = nullptr;
  int32_t shutterCount = 0;
  DCODnamedObjectMap* displayedAreas = nullptr;
  DCODnamedObjectMap* graphicLayers = nullptr;
  DCODnamedObjectMap* annotations = nullptr;
  DCODmodalityTransform* modality = nullptr;
  DCODnamedObjectMap* voiWindows = nullptr;
  DCODpresentationLut* presentationLut = nullptr;
  std::vector<DCODoverlayPlane*>* overlays = nullptr;
};

// Fills an empty presentation state from a read dataset; reports nothing.
void DCODparsePresentationState(DCODpresentationState* state, DCdata* root);
