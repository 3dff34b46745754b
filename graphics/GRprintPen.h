// Pen widths for lines drawn on a printed page.
//
// A page is drawn through a mapping from the view to the printer; a pen's
// width is in view units and scales with it. On a large screen a view unit
// is about one printer dot, and a one-dot line vanishes when the page is
// rasterised at a lower resolution. Overlay lines (shapes, measurements,
// callipers) are therefore never printed thinner than GRprintedLineMm.
#pragma once

#include "platform/win/gdi/wingdi.h"

// The narrowest line a printed page shows, in millimetres on paper.
constexpr double GRprintedLineMm = 0.25;

// The logical pen width for a line of logical width `width` on a page
// mapped at `dotsPerUnit` device pixels per logical unit for a device of
// `dotsPerInch`: `width` itself when it maps to at least GRprintedLineMm
// in whole device pixels, else the smallest width that does. `width` 0 (one
// device pixel) is widened alike. A mapping or resolution that is not
// positive leaves `width` as it is.
int GRprintedPenWidth(int width, double dotsPerUnit, int dotsPerInch);

// The same for a line drawn on `dc`: on a printer, from its resolution and
// its current mapping; on any other device `width` unchanged.
int GRprintedPenWidth(HDC dc, int width);
