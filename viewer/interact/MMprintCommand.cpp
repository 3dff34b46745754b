/*
 * Sends a print request to the view's own printing or to a target picked in a dialog. For a target
 * that takes bitmaps, the display travels as a packed DIB through a snapshot holder into the job,
 * and is printed between the target's BeginDoc and EndDoc. The target used is then saved as its
 * list's current one. Status messages go to the sink when one is set.
 */
#include "viewer/interact/MMprintCommand.h"

#include "platform/win/kernel/globalmem.h"
#include "viewer/interact/MMprintTarget.h"
#include "viewer/interact/MMprintTargetDlg.h"
#include "platform/mfc/afxframe.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMtexts.h"
#include "viewer/interact/MMsnapshot.h"

namespace {

MMprintStatusSink g_statusSink = nullptr;

// The chosen target becomes the list's current one, kept for the next run.
void keepAsCurrent(CMMprintTarget *target) {
  // A target that belongs to no list has nowhere to record the choice.
  if (!target->m_owner) return;
  target->m_owner->m_current = target;
  target->m_owner->SaveCurrent();
}

}  // namespace

void MMsetPrintStatusSink(MMprintStatusSink sink) { g_statusSink = sink; }

void MMshowPrintStatus(UINT stringId) {
  if (g_statusSink)
    g_statusSink(stringId);
  else
    MMshowStatusText(MMloadText(stringId).c_str());
}

void MMshowStatusText(const char *text) {
  if (CWnd *main = AfxGetMainWnd())
    main->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text));
}

void MMprintCommand(CMMprintView &view) {
  CMMprintTargetList list;
  if (!list.Init() || list.CountOfKind(kMMprinterDicom) == 0) {
    view.PrintStandard();
    return;
  }
  CMMprintTargetDlg dialog(view.GetWindow());
  dialog.m_list = &list;
  if (dialog.DoModal() != IDOK || !dialog.m_chosen) return;
  MMprintOnTarget(dialog.m_chosen, view);
}

int32_t MMprintOnTarget(CMMprintTarget *target, CMMprintView &view) {
  if (!target) return 0;
  if (target->GetKind() == kMMprinterWindows) {
    view.PrintStandard();
    keepAsCurrent(target);
    return 1;
  }
  CMMprintJob job(target);
  job.Reset();
  if (!target->BeginDoc(&job)) return 0;
  int32_t printed = 0;
  // Rendering comes after BeginDoc has succeeded, so a failure here only skips the page: EndDoc
  // below must still run to close what was begun.
  HGLOBAL dib = view.RenderToDib();
  if (!dib) {
    MMshowPrintStatus(IDS_MM_LOAD_FAILED);
  } else {
    CMMsnapshotImage holder;
    holder.LoadPackedDib(dib);
    int32_t headerSize = 0;
    HGLOBAL packed = holder.ToPackedDib(&headerSize);
    if (packed && job.m_dib.CreateFromPackedDib(packed, nullptr)) {
      // BeginDoc may have set the monochrome flag from the device, which is why the conversion
      // waits until now.
      if (job.GetMonochrome()) job.m_dib.ConvertToGrey8();
      job.m_printInfo.m_nCurPage = UINT(job.GetFirstPage());
      printed = target->PrintPage(&job) ? 1 : 0;
    }
    if (packed) GlobalFree(packed);
  }
  target->EndDoc(&job);
  keepAsCurrent(target);
  view.Redraw();
  if (dib) GlobalFree(dib);
  return printed;
}
