// The series node without pixels: opening its window (the patient node's
// refusal, the empty frame, tiling), sharing a waiting frame, the study's
// walks over its series, the presentation states listed with the series
// record, and the display session matched by the series image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Sl/SLconnectionDCD.h"
#include "Sl/SLconnectionRegistry.h"
#include "Sl/connection_fixture.h"
#include "Sl/sl_fixture.h"
#include "dicom/DCODpresentationState.h"
#include "platform/win/user/msgbox.h"
#include "series_fakes.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/MMpresentationStates.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/model/MMtexts.h"

namespace {

class Frame : public MMseriesFrame {
 public:
  void SetDisplayedObject(SLnode *node, const char *t) override {
    shown = node;
    title = t ? t : "";
  }
  void Activate() override { ++activations; }
  void PostClose() override { ++closes; }
  SLnode *shown = nullptr;
  std::string title;
  int activations = 0, closes = 0;
};

class Shell : public viewertest::FakeShell {
 public:
  MMseriesFrame *OpenEmptySeriesFrame(int32_t screen, int32_t) override {
    screens.push_back(screen);
    if (refuse) return nullptr;
    frames.push_back(std::make_unique<Frame>());
    return frames.back().get();
  }
  void TileChildWindows(int32_t, int32_t) override { ++tilings; }
  std::vector<std::unique_ptr<Frame>> frames;
  std::vector<int32_t> screens;
  int tilings = 0;
  bool refuse = false;
};

class Patient : public SLnode, public MMpatientLink {
 public:
  bool QueryCloseOtherPatients() override {
    ++asked;
    return allow;
  }
  void CloseOtherPatients(int32_t ask) override { closedOthers.push_back(ask); }
  void CollectOtherPatients(CPtrList &list) override {
    for (SLnode *n : others) list.AddTail(n);
  }
  bool allow = true;
  int asked = 0;
  std::vector<int32_t> closedOthers;
  std::vector<SLnode *> others;
};

// A document that only counts its closes.
class Document : public MMseriesDocument {
 public:
  CQyOriginalImage *GetSeriesImage() override { return nullptr; }
  int32_t AddImage(CMMframe *, bool, int32_t) override { return 1; }
  void RefreshAfterLoad(bool, bool) override {}
  void SetFramesState(int32_t value) override { states.push_back(value); }
  void ApplyToWinViews(SLnode *object) override { shownObjects.push_back(object); }
  void ActivateFirstFrame() override { ++firstFrameActivations; }
  void ActivateView() override {}
  void CloseViewFrames() override { ++viewFramesClosed; }
  void SetClosing() override {}
  void CloseDocument() override { ++closes; }
  int closes = 0, viewFramesClosed = 0, firstFrameActivations = 0;
  std::vector<int32_t> states;
  std::vector<SLnode *> shownObjects;
};

// patient -> studies -> series nodes over records; removed whole.
struct Tree {
  Patient *patient = new Patient;
  std::vector<CMMstudyNode *> studies;
  std::vector<CMMseriesNode *> series;
  Tree(int studyCount, int seriesPerStudy) {
    for (int s = 0; s < studyCount; ++s) {
      auto *study = new CMMstudyNode;
      studyOB *studyRecord = sltest::study(("1.2.43.6." + std::to_string(s)).c_str());
      study->SetRecord(studyRecord);
      OBstudyFree(studyRecord);
      patient->AddLast(study, true);
      studies.push_back(study);
      for (int k = 0; k < seriesPerStudy; ++k) {
        auto *node = new CMMseriesNode;
        node->SetFrameItems(true);
        seriesOB *record = sltest::series(("1.2.43.7." + std::to_string(s * 10 + k)).c_str());
        OBseriesVaSet(record, IoNseriesDescription, "AXIAL", 0);
        node->SetRecord(record);
        OBseriesFree(record);  // the node holds it
        study->AddLast(node, true);
        series.push_back(node);
      }
    }
  }
  ~Tree() {
    for (CMMseriesNode *s : series) s->Close();
    patient->Remove();
  }
};

class SeriesNode : public ::testing::Test {
 protected:
  void SetUp() override { MMsetShell(&shell); }
  void TearDown() override { MMsetShell(nullptr); }
  Shell shell;
};

// Whether another thread (the reader's worker) could take the reader's lock.
bool readerFree() {
  bool free = false;
  std::thread([&] {
    free = CMMimageNode::GetReader().TryLock();
    if (free) CMMimageNode::GetReader().Unlock();
  }).join();
  return free;
}

// A DICOMDIR series holds the reader's lock while its records are read;
// the read it began ends it, even when its connection is gone by then.
TEST_F(SeriesNode, TheReadGivesTheReaderLockBack) {
  SLconnectionRegistry *registry = SLgetConnectionRegistry();
  ASSERT_NE(registry, nullptr);
  registry->AddUser();
  ASSERT_NE(
      registry->AddConnection(new sltest::FakeConnection(sltest::kSource, SL_CONNECTION_DICOMDIR)),
      nullptr);
  Tree tree(1, 1);
  CMMseriesNode *series = tree.series[0];
  ASSERT_NE(series->GetConnection(), nullptr);
  ASSERT_TRUE(readerFree());
  series->BeginRead();
  EXPECT_FALSE(readerFree());
  series->EndRead();
  EXPECT_TRUE(readerFree());
  series->BeginRead();
  registry->Release();  // the last user: the connection goes
  ASSERT_EQ(series->GetConnection(), nullptr);
  series->EndRead();
  EXPECT_TRUE(readerFree());  // the worker would wait for ever
  series->EndRead();          // an end without a begin gives nothing back
  EXPECT_TRUE(readerFree());
}

TEST_F(SeriesNode, OpeningAsksThePatientThenOpensOneEmptyWindow) {
  Tree tree(1, 1);
  CMMseriesNode *series = tree.series[0];
  series->SetDisplayScreen(2);
  // The patient node refuses: nothing opens.
  tree.patient->allow = false;
  EXPECT_FALSE(series->PrepareOpen());
  EXPECT_TRUE(shell.frames.empty());
  EXPECT_EQ(shell.tilings, 0);
  // Allowed: one titled frame on the node's screen, then the screen re-tiled.
  tree.patient->allow = true;
  EXPECT_TRUE(series->PrepareOpen());
  ASSERT_EQ(shell.frames.size(), 1u);
  EXPECT_EQ(shell.screens, std::vector<int32_t>{2});
  EXPECT_EQ(shell.frames[0]->shown, series);
  CString title;
  series->GetTitle(title);
  EXPECT_EQ(shell.frames[0]->title, title.GetString());
  EXPECT_NE(shell.frames[0]->title.find("AXIAL"), std::string::npos);
  EXPECT_EQ(shell.tilings, 1);
  // Open already: no second frame, but tiled again; activation goes to it.
  EXPECT_TRUE(series->PrepareOpen());
  EXPECT_EQ(shell.frames.size(), 1u);
  EXPECT_EQ(shell.tilings, 2);
  EXPECT_TRUE(series->FinishOpen());
  EXPECT_EQ(shell.frames[0]->activations, 1);
  // Closed: the frame stops showing it.
  series->OnRemoving();
  EXPECT_FALSE(series->IsOpen());
  EXPECT_EQ(shell.frames[0]->shown, nullptr);
  // A frame that cannot be made stops the open.
  shell.refuse = true;
  EXPECT_FALSE(series->PrepareOpen());
}

TEST_F(SeriesNode, AWaitingFrameIsTakenOverOrClosed) {
  Tree tree(1, 2);
  CMMseriesNode *first = tree.series[0], *split = tree.series[1];
  ASSERT_TRUE(first->PrepareOpen());
  Frame *frame = shell.frames[0].get();
  // A series split off a closed one takes its waiting frame.
  split->OnImageMoved(first);
  EXPECT_EQ(split->GetChildFrame(), frame);
  EXPECT_EQ(first->GetChildFrame(), nullptr);
  EXPECT_EQ(frame->shown, split);
  // An open series closes the other's window instead.
  ASSERT_TRUE(first->PrepareOpen());
  first->ShareFrame(split);
  EXPECT_EQ(frame->closes, 1);
  Document doc;
  split->AttachDocument(&doc);
  first->ShareFrame(split);
  EXPECT_EQ(doc.viewFramesClosed, 1);
  split->DetachDocument(&doc);
}

// An image of another size split off an open series: the series keeps its
// window for the images it still holds, and the new group opens its own.
TEST_F(SeriesNode, ASplitLeavesEveryGroupAWindow) {
  Tree tree(1, 2);
  CMMseriesNode *first = tree.series[0], *split = tree.series[1];
  auto holdImage = [](CMMseriesNode *series, const char *uid) {
    auto *node = new SLnode;
    imageOB *record = sltest::image(uid);
    node->SetRecord(record);
    OBimageFree(record);
    series->AddLast(node, true);
  };
  holdImage(first, "1.2.43.8.1");
  ASSERT_TRUE(first->PrepareOpen());
  Frame *waiting = shell.frames[0].get();
  split->OnImageMoved(first);
  EXPECT_EQ(first->GetChildFrame(), waiting);
  EXPECT_EQ(waiting->shown, first);
  EXPECT_EQ(split->GetChildFrame(), nullptr);
  ASSERT_TRUE(split->PrepareOpen());
  ASSERT_EQ(shell.frames.size(), 2u);
  EXPECT_EQ(split->GetChildFrame(), shell.frames[1].get());
  // An open group that takes an image of a series with images left closes
  // nothing of it.
  holdImage(split, "1.2.43.8.2");
  first->ShareFrame(split);
  split->ShareFrame(first);
  EXPECT_EQ(waiting->closes, 0);
  EXPECT_EQ(shell.frames[1]->closes, 0);
}

TEST_F(SeriesNode, TheStudyWalksItsOpenSeries) {
  Document docs[4];
  Tree tree(2, 2);
  // Open: series 0 and 1 of the first study, series 3 of the second.
  for (int i : {0, 1, 3}) tree.series[size_t(i)]->AttachDocument(&docs[i]);
  CPtrList open;
  tree.studies[0]->CollectOpenSeries(open);
  EXPECT_EQ(open.GetCount(), 2);
  tree.studies[0]->SetFramesStateAll(7);
  EXPECT_EQ(docs[0].states, std::vector<int32_t>{7});
  EXPECT_EQ(docs[1].states, std::vector<int32_t>{7});
  EXPECT_TRUE(docs[3].states.empty());
  // The other studies' open series, then the other patients'.
  SLnode *elsewhere = tree.series[2];
  tree.patient->others = {elsewhere};
  CPtrList others;
  tree.studies[0]->CollectOtherSeries(others);
  ASSERT_EQ(others.GetCount(), 2);
  EXPECT_EQ(others.GetHead(), tree.series[3]);
  EXPECT_EQ(others.GetTail(), elsewhere);
  // Closing series 0's others: its sibling, then the other study's series,
  // then the other patients' windows.
  tree.series[0]->CloseOthers();
  EXPECT_EQ(docs[0].closes, 0);
  EXPECT_EQ(docs[1].closes, 1);
  EXPECT_EQ(docs[3].closes, 1);
  EXPECT_EQ(tree.patient->closedOthers, std::vector<int32_t>{0});
  for (int i : {0, 1, 3}) tree.series[size_t(i)]->DetachDocument(&docs[i]);
}

// What the study list passes on reaches the document; the load error is
// shown once per series.
TEST_F(SeriesNode, NoticesReachTheDocumentAndTheLoadErrorShowsOnce) {
  Tree tree(1, 1);
  CMMseriesNode *series = tree.series[0];
  Document doc;
  series->AttachDocument(&doc);
  series->OnExpandChanged(true, true);  // no frames yet
  series->SetHasChildren(true);
  series->OnExpandChanged(true, false);
  series->OnExpandChanged(false, true);
  EXPECT_EQ(doc.firstFrameActivations, 0);
  series->OnExpandChanged(true, true);
  EXPECT_EQ(doc.firstFrameActivations, 1);
  SLnode note;
  series->OnImageFailed(&note);
  series->OnSeriesSplit(&note, nullptr);
  EXPECT_EQ(doc.shownObjects, (std::vector<SLnode *>{&note, &note}));
  series->DetachDocument(&doc);

  UserResetPrompts();
  UserScriptMessageBox(IDOK);
  series->ShowLoadError();
  series->ShowLoadError();
  const std::vector<USER_PROMPT> prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, MMloadText(6011));
  EXPECT_EQ(prompts[0].caption, MMloadText(6005));
  EXPECT_TRUE(prompts[0].type & MB_ICONERROR);
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
  UserResetPrompts();
}

