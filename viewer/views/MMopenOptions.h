// What happens to other windows when a series opens ("opt open" of the
// user's settings; read once at start-up, never written by the program).
#pragma once

#include <cstdint>

// Values of "action patient": what the windows of other patients undergo
// when a series of a patient opens.
enum : int32_t {
  kMMactionPatientNothing = 0,
  kMMactionPatientAsk = 1,    // ask once for the patient
  kMMactionPatientOnce = 2,   // close them without asking, once
  kMMactionPatientAlways = 3  // close them every time
};

class CMMopenOptions {
 public:
  // Values outside their range keep the field; unreadable ones too.
  void Load();
  int32_t GetActionPatient() const { return m_actionPatient; }
  int32_t GetActionProcessing() const { return m_actionProcessing; }
  bool GetRemovePatient() const { return m_removePatient != 0; }
  // Counted from 1; 0: no preference.
  int32_t GetProtocolScreen() const { return m_protocolScreen; }
  // Back to the defaults (a new run, for tests).
  void Reset() { *this = CMMopenOptions(); }

 private:
  int32_t m_actionPatient = kMMactionPatientNothing;
  int32_t m_actionProcessing = 1;
  uint8_t m_removePatient = 0;
  uint8_t m_protocolScreen = 0;
};

CMMopenOptions *MMgetOpenOptions(void);
