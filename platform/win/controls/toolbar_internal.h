// The toolbar's record, shared by its window procedure and by the customise
// dialog and the saved record of its buttons.
#pragma once

#include <string>
#include <vector>

#include "platform/win/controls/commctrl.h"

namespace controls {

struct Toolbar {
  std::vector<TBBUTTON> buttons;
  std::vector<RECT> rects;           // by button, made by layout()
  std::vector<std::string> strings;  // TB_ADDSTRING's pool, by index
  SIZE bitmap{};                     // one image
  SIZE button{};                     // the size set; the real one may be larger
  SIZE size{};                       // the size the buttons have now
  SIZE extent{};                     // the rows' bounding size
  int rows = 0;
  int indent = 0;
  DWORD exStyle = 0;
  HIMAGELIST images = nullptr, hotImages = nullptr, disabledImages = nullptr;
  HIMAGELIST ownImages = nullptr;  // made by TB_ADDBITMAP; destroyed with the control
  HWND owner = nullptr;            // gets the commands and notices
  HWND tips = nullptr;
  bool ownTips = false;
  std::vector<UINT_PTR> tipIds;  // the tools given to the tooltip
  HFONT font = nullptr;
  int hot = -1;
  int pressed = -1;  // the button held by the mouse
  bool pressedInside = false;
};

// Places every button and tells the tooltip; invalidates the control.
void layout(HWND wnd, Toolbar *t);
void syncTooltips(HWND wnd, Toolbar *t);
// WM_NOTIFY from the toolbar to its owner.
LRESULT notifyOwner(HWND wnd, const Toolbar *t, NMHDR *hdr, UINT code);
// The customise dialog, modal over the toolbar's top-level window.
void customize(HWND wnd, Toolbar *t);
LRESULT saveRestore(HWND wnd, Toolbar *t, bool save, const TBSAVEPARAMSA *where);

}  // namespace controls
