// The viewer's context menu over a view and the MDI client's background
// menu: what they hold, in which order and on which conditions, and what a
// choice does.
#include "viewer/views/MMcontextMenu.h"

#include <new>
#include <vector>

#include "Sl/SLentry.h"
#include "Sl/SLnode.h"
#include "dicom/DCODpresentationState.h"
#include "platform/win/user/winuser.h"
#include "ui/MMpalette.h"
#include "ui/MultiMon.h"
#include "viewer/interact/MMcontextMenuIds.h"
#include "viewer/model/MMmessages.h"
#include "viewer/views/MMpopupMenu.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/render/MMlutCatalog.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/model/MMwlPresets.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextPredefDialog.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMpatientNode.h"
#include "viewer/views/MMviewIds.h"
#include "viewer/views/MMviewMosaic.h"

namespace {

// Icons of bitmap 6414.
enum : int {
  kIconCopy = 4,
  kIconPseudoColor = 5,
  kIconMoveStudy = 6,
  kIconClosePatient = 8,
  kIconCloseOthers = 0,
  kIconMoveWindow = 19,
};

// Display session item looked up by addPresentationStates; any non-zero value there leaves the
// presentation state submenu out of the menu.
const char kIgnorePState[] = "IgnorePState";
// Bit of the tile's display settings that shows the colour bar.
constexpr uint8_t kColorBarFlag = 0x01;

// --- study-list calls ------------------------------------------------------------------------

const MMstudyListCalls kEntryFunctions = {SLmanagerOpenNode, SLmanagerLoadNode,
                                          SLconnectionSetBatchMode};
// Not null: MMsetStudyListCalls puts the default table back when it is given null, so callers use
// it without a test.
const MMstudyListCalls *g_calls = &kEntryFunctions;

// --- frames whose close waits for the menu ----------------------------------------------------

int g_menusOpen = 0;
// Window handles rather than frame pointers, since a frame may be destroyed before the last menu
// returns; the destructor below checks each with IsWindow. MMdeferFrameClose enters a handle once
// only.
std::vector<HWND> g_deferredCloses;

// Counts an open menu; when the last one returns, the closes put off
// meanwhile are posted again.
class OpenMenuScope {
 public:
  OpenMenuScope() { ++g_menusOpen; }
  ~OpenMenuScope() {
    // Menus can nest: with two open, the inner scope takes the count from 2 to 1 and leaves the
    // list alone; the outer one reaches 0 and posts the closes.
    if (--g_menusOpen > 0) return;
    std::vector<HWND> closes;
    // Emptying the shared list before posting leaves it ready for the next menu. The closes are
    // posted, not sent, so they are handled after the code that showed the menu has unwound.
    closes.swap(g_deferredCloses);
    for (HWND h : closes)
      if (::IsWindow(h)) ::PostMessageA(h, WM_CLOSE, 0, 0);
  }
};

// --- items ------------------------------------------------------------------------------------

CString loadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A resource text with one "%s" filled, bounded.
CString formatText(UINT id, const char *argument) {
  // Holds 255 characters and the terminator; a longer result is cut off, not overrun. The resource
  // text may contain no conversion other than the one %s. Passing "" as the argument simply drops
  // the placeholder.
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, static_cast<const char *>(loadText(id)), argument);
  return CString(buffer);
}

CString numberText(int32_t n) {
  CString text;
  text.Format("%d", n);
  return text;
}

CMMmenuItem *command(UINT id, UINT textId, int icon = -1) {
  auto *item = new CMMmenuItem;
  item->SetCommand(id, textId);
  item->m_iconIndex = icon;
  return item;
}

CMMmenuItem *separator() { return new CMMmenuItem(CMMmenuItem::Separator); }

// Adds a popup of sub (owned) unless it is empty.
bool addPopup(CQyUIMenuItemList &list, const CString &text, CQyUIMenuItemList *sub, int icon = -1) {
  // Trimming comes first so that a list holding nothing but separators counts as empty and gives
  // no popup.
  sub->TrimSeparators();
  if (sub->m_items.IsEmpty()) {
    // The list is taken over on both paths, deleted here or handed to the popup item below, so
    // callers must not touch sub after the call.
    delete sub;
    return false;
  }
  auto *item = new CMMmenuItem;
  item->SetPopup(text, sub);
  item->m_iconIndex = icon;
  list.Add(item);
  return true;
}

void check(CQyUIMenuItem *item, bool on) {
  // Sets the mark but does not clear one, so it is meant for freshly made items.
  if (on) item->m_menuFlags |= MF_CHECKED;
}

CMMview *viewOf(CWnd *wnd) { return dynamic_cast<CMMview *>(wnd); }

// Null in gives null out, which lets callers climb from series to study to patient without testing
// each step.
SLnode *parentNode(SLnode *n) { return n ? static_cast<SLnode *>(n->GetParent()) : nullptr; }

