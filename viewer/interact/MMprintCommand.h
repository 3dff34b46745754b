// The print command's route through the print targets. It is taken only
// when the target list holds a DICOM print target; otherwise the view
// prints through its standard printing, as before.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

class CMMprintTarget;
class CWnd;

// What the print command needs of the view.
class CMMprintView {
 public:
  // The view's standard printing (print dialog, pages through OnPrint).
  virtual void PrintStandard() = 0;
  // A packed DIB of the current display in global memory the caller owns;
  // null when it cannot be rendered.
  virtual HGLOBAL RenderToDib() = 0;
  virtual void Redraw() = 0;
  virtual CWnd *GetWindow() = 0;

 protected:
  ~CMMprintView() = default;
};

// Where the status-bar message of a display that cannot be rendered goes.
using MMprintStatusSink = void (*)(UINT stringId);
void MMsetPrintStatusSink(MMprintStatusSink sink);
// A status message through the sink, else on the main frame's status bar.
void MMshowPrintStatus(UINT stringId);
// text on the main frame's status bar.
void MMshowStatusText(const char *text);

// The command: standard printing unless a DICOM target exists.
void MMprintCommand(CMMprintView &view);
// One page of the view's display on a target of a kind other than 0: the
// job reset, the document begun, the display rendered and passed through
// the snapshot holder into the job's bitmap (grey for a monochrome job),
// the page printed, the document ended, the view redrawn. 1 when the page
// was printed.
int32_t MMprintOnTarget(CMMprintTarget *target, CMMprintView &view);
