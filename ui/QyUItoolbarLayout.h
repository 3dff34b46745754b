// The toolbar layout file "toolbars.xml": which toolbars the main frame has,
// their flags and buttons (by name), and the order in which they are docked.
//
//   <toolbars>
//     <toolbar name="standard" visible="true" customizable="1" state="on">
//       <button id="ID_FILE_OPEN"/> <separator/> ...
//     </toolbar>
//     <order> <toolbar name="DOCKBAR_TOP"/> <toolbar name="standard"/> ... </order>
//   </toolbars>
//
// Names compare exactly; unknown elements are skipped (their children read).
#pragma once

#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxwin.h"
#include "ui/QyUIxmlElementReader.h"

class CControlBar;

// One entry of a toolbar's name table: the name a "button" element gives
// and its command. A table ends with a null name.
struct QYUI_TOOLBAR_NAME {
  const char *name;
  UINT id;
};

// One toolbar definition of the file.
class CToolbarLayoutEntry : public CObject {
 public:
  // WS_CHILD with the bar-style bits 0x21; "visible" adds WS_VISIBLE.
  static constexpr DWORD kDefaultStyle = 0x40000021u;

  int m_customizable = 1;
  int m_keepState = 1;  // the layout is restored at creation and saved on change
  DWORD m_style = kDefaultStyle;
  CStringList m_buttons{10};  // names in file order; the separator marker for a separator
};

class CToolbarLayout : public CXmlElementReader {
 public:
  CToolbarLayout();
  ~CToolbarLayout() override;

  // Reads "toolbars.xml" from the config folder, else the etc folder. 1 when
  // found and read whole; 0 otherwise (reported on standard error).
  int Load();
  // 1 when the whole file parsed without error, else 0. Entries read before
  // an error stay until Clear.
  int ReadFile(const char *path);
  // Deletes every entry (the order list stays).
  void Clear();
  CToolbarLayoutEntry *Find(const char *name) const;
  // Docks the bars of the map (name to CControlBar) as the order list says;
  // a bar without a window is skipped.
  void DockToolbar(CFrameWnd *frame, const CMapStringToOb &bars) const;

  void OnStartElement(const char *name, const char **attributes) override;
  void OnEndElement(const char *name) override;

  CMapStringToOb m_entries{10};  // owns its CToolbarLayoutEntry objects
  CToolbarLayoutEntry *m_current = nullptr;
  CStringList m_order{10};
  int m_inOrder = 0;

 private:
  int read(const char *path, const char **reason, unsigned long *line);
};

// Docks bar on the side of previous, one pixel right of previous's window
// rectangle, after the frame's layout has been brought up to date.
void DockBarBeside(CControlBar *previous, CFrameWnd *frame, CControlBar *bar);

// The separator marker ("<<SEPARATOR>>") that stands for a separator among
// button names.
const char *QyUIseparatorMarker(void);