// The series node the application's view shows, null.
SLnode *seriesOf(CWnd *owner) {
  CMMappViewLink *link = MMgetAppViewLink(owner);
  return link ? link->GetSeriesNode() : nullptr;
}

void addLocalizer(CQyUIMenuItemList &list, CIrc *tile) {
  CMMlocalizerState *state = tile->GetLocalizerState();
  // Without a localizer state or settings the four options are still listed, all unchecked.
  CMMlocalizerSettings *settings = state ? state->GetSettings() : nullptr;
  struct Option {
    UINT id, text;
    // A pointer to the settings member behind the option, so that one loop can read the check mark
    // of every row in the table.
    int32_t CMMlocalizerSettings::*flag;
  };
  static const Option kOptions[] = {
      {ID_MM_LOCALIZER_OPTION1, IDS_MM_LOCALIZER_OPTION1, &CMMlocalizerSettings::m_visible},
      {ID_MM_LOCALIZER_OPTION2, IDS_MM_LOCALIZER_OPTION2, &CMMlocalizerSettings::m_showBounds},
      {ID_MM_LOCALIZER_OPTION3, IDS_MM_LOCALIZER_OPTION3, &CMMlocalizerSettings::m_showFrameNumber},
      {ID_MM_LOCALIZER_OPTION4, IDS_MM_LOCALIZER_OPTION4, &CMMlocalizerSettings::m_showOrientation},
  };
  auto *sub = new CQyUIMenuItemList;
  for (const Option &o : kOptions) {
    CMMmenuItem *item = command(o.id, o.text);
    check(item, settings && settings->*o.flag);
    sub->Add(item);
  }
  addPopup(list, loadText(IDS_MM_LOCALIZER_MENU), sub);
}

void addTextInfo(CQyUIMenuItemList &list, CIrc *tile) {
  CMMtextInfoConfigPair *current = tile->GetTextInfoConfig();
  auto *sub = new CQyUIMenuItemList;
  // Carries a null configuration. Choosing it makes RunChoice pass null to SetTextInfoConfig, and
  // it is checked when the tile has no configuration.
  auto *none = new CMMmenuItem(loadText(IDS_MM_NO_PRESENTATION_STATE), nullptr);
  check(none, !current);
  sub->Add(none);
  sub->Add(separator());
  if (CMMtextInfoConfigPairList *pairs = MMgetTextInfoConfigs())
    for (int i = 0; i < pairs->GetCount(); ++i) {
      CMMtextInfoConfigPair *pair = pairs->GetAt(i);
      auto *item = new CMMmenuItem(pair->GetName().c_str(), pair);
      // Compared by address: the tile's configuration is marked only if it is the very object in
      // the shared list, not one with an equal name.
      check(item, pair == current);
      sub->Add(item);
    }
  // The command for the predefined texts is added only while the tile uses a configuration flagged
  // as predefined.
  if (current && current->m_predefined) {
    sub->Add(separator());
    auto *item = new CMMmenuItem;
    item->SetCommandText(ID_MM_TEXT_INFO_PREDEF, loadText(IDS_MM_TEXT_INFO_PREDEF));
    sub->Add(item);
  }
  addPopup(list, loadText(IDS_MM_TEXT_INFO_MENU), sub);
}

void addPresentationStates(CQyUIMenuItemList &list, CMMappViewLink *link, CIrc *tile,
                           DCODpresentationState *current) {
  // The submenu needs an application view that does not ignore presentation states, a tile with a
  // frame, and at least one state for that tile; otherwise nothing is added.
  if (!link || link->GetDisplaySessionItem(kIgnorePState) != 0) return;
  if (!tile || !tile->GetFrame()) return;
  DCODpresentationStateList *states = link->GetPresentationStates(tile);
  if (!states || states->IsEmpty()) return;
  auto *sub = new CQyUIMenuItemList;
  bool checked = false;
  for (size_t i = states->Begin(); i < states->End(); ++i) {
    auto *state = dynamic_cast<DCODpresentationState *>(states->GetAt(i));
    if (!state) continue;
    auto *item = new CMMmenuItem(state);
    // Only the first entry equal to the current state is checked, so a state listed twice does not
    // show two marks.
    if (!checked && state == current) {
      check(item, true);
      checked = true;
    }
    sub->Add(item);
  }
  sub->Add(separator());
  // The entry for no presentation state holds a null pointer, which RunChoice sends on to the
  // view. It is checked when no listed state matched, which covers both no current state and a
  // current one absent from the list.
  auto *none = new CMMmenuItem(static_cast<DCODpresentationState *>(nullptr));
  check(none, !checked);
  sub->Add(none);
  addPopup(list, loadText(IDS_MM_PRESENTATION_STATES), sub);
}

