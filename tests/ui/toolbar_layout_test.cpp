// The toolbar layout file: boolean attributes, definitions and the order
// list as read, refused files (malformed, truncated, huge, entity bombs, not
// a file), the default file of the program, and docking by the order list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/MMfolders.h"
#include "toolbar_fixture.h"
#include "ui/QyUIcustomToolBar.h"
#include "ui/QyUIstartValues.h"
#include "ui/QyUItoolbarLayout.h"
#include "ui/QyUItoolbarNames.h"

using namespace harness;
using uitest::ScratchDir;
using uitest::ToolbarTest;

namespace {

// Copies the names head to tail, so a test can compare the whole sequence at once, order and
// duplicates included. An empty list gives an empty vector.
std::vector<std::string> namesOf(const CStringList &list) {
  std::vector<std::string> out;
  // GetNext hands back the element and moves pos on, which is why the loop header has no step of
  // its own.
  for (POSITION pos = list.GetHeadPosition(); pos;) out.emplace_back(list.GetNext(pos).GetString());
  return out;
}

// Holds the odd cases on purpose: "standard" defined twice, a toolbar inside an unknown element,
// toolbars and a button without their attribute, buttons outside any toolbar, and a toolbar with a
// button inside the order list.
const char kExample[] = R"(<?xml version="1.0"?>
<toolbars>
  <button id="ID_STRAY_BEFORE"/>
  <toolbar name="standard" customizable="off" state="0">
    <button id="ID_FILE_OPEN"/>
    <separator/>
    <button/>
    <button id="ID_FILE_OPEN"/>
    Some text that is ignored.
  </toolbar>
  <button id="ID_STRAY_AFTER"/>
  <group>
    <toolbar name="graphic" visible="no"><button id="ID_GRLINE"/></toolbar>
  </group>
  <toolbar visible="1"><button id="ID_NAMELESS"/></toolbar>
  <toolbar name="standard" visible="On"><button id="ID_MM_FIT"/></toolbar>
  <order>
    <toolbar name="DOCKBAR_TOP"/>
    <toolbar/>
    <toolbar name="standard"><button id="ID_IN_ORDER"/></toolbar>
    <toolbar name="graphic"/>
  </order>
</toolbars>
)";

}  // namespace

TEST(ToolbarLayoutFile, BooleanAttributes) {
  struct Case {
    const char *value;  // null: absent
    BOOL defaultValue;
    // In the rows with a value the default is the opposite of the wanted result, so falling back
    // to the default would fail. "yes" is therefore a plain false, and blanks around a value are
    // not trimmed.
    BOOL want;
  } cases[] = {{"0", TRUE, FALSE},    {"off", TRUE, FALSE},   {"yes", TRUE, FALSE},
               {"", TRUE, FALSE},     {"TRUE", FALSE, TRUE},  {"On", FALSE, TRUE},
               {"1", FALSE, TRUE},    {" 1", TRUE, FALSE},    {"true ", TRUE, FALSE},
               {nullptr, TRUE, TRUE}, {nullptr, FALSE, FALSE}};
  for (const Case &c : cases) {
    // Name and value pairs ended by a null. "other" comes first with the value "1", so taking the
    // first value instead of matching the name would show. For the absent case the null name ends
    // the list after that pair.
    const char *attrs[] = {"other", "1", c.value ? "visible" : nullptr, c.value, nullptr};
    EXPECT_EQ(IsTrueAttribute(attrs, "visible", c.defaultValue), c.want)
        << (c.value ? c.value : "(absent)");
  }
  // No attribute array at all counts as an absent attribute.
  EXPECT_TRUE(IsTrueAttribute(nullptr, "visible", TRUE));
}

