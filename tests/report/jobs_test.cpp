// The manager's job list: jobs that are done are deleted from a posted
// message, never inside their own event; Terminate and RemoveAllJobs delete
// every job though each leaves the list as it goes; a job that does not run
// is deleted and reported.
#include <gtest/gtest.h>

#include <vector>

#include "report/RPresource.h"
#include "report/RPwordReport.h"
#include "report_fixture.h"

using namespace rptest;

namespace {

std::vector<int> g_deleted;

// A job as the manager relies on it: it holds the manager and leaves its
// list when deleted.
class FakeJob : public CRPwordReport {
 public:
  FakeJob(CRPsettings *listener, int id)
      : CRPwordReport(listener), m_id(id), m_manager(CRPmanager::GetInstance()) {}
  ~FakeJob() override {
    g_deleted.push_back(m_id);
    m_manager->RemoveJob(this);
    m_manager->Release();
  }
  // The server's Save or Quit event.
  void OnEvent() { m_manager->JobDone(this); }

 private:
  int m_id;
  CRPmanager *m_manager;
};

class JobsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    g_deleted.clear();
    start(ownerWnd());
  }
  FakeJob *add(int id) {
    auto *job = new FakeJob(manager->GetSettings(), id);
    manager->AddJob(job);
    return job;
  }
  CWinApp app_;  // the real job's wait cursor
};

TEST_F(JobsTest, ADoneJobIsDeletedAfterItsEventReturns) {
  FakeJob *a = add(1);
  add(2);
  manager->AddJob(a);  // listed once
  EXPECT_EQ(manager->GetJobCount(), 2);
  a->OnEvent();
  a->OnEvent();  // a second event before the message: still one deletion
  EXPECT_TRUE(g_deleted.empty());
  EXPECT_EQ(manager->GetJobCount(), 2);
  harness::pump();
  EXPECT_EQ(g_deleted, std::vector<int>{1});
  EXPECT_EQ(manager->GetJobCount(), 1);
}

TEST_F(JobsTest, TerminateDeletesEveryRunningJob) {
  for (int id = 1; id <= 3; ++id) add(id);
  add(4)->OnEvent();  // done, its message not yet handled
  manager->Terminate();
  EXPECT_EQ(g_deleted, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(manager->GetJobCount(), 0);
  harness::pump();  // the late message finds nothing to delete
  EXPECT_EQ(g_deleted.size(), 4u);
  manager->RemoveAllJobs();
  EXPECT_EQ(g_deleted.size(), 4u);
}

TEST_F(JobsTest, TheLastJobsToEndTakeTheManagerWithThem) {
  add(1)->OnEvent();
  add(2)->OnEvent();
  // The frame lets go first: only the jobs hold the manager, and the second
  // deletion drops its last reference.
  manager->Release();
  manager = nullptr;
  harness::pump();
  EXPECT_EQ(g_deleted, (std::vector<int>{1, 2}));
  manager = CRPmanager::GetInstance();  // a new one
  EXPECT_EQ(manager->GetJobCount(), 0);
}

TEST_F(JobsTest, AJobThatDoesNotRunIsReported) {
  // No word-processor server exists here: the job fails and -11 is shown.
  UserResetPrompts();
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(manager->GenerateWordReport(nullptr), nullptr);
  std::vector<USER_PROMPT> p = UserTakePrompts();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].text, loadText(IDS_RP_ERR_NO_SERVER));
  EXPECT_EQ(manager->GetJobCount(), 0);
}

}  // namespace