// Whether preset matches the current state (full: the state is full range).
bool presetMatches(CMMwindowLevel *preset, CMMwindowLevel *current, float min, float max,
                   bool full) {
  // A VOI LUT is identified by its type and name alone; the window bounds are not looked at in
  // this case.
  if (current->GetType() == CMMwindowLevel::TypeVoiLut)
    return preset->GetType() == CMMwindowLevel::TypeVoiLut &&
           preset->GetName() == current->GetName();
  // Exact comparison of both bounds, whatever the preset's type: a current window of 0 to 400
  // matches a preset of 0 to 400 but not one of 0 to 401.
  if (preset->GetWindowMin() == min && preset->GetWindowMax() == max) return true;
  return full && preset->GetType() == CMMwindowLevel::TypeFullRange;
}

void addPresets(CQyUIMenuItemList &list, CIrc *tile, CMMwindowLevel *current) {
  CMMframe *frame = tile ? tile->GetFrame() : nullptr;
  if (!frame || !current) return;
  CString modality;
  // Without an image the modality stays empty and the preset list is built for that.
  if (CMMimage *image = tile->GetImage()) image->GetModality(modality);
  auto *presets = new (std::nothrow) CMMwlPresetList(std::string(modality));
  if (!presets) return;
  presets->Build();
  // The last entry that Build made is dropped before the defaults are added, so the order of these
  // calls decides which preset goes. RemoveLast hands over a reference, which is released here.
  if (CMMwindowLevel *last = presets->RemoveLast()) last->Release();
  presets->AddDefaultPresetsUnlessAll();
  presets->AddPredefined100();

  const float min = current->GetWindowMin(), max = current->GetWindowMax();
  // Must precede the type test below and the matching: presetMatches also reads the type of the
  // current window level, so both see the updated one.
  current->UpdateType();
  const bool full = current->GetType() == CMMwindowLevel::TypeFullRange;
  auto *sub = new CQyUIMenuItemList;
  // Shared by both passes of addAll, so one preset at most is checked across the built list and
  // the frame's own presets; the built list, added first, wins when both match.
  bool checked = false;
  auto addAll = [&](CMMwlPresetList *from) {
    if (!from) return;
    for (int i = 0; i < from->GetCount(); ++i) {
      CMMwindowLevel *preset = from->GetAt(i);
      if (!preset) continue;
      auto *item = new CMMmenuItem(preset);
      if (!checked && presetMatches(preset, current, min, max, full)) {
        check(item, true);
        checked = true;
      }
      sub->Add(item);
    }
  };
  addAll(presets);
  sub->Add(separator());
  addAll(frame->GetWindowPresets());
  // The items outlive this reference to the list, so they must not rely on the list to keep their
  // presets alive.
  presets->Release();
  sub->TrimSeparators();
  int count = 0;
  for (POSITION p = sub->m_items.GetHeadPosition(); p;)
    count += !static_cast<CQyUIMenuItem *>(sub->m_items.GetNext(p))->IsSeparator();
  // A lone preset offers no choice, so the submenu is dropped. Separators are not counted: one
  // built preset and no frame presets gives a count of 1 and no submenu.
  if (count < 2) {
    delete sub;
    return;
  }
  addPopup(list, loadText(IDS_MM_PRESETS_MENU), sub);
}

void addPseudoColours(CQyUIMenuItemList &list, CMMview *view) {
  if (MMlutCatalog.GetCount() <= 0 || MMdisplayPaletteLayout.colorCount <= 0) return;
  int32_t colours = 0, current = 0;
  auto *sub = new CQyUIMenuItemList;
  auto *grey = command(ID_MM_GREYSCALE, IDS_MM_GREYSCALE);
  grey->m_kind = CQyUIMenuItem::KindCheckCommand;
  sub->Add(grey);
  sub->Add(separator());
  for (int i = 0; i < MMlutCatalog.GetCount(); ++i) {
    // The item keeps the catalogue index i, from which RunChoice later derives the value it sends
    // to the view.
    auto *item = new CMMmenuItem(MMlutCatalog.GetName(i).c_str(), i);
    check(item, view && view->QueryFrameMenuState(i, &colours, &current) != 0);
    sub->Add(item);
  }
  addPopup(list, loadText(IDS_MM_PSEUDOCOLOR_MENU), sub, kIconPseudoColor);
}

