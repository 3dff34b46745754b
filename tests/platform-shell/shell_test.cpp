// The shell: ShellExecute and the Internet-shortcut object run a fake
// xdg-open on PATH that records its working folder and argument vector;
// SHFileOperation deletes in a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/kernel/error.h"
#include "platform/win/shell/intshcut.h"
#include "platform/win/shell/shellapi.h"

namespace fs = std::filesystem;

namespace {

// Runs the shell calls against real files in a scratch folder, with a script placed first on PATH
// to answer as the desktop launcher. The fixture builds the folder and the environment, a test
// makes its calls, and launched() reads and deletes the log the script wrote, so a later check
// cannot mistake an earlier launch for its own. Environment variables are shared by the whole
// process, so the fixture resets them afterwards. The delete test compares returned codes with
// what is left on disk. The last test needs no fixture and covers class lookup.
void write(const fs::path &p, const std::string &text,
           fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // permissions change and a script is not still open for writing when it is run.
  std::ofstream(p) << text;
  fs::permissions(p, perms);
}

// A file that cannot be opened gives an empty vector, because getline fails at once; launched()
// relies on this to show that nothing ran.
std::vector<std::string> lines(const fs::path &p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// ShellExecute returns a number in a handle's type: above 32 means success, anything else is an
// error code.
intptr_t code(HINSTANCE h) { return reinterpret_cast<intptr_t>(h); }

class Shell : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders.
    root = fs::path(testing::TempDir()) / ("qy_shell_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "docs");
    log = root / "argv.log";
    // The fake launcher: working folder, then one argument a line; its exit
    // status from QY_FAKE_EXIT.
    write(
        root / "bin" / "xdg-open",
        "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$QY_FAKE_LOG\"\n"
        "exit ${QY_FAKE_EXIT:-0}\n",
        fs::perms::owner_all);
    // Copied into a string because the pointer from getenv may not survive the setenv below.
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The scratch folder comes first so that the fake wins the lookup. The old entries stay, so
    // touch could still be found if a file name were ever run as shell text.
    setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1);
    setenv("QY_FAKE_LOG", log.c_str(), 1);
    // Clears an inherited value, so the script falls back to its default status 0.
    unsetenv("QY_FAKE_EXIT");
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("QY_FAKE_LOG");
    unsetenv("QY_FAKE_EXIT");
    fs::remove_all(root);
  }
  // What the launcher was started with: working folder, then arguments;
  // empty when it did not run.
  std::vector<std::string> launched() {
    // The script always writes its working folder, so even a launch without arguments leaves one
    // line and differs from no launch.
    std::vector<std::string> l = lines(log);
    fs::remove(log);
    return l;
  }

  fs::path root, log;
  std::string oldPath;
};

TEST_F(Shell, OpensDocumentsAndAddressesFromAnArgumentVector) {
  const fs::path docs = root / "docs";
  // As shell text this name would split at the semicolon and run the substitution, creating x. As
  // one argument it stays whole.
  write(docs / "report 1;$(touch x).rtf", "{\\rtf1}");
  // A document relative to the working folder, in which the launcher runs.
  EXPECT_GT(
      code(ShellExecuteA(nullptr, "open", "report 1;$(touch x).rtf", nullptr, docs.c_str(), 1)),
      32);
  EXPECT_EQ(launched(),
            (std::vector<std::string>{docs.string(), (docs / "report 1;$(touch x).rtf").string()}));
  EXPECT_FALSE(fs::exists(docs / "x"));
  // An address goes as it stands; no verb means "open".
  const char *url = "http://example.org/a b?c=1&d='2'`id`";
  EXPECT_GT(code(ShellExecuteA(nullptr, nullptr, url, "ignored", nullptr, 1)), 32);
  std::vector<std::string> got = launched();
  // Stops the test before got[1] could read past the end. Exactly two lines, folder and address,
  // also shows that the parameter "ignored" was not passed on.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], url);
  EXPECT_GT(code(ShellExecuteA(nullptr, "open", "mailto:someone@example.org", nullptr, nullptr, 1)),
            32);
  EXPECT_EQ(launched().at(1), "mailto:someone@example.org");
}

