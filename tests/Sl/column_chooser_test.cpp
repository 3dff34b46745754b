// The column headers of the selection window by injected input: the header
// menu's sort orders and its column chooser (a check-list dialog driven row
// by row), what the panes show afterwards and what the settings keep.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Sl/SLcolumns.h"
#include "Sl/SLdesktop.h"
#include "Sl/SLmenuIds.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/controls/dlgctl.h"
#include "ui/QyUITreeListColumn.h"
#include "ui/QyUITreeListItem.h"
#include "ui/QyUIresIds.h"
#include "window_fixture.h"

namespace sltest {
namespace {

using Step = std::function<void(HWND)>;

// Sees a window's messages before its own procedure does, while it lives
// (one hook per window); the handler answers true for a message it took.
class WindowHook {
 public:
  using Handler = std::function<bool(UINT, WPARAM, LPARAM)>;
  WindowHook(HWND window, Handler handler) : window_(window), handler_(std::move(handler)) {
    hooks()[window_] = this;
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&proc)));
  }
  ~WindowHook() {
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    hooks().erase(window_);
  }

 private:
  static std::map<HWND, WindowHook *> &hooks() {
    static std::map<HWND, WindowHook *> all;
    return all;
  }
  static LRESULT CALLBACK proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowHook *hook = hooks().at(wnd);
    if (hook->handler_(msg, wp, lp)) return 0;
    return CallWindowProcA(hook->previous_, wnd, msg, wp, lp);
  }

  HWND window_;
  Handler handler_;
  WNDPROC previous_ = nullptr;
};

// Runs each step when a modal dialog over the window waits for input (a
// step that pumps everything itself must be the last); the dialog is
// cancelled when the steps run out.
class DialogScript {
 public:
  DialogScript(HWND window, std::vector<Step> steps)
      : steps_(std::move(steps)), hook_(window, [this](UINT msg, WPARAM wp, LPARAM lp) {
          if (msg != WM_ENTERIDLE || wp != MSGF_DIALOGBOX || !lp) return false;
          HWND box = reinterpret_cast<HWND>(lp);
          if (next_ < steps_.size())
            steps_[next_++](box);
          else
            PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
          return true;
        }) {}
  size_t ran() const { return next_; }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  WindowHook hook_;
};

// The marks of the header menu's two orders as its items are drawn (the
// menu is owner-drawn by the window it runs for): "" none, "checked",
// "greyed". Once drawn and waiting for input, the menu is closed (Escape).
class OrderMarks {
 public:
  explicit OrderMarks(HWND owner)
      : hook_(owner, [this](UINT msg, WPARAM wp, LPARAM lp) {
          if (msg == WM_ENTERIDLE && wp == MSGF_MENU) harness::key(VK_ESCAPE);
          if (msg == WM_DRAWITEM && lp) {
            const auto *draw = reinterpret_cast<const DRAWITEMSTRUCT *>(lp);
            if (draw->itemID == ID_SL_HEADER_ASCENDING) ascending_ = mark(draw->itemState);
            if (draw->itemID == ID_SL_HEADER_DESCENDING) descending_ = mark(draw->itemState);
          }
          return false;
        }) {}
  Strings marks() const { return {ascending_, descending_}; }

 private:
  static std::string mark(UINT state) {
    if (state & ODS_GRAYED) return "greyed";
    return state & ODS_CHECKED ? "checked" : "";
  }

  std::string ascending_ = "?", descending_ = "?";
  WindowHook hook_;
};

// The dialog's rows: text and "+" checked or "-".
Strings dialogRows(HWND box) {
  HWND list = GetDlgItem(box, IDC_QYUI_CHECK_LIST);
  Strings out;
  const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buf[128] = "";
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
    out.push_back(std::string(buf) +
                  (SendMessageA(list, LBX_GETCHECK, i, 0) == BST_CHECKED ? "+" : "-"));
  }
  return out;
}

int rowOf(HWND box, const std::string &text) {
  const Strings rows = dialogRows(box);
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].substr(0, rows[i].size() - 1) == text) return static_cast<int>(i);
  ADD_FAILURE() << "no row " << text;
  return 0;
}

