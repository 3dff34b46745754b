/*
 * Matches a series node to one of the registered document templates and builds the document in the
 * child frame the node already holds. ChooseTemplate ranks the templates through MatchSeries;
 * OpenSeriesInFrame then creates the document, binds it to the frame, loads the series, hands over
 * the shared menu and shows the frame, undoing its work when binding or loading fails. A
 * template's menu is cut down by a table of deletions when LoadTemplate runs, and that table
 * depends on the order of its steps. Window classes given to QySetSeriesWindowClasses must be in
 * place before QyRegisterSeriesTemplates reads them.
 */
#include "app/QySeriesDocTemplate.h"

#include <iterator>

#include "Sl/SLentry.h"
#include "app/QyChildWnd.h"
#include "app/QyMainFrame.h"
#include "app/QyWinDoc.h"
#include "app/QyWinView.h"
#include "platform/mfc/afxdlg.h"
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxres.h"
#include "ui/MultiMon.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/views/MMviewIds.h"

namespace {

// One deletion of the shared menu's pruning: a command, or (byPosition) a
// position.
struct Removal {
  // A command id, or a zero-based position in the menu as it stands when this deletion runs, after
  // the earlier ones.
  UINT what;
  bool byPosition;
};
constexpr Removal cmd(UINT id) { return {id, false}; }
constexpr Removal pos(UINT at) { return {at, true}; }

// Where a step deletes: a submenu of the bar, the bar itself, or the
// submenu at a position of a submenu.
enum class Where { kSubmenu, kBar, kNested };

struct PruneStep {
  Where where;
  // Position on the bar as the earlier steps left it; not read for Where::kBar.
  int submenu;
  // Read only for Where::kNested.
  int nested;
  bool oneScreenOnly;
  bool cleanSeparators;
  const Removal *removals;
  size_t count;
};

using F = CQyMainFrame;
constexpr Removal kFirst[] = {
    cmd(F::kCmdImportFiles), cmd(F::kCmdScanner), cmd(ID_FILE_PAGE_SETUP),  cmd(F::kCmdComposePage),
    cmd(F::kCmdExportStudy), cmd(F::kCmdBurnCd),  cmd(F::kCmdDicomConsole), cmd(ID_MM_SNAPSHOT)};
constexpr Removal kBar[] = {pos(4)};
constexpr Removal kScreens[] = {cmd(ID_QY_LIGHT_BOX), cmd(CQyWinDoc::kCmdToggleLightBox)};
constexpr Removal kWindow[] = {cmd(F::kCmdDrawingToolbar), cmd(F::kCmdMemoryDetails),
                               cmd(F::kCmdMinimize),       cmd(F::kCmdFullScreen),
                               cmd(F::kCmdShowAllFrames),  cmd(F::kCmdDisplayNext),
                               cmd(F::kCmdDisplayPrevious)};
// Positions go from high to low so that a deletion does not shift those still to come: taking 7
// first would turn the old 8 into 7. The commands follow, since removing them first could move the
// positions.
constexpr Removal kImage[] = {pos(10),
                              pos(8),
                              pos(7),
                              cmd(F::kCmdAnnotationAllImages),
                              cmd(F::kCmdDropToolAfterShape),
                              cmd(ID_MM_UNUSED_5)};
// Here the position comes last, so 3 counts what is left once the commands before it are gone.
constexpr Removal kImageTools[] = {
    cmd(ID_MM_MEASURE_POLYLINE), cmd(ID_MM_MEASURE_PARALLEL),  cmd(ID_MM_MEASURE_LINE_ANGLE),
    cmd(ID_MM_UNUSED_1),         cmd(F::kCmdHistogram),        cmd(F::kCmdStatistics),
    cmd(F::kCmdTimeActivity),    cmd(ID_MM_REGION_STATISTICS), pos(3)};
constexpr Removal kEdit[] = {cmd(F::kCmdSynchro), cmd(ID_MM_EDIT_CUT), cmd(ID_MM_EDIT_PASTE)};
constexpr Removal kLast[] = {cmd(F::kCmdFreeRotation)};

// Takes the count from the array itself, so a list can grow or shrink without a second edit; list
// must be an array, not a pointer.
#define QY_STEP(where, sub, nested, one, clean, list) \
  PruneStep { where, sub, nested, one, clean, list, std::size(list) }
// The order matters. The second step takes position 4 off the bar, so submenu 4 of the last step
// is the one that stood at 5 in the loaded menu. Likewise the nested 5 is counted after the kImage
// step has removed its items from submenu 3.
const PruneStep kPruning[] = {
    QY_STEP(Where::kSubmenu, 0, 0, false, true, kFirst),
    QY_STEP(Where::kBar, 0, 0, false, false, kBar),
    QY_STEP(Where::kSubmenu, 1, 0, true, false, kScreens),
    QY_STEP(Where::kSubmenu, 2, 0, false, true, kWindow),
    QY_STEP(Where::kSubmenu, 3, 0, false, false, kImage),
    QY_STEP(Where::kNested, 3, 5, false, false, kImageTools),
    QY_STEP(Where::kSubmenu, 1, 0, false, false, kEdit),
    QY_STEP(Where::kSubmenu, 4, 0, false, false, kLast),
};
#undef QY_STEP

HMENU stepMenu(HMENU bar, const PruneStep &step) {
  switch (step.where) {
    case Where::kBar:
      return bar;
    case Where::kSubmenu:
      return ::GetSubMenu(bar, step.submenu);
    case Where::kNested:
      return ::GetSubMenu(::GetSubMenu(bar, step.submenu), step.nested);
  }
  return nullptr;
}

// Meant for a freshly loaded menu, once: on a second run the commands would simply not be found,
// but the positions would take further items away.
void prune(HMENU bar) {
  const bool oneScreen = MultiMonGetScreenCount() == 1;
  for (const PruneStep &step : kPruning) {
    if (step.oneScreenOnly && !oneScreen) continue;
    HMENU menu = stepMenu(bar, step);
    if (!menu) continue;
    for (size_t i = 0; i < step.count; ++i)
      ::DeleteMenu(menu, step.removals[i].what,
                   step.removals[i].byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (step.cleanSeparators) QyRemoveRedundantSeparators(menu);
  }
}

CRuntimeClass *g_frameClass = nullptr;
CRuntimeClass *g_viewClass = nullptr;

// The platform's prompts: a modal box with an OK button.
void prompt(UINT id) { AfxMessageBox(id, MB_OK, 0); }

CQyMainFrame *mainFrame() { return dynamic_cast<CQyMainFrame *>(AfxGetMainWnd()); }

}  // namespace

IMPLEMENT_DYNAMIC(CSeriesDocTemplate, CMultiDocTemplate)

CSeriesDocTemplate::CSeriesDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass,
                                       CRuntimeClass *pFrameClass, CRuntimeClass *pViewClass,
                                       UINT altMenuId)
    : CMultiDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass),
      m_nAltMenuId(static_cast<uint16_t>(altMenuId)) {
  if (m_nAltMenuId) LoadAltMenu();
}

