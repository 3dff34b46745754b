// The headless message-box and beep recorder: a test scripts the answers of
// the boxes and the beeps it expects; every box and beep is recorded, and
// those nobody scripted are marked (unless shown as dialogs) so that the test can fail on them.
#pragma once

#include <string>
#include <vector>

#include "platform/win/user/winuser.h"

struct USER_PROMPT {
  enum class Kind { Box, Beep };
  Kind kind = Kind::Box;
  HWND owner = nullptr;
  std::string text, caption;
  UINT type = 0;        // MB_ flags of a box, the MessageBeep type (or 0 for Beep)
  DWORD frequency = 0;  // Beep
  INT answer = 0;       // what the box answered
  bool scripted = false;
  bool shown = false;  // shown as a dialog and answered there
};

// Boxes nobody scripted are shown as modal dialogs (as they always are on a
// real display) instead of being answered with their cancelling button.
void UserShowMessageBoxes(BOOL show);
// The next box answers this (queued in order).
void UserScriptMessageBox(INT answer);
// The next beep is expected.
void UserScriptBeep(void);
// The prompts since the last take, oldest first.
std::vector<USER_PROMPT> UserTakePrompts(void);
// Boxes and beeps that came without a script since the last reset.
size_t UserUnscriptedPrompts(void);
// Drops scripts, records and the unscripted count.
void UserResetPrompts(void);
