/*
 * Runs a study's save-on-close check and walks its series and those of the patient's other
 * studies. MMcheckSaveOnClose picks the images, of one series or of the whole study, and
 * SaveOnClose gathers their modified flags, may show a dialog, tags the modified images and then
 * changes the study status. A failed tag stops the status change. The remaining methods collect,
 * close or query series through two shared walks and turn to the patient link for other patients.
 */
#include "viewer/model/MMstudyNode.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLconnection.h"
#include "Sl/SLfields.h"
#include "objects/OBhub.h"
#include "ui/QyUIWaitDialog.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMsaveOnCloseDlg.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMnodeLinks.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/model/MMshell.h"

namespace {

const char *const kFinishedStatuses[] = {"CLOSED", "REPORTED", "REJECTED", "CANCELLED", "READ"};
// Every frame of an image: the image's own window flag.
constexpr int32_t kAnyFrame = 0;

// A stored window value as the connection takes it (whole units).
int32_t tagValue(float v) {
  // Infinity and NaN become 0, and the clamps come before the cast because converting an
  // out-of-range double to int32_t is undefined. With default rounding 40.5 gives 40 and 41.5
  // gives 42.
  if (!std::isfinite(v)) return 0;
  const double r = std::nearbyint(double(v));
  if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return int32_t(r);
}

// An image with several frames that has a frame showing its own window.
bool keepsFrameWindows(MMimageNodeLink *link) {
  return link && link->HasMultipleFrames() && link->GetFrameWindowFlag(kAnyFrame);
}

// GetNext returns the element at pos and moves pos on, so a loop pass must call this exactly once.
SLnode *nodeAt(CPtrList &list, POSITION &pos) { return static_cast<SLnode *>(list.GetNext(pos)); }

// The wait dialog over the main window while the connection works.
class BusyScope {
 public:
  explicit BusyScope(HWND window) {
    if (!window) return;
    CString text;
    text.LoadString(IDS_MM_SAVE_WAIT);
    m_dialog.reset(new CQyUIWaitDialog(CWnd::FromHandle(window), text, TRUE));
  }

 private:
  CMMwaitCursor m_cursor;
  std::unique_ptr<CQyUIWaitDialog> m_dialog;
};

}  // namespace

bool MMisFinishedStudyStatus(const char *status) {
  if (!status) return false;
  // Exact, case-sensitive match: "READ" is finished, "Read" is not.
  for (const char *finished : kFinishedStatuses)
    if (std::strcmp(status, finished) == 0) return true;
  return false;
}

// Called for one series after another while all documents close; the flag lets the study's images
// go through SaveOnClose once, and later calls return 1 whatever the first result was.
int32_t CMMstudyNode::CheckSaveOnCloseAll() {
  if (m_checkedOnClose) return 1;
  CPtrList images;
  CollectOfType(DB_Image, images);
  const int32_t result = SaveOnClose(images);
  m_checkedOnClose = 1;
  return result;
}

