// Document templates and the application's list of them: matching a path
// to a template, making documents with their frames and views, closing
// them all.
#include <algorithm>
#include <vector>

#include "platform/mfc/afxdlg.h"
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxwin.h"

// Opens and creates documents by choosing a template for a path, then having that template build
// the document, its frame and its views. A request enters through the application object, which
// asks each template how well it fits and hands the path to the best one. The template makes the
// document first, then the frame, whose creation context lets the view attach itself to the
// document. The template's document list and each document's back pointer must change together,
// since matching, saving and closing walk the list while a dying document reports back through the
// pointer.
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

namespace {

// The extension of a path's last part (".dcm"), empty when none.
CString extensionOf(const CString &path) {
  // ReverseFind gives -1 when nothing is found, so a dot counts only after the last separator:
  // "a.b/scan" has its dot at 1 and slash at 3 and yields an empty extension.
  int dot = path.ReverseFind('.');
  int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return dot > slash ? path.Mid(dot) : CString();
}

// Whether the filter ("*.dcm;*.dicom" or ".dcm") names that extension.
bool filterMatches(const CString &filter, const CString &ext) {
  if (ext.IsEmpty()) return false;
  // For ".DICOM" against "*.dcm;*.dicom", part 0 becomes ".dcm" and fails, then part 1 becomes
  // ".dicom" and matches without regard to case. Running out of parts ends the loop.
  for (int i = 0;; ++i) {
    CString part;
    if (!AfxExtractSubString(part, filter, i, ';')) return false;
    part.Trim();
    if (part.Left(1) == "*") part = part.Mid(1);
    if (!part.IsEmpty() && part.CompareNoCase(ext) == 0) return true;
  }
}

HMENU loadTemplateMenu(UINT id) {
  CMenu menu;
  // Detach keeps the local CMenu from destroying the handle on return, so the caller owns the
  // menu.
  return menu.LoadMenu(id) ? menu.Detach() : nullptr;
}

}  // namespace

// --- CDocTemplate ---------------------------------------------------------------------

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                           CRuntimeClass *pViewClass)
    : m_nIDResource(nIDResource),
      m_pDocClass(pDocClass),
      m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass) {}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate() {
  if (m_strDocStrings.IsEmpty()) m_strDocStrings.LoadString(m_nIDResource);
}

void CDocTemplate::AddDocument(CDocument *pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument *pDoc) {
  if (pDoc->m_pDocTemplate == this) pDoc->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::GetDocString(CString &rString, DocStringIndex index) const {
  // A substring that is present but empty counts as missing, which sends callers to their
  // fallback.
  return AfxExtractSubString(rString, m_strDocStrings, static_cast<int>(index)) &&
         !rString.IsEmpty();
}

// An open document with the same path, ignoring case, wins over any extension match. Otherwise the
// filter decides between native and foreign; a template without a filter still answers foreign,
// never a refusal.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR lpszPathName, CDocument *&rpDocMatch) {
  rpDocMatch = nullptr;
  CString path = lpszPathName ? lpszPathName : "";
  for (POSITION pos = GetFirstDocPosition(); pos;) {
    CDocument *doc = GetNextDoc(pos);
    if (!path.IsEmpty() && doc->GetPathName().CompareNoCase(path) == 0) {
      rpDocMatch = doc;
      return yesAlreadyOpen;
    }
  }
  CString filter;
  if (GetDocString(filter, filterExt) && filterMatches(filter, extensionOf(path)))
    return yesAttemptNative;
  return yesAttemptForeign;
}

CDocument *CDocTemplate::CreateNewDocument() {
  auto *doc = AfxCreateObjectAs<CDocument>(m_pDocClass);
  if (!doc) return nullptr;
  AddDocument(doc);
  return doc;
}

