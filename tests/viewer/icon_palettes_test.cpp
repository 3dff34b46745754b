// The toolbar's icon palettes run modally over a window, chosen by injected
// pointer input.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "interact_fixture.h"
#include "platform-user/harness.h"
#include "platform/win/controls/commctrl.h"
#include "viewer/model/MMmessages.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/sync/MMiconPalettes.h"
#include "support/window_centre.h"

using namespace harness;

namespace {

// Runs a modal palette over owner; each time its queue runs dry the next
// step runs; the palette is cancelled when the steps run out.
INT_PTR runModal(HWND owner, CDialog &dlg, std::vector<std::function<void()>> steps) {
  // Counts the steps already run. The idle handler holds it, the steps and the dialog by
  // reference, so the handler must be gone before this function returns.
  size_t next = 0;
  handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
    handled = true;
    if (next < steps.size()) {
      steps[next++]();
      // The modal loop reports idle only after its queue empties again. This empty message wakes
      // it, so the next step runs even if the last one queued nothing.
      PostMessageA(owner, WM_NULL, 0, 0);
    } else {
      // Keeps a palette that no step closed from blocking the test for ever; the caller then sees
      // IDCANCEL.
      dlg.EndDialog(IDCANCEL);
    }
    return 0;
  });
  const INT_PTR r = dlg.DoModal();
  handle(owner, WM_ENTERIDLE, nullptr);
  // Fails when the palette closed early and left steps unrun.
  EXPECT_EQ(next, steps.size());
  return r;
}

using support::centreOf;

class IconPalettes : public viewertest::WindowTest {
 protected:
  // The base set-up comes first, then the common controls and the viewer's messages, so both are
  // ready before a test builds a palette or asks for a message number.
  void SetUp() override {
    WindowTest::SetUp();
    InitCommonControls();
    MMregisterViewerMessages();
    owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    pump();
  }
  // Pressed on the toolbar's arrow, then over button i of the palette and
  // released there; the run's result.
  INT_PTR choose(CQyUIIconPalette &palette, int i) {
    // The button goes down before the palette opens and stays down through both moves, so the
    // whole choice is one press, drag and release.
    down(50, 50);
    pump();
    return runModal(owner, palette,
                    {[&] {
                       // The centre is worked out when the step runs, because the button's window
                       // is needed and the palette is up by then.
                       const POINT c = centreOf(palette.GetButton(i)->m_hWnd);
                       move(c.x, c.y);
                     },
                     [&] {
                       const POINT c = centreOf(palette.GetButton(i)->m_hWnd);
                       // One pixel lower, so the second move is a real change of position.
                       move(c.x, c.y + 1);
                     },
                     [&] {
                       const POINT c = centreOf(palette.GetButton(i)->m_hWnd);
                       up(c.x, c.y);
                     }});
  }
  HWND owner = nullptr;
};

TEST_F(IconPalettes, EachIconGivesItsValue) {
  using Make = std::function<CMMiconPalette *(CWnd *)>;
  // icons and values run in parallel: button i must show icons[i] and give values[i]. In the zoom
  // row, button 0 shows 6513 and gives 2, while button 1 shows 6499 and gives 0.
  struct Row {
    const char *name;
    Make make;
    std::vector<int> icons;
    std::vector<int32_t> values;
  };
  const CPoint at(200, 100);
  const Row rows[] = {
      {"zoom", [&](CWnd *p) { return new CMMchoiceDlg(at, FALSE, p); }, {6513, 6499}, {2, 0}},
      {"text size",
       [&](CWnd *p) { return new CMMtextSizePalette(at, FALSE, p); },
       {6467, 6465, 6463},
       {0, 1, 2}},
      {"arrow",
       [&](CWnd *p) { return new CMMarrowStylePalette(at, TRUE, p); },
       {6473, 6475},
       {0, 1}},
      {"line width",
       [&](CWnd *p) { return new CMMlineWidthPalette(at, FALSE, p); },
       {6460, 6458, 6456},
       {0, 1, 2}},
  };
  for (const Row &row : rows) {
    for (size_t i = 0; i < row.icons.size(); ++i) {
      // A new palette for each icon, so no choice carries over from the run before.
      std::unique_ptr<CMMiconPalette> palette(row.make(CWnd::FromHandle(owner)));
      // A value the palette never gives, to see the choice replace it.
      palette->SetChoice(7);
      ASSERT_EQ(choose(*palette, int(i)), IDOK) << row.name << " " << i;
      EXPECT_EQ(palette->GetButtonCount(), int(row.icons.size()));
      EXPECT_EQ(palette->GetButton(int(i))->GetIconId(), row.icons[i]) << row.name;
      // Neither an expected value nor the 7 set above, so a GetChoice that writes nothing can be
      // told from a choice that was not replaced.
      int32_t value = -9;
      EXPECT_TRUE(palette->GetChoice(&value));
      EXPECT_EQ(value, row.values[i]) << row.name << " " << i;
    }
  }
}

