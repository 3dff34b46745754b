// What the viewer's model asks of the application shell and of the study
// list's manager. The shell registers its implementation at start-up;
// without one the model works headless: no main window, no document being
// closed in bulk.
#pragma once

#include "platform/win/types.h"

class MMshell {
 public:
  virtual ~MMshell() = default;
  // The main frame's window (owner of message boxes and wait dialogs).
  virtual HWND GetMainWindow() = 0;
  // True while the series document templates close all documents.
  virtual bool IsClosingAllDocuments() = 0;
};

// The registered shell (not owned; null removes it), or null.
void MMsetShell(MMshell *shell);
MMshell *MMgetShell();
// The shell's main window, null without shell.
HWND MMgetMainWindow();