CFrameWnd *CDocTemplate::CreateNewFrame(CDocument *pDoc, CFrameWnd *pOther) {
  CCreateContext context;
  context.m_pCurrentFrame = pOther;
  // CView::OnCreate reads this pointer from its creation parameters and adds the view to the
  // document.
  context.m_pCurrentDoc = pDoc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  auto *frame = AfxCreateObjectAs<CFrameWnd>(m_pFrameClass);
  if (!frame) return nullptr;
  // A frame that fails deletes itself.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
    return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd *pFrame, CDocument *pDoc, BOOL bMakeVisible) {
  if (pFrame) pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

BOOL CDocTemplate::SaveAllModified() {
  // The first document that refuses ends the walk, so those after it are not asked.
  for (POSITION pos = GetFirstDocPosition(); pos;)
    if (!GetNextDoc(pos)->SaveModified()) return FALSE;
  return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  // Closing one document may close others: each is looked up again.
  std::vector<CDocument *> docs;
  for (POSITION pos = GetFirstDocPosition(); pos;) docs.push_back(GetNextDoc(pos));
  for (CDocument *doc : docs) {
    bool stillOurs = false;
    // Only the pointer value is compared, because a document closed meanwhile may already be
    // deleted; its destructor takes it off the list.
    for (POSITION pos = GetFirstDocPosition(); pos && !stillOurs;)
      stillOurs = GetNextDoc(pos) == doc;
    if (stillOurs) doc->OnCloseDocument();
  }
}

// --- CMultiDocTemplate --------------------------------------------------------------------

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass,
                                     CRuntimeClass *pFrameClass, CRuntimeClass *pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

// Clearing the back pointers first keeps a document destroyed later from calling into a template
// that no longer exists.
CMultiDocTemplate::~CMultiDocTemplate() {
  // Documents still open forget us; they belong to their views.
  for (POSITION pos = GetFirstDocPosition(); pos;) CDocTemplate::RemoveDocument(GetNextDoc(pos));
  m_docList.RemoveAll();
  if (m_hMenuShared) ::DestroyMenu(m_hMenuShared);
  if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
}

void CMultiDocTemplate::LoadTemplate() {
  CDocTemplate::LoadTemplate();
  if (!m_hMenuShared) m_hMenuShared = loadTemplateMenu(m_nIDResource);
  if (!m_hAccelTable) {
    LPCTSTR name = MAKEINTRESOURCE(m_nIDResource);
    m_hAccelTable = ::LoadAcceleratorsA(AfxFindResourceHandle(name, RT_ACCELERATOR), name);
  }
}

void CMultiDocTemplate::AddDocument(CDocument *pDoc) {
  CDocTemplate::AddDocument(pDoc);
  if (!m_docList.Find(pDoc)) m_docList.AddTail(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument *pDoc) {
  CDocTemplate::RemoveDocument(pDoc);
  if (POSITION pos = m_docList.Find(pDoc)) m_docList.RemoveAt(pos);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument *pDocument) {
  CString title;
  if (GetDocString(title, docName))
    title.AppendFormat("%u", m_nUntitledCount + 1);
  else
    title.LoadString(AFX_IDS_UNTITLED);
  pDocument->SetTitle(title);
}

CDocument *CMultiDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
  CDocument *doc = CreateNewDocument();
  if (!doc) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    return nullptr;
  }
  // The document must outlive a frame that fails half made.
  BOOL autoDelete = doc->m_bAutoDelete;
  // With the flag on, losing the last view would make the document delete itself, and the delete
  // below would then free it twice.
  doc->m_bAutoDelete = FALSE;
  CFrameWnd *frame = CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    delete doc;
    return nullptr;
  }
  BOOL opened;
  if (!lpszPathName) {
    SetDefaultTitle(doc);
    if (!bMakeVisible) doc->m_bEmbedded = TRUE;
    opened = doc->OnNewDocument();
    if (opened) ++m_nUntitledCount;
  } else {
    CWaitCursor wait;
    opened = doc->OnOpenDocument(lpszPathName);
    // Set only after a successful read; this also replaces the title with the file's name.
    if (opened) doc->SetPathName(lpszPathName);
  }
  if (!opened) {
    // Without a view nothing else deletes the document with its frame.
    bool viewless = doc->GetFirstViewPosition() == nullptr;
    // When views exist, destroying the frame removes the last one and an auto-deleting document
    // goes with it. Hence both values tested next were taken beforehand, as the document may be
    // gone.
    frame->DestroyWindow();
    if (viewless && autoDelete) delete doc;
    return nullptr;
  }
  InitialUpdateFrame(frame, doc, bMakeVisible);
  return doc;
}

// --- the application's templates ---------------------------------------------------------

void CWinApp::AddDocTemplate(CDocTemplate *pTemplate) {
  if (!pTemplate) return;
  // The strings must be loaded before the template is listed, since matching reads its filter from
  // them.
  pTemplate->LoadTemplate();
  m_templateList.AddTail(pTemplate);
}

CDocument *CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
  if (!lpszFileName) return nullptr;
  CDocTemplate *best = nullptr;
  CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
  CDocument *open = nullptr;
  for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
    CDocTemplate *templ = GetNextDocTemplate(pos);
    CDocument *match = nullptr;
    CDocTemplate::Confidence c = templ->MatchDocType(lpszFileName, match);
    // The strict comparison lets the earlier template win a tie, so the order of registration
    // matters.
    if (c > bestMatch) {
      bestMatch = c;
      best = templ;
    }
    if (c == CDocTemplate::yesAlreadyOpen) {
      open = match;
      break;
    }
  }
  if (open) {
    // Already open: its first frame comes forward.
    POSITION pos = open->GetFirstViewPosition();
    if (pos) {
      CFrameWnd *frame = open->GetNextView(pos)->GetParentFrame();
      if (frame) frame->ActivateFrame();
      auto *main = dynamic_cast<CFrameWnd *>(m_pMainWnd);
      // When the document sits in a frame other than the main window, both are activated, the main
      // one last.
      if (main && main != frame) main->ActivateFrame();
    }
    return open;
  }
  if (!best) {
    AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC);
    return nullptr;
  }
  return best->OpenDocumentFile(lpszFileName);
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
  // The position moves on before the template starts closing its documents.
  for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
    GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

BOOL CWinApp::SaveAllModified() {
  for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
    if (!GetNextDocTemplate(pos)->SaveAllModified()) return FALSE;
  return TRUE;
}

void CWinApp::OnFileNew() {
  if (m_templateList.IsEmpty()) return;
  // The template registered first serves the command, and the null path asks it for an untitled
  // document.
  static_cast<CDocTemplate *>(m_templateList.GetHead())->OpenDocumentFile(nullptr);
}

// Closes nothing itself: the command becomes a close request to the main window, and without such
// a window nothing happens.
void CWinApp::OnAppExit() {
  // Asked as the close box asks: a request that comes while a long task's
  // loop runs (a read the window's own frames still wait in) is held until
  // that loop ends, instead of destroying the window under those frames.
  if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
}
