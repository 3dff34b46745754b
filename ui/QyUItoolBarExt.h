// A toolbar whose layout measures every button by its real item rectangle
// in the control, so that buttons of different widths (drop-down arrows,
// text labels, embedded controls) wrap into rows and size the bar right,
// docked, floating or being reshaped; and drop-down buttons.
//
// The layout works on a copy of the control's buttons (the enabled state
// bit turned, as the bar's button styles speak it) and writes the changed
// copies back in commit mode. A separator with a non-zero command holds the
// place of the bar's child window of that id; its image index is its width.
#pragma once

#include <vector>

#include "platform/mfc/afxext.h"

class CToolBarExt : public CToolBar {
  DECLARE_DYNAMIC(CToolBarExt)
 public:
  using Buttons = std::vector<TBBUTTON>;

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  CSize CalcDynamicLayout(int nLength, DWORD nMode) override;

  // The bar draws drop-down arrows; the command's button gets the drop-down style.
  virtual void SetDropDownButton(UINT nID);
  // (cx, cy) of one button: its item rectangle, a wrapping separator's
  // height corrected for the common controls' version, and no width when it
  // wraps in the working copy.
  virtual CSize GetButtonExtent(const Buttons &buttons, int index) const;

  // The bar's size for the mode bits (LM_) and length; in commit mode the
  // control's buttons take the wrapping. (0, 0) when memory runs out.
  CSize CalcLayout(DWORD nMode, int nLength = -1);
  // The size of the rows as wrapped.
  CSize MeasureButtons(const Buttons &buttons) const;
  // Sets the wrap bits for the width; the number of rows.
  int WrapButtons(Buttons &buttons, int width) const;
  // Chooses the wrapping for a length (a width, or a height when vertical).
  void FitButtons(Buttons &buttons, int length, BOOL vertical) const;
  // Writes a changed working copy back into the control.
  void UpdateButton(int index, const TBBUTTON &working);

 protected:
  // The control's buttons as working copies.
  BOOL ReadButtons(Buttons &buttons) const;
  // Only the wrap bits of the working copies, into the control.
  void WriteWraps(const Buttons &buttons);
};