// The presentation-state records of the series name the generated GSPS
// files; the frames find their states through the series node.
TEST_F(SeriesNode, PresentationStatesListedWithTheSeries) {
  auto *patient = new Patient;
  auto *series = new CMMseriesNode;
  series->SetFrameItems(true);
  seriesOB *record = sltest::series("1.2.43.1");
  series->SetRecord(record);
  patient->AddLast(series, true);
  CMMimageNode *nodes[2];
  const std::pair<const char *, int32_t> images[2] = {{"1.2.43.1.7", 3}, {"1.2.43.1.8", 1}};
  for (int i = 0; i < 2; ++i) {
    imageOB *im = sltest::image(images[i].first);
    OBimageVaSet(im, IoNnumberOfFrames, images[i].second, 0);
    nodes[i] = new CMMimageNode;
    nodes[i]->SetRecord(im);
    nodes[i]->SetFrameItems(true);
    OBimageFree(im);
    series->AddLast(nodes[i], true);
  }
  // Three records: frames 2 and 3, a cut file, the plain image.
  std::map<std::string, std::string> files = {
      {"A", "ps_frames.dcm"}, {"B", "ps_cut.dcm"}, {"C", "ps_plain.dcm"}};
  presentationStateOB *states[3];
  const char *names[3] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    states[i] = DBallocPresentationState();
    std::strcpy(states[i]->instanceUid, names[i]);
    if (i) states[i - 1]->next = states[i];
  }
  record->presentationStates = states[0];
  static std::map<std::string, std::string> *s_files;
  s_files = &files;
  CMMseriesNode::SetPresentationStatePath([](DBobject *r) {
    auto *ps = static_cast<presentationStateOB *>(r);
    return CString((std::string(QY_TEST_DATA) + "/viewer/" + (*s_files)[ps->instanceUid]).c_str());
  });

  EXPECT_EQ(series->LoadPresentationStates(), 2);
  DCODpresentationState *framed = series->FindPresentationState("1.2.43.1.7#2");
  ASSERT_NE(framed, nullptr);
  EXPECT_EQ(series->FindPresentationState("1.2.43.1.7#3"), framed);
  EXPECT_EQ(series->FindPresentationState("1.2.43.1.7#1"), nullptr);
  EXPECT_EQ(series->FindPresentationState("1.2.43.1.7"), nullptr);
  EXPECT_NE(series->FindPresentationState("1.2.43.1.8"), nullptr);

  // A concrete frame of the multi-frame image finds its state by its key.
  auto *image = new CQyOriginalImage(series, MM_TEMPLATE_GREY);
  auto *second = new CQyOriginalFrame(image, nodes[0], 1);
  auto *first = new CQyOriginalFrame(image, nodes[0], 0);
  image->AddTail(second);
  image->AddTail(first);
  EXPECT_EQ(second->GetPresentationState(), framed);
  EXPECT_EQ(first->GetPresentationState(), nullptr);
  // What the image's context menu lists: the frame's states, the first
  // being the one applied.
  DCODpresentationStateList *listed = second->GetPresentationStates();
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->End() - listed->Begin(), 1u);
  EXPECT_EQ(listed->GetAt(listed->Begin()), framed);
  EXPECT_EQ(first->GetPresentationStates(), nullptr);
  image->Release();

  CMMseriesNode::SetPresentationStatePath(nullptr);
  record->presentationStates = nullptr;
  for (presentationStateOB *s : states) {
    s->next = nullptr;
    DBfreePresentationState(s);
  }
  OBseriesFree(record);
  patient->Remove();
}

