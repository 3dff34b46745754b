/*
 * Supplies the viewer's texts and prints its numbers. MMloadText prefers the resource text and
 * falls back to a built-in one, MMsubstituteTexts fills in placeholders without treating the text
 * as a format, and MMformatReal prints a real without a signed zero.
 */
#include "viewer/model/MMtexts.h"

#include <cmath>
#include <cstdio>

#include "platform/mfc/afxstr.h"

std::string MMloadText(unsigned id) {
  CString text;
  // An empty resource counts as missing, so the built-in text is used for it as well.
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
    // Inserted text is not scanned again, so a "%s" inside a stays as it is. "W %s / C %s" with
    // "400" and "40" gives "W 400 / C 40".
    if (used < 2 && text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += *args[used++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

std::string printed(const char *format, double value) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, format, value);
  if (n < 0) return std::string();
  // snprintf reports the full length even when it cuts the text off. A longer result, such as
  // 1e300 through "%f", is printed again into a buffer of that length plus the terminator.
  if (size_t(n) < sizeof text) return std::string(text, size_t(n));
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(&out[0], out.size(), format, value);
  out.resize(size_t(n));
  return out;
}

}  // namespace

std::string MMformatReal(const char *format, double value) {
  std::string text = printed(format, value);
  // Whatever the format's precision and style, a negative value it shows
  // as it shows -0.0 is a zero to the reader.
  if (std::signbit(value) && text == printed(format, -0.0)) text = printed(format, 0.0);
  return text;
}
