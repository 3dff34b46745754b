// The two ends between a series child frame and the image view it holds,
// as small interfaces so that each side can be tested with a fake of the
// other: the child frame implements CMMviewFrameLink, the view base
// CMMframeView. UI thread only.
#pragma once

#include <cstdint>

// What a view asks of its parent child frame; a view without one answers
// the no-frame values.
class CMMviewFrameLink {
 public:
  virtual ~CMMviewFrameLink() = default;
  // Gives up the tile cell (leaving screen-maximised state first).
  virtual void ClearTileCell() = 0;
  virtual int32_t GetTileCell() = 0;
  virtual int32_t GetTileScreen() = 0;
  virtual int32_t GetScreenIndex() = 0;
  virtual bool IsScreenMaximized() const = 0;
  // 1 maximise over its screen, 2 back into its cell or saved rectangle.
  virtual int32_t ScreenMaximize(int32_t mode) = 0;
  virtual int32_t NextFrameInCell(int32_t sameClassOnly) = 0;
  virtual int32_t PrevFrameInCell(int32_t sameClassOnly) = 0;
  virtual int32_t DragImage(int32_t x, int32_t y) = 0;
  virtual bool IsCaptionShown() const = 0;
  virtual void ShowCaptionToolbar() = 0;
};

// What a frame asks of the image view it holds; a view without it is no
// image view: no drag, no look-up by serial.
class CMMframeView {
 public:
  virtual ~CMMframeView() = default;
  // The view's serial number (the first view has 1; never reused).
  virtual int32_t GetViewSerial() const = 0;
  // Makes the tile under the point (view client coordinates) current;
  // non-zero when one was.
  virtual int32_t SelectTileAt(int32_t x, int32_t y) = 0;
  virtual bool HasCurrentTile() = 0;
};
