// Window placement: one tiling pass gives every series frame a cell of its
// screen's rows x columns grid (the screen's tile mode) and moves it there;
// a screen in full tile mode gets a grid sized by its frames; a frame
// without a cell goes to the screen that already shows its study, else to
// one that shows nothing of its patient. UI thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class CMMchildWnd;
struct CRuntimeClass;
class CWnd;
class SLnode;

// The class of the application's series frames (the other frames have no
// study and may go to the protocol screen); null: every viewer frame.
void MMsetSeriesFrameClass(CRuntimeClass *frameClass);
bool MMisSeriesFrame(CMMchildWnd *frame);

class CMMtileManager {
 public:
  // The MDI frame and its (subclassed) MDI client; the frames placed are
  // found through the client, the screens from the screen settings.
  CMMtileManager(CWnd *mainFrame, CWnd *mdiClient);

  // One pass; screen -1 chooses the screen, cell -1 the cell.
  void Tile(int32_t columns, int32_t rows, int32_t screen, int32_t cell);
  int32_t SetCaptions(bool show) { return ShowCaptions(show, false); }
  // Every frame (the active one last) shows or hides its caption, after a
  // posted restore with restoreFirst; the number of frames.
  int32_t ShowCaptions(bool show, bool restoreFirst);
  // The full-tile grid for frameCount frames, stored as the screen's tile
  // mode: rows and columns grow in turn, the first step along the screen's
  // longer side.
  void ComputeAutoGrid(int32_t screen, int32_t frameCount, int32_t *rows, int32_t *columns);
  // The first cell nobody occupies; 0 when there is none.
  int32_t FirstFreeCell(int32_t screen);
  // The screen for a frame that has no cell yet.
  int32_t ChooseScreen(CMMchildWnd *frame);
  // The frame's study and patient nodes; null for a frame that is no
  // series frame or displays nothing.
  void GetFrameStudy(CMMchildWnd *frame, SLnode **study, SLnode **patient);
  void BuildScreenState();
  void RegisterFrame(CMMchildWnd *frame);

 private:
  struct ScreenState {
    int32_t cellCount = 0;
    std::vector<int32_t> occupancy;
    int32_t tiled = 0;
    std::vector<std::pair<SLnode *, SLnode *>> entries;  // (study, patient)
  };
  CWnd *m_client;
  std::vector<ScreenState> m_screens;
};
