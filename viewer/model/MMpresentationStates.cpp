/*
 * Turns a series' presentation-state files into a lookup from image or frame key to the states
 * that apply to it. Each file is read into a dataset of its own, parsed into one state object, and
 * searched for references to the wanted series; the state is then added to the list of each key
 * found. One state can sit in several lists, so its lifetime rests on reference counts, while the
 * dataset is deleted before the next file is opened.
 */
#include "viewer/model/MMpresentationStates.h"

#include <cstring>

#include "base/BAstream.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODpresentationState.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"

namespace {

DCelement *top(void *node, uint32_t tag) { return DCODfindElement(node, nullptr, tag, 0); }

const char *topText(void *node, uint32_t tag) { return DCODgetElementText(top(node, tag)); }

// Calls f for each item of the sequence, skipping children with another tag; an absent sequence
// gives no calls.
template <class F>
void forEachItem(void *node, uint32_t tag, F f) {
  DCelement *sequence = top(node, tag);
  if (!sequence) return;
  for (DCelement *item = DCODfirstChild(sequence); item; item = DCODnextSibling(item))
    if (item->tag == DCM_Item) f(item);
}

// Keys of the images of the series that the state's dataset references.
std::vector<std::string> referencedKeys(DCdata *root, const char *seriesUid,
                                        const MMframeCountLookup &frameCount) {
  std::vector<std::string> keys;
  forEachItem(root, DCM_ReferencedSeriesSequence, [&](DCelement *series) {
    const char *uid = topText(series, DCM_SeriesInstanceUID);
    if (!uid || std::strcmp(uid, seriesUid) != 0) return;
    forEachItem(series, DCM_ReferencedImageSequence, [&](DCelement *image) {
      const char *imageUid = topText(image, DCM_ReferencedSOPInstanceUID);
      if (!imageUid) return;
      DCelement *frames = top(image, DCM_ReferencedFrameNumber);
      // Without frame numbers the reference means the whole image, so the bare UID is the key and
      // no frame count is asked for.
      if (!frames) {
        keys.emplace_back(imageUid);
        return;
      }
      const int32_t count = frameCount ? frameCount(imageUid) : 0;
      // Room for the UID, "#", up to ten digits of an int32_t and the closing null.
      std::string key(std::strlen(imageUid) + 12, '\0');
      for (DCvalue *v = DCODnextValue(frames, nullptr); v; v = DCODnextValue(frames, v)) {
        const int32_t n = DCODgetValueLong(v);
        // With a count of 3, the values 2 and 5 give only "uid#2"; a count of 0 gives no frame key
        // at all.
        if (n < 1 || n > count) continue;
        DCODformatIndexedName(imageUid, n, key.data());
        keys.emplace_back(key.c_str());
      }
    });
  });
  return keys;
}

}  // namespace

CMMpresentationStateMap::~CMMpresentationStateMap() {
  for (auto &entry : m_entries) RefObjectRelease(entry.second);
}

DCODpresentationStateList *CMMpresentationStateMap::Find(const std::string &key) const {
  auto it = m_entries.find(key);
  return it == m_entries.end() ? nullptr : it->second;
}

void CMMpresentationStateMap::Add(const std::string &key, DCODpresentationState *state) {
  // A new key gets a null slot here; the reference lets the new list be stored in it without a
  // second lookup.
  DCODpresentationStateList *&list = m_entries[key];
  if (!list) list = new DCODpresentationStateList;
  list->Append(state);
}

std::vector<std::string> CMMpresentationStateMap::Keys() const {
  std::vector<std::string> keys;
  for (const auto &entry : m_entries) keys.push_back(entry.first);
  return keys;
}

int32_t MMcollectPresentationStates(const std::vector<std::string> &paths, const char *seriesUid,
                                    const MMframeCountLookup &frameCount,
                                    CMMpresentationStateMap &map, const MMstateFileOpener &open) {
  if (!seriesUid) return 0;
  int32_t read = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    BAstream *file = open ? open(i) : BAstreamOpen(paths[i].c_str(), "rb");
    if (!file) continue;
    DCdata *root = nullptr;
    if (DCODnewData(&root) != DCOD_OK || !root) {
      file->close(file);
      continue;
    }
    const int32_t status = DCODreadBounded(root, file, kDCODmaxPresentationStateBytes);
    file->close(file);
    if (status == DCOD_OK) {
      // Counts the file even if it references no image of this series.
      ++read;
      auto *state = new DCODpresentationState;
      DCODparsePresentationState(state, root);
      for (const std::string &key : referencedKeys(root, seriesUid, frameCount))
        map.Add(key, state);
      // Drops the creating reference; from here on only the lists keep the state.
      RefObjectRelease(state);
    }
    DCODdeleteData(&root);
  }
  return read;
}
