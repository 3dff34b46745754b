// Documents, views and templates: type matching, the open and close life
// cycle, frame titles with several frames, updates with hints.
#include "fixture.h"

using namespace frametest;

namespace {

// Opening one.dcm first gives the template a live document to compare with, so the table covers
// both "already open" and rating by extension alone.
TEST_F(FrameTest, MatchDocTypeRatesPathsByOpenDocumentAndExtension) {
  CTestTemplate *seriesT = addTopLevelTemplate(IDR_SERIES);
  CDocument *open = seriesT->OpenDocumentFile("/data/study/one.dcm");
  ASSERT_NE(open, nullptr);
  struct Row {
    const char *path;
    CDocTemplate::Confidence want;
    bool matchesOpen;
  } rows[] = {
      {"/data/study/one.dcm", CDocTemplate::yesAlreadyOpen, true},
      {"/DATA/STUDY/ONE.DCM", CDocTemplate::yesAlreadyOpen, true},  // paths compare without case
      {"/data/study/two.DCM", CDocTemplate::yesAttemptNative, false},
      {"/data/study/two.dicom", CDocTemplate::yesAttemptNative, false},  // second filter part
      {"/data/study/two.txt", CDocTemplate::yesAttemptForeign, false},
      {"/data/study.dcm/two", CDocTemplate::yesAttemptForeign, false},  // a folder's dot
      {"", CDocTemplate::yesAttemptForeign, false},
  };
  for (const Row &r : rows) {
    // The out pointer starts as a non-null dummy, so the nullptr check below proves that
    // MatchDocType writes it in the rows without a match as well.
    CDocument *match = reinterpret_cast<CDocument *>(1);
    EXPECT_EQ(seriesT->MatchDocType(r.path, match), r.want) << r.path;
    EXPECT_EQ(match, r.matchesOpen ? open : nullptr) << r.path;
  }
}

TEST_F(FrameTest, OpenDocumentFileTakesTheBestTemplateAndTheFirstOfEqualOnes) {
  CTestTemplate *seriesT = addTopLevelTemplate(IDR_SERIES);
  CTestTemplate *reportT = addTopLevelTemplate(IDR_REPORT);
  // The seriesT template is registered first, so registration order alone would pick it. The .txt
  // path landing in reportT shows that the rating counts before the order.
  CDocument *a = app->OpenDocumentFile("/tmp/a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetDocTemplate(), reportT);  // native beats foreign
  EXPECT_EQ(a->GetTitle(), "a.txt");
  CDocument *b = app->OpenDocumentFile("/tmp/b.png");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetDocTemplate(), seriesT);  // both foreign: the first registered
  // The same path again gives the open document, no new one.
  int before = CTestDoc::live;
  // The path differs from the opened one only in case. An unchanged live count also rules out a
  // document that was built and then dropped.
  EXPECT_EQ(app->OpenDocumentFile("/tmp/A.TXT"), a);
  EXPECT_EQ(CTestDoc::live, before);
}

// Follows one OpenDocumentFile(nullptr) through to its result: the title, the view, the visible
// frame and the active pointers, then the numbering of a second document.
TEST_F(FrameTest, ANewDocumentGetsOneFrameOneViewAndOneInitialUpdate) {
  CTestTemplate *t = addTopLevelTemplate(IDR_SERIES);
  CDocument *doc = t->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "Series1");
  CTestView *view = firstView(doc);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->initialUpdates, 1);
  CFrameWnd *frame = view->GetParentFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_EQ(frame->GetActiveView(), view);
  EXPECT_EQ(frame->GetActiveDocument(), doc);
  // Asking again sends no second first update.
  frame->InitialUpdateFrame(doc, TRUE);
  // OpenDocumentFile has already sent the first update, so the count stays at 1 after the explicit
  // InitialUpdateFrame.
  EXPECT_EQ(view->initialUpdates, 1);
  // The view fills the frame's client area.
  CRect client, area;
  // GetClientRect answers in client coordinates and GetWindowRect in screen coordinates.
  // ScreenToClient brings the view's rectangle into the frame's system before the two are
  // compared.
  frame->GetClientRect(&client);
  view->GetWindowRect(&area);
  frame->ScreenToClient(&area);
  EXPECT_EQ(area, client);
  // Numbers count on; titles come from the template's document name.
  CDocument *second = t->OpenDocumentFile(nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetTitle(), "Series2");
  char text[64];
  ::GetWindowTextA(firstView(second)->GetParentFrame()->m_hWnd, text, sizeof text);
  EXPECT_STREQ(text, "Series2 - ");
}

