/*
 * Maps an MMviewerMessage index to a registered window message id through one name table.
 * MMgetMessage caches each id in g_MMmessages, and MMregisterViewerMessages fills the whole array
 * that way.
 */
#include "viewer/model/MMmessages.h"

#include "platform/win/user/winuser.h"

UINT g_MMmessages[kMMmsgCount];

namespace {

// Entries stand in the order of MMviewerMessage; a name out of place would register another
// message's id.
const char *const kNames[kMMmsgCount] = {
    "WM_QYVU_PSEUDOCOLORCHANGED",
    "WM_QYVU_SHOWACTIVESERIES",
    "WM_QYVU_VIEWMOSAICCUSTOM_SET",
    "WM_QYVU_TILEMODECUSTOM_SET",
    "WM_QYVU_TILEMODEDLGCUSTOM_SET",
    "WM_QYVU_CLOSEOTHERPATIENTS",
    "WM_QYVU_NEWWINDOW",
    "WM_MM_ORGANIZE_SERIES_MULTI_SCREEN",
    "WM_BGNDpixelRead_MSG",
    "WM_BGNDpixelRead_MSG_STATE",
    "WM_MM_NOTIFYFRAMESIZECHANGED",
    "WM_DROPDOWNTOOLBAR_MSG",
    "WM_MMVIEWSETINFO",
    "WM_MMDISPFRAMECHANGED",
    "WM_MMLOCALIZERDECODED",
    "WM_QyW_Navigate",
    "WM_QyW_Mosaic",
    "WM_MMWLCHANGED",
    "WM_MM_NOTIFYACTIVATEVIEW",
};

}  // namespace

UINT MMgetMessage(int which) {
  if (which < 0 || which >= kMMmsgCount) return 0;
  UINT &id = g_MMmessages[which];
  // A failed registration leaves 0, so the next request tries again.
  if (!id) id = RegisterWindowMessageA(kNames[which]);
  return id;
}

const char *MMmessageName(int which) {
  return which >= 0 && which < kMMmsgCount ? kNames[which] : nullptr;
}

void MMregisterViewerMessages(void) {
  for (int i = 0; i < kMMmsgCount; i++) MMgetMessage(i);
}
