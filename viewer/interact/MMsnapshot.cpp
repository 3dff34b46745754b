/*
 * Keeps the snapshot choices in the user's settings and shows them in a dialog, and passes
 * captured bitmaps through the codec. The dialog reads its settings on construction, exchanges
 * them with the controls while it is open and writes them back after OK. The holder is independent
 * of the dialog: a packed DIB is loaded, may be turned grey, and is then read out again as a DIB.
 * Its loaded flag gates the last two steps, so loading has to come first.
 */
#include "viewer/interact/MMsnapshot.h"

#include "base/BAsettingsManager.h"
#include <cstring>

#include "imagefile/BmpDecoder.h"
#include "platform/win/kernel/globalmem.h"
#include "viewer/interact/MMimageFiles.h"
#include "viewer/model/MMresIds.h"

// The extern declaration in the header gives this const external linkage; without it the array
// would be private to this source file.
const char kMMscreenCapturePath[] = "Software\\KORVENT\\Qyvu\\ScreenCapture";

namespace {

const char kType[] = "SnapshotType";
const char kArea[] = "SnapshotArea";
const char kWindowInfo[] = "SnapshotImageWindowInfo";
const char kFrameInfo[] = "SnapshotImageFrameInfo";
const char kDestination[] = "InsertSnapshot";

// The result descriptor of the codec record.
constexpr int32_t kResultImage = 1;
constexpr int32_t kBottomUp = 1;

// Byte offset of biHeight in a BITMAPINFOHEADER, after the 4-byte size and the 4-byte width. Its
// sign carries the row order: negative means top-down.
constexpr size_t kHeightOffset = 8;

// A bottom-up copy of a top-down packed DIB (the codec's bitmap reader takes
// bottom-up rows only); null when the block is not top-down or not one the
// image files read.
HGLOBAL bottomUpCopy(HGLOBAL dib) {
  MMdibPixels px;
  if (!MMdibFromGlobal(dib, &px)) return nullptr;
  HGLOBAL copy = nullptr;
  const auto *block = static_cast<const uint8_t *>(GlobalLock(dib));
  if (px.topDown) {
    const size_t size = GlobalSize(dib);
    // When this allocation fails the function returns null, just as for a block that needs no
    // flipping, and the caller then hands the original block to the codec.
    copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (uint8_t *out = copy ? static_cast<uint8_t *>(GlobalLock(copy)) : nullptr) {
      // The whole block is copied first so that the header and whatever lies between it and the
      // pixels come along; the height and the rows are then overwritten in the copy.
      std::memcpy(out, block, size);
      const int32_t height = px.height;
      std::memcpy(out + kHeightOffset, &height, sizeof height);
      const size_t bitsAt = size_t(px.bits - block);
      // Rows are mirrored from the source into the separate copy, so none is overwritten before it
      // is read. With height 3, row 0 goes to slot 2, row 1 stays at 1 and row 2 goes to slot 0.
      for (int32_t row = 0; row < px.height; ++row)
        std::memcpy(out + bitsAt + size_t(px.height - 1 - row) * px.stride,
                    px.bits + size_t(row) * px.stride, px.stride);
      GlobalUnlock(copy);
    }
  }
  GlobalUnlock(dib);  // the lock MMdibFromGlobal took
  GlobalUnlock(dib);
  return copy;
}

}  // namespace

// The range entry catches every id between its two ends, so the area buttons need consecutive ids
// with the image button last.
BEGIN_MESSAGE_MAP(CMMsnapshotDlg, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_MM_SNAP_AREA_SCREEN, IDC_MM_SNAP_AREA_IMAGE,
                 &CMMsnapshotDlg::OnAreaClicked)
END_MESSAGE_MAP()

CMMsnapshotDlg::CMMsnapshotDlg(CWnd *parent) : CDialog(IDD_MM_SNAPSHOT, parent) { LoadSettings(); }

void CMMsnapshotDlg::LoadSettings() {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  DWORD v = 0;
  m_colour = user->GetDWORD(kMMscreenCapturePath, kType, v) && v == kMMsnapColour ? kMMsnapColour
                                                                                  : kMMsnapGrey;
  // v is unsigned, so the upper bound alone is enough: a stored -1 reads as 0xFFFFFFFF, fails the
  // test and gives the whole screen.
  m_area = user->GetDWORD(kMMscreenCapturePath, kArea, v) && v <= kMMsnapCurrentImage
               ? int(v)
               : kMMsnapScreen;
  // A missing value leaves the member as it is, which is 1 during construction.
  if (user->GetDWORD(kMMscreenCapturePath, kWindowInfo, v)) m_windowInfo = v != 0;
  if (user->GetDWORD(kMMscreenCapturePath, kFrameInfo, v)) m_frameInfo = v != 0;
  m_destination = user->GetDWORD(kMMscreenCapturePath, kDestination, v) && v == kMMsnapFile
                      ? kMMsnapFile
                      : kMMsnapClipboard;
}

