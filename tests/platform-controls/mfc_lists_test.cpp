// The list control classes: a check-list box taken over from a plain list
// box (as a dialog's control is), notices through a message map, owner-drawn
// list rows reflected to the object, the combo box's CString text and item
// data, the extended combo box and tab control with CImageList, the rich
// edit's format calls, a combo's text exchanged with a member.
#include <cstring>

#include "fixture.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxdlg.h"
#include "platform/win/display/metrics.h"
#include "tests/data/platform-controls/bars_ids.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

// The message map below matches on these ids, so a control must be created with kList or kCombo
// for its notices to reach Host. No map entry names kTab or kRich.
constexpr UINT kList = 10058, kCombo = 6117, kTab = 3047, kRich = 10078;

// Stands in for the dialog that would own the controls. Each handler appends a word to seen, so a
// test can check both which notices came and in what order.
class Host : public CWnd {
 public:
  std::vector<std::string> seen;
  afx_msg void OnSelChange() { seen.push_back("selchange"); }
  afx_msg void OnCheck() { seen.push_back("chkchange"); }
  afx_msg void OnComboEnd() { seen.push_back("selendok"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Host, CWnd)
ON_LBN_SELCHANGE(kList, &Host::OnSelChange)
ON_CLBN_CHKCHANGE(kList, &Host::OnCheck)
ON_CBN_SELENDOK(kCombo, &Host::OnComboEnd)
END_MESSAGE_MAP()

struct DrawnRows : CListBox {
  // Counts the measure requests, so a test can tell one request for the whole list from one for
  // each row.
  int measured = 0;
  std::vector<UINT> drawn;
  void MeasureItem(LPMEASUREITEMSTRUCT mi) override {
    ++measured;
    mi->itemHeight = 19;
  }
  // Paints nothing and only records the row, so drawn shows which rows were asked for, in what
  // order and how often.
  void DrawItem(LPDRAWITEMSTRUCT di) override { drawn.push_back(di->itemID); }
};

// Each test gets a new Host, so seen starts empty. The popup sits at the screen's origin without a
// border, which makes its client coordinates equal to the screen coordinates that click() takes.
class MfcListsTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "H", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr));
  }
  void TearDown() override {
    host.DestroyWindow();
    ControlTest::TearDown();
  }
  Host host;
};

TEST_F(MfcListsTest, CheckListBoxTakenOverFromAPlainListBox) {
  // Made by the raw call, so no object is attached at first. The child id goes in the menu
  // argument, and SubclassDlgItem finds the window by it.
  HWND plain =
      CreateWindowExA(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 200, 120,
                      host.m_hWnd, reinterpret_cast<HMENU>(UINT_PTR{kList}), nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  CCheckListBox box;
  ASSERT_TRUE(box.SubclassDlgItem(kList, &host));
  EXPECT_EQ(box.GetCheckStyle(), static_cast<UINT>(BS_AUTOCHECKBOX));
  // Asking the raw handle shows that the window itself now answers the check-list messages, not
  // just the object's methods.
  EXPECT_EQ(SendMessageA(plain, LBX_GETCHECKSTYLE, 0, 0), BS_AUTOCHECKBOX);
  int entries[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    std::string t = "E" + std::to_string(i + 1);
    EXPECT_EQ(box.AddString(t.c_str()), i);
    // Rows 0 and 2 start checked and row 1 clear, which leaves row 1 for the click to turn on. The
    // row's check and its data pointer are both read back below, so setting one must not overwrite
    // the other.
    box.SetCheck(i, i != 1);
    box.SetItemDataPtr(i, &entries[i]);
  }
  EXPECT_EQ(box.GetCheck(0), 1);
  EXPECT_EQ(box.GetCheck(1), 0);
  EXPECT_EQ(box.GetItemDataPtr(2), &entries[2]);
  pump();
  int h = box.GetItemHeight(0);
  // With a row height of 16, say, y is 16 + 8 = 24, the middle of row 1, which covers 16 to 31.
  click(8, h + h / 2);  // the box of row 1
  pump();
  EXPECT_EQ(box.GetCheck(1), 1);
  EXPECT_EQ(box.GetCurSel(), 1);
  // One click on the box both checks and selects the row, and the check notice must come first.
  EXPECT_EQ(host.seen, (std::vector<std::string>{"chkchange", "selchange"}));
  CString text;
  box.GetText(1, text);
  EXPECT_EQ(text, CString("E2"));
  // Only rows 0 to 2 exist. A bad index must empty the string, not leave the "E2" read before.
  box.GetText(7, text);
  EXPECT_TRUE(text.IsEmpty());
  box.SetCheckStyle(BS_PUSHBUTTON);  // not a check style: ignored
  EXPECT_EQ(box.GetCheckStyle(), static_cast<UINT>(BS_AUTOCHECKBOX));
  box.DestroyWindow();
}

TEST_F(MfcListsTest, OwnerDrawnListRowsReflected) {
  DrawnRows rows;
  // A fixed-height owner-drawn list asks for its row height once, while it is being created. The
  // request goes to the parent and has to be reflected to the object before Create returns.
  ASSERT_TRUE(rows.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                          RECT{0, 0, 200, 60}, &host, 44));
  EXPECT_EQ(rows.measured, 1);
  EXPECT_EQ(rows.GetItemHeight(0), 19);
  rows.AddString("a");
  rows.AddString("b");
  pump();
  // Both 19-pixel rows fit in the 60-pixel list, so one paint asks for each of them once.
  EXPECT_EQ(rows.drawn, (std::vector<UINT>{0, 1}));
  rows.DestroyWindow();
}

