// The study list's patient node as the viewer makes it: when a series of
// the patient opens, the windows of the other patients close as the "opt
// open" settings ask (once after asking, once, or every time); it can also
// close its own windows. UI thread only.
#pragma once

#include <cstdint>

#include "Sl/SLnode.h"
#include "viewer/model/MMseriesWindows.h"

class CPtrList;

// Answers the close-other-patients question (the modal confirmation
// dialog): true for OK with *remove set from its check box (preset to the
// "remove patient" setting), false for Cancel. Unset: Cancel.
using MMcloseOthersQuestion = bool (*)(bool *remove);
void MMsetCloseOthersQuestion(MMcloseOthersQuestion question);

class CMMpatientNode : public SLnode, public MMpatientLink {
 public:
  // States of the close-other-patients question.
  enum : int32_t { kDeclined = 0, kAsking = 1, kHandled = 2, kNotAsked = 3 };

  // Before a series of this patient opens: closes the other patients'
  // windows as the settings ask. Always true.
  bool QueryCloseOtherPatients() override;
  // Closes every window of the other patients; removes those patients
  // from the study list with remove.
  void CloseOtherPatients(int32_t remove) override;
  void CollectOtherPatients(CPtrList &seriesNodes) override;
  // The other patients that have open series (SLnode *), and those series.
  void CollectOtherPatients(CPtrList &patients, CPtrList &seriesNodes);
  // Closes this patient's series (removes it from the study list with
  // remove); the patient may be asked again.
  void ClosePatient(int32_t remove);
  // The child frames (CMMchildWnd *) showing another patient, or more than
  // one patient.
  void CollectOtherPatientFrames(CPtrList &frames);

  int32_t GetCloseState() const { return m_closeState; }

 private:
  int32_t m_closeState = kNotAsked;
};

// Registers the patient node with the viewer's node factory (viewer
// start-up), and takes it back.
void MMregisterPatientNode(void);
void MMunregisterPatientNode(void);
