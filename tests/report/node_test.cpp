// The report node: opening a text record writes its document to a new
// read-only temporary file and shows it with the desktop's opener (a fake
// xdg-open on PATH) or the format's viewer (a fake program whose path has
// blanks), which is reaped when it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "Ob_db/Db/DBrecords.h"
#include "Sl/SLfileReader.h"
#include "objects/OBhub.h"
#include "report/RPreportNode.h"
#include "report/RPresource.h"
#include "report_fixture.h"

using namespace rptest;

namespace {

const std::string kReport = std::string(QY_TEST_DATA) + "/import/report_text.dcm";

// A program that records its arguments, its working folder and its process
// id, one per line, into log.
void writeRecorder(const std::string &path, const std::string &log) {
  std::ofstream(path) << "#!/bin/sh\n"
                      << "{ for a in \"$@\"; do echo \"arg:$a\"; done; echo \"cwd:$(pwd)\"; "
                      << "echo \"pid:$$\"; } > '" << log << "'\n";
  fs::permissions(path, fs::perms::owner_all);
}

// The lines of a log once its writer has finished (its pid line written).
std::string waitForLog(const std::string &log) {
  for (int i = 0; i < 500; ++i) {
    const std::string s = readAll(log);
    if (s.find("pid:") != std::string::npos && s.back() == '\n') return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return readAll(log);
}

// True once the process is gone, zombie included: its parent reaped it.
bool reaped(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ReportNodeTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    SLdicomTextFile reader;
    DBobject *record = nullptr;
    ASSERT_EQ(reader.ReadText(kReport.c_str(), &record, nullptr), 0);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->objectType, DB_Text);
    text = static_cast<textOB *>(record);
    expected = dir + "/expected.bin";
    ASSERT_EQ(SLwriteDicomFile(text, kReport.c_str(), expected.c_str(), nullptr), 0);
    bin = dir + "/bin";
    fs::create_directories(bin);
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override {
    delete node;
    if (text) {
      studyOB *study = text->parent && text->parent->objectType == DB_Study
                           ? static_cast<studyOB *>(text->parent)
                           : nullptr;
      patientOB *patient = study ? study->patient : nullptr;
      OBobjectFree(text);
      if (study) OBobjectFree(study);
      if (patient) OBobjectFree(patient);
    }
    setenv("PATH", oldPath.c_str(), 1);
    ReportTest::TearDown();
  }
  // A node over the record, its text the record's file, as the study list
  // makes it.
  SLnode *makeNode() {
    SLnode *n = RPnewReportNode();
    n->SetRecord(text);
    n->SetText(kReport.c_str());
    return n;
  }
  // The one temporary document, or "".
  std::string onlyDocument() {
    std::string found;
    int count = 0;
    for (const auto &e : fs::directory_iterator(tmp)) {
      found = e.path().string();
      ++count;
    }
    return count == 1 ? found : "";
  }
  void expectReadOnlyDocument(const std::string &path) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(readAll(path), readAll(expected));
  }

  textOB *text = nullptr;
  SLnode *node = nullptr;
  std::string expected, bin, oldPath;
};

TEST_F(ReportNodeTest, OpensWithTheDesktopsOpenerInTheTemporaryFolder) {
  ASSERT_FALSE(readAll(expected).empty());
  const std::string log = dir + "/opener.log";
  writeRecorder(bin + "/xdg-open", log);
  start(ownerWnd());
  node = makeNode();
  bool separately = true;
  EXPECT_TRUE(node->PrepareChildren(separately));
  EXPECT_FALSE(separately);
  const int32_t f = manager->FindFormat(text->format);
  const std::string doc = onlyDocument();
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(doc, tmp + "/~qyreport0." + std::string(manager->GetFormatExtension(f)));
  expectReadOnlyDocument(doc);
  const std::string lines = waitForLog(log);
  EXPECT_NE(lines.find("arg:" + doc + "\ncwd:" + tmp + "\n"), std::string::npos) << lines;
  EXPECT_TRUE(node->ShowInformation(owner));
  EXPECT_TRUE(UserTakePrompts().empty());
}

TEST_F(ReportNodeTest, OpensWithTheFormatsViewerWhosePathHasBlanksAndReapsIt) {
  const std::string viewerDir = dir + "/my viewers";
  fs::create_directories(viewerDir);
  const std::string viewer = viewerDir + "/show doc; touch pwned";
  const std::string log = dir + "/viewer.log";
  writeRecorder(viewer, log);
  start(ownerWnd());
  const int32_t f = manager->FindFormat(text->format);
  manager->GetSettings()->SetViewer(f, viewer.c_str());
  node = makeNode();
  bool separately = true;
  EXPECT_TRUE(node->PrepareChildren(separately));
  const std::string doc = onlyDocument();
  ASSERT_FALSE(doc.empty());
  expectReadOnlyDocument(doc);
  const std::string lines = waitForLog(log);
  // The file is the one argument.
  EXPECT_EQ(lines.find("arg:" + doc + "\ncwd:"), 0u) << lines;
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(tmp + "/pwned"));
  const size_t at = lines.find("pid:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(reaped(static_cast<pid_t>(std::stol(lines.substr(at + 4)))));

  // A second open takes the next name.
  EXPECT_TRUE(node->PrepareChildren(separately));
  EXPECT_TRUE(fs::exists(tmp + "/~qyreport1." + std::string(manager->GetFormatExtension(f))));
  waitForLog(log);
}

TEST_F(ReportNodeTest, FailuresAreShownAndTheNodeStillAnswers) {
  start(ownerWnd());
  const int32_t f = manager->FindFormat(text->format);
  // A viewer that does not exist: one box naming it.
  manager->GetSettings()->SetViewer(f, (dir + "/no such viewer").c_str());
  node = makeNode();
  UserResetPrompts();
  UserScriptMessageBox(IDOK);
  bool separately = true;
  EXPECT_TRUE(node->PrepareChildren(separately));
  std::vector<USER_PROMPT> p = UserTakePrompts();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].text,
            std::string(RPformatError(RP_ERR_NO_VIEWER, (dir + "/no such viewer").c_str())));

  // A format without extensions: -2 names the format, no file is made.
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  manager->GetSettings()->SetExtensionText(f, "");
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(manager->OpenDocument(text, kReport.c_str()), RP_ERR_NO_EXTENSION);
  p = UserTakePrompts();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].text, std::string(RPformatError(RP_ERR_NO_EXTENSION, text->format)));
  EXPECT_TRUE(fs::is_empty(tmp));

  // A record whose file cannot be read: the study list reports it; the
  // temporary file does not stay behind.
  manager->GetSettings()->SetExtensionText(f, "txt");
  UserResetPrompts();
  UserScriptMessageBox(IDOK);
  EXPECT_NE(manager->OpenDocument(text, (dir + "/missing.dcm").c_str()), 0);
  EXPECT_EQ(UserTakePrompts().size(), 1u);
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(ReportNodeTest, ANodeWithoutRecordOpensNothing) {
  start();
  node = RPnewReportNode();
  bool separately = true;
  EXPECT_FALSE(node->PrepareChildren(separately));
  EXPECT_FALSE(separately);
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