TEST_F(IconPalettes, ZoomModeOneHasNoButtonAndIsKeptUntilAChoice) {
  CMMchoiceDlg palette(CPoint(200, 100), FALSE, CWnd::FromHandle(owner));
  int32_t value = 0;
  palette.GetChoice(&value);
  EXPECT_EQ(value, 2);
  palette.SetChoice(1);
  std::vector<int> icons;
  // The only step reads the icons and sends no input, so the next idle cancels the palette. The 1
  // set before must outlive that cancel.
  runModal(owner, palette, {[&] {
             for (int i = 0; i < palette.GetButtonCount(); ++i)
               icons.push_back(palette.GetButton(i)->GetIconId());
           }});
  EXPECT_EQ(icons, (std::vector<int>{6513, 6499}));
  palette.GetChoice(&value);
  EXPECT_EQ(value, 1);
}

TEST_F(IconPalettes, TileModesAndTheCustomGrid) {
  struct Row {
    int button;
    // Button 5 is left out because it opens the grid picker, which the second half of the test
    // covers.
    int32_t columns, rows;
  } rows[] = {{0, 1, 1}, {1, 2, 1}, {2, 1, 2}, {3, 3, 1}, {4, 1, 3}, {6, 0, 0}, {7, -1, -1}};
  for (const Row &row : rows) {
    CMMtileModePalette palette(CPoint(200, 100), FALSE, CWnd::FromHandle(owner));
    ASSERT_EQ(choose(palette, row.button), IDOK) << row.button;
    // 9 by 9 would give 909 below, which matches no row, so values left unwritten fail the check.
    int32_t c = 9, r = 9;
    palette.GetChoice(&c, &r);
    // Packs both numbers into one comparison that still tells columns from rows: 2 by 1 is 201, 1
    // by 2 is 102, and -1 by -1 is -101.
    EXPECT_EQ(c * 100 + r, row.columns * 100 + row.rows) << row.button;
    EXPECT_FALSE(palette.IsCustom());
  }

  // The custom button opens the grid picker; a grid without rows keeps the
  // palette open, a whole one closes it with that grid.
  CMMtileModePalette palette(CPoint(200, 100), FALSE, CWnd::FromHandle(owner));
  // The number is looked up at run time, which relies on SetUp having registered the messages.
  const UINT custom = MMgetMessage(kMMmsgTileModeDlgCustomSet);
  bool openAfterFiveByZero = false, pickerShown = false;
  down(50, 50);
  pump();
  const INT_PTR result =
      runModal(owner, palette,
               {[&] {
                  const POINT c = centreOf(palette.GetButton(5)->m_hWnd);
                  move(c.x, c.y);
                },
                [&] {
                  const POINT c = centreOf(palette.GetButton(5)->m_hWnd);
                  move(c.x, c.y + 1);
                },
                [&] {
                  const POINT c = centreOf(palette.GetButton(5)->m_hWnd);
                  up(c.x, c.y);
                },
                [&] {
                  // Runs at the first idle after the release, so the palette has already dealt
                  // with it. The release must not end the modal run, or this step and the next
                  // would be missed.
                  EXPECT_TRUE(palette.IsCustom());
                  pickerShown = palette.GetPicker() && ::IsWindow(palette.GetPicker()->m_hWnd);
                  ::PostMessageA(palette.m_hWnd, custom, MAKEWPARAM(5, 0), 0);
                },
                [&] {
                  // By this idle the 5 by 0 message has been handled, so visibility shows whether
                  // the palette stayed open. Only then is 3 by 2 posted.
                  openAfterFiveByZero = ::IsWindowVisible(palette.m_hWnd);
                  ::PostMessageA(palette.m_hWnd, custom, MAKEWPARAM(3, 2), 0);
                }});
  EXPECT_TRUE(pickerShown);
  EXPECT_TRUE(openAfterFiveByZero);
  EXPECT_EQ(result, IDOK);
  int32_t c = 0, r = 0;
  palette.GetChoice(&c, &r);
  // Columns travel in the low word and rows in the high word, so MAKEWPARAM(3, 2) must come back
  // as 3 * 100 + 2.
  EXPECT_EQ(c * 100 + r, 302);
}

}  // namespace