class Rule : public CMMdisplaySessionValues {
 public:
  std::string GetPrescale() const override { return "Lung"; }
  int32_t GetWLmode() const override { return 0; }
  std::string GetLutCorrection() const override { return ""; }
  int32_t GetInverseVideo() const override { return 0; }
  int32_t GetIgnoreOverlays() const override { return 0; }
  int32_t GetIgnorePState() const override { return 0; }
  int32_t GetInterpolation() const override { return -1; }
  std::string GetImInformation() const override { return "Chest"; }
  std::string GetLutName() const override { return ""; }
};

class Rules : public MMdisplaySessionRules {
 public:
  const CMMdisplaySessionValues *Match(const std::string &modality, int32_t, const std::string &,
                                       const std::string &callingAe,
                                       const std::string &description) const override {
    asked.push_back(modality + "|" + callingAe + "|" + description);
    return modality == "CT" && description == "LUNG" ? &rule : nullptr;
  }
  Rule rule;
  mutable std::vector<std::string> asked;
};

class Context : public MMdisplaySessionContext {
 public:
  void CopyFrom(const CMMdisplaySessionValues &rule) override {
    copied = &rule;
    prescale = rule.GetPrescale();
  }
  void SetImInformation(const std::string &name) override { imInformation = name; }
  void SetPrescale(const std::string &name) override { prescale = name; }
  const CMMdisplaySessionValues *copied = nullptr;
  std::string imInformation, prescale;
};

