// Texts of the resource libraries that the contrast classes show, with the
// text used when no library holds them.
#pragma once

#include <string>

enum : unsigned {
  kMMstrNoTextInfo = 6058,         // the text-information name that selects none
  kMMstrNeutralCorrection = 6063,  // the neutral LUT correction's name
  kMMstrDefaultPreset = 6181       // the "Default" preset entry
};

std::string MMloadText(unsigned id);