// Makes the row current by the keyboard (Home, then Down).
void goToRow(HWND box, int row) {
  HWND list = GetDlgItem(box, IDC_QYUI_CHECK_LIST);
  SetFocus(list);
  harness::key(VK_HOME);
  for (int i = 0; i < row; ++i) harness::key(VK_DOWN);
  harness::pump();
}

void pressButton(HWND box, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(box, id), &r);
  harness::click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  harness::pump();
}

// The fixture clears every stored layout and width before and after.
class ChooserTest : public WindowTest {
 protected:
  static void store(const char *name, const Strings &strings) {
    CSettingsKeyPtr root;
    GetSettingsManager()->OpenUserRoot(root);
    ASSERT_TRUE(root && root->SetMultiString(SL_SETTINGS_KEY, name, strings));
  }
  static Strings stored(const char *name) {
    CSettingsKeyPtr root;
    GetSettingsManager()->OpenUserRoot(root);
    std::vector<std::string> out;
    if (root) root->GetMultiString(SL_SETTINGS_KEY, name, out);
    return out;
  }

  HWND header(int pane) {
    return reinterpret_cast<HWND>(
        ::SendMessageA(tree->GetPane(pane)->GetSafeHwnd(), LVM_GETHEADER, 0, 0));
  }
  // The header's items as "title/width" ("[]" for the status column).
  Strings headerItems(int pane) {
    HWND h = header(pane);
    Strings out;
    const int n = static_cast<int>(::SendMessageA(h, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[128] = "";
      HDITEMA item{};
      item.mask = HDI_TEXT | HDI_WIDTH;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      ::SendMessageA(h, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
      out.push_back(std::string(*text ? text : "[]"));
    }
    return out;
  }
  // The set's columns as "title:width" ("[]" for an image column), with
  // "^" ascending and "v" descending; the last column fills the pane: no width.
  static Strings columns(CQyUITreeListColumnSet *set) {
    Strings out;
    for (POSITION p = set ? set->GetHeadPosition() : nullptr; p;) {
      CQyUITreeListColumn *c = set->GetNextAt(p);
      std::string s = c->m_kind == CQyUITreeListColumn::kImage ? "[]" : c->m_title.GetString();
      if (p) s += ":" + std::to_string(c->m_width);
      if (c->m_sortState == SL_SORT_ASCENDING) s += "^";
      if (c->m_sortState == SL_SORT_DESCENDING) s += "v";
      out.push_back(s);
    }
    return out;
  }
  static std::string width(int32_t id) { return std::to_string(SLgetColumnDefs()[id].width); }
  // Right click on the header item, then the menu's keys.
  void headerMenu(int pane, int column, std::vector<UINT> keys) {
    RECT r{};
    ::SendMessageA(header(pane), HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&r));
    POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(header(pane), &pt);
    harness::advance(1000);
    harness::click(pt.x, pt.y, display::MouseButton::Right);
    for (UINT k : keys) harness::key(k);
    harness::pump();
  }
  // The header menu's "Columns..." item (the last one), with the dialog's steps.
  size_t chooseColumns(int pane, int column, std::vector<Step> steps) {
    DialogScript script(modalOwner(), std::move(steps));
    headerMenu(pane, column, {VK_UP, VK_RETURN});
    return script.ran();
  }
  // The window a dialog over the desktop is modal to.
  HWND modalOwner() { return GetAncestor(desktop->GetSafeHwnd(), GA_ROOT); }
  CQyUITreeListColumnSet *lowerSet() {
    CQyUITreeListItem *row = tree->GetPaneItem(0, 1);
    return row ? row->m_columnSet : nullptr;
  }
};

// Study columns by the lower pane's header: one unchecked, one new moved up
// and realigned; the others keep their widths, the status column comes back
// in front, the header and cells follow, the choice is stored and a window
// made later (layouts loaded again) shows it; Cancel changes nothing.
TEST_F(ChooserTest, StudyColumnsChosenFromTheHeader) {
  open();
  clickRow(0, 0);
  ASSERT_GT(tree->GetPaneItemCount(1), 0);
  CQyUITreeListColumnSet *set = lowerSet();
  ASSERT_EQ(columns(set), (Strings{"[]:16", "Date:" + width(SLCOL_STUDY_DATE_TIME),
                                   "Procedure:" + width(SLCOL_STUDY_PROCEDURE_DESC),
                                   "Accession #:" + width(SLCOL_STUDY_ACC_NUMBER), "Study ID"}));
  // The user widened the accession column.
  HDITEMA item{};
  item.mask = HDI_WIDTH;
  item.cxy = 123;
  ::SendMessageA(header(1), HDM_SETITEMA, 3, reinterpret_cast<LPARAM>(&item));
  harness::pump();
  ASSERT_EQ(set->GetAt(3)->m_width, 123);
  CImageList *statusImages = set->GetAt(0)->m_data;

  Strings offered;
  const size_t ran = chooseColumns(1, 2, {[&](HWND box) {
                                     offered = dialogRows(box);
                                     goToRow(box, rowOf(box, "Study ID"));
                                     pressButton(box, IDC_QYUI_CHECK_OFF);
                                     goToRow(box, rowOf(box, "Modalities"));
                                     pressButton(box, IDC_QYUI_CHECK_ON);
                                     pressButton(box, IDC_QYUI_CHOICE_2);  // centred
                                     for (int i = rowOf(box, "Modalities"); i > 1; --i)
                                       pressButton(box, IDC_QYUI_CHECK_UP);
                                     EXPECT_EQ(dialogRows(box).at(1), "Modalities+");
                                     pressButton(box, IDOK);
                                   }});
  EXPECT_EQ(ran, 1u);
  // Shown columns first, then every study column not shown, in table order;
  // no worklist-only column.
  ASSERT_GE(offered.size(), 4u);
  EXPECT_EQ(Strings(offered.begin(), offered.begin() + 4),
            (Strings{"Date+", "Procedure+", "Accession #+", "Study ID+"}));
  EXPECT_EQ(offered.size(), 16u);  // every study column
  for (const std::string &row : offered) EXPECT_EQ(row.find("Req. proc"), std::string::npos);

  set = lowerSet();
  EXPECT_EQ(columns(set),
            (Strings{"[]:16", "Date:" + width(SLCOL_STUDY_DATE_TIME),
                     "Modalities:" + width(SLCOL_STUDY_MODALITIES),
                     "Procedure:" + width(SLCOL_STUDY_PROCEDURE_DESC), "Accession #"}));
  EXPECT_EQ(SLgetLayout(SL_LAYOUT_STUDY).slots[3].GetWidth(), 123);
  EXPECT_EQ(set->GetAt(0)->m_kind, CQyUITreeListColumn::kImage);
  EXPECT_EQ(set->GetAt(0)->m_data, statusImages);
  EXPECT_EQ(set->GetAt(2)->m_format, SL_ALIGN_CENTRE);
  EXPECT_EQ(headerItems(1), (Strings{"[]", "Date", "Modalities", "Procedure", "Accession #"}));
  // Cell texts follow the new layout: the procedure is the third column now.
  DBobject *study = static_cast<SLnode *>(tree->GetPaneItem(0, 1))->GetRecord();
  CString text;
  EXPECT_TRUE(SLgetCellText(study, 3, text));
  EXPECT_FALSE(SLgetCellText(study, 4, text));
  EXPECT_EQ(stored("StCol"), (Strings{"Study.DateTime,L", "Study.Modalities,C",
                                      "Study.ProcedureDesc,L", "Study.AccNumber,L"}));

  // Cancel: nothing changes.
  EXPECT_EQ(chooseColumns(1, 1, {[&](HWND box) {
                            goToRow(box, 0);
                            pressButton(box, IDC_QYUI_CHECK_OFF);
                            harness::key(VK_ESCAPE);
                          }}),
            1u);
  EXPECT_EQ(columns(lowerSet()).size(), 5u);
  EXPECT_EQ(stored("StCol").size(), 4u);

  // A later window (the layouts read again) shows the stored choice.
  SLmanagerDestroy(window);
  window = nullptr;
  SLresetColumnLayouts();
  open();
  clickRow(0, 0);
  EXPECT_EQ(headerItems(1), (Strings{"[]", "Date", "Modalities", "Procedure", "Accession #"}));
}

// The other lower-pane choosers put the set's status column (its width)
// back in front; an empty set gets one of 28.
TEST_F(ChooserTest, EveryLowerPaneSetKeepsItsStatusColumn) {
  create();
  struct Row {
    const char *name;
    bool (*choose)(CQyUITreeListColumnSet *, CWnd *);
    int32_t firstId;
  };
  const Row rows[] = {{"SeCol", &SLchooseSeriesColumns, SLCOL_SERIES_MODALITY},
                      {"ImCol", &SLchooseImageColumns, SLCOL_IMAGE_NUMBER},
                      {"TeCol", &SLchooseTextColumns, SLCOL_TEXT_TITLE},
                      {"KinCol", &SLchooseKeyImageNoteColumns, SLCOL_KIN_CONCEPT_NAME}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    CQyUITreeListColumnSet set(1);
    set.InsertColumn(nullptr, 21)->m_kind = CQyUITreeListColumn::kImage;
    set.AddColumn("x", 50);
    DialogScript script(modalOwner(), {[&](HWND box) {
                          // Only the first column stays.
                          const int n = static_cast<int>(dialogRows(box).size());
                          for (int i = 1; i < n; ++i) {
                            goToRow(box, i);
                            pressButton(box, IDC_QYUI_CHECK_OFF);
                          }
                          pressButton(box, IDOK);
                        }});
    EXPECT_TRUE(row.choose(&set, desktop));
    ASSERT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetAt(0)->m_kind, CQyUITreeListColumn::kImage);
    EXPECT_EQ(set.GetAt(0)->m_width, 21);
    EXPECT_EQ(set.GetAt(1)->m_title, SLloadString(SLgetColumnDefs()[row.firstId].titleId));
    EXPECT_EQ(stored(row.name).size(), 1u);
  }
  // An empty set gets a status column of 28.
  CQyUITreeListColumnSet empty(1);
  DialogScript script(modalOwner(), {[&](HWND) { harness::key(VK_RETURN); }});
  EXPECT_TRUE(SLchooseImageColumns(&empty, desktop));
  ASSERT_GE(empty.GetCount(), 1);
  EXPECT_EQ(empty.GetAt(0)->m_width, 28);
  EXPECT_FALSE(SLchooseColumns(nullptr, &empty, "ImCol", 16, 16, desktop));
}

