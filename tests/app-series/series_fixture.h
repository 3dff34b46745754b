// The series windows on the main frame: an application object with the
// three series templates over test stand-ins for the child frame and the
// view, the main frame on the headless window manager, and one study with a
// series of generated images read by the background reader (the test thread
// plays the UI thread and hands the reader's notices on).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLrecords.h"
#include "app/QySeriesDocTemplate.h"
#include "app/QyWinDoc.h"
#include "app/frame_fixture.h"
#include "ifreader/ifreader_util.h"
#include "ui/MultiMon.h"
#include "viewer-pixels/reader_notices.h"
#include "viewer-pixels/series_open.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/render/MMirc.h"
#include "viewer/views/MMchildWnd.h"

namespace seriestest {

using namespace std::chrono_literals;

// The series child frame as the series node and the templates use it:
// binding makes the template's view and sets the template's icon; going,
// it closes a document left without view and lets a waiting series go.
class TestSeriesFrame : public CMMchildWnd, public MMseriesFrame, public CQySeriesFrameBinding {
  DECLARE_DYNCREATE(TestSeriesFrame)
 public:
  void GetPatientNodes(CPtrList &) override {}
  void GetStudyNodes(CPtrList &) override {}
  void SetDisplayedObject(SLnode *node, const char *title) override {
    shown = dynamic_cast<CMMseriesNode *>(node);
    if (m_hWnd) SetWindowText(title ? title : "");
  }
  void Activate() override { MDIActivate(); }
  void PostClose() override { PostMessage(WM_CLOSE); }
  BOOL BindDocument(CDocument *doc, CDocTemplate *docTemplate) override;

  static BOOL bindResult;
  CMMseriesNode *shown = nullptr;
  HICON smallIcon = nullptr;

 protected:
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
};

// The viewer view as the document uses it: what it was given, in order.
class TestSeriesView : public CView, public CQySeriesViewLink {
  DECLARE_DYNCREATE(TestSeriesView)
 public:
  void OnDraw(CDC *) override {}
  int32_t AttachSeries(CQyOriginalImage *images, POSITION from, int32_t options) override {
    attached.push_back({images, from, options});
    return 1;
  }
  int32_t OnFrameArrived(CMMframe *frame, bool counted) override {
    arrived.push_back(frame);
    countedArrivals += counted ? 1 : 0;
    return 1;
  }
  void LowerProgressTotal(int32_t frames) override { lowered += frames; }
  void OnUpdate(CView *, LPARAM hint, CObject *) override { hints.push_back(hint); }
  // Whether the last view to go saw all documents closing.
  static bool closingAll;
  // Tiles of the image's frames at the listed indices (-1: an empty tile).
  CMMircList *GetTileList() override;
  int32_t GetTilesPerPage() override { return tilesPerPage; }

  struct Attach {
    CQyOriginalImage *images;
    POSITION from;
    int32_t options;
  };
  static std::vector<int> tileOrder;
  static int32_t tilesPerPage;
  std::vector<Attach> attached;
  std::vector<CMMframe *> arrived;
  int countedArrivals = 0;
  int32_t lowered = 0;
  std::vector<LPARAM> hints;

 protected:
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
};

class SeriesShell : public apptest::FrameTest {
 protected:
  // The frames of each generated image.
  virtual std::vector<int> frameCounts() const { return {1, 3, 1}; }
  // Images read at once when loaded (the others go through the reader).
  virtual bool readAtOnce(size_t) const { return false; }
  // Whether the application registers the series templates.
  virtual bool withTemplates() const { return true; }
  // Whether the templates make the program's own frame and view (else the
  // recording stand-ins).
  virtual bool programWindows() const { return false; }
  // With the program's frame: the view class (null: the program's).
  virtual CRuntimeClass *programView() const { return nullptr; }

  void SetUp() override;
  void TearDown() override;

  // The study list's open of the series (see the series node's hooks).
  bool Open();
  template <class Done>
  bool Pump(Done done) {
    return readertest::pumpNotices(notices, reader, studyList, done);
  }
  void Drain();
  // The series closed with its reads: none queued, none arriving once the
  // reader runs, no file open.
  void ExpectClosedWithoutReads();
  CSeriesDocTemplate *templateOf(UINT id);
  CQyWinDoc *document() { return dynamic_cast<CQyWinDoc *>(series->GetDocument()); }
  TestSeriesView *viewOf(CQyWinDoc *doc);

  std::unique_ptr<CWinApp> app;
  CBgndPixelReader reader;
  readertest::NoticeQueue notices;
  readertest::FakeStudyList studyList;
  CMMstudyNode *study = nullptr;
  CMMseriesNode *series = nullptr;
  std::vector<CMMimageNode *> nodes;
  std::vector<imageOB *> images;
  std::vector<std::string> paths;
};

}  // namespace seriestest