TEST_F(SeriesNode, TheDisplaySessionOfTheSeries) {
  Rules rules;
  MMsetDisplaySessionRules(&rules);
  struct Row {
    const char *modality, *description;
    int32_t matched;
    unsigned textInfo;
  } rows[] = {{"CT", "LUNG", 1, 0},
              {"CT", "HEAD", 0, kMMstrCtTextInfo},
              {"MR", "HEAD", 0, kMMstrMrTextInfo},
              {"PT", "", 0, kMMstrDefaultPreset}};
  for (const Row &r : rows) {
    auto *series = new CMMseriesNode;
    seriesOB *record = sltest::series("1.2.43.8", r.modality);
    OBseriesVaSet(record, IoNseriesDescription, r.description, OB_FIELD(22, 51), "SCANNER", 0);
    series->SetRecord(record);
    OBseriesFree(record);
    auto *image = new CQyOriginalImage(series, MM_TEMPLATE_GREY);
    Context context;
    EXPECT_EQ(image->MatchDisplaySession(&context), r.matched) << r.modality << r.description;
    EXPECT_EQ(rules.asked.back(), std::string(r.modality) + "|SCANNER|" + r.description);
    if (r.matched) {
      EXPECT_EQ(context.copied, &rules.rule);
      EXPECT_EQ(context.prescale, "Lung");
    } else {
      EXPECT_EQ(context.copied, nullptr);
      EXPECT_EQ(context.imInformation, MMloadText(r.textInfo));
      EXPECT_EQ(context.prescale, MMloadText(kMMstrDefaultPreset));
    }
    image->Release();
    series->Remove();
  }
  MMsetDisplaySessionRules(nullptr);
}

}  // namespace