TEST(ToolbarLayoutFile, DefinitionsAndOrderAsRead) {
  QyUIinitStartValues();
  ScratchDir dir;
  CToolbarLayout layout;
  ASSERT_EQ(layout.ReadFile(dir.write("toolbars.xml", kExample).c_str()), 1);
  // Four definitions leave two entries: the nameless one is dropped and the two "standard" ones
  // share an entry. Toolbars inside the order list add names there, not entries.
  EXPECT_EQ(layout.m_entries.GetCount(), 2);
  // The second "standard" replaces the first: buttons and flags.
  CToolbarLayoutEntry *standard = layout.Find("standard");
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(namesOf(standard->m_buttons), std::vector<std::string>{"ID_MM_FIT"});
  // The second definition has neither attribute, so both flags are back at 1 instead of keeping
  // the 0 of the first.
  EXPECT_EQ(standard->m_customizable, 1);
  EXPECT_EQ(standard->m_keepState, 1);
  EXPECT_EQ(standard->m_style, CToolbarLayoutEntry::kDefaultStyle | WS_VISIBLE);
  // Inside an unknown element; hidden.
  CToolbarLayoutEntry *graphic = layout.Find("graphic");
  ASSERT_NE(graphic, nullptr);
  EXPECT_EQ(graphic->m_style, CToolbarLayoutEntry::kDefaultStyle);
  EXPECT_EQ(namesOf(graphic->m_buttons), std::vector<std::string>{"ID_GRLINE"});
  EXPECT_EQ(layout.Find("Standard"), nullptr);  // names are case-sensitive
  EXPECT_EQ(layout.Find(nullptr), nullptr);
  // The nameless toolbar adds nothing to the order, and the button nested in "standard" does not
  // disturb it.
  EXPECT_EQ(namesOf(layout.m_order),
            (std::vector<std::string>{"DOCKBAR_TOP", "standard", "graphic"}));
  // The parsing state is back at rest once the root has closed, so the same object can read
  // another file.
  EXPECT_EQ(layout.m_current, nullptr);
  EXPECT_EQ(layout.m_inOrder, 0);

  // The first definition, alone: flags off, stray buttons, a separator, a twice-listed button.
  const std::string first = R"(<t><button id="x"/><toolbar name="s" customizable="off" state="0">
    <button id="ID_FILE_OPEN"/><separator/><button/><button id="ID_FILE_OPEN"/></toolbar>
    <button id="after"/></t>)";
  ASSERT_EQ(layout.ReadFile(dir.write("first.xml", first).c_str()), 1);
  CToolbarLayoutEntry *s = layout.Find("s");
  ASSERT_NE(s, nullptr);
  // The button without an id leaves no item, the separator is kept as a marker string, and the
  // repeated button stays twice in its place.
  EXPECT_EQ(namesOf(s->m_buttons),
            (std::vector<std::string>{"ID_FILE_OPEN", "<<SEPARATOR>>", "ID_FILE_OPEN"}));
  EXPECT_EQ(s->m_customizable, 0);
  EXPECT_EQ(s->m_keepState, 0);
  EXPECT_EQ(layout.Find("standard"), nullptr);  // a new read starts afresh
  EXPECT_TRUE(layout.m_order.IsEmpty());
  layout.Clear();
  EXPECT_EQ(layout.m_entries.GetCount(), 0);
}

