// Closing the other patients' windows when a series opens, as "action
// patient" asks; the confirmation dialog is scripted.
#include <string>

#include "base/BAsettingsManager.h"
#include "Sl/sl_fixture.h"
#include "frames_fixture.h"
#include "viewer/model/MMnodeFactory.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/views/MMopenOptions.h"
#include "viewer/views/MMpatientNode.h"

using namespace framestest;

namespace {

constexpr const char kOptOpen[] = "Software\\KORVENT\\Qyvu\\opt open";

// The scripted dialog: its answers in turn, the presets it was shown.
struct Script {
  std::vector<std::pair<bool, bool>> answers;  // (OK, remove ticked)
  std::vector<bool> presets;
  size_t next = 0;
} g_script;

bool scriptedQuestion(bool *remove) {
  g_script.presets.push_back(*remove);
  if (g_script.next >= g_script.answers.size()) return false;
  const auto [ok, ticked] = g_script.answers[g_script.next++];
  if (ok) *remove = ticked;
  return ok;
}

class PatientsTest : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    freshSettings();
    g_script = Script{};
    MMsetCloseOthersQuestion(scriptedQuestion);
    makeMain(1);
    p = new CMMpatientNode;
    q = new CMMpatientNode;
    roots.push_back(p);
    roots.push_back(q);
  }
  void options(DWORD action, DWORD remove) {
    CSettingsKeyPtr user;
    GetSettingsManager()->OpenUserRoot(user);
    ASSERT_TRUE(user->SetDWORD(kOptOpen, "action patient", action));
    ASSERT_TRUE(user->SetDWORD(kOptOpen, "remove patient", remove));
    MMgetOpenOptions()->Reset();
    MMgetOpenOptions()->Load();
  }
  FakeFrame *frameOf(const char *title, std::vector<SLnode *> patients) {
    FakeFrame *f = addFrame(title, RECT{0, 0, 150, 100});
    f->patients = std::move(patients);
    return f;
  }
  std::string open() {
    harness::pump();
    std::string s;
    for (CMMchildWnd *f : zOrder()) s += static_cast<FakeFrame *>(f)->GetTitle().GetString();
    return s;
  }
  CMMpatientNode *p = nullptr, *q = nullptr;
};

}  // namespace

TEST_F(PatientsTest, OptionsAreReadOnceAndCheckedEachValue) {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  struct Row {
    DWORD action, processing, remove, protocol;
    int32_t wantAction, wantProcessing;
    bool wantRemove;
    int32_t wantProtocol;
  } rows[] = {{2, 0, 1, 2, 2, 0, true, 2},
              {4, 9, 7, 0x1FF, 0, 1, true, 0xFF},
              {0xFFFFFFFF, 3, 0, 3, 0, 3, false, 3}};
  for (const Row &r : rows) {
    user->SetDWORD(kOptOpen, "action patient", r.action);
    user->SetDWORD(kOptOpen, "action processing", r.processing);
    user->SetDWORD(kOptOpen, "remove patient", r.remove);
    user->SetDWORD(kOptOpen, "protocol screen", r.protocol);
    CMMopenOptions o;
    o.Load();
    EXPECT_EQ(o.GetActionPatient(), r.wantAction) << r.action;
    EXPECT_EQ(o.GetActionProcessing(), r.wantProcessing) << r.processing;
    EXPECT_EQ(o.GetRemovePatient(), r.wantRemove) << r.remove;
    EXPECT_EQ(o.GetProtocolScreen(), r.wantProtocol) << r.protocol;
  }
  freshSettings();
  CMMopenOptions defaults;
  defaults.Load();
  EXPECT_EQ(defaults.GetActionPatient(), 0);
  EXPECT_EQ(defaults.GetActionProcessing(), 1);
  EXPECT_FALSE(defaults.GetRemovePatient());
  EXPECT_EQ(defaults.GetProtocolScreen(), 0);
}