// Stored layouts as another tool or a damaged store may leave them: unknown
// names, duplicates, malformed strings, an empty value, more columns than a
// layout holds. The window still opens; the chooser offers each column once.
TEST_F(ChooserTest, HostileStoredLayouts) {
  store("StCol", {"Study.ID,L", "Bogus,L", ",", "Study.ID,", "Study.ID,R", "Study.ID,C",
                  "Study.AccNumber,Z"});
  store("ImCol", {});
  store("PaCol", {"Nothing,L", "Else"});
  Strings many(500, "Series.Modality,L");
  store("SeCol", many);
  store("SeColW", Strings(500, "99999999999"));
  open();
  clickRow(0, 0);
  EXPECT_EQ(headerItems(1), (Strings{"[]", "Study ID", "Study ID", "Study ID", "Accession #"}));
  EXPECT_EQ(SLgetLayout(SL_LAYOUT_SERIES).count, SL_MAX_COLUMNS);
  EXPECT_EQ(SLgetLayout(SL_LAYOUT_IMAGE).count, SLgetDefaultLayout(SL_LAYOUT_IMAGE).count);
  EXPECT_EQ(SLgetLayout(SL_LAYOUT_PATIENT).count, SLgetDefaultLayout(SL_LAYOUT_PATIENT).count);
  Strings offered;
  chooseColumns(1, 0, {[&](HWND box) {
                  offered = dialogRows(box);
                  harness::key(VK_RETURN);
                }});
  ASSERT_GE(offered.size(), 2u);
  EXPECT_EQ(Strings(offered.begin(), offered.begin() + 2), (Strings{"Study ID+", "Accession #+"}));
  EXPECT_EQ(offered.size(), 16u);
  EXPECT_EQ(stored("StCol"), (Strings{"Study.ID,L", "Study.AccNumber,L"}));
  EXPECT_EQ(headerItems(1), (Strings{"[]", "Study ID", "Accession #"}));
}