TEST_F(Shell, RefusalsAndTheLaunchersVerdict) {
  const fs::path docs = root / "docs";
  write(docs / "run.sh", "#!/bin/sh\ntouch ran\n", fs::perms::owner_all);
  // Written without execute permission, so the refusal must come from the extension, matched
  // whatever its case.
  write(docs / "Evil.DESKTOP", "[Desktop Entry]\nExec=touch ran\n");
  // There is no extension here, and a comment precedes the group header, so checking the first
  // line alone would miss it.
  write(docs / "readme", "# a launcher by content\n[Desktop Entry]\nExec=touch ran\n");
  write(docs / "plain.txt", "text");
  fs::create_symlink(docs / "run.sh", docs / "link-to-run");
  struct Case {
    const char *verb, *file, *dir;
    intptr_t expected;
  };
  // These strings must outlive the table, which keeps only their c_str() pointers.
  const std::string dir = docs.string();
  const std::string runUrl = "file://" + (docs / "run.sh").string();
  const std::string nowhere = (docs / "nowhere").string();
  const Case cases[] = {
      {"open", "run.sh", dir.c_str(), SE_ERR_ACCESSDENIED},
      {"open", "link-to-run", dir.c_str(), SE_ERR_ACCESSDENIED},
      {"open", "Evil.DESKTOP", dir.c_str(), SE_ERR_ACCESSDENIED},
      {"open", "readme", dir.c_str(), SE_ERR_ACCESSDENIED},
      {"open", runUrl.c_str(), nullptr, SE_ERR_ACCESSDENIED},
      {"open", "missing.txt", dir.c_str(), SE_ERR_FNF},
      {"open", "", dir.c_str(), SE_ERR_FNF},
      {"open", "plain.txt", nowhere.c_str(), SE_ERR_PNF},
      {"print", "plain.txt", dir.c_str(), SE_ERR_NOASSOC},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(code(ShellExecuteA(nullptr, c.verb, c.file, nullptr, c.dir, 1)), c.expected);
    EXPECT_TRUE(launched().empty());  // nothing started
  }
  // Each script would have created this file in the working folder, so its absence also rules out
  // a run that bypassed the launcher.
  EXPECT_FALSE(fs::exists(docs / "ran"));

  // The launcher's own verdict: no program for it, a missing file.
  setenv("QY_FAKE_EXIT", "3", 1);
  // The same file opens when the launcher exits with 0, so the call has to wait for the exit
  // status and translate it.
  EXPECT_EQ(code(ShellExecuteA(nullptr, "open", "plain.txt", nullptr, dir.c_str(), 1)),
            SE_ERR_NOASSOC);
  setenv("QY_FAKE_EXIT", "2", 1);
  EXPECT_EQ(code(ShellExecuteA(nullptr, "open", "plain.txt", nullptr, dir.c_str(), 1)), SE_ERR_FNF);
  // No launcher at all.
  setenv("PATH", (root / "docs").c_str(), 1);
  // QY_FAKE_EXIT is still 2, so a launcher that ran after all would give SE_ERR_FNF and fail this
  // check.
  EXPECT_EQ(code(ShellExecuteA(nullptr, "open", "plain.txt", nullptr, dir.c_str(), 1)),
            SE_ERR_NOASSOC);
}

TEST_F(Shell, InternetShortcutOpensItsAddressTheSameWay) {
  IUniformResourceLocatorA *link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IUniformResourceLocatorA, reinterpret_cast<void **>(&link)),
            S_OK);
  EXPECT_EQ(link->SetURL("www.example.org/about", 0), URL_E_INVALID_SYNTAX);
  ASSERT_EQ(link->SetURL("www.example.org/about", IURL_SETURL_FL_GUESS_PROTOCOL), S_OK);
  LPSTR url = nullptr;
  ASSERT_EQ(link->GetURL(&url), S_OK);
  EXPECT_STREQ(url, "http://www.example.org/about");
  // GetURL hands the caller a string of its own, to be freed with the COM task allocator.
  CoTaskMemFree(url);
  URLINVOKECOMMANDINFOA info{sizeof info, IURL_INVOKECOMMAND_FL_ALLOW_UI, nullptr, "open"};
  EXPECT_EQ(link->InvokeCommand(&info), S_OK);
  EXPECT_EQ(launched().at(1), "http://www.example.org/about");
  ASSERT_EQ(link->SetURL("mailto:a@example.org", IURL_SETURL_FL_GUESS_PROTOCOL), S_OK);
  setenv("QY_FAKE_EXIT", "3", 1);  // no mail program
  EXPECT_EQ(link->InvokeCommand(&info), URL_E_UNREGISTERED_PROTOCOL);
  // The script writes its log before it exits, so the attempt is recorded even though the call
  // failed.
  EXPECT_EQ(launched().at(1), "mailto:a@example.org");
  EXPECT_EQ(link->Release(), 0u);
}

