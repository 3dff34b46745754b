// The study's save-on-close flow with a connection granting each right,
// image nodes that record their window flags, and the question dialog
// played by a script inside its modal loop; its settings round trip.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Sl/SLconnectionRegistry.h"
#include "Sl/connection_fixture.h"
#include "interact_fixture.h"
#include "platform/win/display/display.h"
#include "support/golden.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/controls/dlgctl.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMsaveOnCloseDlg.h"
#include "viewer/model/MMstudyNode.h"
#include "series_fakes.h"
#include "viewer_env.h"

using viewertest::FakeImageNode;
using viewertest::FakeShell;

namespace {

using Step = std::function<void(HWND)>;

// One DoTagImage call as it was received. The image pointer is only compared by address with a
// node's record, and centre and width hold the call's two integers, so a test sees the values
// after the flow has rounded them.
struct Tag {
  int32_t flag;
  imageOB *image;
  int32_t centre, width;
};

// Writes its own construction and destruction into the log beside the calls it gets, so one
// comparison of the whole list proves that a single notifier was made, told one result and
// deleted. The log belongs to the connection and must outlive the notifier, because the destructor
// still writes to it.
class Notifier : public SLconnectionNotifier {
 public:
  explicit Notifier(std::vector<std::string> *log) : log_(log) { log_->push_back("new"); }
  ~Notifier() override { log_->push_back("deleted"); }
  int Begin() override { return note("begin"); }
  int Succeeded() override { return note("succeeded"); }
  int Failed() override { return note("failed"); }

 private:
  int note(const char *what) {
    log_->push_back(what);
    return 0;
  }
  std::vector<std::string> *log_;
};

// Each override records its arguments first and then forwards to FakeConnection, where the call
// log and the scripted result codes are handled. A call scripted to fail therefore still shows up
// in tags or statusSeen.
class RightsConnection : public sltest::FakeConnection {
 public:
  std::vector<Tag> tags;
  std::vector<std::string> notifier;
  std::vector<std::string> statusSeen;  // the record's status inside the change
  SLconnectionNotifier *CreateNotifier() override { return new Notifier(&notifier); }

 protected:
  int DoTagImage(int32_t tag, imageOB *image, int32_t a, int32_t b, HWND window) override {
    tags.push_back({tag, image, a, b});
    return FakeConnection::DoTagImage(tag, image, a, b, window);
  }
  int DoChangeStudyStatus(studyOB *study, HWND window) override {
    // The status has to be read here, during the call: after a failure the flow puts the old
    // status back, and the record would no longer show what the connection was offered.
    char status[SL_FIELD_BUFFER] = {};
    OBstudyVaGet(study, IoNstudyStatusID, status, 0);
    statusSeen.push_back(status);
    return FakeConnection::DoChangeStudyStatus(study, window);
  }
};

// A series node whose viewer marks the test can set and read.
class MarkedSeries : public SLnode {
 public:
  // Sets both marks, while Marked() is true as long as either is left, so a test expecting false
  // requires that both were cleared.
  void Mark() { set(kPendingA | kPendingB, true); }
  bool Marked() const { return has(kPendingA) || has(kPendingB); }
};

class SaveOnClose : public viewertest::WindowTest {
 protected:
  // The main window must exist before any flow runs, since play() drives the dialog through the
  // idle messages this window receives. The AddUser here is paired with the registry's Release in
  // TearDown.
  void SetUp() override {
    viewertest::WindowTest::SetUp();
    viewerenv::freshSettings(user);
    InitCommonControls();
    shell.main = harness::make("Main", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 640, 480);
    MMsetShell(&shell);
    registry = SLgetConnectionRegistry();
    registry->AddUser();
    conn = static_cast<RightsConnection *>(registry->AddConnection(new RightsConnection));
    ASSERT_NE(conn, nullptr);
  }
  // Only the patient nodes are listed in roots, so taking their children off and releasing them
  // lets go of the whole tree. This comes before the registry and the shell are given up.
  void TearDown() override {
    for (SLnode *root : roots) {
      root->RemoveChildren();
      root->Release();
    }
    registry->Release();
    MMsetShell(nullptr);
    viewerenv::leaveSettings();
    viewertest::WindowTest::TearDown();
  }