class SortedChooserTest : public ChooserTest {
 protected:
  bool sorted() const override { return true; }
};

// The sorted desktop's patient header: the menu sorts by the column (the
// same order again changes nothing) and marks the column's order; a chooser keeps the sorted
// column, its direction and width; removing the sorted column sorts by the first one.
TEST_F(SortedChooserTest, PatientHeaderMenuSortsAndTheChooserKeepsTheOrder) {
  connection->patients = {
      {DB_Patient, "P2", "ALPHA"}, {DB_Patient, "P1", "GAMMA"}, {DB_Patient, "P3", "BETA"}};
  for (const char *p : {"P1", "P2", "P3"}) connection->children[p] = {};
  create();
  ASSERT_TRUE(SLmanagerOpenDicomDir(window, "/media/cd"));
  harness::pump();
  CQyUITreeListColumnSet *set = desktop->GetPatientColumns();
  EXPECT_EQ(rows(0), (Strings{"P2", "P3", "P1"}));  // by name
  headerMenu(0, 1, {VK_DOWN, VK_DOWN, VK_RETURN});  // descending by id
  EXPECT_EQ(rows(0), (Strings{"P3", "P2", "P1"}));
  EXPECT_EQ(set->GetAt(1)->m_sortState, SL_SORT_DESCENDING);
  EXPECT_EQ(set->GetAt(0)->m_sortState, SL_SORT_NONE);
  headerMenu(0, 1, {VK_DOWN, VK_RETURN});  // ascending
  EXPECT_EQ(rows(0), (Strings{"P1", "P2", "P3"}));
  headerMenu(0, 1, {VK_DOWN, VK_DOWN, VK_RETURN});
  {
    OrderMarks marks(desktop->GetSafeHwnd());
    headerMenu(0, 1, {});
    EXPECT_EQ(marks.marks(), (Strings{"", "checked"}));
    headerMenu(0, 0, {});
    EXPECT_EQ(marks.marks(), (Strings{"", ""}));
  }
  // Descending again: nothing to do.
  headerMenu(0, 1, {VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_EQ(set->GetAt(1)->m_sortState, SL_SORT_DESCENDING);
  EXPECT_EQ(rows(0), (Strings{"P3", "P2", "P1"}));
  set->GetAt(1)->m_width = 111;

  // Name unchecked: the id column keeps its order and width.
  chooseColumns(0, 0, {[&](HWND box) {
                  goToRow(box, rowOf(box, "Name"));
                  pressButton(box, IDC_QYUI_CHECK_OFF);
                  pressButton(box, IDOK);
                }});
  EXPECT_EQ(columns(set),
            (Strings{"Patient ID:111v", "Birth date:" + width(SLCOL_PATIENT_DOB), "Sex"}));
  EXPECT_EQ(rows(0), (Strings{"P3", "P2", "P1"}));
  EXPECT_EQ(stored("PaCol"), (Strings{"Patient.ID,L", "Patient.DOB,C", "Patient.Sex,C"}));
  EXPECT_EQ(headerItems(0), (Strings{"Patient ID", "Birth date", "Sex"}));

  // The sorted column goes and the name comes back first: sorted by name.
  chooseColumns(0, 0, {[&](HWND box) {
                  goToRow(box, rowOf(box, "Patient ID"));
                  pressButton(box, IDC_QYUI_CHECK_OFF);
                  goToRow(box, rowOf(box, "Name"));
                  pressButton(box, IDC_QYUI_CHECK_ON);
                  for (int i = rowOf(box, "Name"); i > 0; --i) pressButton(box, IDC_QYUI_CHECK_UP);
                  pressButton(box, IDOK);
                }});
  EXPECT_EQ(columns(set), (Strings{"Name:" + width(SLCOL_PATIENT_NAME) + "^",
                                   "Birth date:" + width(SLCOL_PATIENT_DOB), "Sex"}));
  EXPECT_EQ(rows(0), (Strings{"P2", "P3", "P1"}));
}

// The unsorted desktop offers no order: its items are greyed and choosing
// them changes nothing.
TEST_F(ChooserTest, TheUnsortedDesktopHasNoOrders) {
  open();
  CQyUITreeListColumnSet *set = desktop->GetPatientColumns();
  {
    OrderMarks marks(desktop->GetSafeHwnd());
    headerMenu(0, 1, {});
    EXPECT_EQ(marks.marks(), (Strings{"greyed", "greyed"}));
  }
  headerMenu(0, 1, {VK_DOWN, VK_RETURN, VK_ESCAPE});
  for (POSITION p = set->GetHeadPosition(); p;) EXPECT_EQ(set->GetNextAt(p)->m_sortState, 0);
}

}  // namespace
}  // namespace sltest