// Which frames count as other patients': another patient, or two patients
// of which one is this; not this patient alone, not a frame of nobody.
TEST_F(PatientsTest, FramesOfOtherPatients) {
  frameOf("N", {});
  FakeFrame *both = frameOf("B", {p, q});
  frameOf("P", {p});
  FakeFrame *other = frameOf("Q", {q});
  CPtrList frames;
  frames.AddTail(static_cast<void *>(nullptr));  // emptied first
  p->CollectOtherPatientFrames(frames);
  ASSERT_EQ(frames.GetCount(), 2);
  EXPECT_EQ(frames.GetHead(), other);
  EXPECT_EQ(frames.GetTail(), both);
}

TEST_F(PatientsTest, ActionPatientSettings) {
  struct Row {
    DWORD action;
    std::vector<std::pair<bool, bool>> answers;
    const char *afterFirst;   // frames open after P's first series
    int32_t state;            // P's state then
    const char *afterSecond;  // after another Q window and P's next series
    size_t questions;
    std::vector<bool> requests;
  } rows[] = {
      {0, {}, "PQ", 3, "QPQ", 0, {}},
      {2, {}, "P", 2, "QP", 0, {false}},
      {3, {}, "P", 3, "P", 0, {false, false}},
      {1, {{false, false}}, "PQ", 0, "QPQ", 1, {}},
      {1, {{true, true}}, "P", 2, "QP", 1, {true}},
  };
  for (const Row &r : rows) {
    options(r.action, 0);
    g_script = Script{};
    g_script.answers = r.answers;
    frameOf("Q", {q});
    frameOf("P", {p});
    shell.closeRequests.clear();
    EXPECT_TRUE(p->QueryCloseOtherPatients());
    EXPECT_EQ(open(), r.afterFirst) << "action " << r.action;
    EXPECT_EQ(p->GetCloseState(), r.state) << "action " << r.action;
    frameOf("Q", {q});
    EXPECT_TRUE(p->QueryCloseOtherPatients());
    EXPECT_EQ(open(), r.afterSecond) << "action " << r.action;
    EXPECT_EQ(g_script.presets.size(), r.questions) << "action " << r.action;
    EXPECT_EQ(shell.closeRequests, r.requests) << "action " << r.action;
    // Closing the patient lets it be asked again.
    p->ClosePatient(0);
    EXPECT_EQ(p->GetCloseState(), CMMpatientNode::kNotAsked);
    for (CMMchildWnd *f : zOrder()) f->DestroyWindow();
  }
}

// The question is preset from "remove patient"; with no other patient's
// window open nothing is asked and the state stays.
TEST_F(PatientsTest, QuestionPresetAndNothingToClose) {
  options(1, 1);
  frameOf("P", {p});
  EXPECT_TRUE(p->QueryCloseOtherPatients());
  EXPECT_TRUE(g_script.presets.empty());
  EXPECT_EQ(p->GetCloseState(), CMMpatientNode::kNotAsked);
  frameOf("Q", {q});
  g_script.answers = {{true, false}};
  EXPECT_TRUE(p->QueryCloseOtherPatients());
  EXPECT_EQ(g_script.presets, std::vector<bool>{true});
  EXPECT_EQ(shell.closeRequests, std::vector<bool>{false}) << "the box was unticked";
  EXPECT_EQ(open(), "P");
}

// The node factory makes the viewer's patient node once it is registered.
TEST_F(PatientsTest, TheFactoryMakesPatientNodes) {
  CMMnodeFactory factory;
  for (bool registered : {true, false}) {
    if (registered)
      MMregisterPatientNode();
    else
      MMunregisterPatientNode();
    auto *record = reinterpret_cast<DBobject *>(sltest::patient("P"));
    factory.SetPendingRecord(record);
    auto *node = static_cast<SLnode *>(factory.CreateItem());
    OBobjectFree(record);  // the node holds its own
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(dynamic_cast<CMMpatientNode *>(node) != nullptr, registered);
    node->Release();
  }
}

