// Realizes a font, which starts fontconfig, and prints the face's file. A
// sanitized build plants a leak of its own in it when QY_PLANTED_LEAK is set.
#include <cstdio>

#include "platform/win/gdi/font.h"

int main() {
  gdi::FontRequest request;
  request.face = "Arial";
  request.height = -12;
  const gdi::FontPtr font = gdi::Font::realize(request);
  if (!font) return 2;
  std::printf("%s\n", font->file().c_str());
  return 0;
}
