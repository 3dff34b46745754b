// The interpolation dialog (template 6113): the resampling method the view's
// tiles use when zoomed, and its variant flag. The value it edits is a tile's
// interpolation as CIrc::GetInterpolation gives it: the method's code in the
// low five bits, the variant flag in bit 5.
#pragma once

#include <cstdint>

#include "platform/mfc/afxctrls.h"
#include "platform/mfc/afxdlg.h"

constexpr int32_t kMMinterpolationCodeMask = 31;
constexpr int32_t kMMinterpolationVariantFlag = 32;

inline int32_t MMinterpolationCode(int32_t value) { return value & kMMinterpolationCodeMask; }
inline int32_t MMinterpolationVariant(int32_t value) {
  return (value & kMMinterpolationVariantFlag) != 0;
}

class CMMinterpolationDlg : public CDialog {
 public:
  explicit CMMinterpolationDlg(CWnd *parent);

  // Lists the offered methods (a name that cannot be added is left out) and
  // selects the value's method, or the first one when it is not offered.
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *pDX) override;

  int32_t m_value = 0;  // in and out
  CComboBox m_methods;  // combo box 6117; item data: the method's code
  int m_variant = 0;    // check box 6114

 protected:
  // The selected method's code (the first item's when none is selected),
  // with the variant flag.
  void OnOK() override;
};