namespace {

// A series window's document: closing it detaches it from its node.
class FakeDocument : public MMseriesDocument {
 public:
  explicit FakeDocument(CMMseriesNode *node) : m_node(node) { node->AttachDocument(this); }
  CQyOriginalImage *GetSeriesImage() override { return nullptr; }
  int32_t AddImage(CMMframe *, bool, int32_t) override { return 0; }
  void RefreshAfterLoad(bool, bool) override {}
  void SetFramesState(int32_t) override {}
  void ApplyToWinViews(SLnode *) override {}
  void ActivateFirstFrame() override {}
  void ActivateView() override {}
  void CloseViewFrames() override {}
  void SetClosing() override {}
  void CloseDocument() override {
    ++closed;
    m_node->DetachDocument(this);
  }
  int closed = 0;

 private:
  CMMseriesNode *m_node;
};

}  // namespace

// The study list's patients side by side: the other patients' open series
// close their documents and their frames close; a patient without open
// series is not one of them; kept patients may be asked again.
TEST_F(PatientsTest, ClosingOtherPatientsClosesTheirSeries) {
  options(kMMactionPatientOnce, 0);
  auto *list = newPatient();  // the tree's root
  struct Patient {
    CMMpatientNode *node;
    CMMseriesNode *series;
  };
  auto addPatient = [&](const char *id, bool withSeries) {
    auto *node = new CMMpatientNode;
    patientOB *pr = sltest::patient(id);
    node->SetRecord(reinterpret_cast<DBobject *>(pr));
    OBobjectFree(pr);
    list->AddLast(node, true);
    auto *study = new CMMstudyNode;
    studyOB *st = sltest::study((std::string("1.") + id).c_str());
    study->SetRecord(reinterpret_cast<DBobject *>(st));
    OBobjectFree(st);
    node->AddLast(study, true);
    CMMseriesNode *series = nullptr;
    if (withSeries) {
      series = new CMMseriesNode;
      seriesOB *se = sltest::series((std::string("1.") + id + ".1").c_str());
      series->SetRecord(reinterpret_cast<DBobject *>(se));
      OBobjectFree(se);
      study->AddLast(series, true);
    }
    return Patient{node, series};
  };
  Patient a = addPatient("A", true), b = addPatient("B", true), c = addPatient("C", false),
          d = addPatient("D", true);
  FakeDocument docA(a.series), docB(b.series), docD(d.series);
  frameOf("A", {a.node});
  frameOf("D", {d.node});
  frameOf("B", {b.node});
  frameOf("C", {c.node});

  CPtrList patients, series;
  b.node->CollectOtherPatients(patients, series);
  ASSERT_EQ(patients.GetCount(), 2) << "A before, D after; C has no open series";
  EXPECT_EQ(patients.GetHead(), a.node);
  EXPECT_EQ(patients.GetTail(), d.node);
  EXPECT_EQ(series.GetCount(), 2);

  EXPECT_TRUE(b.node->QueryCloseOtherPatients());
  EXPECT_EQ(shell.closeRequests, std::vector<bool>{false});
  EXPECT_EQ(docA.closed, 1);
  EXPECT_EQ(docD.closed, 1);
  EXPECT_EQ(docB.closed, 0);
  EXPECT_EQ(open(), "B") << "every frame of another patient closes";
  EXPECT_EQ(a.node->GetCloseState(), CMMpatientNode::kNotAsked);
  EXPECT_EQ(b.node->GetCloseState(), CMMpatientNode::kHandled);
  // Closing its own windows.
  b.node->ClosePatient(0);
  EXPECT_EQ(docB.closed, 1);
  EXPECT_EQ(b.node->GetCloseState(), CMMpatientNode::kNotAsked);
}