// Returns 0 only for a finished study without changes. Nothing to save, a declined dialog and a
// failed tag all return 1; a failure is told to the notifier, if there is one.
int32_t CMMstudyNode::SaveOnClose(CPtrList &images) {
  if (images.IsEmpty()) return 1;
  for (POSITION pos = images.GetHeadPosition(); pos;)
    if (nodeAt(images, pos)->IsModified()) {
      SetModified(true);
      break;
    }

  SLconnection *connection = GetConnection();
  const bool canChangeStatus = connection && connection->CanChangeStatus(DB_Study);
  const bool canTag = connection && connection->CanTag(DB_Image);
  if (!canChangeStatus && !canTag) return 1;
  if (!IsModified() && !canChangeStatus) return 1;

  // Over the main window, where the platform would put an ownerless dialog.
  const HWND window = MMgetMainWindow();
  CMMsaveOnCloseDlg dialog(window ? CWnd::FromHandle(window) : nullptr);
  if (IsModified() && canTag)
    for (POSITION pos = images.GetHeadPosition(); pos;) {
      SLnode *node = nodeAt(images, pos);
      if (!node->IsModified()) continue;
      dialog.SetImagesModified();
      if (keepsFrameWindows(MMgetImageNodeLink(node))) dialog.SetWindowsModified();
    }

  auto *study = static_cast<studyOB *>(GetRecord());
  char current[SL_FIELD_BUFFER] = {};
  if (study) OBstudyVaGet(study, IoNstudyStatusID, current, 0);
  if (MMisFinishedStudyStatus(current)) {
    if (!IsModified()) return 0;
    dialog.SetStudyRecord(study);
  }

  dialog.EnableStatus();
  CString newStatus = current;
  bool tagging = false;
  bool accepted = true;
  // When the dialog is not to be shown, accepted stays true and its preset fields are used as they
  // stand.
  if (dialog.m_showDialog == 1) {
    char accession[SL_FIELD_BUFFER] = {};
    if (study) OBstudyVaGet(study, IoNaccessionNumber, accession, 0);
    CString format, caption;
    format.LoadString(IDS_MM_SAVE_CAPTION);
    caption.Format(format, accession);
    dialog.SetCaption(caption);
    accepted = dialog.DoModal() == IDOK;
  }
  if (accepted) {
    // A connection that may not tag would refuse every image and so stop
    // the status change too: tagging needs the right.
    if (dialog.m_tagImages && canTag) {
      tagging = true;
      for (POSITION pos = images.GetHeadPosition(); pos;) {
        SLnode *node = nodeAt(images, pos);
        MMimageNodeLink *link = MMgetImageNodeLink(node);
        if (node->IsModified() && keepsFrameWindows(link))
          link->SetFrameWindowFlag(dialog.m_keepWindows, kAnyFrame);
      }
    }
    newStatus = dialog.m_status;
  }

  SLdatabaseScope database(study ? study->sourceId : DBgetCurrentDatabase());
  BusyScope busy(window);
  std::unique_ptr<SLconnectionNotifier> notifier;
  // Starts the notifier on first need, so a close that neither tags nor changes the status creates
  // none. connection is not null here, as one of the two rights was granted above.
  auto begin = [&] {
    if (notifier) return;
    notifier.reset(connection->CreateNotifier());
    if (notifier) notifier->Begin();
  };
  bool failed = false;
  if (tagging) {
    begin();
    int32_t counted = 0;
    SLnode *lastParent = nullptr;
    for (POSITION pos = images.GetHeadPosition(); pos && !failed;) {
      SLnode *node = nodeAt(images, pos);
      if (!node->IsModified()) continue;
      ++counted;
      MMimageNodeLink *link = MMgetImageNodeLink(node);
      auto *image = static_cast<imageOB *>(node->GetRecord());
      const bool flagged = link && link->GetFrameWindowFlag(kAnyFrame);
      const int code =
          flagged ? connection->TagImage(1, image, window, tagValue(link->GetStoredCenter()),
                                         tagValue(link->GetStoredWidth()))
                  : connection->TagImage(0, image, window, 0, 0);
      if (code) {
        failed = true;
        break;
      }
      // Cleared image by image: if the second of three tags fails, the first stays cleared while
      // the other two remain modified for a later check.
      node->SetModified(false);
      auto *parent = static_cast<SLnode *>(node->GetParent());
      // A series is done when the parent changes: for images of A, A, B, A is cleared on reaching
      // B, and B after the loop. After a failure the series in progress keeps its flags.
      if (lastParent && parent != lastParent) lastParent->ClearPendingFlags();
      lastParent = parent;
    }
    if (!failed && counted > 0) {
      if (lastParent) lastParent->ClearPendingFlags();
      // The connection untags the study's images as one: it gets the study.
      if (connection->UntagImage(reinterpret_cast<imageOB *>(study), window)) failed = true;
    }
  }
  if (!failed) {
    if (newStatus != current && canChangeStatus && study) {
      begin();
      // The record carries the new status into ChangeStudyStatus; a non-zero result puts the old
      // one back.
      OBstudyVaSet(study, IoNstudyStatusID, static_cast<const char *>(newStatus), 0);
      if (connection->ChangeStudyStatus(study, window)) {
        OBstudyVaSet(study, IoNstudyStatusID, current, 0);
        failed = true;
      } else {
        SetModified(false);
      }
    } else {
      // Also reached after a declined dialog, as newStatus still equals current. Images left
      // untagged keep their own flags, so a later SaveOnClose over them marks the study again.
      SetModified(false);
    }
  }
  if (notifier) failed ? notifier->Failed() : notifier->Succeeded();
  return 1;
}

