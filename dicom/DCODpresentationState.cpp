/*
 * Manages the lifetime of presentation state objects and answers which of them applies to an
 * image. Objects are shared by reference count: maps and lists take a reference when they store
 * one and drop it when they are destroyed, so one object may sit under several keys. The getters
 * build a text key from UID and frame, look it up in the matching map and return a borrowed
 * pointer, valid while the state lives.
 */
#include "dicom/DCODpresentationState.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int32_t RefObjectAddRef(DCODpresentationObject* o) { return o ? ++o->refCount : 0; }

int32_t RefObjectRelease(DCODpresentationObject* o) {
  if (!o) return 0;
  const int32_t n = --o->refCount;
  if (n <= 0) delete o;
  return n < 0 ? 0 : n;
}

// The 12 extra characters cover '#', ten digits of a positive index and the NUL; index 0 leaves
// the bare name, so "1.2" with 3 gives "1.2#3".
void DCODformatIndexedName(const char* name, int32_t index, char* buffer) {
  if (!buffer) return;
  if (!name) name = "";
  if (index == 0)
    snprintf(buffer, strlen(name) + 12, "%s", name);
  else
    snprintf(buffer, strlen(name) + 12, "%s#%d", name, index);
}

bool DCODdisplayedArea::IsEqual(const DCODdisplayedArea& o) const {
  return sizeMode == o.sizeMode && pixelSpacingColumn == o.pixelSpacingColumn &&
         pixelSpacingRow == o.pixelSpacingRow && aspectHorizontal == o.aspectHorizontal &&
         aspectVertical == o.aspectVertical && magnification == o.magnification && topLeftX == o.topLeftX &&
         topLeftY == o.topLeftY && bottomRightX == o.bottomRightX && bottomRightY == o.bottomRightY;
}

DCODgraphicObject::~DCODgraphicObject() { free(pointData); }

DCODannotation::~DCODannotation() {
  for (DCODgraphicObject* g : graphics) RefObjectRelease(g);
  for (DCODtextObject* t : texts) RefObjectRelease(t);
}

DCODoverlayPlane::~DCODoverlayPlane() { free(bits); }

DCODnamedObjectMap::~DCODnamedObjectMap() {
  for (auto& kv : m_map) RefObjectRelease(kv.second);
}

DCODpresentationObject* DCODnamedObjectMap::Find(const char* key) const {
  if (!key) return nullptr;
  auto it = m_map.find(key);
  return it == m_map.end() ? nullptr : it->second;
}

void DCODnamedObjectMap::Add(const char* key, DCODpresentationObject* object) {
  if (!key || !object) return;
  DCODpresentationObject*& slot = m_map[key];
  // A rejected duplicate takes no reference, so the caller's own release then frees it.
  if (slot) return;
  RefObjectAddRef(object);
  slot = object;
}

DCODimagePresentationStates::~DCODimagePresentationStates() {
  for (DCODpresentationObject* o : m_items) RefObjectRelease(o);
}

void DCODimagePresentationStates::Append(DCODpresentationObject* object) {
  if (!object) return;
  m_items.push_back(object);
  RefObjectAddRef(object);
}

void DCODimagePresentationStates::AppendAll(const DCODimagePresentationStates* other) {
  if (!other || other == this) {
    if (other == this) {
      // The count is fixed first because Append grows this same list; testing against the live
      // size would never end.
      const size_t n = m_items.size();
      for (size_t i = 0; i < n; ++i) Append(m_items[i]);
    }
    return;
  }
  for (DCODpresentationObject* o : other->m_items) Append(o);
}

DCODpresentationStateList::~DCODpresentationStateList() {
  fputs("unalloc DCODpresentationStateList\n", stdout);
}

DCODpresentationState::~DCODpresentationState() {
  for (int32_t i = 0; i < shutterCount; ++i) free(shutters[i].vertices);
  free(shutters);
  delete displayedAreas;
  delete graphicLayers;
  delete annotations;
  delete voiWindows;
  delete modality;
  delete presentationLut;
  if (overlays) {
    for (DCODoverlayPlane* p : *overlays) RefObjectRelease(p);
    delete overlays;
  }
}

namespace {

// Goes from the narrowest key to the widest: "uid#frame", then "uid", then "all". A null uid goes
// straight to "all". The callers cast the result without a check, so each map must hold one type
// only.
DCODpresentationObject* findIndexed(const DCODnamedObjectMap* map, const char* uid, int32_t frame) {
  if (!map) return nullptr;
  if (uid) {
    std::string key(strlen(uid) + 12, '\0');
    DCODformatIndexedName(uid, frame, key.data());
    if (DCODpresentationObject* o = map->Find(key.c_str())) return o;
    if (DCODpresentationObject* o = map->Find(uid)) return o;
  }
  return map->Find("all");
}

}  // namespace

DCODdisplayedArea* DCODpresentationState::GetDisplayedArea(const char* uid, int32_t frame) const {
  return static_cast<DCODdisplayedArea*>(findIndexed(displayedAreas, uid, frame));
}

DCODvoiWindow* DCODpresentationState::GetVoiWindow(const char* uid, int32_t frame) const {
  return static_cast<DCODvoiWindow*>(findIndexed(voiWindows, uid, frame));
}

// Unlike the other lookups by image, this one does not fall back: a miss on "uid#frame" tries
// neither "uid" nor "all", so a caller that wants those lists asks for them separately.
DCODannotationList* DCODpresentationState::GetAnnotations(const char* key, int32_t frame) const {
  if (!annotations || !key) return nullptr;
  if (strcmp(key, "all") == 0) return static_cast<DCODannotationList*>(annotations->Find("all"));
  std::string k(strlen(key) + 12, '\0');
  DCODformatIndexedName(key, frame, k.data());
  return static_cast<DCODannotationList*>(annotations->Find(k.c_str()));
}

DCODgraphicLayer* DCODpresentationState::GetGraphicLayer(const char* name) const {
  return graphicLayers ? static_cast<DCODgraphicLayer*>(graphicLayers->Find(name)) : nullptr;
}
