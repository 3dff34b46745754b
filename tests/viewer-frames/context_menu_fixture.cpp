/*
 * Builds small patient, study and series trees with views, documents and a recording shell, then
 * opens real context menus on them and turns the result into text that a test can compare.
 * Study-list and shell requests append lines to one shared log, so their relative order can be
 * checked. A right click enters the menu's own message loop, where a script installed on the
 * view's window feeds in one step at a time. Setup replaces process-wide hooks, so teardown has to
 * close the windows first, then drop documents and images, and finally clear the hooks.
 */
#include "context_menu_fixture.h"

#include <cstring>

#include "Sl/SLfields.h"
#include "Sl/sl_fixture.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/mosaic_view_fixture.h"
#include "viewer/views/MMpatientNode.h"

namespace menutest {

using framestest::FakeFrame;

// The study-list hooks are plain functions with no fixture argument, so they reach the log through
// this one object. SetUp and TearDown both reset it, which also drops whatever onLoad captured.
Calls &calls() {
  static Calls c;
  return c;
}

namespace {

// Gives the instance UID for a series or study record, and "" for a null node, a node without a
// record or any other record type.
std::string nodeName(SLnode *node) {
  char text[256] = {};
  DBobject *r = node ? node->GetRecord() : nullptr;
  if (r && r->objectType == DB_Series)
    OBseriesVaGet(reinterpret_cast<seriesOB *>(r), IoNseriesInstanceUID, text, 0);
  else if (r && r->objectType == DB_Study)
    OBstudyVaGet(reinterpret_cast<studyOB *>(r), IoNstudyInstanceUID, text, 0);
  return text;
}

bool openNode(CSLmanager *, SLnode *node) {
  calls().log.push_back("open " + nodeName(node));
  return true;
}
// onLoad runs before the node is marked loaded, so the series it adds arrive while the node still
// counts as unloaded.
bool loadNode(CSLmanager *, SLnode *node) {
  calls().log.push_back("load " + nodeName(node));
  if (calls().onLoad) calls().onLoad(node);
  node->SetLoaded(true);
  return true;
}
void setBatchMode(SLconnection *, int on) { calls().log.push_back(on ? "batch on" : "batch off"); }
const MMstudyListCalls kFakeCalls = {openNode, loadNode, setBatchMode};

// The result points into a static buffer that the next call overwrites, so copy it at once. Marks
// come in the fixed order + * ~ #: a checked, grayed item gives "+#".
const char *flagText(const CQyUIMenuItem &item) {
  static std::string marks;
  marks.clear();
  if (item.m_menuFlags & MF_CHECKED) marks += '+';
  if (item.m_kind & CQyUIMenuItem::StyleBold) marks += '*';
  if (item.m_kind & CQyUIMenuItem::StyleItalic) marks += '~';
  if (item.m_menuFlags & MF_GRAYED) marks += '#';
  return marks.c_str();
}

}  // namespace

// --- the application's view -------------------------------------------------------------------

int32_t AppView::GetDisplaySessionItem(const char *name) {
  return std::strcmp(name, "IgnorePState") == 0 ? ignorePState : 0;
}

// The message is recorded and consumed here; the mosaic view does not see it.
LRESULT AppView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MMgetMessage(kMMmsgViewSetInfo)) {
    setInfo.emplace_back(wParam, lParam);
    return 0;
  }
  return CMMviewMosaic::WindowProc(message, wParam, lParam);
}

Document::Document(CMMseriesNode *node) : m_node(node) { node->AttachDocument(this); }

// After CloseDocument, or once another document is attached, the node no longer points here and
// must not be detached again. The node is read here, so it has to outlive this object.
Document::~Document() {
  if (m_node->GetDocument() == this) m_node->DetachDocument(this);
}

void Document::CloseDocument() {
  ++closed;
  calls().log.push_back("close " + nodeName(m_node));
  // Posting leaves the frames alive until messages are next pumped, so a caller can finish using
  // them. Handles of frames already destroyed are skipped.
  for (HWND h : frames)
    if (::IsWindow(h)) ::PostMessageA(h, WM_CLOSE, 0, 0);
  m_node->DetachDocument(this);
}

// --- shell -------------------------------------------------------------------------------------

CMMview *MenuShell::FindView(int32_t serial) {
  return dynamic_cast<CMMview *>(MMfindViewById(client, serial));
}

// Columns come before rows: screen 0 with 3 columns and 2 rows logs "layout 0 3x2".
void MenuShell::SetTileLayout(int32_t screen, int32_t columns, int32_t rows) {
  calls().log.push_back("layout " + std::to_string(screen) + " " + std::to_string(columns) + "x" +
                        std::to_string(rows));
}

