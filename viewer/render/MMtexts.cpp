/*
 * Loads a text by id with a built-in English fallback, and fills "%s" places by plain copying.
 */
#include "viewer/render/MMtexts.h"

#include "platform/mfc/afxstr.h"

std::string MMloadText(unsigned id) {
  CString text;
  // A resource that loads but is empty also takes the fallback below.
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

std::string MMsubstituteTexts(const std::string &text, const std::string &a, const std::string &b) {
  std::string out;
  const std::string *args[] = {&a, &b};
  size_t used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Inserted text is not scanned again; "W %s / C %s" with 400 and 40 gives "W 400 / C 40".
    if (used < 2 && text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += *args[used++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