TEST(ToolbarLayoutFile, RefusedFilesGiveZero) {
  ScratchDir dir;
  CToolbarLayout layout;
  // The text ends with a newline after the root's closing tag. Losing only that newline would
  // leave a whole document, so the cuts below stop short of size() - 1.
  const std::string good = kExample;
  struct Case {
    const char *what;
    // A std::string because the binary case starts with a zero byte, which its explicit length of
    // 5 preserves. The entity case would expand to just 80 characters (8 times 10), so its refusal
    // does not hang on the size limit.
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no root", "<?xml version=\"1.0\"?>"},
      {"unclosed", "<toolbars><toolbar name=\"a\">"},
      {"mismatched", "<toolbars></toolbar>"},
      {"two roots", "<a/><b/>"},
      {"bad attribute", "<toolbars><toolbar name=a/></toolbars>"},
      {"binary", std::string("\x00\x01\xff\xfe<", 5)},
      {"entity bomb",
       "<!DOCTYPE t [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
       "<t><toolbar name=\"&b;\"/></t>"},
      {"undefined entity", "<t>&nothing;</t>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(layout.ReadFile(dir.write("bad.xml", c.bytes).c_str()), 0) << c.what;
  // Every cut of a good file is refused, and the entries read so far stay.
  for (size_t n = 0; n < good.size() - 1; n += 7)
    EXPECT_EQ(layout.ReadFile(dir.write("cut.xml", good.substr(0, n)).c_str()), 0) << n;
  // Cut where both definitions are complete but the root is still open: the result is 0, yet
  // "standard" can be found.
  EXPECT_EQ(layout.ReadFile(dir.write("cut.xml", good.substr(0, good.find("<order>"))).c_str()), 0);
  EXPECT_NE(layout.Find("standard"), nullptr);
  // Huge: refused before its end, however well formed.
  std::string huge = "<t><toolbar name=\"h\">";
  // Each line adds 28 bytes, so the loop ends at most 28 over the limit and the closing tags add
  // 14 more. The file is well formed, which leaves its size as the reason for the refusal.
  while (huge.size() <= static_cast<size_t>(CXmlElementReader::kMostFileBytes))
    huge += "<button id=\"ID_FILE_OPEN\"/>\n";
  huge += "</toolbar></t>";
  EXPECT_EQ(layout.ReadFile(dir.write("huge.xml", huge).c_str()), 0);
  // Deeply nested unknown elements are fine.
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<g>";
  deep += "<toolbar name=\"deep\"/>";
  for (int i = 0; i < 2000; ++i) deep += "</g>";
  EXPECT_EQ(layout.ReadFile(dir.write("deep.xml", deep).c_str()), 1);
  EXPECT_NE(layout.Find("deep"), nullptr);
  // Not a file at all.
  EXPECT_EQ(layout.ReadFile(dir.file("missing.xml").c_str()), 0);
  EXPECT_EQ(layout.ReadFile(dir.path.c_str()), 0);
  EXPECT_EQ(layout.ReadFile(nullptr), 0);
  std::string fifo = dir.file("fifo.xml");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Nothing ever opens the fifo for writing, so a plain blocking open for reading would hang the
  // test here.
  EXPECT_EQ(layout.ReadFile(fifo.c_str()), 0);
}

TEST(ToolbarLayoutFile, LoadLooksInTheConfigThenTheEtcFolder) {
  ScratchDir dir;
  const char *saved = std::getenv("KORVENT_MM_ROOT_FOLDER");
  // Copied because the setenv below may invalidate the string getenv returned; afterwards the
  // pointer only tells whether the variable was set.
  std::string keep = saved ? saved : "";
  setenv("KORVENT_MM_ROOT_FOLDER", (dir.path + "/").c_str(), 1);
  CToolbarLayout layout;
  EXPECT_EQ(layout.Load(), 0);  // in neither
  dir.write("etc/toolbars.xml", "<t><toolbar name=\"etc\"/></t>");
  EXPECT_EQ(layout.Load(), 1);
  EXPECT_NE(layout.Find("etc"), nullptr);
  dir.write("config/toolbars.xml", "<t><toolbar name=\"config\"/>");
  // A broken file in the config folder is not passed over for the good one in etc.
  EXPECT_EQ(layout.Load(), 0);  // the config folder's, broken
  dir.write("config/toolbars.xml", "<t><toolbar name=\"config\"/></t>");
  EXPECT_EQ(layout.Load(), 1);
  EXPECT_NE(layout.Find("config"), nullptr);
  // The config file replaces the one in etc; the two are not merged.
  EXPECT_EQ(layout.Find("etc"), nullptr);
  if (saved)
    setenv("KORVENT_MM_ROOT_FOLDER", keep.c_str(), 1);
  else
    unsetenv("KORVENT_MM_ROOT_FOLDER");
}

TEST(ToolbarLayoutFile, TheDefaultFileNamesOnlyKnownButtons) {
  QyUIinitStartValues();
  CToolbarLayout layout;
  ASSERT_EQ(layout.ReadFile(QY_SOURCE_DIR "/res/toolbars.xml"), 1);
  // Together with the lookup of each table name below, the equal count means the file defines no
  // toolbar beyond those in the table.
  ASSERT_EQ(layout.m_entries.GetCount(), kQyUImainToolbarCount);
  for (const QYUI_MAIN_TOOLBAR &t : QyUImainToolbars) {
    CToolbarLayoutEntry *entry = layout.Find(t.name);
    ASSERT_NE(entry, nullptr) << t.name;
    EXPECT_TRUE(entry->m_style & WS_VISIBLE) << t.name;
    EXPECT_FALSE(entry->m_buttons.IsEmpty()) << t.name;
    for (const std::string &name : namesOf(entry->m_buttons))
      EXPECT_TRUE(name == QyUIseparatorMarker() || FindCodeByName(name.c_str(), t.names) != 0)
          << t.name << ": " << name;
  }
  // Every order name is a side or a toolbar of the file.
  for (const std::string &name : namesOf(layout.m_order))
    EXPECT_TRUE(name.rfind("DOCKBAR_", 0) == 0 || layout.Find(name.c_str())) << name;
  // The tables hold what the file may name: 43, 30, 22, 20, 5, 3 entries.
  const int sizes[kQyUImainToolbarCount] = {43, 30, 22, 20, 5, 3};
  for (int i = 0; i < kQyUImainToolbarCount; ++i) {
    // Each name table ends with an entry whose name is null, which is not counted.
    int n = 0;
    while (QyUImainToolbars[i].names[n].name) ++n;
    EXPECT_EQ(n, sizes[i]) << QyUImainToolbars[i].name;
  }
}

// --- docking by the order list --------------------------------------------------------

class OrderDocking : public ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    makeFrame();
    for (const char *name : {"standard", "graphic", "mosaic", "mouse"}) {
      // Not set to delete itself, so the object outlives its window and TearDown deletes it.
      auto *bar = new CToolBar;
      bars_.push_back(bar);
      ASSERT_TRUE(bar->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP));
      const UINT ids[] = {100, 101, 102};
      bar->SetButtons(ids, 3);
      bar->EnableDocking(CBRS_ALIGN_ANY);
      map_.SetAt(name, bar);
    }
    // Named but never made: skipped.
    map_.SetAt("advanced", &unmade_);
  }
  // The frame goes first, taking the bars' windows with it, before the bar objects are deleted.
  // The frame object deletes itself with its window, so the pointer is cleared for the base
  // TearDown.
  void TearDown() override {
    if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
    frame = nullptr;
    for (CToolBar *b : bars_) delete b;
    ToolbarTest::TearDown();
  }
  // Gives null for a name that is not in the map.
  CToolBar *bar(const char *name) {
    CObject *o = nullptr;
    map_.Lookup(name, o);
    return static_cast<CToolBar *>(o);
  }
  // The control ID of the dock bar tells the side; 0 stands for a bar that is not docked.
  static UINT dockOf(CControlBar *b) {
    return b->m_pDockBar ? static_cast<UINT>(b->m_pDockBar->GetDlgCtrlID()) : 0;
  }
  // Fills the order list directly, without a file, so these tests depend on DockToolbar alone.
  void dock(const std::vector<const char *> &order) {
    CToolbarLayout layout;
    for (const char *n : order) layout.m_order.AddTail(n);
    layout.DockToolbar(frame, map_);
  }
  std::vector<CToolBar *> bars_;
  CToolBar unmade_;
  CMapStringToOb map_;
};

