// Fills a presentation state from the dataset of a presentation-state file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "dicom/BAorientation.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODpresentationState.h"
#include "dicom/DCODtags.h"

namespace {

// A null text matches nothing, so callers can pass the text of an absent element straight in.
bool textIs(const char* t, const char* s) { return t && strcmp(t, s) == 0; }

DCelement* top(void* node, uint32_t tag) { return DCODfindElement(node, nullptr, tag, 0); }

// Items (FFFE,E000) among the sequence's own children.
std::vector<DCelement*> items(void* node, uint32_t tag) {
  std::vector<DCelement*> out;
  DCelement* seq = top(node, tag);
  if (!seq) return out;
  // The reader may close a sequence with a delimiter element as its last child, so children are
  // filtered by tag rather than taken as items outright.
  for (DCelement* it = DCODfirstChild(seq); it; it = DCODnextSibling(it))
    if (it->tag == DCM_Item) out.push_back(it);
  return out;
}

int32_t topLongAt(void* node, uint32_t tag, int32_t n) { return DCODgetElementLongAt(top(node, tag), n); }
float topFloatAt(void* node, uint32_t tag, int32_t n) {
  return float(DCODgetElementDoubleAt(top(node, tag), n, 0.0));
}
const char* topText(void* node, uint32_t tag) { return DCODgetElementText(top(node, tag)); }

// Keys of the images an item refers to: "all" without a Referenced Image
// Sequence, else each UID, or "uid#n" for each non-zero referenced frame.
std::vector<std::string> referencedKeys(DCelement* item) {
  // An empty result differs from "all": it arises when the sequence is there but yields no usable
  // UID or frame, and the object then applies to no image. UID "1.2" with frames 1 and 3 gives
  // "1.2#1" and "1.2#3".
  std::vector<std::string> keys;
  if (!top(item, DCM_ReferencedImageSequence)) {
    keys.push_back("all");
    return keys;
  }
  for (DCelement* ref : items(item, DCM_ReferencedImageSequence)) {
    const char* uid = topText(ref, DCM_ReferencedSOPInstanceUID);
    if (!uid) continue;
    DCelement* frames = top(ref, DCM_ReferencedFrameNumber);
    if (!frames) {
      keys.push_back(uid);
      continue;
    }
    std::string buf(strlen(uid) + 12, '\0');
    for (DCvalue* v = DCODnextValue(frames, nullptr); v; v = DCODnextValue(frames, v)) {
      const int32_t n = DCODgetValueLong(v);
      if (n == 0) continue;
      DCODformatIndexedName(uid, n, buf.data());
      // Goes through c_str() so that the key ends at the NUL; copying buf itself would carry its
      // unused tail into the key and no lookup would match.
      keys.push_back(buf.c_str());
    }
  }
  return keys;
}

int32_t unitsCode(const char* t) {
  if (textIs(t, "DISPLAY")) return 2;
  if (textIs(t, "PIXEL")) return 1;
  return 0;
}

// Copies into the fixed label field, cut to the field.
void setLabel(char* label, size_t size, const char* text) {
  // Keeps one byte for the NUL: a 68-byte field takes at most 67 bytes of text.
  size_t n = strlen(text);
  if (n > size - 1) n = size - 1;
  memcpy(label, text, n);
  label[n] = 0;
}

// Makes one array entry per value of the shape element. The geometry comes from elements of the
// root, not of the shape, so two entries of the same shape get the same geometry.
void parseShutters(DCODpresentationState* ps, DCdata* root) {
  DCelement* shapes = top(root, DCM_ShutterShape);
  const int32_t n = DCODcountValues(shapes);
  if (n <= 0) return;
  // Zeroed memory matters: entries that are skipped or not reached must have null vertices, since
  // the state's destructor frees that pointer for each entry.
  DCODshutter* array = static_cast<DCODshutter*>(calloc(size_t(n), sizeof(DCODshutter)));
  if (!array) return;
  // The old shutters go only once the new array exists, so a failed allocation leaves the state as
  // it was.
  for (int32_t i = 0; i < ps->shutterCount; ++i) free(ps->shutters[i].vertices);
  free(ps->shutters);
  ps->shutters = array;
  ps->shutterCount = n;
  int32_t i = 0;
  // The index moves in the loop header, so a skipped empty value still uses up its entry and the
  // entries stay aligned with the values.
  for (DCvalue* v = DCODnextValue(shapes, nullptr); v && i < n; v = DCODnextValue(shapes, v), ++i) {
    const char* t = DCODgetValueText(v);
    // An empty value names no shape: its entry stays zero, presentation value too.
    if (!t || !*t) continue;
    DCODshutter& s = array[i];
    s.shutterShape = textIs(t, "RECTANGULAR") ? 1 : textIs(t, "CIRCULAR") ? 2 : textIs(t, "POLYGONAL") ? 3 : 0;
    if (s.shutterShape == 1) {
      s.leftEdge = topLongAt(root, DCM_ShutterLeftVerticalEdge, 0);
      s.rightEdge = topLongAt(root, DCM_ShutterRightVerticalEdge, 0);
      s.upperEdge = topLongAt(root, DCM_ShutterUpperHorizontalEdge, 0);
      s.lowerEdge = topLongAt(root, DCM_ShutterLowerHorizontalEdge, 0);
    } else if (s.shutterShape == 2) {
      s.radius = topLongAt(root, DCM_RadiusOfCircularShutter, 0);
      // The centre is stored row first: value 0 is the vertical position, value 1 the horizontal
      // one.
      s.centerY = topLongAt(root, DCM_CenterOfCircularShutter, 0);
      s.centerX = topLongAt(root, DCM_CenterOfCircularShutter, 1);
    } else if (s.shutterShape == 3) {
      DCelement* vertices = top(root, DCM_VerticesOfThePolygonalShutter);
      const int32_t m = DCODcountValues(vertices);
      if (m > 0) {
        s.vertices = static_cast<int16_t*>(malloc(size_t(m) * sizeof(int16_t)));
        if (s.vertices) {
          int32_t k = 0;
          for (DCvalue* w = DCODnextValue(vertices, nullptr); w && k < m; w = DCODnextValue(vertices, w))
            s.vertices[k++] = int16_t(DCODgetValueLong(w));
          // Counts pairs, not values: 8 values make 4 vertices, and with 7 the unpaired last one
          // is left out of the count.
          s.vertexCount = k / 2;
        }
      }
    }
    s.presentationValue = int16_t(topLongAt(root, DCM_ShutterPresentationValue, 0));
  }
}

// Rotation is set first and the flip composed onto it; the two do not commute in general, so the
// order must stay. An angle other than 90, 180 or 270 leaves the orientation as constructed.
void parseOrientation(DCODpresentationState* ps, DCdata* root) {
  CImageOrientation o;
  switch (top(root, DCM_ImageRotation) ? topLongAt(root, DCM_ImageRotation, 0) : 0) {
    case 90: o.Set(3); break;
    case 180: o.Set(4); break;
    case 270: o.Set(5); break;
    default: break;
  }
  if (textIs(topText(root, DCM_ImageHorizontalFlip), "Y")) o.Compose(1);
  ps->orientation = o.Get();
}

// Creates the map on first use through the reference to the state's pointer. A map that was never
// needed stays null, which the state's getters treat as "nothing found".
DCODnamedObjectMap* mapOf(DCODnamedObjectMap*& map) {
  if (!map) map = new (std::nothrow) DCODnamedObjectMap;
  return map;
}

// Puts the one object under each key, with a reference per key that accepts it. A key already
// taken keeps its earlier object, so the first item of the dataset wins.
void addUnderKeys(DCODnamedObjectMap*& map, const std::vector<std::string>& keys, DCODpresentationObject* o) {
  if (keys.empty() || !mapOf(map)) return;
  for (const std::string& k : keys) map->Add(k.c_str(), o);
}

void parseDisplayedAreas(DCODpresentationState* ps, DCdata* root) {
  for (DCelement* item : items(root, DCM_DisplayedAreaSelectionSequence)) {
    DCODdisplayedArea* a = new (std::nothrow) DCODdisplayedArea;
    if (!a) continue;
    // Stored before it is filled: the map keeps the pointer, so the values set below show under
    // each key. The creation reference keeps the object alive meanwhile, even if no key accepted
    // it.
    addUnderKeys(ps->displayedAreas, referencedKeys(item), a);
    a->topLeftX = topLongAt(item, DCM_DisplayedAreaTopLeftHandCorner, 0);
    a->topLeftY = topLongAt(item, DCM_DisplayedAreaTopLeftHandCorner, 1);
    a->bottomRightX = topLongAt(item, DCM_DisplayedAreaBottomRightHandCorner, 0);
    a->bottomRightY = topLongAt(item, DCM_DisplayedAreaBottomRightHandCorner, 1);
    // Without the element the default, scale to fit, stays; a text that matches none of the three
    // modes gives 0.
    if (const char* mode = topText(item, DCM_PresentationSizeMode))
      a->sizeMode = textIs(mode, "SCALE TO FIT") ? 1 : textIs(mode, "TRUE SIZE") ? 2 : textIs(mode, "MAGNIFY") ? 3 : 0;
    DCelement* spacing = top(item, DCM_PresentationPixelSpacing);
    // Value 0 is the row spacing and value 1 the column spacing, and the aspect ratio below is
    // likewise vertical first. Each is set only when its value exists, so defaults survive a
    // missing or short element.
    if (DCODcountValues(spacing) > 0) a->pixelSpacingRow = float(DCODgetElementDoubleAt(spacing, 0, 0.0));
    if (DCODcountValues(spacing) > 1) a->pixelSpacingColumn = float(DCODgetElementDoubleAt(spacing, 1, 0.0));
    DCelement* aspect = top(item, DCM_PresentationPixelAspectRatio);
    if (DCODcountValues(aspect) > 0) a->aspectVertical = DCODgetElementLongAt(aspect, 0);
    if (DCODcountValues(aspect) > 1) a->aspectHorizontal = DCODgetElementLongAt(aspect, 1);
    a->magnification = float(DCODgetDouble(item, DCM_PresentationPixelMagnificationRatio));
    // Drops the creation reference. An area that no key accepted is destroyed here; otherwise the
    // map's references keep it.
    RefObjectRelease(a);
  }
}

void parseGraphicLayers(DCODpresentationState* ps, DCdata* root) {
  for (DCelement* item : items(root, DCM_GraphicLayerSequence)) {
    const char* name = topText(item, DCM_GraphicLayer);
    if (!name) continue;
    DCODgraphicLayer* l = new (std::nothrow) DCODgraphicLayer;
    if (!l) continue;
    // Layers are keyed by name, which is how annotations refer to them. A second layer of the same
    // name is not stored and is freed by the release below.
    if (mapOf(ps->graphicLayers)) ps->graphicLayers->Add(name, l);
    l->order = topLongAt(item, DCM_GraphicLayerOrder, 0);
    l->grayValue = uint16_t(topLongAt(item, DCM_GraphicLayerRecommendedDisplayGrayscaleValue, 0));
    for (int32_t k = 0; k < 3; ++k) l->rgb[k] = uint16_t(topLongAt(item, DCM_GraphicLayerRecommendedDisplayRGBValue, k));
    RefObjectRelease(l);
  }
}

DCODtextObject* parseText(DCelement* item) {
  DCODtextObject* t = new (std::nothrow) DCODtextObject;
  if (!t) return nullptr;
  t->boxUnits = unitsCode(topText(item, DCM_BoundingBoxAnnotationUnits));
  t->anchorUnits = unitsCode(topText(item, DCM_AnchorPointAnnotationUnits));
  if (const char* text = topText(item, DCM_UnformattedTextValue)) t->text = text;
  t->boxTopLeftX = topFloatAt(item, DCM_BoundingBoxTopLeftHandCorner, 0);
  t->boxTopLeftY = topFloatAt(item, DCM_BoundingBoxTopLeftHandCorner, 1);
  t->boxBottomRightX = topFloatAt(item, DCM_BoundingBoxBottomRightHandCorner, 0);
  t->boxBottomRightY = topFloatAt(item, DCM_BoundingBoxBottomRightHandCorner, 1);
  const char* j = topText(item, DCM_BoundingBoxTextHorizontalJustification);
  t->justification = textIs(j, "LEFT") ? 1 : textIs(j, "RIGHT") ? 2 : textIs(j, "CENTER") ? 3 : 0;
  t->anchorX = topFloatAt(item, DCM_AnchorPoint, 0);
  t->anchorY = topFloatAt(item, DCM_AnchorPoint, 1);
  t->anchorVisible = textIs(topText(item, DCM_AnchorPointVisibility), "Y") ? 1 : 0;
  return t;
}

// A graphic whose data holds fewer values than its points need: padding the
// missing ones with zeros would draw lines to the origin, and cutting the
// count would draw another shape, so it is dropped and the drop reported.
bool graphicDataShort(int64_t points, int64_t values) {
  // Each point takes a column and a row: a polyline of 3 points needs 6 values, so 5 drop it,
  // while surplus values are accepted.
  if (values >= 2 * points) return false;
  fprintf(stderr, "DCODparsePresentationState: graphic object dropped: %lld points, %lld values\n",
          static_cast<long long>(points), static_cast<long long>(values));
  return true;
}

// Returns a new graphic whose single reference passes to the caller, or null when the data is too
// short or memory runs out.
DCODgraphicObject* parseGraphic(DCelement* item) {
  const char* type = topText(item, DCM_GraphicType);
  int32_t code = 0;
  int64_t count = 0;
  // These types have a fixed number of points whatever the dataset says: a circle takes 2 points
  // (4 values), an ellipse 4 points (8 values). The others leave the count at 0, and it is then
  // read from the item.
  if (textIs(type, "POINT")) { code = 1; count = 1; }
  else if (textIs(type, "POLYLINE")) code = 2;
  else if (textIs(type, "INTERPOLATED")) code = 3;
  else if (textIs(type, "CIRCLE")) { code = 4; count = 2; }
  else if (textIs(type, "ELLIPSE")) { code = 5; count = 4; }
  DCelement* data = top(item, DCM_GraphicData);
  if (count == 0) count = topLongAt(item, DCM_NumberOfGraphicPoints, 0);
  if (count < 0) count = 0;
  // Checked before anything is sized by the count.
  if (graphicDataShort(count, DCODcountValues(data))) return nullptr;
  DCODgraphicObject* g = new (std::nothrow) DCODgraphicObject;
  if (!g) return nullptr;
  g->type = code;
  // Differs from unitsCode: once the element has text, anything but DISPLAY counts as pixel units,
  // and 0 is left for no text at all.
  if (const char* u = topText(item, DCM_GraphicAnnotationUnits)) g->units = textIs(u, "DISPLAY") ? 2 : 1;
  // A graphic with no points is still returned, with null point data and a count of 0.
  if (count > 0) {
    const int64_t n = 2 * count;
    g->pointData = static_cast<float*>(calloc(size_t(n), sizeof(float)));
    if (!g->pointData) {
      RefObjectRelease(g);
      return nullptr;
    }
    int64_t k = 0;
    for (DCvalue* v = DCODnextValue(data, nullptr); v && k < n; v = DCODnextValue(data, v))
      g->pointData[k++] = float(DCODgetValueDouble(v));
    // Set only after the data is in place, so a count above 0 implies allocated point data. The
    // narrowing is exact, because the count is a small constant or came from a 32-bit value.
    g->pointCount = int32_t(count);
  }
  g->isFilled = textIs(topText(item, DCM_GraphicFilled), "Y") ? 1 : 0;
  return g;
}

// Keeps a list per key rather than a single object, because several annotation items may refer to
// the same image. An annotation that refers to several images is shared by their lists, with one
// reference in each.
void parseAnnotations(DCODpresentationState* ps, DCdata* root) {
  for (DCelement* item : items(root, DCM_GraphicAnnotationSequence)) {
    DCODannotation* a = new (std::nothrow) DCODannotation;
    if (!a) continue;
    const std::vector<std::string> keys = referencedKeys(item);
    if (mapOf(ps->annotations)) {
      for (const std::string& k : keys) {
        DCODannotationList* list = static_cast<DCODannotationList*>(ps->annotations->Find(k.c_str()));
        if (!list) {
          list = new (std::nothrow) DCODannotationList;
          if (!list) continue;
          ps->annotations->Add(k.c_str(), list);
          // The count goes from 1 to 2 on Add and back to 1 here, so destroying the map destroys
          // the list.
          RefObjectRelease(list);  // the map holds it now
        }
        list->Append(a);
      }
    }
    // Filling goes on after the annotation was appended; the lists hold the same object and see
    // the result.
    if (const char* layer = topText(item, DCM_GraphicLayer)) a->layer = layer;
    for (DCelement* t : items(item, DCM_TextObjectSequence))
      if (DCODtextObject* o = parseText(t)) {
        a->texts.push_back(o);  // the creation reference goes to the list
      }
    for (DCelement* g : items(item, DCM_GraphicObjectSequence))
      if (DCODgraphicObject* o = parseGraphic(g)) a->graphics.push_back(o);
    RefObjectRelease(a);
  }
}

// An item may carry a LUT, a window or both, and both are kept. With no width text the width stays
// 0, which HasWindow reports as no window.
void parseVoiWindows(DCODpresentationState* ps, DCdata* root) {
  for (DCelement* item : items(root, DCM_SoftcopyVOILUTSequence)) {
    DCODvoiWindow* w = new (std::nothrow) DCODvoiWindow;
    if (!w) continue;
    addUnderKeys(ps->voiWindows, referencedKeys(item), w);
    DCODlut* lut = nullptr;
    if (DCelement* seq = top(item, DCM_VOILUTSequence)) {
      if (DCODreadLutSequence(seq, &lut) == DCOD_OK && lut) {
        w->lut = lut;
      } else {
        // A failed read may still have produced part of a chain, which is not attached to the
        // window and so is freed here.
        delete lut;
      }
    }
    if (const char* c = topText(item, DCM_WindowCenter)) w->center = float(atof(c));
    if (const char* c = topText(item, DCM_WindowWidth)) w->width = float(atof(c));
    RefObjectRelease(w);
  }
}

// A LUT chain from the sequence element of that tag, or null.
DCODlut* lutChain(DCdata* root, uint32_t tag) {
  DCelement* seq = top(root, tag);
  if (!seq) return nullptr;
  DCODlut* lut = nullptr;
  if (DCODreadLutSequence(seq, &lut) != DCOD_OK) {
    delete lut;
    return nullptr;
  }
  return lut;
}

// The shape takes precedence: when it has text, the LUT sequence is not looked at. A shape other
// than INVERSE still creates the object, with inverse left at 0.
void parsePresentationLut(DCODpresentationState* ps, DCdata* root) {
  if (const char* shape = topText(root, DCM_PresentationLUTShape)) {
    if (!ps->presentationLut) ps->presentationLut = new (std::nothrow) DCODpresentationLut;
    if (ps->presentationLut && textIs(shape, "INVERSE")) ps->presentationLut->inverse = 1;
    return;
  }
  DCODlut* lut = lutChain(root, DCM_PresentationLUTSequence);
  if (!lut) return;
  if (!ps->presentationLut) ps->presentationLut = new (std::nothrow) DCODpresentationLut;
  if (!ps->presentationLut) {
    delete lut;
    return;
  }
  // The chain belongs to the presentation LUT, so an earlier one is freed before the pointer is
  // replaced.
  delete ps->presentationLut->lut;
  ps->presentationLut->lut = lut;
}

void parseModality(DCODpresentationState* ps, DCdata* root) {
  const double slope = DCODgetDouble(root, DCM_RescaleSlope);
  if (!ps->modality) ps->modality = new (std::nothrow) DCODmodalityTransform;
  if (!ps->modality) return;
  // A slope of 0 is taken as no linear rescale, and only then is the LUT sequence tried. If that
  // yields nothing either, the transform keeps slope 1 and intercept 0, which changes no value.
  if (slope == 0.0) {
    if (DCODlut* lut = lutChain(root, DCM_ModalityLUTSequence)) {
      delete ps->modality->lut;
      ps->modality->lut = lut;
    }
    return;
  }
  ps->modality->slope = float(slope);
  ps->modality->intercept = float(DCODgetDouble(root, DCM_RescaleIntercept));
}

// Walks the even groups 0x6000 to 0x601E and stops at the first without an activation layer
// element; a group without positive rows is only passed over. For k = 2 the group is 0x6004 and
// the activation layer tag 0x60041001.
void parseOverlays(DCODpresentationState* ps, DCdata* root) {
  for (uint32_t k = 0; k < 16; ++k) {
    const uint32_t group = 0x6000u + 2u * k;
    if (!top(root, group << 16 | 0x1001u)) break;
    if (topLongAt(root, group << 16 | 0x0010u, 0) <= 0) continue;
    DCODoverlayPlane* p = new (std::nothrow) DCODoverlayPlane;
    if (!p) continue;
    if (p->Load(root, uint16_t(group))) {
      if (!ps->overlays) ps->overlays = new (std::nothrow) std::vector<DCODoverlayPlane*>;
      if (ps->overlays) {
        ps->overlays->push_back(p);
        // The vector's own reference. The release below drops the creation reference, which leaves
        // one for a stored plane and destroys one that was refused or could not be stored.
        RefObjectAddRef(p);
      }
    }
    RefObjectRelease(p);
  }
}

}  // namespace

