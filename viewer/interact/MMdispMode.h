// Display modes: the object a view drives with a mouse drag (window/level,
// zoom, roaming, paging a stack). Views name a mode by a string turned into a
// 1-based index of a process-wide table (indices follow the order in which
// names are first registered) and ask their factory for a mode object when a
// drag begins. The factory makes the modes through makers registered by name
// at viewer start-up.
//
// Ownership: Create's caller owns the mode and deletes it when the drag ends
// or another mode replaces it. The factory does not own its view.
#pragma once

#include "platform/mfc/afxwin.h"

class CMMview;

// The four names, the only ones ever registered.
extern const char kMMdispModeDWL[];
extern const char kMMdispModeZoom[];
extern const char kMMdispModeRoaming[];
extern const char kMMdispModeStack[];

class CMMdispMode {
 public:
  virtual ~CMMdispMode() = default;
  // Start at a client point; 0 without a view.
  virtual int OnButtonDown(CPoint point) = 0;
  // One drag step; 0 without a view or while inactive.
  virtual int OnMouseMove(CPoint point) = 0;
  // Button released: apply the final state and synchronise.
  virtual int Finish(CPoint point) = 0;
  // End without release (replaced, view going) or after a failed step.
  virtual int Stop() = 0;
  // 1 between OnButtonDown and Finish or Stop.
  virtual int IsActive() = 0;
  // The mode's own flag (single-tile preview, fast rendering).
  virtual int GetDragFlag() = 0;
  // The registered index of the mode's name (0 until registered).
  virtual int GetName() = 0;
  // The mouse-binding action served: 5 DWL, 6 stack, 7 roaming, 8 zoom.
  virtual int GetActionIndex() = 0;
  // Feedback drawn while the view paints.
  virtual void DrawOverlay(CDC *dc, const RECT *rect, CPalette *palette) = 0;

  // The name's index, registering it when new; 0 only for a null name or
  // when memory runs out.
  static int RegisterName(const char *name);
  // The first registered index holding exactly this name (case-sensitive),
  // else 0.
  static int FindName(const char *name);
  // 1 <= index <= count of registered names.
  static bool IsValidIndex(int index);
  static int GetNameCount();
};

// Makes a mode bound to a view; null when it cannot.
using MMdispModeMaker = CMMdispMode *(*)(CMMview *view);

// The maker of a mode name (the display modes register theirs at viewer
// start-up); null removes it. False for a name other than the four.
bool MMsetDispModeMaker(const char *name, MMdispModeMaker maker);

class CMMdispModeFactory {
 public:
  CMMdispModeFactory() = default;
  virtual ~CMMdispModeFactory() = default;
  CMMdispModeFactory(const CMMdispModeFactory &) = delete;
  CMMdispModeFactory &operator=(const CMMdispModeFactory &) = delete;

  // A new mode for a registered index, made by the maker of the name that
  // holds it, bound to the view; null without a view, for an index outside
  // 1..count, for a name without a maker or when the maker fails.
  virtual CMMdispMode *Create(int index);

  void SetView(CMMview *view) { m_view = view; }
  CMMview *GetView() const { return m_view; }

 private:
  CMMview *m_view = nullptr;
};

// Viewer start-up and exit: the name table and the makers.
bool MMdispModeStartup(void);
void MMdispModeExit(void);