TEST_F(OrderDocking, SideThenBesideThePreviousBar) {
  dock({"DOCKBAR_LEFT", "mouse", "mosaic", "advanced", "graphic"});
  EXPECT_EQ(dockOf(bar("mouse")), static_cast<UINT>(AFX_IDW_DOCKBAR_LEFT));
  EXPECT_EQ(dockOf(bar("mosaic")), static_cast<UINT>(AFX_IDW_DOCKBAR_LEFT));
  // "mosaic" joins the column of "mouse", after it.
  auto rows = bar("mouse")->m_pDockBar->Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<CControlBar *>{bar("mouse"), bar("mosaic")}));
  // "advanced" has no window; "graphic" after it is not docked by the list.
  EXPECT_EQ(dockOf(bar("graphic")), 0u);
  EXPECT_EQ(dockOf(bar("standard")), 0u);
}

TEST_F(OrderDocking, TheFirstNameIsNeverDockedAndSideNamesCompareExactly) {
  // A bar needs a side or another bar named just before it. "standard" has neither, and
  // "DOCKBAR_left" is neither a side nor a name in the map, so "mouse" stays undocked too.
  dock({"standard", "graphic", "DOCKBAR_left", "mouse", "DOCKBAR_BOTTOM", "mosaic"});
  EXPECT_EQ(dockOf(bar("standard")), 0u);
  // Beside "standard", on the side its style names (top).
  EXPECT_EQ(dockOf(bar("graphic")), static_cast<UINT>(AFX_IDW_DOCKBAR_TOP));
  EXPECT_EQ(dockOf(bar("mouse")), 0u);
  EXPECT_EQ(dockOf(bar("mosaic")), static_cast<UINT>(AFX_IDW_DOCKBAR_BOTTOM));
}

TEST_F(OrderDocking, BesideKeepsTheRowAtTheRectangle) {
  // Naming the same side again starts a new row there, so "mosaic" does not join the row of
  // "graphic".
  dock({"DOCKBAR_TOP", "standard", "graphic", "DOCKBAR_TOP", "mosaic", "mouse"});
  CDockBar *top = bar("standard")->m_pDockBar;
  ASSERT_NE(top, nullptr);
  auto rows = top->Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<CControlBar *>{bar("standard"), bar("graphic")}));
  EXPECT_EQ(rows[1], (std::vector<CControlBar *>{bar("mosaic"), bar("mouse")}));
  // The window rectangles are read only after the layout has placed the docked bars.
  frame->RecalcLayout();
  CRect a, b;
  bar("standard")->GetWindowRect(&a);
  bar("graphic")->GetWindowRect(&b);
  EXPECT_EQ(b.top, a.top);
  EXPECT_GE(b.left, a.right);
}
