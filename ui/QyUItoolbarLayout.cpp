/*
 * Reads the toolbar layout file into named entries and a docking order, then docks the frame's
 * bars by that order. The XML reader calls OnStartElement and OnEndElement, which use m_current
 * and m_inOrder to tell where they are: a "toolbar" inside "order" adds a name to the list, and
 * elsewhere it defines an entry that collects the buttons after it. DockToolbar uses only the
 * order list, so the file must be read first.
 */
#include "ui/QyUItoolbarLayout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/MMfolders.h"
#include "platform/mfc/afxext.h"
#include "ui/QyUIstartValues.h"

namespace {

constexpr char kFileName[] = "toolbars.xml";
constexpr char kMarker[] = "<<SEPARATOR>>";

struct SideName {
  const char *name;
  UINT dockBar;
};
constexpr SideName kSides[] = {{"DOCKBAR_TOP", AFX_IDW_DOCKBAR_TOP},
                               {"DOCKBAR_BOTTOM", AFX_IDW_DOCKBAR_BOTTOM},
                               {"DOCKBAR_LEFT", AFX_IDW_DOCKBAR_LEFT},
                               {"DOCKBAR_RIGHT", AFX_IDW_DOCKBAR_RIGHT}};

// Gives 0 for a name that is not a side, which DockToolbar takes as nowhere to dock.
UINT sideOf(const CString &name) {
  for (const SideName &s : kSides)
    if (name == s.name) return s.dockBar;
  return 0;
}

// The bar of that name when it has a window.
CControlBar *barOf(const CMapStringToOb &bars, const CString &name) {
  CObject *found = nullptr;
  if (!bars.Lookup(name, found)) return nullptr;
  auto *bar = dynamic_cast<CControlBar *>(found);
  return bar && ::IsWindow(bar->m_hWnd) ? bar : nullptr;
}

}  // namespace

const char *QyUIseparatorMarker(void) {
  // The literal covers calls made before start-up has recorded the marker. Otherwise the pointer
  // refers to the global string's own text and lasts only until that string changes.
  return ToolbarSeparatorMarker.IsEmpty() ? kMarker : ToolbarSeparatorMarker.GetString();
}

CToolbarLayout::CToolbarLayout() = default;

CToolbarLayout::~CToolbarLayout() {
  FreeXmlParser();
  Clear();
}

void CToolbarLayout::Clear() {
  POSITION pos = m_entries.GetStartPosition();
  while (pos) {
    CString key;
    CObject *entry = nullptr;
    // Moves pos on before the entry is deleted; the map still holds dead pointers until RemoveAll.
    m_entries.GetNextAssoc(pos, key, entry);
    delete entry;
  }
  m_entries.RemoveAll();
  // It pointed into the entries just deleted.
  m_current = nullptr;
}

int CToolbarLayout::Load() {
  Clear();
  char *path = MMfindConfigFile(kFileName);
  if (!path) {
    std::fprintf(stderr, "CToolbarLayout::Load: %s: not found in the config or etc folder\n",
                 kFileName);
    return 0;
  }
  const char *reason = "";
  unsigned long line = 0;
  int ok = read(path, &reason, &line);
  if (!ok) std::fprintf(stderr, "CToolbarLayout::Load: %s: %s (line %lu)\n", path, reason, line);
  // The path is owned here and is still needed by the message above.
  std::free(path);
  return ok;
}

int CToolbarLayout::ReadFile(const char *path) {
  const char *reason = "";
  unsigned long line = 0;
  return read(path, &reason, &line);
}

int CToolbarLayout::read(const char *path, const char **reason, unsigned long *line) {
  Clear();
  // A second read starts a new order list, as it starts new entries.
  m_order.RemoveAll();
  m_inOrder = 0;
  BOOL ok = ReadXmlFile(path, reason, line);
  // A parse that stops inside an element never gets its end call, so both markers are reset here
  // too.
  m_current = nullptr;
  m_inOrder = 0;
  return ok ? 1 : 0;
}