  // patient > study (status, accession) > series > images (frames each).
  CMMstudyNode *makeStudy(const char *status, const std::vector<int> &frames, int seriesCount = 1) {
    patientOB *p = sltest::patient("P");
    studyOB *st = sltest::study("1.2");
    st->patient = p;
    // An empty status leaves the field unset rather than storing an empty text.
    if (*status) OBstudyVaSet(st, IoNstudyStatusID, status, 0);
    OBstudyVaSet(st, IoNaccessionNumber, "ACC42", 0);
    auto *patientNode = new SLnode;
    patientNode->SetRecord(p);
    auto *studyNode = new CMMstudyNode;
    studyNode->SetRecord(st);
    patientNode->AddLast(studyNode, true);
    // seriesNodes and images are flat lists that keep growing over series and over repeated calls.
    // With two images in each of three series, images[0] and images[1] belong to the first series
    // and images[2] opens the second.
    for (int s = 0; s < seriesCount; ++s) {
      seriesOB *se = sltest::series(("1.2." + std::to_string(s + 1)).c_str(), "CT");
      se->study = st;
      auto *seriesNode = new MarkedSeries;
      seriesNode->SetRecord(se);
      studyNode->AddLast(seriesNode, true);
      seriesNodes.push_back(seriesNode);
      for (size_t i = 0; i < frames.size(); ++i) {
        // The number comes from the count of all images made so far, so image UIDs stay distinct
        // across series and studies, unlike the series UIDs, which start again with each study.
        imageOB *im = sltest::image(("1.2.3." + std::to_string(images.size() + 1)).c_str());
        im->series = se;
        auto *node = new FakeImageNode(frames[i]);
        node->SetRecord(im);
        seriesNode->AddLast(node, true);
        images.push_back(node);
        // Gives up this function's own hold on the record; the node keeps using it, as the tests
        // read it back through GetRecord(). The series, study and patient records follow in the
        // same way, children before parents.
        OBobjectFree(im);
      }
      OBobjectFree(se);
    }
    OBobjectFree(st);
    OBobjectFree(p);
    roots.push_back(patientNode);
    return studyNode;
  }
  // The status right is filed under the study table and the tag right under the image table, so
  // the two can be granted independently.
  void grant(bool status, bool tag) {
    conn->allowed[DB_Study] = status;
    conn->allowed[DB_Image] = tag;
  }
  // Adds the images of every study made so far in the test, in creation order. A test that makes
  // several studies must pick its images itself.
  void fill(CPtrList &list) {
    for (SLnode *n : images) list.AddTail(n);
  }
  // Reads the record, not the node, so it shows what a status change really left behind.
  std::string status(CMMstudyNode *study) {
    char text[SL_FIELD_BUFFER] = {};
    OBstudyVaGet(static_cast<studyOB *>(study->GetRecord()), IoNstudyStatusID, text, 0);
    return text;
  }
  // Runs the flow; each time the question's loop is idle the next step
  // plays it (they run out: Cancel). The count of dialogs seen.
  int play(const std::function<void()> &flow, std::vector<Step> steps) {
    // Steps are counted across the whole flow, not per dialog: a second dialog carries on with the
    // step after the last one played.
    size_t next = 0;
    std::vector<HWND> boxes;
    // A modal dialog's loop sends WM_ENTERIDLE to the owner window, with the dialog's handle in
    // lParam. That lets the script act inside the loop although flow() has not returned yet.
    harness::handle(shell.main, WM_ENTERIDLE,
                    [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
                      handled = true;
                      HWND box = reinterpret_cast<HWND>(l);
                      // The same box can go idle several times, so it is counted only when its
                      // handle differs from the last one seen.
                      if (boxes.empty() || boxes.back() != box) boxes.push_back(box);
                      // The index moves on before the step runs, so an idle message arriving
                      // during the step gets the next one. A step that leaves the dialog open is
                      // followed by the next step or by Cancel, which keeps the loop from waiting
                      // forever.
                      if (next < steps.size())
                        steps[next++](box);
                      else
                        SendMessageA(box, WM_COMMAND, IDCANCEL, 0);
                      return 0;
                    });
    flow();
    // The handler refers to locals of this function and must be gone before they are.
    harness::handle(shell.main, WM_ENTERIDLE, nullptr);
    // Steps left over mean that a dialog the test counted on did not appear.
    EXPECT_EQ(next, steps.size());
    return int(boxes.size());
  }
  void setDword(const char *name, DWORD v) { user->SetDWORD(kMMsaveKeyPath, name, v); }
  // The result tells a value that was never stored from a stored 0.
  bool readDword(const char *name, DWORD &v) { return user->GetDWORD(kMMsaveKeyPath, name, v); }

