/*
 * Finds and closes what patients have open. QueryCloseOtherPatients decides, from the user's
 * options and the node's m_closeState, whether to ask the shell for the close. CloseOtherPatients
 * does the work in a fixed order: series documents, then the frames that remain, then the patient
 * nodes. ClosePatient closes the documents of its own node and can remove that node. Registration
 * makes the node factory create this class for patient records.
 */
#include "viewer/views/MMpatientNode.h"

#include <vector>

#include "Ob_db/Db/DBrecords.h"
#include "Sl/SLentry.h"
#include "platform/mfc/afxcoll.h"
#include "viewer/model/MMnodeFactory.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMopenOptions.h"

namespace {

MMcloseOthersQuestion g_question = nullptr;

// The main frame's MDI client: the parent of its first child frame's window.
CWnd *mdiClient() {
  MMshell *shell = MMgetShell();
  HWND main = shell ? shell->GetMainWindow() : nullptr;
  if (!main) return nullptr;
  // FromHandlePermanent returns null for a window without a lasting CWnd and creates no temporary
  // one, so such children are skipped.
  for (HWND h = ::GetWindow(main, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
    if (CWnd *w = CWnd::FromHandlePermanent(h); w && w->IsKindOf(RUNTIME_CLASS(CMMmdiClient)))
      return w;
  return nullptr;
}

// Appends the open series of every study of patient; true when it added one.
bool collectOpenSeries(SLnode *patient, CPtrList &seriesNodes) {
  // The list may already hold series of earlier patients, so growth is tested rather than
  // emptiness.
  const INT_PTR before = seriesNodes.GetCount();
  for (SLnode *s = patient->FindFirstChildOfType(DB_Study); s;
       s = s->FindNextSiblingOfType(DB_Study))
    if (auto *study = dynamic_cast<CMMstudyNode *>(s)) study->CollectOpenSeries(seriesNodes);
  return seriesNodes.GetCount() > before;
}

// References held on the collected nodes while the close runs: closing a
// document or removing a patient must not free a node still to be visited.
class HeldNodes {
 public:
  // Takes one reference per list entry and gives back exactly those, so a node listed twice stays
  // balanced.
  explicit HeldNodes(CPtrList &list) {
    for (POSITION p = list.GetHeadPosition(); p;) {
      auto *n = static_cast<SLnode *>(list.GetNext(p));
      n->AddReference();
      m_nodes.push_back(n);
    }
  }
  ~HeldNodes() {
    for (SLnode *n : m_nodes) n->Release();
  }
  HeldNodes(const HeldNodes &) = delete;
  HeldNodes &operator=(const HeldNodes &) = delete;

 private:
  std::vector<SLnode *> m_nodes;
};

SLnode *newPatientNode() { return new CMMpatientNode; }

}  // namespace

void MMsetCloseOthersQuestion(MMcloseOthersQuestion question) { g_question = question; }

void MMregisterPatientNode(void) { MMsetNodeCreator(DB_Patient, newPatientNode); }

void MMunregisterPatientNode(void) { MMsetNodeCreator(DB_Patient, nullptr); }

// Returns true on every path, also after the user declined.
bool CMMpatientNode::QueryCloseOtherPatients() {
  const CMMopenOptions *options = MMgetOpenOptions();
  if (options->GetActionPatient() == kMMactionPatientNothing || m_closeState != kNotAsked)
    return true;
  CPtrList frames(10);
  CollectOtherPatientFrames(frames);
  // The state is still kNotAsked here, so a later call can ask once other patients have frames.
  if (frames.IsEmpty()) return true;
  // The option is stored as the state itself, so the state constants have to share numbers with
  // the kMMactionPatient values.
  m_closeState = options->GetActionPatient();
  bool remove = options->GetRemovePatient();
  // With no question installed the answer counts as declined. The question may change remove
  // through the pointer.
  if (m_closeState == kAsking)
    m_closeState = g_question && g_question(&remove) ? kHandled : kDeclined;
  if (m_closeState != kDeclined) {
    if (MMshell *shell = MMgetShell()) shell->RequestCloseOtherPatients(this, remove);
  }
  return true;
}

void CMMpatientNode::CollectOtherPatients(CPtrList &seriesNodes) {
  CPtrList patients(10);
  CollectOtherPatients(patients, seriesNodes);
}

void CMMpatientNode::CollectOtherPatients(CPtrList &patients, CPtrList &seriesNodes) {
  // Walks outward from this node: for the third of five patients the order is 2, 1, 4, 5. Patients
  // with nothing open are left out.
  for (SLnode *p = GetPrevOfSameType(); p; p = p->GetPrevOfSameType())
    if (collectOpenSeries(p, seriesNodes)) patients.AddTail(p);
  for (SLnode *p = GetNextOfSameType(); p; p = p->GetNextOfSameType())
    if (collectOpenSeries(p, seriesNodes)) patients.AddTail(p);
}

void CMMpatientNode::CollectOtherPatientFrames(CPtrList &frames) {
  frames.RemoveAll();
  CWnd *client = mdiClient();
  CPtrList patients(10);
  for (CMMchildWnd *f = MMnextChildFrame(client, nullptr); f; f = MMnextChildFrame(client, f)) {
    f->GetPatientNodes(patients);
    const INT_PTR n = patients.GetCount();
    // A frame showing two or more patients counts even when this one is among them; a frame
    // without patients is left alone.
    if (n >= 2 || (n == 1 && patients.GetHead() != static_cast<SLnode *>(this))) frames.AddTail(f);
  }
}

void CMMpatientNode::CloseOtherPatients(int32_t remove) {
  CPtrList patients(10), seriesNodes(10), frames(10);
  CollectOtherPatients(patients, seriesNodes);
  // Must precede the first CloseDocument, which may drop the last other reference to a node in
  // these lists.
  HeldNodes heldPatients(patients), heldSeries(seriesNodes);
  for (POSITION p = seriesNodes.GetHeadPosition(); p;)
    static_cast<CMMseriesNode *>(seriesNodes.GetNext(p))->CloseDocument();
  // Closing documents may have destroyed frames: go by window handle.
  CollectOtherPatientFrames(frames);
  // Handles can be tested with IsWindow, which a pointer to a destroyed frame would not allow.
  std::vector<HWND> windows;
  for (POSITION p = frames.GetHeadPosition(); p;)
    windows.push_back(static_cast<CWnd *>(frames.GetNext(p))->GetSafeHwnd());
  // WM_CLOSE is posted, so the frames close when their messages are handled, after this loop.
  for (HWND h : windows)
    if (::IsWindow(h)) ::PostMessage(h, WM_CLOSE, 0, 0);
  MMshell *shell = MMgetShell();
  for (POSITION p = patients.GetHeadPosition(); p;) {
    auto *patient = static_cast<SLnode *>(patients.GetNext(p));
    if (remove) {
      if (shell && shell->GetStudyListManager())
        SLmanagerRemoveNode(shell->GetStudyListManager(), patient);
    } else if (auto *viewerPatient = dynamic_cast<CMMpatientNode *>(patient)) {
      // A patient that stays in the list starts afresh and can ask again when it is next opened.
      viewerPatient->m_closeState = kNotAsked;
    }
  }
}

void CMMpatientNode::ClosePatient(int32_t remove) {
  m_closeState = kNotAsked;
  CPtrList seriesNodes(10);
  collectOpenSeries(this, seriesNodes);
  {
    // The inner block ends the holds on the series before the patient itself is removed.
    HeldNodes held(seriesNodes);
    for (POSITION p = seriesNodes.GetHeadPosition(); p;)
      static_cast<CMMseriesNode *>(seriesNodes.GetNext(p))->CloseDocument();
  }
  MMshell *shell = MMgetShell();
  if (remove && shell && shell->GetStudyListManager()) {
    // Removal may drop the last reference to this node. The extra one keeps it alive until the
    // call has returned, and no member may be touched after Release.
    AddReference();
    SLmanagerRemoveNode(shell->GetStudyListManager(), this);
    Release();
  }
}