TEST_F(MfcListsTest, ComboTextsDataAndNotices) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 150, 120}, &host,
                           kCombo));
  // Codes as item data, chosen by data.
  const struct {
    const char *text;
    int code;
  } items[] = {{"Nearest", 0}, {"Linear", 2}, {"Cubic", 3}, {"Lanczos", 6}};
  for (auto &it : items) {
    int i = combo.AddString(it.text);
    // Codes and indexes differ on purpose: "Linear" is item 1 but carries code 2, so mixing the
    // two up would show.
    combo.SetItemData(i, static_cast<DWORD_PTR>(it.code));
  }
  EXPECT_EQ(combo.GetCount(), 4);
  // The exact search ignores case but needs the whole text, while SelectString accepts a
  // beginning. Starting from -1 searches from the first item.
  EXPECT_EQ(combo.FindStringExact(-1, "cubic"), 2);
  EXPECT_EQ(combo.SelectString(-1, "Lin"), 1);
  EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), 2u);
  CString s;
  combo.GetLBText(3, s);
  EXPECT_EQ(s, CString("Lanczos"));
  EXPECT_EQ(combo.GetLBTextLen(3), 7);
  combo.GetWindowText(s);
  EXPECT_EQ(s, CString("Linear"));
  combo.GetLBText(-1, s);
  EXPECT_TRUE(s.IsEmpty());
  // The result is the number of items left. "Linear" moves from index 1 to 0 and stays chosen, so
  // the Down key below lands on "Cubic" at index 1.
  EXPECT_EQ(combo.DeleteString(0), 3);
  combo.SetFocus();
  pump();
  key(VK_DOWN);
  pump();
  EXPECT_EQ(combo.GetCurSel(), 1);
  // Only the key press is reported; the earlier SelectString was a choice made by the program and
  // sends no notice.
  EXPECT_EQ(host.seen, std::vector<std::string>{"selendok"});
  combo.ShowDropDown();
  EXPECT_TRUE(combo.GetDroppedState());
  combo.ShowDropDown(FALSE);
  EXPECT_FALSE(combo.GetDroppedState());
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);
  combo.DestroyWindow();
}

TEST_F(MfcListsTest, ImageListsOnTheExtendedComboAndTheTabs) {
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 48));
  // Every pixel is the magenta given to Add as the mask colour, so the images are wholly
  // transparent; only their indexes matter here. The strip's 48 pixels make three images, 0 to 2.
  std::vector<uint32_t> px(48 * 16, 0x00FF00FF);
  CBitmap strip;
  strip.Attach(CreateBitmap(48, 16, 1, 32, px.data()));
  EXPECT_EQ(images.Add(&strip, RGB(255, 0, 255)), 0);

  CComboBoxEx presets;
  ASSERT_TRUE(
      presets.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{0, 0, 150, 100}, &host, 38099));
  // The result is the list set before, here none. The same images serve the tabs after this combo
  // is destroyed, so the control must not delete them.
  EXPECT_EQ(presets.SetImageList(&images), nullptr);
  EXPECT_EQ(presets.GetImageList(), &images);
  COMBOBOXEXITEM it{};
  it.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
  it.iItem = 0;
  it.pszText = const_cast<char *>("Lung");
  it.iImage = it.iSelectedImage = 2;
  it.lParam = 1234;
  EXPECT_EQ(presets.InsertItem(&it), 0);
  EXPECT_EQ(presets.GetItemData(0), 1234u);
  EXPECT_EQ(presets.DeleteItem(0), 0);
  presets.DestroyWindow();

  CTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 280, 180}, &host, kTab));
  EXPECT_EQ(tabs.SetImageList(&images), nullptr);
  EXPECT_EQ(tabs.InsertItem(0, "Desktop", 2), 0);
  // Inserting at 0 again pushes "Desktop" to index 1, where the calls below look for it.
  EXPECT_EQ(tabs.InsertItem(0, "First"), 0);
  EXPECT_EQ(tabs.GetItemCount(), 2);
  CRect r;
  EXPECT_TRUE(tabs.GetItemRect(1, &r));
  EXPECT_GE(r.Height(), 16);
  // Returns the previous choice: -1, as inserting tabs has chosen none.
  EXPECT_EQ(tabs.SetCurSel(1), -1);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  TCITEM got{};
  char buf[16];
  got.mask = TCIF_TEXT | TCIF_IMAGE;
  got.pszText = buf;
  got.cchTextMax = sizeof buf;
  EXPECT_TRUE(tabs.GetItem(1, &got));
  EXPECT_STREQ(buf, "Desktop");
  EXPECT_EQ(got.iImage, 2);
  tabs.DestroyWindow();
}

