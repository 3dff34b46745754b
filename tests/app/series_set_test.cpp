// The whole program in process on a many-series DICOMDIR medium
// (tests/app/make_series_set.py, written in the test's folder): every series
// of every patient opens through the study list, one after the other, and
// its window's document holds a frame of each of its images, read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Sl/SLdesktop.h"
#include "Sl/SLentry.h"
#include "Sl/SLfields.h"
#include "Sl/SLmanager.h"
#include "Sl/SLnode.h"
#include "Sl/SLrecords.h"
#include "app/QyMainFrame.h"
#include "app/QySplashWnd.h"
#include "app/QyWinDoc.h"
#include "program_fixture.h"
#include "pump_until.h"
#include "ui/QyUITreeList.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/QyOriginalImage.h"

namespace {

const char kSetGenerator[] = QY_SOURCE_DIR "/tests/app/make_series_set.py";
constexpr int kSetPatients = 2, kSetStudies = 2, kSetSeries = 2, kSetImages = 3;
// Generous: the program under test is built with the sanitizers.
constexpr auto kSetOpenLimit = std::chrono::seconds(60);

class SeriesSet : public apptest::ProgramInProcess {
 protected:
  void SetUp() override {
    ProgramInProcess::SetUp();
    if (std::system("command -v dcmmkdir >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "dcmtk (dcmmkdir) is not installed";
    const std::string folder = s.path("set");
    const std::string command = "/usr/bin/python3 " + std::string(kSetGenerator) + " " + folder +
                                " " + std::to_string(kSetPatients) + " " +
                                std::to_string(kSetStudies) + " " + std::to_string(kSetSeries) +
                                " " + std::to_string(kSetImages) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
      GTEST_SKIP() << "/usr/bin/python3 with pydicom and numpy could not write the medium";
    screens(1280, 1);
    ASSERT_TRUE(start({"-DicomDir", folder.c_str()}));
    frame = dynamic_cast<CQyMainFrame *>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetStudyList(), nullptr);
    // The user clicks the start-up picture away.
    if (CSplashWindow *splash = CSplashWindow::Current()) splash->SendMessage(WM_LBUTTONDOWN);
    harness::pump();
  }

  static bool pumpUntil(const std::function<bool()> &done) {
    return apptest::pumpUntil(done, kSetOpenLimit);
  }

  // The series nodes under the patient, its studies and series shown first.
  std::vector<CMMseriesNode *> seriesOf(SLnode *patient) {
    SLmanagerShowNode(frame->GetStudyList(), patient->GetSerial());
    harness::pump();
    std::vector<CMMseriesNode *> found;
    for (BAcomposite *s = patient->GetFirstChild(); s; s = s->GetNextSibling())
      for (BAcomposite *c = s->GetFirstChild(); c; c = c->GetNextSibling())
        if (auto *series = dynamic_cast<CMMseriesNode *>(c)) found.push_back(series);
    return found;
  }

  CQyMainFrame *frame = nullptr;
};

TEST_F(SeriesSet, EverySeriesOfEveryPatientOpensWithAllItsImages) {
  CQyUITreeList *tree = frame->GetStudyList()->GetDesktop()->GetTreeList();
  std::vector<SLnode *> patients;
  for (BAcomposite *c = tree->GetFirstItem(); c; c = c->GetNextSibling())
    patients.push_back(static_cast<SLnode *>(c));
  ASSERT_EQ(patients.size(), size_t(kSetPatients));
  int opened = 0;
  for (SLnode *patient : patients) {
    const std::vector<CMMseriesNode *> series = seriesOf(patient);
    EXPECT_EQ(series.size(), size_t(kSetStudies * kSetSeries));
    for (CMMseriesNode *node : series) {
      SCOPED_TRACE(opened);
      ASSERT_TRUE(SLmanagerOpenNode(frame->GetStudyList(), node));
      auto *doc = static_cast<CQyWinDoc *>(nullptr);
      ASSERT_TRUE(pumpUntil([&] {
        doc = dynamic_cast<CQyWinDoc *>(node->GetDocument());
        return node->IsFullyLoaded() && doc && doc->GetImageList() &&
               doc->GetImageList()->GetAvailableFrameCount() == kSetImages;
      }));
      EXPECT_EQ(doc->GetImageList()->GetFrameCount(), kSetImages);
      EXPECT_EQ(doc->GetImageList()->GetSeriesNode(), node);
      ++opened;
      // Closed before the next: no other patient's window is asked about.
      POSITION p = doc->GetFirstViewPosition();
      CView *view = p ? doc->GetNextView(p) : nullptr;
      ASSERT_NE(view, nullptr);
      const HWND window = view->GetParentFrame()->GetSafeHwnd();
      ::SendMessageA(window, WM_CLOSE, 0, 0);
      harness::pump();
      EXPECT_FALSE(::IsWindow(window));
    }
  }
  EXPECT_EQ(opened, kSetPatients * kSetStudies * kSetSeries);
}

}  // namespace