void addScreens(CQyUIMenuItemList &list, CWnd *owner, int screen, int count, bool tileLayout) {
  SLnode *series = seriesOf(owner);
  // Moving between screens needs a second screen, an active tile layout and a series to move; if
  // one is missing nothing is added.
  if (count <= 1 || !tileLayout || !series) return;
  CPtrList open;
  if (auto *study = dynamic_cast<CMMstudyNode *>(parentNode(series)))
    study->CollectOpenSeries(open);
  const bool several = open.GetCount() > 1;
  auto *sub = new CQyUIMenuItemList;
  CString title;
  if (count >= 3) {
    // Makes one entry per screen for the given action. Screens are numbered from 0 inside and from
    // 1 in the text, so screen 0 reads "1"; the entry for the present screen is checked.
    auto screensOf = [&](int action) {
      auto *inner = new CQyUIMenuItemList;
      for (int s = 0; s < count; ++s) {
        auto *item = new CMMmenuItem(numberText(s + 1), s, action);
        check(item, s == screen);
        inner->Add(item);
      }
      return inner;
    };
    addPopup(*sub, formatText(IDS_MM_MOVE_WINDOW, ""), screensOf(CMMmenuItem::ActionMoveWindow),
             kIconMoveWindow);
    if (several)
      addPopup(*sub, formatText(IDS_MM_MOVE_STUDY, ""), screensOf(CMMmenuItem::ActionMoveStudy),
               kIconMoveStudy);
    title = formatText(IDS_MM_SCREENS_MENU, "");
  } else {
    // With two screens there is only one destination, so the entries act directly instead of
    // opening a list of screens. From screen 0 the target is 1 and the title shows "2"; from
    // screen 1 the target is 0 and the title shows "1".
    const int other = screen == 0 ? 1 : 0;
    auto *move =
        new CMMmenuItem(formatText(IDS_MM_MOVE_WINDOW, ""), other, CMMmenuItem::ActionMoveWindow);
    move->m_iconIndex = kIconMoveWindow;
    sub->Add(move);
    auto *study =
        new CMMmenuItem(formatText(IDS_MM_MOVE_STUDY, ""), other, CMMmenuItem::ActionMoveStudy);
    study->m_iconIndex = kIconMoveStudy;
    sub->Add(study);
    title = formatText(IDS_MM_SCREENS_MENU, numberText(other + 1));
  }
  addPopup(list, title, sub);
}

void addClose(CQyUIMenuItemList &list, CWnd *owner) {
  auto *sub = new CQyUIMenuItemList;
  sub->Add(command(ID_MM_CLOSE_WINDOW, IDS_MM_CLOSE_WINDOW, kIconMoveWindow));
  SLnode *series = seriesOf(owner);
  auto *study = dynamic_cast<CMMstudyNode *>(parentNode(series));
  auto *patient = dynamic_cast<CMMpatientNode *>(parentNode(study));
  if (study && patient) {
    // Filled in up to three steps, each one reached only if the list is still empty: series of
    // other patients, then of this patient's other studies, then of this study itself.
    CPtrList others;
    patient->CollectOtherPatients(others);
    const bool otherPatients = !others.IsEmpty();
    bool otherStudies = false;
    if (!otherPatients) {
      // Stops at the first other study with an open series, because only the fact that one exists
      // matters here.
      for (SLnode *n = patient->FindFirstChildOfType(DB_Study); n && others.IsEmpty();
           n = n->FindNextSiblingOfType(DB_Study))
        if (auto *s = dynamic_cast<CMMstudyNode *>(n); s && s != study)
          s->CollectOpenSeries(others);
      otherStudies = !others.IsEmpty();
    }
    if (others.IsEmpty()) study->CollectOpenSeries(others);
    // If only this study is open the count decides: one open series leaves just the close window
    // entry, two or more bring the wider choices. Another patient or study brings them even with a
    // single series in the list.
    if (others.GetCount() >= 2 || otherPatients || otherStudies) {
      struct Close {
        int action;
        UINT text;
        int icon;
        bool offered;
      };
      const Close kCloses[] = {
          {CMMmenuItem::ActionCloseStudy, IDS_MM_CLOSE_STUDY, kIconMoveStudy, true},
          {CMMmenuItem::ActionClosePatient, IDS_MM_CLOSE_PATIENT, kIconClosePatient, otherPatients},
          {CMMmenuItem::ActionCloseOthers, IDS_MM_CLOSE_OTHERS, kIconCloseOthers, true},
          {CMMmenuItem::ActionCloseOtherStudies, IDS_MM_CLOSE_OTHER_STUDIES, kIconMoveStudy,
           otherStudies || otherPatients},
          {CMMmenuItem::ActionCloseOtherPatients, IDS_MM_CLOSE_OTHER_PATIENTS, kIconClosePatient,
           otherPatients},
      };
      for (const Close &c : kCloses) {
        // Closing the study and closing the others are offered in each case that gets here; the
        // remaining entries depend on what else is open.
        if (!c.offered) continue;
        auto *item = new CMMmenuItem(loadText(c.text), 0, c.action);
        item->m_iconIndex = c.icon;
        sub->Add(item);
      }
    }
  }
  addPopup(list, loadText(IDS_MM_CLOSE_MENU), sub);
}

// --- posted choices ----------------------------------------------------------------------------

struct PostedChoice {
  // Selects the case in MMrunMenuChoice; a value unknown there does nothing except free the
  // record.
  int32_t action;
  SLnode *node;  // referenced
};