TEST_F(FrameTest, ClosingTheLastFrameClosesAndDeletesTheDocument) {
  CTestTemplate *t = addTopLevelTemplate(IDR_SERIES);
  CDocument *doc = t->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  CFrameWnd *first = firstView(doc)->GetParentFrame();
  // A second frame on the same document: titles number the frames.
  CFrameWnd *second = t->CreateNewFrame(doc, first);
  ASSERT_NE(second, nullptr);
  // CreateNewFrame only builds the frame and its view. InitialUpdateFrame completes the opening,
  // as OpenDocumentFile did for the first frame.
  t->InitialUpdateFrame(second, doc);
  char text[64];
  ::GetWindowTextA(first->m_hWnd, text, sizeof text);
  EXPECT_STREQ(text, "Series1:1 - ");
  ::GetWindowTextA(second->m_hWnd, text, sizeof text);
  EXPECT_STREQ(text, "Series1:2 - ");
  // Closing one keeps the document; the other loses its number.
  HWND secondWnd = second->m_hWnd;
  ::SendMessageA(secondWnd, WM_CLOSE, 0, 0);
  // Checked through the saved handle, because a frame object deletes itself with its window and
  // the pointer must not be used after WM_CLOSE.
  EXPECT_FALSE(::IsWindow(secondWnd));
  EXPECT_EQ(CTestDoc::live, 1);
  ::GetWindowTextA(first->m_hWnd, text, sizeof text);
  EXPECT_STREQ(text, "Series1 - ");
  HWND firstWnd = first->m_hWnd;
  ::SendMessageA(firstWnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(firstWnd));
  // The first frame held the last view. With that view gone the document deletes itself, and the
  // template's list is empty as well.
  EXPECT_EQ(CTestDoc::live, 0);
  EXPECT_EQ(t->GetFirstDocPosition(), nullptr);
}

// Closes from the document's side instead of the frame's: one call has to take down both frames,
// while a second document of the same template stays until CloseAllDocuments.
TEST_F(FrameTest, OnCloseDocumentDestroysEveryFrameAndCloseAllEmptiesTemplates) {
  CTestTemplate *t = addTopLevelTemplate(IDR_SERIES);
  CDocument *doc = t->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  HWND f1 = firstView(doc)->GetParentFrame()->m_hWnd;
  // This frame gets no InitialUpdateFrame. It still holds a view on the document, so
  // OnCloseDocument has to find and destroy it too.
  CFrameWnd *f2 = t->CreateNewFrame(doc, nullptr);
  ASSERT_NE(f2, nullptr);
  HWND f2Wnd = f2->m_hWnd;
  ASSERT_NE(t->OpenDocumentFile(nullptr), nullptr);
  EXPECT_EQ(CTestDoc::live, 2);
  // Deletes the document, so doc and its frames must not be used afterwards; only the saved
  // handles are. The live count goes from 2 to 1.
  doc->OnCloseDocument();
  EXPECT_FALSE(::IsWindow(f1));
  EXPECT_FALSE(::IsWindow(f2Wnd));
  EXPECT_EQ(CTestDoc::live, 1);
  app->CloseAllDocuments(FALSE);
  EXPECT_EQ(CTestDoc::live, 0);
  EXPECT_EQ(t->GetFirstDocPosition(), nullptr);
}

TEST_F(FrameTest, AFailedNewDocumentLeavesNoFrameAndNoDocument) {
  CTestTemplate *t = addTopLevelTemplate(IDR_SERIES);
  // Makes the next CTestDoc::OnNewDocument return FALSE. The flag clears itself there, so it
  // covers one attempt.
  CTestDoc::failNextNew = true;
  EXPECT_EQ(t->OpenDocumentFile(nullptr), nullptr);
  EXPECT_EQ(CTestDoc::live, 0);
  EXPECT_EQ(UserLiveWindows(), 0);
  // The same for a template that makes no view.
  auto *viewless =
      new CTestTemplate(IDR_SERIES, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame), nullptr);
  app->AddDocTemplate(viewless);
  // Set again because the first failure used the flag up. Here there is no view whose destruction
  // could take the document along, so the failure path has to delete the document itself.
  CTestDoc::failNextNew = true;
  EXPECT_EQ(viewless->OpenDocumentFile(nullptr), nullptr);
  EXPECT_EQ(CTestDoc::live, 0);
  EXPECT_EQ(UserLiveWindows(), 0);
}

TEST_F(FrameTest, UpdateAllViewsPassesTheHintToEveryViewButTheSender) {
  CTestTemplate *t = addTopLevelTemplate(IDR_SERIES);
  CDocument *doc = t->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  CTestView *sender = firstView(doc);
  CFrameWnd *other = t->CreateNewFrame(doc, nullptr);
  ASSERT_NE(other, nullptr);
  // Opening has already logged updates through OnInitialUpdate; they are dropped so that the
  // comparison sees just the calls below.
  events.clear();
  // Two views exist and the sender is skipped, so one entry remains. It reads "a view" because the
  // receiver gets the sender's pointer.
  doc->UpdateAllViews(sender, 7);
  EXPECT_EQ(events, (std::vector<std::string>{"update from a view hint 7"}));
  events.clear();
  // With no sender nobody is skipped, and both views log the same line.
  doc->UpdateAllViews(nullptr, 3);
  EXPECT_EQ(events,
            (std::vector<std::string>{"update from none hint 3", "update from none hint 3"}));
}

}  // namespace