void CSeriesDocTemplate::LoadTemplate() {
  CMultiDocTemplate::LoadTemplate();
  // The alternate menu has to be in place before the pruning, which works on whichever menu ends
  // up shared; a fresh load also brings back all its items.
  if (m_nAltMenuId) LoadAltMenu();
  if (m_hMenuShared) prune(m_hMenuShared);
}

void CSeriesDocTemplate::LoadAltMenu() {
  LPCTSTR name = MAKEINTRESOURCE(m_nAltMenuId);
  // The new menu is loaded before the old one is destroyed, so a failed load leaves the template
  // with the menu it had. The accelerators below follow the same rule on their own.
  if (HMENU menu = ::LoadMenuA(AfxFindResourceHandle(name, RT_MENU), name)) {
    if (m_hMenuShared) ::DestroyMenu(m_hMenuShared);
    m_hMenuShared = menu;
  }
  if (HACCEL accel = ::LoadAcceleratorsA(AfxFindResourceHandle(name, RT_ACCELERATOR), name)) {
    if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
    m_hAccelTable = accel;
  }
}

CDocTemplate::Confidence CSeriesDocTemplate::MatchSeries(CMMseriesNode *node,
                                                         CDocument *&rpDocMatch) {
  rpDocMatch = nullptr;
  for (POSITION p = GetFirstDocPosition(); p;) {
    auto *doc = dynamic_cast<CQyWinDoc *>(GetNextDoc(p));
    CQyOriginalImage *images = doc ? doc->GetImageList() : nullptr;
    // A null node matches no document and ends as yesAttemptForeign.
    if (images && node && images->GetSeriesNode() == node) {
      rpDocMatch = doc;
      return yesAlreadyOpen;
    }
  }
  if (node && static_cast<UINT>(node->GetDocTemplateId()) == m_nIDResource) return yesAttemptNative;
  return yesAttemptForeign;
}

CSeriesDocTemplate *CSeriesDocTemplate::ChooseTemplate(CWinApp *app, CMMseriesNode *node) {
  CSeriesDocTemplate *best = nullptr;
  // Below whatever MatchSeries returns, so the first series template is taken at once and null is
  // left only when app has none. For a node with template id 130 and no open document, the
  // templates 129, 130 and 131 score 4 for 130 and 3 for the others, so 130 wins.
  Confidence bestConfidence = noAttempt;
  for (POSITION p = app ? app->GetFirstDocTemplatePosition() : nullptr; p;) {
    auto *candidate = dynamic_cast<CSeriesDocTemplate *>(app->GetNextDocTemplate(p));
    if (!candidate) continue;
    CDocument *match = nullptr;
    const Confidence confidence = candidate->MatchSeries(node, match);
    // Ties keep the earlier template.
    if (confidence > bestConfidence) {
      bestConfidence = confidence;
      best = candidate;
    }
    if (confidence == yesAlreadyOpen) break;
  }
  return best;
}

