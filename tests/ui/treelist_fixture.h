// A two-pane tree-list over two list controls of an owner window that plays
// the study list's dialog: it relays the panes' click notices and records
// every event the tree-list sends. Items are counted alive, so a test can
// tell that no row outlives its item.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/mfc/afxcmn.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/kernel/module.h"
#include "ui/QyUITreeList.h"

namespace uitest {

// An item whose first text is "I" and its user value; counted alive.
class NamedItem : public CQyUITreeListItem {
 public:
  static std::set<const CQyUITreeListItem *> &living() {
    static std::set<const CQyUITreeListItem *> items;
    return items;
  }
  NamedItem() { living().insert(this); }
  ~NamedItem() override { living().erase(this); }
  BOOL GetColumnText(int textColumn, CString &text) override {
    if (textColumn == 0) {
      text = ("I" + std::to_string(m_userValue)).c_str();
      return TRUE;
    }
    if (textColumn == 1 && !longText.empty()) {
      text = longText.c_str();
      return TRUE;
    }
    return FALSE;
  }
  int GetColumnImage(int column) override { return column == 0 ? columnImage : -1; }
  std::string longText;
  int columnImage = -1;
};

class NamedFactory : public CQyUITreeListItemFactory {
 public:
  CQyUITreeListItem *CreateItem() override { return new NamedItem; }
};

inline bool isAlive(const CQyUITreeListItem *item) { return NamedItem::living().count(item) != 0; }

constexpr UINT kPaneId[2] = {1001, 1002};

// The owner: relays NM_CLICK of either pane to the tree-list.
class Owner : public CWnd {
 public:
  CQyUITreeList *tree = nullptr;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override {
    const auto *nm = reinterpret_cast<const NMHDR *>(lParam);
    if (tree && nm && nm->code == NM_CLICK &&
        (nm->idFrom == kPaneId[0] || nm->idFrom == kPaneId[1])) {
      const auto *a = reinterpret_cast<const NMITEMACTIVATE *>(lParam);
      tree->OnPaneClick(nm->idFrom == kPaneId[1] ? 1 : 0, a->uKeyFlags, a->ptAction.x,
                        a->ptAction.y);
    }
    return CWnd::OnNotify(wParam, lParam, result);
  }
};

class TreeListTest : public UiTest {
 protected:
  // Pane 0 at x 0..150, pane 1 at x 160..400 of an owner at the screen's
  // origin; each pane's set has one text column (pane 1 also a second).
  void SetUp() override {
    UiTest::SetUp();
    InitCommonControls();
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");  // where "QyUIres.DLL" is
    NamedItem::living().clear();
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "Owner", WS_POPUP | WS_VISIBLE,
                               0, 0, 420, 300, nullptr, nullptr));
    const RECT places[2] = {{0, 0, 150, 300}, {160, 0, 420, 300}};
    for (int p = 0; p < 2; ++p)
      CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, places[p].left,
                      places[p].top, places[p].right - places[p].left,
                      places[p].bottom - places[p].top, owner.GetSafeHwnd(),
                      reinterpret_cast<HMENU>(UINT_PTR{kPaneId[p]}), nullptr, nullptr);
    tree = new CQyUITreeList;
    owner.tree = tree;
    tree->SetItemFactory(&factory);
  }
  void TearDown() override {
    delete tree;
    owner.DestroyWindow();
    EXPECT_TRUE(NamedItem::living().empty()) << NamedItem::living().size() << " items leaked";
    KernelSetModuleFileName(nullptr);
    UiTest::TearDown();
  }
  // Makes the panes with one column set each; detail pane 1 when asked.
  void create(bool detail = true, int margin = 1) {
    tree->SetRowMargin(margin);
    if (detail) tree->SetDetailPane(1);
    ASSERT_TRUE(tree->Create(kPaneId[0], &owner, kPaneId[1], &owner));
    set0 = tree->AddColumnSet(0);
    set0->AddColumn("Patient", 140);
    set1 = tree->AddColumnSet(1);
    set1->AddColumn("Study", 120);
    set1->AddColumn("More", 100);
    tree->RefreshPanes();
    for (int code = 0; code < CQyUITreeList::kEventCount; ++code)
      tree->SetEventHandler(code, &TreeListTest::record, reinterpret_cast<DWORD_PTR>(this));
  }
  static int record(CQyUITreeList *, DWORD_PTR data, CQyUITreeListEvent *e) {
    auto *self = reinterpret_cast<TreeListTest *>(data);
    std::string line = std::to_string(e->code);
    if (e->item) line += ":I" + std::to_string(e->item->m_userValue);
    if (e->code == CQyUITreeList::kEventSelection) line += e->selected ? "+" : "-";
    self->events.push_back(line);
    self->records.push_back(*e);
    if (self->onEvent) return self->onEvent(e);
    return 0;
  }
  // A new item; its set is pane 1's under a parent, else pane 0's (pane
  // chooses otherwise).
  CQyUITreeListItem *add(CQyUITreeListItem *parent, DWORD_PTR value, bool rows = true,
                         int position = CQyUITreeList::kAppend, int pane = -1) {
    if (pane < 0) pane = parent ? 1 : 0;
    CQyUITreeListColumnSet *set = pane == 1 ? set1 : set0;
    return tree->InsertItem(parent, position, -1, set, value, rows);
  }
  // The user values of a pane's rows, in order.
  std::vector<int> rows(int pane) {
    std::vector<int> out;
    for (int r = 0; r < tree->GetPaneItemCount(pane); ++r) {
      CQyUITreeListItem *item = tree->GetPaneItem(r, pane);
      out.push_back(item ? static_cast<int>(item->m_userValue) : -1);
    }
    return out;
  }
  std::vector<int> selected(CQyUITreeListItem *root = nullptr) {
    std::vector<int> out;
    std::function<void(BAcomposite *)> walk = [&](BAcomposite *first) {
      for (BAcomposite *c = first; c; c = c->GetNextSibling()) {
        auto *item = static_cast<CQyUITreeListItem *>(c);
        if (item->Has(CQyUITreeListItem::kSelected))
          out.push_back(static_cast<int>(item->m_userValue));
        walk(c->GetFirstChild());
      }
    };
    walk(root ? root->GetFirstChild() : tree->GetFirstItem());
    return out;
  }
  // The screen point inside row's label of a pane, x pixels from its left.
  POINT rowPoint(int pane, int row, int x) {
    RECT r{};
    tree->GetPane(pane)->GetItemRect(row, &r, LVIR_BOUNDS);
    POINT p{r.left + x, (r.top + r.bottom) / 2};
    tree->GetPane(pane)->ClientToScreen(&p);
    return p;
  }

  Owner owner;
  NamedFactory factory;
  CQyUITreeList *tree = nullptr;
  CQyUITreeListColumnSet *set0 = nullptr;
  CQyUITreeListColumnSet *set1 = nullptr;
  std::vector<std::string> events;
  std::vector<CQyUITreeListEvent> records;
  std::function<int(CQyUITreeListEvent *)> onEvent;
};

}  // namespace uitest
