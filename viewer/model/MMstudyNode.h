// The viewer's study node and the study's save-on-close flow: when a series
// window closes, the study's connection may tag the images whose windows
// changed and move the study's status on, after asking the user.
#pragma once

#include <cstdint>

#include "Sl/SLnode.h"

// Statuses a study is left alone in unless it was modified.
bool MMisFinishedStudyStatus(const char *status);

class CMMstudyNode : public SLnode {
 public:
  // While all documents close: the study is asked once, for all its images.
  // 1 at once when it was asked already.
  int32_t CheckSaveOnCloseAll();
  // The flow over image nodes (not owned): 0 when the study has a finished
  // status and nothing was modified, else 1.
  int32_t SaveOnClose(CPtrList &imageNodes);
  bool IsCheckedOnClose() const { return m_checkedOnClose != 0; }

  // --- the study's series windows (series nodes, not owned) ---
  // Appends every open series of the study.
  void CollectOpenSeries(CPtrList &seriesNodes);
  // Closes the document of every open series.
  void CloseAllSeries();
  // Closes the series of every other study of the patient, then the other
  // patients' windows.
  void CloseOtherStudies();
  // The open series of the patient's other studies, then of other patients.
  void CollectOtherSeries(CPtrList &seriesNodes);
  void SetFramesStateAll(int32_t value);
  // Any series of the study holds an open image file.
  bool HasOpenFiles();

 private:
  int32_t m_checkedOnClose = 0;
};

// The check of a series node whose document closes: 0 without a viewer
// study node above it; while all documents close, the study's
// CheckSaveOnCloseAll; else SaveOnClose over the series' image nodes.
int32_t MMcheckSaveOnClose(SLnode *seriesNode);
