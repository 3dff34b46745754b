// What the viewer's model asks of the application shell and of the study
// list's manager. The shell registers its implementation at start-up;
// without one the model works headless: no main window, no document being
// closed in bulk, no series window opened.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

class CMMview;
class CMMwindowLevel;
class MMseriesDocument;
class MMseriesFrame;
class SLnode;

class MMshell {
 public:
  virtual ~MMshell() = default;
  // The main frame's window (owner of message boxes and wait dialogs).
  virtual HWND GetMainWindow() = 0;
  // True while the series document templates close all documents.
  virtual bool IsClosingAllDocuments() = 0;
  // An empty series window (template 131) on screen and position (-1:
  // the default); null when it cannot be made.
  virtual MMseriesFrame *OpenEmptySeriesFrame(int32_t screen, int32_t position) {
    (void)screen, (void)position;
    return nullptr;
  }
  // Re-tiles the child windows of that screen.
  virtual void TileChildWindows(int32_t screen, int32_t position) { (void)screen, (void)position; }
  // Opens the series document of seriesNode in frame, by the best template;
  // the document attaches itself to the node. Null when none opened.
  virtual MMseriesDocument *OpenSeriesDocument(MMseriesFrame *frame, SLnode *seriesNode) {
    (void)frame, (void)seriesNode;
    return nullptr;
  }
  // The viewer view with that serial number among the child frames, or null.
  virtual CMMview *FindView(int32_t serial) {
    (void)serial;
    return nullptr;
  }

  // --- child frames and window placement ---
  // The tile-mode toolbar button shows (columns, rows); (0, 0) full tile.
  virtual void SetTileModeButtonIcon(int32_t columns, int32_t rows) { (void)columns, (void)rows; }
  // Asks the main frame to close the other patients' windows (sent, not
  // posted): its handler stores every view's frame windows, then calls the
  // patient's CloseOtherPatients (remove).
  virtual void RequestCloseOtherPatients(SLnode *patient, bool remove) {
    (void)patient, (void)remove;
  }
  // The study-list window the patients are removed from; null: none.
  virtual class CSLmanager *GetStudyListManager() { return nullptr; }
  // Shows the study list as the user left it (its selection kept): where an
  // open that showed nothing leaves the user.
  virtual void ShowStudyList() {}

  // --- context menus ---
  // Sets a screen's tile layout (0, 0: the full tile).
  virtual void SetTileLayout(int32_t screen, int32_t columns, int32_t rows) {
    (void)screen, (void)columns, (void)rows;
  }
  // The grid-size picker at a screen point.
  virtual void ShowGridSizePicker(POINT at) { (void)at; }
  // Moves the frames of the series' document to screen.
  virtual void MoveFramesToScreen(SLnode *series, int32_t screen) { (void)series, (void)screen; }
  // --- cine: the main frame's timer 1 and its list of playing views
  // (CMMcinePlayer does the work) ---
  // Adds (view, divisor) at the head of the list and starts the timer when
  // it is not running; the timer id, 0 when it could not start.
  virtual UINT_PTR StartCine(HWND view, int32_t divisor) {
    (void)view, (void)divisor;
    return 0;
  }
  // Removes the view's entry; the timer stops with the last one.
  virtual bool StopCine(HWND view) {
    (void)view;
    return false;
  }
  // Adds delta to the view's divisor, kept within 1..7; false without entry.
  virtual bool ChangeCineRate(HWND view, int32_t delta) {
    (void)view, (void)delta;
    return false;
  }
  // A string resource into the status bar's message pane, a beep first.
  virtual void SetStatusMessage(UINT id, bool beep) { (void)id, (void)beep; }
  // A view's window/level drag of state: the contrast bars showing that
  // state show the window as it goes.
  virtual void UpdateContrastBars(CMMwindowLevel *state, float width, float center) {
    (void)state, (void)width, (void)center;
  }
  // --- end of cine ---
  // --- series documents ---
  // A series' study has no file left open: the study slideshow's timer is
  // armed when the slideshow runs.
  virtual void ArmStudySlideshow() {}
  // --- end of series documents ---
};

// The registered shell (not owned; null removes it), or null.
void MMsetShell(MMshell *shell);
MMshell *MMgetShell();
// The shell's main window, null without shell.
HWND MMgetMainWindow();
