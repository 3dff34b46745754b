// Texts of the resource libraries that the contrast classes show, with the
// text used when no library holds them, and the one way a real becomes a
// number on the screen.
#pragma once

#include <string>

enum : unsigned {
  kMMstrCtTextInfo = 6053,         // the text information of CT series without session
  kMMstrMrTextInfo = 6054,         // the text information of MR series without session
  kMMstrNoTextInfo = 6058,         // the text-information name that selects none
  kMMstrNeutralCorrection = 6063,  // the neutral LUT correction's name
  kMMstrDefaultPreset = 6181,      // the "Default" preset entry
  kMMstrImageLut = 6183,           // a correction from the image's own lookup table
  kMMstrWindowPreset = 6333,       // a file window's name: width and centre as texts
  kMMstrVoiLutPreset = 6533,       // a VOI LUT without explanation, "%s %d" with its number
  kMMstrWarningCaption = 6006,     // caption of the viewer's warning boxes
  kMMstrLossy = 6184,              // "$VarIsLossy$" inside parentheses
  kMMstrFrameLoading = 6190,       // the tag box of a frame still loading
  kMMstrTomoTransverse = 6407,     // stack axes 1, 2 and 3
  kMMstrTomoSagittal = 6408,
  kMMstrTomoCoronal = 6409,
  kMMstrHead = 10034,      // patient directions: +z
  kMMstrFeet = 10035,      // -z
  kMMstrRight = 10036,     // -x
  kMMstrLeft = 10037,      // +x
  kMMstrAnterior = 10038,  // -y
  kMMstrPosterior = 10039  // +y
};

std::string MMloadText(unsigned id);

// text with its first two "%s" replaced by a and b (a resource text is never
// used as a format).
std::string MMsubstituteTexts(const std::string &text, const std::string &a, const std::string &b);

// value through format, a printf format of one real conversion that the
// caller has checked (a user's format included). A value the format rounds
// to zero shows as zero, unsigned: -0.04 through "%.1f" is "0.0", never
// "-0.0", as -0.0 itself is.
std::string MMformatReal(const char *format, double value);