TEST_F(MfcListsTest, RichEditFaceSizeAndBackground) {
  // The rich edit window classes have to be registered before Create can make such a window.
  EXPECT_TRUE(AfxInitRichEdit());
  EXPECT_TRUE(AfxInitRichEdit2());
  CRichEditCtrl rich;
  ASSERT_TRUE(rich.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, RECT{0, 0, 200, 80},
                          &host, kRich));
  rich.SetWindowText("Licensed to the hospital");
  EXPECT_EQ(rich.GetTextLength(), 24);
  rich.SetBackgroundColor(FALSE, GetSysColor(COLOR_BTNFACE));
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  // Only the members named in the mask are applied. The height is in twips, twentieths of a point,
  // so 144 is 7.2 points.
  cf.dwMask = CFM_FACE | CFM_SIZE;
  strcpy(cf.szFaceName, "Arial");
  cf.yHeight = 144;
  EXPECT_TRUE(rich.SetDefaultCharFormat(cf));
  CHARFORMAT back{};
  rich.GetDefaultCharFormat(back);
  EXPECT_EQ(back.yHeight, 144);
  EXPECT_STREQ(back.szFaceName, "Arial");
  EXPECT_TRUE(rich.SetReadOnly());
  rich.DestroyWindow();
}

TEST_F(MfcListsTest, ComboStringExchangedWithAMember) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 150, 120}, &host,
                           kCombo));
  for (const char *t : {"Axial", "Coronal", "Sagittal"}) combo.AddString(t);
  // The order of the cases matters: "Oblique" matches nothing and expects index 2 only because
  // "sag" left that item chosen.
  struct Case {
    const char *member;  // loaded into the combo
    int chosen;          // the item chosen after loading
    const char *saved;   // what saving gives back
  } cases[] = {
      {"Coronal", 1, "Coronal"},
      {"sag", 2, "Sagittal"},      // the first item starting with it
      {"Oblique", 2, "Sagittal"},  // no item: a drop-down list keeps its choice
  };
  for (const Case &c : cases) {
    CString value(c.member);
    // FALSE copies from the member to the control, TRUE from the control to the member.
    CDataExchange load(&host, FALSE);
    DDX_CBString(&load, static_cast<int>(kCombo), value);
    EXPECT_EQ(combo.GetCurSel(), c.chosen) << c.member;
    CString saved;
    CDataExchange save(&host, TRUE);
    DDX_CBString(&save, static_cast<int>(kCombo), saved);
    EXPECT_EQ(saved, CString(c.saved)) << c.member;
  }
  // A missing control exchanges nothing.
  CString untouched("x");
  CDataExchange save(&host, TRUE);
  DDX_CBString(&save, 999, untouched);
  EXPECT_EQ(untouched, CString("x"));
  combo.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(MfcListsTest, ImageListFromAMaskedBitmapResource) {
  CImageList images;
  ASSERT_TRUE(images.Create(IDR_TOOLS, 16, 4, RGB(192, 192, 192)));
  // The count is the bitmap's width divided by the image width: 64 / 16 = 4.
  EXPECT_EQ(images.GetImageCount(), 4);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 15) << "as high as the bitmap";
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // Made from the screen's context because a new memory context holds a monochrome bitmap, and a
  // canvas compatible with that would lose the colours.
  HBITMAP canvas = CreateCompatibleBitmap(screen, 16, 15);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, canvas);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  RECT all{0, 0, 16, 15};
  // Green differs from both the picture and the mask colour, so a pixel still green after drawing
  // was left transparent.
  FillRect(mem, &all, green);
  DeleteObject(green);
  EXPECT_TRUE(images.Draw(CDC::FromHandle(mem), 0, POINT{0, 0}, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(mem, 8, 7), RGB(200, 0, 0)) << "the picture";
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 255, 0)) << "the mask colour is transparent";
  // A bitmap cannot be deleted while selected into a context, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(canvas);
  DeleteDC(mem);

  CImageList missing;
  EXPECT_FALSE(missing.Create(4999, 16, 4, RGB(192, 192, 192)));
  EXPECT_EQ(missing.GetSafeHandle(), nullptr);
  EXPECT_FALSE(missing.Create(IDR_TOOLS, 65, 4, RGB(192, 192, 192))) << "wider than the bitmap";
  EXPECT_FALSE(missing.Create(IDR_TOOLS, 0, 4, RGB(192, 192, 192)));
  // The object already holds four images. Creating again replaces them, giving 64 / 32 = 2, not
  // six.
  EXPECT_TRUE(images.Create(IDR_TOOLS, 32, 1, RGB(192, 192, 192)));
  EXPECT_EQ(images.GetImageCount(), 2) << "made anew";
}

}  // namespace