void openSeriesOf(SLnode *study) {
  MMshell *shell = MMgetShell();
  CSLmanager *list = shell ? shell->GetStudyListManager() : nullptr;
  // Opens the direct series children of the study one by one through the call table, so a replaced
  // table receives these calls as well. Without a shell the manager argument is null.
  for (SLnode *n = study->FindFirstChildOfType(DB_Series); n;
       n = n->FindNextSiblingOfType(DB_Series))
    g_calls->openNode(list, n);
}

}  // namespace

// --- links -------------------------------------------------------------------------------------

CMMappViewLink *MMgetAppViewLink(CWnd *view) { return dynamic_cast<CMMappViewLink *>(view); }

void MMsetStudyListCalls(const MMstudyListCalls *calls) {
  // The table is kept by address, not copied, so it must live for as long as it is set. Null
  // restores the default functions.
  g_calls = calls ? calls : &kEntryFunctions;
}

const MMstudyListCalls &MMgetStudyListCalls() { return *g_calls; }

bool MMdeferFrameClose(CWnd *frame) {
  // False tells the caller to go on and close the frame; true means the close has been noted and
  // WM_CLOSE will come again after the last menu returns.
  if (g_menusOpen <= 0 || !frame || !frame->GetSafeHwnd()) return false;
  for (HWND h : g_deferredCloses)
    if (h == frame->m_hWnd) return true;
  g_deferredCloses.push_back(frame->m_hWnd);
  return true;
}

CMMmdiClient *MMfindMdiClient(CWnd *window) {
  // Starts at the window itself and climbs through its parents. FromHandlePermanent finds only
  // windows that already have a permanent object, so the search creates no temporary wrappers.
  for (HWND h = window ? window->GetSafeHwnd() : nullptr; h; h = ::GetParent(h))
    if (auto *client = dynamic_cast<CMMmdiClient *>(CWnd::FromHandlePermanent(h))) return client;
  return nullptr;
}

bool MMpostMenuChoice(CWnd *anchor, int32_t action, SLnode *node) {
  CMMmdiClient *client = MMfindMdiClient(anchor);
  if (!client || !node) return false;
  auto *record = new (std::nothrow) PostedChoice{action, node};
  if (!record) return false;
  // The reference keeps the node alive while the message waits in the queue. Once posted, the
  // record and the reference belong to MMrunMenuChoice; if posting fails, both are undone here and
  // the result is false.
  node->AddReference();
  if (!client->PostMessage(kMMmsgRunMenuChoice, 0, reinterpret_cast<LPARAM>(record))) {
    node->Release();
    delete record;
    return false;
  }
  return true;
}

void MMrunMenuChoice(LPARAM lParam) {
  auto *record = reinterpret_cast<PostedChoice *>(lParam);
  if (!record) return;
  SLnode *node = record->node;
  auto *series = dynamic_cast<CMMseriesNode *>(node);
  // The close actions expect a series node and find the study as its parent. For a posted study
  // node both pointers are null, which the open study case does not mind since it uses the node
  // directly.
  auto *study = dynamic_cast<CMMstudyNode *>(series ? parentNode(series) : nullptr);
  MMshell *shell = MMgetShell();
  switch (record->action) {
    case kMMpostOpenNode:
      g_calls->openNode(shell ? shell->GetStudyListManager() : nullptr, node);
      break;
    case kMMpostOpenStudy:
      openSeriesOf(node);
      break;
    case kMMpostCloseStudy:
      if (study) study->CloseAllSeries();
      break;
    case kMMpostClosePatient:
      if (auto *patient = dynamic_cast<CMMpatientNode *>(parentNode(study)))
        patient->ClosePatient(0);
      break;
    case kMMpostCloseOthers:
      if (series) series->CloseOthers();
      break;
    case kMMpostCloseOtherStudies:
      if (study) study->CloseOtherStudies();
      break;
    case kMMpostCloseOtherPatients:
      if (MMpatientLink *patient = MMgetPatientLink(parentNode(study)))
        patient->CloseOtherPatients(0);
      break;
    default:
      break;
  }
  // Released only after the action, because closing windows may drop other references to the node
  // while it is still in use. This balances the reference taken in MMpostMenuChoice.
  node->Release();
  delete record;
}

// --- the view's menu ---------------------------------------------------------------------------

void CMMcontextMenu::releaseTileState() {
  if (m_windowLevel) m_windowLevel->Release();
  if (m_state) RefObjectRelease(m_state);
  // Nulling both pointers makes a repeated call harmless; Build relies on this when it calls here
  // before taking new references.
  m_windowLevel = nullptr;
  m_state = nullptr;
}

