// The device-independent bitmap through which rendered pixels reach a device
// context: one DIB section (bitmap, its pixel memory and a heap copy of its
// header) with creation from a palette, drawing, a vertical flip, grey
// conversion, creation from a packed DIB and a capture into a packed DIB.
//
// Ownership: the object owns the bitmap (and so the pixel memory) and the
// header block; the three fields are all null (empty) or all set. Rows are
// padded to 4 bytes, as the system lays out every DIB.
#pragma once

#include <stdint.h>

#include "platform/mfc/afxgdi.h"
#include "platform/win/kernel/globalmem.h"

class CQyUIdibSection : public CObject {
  DECLARE_DYNAMIC(CQyUIdibSection)
 public:
  // Header block: the 40-byte header and 256 entries for 8 bits, the header
  // and one zero entry for every other depth.
  static constexpr size_t kHeaderBytes8 = 40 + 256 * 4;
  static constexpr size_t kHeaderBytesOther = 40 + 4;

  CQyUIdibSection();
  ~CQyUIdibSection() override;

  // A section of width x height (negative: rows top-down) at depth 8, 16, 24
  // or 32 on dc (null: the screen's). At depth 8 a palette fills the colour
  // table (biClrUsed 256); without one the table is zero. FALSE with all
  // three outputs null for a width below 1, a height of 0, another depth, an
  // image above 2^31 - 1 bytes, or a failed system call.
  static BOOL CreateSection(BITMAPINFO **header, BYTE **bits, HBITMAP *bitmap, int width,
                            int height, BYTE depth, CPalette *palette, CDC *dc);
  // Empties the object, then CreateSection into its own fields.
  BOOL Create(int width, int height, BYTE depth, CPalette *palette, CDC *dc);
  // (width, |height|); (0, 0) when empty.
  CSize GetSize() const;
  // 0 when empty.
  BYTE GetBitsPerPixel() const;
  // BitBlt of (sx, sy, width, height) to (x, y) of dc. With a palette an
  // 8-bit section's colour table takes the palette's 256 entries first; on a
  // palette device the palette is selected and realised. FALSE when empty,
  // when the palette cannot be read, or when the transfer fails.
  BOOL Draw(CDC *dc, int x, int y, int width, int height, int sx, int sy, CPalette *palette);
  // Reverses the rows in memory and negates biHeight; the bitmap is not made
  // anew, so a writer of header and pixels keeps the picture upright.
  // FALSE when empty or the row buffer cannot be had.
  BOOL FlipVertical();
  // Replaces a 24-bit section by its 8-bit grey version ((b + g + r) / 3,
  // grey colour table). FALSE, section unchanged, for other depths.
  BOOL ConvertToGrey8();
  // Replaces the section by a 24-bit copy of the packed DIB in dib (header,
  // colour table or masks, padded rows; same row order). 8-, 24- and 32-bit
  // sources; FALSE and an empty object for anything else or a block that
  // does not hold what its header announces.
  BOOL CreateFromPackedDib(HGLOBAL dib, CDC *dc);
  // A packed DIB of rect (in wnd's client coordinates; null wnd: the screen;
  // null rect: the whole screen) as movable global memory owned by the
  // caller: 32-bit with three masks (52-byte header) on a true-colour
  // display, 8-bit with the system palette on a palette device. Null for an
  // empty or inverted rectangle, a device below 8 bits, or a failed call.
  static HGLOBAL CaptureWindow(HWND wnd, const RECT *rect);

 protected:
  BYTE *m_bits = nullptr;          // owned by m_bitmap
  HBITMAP m_bitmap = nullptr;      // owned
  BITMAPINFO *m_header = nullptr;  // owned, malloc'd

  // Deletes the bitmap, frees the header, clears the three fields.
  void Free();
};
