// The snapshot command's two pieces: the settings dialog (what to capture,
// where to and in colour or grey, kept under the user key "ScreenCapture")
// and the holder that takes the captured bitmap, makes it grey on request
// and gives it back as a packed DIB. The print path uses the same holder.
#pragma once

#include <cstdint>

#include "imagefile/CodecImage.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxdlg.h"

// Areas, destinations and colours as stored.
enum MMsnapshotArea : int32_t {
  kMMsnapScreen = 0,
  kMMsnapRectangle = 1,
  kMMsnapMdiClient = 2,
  kMMsnapView = 3,
  kMMsnapCurrentImage = 4
};
enum MMsnapshotDestination : int32_t { kMMsnapClipboard = 2, kMMsnapFile = 3 };
enum MMsnapshotColour : int32_t { kMMsnapGrey = 0, kMMsnapColour = 1 };

extern const char kMMscreenCapturePath[];

class CMMsnapshotDlg : public CDialog {
 public:
  // The defaults, then the stored settings.
  explicit CMMsnapshotDlg(CWnd *parent = nullptr);

  // Stored values are outside input: an area outside 0..4 reads 0, a colour
  // other than 0 or 1 reads 0, a destination outside 2..3 reads 2.
  void LoadSettings();
  void SaveSettings();
  // Saves the settings on IDOK.
  INT_PTR DoModal() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *pDX) override;

  CButton m_windowInfoCtrl;
  CButton m_frameInfoCtrl;
  int m_area = kMMsnapScreen;
  int m_destination = kMMsnapClipboard;
  int m_colour = kMMsnapGrey;
  int m_frameInfo = 1;
  int m_windowInfo = 1;

 protected:
  afx_msg void OnAreaClicked(UINT id);
  void EnableInfoBoxes(BOOL enable);
  DECLARE_MESSAGE_MAP()
};

class CMMsnapshotImage {
 public:
  CMMsnapshotImage();
  ~CMMsnapshotImage();
  CMMsnapshotImage(const CMMsnapshotImage &) = delete;
  CMMsnapshotImage &operator=(const CMMsnapshotImage &) = delete;

  // Replaces what the holder has; nothing for null. Loaded only when the
  // bitmap decoded (read within its block).
  void LoadPackedDib(HGLOBAL dib);
  bool IsLoaded() const { return m_loaded != 0; }
  // 0 on success; fails without a loaded image.
  int32_t ToGrey();
  // A bottom-up packed DIB of the image in global memory (the caller's),
  // its header size in *headerSize; null without a loaded image or on
  // failure.
  HGLOBAL ToPackedDib(int32_t *headerSize);

 private:
  CodecImage m_image;
  int32_t m_loaded = 0;
};
