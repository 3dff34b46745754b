// The command line: switches begin with "-" only ("/" begins a path), the
// shell command it asks for, and the DDE open command.
#include "fixture.h"

using namespace frametest;

namespace {

// Passes argument lists through CWinApp's parser and compares the resulting command, file name and
// splash flag as plain values. A second test records the raw ParseParam calls. The last one skips
// parsing, hands a filled CCommandLineInfo and DDE strings to the application, and looks at the
// documents its template then holds.
struct Parsed {
  int command;
  std::string file;
  bool splash;
};

// Takes the list by value because it puts a program name in front, which the parser skips as
// argument 0.
Parsed parse(CWinApp &app, std::vector<const char *> args) {
  args.insert(args.begin(), "program");
  app.SetCommandLineArguments(static_cast<int>(args.size()), args.data());
  // A new object for each call, so no flag or file name carries over from the row before.
  CCommandLineInfo info;
  app.ParseCommandLine(info);
  return {info.m_nShellCommand, static_cast<LPCTSTR>(info.m_strFileName), info.m_bShowSplash != 0};
}

TEST_F(FrameTest, ParseCommandLineTable) {
  using C = CCommandLineInfo;
  struct Row {
    std::vector<const char *> args;
    Parsed want;
  } rows[] = {
      {{}, {C::FileNew, "", true}},
      {{"/data/one.dcm"}, {C::FileOpen, "/data/one.dcm", true}},  // a path, not a switch
      {{"/p"}, {C::FileOpen, "/p", true}},
      {{"-p", "/data/one.dcm"}, {C::FilePrint, "/data/one.dcm", true}},
      {{"-P"}, {C::FileNew, "", true}},  // shell switches keep their case
      {{"-dde"}, {C::FileDDE, "", true}},
      {{"-Embedding"}, {C::FileNew, "", false}},
      {{"-automation", "x.dcm"}, {C::FileOpen, "x.dcm", false}},
      {{"-RegServer"}, {C::AppRegister, "", true}},
      {{"-unregserver"}, {C::AppUnregister, "", true}},
      {{"a.dcm", "b.dcm"}, {C::FileOpen, "a.dcm", true}},  // the first file counts
      {{"-"}, {C::FileNew, "", true}},
  };
  for (const Row &r : rows) {
    Parsed got = parse(*app, r.args);
    std::string line;
    for (const char *a : r.args) line += std::string(a) + " ";
    EXPECT_EQ(got.command, r.want.command) << line;
    EXPECT_EQ(got.file, r.want.file) << line;
    EXPECT_EQ(got.splash, r.want.splash) << line;
  }
}

// A derived parser sees each switch without its "-" and the last flag once.
TEST_F(FrameTest, ParseParamSeesSwitchesWithoutTheirMarker) {
  // The override does not call the base class, so the list is filled but the command and file name
  // keep their initial values.
  struct Recorder : CCommandLineInfo {
    std::vector<std::string> seen;
    void ParseParam(LPCTSTR p, BOOL flag, BOOL last) override {
      seen.push_back(std::string(flag ? "switch " : "param ") + p + (last ? " last" : ""));
    }
  } info;
  const char *argv[] = {"program", "-DicomDir", "/cd/DICOMDIR", "-x"};
  app->SetCommandLineArguments(4, argv);
  app->ParseCommandLine(info);
  EXPECT_EQ(info.seen,
            (std::vector<std::string>{"switch DicomDir", "param /cd/DICOMDIR", "switch x last"}));
}

TEST_F(FrameTest, ProcessShellCommandAndTheDdeOpenCommand) {
  CTestTemplate *t = addTopLevelTemplate(IDR_SERIES);
  CCommandLineInfo info;
  info.m_nShellCommand = CCommandLineInfo::FileOpen;
  info.m_strFileName = "/data/one.dcm";
  EXPECT_TRUE(app->ProcessShellCommand(info));
  POSITION pos = t->GetFirstDocPosition();
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(t->GetNextDoc(pos)->GetPathName(), "/data/one.dcm");

  // FileNothing succeeds without opening a document, which the count at the end relies on.
  info.m_nShellCommand = CCommandLineInfo::FileNothing;
  EXPECT_TRUE(app->ProcessShellCommand(info));
  info.m_nShellCommand = CCommandLineInfo::AppRegister;
  // FALSE tells the caller not to go on into the main loop.
  EXPECT_FALSE(app->ProcessShellCommand(info));

  // A writable array, as the DDE handler takes a non-const string.
  char open[] = "[open(\"/data/two.dcm\")]";
  EXPECT_TRUE(app->OnDDECommand(open));
  char unterminated[] = "[open(\"/data/three.dcm";
  EXPECT_FALSE(app->OnDDECommand(unterminated));
  char other[] = "[print(\"/data/two.dcm\")]";
  EXPECT_FALSE(app->OnDDECommand(other));
  int docs = 0;
  // GetNextDoc moves p on by reference, so the loop needs no step of its own.
  for (POSITION p = t->GetFirstDocPosition(); p; t->GetNextDoc(p)) ++docs;
  // One document from the shell command and one from the DDE open; the refused commands added
  // none.
  EXPECT_EQ(docs, 2);
}

}  // namespace