void MenuShell::ShowGridSizePicker(POINT at) {
  calls().log.push_back("picker " + std::to_string(at.x) + "," + std::to_string(at.y));
}

void MenuShell::MoveFramesToScreen(SLnode *series, int32_t screen) {
  calls().log.push_back("move " + nodeName(series) + " to " + std::to_string(screen));
}

void MenuShell::TileChildWindows(int32_t screen, int32_t position) {
  calls().log.push_back("tile " + std::to_string(screen) + " " + std::to_string(position));
  FakeShell::TileChildWindows(screen, position);
}

// --- scripts -----------------------------------------------------------------------------------

namespace {
MenuScript *g_script = nullptr;
}

// The replaced window procedure is kept both for forwarding messages and for restoring it later.
// Proc finds its script through g_script, so just one script may exist at a time.
MenuScript::MenuScript(HWND owner) : m_owner(owner) {
  m_previous = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MenuScript::Proc)));
  g_script = this;
}

MenuScript::~MenuScript() {
  // A step may have closed the owner window, in which case there is no procedure left to restore.
  if (::IsWindow(m_owner))
    ::SetWindowLongPtrA(m_owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
  g_script = nullptr;
}

void MenuScript::Set(std::vector<std::function<void()>> steps) {
  m_steps.assign(steps.begin(), steps.end());
}

void MenuScript::PushFront(const std::vector<std::function<void()>> &steps) {
  m_steps.insert(m_steps.begin(), steps.begin(), steps.end());
}

MenuScript *MenuScript::Current() { return g_script; }

// Windows sends WM_ENTERIDLE to a menu's owner when the menu loop has no messages waiting, so each
// step runs after the menu has handled earlier input. With no steps left, the menu is ended so
// that the tracking call returns.
LRESULT CALLBACK MenuScript::Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MenuScript *s = g_script;
  if (msg == WM_ENTERIDLE && s && wnd == s->m_owner) {
    if (s->m_steps.empty()) {
      ::EndMenu();
      return 0;
    }
    // The step is copied and removed before it runs, so it may change the queue itself: if A, with
    // B waiting, pushes C and D to the front, the order becomes C, D, B.
    auto step = s->m_steps.front();
    s->m_steps.pop_front();
    step();
    return 0;
  }
  return ::CallWindowProcA(s ? s->m_previous : ::DefWindowProcA, wnd, msg, wParam, lParam);
}

// The key is sent when the step runs, not when the script is put together.
std::function<void()> press(UINT vk) {
  return [vk] { harness::key(vk); };
}

// --- dumps -------------------------------------------------------------------------------------

std::string dump(const CQyUIMenuItemList &list) {
  std::string out;
  for (POSITION p = list.m_items.GetHeadPosition(); p;) {
    const auto *item = static_cast<const CQyUIMenuItem *>(list.m_items.GetNext(p));
    if (!out.empty()) out += " | ";
    if (item->IsSeparator()) {
      out += "-";
      continue;
    }
    out += flagText(*item);
    out += static_cast<const char *>(item->m_text);
    auto *own = dynamic_cast<const CMMmenuItem *>(item);
    // Move items also show their value, as in "=2", so that items with the same text can be told
    // apart.
    if (own && (own->GetAction() == CMMmenuItem::ActionMoveWindow ||
                own->GetAction() == CMMmenuItem::ActionMoveStudy))
      out += "=" + std::to_string(own->GetValue());
    if (item->IsPopup()) out += " {" + dump(*item->m_subList) + "}";
  }
  return out;
}

// Looks at the top level of the list only and takes the first popup whose whole text matches. An
// empty popup also gives "".
std::string dumpPopup(const CQyUIMenuItemList &list, const char *text) {
  for (POSITION p = list.m_items.GetHeadPosition(); p;) {
    const auto *item = static_cast<const CQyUIMenuItem *>(list.m_items.GetNext(p));
    if (item->IsPopup() && item->m_text == text) return dump(*item->m_subList);
  }
  return "";
}

// --- fixture -----------------------------------------------------------------------------------

void MenuTest::SetUp() {
  FramesTest::SetUp();
  if (!AfxGetApp()) app.reset(new CWinApp);
  calls() = Calls();
  MMsetStudyListCalls(&kFakeCalls);
  MMsetShell(&menuShell);
  MMregisterContextMenus();
  root = newPatient();
}

// Pumping lets posted WM_CLOSE messages arrive before the documents go, and the image references
// are released after the windows that showed them are closed.
void MenuTest::TearDown() {
  closeMain();
  harness::pump();
  documents.clear();
  for (auto &release : releases) release();
  releases.clear();
  MMsetStudyListCalls(nullptr);
  MMsetMdiClientMenuHandler(nullptr);
  calls() = Calls();
  FramesTest::TearDown();
  app.reset();
}

