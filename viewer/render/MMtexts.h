// Texts of the resource libraries that the contrast classes show, with the
// text used when no library holds them.
#pragma once

#include <string>

enum : unsigned {
  kMMstrNoTextInfo = 6058,         // the text-information name that selects none
  kMMstrNeutralCorrection = 6063,  // the neutral LUT correction's name
  kMMstrDefaultPreset = 6181,      // the "Default" preset entry
  kMMstrWindowPreset = 6333,       // a file window's name: width and centre as texts
  kMMstrVoiLutPreset = 6533        // a VOI LUT without explanation, "%s %d" with its number
};

std::string MMloadText(unsigned id);

// text with its first two "%s" replaced by a and b (a resource text is never
// used as a format).
std::string MMsubstituteTexts(const std::string &text, const std::string &a, const std::string &b);
