// The series templates: which one a series opens in, what their failures
// show, and their menus after the pruning for one and two screens.
#include <sstream>

#include "app-series/series_fixture.h"
#include "app/QyChildWnd.h"
#include "app/QyMainFrame.h"
#include "app/QyWinView.h"

namespace seriestest {
namespace {

// A menu as text: items by command id, "-" for separators, a submenu's
// items in brackets; top-level submenus one per line.
std::string itemsOf(HMENU menu) {
  std::ostringstream out;
  const int n = ::GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    if (i) out << ' ';
    if (HMENU sub = ::GetSubMenu(menu, i))
      out << '[' << itemsOf(sub) << ']';
    else if (::GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_SEPARATOR)
      out << '-';
    else
      out << ::GetMenuItemID(menu, i);
  }
  return out.str();
}

std::vector<std::string> barOf(HMENU bar) {
  std::vector<std::string> lines;
  for (int i = 0; i < ::GetMenuItemCount(bar); ++i) lines.push_back(itemsOf(::GetSubMenu(bar, i)));
  return lines;
}

const char kFile[] = "38024 57601 38195 38156 - 57602 38025 - 57604 - 57607 57609 - 57665";
const char kWindow[] =
    "57648 38183 57650 57649 - 38192 38003 38050 38027 38035 - 38189 38172 38174 - 38016 38009 "
    "38010 - 38129 38186 38188 38185 38128 - 38078 38079 38081";
const char kImage[] =
    "38083 38091 - 38073 38074 [38086 38087 38085 - 38116 38118 38119] - 38071 38072 38075 - 38136";
const char kMouse[] = "38152 38153 38154 38155 38163";
const char kHelp[] = "57667 - 57664";

struct MenuCase {
  int screens;
  const char *edit;
};
void PrintTo(const MenuCase &c, std::ostream *out) { *out << c.screens << " screen(s)"; }

class PrunedMenus : public SeriesShell, public testing::WithParamInterface<MenuCase> {};

TEST_P(PrunedMenus, EveryTemplateKeepsWhatThisSystemOffers) {
  MultiMonSetScreenCount(GetParam().screens);
  for (UINT id : {129u, 130u, 131u}) {
    CSeriesDocTemplate t(id, RUNTIME_CLASS(CQyWinDoc), RUNTIME_CLASS(TestSeriesFrame), nullptr,
                         id == 130 ? 129 : 0);
    t.LoadTemplate();
    ASSERT_NE(t.m_hMenuShared, nullptr) << id;
    EXPECT_NE(t.m_hAccelTable, nullptr) << id;
    const std::vector<std::string> expected = {kFile,  GetParam().edit, kWindow,
                                               kImage, kMouse,          kHelp};
    EXPECT_EQ(barOf(t.m_hMenuShared), expected) << id;
    // The toolbars' context menus copy the Window menu from position 19:
    // submenu 2 of six (one screen), or submenu 1 of five moved on by one
    // because the bar holds six (several screens).
    HMENU window = ::GetSubMenu(t.m_hMenuShared, 2);
    EXPECT_EQ(::GetMenuItemID(window, 19), 38129u);
    EXPECT_EQ(::GetMenuItemCount(t.m_hMenuShared), 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, PrunedMenus,
                         testing::Values(MenuCase{1, "57634 - 38165 38169"},
                                         MenuCase{2, "57634 - 38165 38169 38053 38178"}),
                         [](const testing::TestParamInfo<MenuCase> &p) {
                           return p.param.screens == 1 ? std::string("One") : std::string("Two");
                         });

// The label of a menu text: no mnemonic marks, nothing after a tab, no
// trailing "..." (the mark of an item that opens a dialog).
std::string labelOf(const std::string &text) {
  std::string label;
  for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" keeps one '&'
    label += text[i];
  }
  if (label.size() >= 3 && label.compare(label.size() - 3, 3, "...") == 0)
    label.resize(label.size() - 3);
  return label;
}

// Every command of a series window's menus says what it does: its prompt's
// tip (the toolbar button's) begins its menu item's label, so a menu item
// and a button of one command agree.
void expectTipsAreLabels(HMENU menu, int *checked) {
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    if (HMENU sub = ::GetSubMenu(menu, i)) {
      expectTipsAreLabels(sub, checked);
      continue;
    }
    const UINT id = ::GetMenuItemID(menu, i);
    if (id == 0 || id == UINT(-1)) continue;
    char text[256] = {};
    ::GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
    CString full;
    if (!full.LoadString(id)) continue;  // the class library's own commands
    CString tip;
    AfxExtractSubString(tip, full, 1);
    // The tip may be shorter ("Tile" for "Tile Windows"), never another text.
    const std::string label = labelOf(text), tipText = tip.GetString();
    EXPECT_TRUE(!tipText.empty() && label.compare(0, tipText.size(), tipText) == 0)
        << id << ": menu \"" << label << "\", tip \"" << tipText << '"';
    ++*checked;
  }
}

TEST_F(SeriesShell, MenuItemsAndButtonsSayTheSame) {
  CSeriesDocTemplate t(129, RUNTIME_CLASS(CQyWinDoc), RUNTIME_CLASS(TestSeriesFrame), nullptr);
  t.LoadTemplate();
  ASSERT_NE(t.m_hMenuShared, nullptr);
  int checked = 0;
  expectTipsAreLabels(t.m_hMenuShared, &checked);
  EXPECT_GE(checked, 30);
}

// Separators go when first, last or doubled; submenus are items and stay.
TEST(SeparatorRemoval, OnlySeparatorsGo) {
  struct Row {
    const char *in, *out;
  };
  const Row rows[] = {
      {"", ""},
      {"-", ""},
      {"- -", ""},
      {"1", "1"},
      {"- 1 -", "1"},
      {"1 - - 2", "1 - 2"},
      {"- - 1 - - - 2 - -", "1 - 2"},
      {"[] 1", "[] 1"},
      {"[] - []", "[] - []"},
      {"- [] - - [] -", "[] - []"},
      {"1 [] [] 2", "1 [] [] 2"},
  };
  for (const Row &r : rows) {
    HMENU menu = ::CreatePopupMenu();
    std::istringstream in(r.in);
    std::string token;
    while (in >> token) {
      if (token == "-")
        ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      else if (token == "[]")
        ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(::CreatePopupMenu()), "sub");
      else
        ::AppendMenuA(menu, MF_STRING, UINT_PTR(std::stoi(token)), "item");
    }
    QyRemoveRedundantSeparators(menu);
    EXPECT_EQ(itemsOf(menu), r.out) << '"' << r.in << '"';
    ::DestroyMenu(menu);
  }
}