  static std::string text(HWND w) {
    char buffer[256] = {};
    GetWindowTextA(w, buffer, sizeof buffer);
    return buffer;
  }
  static bool enabled(HWND box, int id) { return IsWindowEnabled(GetDlgItem(box, id)) != FALSE; }
  static std::string selectedStatus(HWND box) {
    HWND list = GetDlgItem(box, IDC_MM_SAVE_STATUS);
    const LRESULT i = SendMessageA(list, CB_GETCURSEL, 0, 0);
    // Without a selection CB_GETCURSEL answers a negative index, and the buffer stays empty.
    char buffer[32] = {};
    if (i >= 0) SendMessageA(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  // The match is exact, case included. If no entry matches, the selection stays as it was, and the
  // test then sees the proposed status instead of the wanted one.
  static void choose(HWND box, const char *status) {
    HWND list = GetDlgItem(box, IDC_MM_SAVE_STATUS);
    const LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char buffer[32] = {};
      SendMessageA(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
      if (std::string(buffer) == status) SendMessageA(list, CB_SETCURSEL, WPARAM(i), 0);
    }
  }
  // BM_SETCHECK touches this one button and does not clear the others of a radio group, so callers
  // set both halves of a pair.
  static void check(HWND box, int id, bool on) {
    SendMessageA(GetDlgItem(box, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  static void ok(HWND box) { SendMessageA(box, WM_COMMAND, IDOK, 0); }

  CSettingsKeyPtr user;
  FakeShell shell;
  SLconnectionRegistry *registry = nullptr;
  RightsConnection *conn = nullptr;
  std::vector<SLnode *> roots;
  std::vector<MarkedSeries *> seriesNodes;
  std::vector<FakeImageNode *> images;
};

// With neither right granted there is nothing to ask: no dialog, no notifier, and the modified
// image merely makes the study modified. The exact call list also proves that no operation was
// tried after the two rights were queried.
TEST_F(SaveOnClose, DicomConnectionOnlyMarksTheStudyModified) {
  CMMstudyNode *study = makeStudy("COMPLETED", {1, 2});
  grant(false, false);
  images[1]->SetModified(true);
  CPtrList list;
  fill(list);
  EXPECT_EQ(play([&] { EXPECT_EQ(study->SaveOnClose(list), 1); }, {}), 0);
  EXPECT_TRUE(study->IsModified());
  EXPECT_EQ(conn->names(), (std::vector<std::string>{"CanChangeStatus", "CanTag"}));
  EXPECT_TRUE(conn->notifier.empty());
  EXPECT_EQ(status(study), "COMPLETED");
  // An empty list and a study without viewer parent answer at once.
  CPtrList none;
  EXPECT_EQ(study->SaveOnClose(none), 1);
  auto *orphan = new SLnode;
  EXPECT_EQ(MMcheckSaveOnClose(orphan), 0);
  orphan->Release();
}

// Both rights are granted, so it is the finished status together with the lack of changes that
// ends the flow with 0. The last checks show that the status test is case sensitive.
TEST_F(SaveOnClose, FinishedUnmodifiedStudyIsLeftAlone) {
  for (const char *finished : {"READ", "CLOSED", "REPORTED", "REJECTED", "CANCELLED"}) {
    CMMstudyNode *study = makeStudy(finished, {1});
    grant(true, true);
    CPtrList list;
    // Only the image of this round's study; fill() would also add those of the earlier rounds.
    list.AddTail(images.back());
    EXPECT_EQ(play([&] { EXPECT_EQ(study->SaveOnClose(list), 0) << finished; }, {}), 0);
    EXPECT_EQ(status(study), finished);
  }
  EXPECT_TRUE(conn->notifier.empty());
  EXPECT_TRUE(MMisFinishedStudyStatus("READ"));
  EXPECT_FALSE(MMisFinishedStudyStatus("read"));
  EXPECT_FALSE(MMisFinishedStudyStatus("COMPLETED"));
}

// Three images cover the cases: the first is modified with one of its three frames flagged, the
// second is modified without a flag, and the third is unmodified and must not be tagged.
TEST_F(SaveOnClose, AcceptedDialogTagsKeepsWindowsAndChangesStatus) {
  CMMstudyNode *study = makeStudy("COMPLETED", {3, 1, 1});
  grant(true, true);
  seriesNodes[0]->Mark();
  images[0]->SetModified(true);
  images[0]->flags = {0, 1, 0};
  // Fractions chosen to tell rounding from truncation: 39.6 has to arrive as 40 and 400.4 as 400.
  images[0]->width = 400.4f, images[0]->centre = 39.6f;
  images[1]->SetModified(true);  // one frame, unflagged
  std::string caption;
  bool imagesGroup = false, windowsGroup = false, list = false;
  std::string proposed;
  CPtrList nodes;
  fill(nodes);
  play([&] { EXPECT_EQ(study->SaveOnClose(nodes), 1); }, {[&](HWND box) {
         caption = text(box);
         imagesGroup = enabled(box, IDC_MM_SAVE_TAG) && enabled(box, IDC_MM_SAVE_NO_TAG);
         windowsGroup = enabled(box, IDC_MM_SAVE_KEEP) && enabled(box, IDC_MM_SAVE_NO_KEEP);
         list = enabled(box, IDC_MM_SAVE_STATUS);
         proposed = selectedStatus(box);
         check(box, IDC_MM_SAVE_KEEP, true);
         check(box, IDC_MM_SAVE_NO_KEEP, false);
         choose(box, "REPORTED");
         ok(box);
       }});
  EXPECT_EQ(caption, "Closing study ACC42");
  EXPECT_TRUE(imagesGroup);
  EXPECT_TRUE(windowsGroup);
  EXPECT_TRUE(list);
  EXPECT_EQ(proposed, "READ");  // the default proposal for an open study
  // Two modified images give two tags. The one with a flagged frame carries flag 1 and its window,
  // the other flag 0 with centre and width 0.
  ASSERT_EQ(conn->tags.size(), 2u);
  EXPECT_EQ(conn->tags[0].flag, 1);
  EXPECT_EQ(conn->tags[0].image, images[0]->GetRecord());
  EXPECT_EQ(conn->tags[0].centre, 40);
  EXPECT_EQ(conn->tags[0].width, 400);
  EXPECT_EQ(conn->tags[1].flag, 0);
  EXPECT_EQ(conn->tags[1].centre, 0);
  EXPECT_EQ(conn->tags[1].width, 0);
  // Every frame of the multi-frame image follows the keep choice.
  EXPECT_EQ(images[0]->flags, (std::vector<int32_t>{1, 1, 1}));
  std::vector<std::string> operations;
  // Keeps the operations and drops the questions about rights, whose names begin with Can. The
  // order matters: the tags come first and the study status changes last.
  for (const std::string &name : conn->names())
    if (name.rfind("Do", 0) == 0) operations.push_back(name);
  EXPECT_EQ(operations, (std::vector<std::string>{"DoTagImage", "DoTagImage", "DoUntagImage",
                                                  "DoChangeStudyStatus"}));
  // Each operation must run while the connection is marked busy and against the source database.
  for (const sltest::Call &c : conn->calls)
    if (c.name.rfind("Do", 0) == 0) {
      EXPECT_TRUE(c.busy) << c.name;
      EXPECT_EQ(c.database, sltest::kSource) << c.name;
    }
  EXPECT_EQ(conn->statusSeen, (std::vector<std::string>{"REPORTED"}));
  EXPECT_EQ(status(study), "REPORTED");
  EXPECT_FALSE(images[0]->IsModified());
  EXPECT_FALSE(images[1]->IsModified());
  EXPECT_FALSE(study->IsModified());
  EXPECT_FALSE(seriesNodes[0]->Marked());  // its images are saved
  EXPECT_EQ(conn->notifier, (std::vector<std::string>{"new", "begin", "succeeded", "deleted"}));
  EXPECT_FALSE(CQyUIWaitDialog::IsAnyOpen());
}

// No steps are given, so play() answers the question with Cancel. The image stays modified and
// keeps its flags, while the study's own modified mark is cleared all the same.
TEST_F(SaveOnClose, CancelTagsNothingButClearsTheStudy) {
  CMMstudyNode *study = makeStudy("COMPLETED", {2});
  grant(true, true);
  images[0]->SetModified(true);
  images[0]->flags = {1, 1};
  CPtrList nodes;
  fill(nodes);
  EXPECT_EQ(play([&] { EXPECT_EQ(study->SaveOnClose(nodes), 1); }, {}), 1);
  EXPECT_TRUE(conn->tags.empty());
  EXPECT_FALSE(conn->called("DoChangeStudyStatus"));
  EXPECT_EQ(status(study), "COMPLETED");
  EXPECT_FALSE(study->IsModified());
  EXPECT_TRUE(images[0]->IsModified());
  EXPECT_EQ(images[0]->flags, (std::vector<int32_t>{1, 1}));
  EXPECT_TRUE(conn->notifier.empty());
}

// A stored 0 for the show flag suppresses the question and the stored choices take its place:
// image tag 0 means neither tag nor keep, and the status becomes VERIFIED. The notifier still
// runs, for the status change alone.
TEST_F(SaveOnClose, StoredChoicesApplyWithoutDialog) {
  setDword(kMMsaveDisplayWindow, 0);
  setDword(kMMsaveImageTag, 0);
  user->SetString(kMMsaveKeyPath, kMMsaveStudyStatus, "VERIFIED");
  CMMstudyNode *study = makeStudy("ARRIVED", {1});
  grant(true, true);
  images[0]->SetModified(true);
  CPtrList nodes;
  fill(nodes);
  EXPECT_EQ(play([&] { study->SaveOnClose(nodes); }, {}), 0);
  EXPECT_TRUE(conn->tags.empty());
  EXPECT_EQ(status(study), "VERIFIED");
  EXPECT_EQ(conn->notifier, (std::vector<std::string>{"new", "begin", "succeeded", "deleted"}));
  EXPECT_TRUE(images[0]->IsModified());  // not tagged, so not saved
  EXPECT_FALSE(study->IsModified());
}

// Tagging is the default choice, yet without the right no tag is attempted. The status still moves
// from STARTED to the default READ, and the image remains modified because it was not saved.
TEST_F(SaveOnClose, StatusOnlyConnectionChangesStatusOfModifiedStudy) {
  setDword(kMMsaveDisplayWindow, 0);  // the stored choice tags
  CMMstudyNode *study = makeStudy("STARTED", {1});
  grant(true, false);
  images[0]->SetModified(true);
  CPtrList nodes;
  fill(nodes);
  study->SaveOnClose(nodes);
  EXPECT_FALSE(conn->called("DoTagImage"));
  EXPECT_EQ(status(study), "READ");
  EXPECT_FALSE(study->IsModified());
  EXPECT_TRUE(images[0]->IsModified());
}

// The new status is written into the record before the connection is called, so the call sees
// READ. When it fails, STARTED is put back, the study stays modified and the notifier hears of the
// failure.
TEST_F(SaveOnClose, FailingStatusChangeWritesTheOldStatusBack) {
  setDword(kMMsaveDisplayWindow, 0);
  CMMstudyNode *study = makeStudy("STARTED", {1});
  grant(true, false);
  conn->codes["DoChangeStudyStatus"] = -81;
  study->SetModified(true);
  CPtrList nodes;
  fill(nodes);
  study->SaveOnClose(nodes);
  EXPECT_EQ(conn->statusSeen, (std::vector<std::string>{"READ"}));
  EXPECT_EQ(status(study), "STARTED");
  EXPECT_TRUE(study->IsModified());
  EXPECT_EQ(conn->notifier, (std::vector<std::string>{"new", "begin", "failed", "deleted"}));
}

// The first tag fails, so the second image is never tried, and neither untagging nor the status
// change follows. Every modified mark and the series marks survive, which leaves the work to be
// saved later.
TEST_F(SaveOnClose, FailingTagEndsTheWalkAndSkipsTheStatus) {
  setDword(kMMsaveDisplayWindow, 0);
  CMMstudyNode *study = makeStudy("STARTED", {1, 1});
  grant(true, true);
  seriesNodes[0]->Mark();
  conn->codes["DoTagImage"] = -40;
  images[0]->SetModified(true);
  images[1]->SetModified(true);
  CPtrList nodes;
  fill(nodes);
  study->SaveOnClose(nodes);
  EXPECT_EQ(conn->tags.size(), 1u);
  EXPECT_FALSE(conn->called("DoUntagImage"));
  EXPECT_TRUE(seriesNodes[0]->Marked());
  EXPECT_FALSE(conn->called("DoChangeStudyStatus"));
  EXPECT_TRUE(images[0]->IsModified());
  EXPECT_TRUE(images[1]->IsModified());
  EXPECT_TRUE(study->IsModified());
  EXPECT_EQ(status(study), "STARTED");
  EXPECT_EQ(conn->notifier, (std::vector<std::string>{"new", "begin", "failed", "deleted"}));
}

// The dialog's choices apply to this close, but without the use-last-settings value only the show
// flag is written. The image tag and the status must still be missing from the settings
// afterwards.
TEST_F(SaveOnClose, AcceptingStoresOnlyTheShowFlagUnlessLastSettingsAreUsed) {
  CMMstudyNode *study = makeStudy("COMPLETED", {1});
  grant(true, false);
  CPtrList nodes;
  fill(nodes);
  play([&] { study->SaveOnClose(nodes); }, {[&](HWND box) {
         check(box, IDC_MM_SAVE_SHOW_DIALOG, false);
         check(box, IDC_MM_SAVE_TAG, false);
         check(box, IDC_MM_SAVE_NO_TAG, true);
         ok(box);
       }});
  // Starts at a value other than the expected 0, so a read that leaves it untouched cannot pass.
  DWORD v = 7;
  EXPECT_TRUE(readDword(kMMsaveDisplayWindow, v));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(readDword(kMMsaveImageTag, v));
  std::string s;
  EXPECT_FALSE(user->GetString(kMMsaveKeyPath, kMMsaveStudyStatus, s));
  EXPECT_EQ(status(study), "READ");
  // The next close asks nothing.
  conn->calls.clear();
  // The first close left the study READ, a finished status that an unmodified study would keep
  // without any action. Setting it back to COMPLETED makes the second change visible.
  OBstudyVaSet(static_cast<studyOB *>(study->GetRecord()), IoNstudyStatusID, "COMPLETED", 0);
  EXPECT_EQ(play([&] { study->SaveOnClose(nodes); }, {}), 0);
  EXPECT_EQ(status(study), "READ");
}

// A finished status does not end the flow here because an image is modified. The question proposes
// the study's REPORTED rather than the stored VERIFIED, and accepting it unchanged makes no status
// call.
TEST_F(SaveOnClose, ModifiedFinishedStudyProposesItsOwnStatus) {
  setDword(kMMsaveUseLastSettings, 1);
  user->SetString(kMMsaveKeyPath, kMMsaveStudyStatus, "VERIFIED");
  CMMstudyNode *study = makeStudy("REPORTED", {2});
  grant(true, true);
  images[0]->SetModified(true);
  std::string proposed;
  // Starts true, so the later false can only come from the step.
  bool windows = true;
  CPtrList nodes;
  fill(nodes);
  play([&] { study->SaveOnClose(nodes); }, {[&](HWND box) {
         proposed = selectedStatus(box);
         windows = enabled(box, IDC_MM_SAVE_KEEP);  // no frame flagged
         // The check is set by message although the button is disabled, and the dialog still
         // stores it: 1 for tag plus 2 for keep gives 3.
         check(box, IDC_MM_SAVE_KEEP, true);
         check(box, IDC_MM_SAVE_NO_KEEP, false);
         ok(box);
       }});
  EXPECT_EQ(proposed, "REPORTED");
  EXPECT_FALSE(windows);
  DWORD v = 0;
  EXPECT_TRUE(readDword(kMMsaveImageTag, v));
  EXPECT_EQ(v, 3u);  // tag (the default) and keep
  EXPECT_TRUE(readDword(kMMsaveDisplayWindow, v));
  EXPECT_EQ(v, 1u);
  std::string s;
  EXPECT_TRUE(user->GetString(kMMsaveKeyPath, kMMsaveStudyStatus, s));
  EXPECT_EQ(s, "VERIFIED");  // a study's own status is not a default
  EXPECT_EQ(status(study), "REPORTED");
  EXPECT_FALSE(conn->called("DoChangeStudyStatus"));
  EXPECT_EQ(conn->tags.size(), 1u);
}

// While all documents close, the first series' question covers the study's six images, and the
// calls for the other two series answer 1 without a dialog.
TEST_F(SaveOnClose, StudyAskedOnceWhileAllDocumentsClose) {
  CMMstudyNode *study = makeStudy("COMPLETED", {1, 1}, 3);
  grant(true, true);
  for (FakeImageNode *n : images) n->SetModified(true);
  shell.closingAll = true;
  const int dialogs = play(
      [&] {
        for (MarkedSeries *series : seriesNodes) EXPECT_EQ(MMcheckSaveOnClose(series), 1);
      },
      {[&](HWND box) { ok(box); }});
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(study->IsCheckedOnClose());
  EXPECT_EQ(conn->tags.size(), images.size());  // all the study's images at once
  // Closing one window normally asks about that series' images only.
  shell.closingAll = false;
  conn->tags.clear();
  // One image in the first series and one in the second are modified again. Only the first may be
  // tagged, since just the first series' window closes.
  images[0]->SetModified(true);
  images[2]->SetModified(true);
  play([&] { MMcheckSaveOnClose(seriesNodes[0]); }, {[&](HWND box) { ok(box); }});
  ASSERT_EQ(conn->tags.size(), 1u);
  EXPECT_EQ(conn->tags[0].image, images[0]->GetRecord());
}

TEST_F(SaveOnClose, QuestionMatchesGolden) {
  // The display is shrunk to a fixed size so that the composed picture does not depend on the
  // configuration in force, which is put back at the end.
  DISPLAY_CONFIG saved{};
  DisplayGetConfig(&saved);
  DISPLAY_CONFIG c = saved;
  c.width = 520;
  c.height = 300;
  c.workArea = RECT{0, 0, 520, 300};
  ASSERT_TRUE(DisplayConfigure(&c));
  harness::pump();
  CMMstudyNode *study = makeStudy("COMPLETED", {2});
  grant(true, true);
  images[0]->SetModified(true);
  images[0]->flags = {1, 0};
  CPtrList nodes;
  fill(nodes);
  // One step: the picture is taken where the dialog stands, then Cancel.
  play([&] { study->SaveOnClose(nodes); }, {[&](HWND box) {
         // A fixed place makes the picture independent of where the dialog opened; the zero sizes
         // are ignored because of SWP_NOSIZE.
         SetWindowPos(box, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
         // Both windows are painted at once, the main window first, so that no pending paint is
         // missing from the composed screen.
         RedrawWindow(shell.main, nullptr, nullptr,
                      RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
         RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
         auto screen = display::current().compose();
         testsupport::expectGolden(screen->pixels.data(), screen->width, screen->height,
                                   std::string(QY_TEST_DATA) + "/viewer/save-on-close.png",
                                   "save-on-close.png");
         SendMessageA(box, WM_COMMAND, IDCANCEL, 0);
       }});
  DisplayConfigure(&saved);
}

TEST_F(SaveOnClose, SettingsRoundTrip) {
  {
    // The constructor loads the settings. Nothing is stored yet, so these are the defaults the
    // other tests count on.
    CMMsaveOnCloseDlg defaults;
    EXPECT_EQ(defaults.m_tagImages, 1);
    EXPECT_EQ(defaults.m_keepWindows, 0);
    EXPECT_EQ(defaults.m_status, "READ");
    EXPECT_EQ(defaults.m_showDialog, 1);
  }
  // The stored number packs two choices: bit 0 tags the images and bit 1 keeps the windows, so 2
  // reads as keep without tag. The four rows cover every combination.
  struct Row {
    DWORD imageTag;
    uint8_t tag, keep;
  } rows[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
  for (const Row &r : rows) {
    setDword(kMMsaveImageTag, r.imageTag);
    // A value other than 0 or 1 shows that the show flag is loaded as the number it is, not
    // reduced to on or off.
    setDword(kMMsaveDisplayWindow, 5);
    user->SetString(kMMsaveKeyPath, kMMsaveStudyStatus, "CLOSED");
    CMMsaveOnCloseDlg dlg;
    EXPECT_EQ(dlg.m_tagImages, r.tag) << r.imageTag;
    EXPECT_EQ(dlg.m_keepWindows, r.keep) << r.imageTag;
    EXPECT_EQ(dlg.m_status, "CLOSED");
    EXPECT_EQ(dlg.m_showDialog, 5);
    dlg.SaveSettings();  // no window: the status stays as stored
    DWORD v = 0;
    EXPECT_TRUE(readDword(kMMsaveImageTag, v));
    EXPECT_EQ(v, r.imageTag);
  }
}

}  // namespace