void CMMsnapshotDlg::SaveSettings() {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  user->SetDWORD(kMMscreenCapturePath, kType, DWORD(m_colour));
  user->SetDWORD(kMMscreenCapturePath, kArea, DWORD(m_area));
  user->SetDWORD(kMMscreenCapturePath, kDestination, DWORD(m_destination));
  user->SetDWORD(kMMscreenCapturePath, kWindowInfo, m_windowInfo ? 1 : 0);
  user->SetDWORD(kMMscreenCapturePath, kFrameInfo, m_frameInfo ? 1 : 0);
}

INT_PTR CMMsnapshotDlg::DoModal() {
  const INT_PTR result = CDialog::DoModal();
  // Cancelling leaves the stored settings untouched, although the members may have changed.
  if (result == IDOK) SaveSettings();
  return result;
}

void CMMsnapshotDlg::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MM_SNAP_WINDOW_INFO, m_windowInfoCtrl);
  DDX_Control(pDX, IDC_MM_SNAP_FRAME_INFO, m_frameInfoCtrl);
  // A radio group is exchanged as the index of the checked button, so the buttons' order in the
  // template must follow the area values 0 to 4.
  DDX_Radio(pDX, IDC_MM_SNAP_AREA_SCREEN, m_area);
  // The group starts at the first (disabled) destination: value = index.
  DDX_Radio(pDX, IDC_MM_SNAP_DEST_0, m_destination);
  DDX_Radio(pDX, IDC_MM_SNAP_GREY, m_colour);
  DDX_Check(pDX, IDC_MM_SNAP_FRAME_INFO, m_frameInfo);
  DDX_Check(pDX, IDC_MM_SNAP_WINDOW_INFO, m_windowInfo);
}

BOOL CMMsnapshotDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // With buttons 0, 1 and 4 disabled, the indexes left to choose are 2 and 3, the clipboard and
  // the file.
  for (int id : {IDC_MM_SNAP_DEST_0, IDC_MM_SNAP_DEST_1, IDC_MM_SNAP_DEST_4})
    if (CWnd *button = GetDlgItem(id)) button->EnableWindow(FALSE);
  // LoadSettings yields just 2 or 3, but the member is public and may have been set since; the
  // second exchange moves the radio mark to the corrected value.
  if (m_destination < kMMsnapClipboard || m_destination > kMMsnapFile) {
    m_destination = kMMsnapClipboard;
    UpdateData(FALSE);
  }
  EnableInfoBoxes(m_area == kMMsnapCurrentImage);
  return TRUE;
}

void CMMsnapshotDlg::OnAreaClicked(UINT id) { EnableInfoBoxes(id == IDC_MM_SNAP_AREA_IMAGE); }

void CMMsnapshotDlg::EnableInfoBoxes(BOOL enable) {
  // The controls have no window until the first data exchange attaches them; before that the call
  // does nothing.
  if (m_windowInfoCtrl.GetSafeHwnd()) m_windowInfoCtrl.EnableWindow(enable);
  if (m_frameInfoCtrl.GetSafeHwnd()) m_frameInfoCtrl.EnableWindow(enable);
}

// --- the holder ---------------------------------------------------------------------

CMMsnapshotImage::CMMsnapshotImage() { CodecImageInit(&m_image); }

CMMsnapshotImage::~CMMsnapshotImage() { CodecImageFree(&m_image); }

void CMMsnapshotImage::LoadPackedDib(HGLOBAL dib) {
  if (!dib) return;
  // A failed load leaves nothing behind either.
  CodecImageFree(&m_image);
  // The record is initialised again after each free, so the loader and the destructor find it in a
  // defined state.
  CodecImageInit(&m_image);
  HGLOBAL flipped = bottomUpCopy(dib);
  m_loaded = CodecImageLoadBmp(flipped ? flipped : dib, &m_image) == 0 ? 1 : 0;
  // Only the flipped copy is freed here; the block passed in stays with the caller.
  if (flipped) GlobalFree(flipped);
  if (!m_loaded) {
    CodecImageFree(&m_image);
    CodecImageInit(&m_image);
  }
}

int32_t CMMsnapshotImage::ToGrey() {
  if (!m_loaded) return CODEC_ERR_ARGUMENT;
  return CodecImageToGrey(&m_image, kResultImage);
}

HGLOBAL CMMsnapshotImage::ToPackedDib(int32_t *headerSize) {
  // Cleared before the loaded check, so a caller without an image reads a size of 0 along with the
  // null handle.
  if (headerSize) *headerSize = 0;
  if (!m_loaded) return nullptr;
  return CodecImageToDib(&m_image, kResultImage, kBottomUp, headerSize);
}
