#include "viewer/model/MMtexts.h"

#include "platform/mfc/afxstr.h"

std::string MMloadText(unsigned id) {
  CString text;
  if (text.LoadString(id) && !text.IsEmpty()) return text.GetString();
  switch (id) {
    case kMMstrNeutralCorrection:
      return "None";
    case kMMstrDefaultPreset:
      return "Default";
    case kMMstrCtTextInfo:
      return "CT";
    case kMMstrMrTextInfo:
      return "MR";
    case kMMstrImageLut:
      return "Image LUT";
    case kMMstrWindowPreset:
      return "W %s / C %s";
    case kMMstrVoiLutPreset:
      return "VOI LUT";
    case kMMstrWarningCaption:
      return "Viewer";
    case kMMstrLossy:
      return "lossy";
    case kMMstrFrameLoading:
      return "The image is still being read.";
    case kMMstrTomoTransverse:
      return "Transverse";
    case kMMstrTomoSagittal:
      return "Sagittal";
    case kMMstrTomoCoronal:
      return "Coronal";
    case kMMstrHead:
      return "H";
    case kMMstrFeet:
      return "F";
    case kMMstrRight:
      return "R";
    case kMMstrLeft:
      return "L";
    case kMMstrAnterior:
      return "A";
    case kMMstrPosterior:
      return "P";
    default:
      return std::string();
  }
}

std::string MMsubstituteTexts(const std::string &text, const std::string &a, const std::string &b) {
  std::string out;
  const std::string *args[] = {&a, &b};
  size_t used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (used < 2 && text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += *args[used++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