BOOL CMMcontextMenu::Build() {
  CWnd *owner = GetOwner();
  CMMview *view = viewOf(owner);
  CMMappViewLink *link = MMgetAppViewLink(owner);
  CIrc *tile = view ? view->GetCurrentTile() : nullptr;
  releaseTileState();
  if (tile) {
    // References are held because RunChoice applies a preset to this window level after the menu
    // has been shown, when the tile may have let go of it.
    if ((m_windowLevel = tile->GetWindowLevel())) m_windowLevel->AddRef();
    if ((m_state = tile->GetPresentationState())) RefObjectAddRef(m_state);
  }
  CQyUIMenuItemList &list = m_items;
  if (tile && tile->GetDisplaySettings() && tile->GetDisplaySettings()->GetLocalizerSource())
    addLocalizer(list, tile);
  // Text information is offered for mosaic views only, the one kind RunChoice can apply it to.
  if (tile && dynamic_cast<CMMviewMosaic *>(owner)) addTextInfo(list, tile);
  list.Add(command(ID_MM_INTERPOLATION_DIALOG, IDS_MM_INTERPOLATION));
  CMMnavTree::Build(owner, list);
  list.Add(separator());
  addPresentationStates(list, link, tile, m_state);
  if (m_fullMenu && view) addPresets(list, tile, m_windowLevel);
  if (m_fullMenu) addPseudoColours(list, view);
  if (m_fullMenu && tile) {
    auto *bar = command(ID_MM_SHOW_COLOR_BAR, IDS_MM_COLOR_BAR);
    CMMdisplaySettings *settings = tile->GetDisplaySettings();
    check(bar, settings && (settings->m_viewFlags & kColorBarFlag));
    list.Add(bar);
  }
  list.Add(separator());
  list.Add(command(ID_MM_EDIT_COPY, IDS_MM_COPY_IMAGE, kIconCopy));
  list.Add(separator());
  addScreens(list, owner, m_screen, m_screenCount, m_tileLayout);
  addClose(list, owner);
  // The separators above are added without regard to whether the groups between them produced
  // items; this call tidies up before the menu is shown.
  list.TrimSeparators();
  return TRUE;
}

UINT CMMcontextMenu::Dispatch(CMMpopupMenu *level, int x, int y) {
  const UINT id = Track(level, x, y);
  // Zero means the menu was dismissed without a choice, so nothing is run.
  if (id == 0) return 0;
  return RunChoice(id, POINT{x, y});
}

UINT CMMcontextMenu::RunChoice(UINT id, POINT click) {
  auto *item = dynamic_cast<CMMmenuItem *>(LookupItem(id));
  // Ids up to the fixed maximum are ordinary commands: they go back to the caller unexecuted. Only
  // the items numbered above that carry an action to run here.
  if (!item || id <= GetMaxFixedId()) return id;
  CWnd *owner = GetOwner();
  CMMview *view = viewOf(owner);
  CIrc *tile = view ? view->GetCurrentTile() : nullptr;
  const UINT setInfo = MMgetMessage(kMMmsgViewSetInfo);
  MMshell *shell = MMgetShell();
  switch (item->GetAction()) {
    case CMMmenuItem::ActionNode:
      return CMMnavTree::Choose(this, item, owner, click);
    case CMMmenuItem::ActionOpenStudy:
      CMMnavTree::OpenStudy(owner, dynamic_cast<SLnode *>(item->GetNode()));
      break;
    case CMMmenuItem::ActionPreset:
      if (m_windowLevel && item->GetPreset()) {
        // Copies into the tile's own window level object rather than replacing it, keeping its
        // data range. A full range preset is then recomputed for this tile, and only afterwards is
        // the view told to take the change.
        m_windowLevel->CopyFrom(item->GetPreset(), CMMwindowLevel::KeepDataRange);
        if (m_windowLevel->GetType() == CMMwindowLevel::TypeFullRange)
          m_windowLevel->RefreshFullRange();
        owner->SendMessage(setInfo, kMMsetInfoWindowLevel, 0);
      }
      break;
    case CMMmenuItem::ActionPresentationState:
      owner->SendMessage(setInfo, kMMsetInfoPresentationState,
                         reinterpret_cast<LPARAM>(item->GetPresentationState()));
      break;
    case CMMmenuItem::ActionPseudoColor:
      // Shifted by one, so catalogue entry 0 is sent as 1 and entry 4 as 5; the receiver has to
      // subtract it again.
      owner->SendMessage(setInfo, kMMsetInfoPseudoColor, item->GetValue() + 1);
      break;
    case CMMmenuItem::ActionMoveWindow:
      if (view && view->GetFrameLink()) {
        // The frame must give up its old cell before the target screen is tiled, or it would still
        // be bound to the place it is leaving.
        view->ClearFrameTileCell();
        if (shell) shell->TileChildWindows(item->GetValue(), -1);
      }
      break;
    case CMMmenuItem::ActionMoveStudy:
      if (auto *study = dynamic_cast<CMMstudyNode *>(parentNode(seriesOf(owner)))) {
        // A separate list of the open series is gathered first, so moving frames does not disturb
        // the walk.
        CPtrList open;
        study->CollectOpenSeries(open);
        for (POSITION p = open.GetHeadPosition(); p;)
          if (shell)
            shell->MoveFramesToScreen(static_cast<SLnode *>(open.GetNext(p)), item->GetValue());
      }
      break;
    case CMMmenuItem::ActionCloseStudy:
    case CMMmenuItem::ActionClosePatient:
    case CMMmenuItem::ActionCloseOthers:
    case CMMmenuItem::ActionCloseOtherStudies:
    case CMMmenuItem::ActionCloseOtherPatients:
      // Posted rather than run here, because closing could destroy the view that owns this menu
      // while the menu is still on the stack. The action numbers go through unchanged, so these
      // Action constants must equal the matching kMMpost constants that MMrunMenuChoice switches
      // on.
      MMpostMenuChoice(owner, item->GetAction(), seriesOf(owner));
      break;
    case CMMmenuItem::ActionTextInfo:
      if (auto *mosaic = dynamic_cast<CMMviewMosaic *>(owner); mosaic && tile) {
        mosaic->SetTextInfoConfig(static_cast<CMMtextInfoConfigPair *>(item->GetConfiguration()));
        mosaic->Invalidate(FALSE);
        mosaic->Refresh();
      }
      break;
    default:
      break;
  }
  return id;
}