CToolbarLayoutEntry *CToolbarLayout::Find(const char *name) const {
  CObject *found = nullptr;
  if (!name || !m_entries.Lookup(name, found)) return nullptr;
  return static_cast<CToolbarLayoutEntry *>(found);
}

void CToolbarLayout::OnStartElement(const char *name, const char **attributes) {
  try {
    if (std::strcmp(name, "order") == 0) {
      m_inOrder = 1;
    } else if (std::strcmp(name, "toolbar") == 0) {
      const char *barName = XmlAttribute(attributes, "name");
      // Without a name no entry is opened, so at top level the buttons that follow find m_current
      // null and are dropped.
      if (!barName) return;
      if (m_inOrder) {
        m_order.AddTail(barName);
        return;
      }
      auto *entry = new CToolbarLayoutEntry;
      if (IsTrueAttribute(attributes, "visible", TRUE)) entry->m_style |= WS_VISIBLE;
      entry->m_customizable = IsTrueAttribute(attributes, "customizable", TRUE);
      entry->m_keepState = IsTrueAttribute(attributes, "state", TRUE);
      // A later definition of the same name replaces the earlier one.
      CObject *old = nullptr;
      if (m_entries.Lookup(barName, old)) delete old;
      m_entries.SetAt(barName, entry);
      m_current = entry;
    } else if (std::strcmp(name, "button") == 0) {
      const char *id = XmlAttribute(attributes, "id");
      if (m_current && id) m_current->m_buttons.AddTail(id);
    } else if (std::strcmp(name, "separator") == 0) {
      if (m_current) m_current->m_buttons.AddTail(QyUIseparatorMarker());
    }
  } catch (const std::bad_alloc &) {
    // The exception must not pass through the C parser that called this handler. Stopping the
    // parser makes the read fail instead.
    StopXmlParser();
  }
}

void CToolbarLayout::OnEndElement(const char *name) {
  if (std::strcmp(name, "toolbar") == 0)
    m_current = nullptr;
  else if (std::strcmp(name, "order") == 0)
    m_inOrder = 0;
}

// Each name is placed relative to the one before it. For DOCKBAR_TOP, standard, graphic, the
// standard bar docks at the top and graphic goes beside standard. The first name is only a
// reference point. A bar is left where it is when the name before it is neither a side nor a bar
// with a window.
void CToolbarLayout::DockToolbar(CFrameWnd *frame, const CMapStringToOb &bars) const {
  if (!frame) return;
  POSITION pos = m_order.GetHeadPosition();
  if (!pos) return;
  CString previous = m_order.GetNext(pos);
  while (pos) {
    CString name = m_order.GetNext(pos);
    CControlBar *before = barOf(bars, previous);
    CControlBar *bar = barOf(bars, name);
    if (bar && before) {
      DockBarBeside(before, frame, bar);
    } else if (bar) {
      if (UINT side = sideOf(previous)) frame->DockControlBar(bar, side, nullptr);
    }
    previous = name;
  }
}

void DockBarBeside(CControlBar *previous, CFrameWnd *frame, CControlBar *bar) {
  // Bars docked just before may not have their final rectangles until the layout is recalculated,
  // and the next line relies on them.
  frame->RecalcLayout(TRUE);
  CRect r;
  previous->GetWindowRect(&r);
  r.OffsetRect(1, 0);
  DWORD style = previous->GetBarStyle();
  UINT dockBar = 0;
  if (style & CBRS_ALIGN_TOP)
    dockBar = AFX_IDW_DOCKBAR_TOP;
  else if (style & CBRS_ALIGN_BOTTOM)
    dockBar = AFX_IDW_DOCKBAR_BOTTOM;
  else if (style & CBRS_ALIGN_LEFT)
    dockBar = AFX_IDW_DOCKBAR_LEFT;
  else if (style & CBRS_ALIGN_RIGHT)
    dockBar = AFX_IDW_DOCKBAR_RIGHT;
  // With no alignment bit set, dockBar is 0, which lets the frame choose among its enabled sides.
  frame->DockControlBar(bar, dockBar, &r);
}