// Returns 0 when the parent is not a viewer study node. While all documents close, the whole study
// is checked once; otherwise just this series' images are.
int32_t MMcheckSaveOnClose(SLnode *seriesNode) {
  auto *study = seriesNode ? dynamic_cast<CMMstudyNode *>(seriesNode->GetParent()) : nullptr;
  if (!study) return 0;
  MMshell *shell = MMgetShell();
  if (shell && shell->IsClosingAllDocuments()) return study->CheckSaveOnCloseAll();
  CPtrList images;
  seriesNode->CollectOfType(DB_Image, images);
  return study->SaveOnClose(images);
}

namespace {

// The next sibling is looked up after f returns, so f must leave n in the study's child list.
template <class F>
void forEachSeries(SLnode *study, F f) {
  for (SLnode *n = study->FindFirstChildOfType(DB_Series); n;
       n = n->FindNextSiblingOfType(DB_Series))
    if (auto *series = dynamic_cast<CMMseriesNode *>(n)) f(series);
}

// The patient's other studies that are the viewer's.
template <class F>
void forEachOtherStudy(CMMstudyNode *study, F f) {
  auto *patient = static_cast<SLnode *>(study->GetParent());
  if (!patient) return;
  for (SLnode *n = patient->FindFirstChildOfType(DB_Study); n;
       n = n->FindNextSiblingOfType(DB_Study))
    if (auto *other = dynamic_cast<CMMstudyNode *>(n); other && other != study) f(other);
}

}  // namespace

// IsOpen is also true for a series that has a waiting frame but no document.
void CMMstudyNode::CollectOpenSeries(CPtrList &seriesNodes) {
  forEachSeries(this, [&](CMMseriesNode *s) {
    if (s->IsOpen()) seriesNodes.AddTail(s);
  });
}

void CMMstudyNode::CloseAllSeries() {
  forEachSeries(this, [](CMMseriesNode *s) {
    if (s->IsOpen()) s->CloseDocument();
  });
}

void CMMstudyNode::CloseOtherStudies() {
  forEachOtherStudy(this, [](CMMstudyNode *other) { other->CloseAllSeries(); });
  if (MMpatientLink *patient = MMgetPatientLink(static_cast<SLnode *>(GetParent())))
    patient->CloseOtherPatients(0);
}

void CMMstudyNode::CollectOtherSeries(CPtrList &seriesNodes) {
  forEachOtherStudy(this, [&](CMMstudyNode *other) { other->CollectOpenSeries(seriesNodes); });
  if (MMpatientLink *patient = MMgetPatientLink(static_cast<SLnode *>(GetParent())))
    patient->CollectOtherPatients(seriesNodes);
}

void CMMstudyNode::SetFramesStateAll(int32_t value) {
  forEachSeries(this, [&](CMMseriesNode *s) {
    if (s->IsOpen()) s->SetFramesState(value);
  });
}

bool CMMstudyNode::HasOpenFiles() {
  bool open = false;
  // Once one series has answered true the others are no longer asked, though the walk still runs
  // to its end.
  forEachSeries(this, [&](CMMseriesNode *s) { open = open || s->HasOpenFiles(); });
  return open;
}