// Template 130 shows menu 129 (its alternate) and template 131 has no view.
TEST_F(SeriesShell, RegisteredTemplatesInOrder) {
  std::vector<UINT> ids;
  for (POSITION p = app->GetFirstDocTemplatePosition(); p;) {
    auto *t = dynamic_cast<CSeriesDocTemplate *>(app->GetNextDocTemplate(p));
    ASSERT_NE(t, nullptr);
    ids.push_back(t->GetResourceID());
    EXPECT_EQ(t->m_pDocClass, RUNTIME_CLASS(CQyWinDoc));
    EXPECT_EQ(t->m_pViewClass, t->GetResourceID() == 131 ? nullptr : RUNTIME_CLASS(TestSeriesView));
    EXPECT_EQ(t->m_nAltMenuId, t->GetResourceID() == 130 ? 129 : 0);
  }
  EXPECT_EQ(ids, (std::vector<UINT>{129, 130, 131}));
}

// Without classes set (the program's start-up), the templates make the
// application's own frame and view: a series window opens at all.
TEST(SeriesTemplates, TheProgramsOwnFrameAndViewByDefault) {
  QySetSeriesWindowClasses(nullptr, nullptr);
  CWinApp app;
  QyRegisterSeriesTemplates(&app);
  int count = 0;
  for (POSITION p = app.GetFirstDocTemplatePosition(); p; ++count) {
    CDocTemplate *t = app.GetNextDocTemplate(p);
    SCOPED_TRACE(t->GetResourceID());
    EXPECT_EQ(t->m_pFrameClass, RUNTIME_CLASS(CQyChildWnd));
    EXPECT_EQ(t->m_pViewClass, t->GetResourceID() == CSeriesDocTemplate::kEmptySeries
                                   ? nullptr
                                   : RUNTIME_CLASS(CQyWinView));
  }
  EXPECT_EQ(count, 3);
}

// Without a waiting frame nothing opens and nothing shows.
TEST_F(SeriesShell, NoWaitingFrameOpensNothingSilently) {
  EXPECT_EQ(series->GetChildFrame(), nullptr);
  EXPECT_EQ(CSeriesDocTemplate::OpenSeriesDocument(series), nullptr);
  EXPECT_TRUE(UserTakePrompts().empty());
}

// Without any series template the platform's prompt says the document did
// not open, for the document and for the empty window alike.
class WithoutTemplates : public SeriesShell {
 protected:
  bool withTemplates() const override { return false; }
};

TEST_F(WithoutTemplates, PromptsThatTheDocumentDidNotOpen) {
  CString text;
  text.LoadString(AFX_IDP_FAILED_TO_OPEN_DOC);
  ASSERT_FALSE(text.IsEmpty());
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(CSeriesDocTemplate::OpenSeriesDocument(series), nullptr);
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(frame->OpenEmptySeriesFrame(-1, -1), nullptr);
  std::vector<USER_PROMPT> prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 2u);
  for (const USER_PROMPT &p : prompts) {
    EXPECT_EQ(p.text, std::string(text));
    EXPECT_EQ(p.type & MB_TYPEMASK, UINT(MB_OK));
  }
}

}  // namespace
}  // namespace seriestest
