// The presentation states of one series by image key: "uid" for a whole
// image, "uid#n" for its frame n (1-based). The series node collects them
// from the presentation-state files listed with its series before its
// document opens; the frames look themselves up here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/BAstream.h"

class DCODpresentationState;
class DCODpresentationStateList;

// Holds one reference on each list (and so on each state).
class CMMpresentationStateMap {
 public:
  CMMpresentationStateMap() = default;
  ~CMMpresentationStateMap();
  CMMpresentationStateMap(const CMMpresentationStateMap &) = delete;
  CMMpresentationStateMap &operator=(const CMMpresentationStateMap &) = delete;

  // The states of a key, or null.
  DCODpresentationStateList *Find(const std::string &key) const;
  // Appends the state (one more reference) to the key's list.
  void Add(const std::string &key, DCODpresentationState *state);
  std::vector<std::string> Keys() const;
  bool IsEmpty() const { return m_entries.empty(); }

 private:
  std::map<std::string, DCODpresentationStateList *> m_entries;
};

// The frame count of an image of the series by instance UID (0 when the
// series has no such image).
using MMframeCountLookup = std::function<int32_t(const char *imageUid)>;

// Opens the file of the paths' index-th (null when it cannot be).
using MMstateFileOpener = std::function<BAstream *(size_t index)>;

// Reads each presentation-state file and files the state under the keys of
// the images of seriesUid it references; a referenced frame outside 1 to the
// image's frame count gives no key. A file that cannot be read, or larger
// than a state file is (kDCODmaxPresentationStateBytes), is skipped. The
// files are opened by open, or by their paths when it is empty. The number
// of files read.
int32_t MMcollectPresentationStates(const std::vector<std::string> &paths, const char *seriesUid,
                                    const MMframeCountLookup &frameCount,
                                    CMMpresentationStateMap &map,
                                    const MMstateFileOpener &open = nullptr);