CMMpatientNode *MenuTest::addPatient(const char *id, const char *family, const char *first) {
  auto *node = new CMMpatientNode;
  patientOB *r = sltest::patient(id, family, first);
  node->SetRecord(reinterpret_cast<DBobject *>(r));
  OBobjectFree(r);
  root->AddLast(node, true);
  return node;
}

// An empty desc leaves the description field unset instead of storing an empty string. After
// SetRecord the local record is freed, so later reads must go through the node.
CMMstudyNode *MenuTest::addStudy(SLnode *patient, const char *uid, const char *date,
                                 const char *desc) {
  auto *node = new CMMstudyNode;
  studyOB *r = sltest::study(uid, date);
  {
    sltest::SourceScope s;
    if (*desc) OBstudyVaSet(r, IoNprocedureDesc, desc, 0);
  }
  node->SetRecord(reinterpret_cast<DBobject *>(r));
  OBobjectFree(r);
  patient->AddLast(node, true);
  return node;
}

CMMseriesNode *MenuTest::addSeries(SLnode *study, const char *uid, const char *desc) {
  auto *node = new CMMseriesNode;
  seriesOB *r = sltest::series(uid);
  {
    sltest::SourceScope s;
    if (*desc) OBseriesVaSet(r, IoNseriesDescription, desc, 0);
  }
  node->SetRecord(reinterpret_cast<DBobject *>(r));
  OBobjectFree(r);
  study->AddLast(node, true);
  return node;
}

CDocTemplate *MenuTest::addTemplate(UINT id) {
  auto *t = new CMultiDocTemplate(id, RUNTIME_CLASS(CDocument), RUNTIME_CLASS(CMDIChildWnd),
                                  RUNTIME_CLASS(CView));
  AfxGetApp()->AddDocTemplate(t);
  return t;
}

// Passing doc opens another view on an existing document, and tmpl is then unused. Returns null if
// the frame cannot be created.
AppView *MenuTest::addView(CDocTemplate *tmpl, SLnode *series, RECT r, CDocument *doc) {
  FakeFrame *f = addFrame("Series", r, 0);
  if (!f) return nullptr;
  auto *v = new AppView;
  RECT inside;
  f->GetClientRect(&inside);
  v->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, inside, f, AFX_IDW_PANE_FIRST);
  f->SetActiveView(v, FALSE);
  v->SetLayoutCounts(1, 1);
  f->InitialUpdateFrame(nullptr, TRUE);
  v->series = series;
  if (!doc) {
    doc = new CDocument;  // deleted with its last view
    tmpl->AddDocument(doc);
  }
  doc->AddView(v);
  harness::pump();
  return v;
}

// The fixture owns the document, so the returned pointer is valid until TearDown. With a null view
// no frame is remembered, and closing the document posts nothing.
Document *MenuTest::open(CMMseriesNode *series, AppView *view) {
  documents.push_back(std::make_unique<Document>(series));
  if (view) documents.back()->frames.push_back(view->GetParentFrame()->m_hWnd);
  return documents.back().get();
}

// The template's local reference is dropped once the view is attached, while the series reference
// is kept until TearDown runs the releases.
void MenuTest::showImages(AppView *view) {
  auto *series = new mosaictest::SeriesImage;
  for (int32_t k = 0; k < 2; ++k) series->AddFrame(16, 16, mosaictest::frameValue(k));
  CIrc *templ = irctest::tileOn(static_cast<CMMframe *>(series->GetHead()), 32, 32);
  irctest::setWindow(templ, mosaictest::kStoredMax / 2.0f, float(mosaictest::kStoredMax));
  view->AttachSeries(templ, series, 0, nullptr);
  templ->Release();
  const CMMlayoutPattern *p = view->GetLayout()->GetLayoutPattern();
  view->SetLayout(p->GetColumns(), p->GetRows());
  view->UpdateDisplay(0);
  view->SetCurrentTile(1);
  releases.push_back([series] { series->Release(); });
}

// The point is in client coordinates and is converted for the click. If the menu never opens or
// ends early, steps remain and the final check fails; with an empty step list that check cannot
// notice a missing menu.
void MenuTest::rightClick(CWnd *view, POINT at, std::vector<std::function<void()>> steps) {
  if (CFrameWnd *frame = view->GetParentFrame()) frame->BringWindowToTop();  // under the click
  harness::pump();
  MenuScript script(view->m_hWnd);
  script.Set(std::move(steps));
  view->ClientToScreen(&at);
  harness::click(at.x, at.y, display::MouseButton::Right);
  harness::pump();
  EXPECT_TRUE(script.Done()) << "every step ran";
}

}  // namespace menutest
