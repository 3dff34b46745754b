// The save-on-close question (template 6305): whether the modified images of
// a study are tagged at their source, whether their frames keep their own
// windows, and the study's new status. Its choices persist under the user
// key "Software\KORVENT\Qyvu\Save".
#pragma once

#include "platform/mfc/afxctrls.h"
#include "platform/mfc/afxdlg.h"

struct studyOB;

// Values of the "Save" key.
inline constexpr char kMMsaveKeyPath[] = "Software\\KORVENT\\Qyvu\\Save";
inline constexpr char kMMsaveImageTag[] = "ImageTag";  // bit 0 tag, bit 1 keep windows
inline constexpr char kMMsaveStudyStatus[] = "StudyStatusID";
inline constexpr char kMMsaveDisplayWindow[] = "DisplayWindow";      // 1: ask
inline constexpr char kMMsaveUseLastSettings[] = "UseLastSettings";  // 1: OK stores the choices

// The statuses the list offers, in order.
inline constexpr const char *kMMstudyStatuses[] = {"CREATED", "SCHEDULED", "ARRIVED",  "CANCELLED",
                                                   "STARTED", "COMPLETED", "VERIFIED", "REJECTED",
                                                   "READ",    "REPORTED",  "CLOSED"};
// The status proposed when none is stored.
inline constexpr char kMMdefaultStudyStatus[] = "READ";

class CMMsaveOnCloseDlg : public CDialog {
 public:
  // Loads the settings; without parent the dialog runs over the main window.
  explicit CMMsaveOnCloseDlg(CWnd *parent = nullptr);

  // Reads "ImageTag", "StudyStatusID" and "DisplayWindow"; missing values
  // take their defaults (tag, do not keep, "READ", ask).
  void LoadSettings();
  // Stores the tag and keep choices, the status (only without study record)
  // and the show-dialog flag.
  void SaveSettings();

  void SetImagesModified() { m_imagesEnabled = 1; }
  void SetWindowsModified() { m_imagesEnabled = m_windowsEnabled = 1; }
  void EnableStatus() { m_statusEnabled = 1; }
  // Kept, not owned; its non-empty status becomes the dialog's.
  void SetStudyRecord(studyOB *study);
  void SetCaption(const CString &caption) { m_caption = caption; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *pDX) override;

  int m_showDialog = 1;       // check box 6309
  uint8_t m_keepWindows = 0;  // radio buttons 6317 / 6318
  uint8_t m_tagImages = 0;    // radio buttons 6311 / 6312
  CString m_status;           // list 6315

 protected:
  void OnOK() override;

 private:
  CComboBox m_statusList;
  studyOB *m_study = nullptr;
  uint8_t m_windowsEnabled = 0;
  uint8_t m_imagesEnabled = 0;
  uint8_t m_statusEnabled = 0;
  CString m_caption;
};
