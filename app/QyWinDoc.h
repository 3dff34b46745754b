// The document of one viewer series window. It takes the series image over
// from the series node when the first frame has been read, lays the reader's
// queue out in the order the tiles show the frames, hands every later frame
// to its views and, when it goes, cancels the series' reads, unloads the
// images and frees their pixels. Two viewer-wide settings live here: whether
// pixels are freed when a document closes ("DoFreeMemory") and the light-box
// mode ("LightBoxMode").
//
// Ownership: holds one reference on its series image (m_pImageList) from
// LoadSeries to its destruction. Views and frames belong to the window
// system. UI thread only.
#pragma once

#include <cstdint>

#include "viewer/model/MMdoc.h"
#include "viewer/model/MMseriesWindows.h"

class CCmdUI;
class CMMframe;
class CMMircList;
class CMMseriesNode;
class CQyOriginalImage;
class CView;
class SLnode;

// What the document asks of each of its series views: the application's
// viewer view implements it (tests fake it). A view without it is left out
// of attaching, frame arrival and progress.
class CQySeriesViewLink {
 public:
  virtual ~CQySeriesViewLink() = default;
  // Shows the series' frames after position from (null: all of them).
  virtual int32_t AttachSeries(CQyOriginalImage *images, POSITION from, int32_t options) = 0;
  // A frame the reader delivered; counted: the loading progress counts it.
  virtual int32_t OnFrameArrived(CMMframe *frame, bool counted) = 0;
  // The loading progress expects frames fewer frames.
  virtual void LowerProgressTotal(int32_t frames) = 0;
  // For a view that is not a mosaic view: its tiles in tile order (a new
  // list the caller releases; null: none) and its tiles per page.
  virtual CMMircList *GetTileList() { return nullptr; }
  virtual int32_t GetTilesPerPage() { return 0; }
};

// The tiles per page of a series view: its layout's, else its link's; 0
// when unknown.
int32_t QyTilesPerPage(CView *view);

class CQyWinDoc : public CMMdoc, public MMseriesDocument {
  DECLARE_DYNCREATE(CQyWinDoc)
 public:
  // The light-box toggle (always disabled in menus).
  static constexpr UINT kCmdToggleLightBox = 38178;

  CQyWinDoc() = default;
  // Unloads the node's images, frees the pixels ("DoFreeMemory" or
  // m_bFreePixelsOnClose), releases the series image and cancels the reads
  // still queued (the reads first).
  ~CQyWinDoc() override;

  // Takes the node's series image (first call: node needed, title set, the
  // node attached), attaches it to every series view and re-orders the
  // reader's queue into the last view's tile order. With a null node only
  // the attaching and re-ordering run (a document that has its image).
  bool LoadSeries(CMMseriesNode *node);
  // Adds frame to the series image and hands it to every CMMview (only the
  // last one when lastViewOnly). False without frame.
  bool AddImage(CMMframe *frame, bool counted, bool lastViewOnly);
  CQyOriginalImage *GetImageList() const { return m_pImageList; }
  // The series node of the image; null before LoadSeries.
  CMMseriesNode *GetSeriesNode() const;
  // For a view added to the document: every image node of the series loads
  // its pixels again in re-attach mode, so frames already read go to the
  // last view only (not into the image a second time) and frames still
  // queued arrive at every view. The number of nodes that started.
  int32_t ReattachImagesToLastView();
  // The series image's pixel ranges refresh in full; the views update
  // (hint 4, then 1 when a full refresh is pending); with the study's files
  // all read the main frame may arm its slideshow timer.
  void RefreshAfterLoad();
  // For an image node: every series view's progress total lowered by its
  // frame count (at least 1). Other objects are ignored. 0.
  int32_t ApplyToImageViews(SLnode *object);
  // Each view's frame moves to screen. 0.
  int32_t MoveFramesToScreen(int32_t screen);
  // Activates the first view's frame; the position after the first view.
  POSITION ActivateFirstViewFrame();
  // Light-box distribution over the screens (null view: the last one).
  // True when it asked for windows or organised.
  bool SpreadOverScreens(CView *view);
  // Marks the next RefreshAfterLoad as a full re-layout (the view's reload).
  void SetFullRefreshPending() { m_bFullRefreshPending = 1; }

  // The two viewer-wide settings.
  static void LoadSettings();
  static void SaveSettings();
  static bool GetFreeMemoryOnClose();
  static void SetFreeMemoryOnClose(bool on);
  static bool GetLightBoxMode();
  // Stores mode; synchronisation scope 0 of family 0 becomes 1.
  static void SetLightBoxMode(bool on);

  // --- MMseriesDocument ---
  CQyOriginalImage *GetSeriesImage() override { return m_pImageList; }
  int32_t AddImage(CMMframe *frame, bool counting, int32_t mode) override;
  // As RefreshAfterLoad(), the pixel ranges in full only once fully loaded
  // with the study list's read of the series over: before, the frames' own
  // arrivals keep the series range.
  void RefreshAfterLoad(bool fullyLoaded, bool allValid) override;
  void SetFramesState(int32_t value) override { (void)value; }
  void ApplyToWinViews(SLnode *object) override { ApplyToImageViews(object); }
  void ActivateFirstFrame() override { ActivateFirstViewFrame(); }
  void ActivateView() override;
  void CloseViewFrames() override;
  void SetClosing() override { m_bFreePixelsOnClose = 1; }
  void CloseDocument() override { OnCloseDocument(); }

  // The series image's close operation first (windows stored, the node
  // told), then the platform's.
  void OnCloseDocument() override;

  int32_t m_bFreePixelsOnClose = 0;
  int32_t m_bFullRefreshPending = 0;

 protected:
  afx_msg void OnToggleLightBox();
  afx_msg void OnUpdateToggleLightBox(CCmdUI *pCmdUI);
  DECLARE_MESSAGE_MAP()

 private:
  void refreshAfterLoad(bool rangesInFull);

  CQyOriginalImage *m_pImageList = nullptr;
  POSITION m_posLastImage = nullptr;
};
