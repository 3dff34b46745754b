// What a series node asks of the windows above it: the child frame that
// shows the series, the application's series document in it, and the
// patient node that decides whether other patients' windows close. The
// application shell and the patient node implement these; tests fake them.
// UI thread only.
#pragma once

#include <cstdint>

#include "platform/mfc/afxcoll.h"

class CMMframe;
class CQyOriginalImage;
class SLnode;

// A series window's child frame. Owned by the window system: the node keeps
// a plain pointer and forgets it when the frame stops displaying the node.
class MMseriesFrame {
 public:
  virtual ~MMseriesFrame() = default;
  // The frame shows node (null: nothing) with title as its window text.
  virtual void SetDisplayedObject(SLnode *node, const char *title) = 0;
  // Makes it the active child frame (WM_MDIACTIVATE to the main frame).
  virtual void Activate() = 0;
  // Posts WM_CLOSE to it.
  virtual void PostClose() = 0;
};

// The series document of one viewer window (the application's document).
// It calls CMMseriesNode::AttachDocument when it loads the series and takes
// its own reference on the series image.
class MMseriesDocument {
 public:
  virtual ~MMseriesDocument() = default;
  // The document's series image (null before it has one).
  virtual CQyOriginalImage *GetSeriesImage() = 0;
  // Adds a delivered frame to every view; non-zero when taken.
  virtual int32_t AddImage(CMMframe *frame, bool counting, int32_t mode) = 0;
  // After loading progressed: the series fully loaded, every frame of the
  // images that have frames valid.
  virtual void RefreshAfterLoad(bool fullyLoaded, bool allValid) = 0;
  virtual void SetFramesState(int32_t value) = 0;
  // Hands object to every view (a text or key image note changed).
  virtual void ApplyToWinViews(SLnode *object) = 0;
  virtual void ActivateFirstFrame() = 0;
  // Activates the parent frame of the first view.
  virtual void ActivateView() = 0;
  // Posts WM_CLOSE to the parent frame of each view.
  virtual void CloseViewFrames() = 0;
  // Marked as closing (it stores nothing twice).
  virtual void SetClosing() = 0;
  // OnCloseDocument: stores the frames' windows, runs the save-on-close
  // check and destroys the document, which detaches it from the node.
  virtual void CloseDocument() = 0;
};

// The patient node as the series and study nodes ask it.
class MMpatientLink {
 public:
  virtual ~MMpatientLink() = default;
  // False when the windows of other patients may not close (the open stops).
  virtual bool QueryCloseOtherPatients() = 0;
  virtual void CloseOtherPatients(int32_t ask) = 0;
  // Appends the open series nodes of the other patients.
  virtual void CollectOtherPatients(CPtrList &seriesNodes) = 0;
};

// The patient link of a node, null when it has none.
MMpatientLink *MMgetPatientLink(SLnode *node);