CQyWinDoc *CSeriesDocTemplate::OpenSeriesDocument(CMMseriesNode *node) {
  CSeriesDocTemplate *best = ChooseTemplate(AfxGetApp(), node);
  if (!best) {
    prompt(AFX_IDP_FAILED_TO_OPEN_DOC);
    return nullptr;
  }
  // A document already showing the series is not reused: the series node
  // asks only for a series without one.
  return best->OpenSeriesInFrame(node, TRUE);
}

CQyWinDoc *CSeriesDocTemplate::OpenSeriesInFrame(CMMseriesNode *node, BOOL bMakeVisible) {
  auto *main = dynamic_cast<CMDIFrameWnd *>(AfxGetMainWnd());
  MMseriesFrame *waiting = node ? node->GetChildFrame() : nullptr;
  auto *frame = dynamic_cast<CMDIChildWnd *>(waiting);
  // A node without a waiting frame ends here without a prompt, before there is a document to clean
  // up.
  if (!frame) return nullptr;
  auto *doc = dynamic_cast<CQyWinDoc *>(CreateNewDocument());
  if (!doc) {
    prompt(AFX_IDP_FAILED_TO_CREATE_DOC);
    return nullptr;
  }
  // A document with auto-delete on frees itself when its last view goes. It is off while binding,
  // so that a view made and lost in a failed attempt cannot free doc before the delete below.
  const BOOL autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = FALSE;
  BOOL bound = FALSE;
  if (auto *binding = dynamic_cast<CQySeriesFrameBinding *>(frame))
    bound = binding->BindDocument(doc, this);
  else if (auto *child = dynamic_cast<CQyChildWnd *>(frame))
    bound = child->BindDocument(doc, this);
  doc->m_bAutoDelete = autoDelete;
  if (!bound) {
    prompt(AFX_IDP_FAILED_TO_OPEN_DOC);
    // Never shown in a frame: the document goes with this failure.
    delete doc;
    return nullptr;
  }
  frame->RecalcLayout(TRUE);
  CWinApp *app = AfxGetApp();
  // Every return from here on needs its own EndWaitCursor.
  app->BeginWaitCursor();
  if (!doc->LoadSeries(node)) {
    // The frame takes its views, and a document without view, with it.
    const bool viewless = doc->GetFirstViewPosition() == nullptr;
    // viewless is read before this call because doc may already be freed when it returns, its last
    // view having gone with the window.
    frame->DestroyWindow();
    if (viewless) doc->OnCloseDocument();
    app->EndWaitCursor();
    return nullptr;
  }
  CQyMainFrame *qyMain = mainFrame();
  // This edits the template's shared menu, so the item stays away for later documents too;
  // deleting it again finds nothing and has no effect.
  if (m_hMenuShared && !SLmanagerIsExtraCommandEnabled(qyMain ? qyMain->GetStudyList() : nullptr))
    ::DeleteMenu(::GetSubMenu(m_hMenuShared, 0), CQyMainFrame::kCmdWorklist, MF_BYCOMMAND);
  // The frame gets the handles themselves, not copies, so the template must keep them alive while
  // its frames are open.
  frame->m_hMenuShared = m_hMenuShared;
  frame->m_hAccelShared = m_hAccelTable;
  frame->OnUpdateFrameMenu(TRUE, frame, nullptr);
  if (main) main->DrawMenuBar();
  InitialUpdateFrame(frame, doc, bMakeVisible);
  // Focus moves to the view only if the new frame became the active one, so a frame opened in the
  // background does not take it.
  if (main && main->MDIGetActive() == frame)
    if (CView *view = frame->GetActiveView()) view->SetFocus();
  app->EndWaitCursor();
  return doc;
}

void CSeriesDocTemplate::CloseAllDocuments(BOOL bEndSession) {
  CQyMainFrame *main = mainFrame();
  // The flag covers only this template's documents: it is set and cleared again for each template
  // that is closed.
  if (main) main->SetClosingAllDocuments(true);
  CMultiDocTemplate::CloseAllDocuments(bEndSession);
  if (main) main->SetClosingAllDocuments(false);
}

void QySetSeriesWindowClasses(CRuntimeClass *frameClass, CRuntimeClass *viewClass) {
  g_frameClass = frameClass;
  g_viewClass = viewClass;
}

void QyRegisterSeriesTemplates(CWinApp *app) {
  if (!app) return;
  CRuntimeClass *doc = RUNTIME_CLASS(CQyWinDoc);
  CRuntimeClass *frame = g_frameClass ? g_frameClass : RUNTIME_CLASS(CQyChildWnd);
  CRuntimeClass *view = g_viewClass ? g_viewClass : RUNTIME_CLASS(CQyWinView);
  // The order decides ties in ChooseTemplate: a node that prefers none of the three gets the
  // grey-scale template because it comes first. The application takes ownership of the templates.
  app->AddDocTemplate(new CSeriesDocTemplate(CSeriesDocTemplate::kGreyScale, doc, frame, view, 0));
  app->AddDocTemplate(new CSeriesDocTemplate(CSeriesDocTemplate::kAlternate, doc, frame, view,
                                             CSeriesDocTemplate::kGreyScale));
  app->AddDocTemplate(
      new CSeriesDocTemplate(CSeriesDocTemplate::kEmptySeries, doc, frame, nullptr, 0));
}