TEST_F(Shell, DeleteTakesFilesAndLinksNeverFolders) {
  const fs::path docs = root / "docs", outside = root / "keep.txt";
  // "~qyreport22" has no dot, yet "*.*" must match it, as Windows patterns do.
  for (const char *n : {"~qyreport1.rtf", "~qyreport22", "~qyreport.x.pdf", "other.rtf"})
    write(docs / n, "x");
  fs::create_directories(docs / "~qyreportdir");
  write(docs / "~qyreportdir" / "inner.rtf", "x");
  write(outside, "x");
  // The link's name matches but its target lies outside the folder: the link must go and the
  // target stay.
  fs::create_symlink(outside, docs / "~qyreportlink");
  // As the caller forms it: folder, a backslash, prefix and "*.*".
  const std::string pattern = docs.string() + "/\\~qyreport*.*";
  // The list ends with an empty name, hence two terminators after the last entry.
  std::string list = pattern + '\0' + '\0';
  // The aborted flag starts as TRUE, so the check after the call proves that it is cleared.
  SHFILEOPSTRUCTA op{
      nullptr, FO_DELETE, list.c_str(), nullptr, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI,
      TRUE,    nullptr,   nullptr};
  EXPECT_EQ(SHFileOperationA(&op), 0);
  EXPECT_FALSE(op.fAnyOperationsAborted);
  std::vector<std::string> left;
  for (const auto &e : fs::directory_iterator(docs)) left.push_back(e.path().filename());
  // Directory order is unspecified. After sorting, "~" comes after the letters.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"other.rtf", "~qyreportdir"}));
  EXPECT_TRUE(fs::exists(docs / "~qyreportdir" / "inner.rtf"));
  EXPECT_TRUE(fs::exists(outside));

  struct Case {
    std::string name;
    UINT func;
    INT expected;
  };
  // A wildcard counts only in the last part of a path. A pattern that matches nothing succeeds,
  // while a plain name that is missing is an error.
  const Case cases[] = {
      {(docs / "other.rtf").string(), FO_COPY, ERROR_NOT_SUPPORTED},
      {(root / "d*cs" / "other.rtf").string(), FO_DELETE, ERROR_INVALID_NAME},
      {(docs / "missing.rtf").string(), FO_DELETE, ERROR_FILE_NOT_FOUND},
      {(docs / "~qyreportdir").string(), FO_DELETE, ERROR_ACCESS_DENIED},
      {(root / "nowhere" / "*.*").string(), FO_DELETE, ERROR_PATH_NOT_FOUND},
      {(docs / "nothing*").string(), FO_DELETE, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string one = c.name + '\0' + '\0';
    SHFILEOPSTRUCTA o{nullptr, c.func, one.c_str(), nullptr, FOF_SILENT, FALSE, nullptr, nullptr};
    EXPECT_EQ(SHFileOperationA(&o), c.expected);
  }
  EXPECT_TRUE(fs::exists(docs / "other.rtf"));
  EXPECT_TRUE(fs::is_directory(docs / "~qyreportdir"));
  // Several names: each handled, the first failure answered.
  std::string two =
      (docs / "missing").string() + '\0' + (docs / "other.rtf").string() + '\0' + '\0';
  SHFILEOPSTRUCTA o{nullptr, FO_DELETE, two.c_str(), nullptr, FOF_SILENT, FALSE, nullptr, nullptr};
  EXPECT_EQ(SHFileOperationA(&o), ERROR_FILE_NOT_FOUND);
  // The missing first name did not stop the second from being deleted.
  EXPECT_FALSE(fs::exists(docs / "other.rtf"));
}

TEST(Com, ClassesAreFoundOnlyWhenRegistered) {
  CLSID id{};
  EXPECT_EQ(CLSIDFromProgID("Nobody.Registered", &id), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(id, GUID_NULL);
  ASSERT_EQ(CoRegisterProgID("InternetShortcut.Test", CLSID_InternetShortcut), S_OK);
  // Program names are found without regard to case.
  ASSERT_EQ(CLSIDFromProgID("internetshortcut.TEST", &id), S_OK);
  EXPECT_EQ(id, CLSID_InternetShortcut);
  CLSID parsed{};
  ASSERT_EQ(CLSIDFromString("{FBF23B40-E3F0-101B-8488-00AA003E56F8}", &parsed), S_OK);
  EXPECT_EQ(parsed, CLSID_InternetShortcut);
  // One digit short, no braces, and a last character that is not hexadecimal are among the refused
  // forms.
  for (const char *bad :
       {"{FBF23B40-E3F0-101B-8488-00AA003E56F}", "FBF23B40-E3F0-101B-8488-00AA003E56F8",
        "{FBF23B40-E3F0-101B-8488-00AA003E56FX}", ""})
    EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING) << bad;
  // Starts as non-null, so the check below proves that a failed call clears it.
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(CoCreateInstance(GUID_NULL, nullptr, CLSCTX_ALL, IID_IUnknown, &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  IUnknown *self = reinterpret_cast<IUnknown *>(1);
  // The outer object is a made-up address, so aggregation must be refused before the pointer is
  // used.
  EXPECT_EQ(CoCreateInstance(CLSID_InternetShortcut, self, CLSCTX_ALL, IID_IUnknown, &out),
            CLASS_E_NOAGGREGATION);
}

}  // namespace