UINT CMMcontextMenu::ReplaceAndRetrack(CMMmenuItem *item, bool withSeries, POINT click) {
  auto *level = dynamic_cast<CMMpopupMenu *>(item->m_menu);
  auto *study = dynamic_cast<SLnode *>(item->GetNode());
  if (!level || !item->m_ownerList || !study) return 0;
  // Counts to the item's index in its list; the break skips the increment, so the third item gives
  // 2. The index is then used on the Windows menu, which therefore needs one entry per list item
  // in the same order.
  UINT position = 0;
  for (POSITION p = item->m_ownerList->m_items.GetHeadPosition(); p; ++position)
    if (item->m_ownerList->m_items.GetNext(p) == item) break;
  // For an owner-drawn entry this argument is not text but the item data, here the menu item
  // itself.
  const auto data = reinterpret_cast<LPCSTR>(item);
  BOOL modified = FALSE;
  if (withSeries) {
    CString text;
    CQyUIMenuItemList *sub = CMMnavTree::BuildStudySeries(study, &text);
    CMMpopupMenu *subLevel = sub ? BuildPopup(this, *sub) : nullptr;
    if (subLevel) {
      // The item turns from a command into a popup, so its id must stop resolving to it. The erase
      // has to come before SetPopup, while the old id is still at hand.
      m_itemMap.erase(item->m_commandId);
      item->SetPopup(text, sub);
      item->SetItalic(FALSE);
      item->m_iconIndex = CMMnavTree::kIconStudy;
      modified = ::ModifyMenuA(level->m_hMenu, position,
                               MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW | item->m_menuFlags,
                               reinterpret_cast<UINT_PTR>(subLevel->m_hMenu), data);
    } else {
      // No popup was built, so the series list has not been handed to the item and is freed here;
      // it may also be null.
      delete sub;
    }
  }
  // Reached when no series were asked for, none could be shown, or the menu change failed. The
  // entry is greyed so it cannot be chosen a second time.
  if (!modified) {
    item->m_menuFlags |= MF_GRAYED;
    ::ModifyMenuA(level->m_hMenu, position, MF_BYPOSITION | MF_OWNERDRAW | item->m_menuFlags,
                  item->m_commandId, data);
  }
  const UINT id = Track(level, click.x + CMMnavTree::kRetrackDx, click.y + CMMnavTree::kRetrackDy);
  // The original click point is passed on, not the shifted one, so replacing several studies in a
  // row does not make the menu drift further each time.
  return id == 0 ? 0 : RunChoice(id, click);
}

// --- the MDI client's background menu ----------------------------------------------------------

BOOL CMMmdiClientMenu::Build() {
  struct Layout {
    UINT text;
    int icon, columns, rows;
    BOOL custom;
  };
  // Names and numbers give columns first: 2X1 is two columns in one row. The custom and automatic
  // entries both hold 0 by 0 and differ only in the flag, which sends the first to the grid picker
  // and the second to SetTileLayout with zeros.
  static const Layout kLayouts[] = {
      {IDS_MM_LAYOUT_1X1, 12, 1, 1, FALSE},  {IDS_MM_LAYOUT_2X1, 13, 2, 1, FALSE},
      {IDS_MM_LAYOUT_1X2, 14, 1, 2, FALSE},  {IDS_MM_LAYOUT_3X1, 15, 3, 1, FALSE},
      {IDS_MM_LAYOUT_1X3, 16, 1, 3, FALSE},  {IDS_MM_LAYOUT_CUSTOM, 17, 0, 0, TRUE},
      {IDS_MM_LAYOUT_AUTO, 18, 0, 0, FALSE},
  };
  auto *sub = new CQyUIMenuItemList;
  for (const Layout &l : kLayouts)
    sub->Add(new CMMlayoutMenuItem(l.text, l.icon, l.columns, l.rows, l.custom));
  addPopup(m_items, loadText(IDS_MM_TILE_LAYOUT_MENU), sub);
  if (m_view) CMMnavTree::Build(nullptr, m_items);
  return TRUE;
}

