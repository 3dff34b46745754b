#include "viewer/render/MMtexts.h"

#include "platform/mfc/afxstr.h"

std::string MMloadText(unsigned id) {
  CString text;
  if (text.LoadString(id) && !text.IsEmpty()) return text.GetString();
  switch (id) {
    case kMMstrNeutralCorrection:
      return "None";
    case kMMstrDefaultPreset:
      return "Default";
    case kMMstrWindowPreset:
      return "W %s / C %s";
    case kMMstrVoiLutPreset:
      return "VOI LUT";
    default:
      return std::string();
  }
}
