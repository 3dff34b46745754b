// A word-processor report job: one automation server run for one study.
// The manager lists the running jobs; a job leaves the list when deleted.
#pragma once

#include <cstdint>

class CRPsettings;
struct studyOB;

class CRPwordReport {
 public:
  // listener gives and takes the template path.
  explicit CRPwordReport(CRPsettings *listener) : m_listener(listener) {}
  // Leaves the manager's job list (RemoveJob) and releases the manager.
  virtual ~CRPwordReport() = default;
  // Starts the server and hands it the study; non-zero when it runs. On the
  // server's Save, Save2 or Quit the job calls CRPmanager::JobDone(this),
  // which deletes it after the event has returned.
  virtual int32_t Run(studyOB *study) {
    (void)study;
    return 0;
  }

 protected:
  CRPsettings *m_listener;
};