UINT CMMmdiClientMenu::RunChoice(UINT id, POINT click) {
  auto *item = dynamic_cast<CMMmenuItem *>(LookupItem(id));
  if (!item) return id;
  MMshell *shell = MMgetShell();
  switch (item->GetAction()) {
    case CMMmenuItem::ActionLayout: {
      // The cast relies on the layout action being used only by items of this class, as in Build.
      auto *layout = static_cast<CMMlayoutMenuItem *>(item);
      if (!shell) break;
      if (layout->m_custom) {
        // Starts from the click so the picker still has a position if the cursor cannot be read.
        POINT cursor = click;
        ::GetCursorPos(&cursor);
        shell->ShowGridSizePicker(cursor);
      } else {
        // The layout must be set first, since the tiling call on the next line arranges the
        // windows of that same screen.
        shell->SetTileLayout(m_clickedScreen, layout->m_columns, layout->m_rows);
        shell->TileChildWindows(m_clickedScreen, -1);
      }
      break;
    }
    case CMMmenuItem::ActionNode:
      if (auto *node = dynamic_cast<SLnode *>(item->GetNode())) {
        int32_t cell = -1, screen = -1;
        if (auto *client = MMfindMdiClient(GetOwner())) {
          // Both values go back to -1 when the click lies outside every cell, so the node does not
          // keep half a position.
          if (!client->HitTestTileCell(click, &cell, &screen)) cell = screen = -1;
        }
        // Stored on the node before Choose opens anything, so the place that was clicked is
        // already known by then.
        node->SetDisplayScreen(screen);
        node->SetDisplayPosition(cell);
      }
      return CMMnavTree::Choose(this, item, nullptr, click);
    case CMMmenuItem::ActionOpenStudy:
      CMMnavTree::OpenStudy(GetOwner(), dynamic_cast<SLnode *>(item->GetNode()));
      break;
    default:
      break;
  }
  return id;
}

// --- openers -----------------------------------------------------------------------------------

UINT MMtrackViewContextMenu(CWnd *wnd, CPoint point, BOOL fullMenu, int32_t screen,
                            int32_t screens) {
  CMMview *view = viewOf(wnd);
  if (!view || !view->IsContextMenuAllowed()) return 0;
  CMMcontextMenu menu(view);
  menu.SetFullMenu(fullMenu);
  menu.SetScreens(screen, screens);
  int32_t columns = 0, rows = 0;
  MMgetTileMode(&columns, &rows, 0);
  // A positive column or row count marks a tile layout. Together with the application view link
  // this allows the entries that move windows between screens.
  menu.SetTileLayout(MMgetAppViewLink(view) && (columns > 0 || rows > 0));
  // Declared after the menu, so it is destroyed first: closes that arrived while the menu was up
  // are posted as soon as tracking and the chosen action are done.
  OpenMenuScope scope;
  // The menu is a local object, so the view may hold this pointer only until the function returns.
  view->SetPopupMenu(&menu);
  const UINT id = menu.TrackAndRun(point.x, point.y);
  if (::IsWindow(view->GetSafeHwnd())) view->SetPopupMenu(nullptr);
  return id;
}

void MMviewContextMenu(CMMviewMosaic *view, CPoint point, BOOL greyscale, int32_t screen,
                       int32_t screens) {
  // The greyscale flag serves as the full menu flag, so presets, pseudo-colours and the colour bar
  // are left out when it is false.
  MMtrackViewContextMenu(view, point, greyscale, screen, screens);
}

UINT MMshowViewContextMenu(CWnd *wnd, CPoint point) {
  CMMview *view = viewOf(wnd);
  if (!view) return 0;
  CMMappViewLink *link = MMgetAppViewLink(view);
  // The full menu needs a current tile and a view of one particular document template; others get
  // the shorter menu.
  const BOOL full = view->GetCurrentTile() && link && link->GetTemplateId() == kMMfullMenuTemplate;
  return MMtrackViewContextMenu(view, point, full, view->GetFrameScreenIndex(),
                                MultiMonGetScreenCount());
}

namespace {

void showClientMenu(CMMmdiClient *client, CView *view, int32_t screen, CPoint pos) {
  CMMmdiClientMenu menu(client, view, screen);
  OpenMenuScope scope;
  client->SetPopupMenu(&menu);
  menu.TrackAndRun(pos.x, pos.y);
  // The client outlives this local menu and must not keep a pointer to it.
  client->SetPopupMenu(nullptr);
}

}  // namespace

// Has to run before the client's background menu can appear, since this hands the client the
// function that shows it.
void MMregisterContextMenus(void) { MMsetMdiClientMenuHandler(showClientMenu); }