// A medium's record may name any file as its state: one larger than a state
// file is (a private element of zeros, kept sparse, pads a valid state past
// the bound) is not read, the same state unpadded is.
TEST(SeriesStateFiles, AFileLargerThanAStateIsNotRead) {
  const std::string plain = std::string(QY_TEST_DATA) + "/viewer/ps_plain.dcm";
  char big[] = "/tmp/ps_bigXXXXXX";
  const int fd = mkstemp(big);
  ASSERT_GE(fd, 0);
  FILE *in = std::fopen(plain.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::vector<unsigned char> bytes(1 << 16);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  std::fclose(in);
  // (7FE1,1010) OB, explicit VR little endian, after every element of a state.
  const uint32_t length = uint32_t(kDCODmaxPresentationStateBytes);
  const unsigned char tagAndVr[8] = {0xE1, 0x7F, 0x10, 0x10, 'O', 'B', 0, 0};
  bytes.insert(bytes.end(), tagAndVr, tagAndVr + sizeof tagAndVr);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(length >> shift));
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ASSERT_EQ(ftruncate(fd, off_t(bytes.size()) + length), 0);
  close(fd);

  CMMpresentationStateMap unpadded, padded;
  EXPECT_EQ(MMcollectPresentationStates({plain}, "1.2.43.1", nullptr, unpadded), 1);
  EXPECT_FALSE(unpadded.IsEmpty());
  EXPECT_EQ(MMcollectPresentationStates({big}, "1.2.43.1", nullptr, padded), 0);
  EXPECT_TRUE(padded.IsEmpty());
  unlink(big);
}