// Accepts only a plane that starts at row 1, column 1, has one bit allocated per pixel and uses
// bit position 0. Size fields may already be set when it returns false, so the result must be
// checked before the plane is used.
bool DCODoverlayPlane::Load(DCdata* root, uint16_t group) {
  const uint32_t g = uint32_t(group) << 16;
  rows = topLongAt(root, g | 0x0010u, 0);
  if (rows <= 0) return false;
  columns = topLongAt(root, g | 0x0011u, 0);
  if (columns <= 0) return false;
  // Every pixel has its bit: data short of rows x columns bits is refused,
  // never shown as a plane with a blank end.
  const int64_t count = (int64_t(rows) * int64_t(columns) + 7) / 8;
  if (count > INT32_MAX) return false;
  byteCount = int32_t(count);
  DCelement* origin = top(root, g | 0x0050u);
  if (DCODgetElementLongAtDef(origin, 0, 0) != 1 || DCODgetElementLongAtDef(origin, 1, 0) != 1) return false;
  if (topLongAt(root, g | 0x0100u, 0) != 1) return false;
  if (topLongAt(root, g | 0x0102u, 0) != 0) return false;
  DCelement* data = top(root, g | 0x3000u);
  DCvalue* v = data ? DCODnextValue(data, nullptr) : nullptr;
  // Checked before the copy, which reads exactly count bytes from the value; a longer value is
  // fine and its extra bytes are ignored.
  if (!v || !v->data || int64_t(v->hdr.length) < count) return false;
  uint8_t* copy = static_cast<uint8_t*>(malloc(count > 0 ? size_t(count) : 1));
  if (!copy) return false;
  memcpy(copy, v->data, size_t(count));
  free(bits);
  bits = copy;
  if (const char* layer = topText(root, g | 0x1001u)) activationLayer = layer;
  return true;
}

void DCODparsePresentationState(DCODpresentationState* ps, DCdata* root) {
  if (!ps || !root) return;
  // The description is preferred as label, and the content label serves only when the description
  // has no text.
  const char* label = topText(root, DCM_ContentDescription);
  if (!label) label = topText(root, DCM_ContentLabel);
  if (label) setLabel(ps->label, sizeof ps->label, label);
  // Each step reads its own elements and fills its own fields, so an absent part leaves the others
  // untouched.
  parseShutters(ps, root);
  parseOrientation(ps, root);
  parseDisplayedAreas(ps, root);
  parseGraphicLayers(ps, root);
  parseAnnotations(ps, root);
  parseVoiWindows(ps, root);
  parsePresentationLut(ps, root);
  parseModality(ps, root);
  parseOverlays(ps, root);
}
