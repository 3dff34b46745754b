/*
 * Checks the settings store: registry keys for the user and the machine, each backed by a
 * read-only layer of XML defaults. Reads try the registry first and then the direct parent, while
 * the calls with Own in their name look at the registry alone. The fixture empties both roots
 * before each test, so whatever is found comes from the test itself or from the XML files of the
 * shared environment. The read-only switch and the file dialog are global to the process and are
 * put back after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/BAregistrySettingsKey.h"
#include "base/BAsettingsManager.h"
#include "base/BAxmlSettingsKey.h"
#include "platform/mfc/afxcoll.h"
#include "settings_env.h"
#include "support/child_process.h"

using testsupport::ChildResult;
using testsupport::runInChild;

namespace {

using settingsenv::kGeneral;
using settingsenv::kQyvu;

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null sub-key removes everything below the root. This goes to the registry directly, so the
    // manager's read-only switch has no say in it.
    RegDeleteTreeA(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, nullptr);
    GetSettingsManager()->SetReadOnly(FALSE);
    GetSettingsManager()->OpenUserRoot(user);
    GetSettingsManager()->OpenMachineRoot(machine);
  }
  void TearDown() override {
    // ReadOnlySwitch ends with the switch on, and the scripted dialog is a local of its test.
    // Resetting both here also covers a test that an ASSERT left early.
    GetSettingsManager()->SetReadOnly(FALSE);
    SetSettingsFileDialog(nullptr);
  }
  // Forget the hive in memory, as a new process would.
  static void restart() {
    char path[4096];
    // The path is set to the value it already has; it is the setting that makes the registry drop
    // what it holds and read the file again.
    RegGetHiveFileA(HKEY_CURRENT_USER, path, sizeof path);
    RegSetHiveFileA(HKEY_CURRENT_USER, path);
  }
  CSettingsKeyPtr user;
  CSettingsKeyPtr machine;
};

// Answers file dialog requests from fields the test sets and records what was asked. It hands over
// the answer even when confirm is false, so a caller must go by the return value.
struct ScriptedDialog : ISettingsFileDialog {
  bool confirm = true;
  CString answer;
  std::vector<SettingsFileDialogRequest> asked;
  // The filter text is copied during the call, so it can be compared after the caller's own string
  // is gone.
  std::vector<std::string> filters;
  // Up at the start of a wait cursor and down at its end; 0 after a call means the two were
  // balanced.
  int waits = 0;
  bool Ask(const SettingsFileDialogRequest &request, CString &chosen) override {
    asked.push_back(request);
    filters.push_back(request.filter);
    chosen = answer;
    return confirm;
  }
  void BeginWaitCursor() override { waits++; }
  void EndWaitCursor() override { waits--; }
};

}  // namespace

TEST_F(SettingsStore, LayeredReadsFallBackOneLevel) {
  DWORD d = 0;
  ASSERT_TRUE(user->GetDWORD(kGeneral, "MultInst", d));  // from the user XML file
  EXPECT_EQ(d, 1u);
  ASSERT_TRUE(user->SetDWORD(kGeneral, "MultInst", 0));
  ASSERT_TRUE(user->GetDWORD(kGeneral, "MultInst", d));  // the registry hides the file
  EXPECT_EQ(d, 0u);
  // The machine hive lives with the installation's configuration files.
  char hive[4096];
  RegGetHiveFileA(HKEY_LOCAL_MACHINE, hive, sizeof hive);
  EXPECT_EQ(std::string(hive), settingsenv::configFile("HKEY_LOCAL_MACHINE.reg"));
  ASSERT_TRUE(machine->GetDWORD("Software\\KORVENT", "Machine", d));
  EXPECT_EQ(d, 7u);
  // The value sits in the machine's XML file, and the user's chain does not lead there.
  EXPECT_FALSE(user->GetDWORD("Software\\KORVENT", "Machine", d));

  // A parent's parent is never asked.
  CSettingsKey *middle =
      new CRegistrySettingsKey(HKEY_LOCAL_MACHINE, GetSettingsManager()->GetUserXmlKey());
  // The chain is now top, middle, user XML file. "Hidden" is in the file alone: middle finds it in
  // its parent, but top asks middle for its own values and gets nothing.
  CSettingsKey *top = new CRegistrySettingsKey(HKEY_CURRENT_USER, middle);
  // Creating a key gives the caller one reference, and top took another as its child. After this
  // release middle lives exactly as long as top.
  middle->Release();  // top holds it now
  EXPECT_TRUE(middle->GetDWORD(kGeneral, "Hidden", d));
  EXPECT_FALSE(top->GetDWORD(kGeneral, "Hidden", d));
  top->Release();

  // No read converts between types; outputs stay untouched on failure.
  ASSERT_TRUE(user->SetString(kGeneral, "Text", "12"));
  // A marker value, to show that a failed read does not write to its output.
  d = 77;
  EXPECT_FALSE(user->GetDWORD(kGeneral, "Text", d));
  EXPECT_EQ(d, 77u);
  std::string s = "keep";
  EXPECT_FALSE(user->GetString(kGeneral, "MultInst", s));
  EXPECT_EQ(s, "keep");
  // A negative number survives the trip through a DWORD, and read as a bool anything but 0 is
  // true.
  ASSERT_TRUE(user->SetInt(kGeneral, "Neg", -5));
  int i = 0;
  bool b = false;
  ASSERT_TRUE(user->GetInt(kGeneral, "Neg", i));
  EXPECT_EQ(i, -5);
  ASSERT_TRUE(user->GetBool(kGeneral, "Neg", b));
  EXPECT_TRUE(b);
  char bin[3];
  ASSERT_TRUE(user->SetBinary(kGeneral, "Bin", "ab", 2));
  // The size asked for must match the stored one: two bytes were written, so asking for three
  // fails and asking for two succeeds.
  EXPECT_FALSE(user->GetBinary(kGeneral, "Bin", bin, 3));
  EXPECT_TRUE(user->GetBinary(kGeneral, "Bin", bin, 2));
  // A value that was never given a type cannot be stored.
  CSettingsValue none;
  EXPECT_FALSE(user->SetValue(kGeneral, "None", none));
}

TEST_F(SettingsStore, ValuesSurviveRestartWithTheirTypes) {
  CStringList list;
  list.AddTail("one");
  // In a multi-string value an empty string marks the end, so "three" is stored behind the end
  // mark and not read back.
  list.AddTail("");
  list.AddTail("three");
  ASSERT_TRUE(user->SetMultiString(kGeneral, "List", list));
  ASSERT_TRUE(user->SetString(kGeneral, "Name", std::string("\xC3\xA9t\xC3\xA9")));
  ASSERT_TRUE(user->SetDWORD(kGeneral, "Count", 3));
  // The size is passed because the first byte is zero; taken as a C string the data would be
  // empty.
  ASSERT_TRUE(user->SetBinary(kGeneral, "Blob", "\x00\x01", 2));
  restart();
  CSettingsKeyPtr again;
  GetSettingsManager()->OpenUserRoot(again);
  std::vector<std::string> v;
  ASSERT_TRUE(again->GetMultiString(kGeneral, "List", v));
  EXPECT_EQ(v, std::vector<std::string>{"one"});  // stops at the empty string
  CString name;
  ASSERT_TRUE(again->GetString(kGeneral, "Name", name));
  EXPECT_STREQ(name, "\xC3\xA9t\xC3\xA9");
  CSettingsValue value;
  ASSERT_TRUE(again->GetValue(kGeneral, "Count", value));
  EXPECT_EQ(value.type, static_cast<DWORD>(CSettingsValue::TypeDWORD));
  ASSERT_TRUE(again->GetValue(kGeneral, "Blob", value));
  EXPECT_EQ(value.type, static_cast<DWORD>(CSettingsValue::TypeBinary));
  EXPECT_EQ(std::string(static_cast<char *>(value.data), value.size), std::string("\x00\x01", 2));
  int subKeys = 0, values = 0;
  EXPECT_TRUE(again->HasContent(kGeneral, subKeys, values));
  // List, Name, Count and Blob. The three defaults the XML file has for this section are not
  // added.
  EXPECT_EQ(values, 4);
  EXPECT_FALSE(again->HasContent("Software\\Nothing", subKeys, values));
}

// While the switch is on, writing, deleting and importing through the dialog report success and
// change nothing, so callers need no special case. Import from a named file still takes effect.
TEST_F(SettingsStore, ReadOnlySwitch) {
  ASSERT_TRUE(user->SetDWORD(kGeneral, "Kept", 1));
  GetSettingsManager()->SetReadOnly(TRUE);
  EXPECT_TRUE(user->SetDWORD(kGeneral, "Kept", 2));
  EXPECT_TRUE(user->Delete(kGeneral, "Kept"));
  EXPECT_TRUE(user->Delete(kQyvu, nullptr));
  EXPECT_TRUE(user->ImportWithDialog(kQyvu, nullptr));
  DWORD d = 0;
  ASSERT_TRUE(user->GetDWORD(kGeneral, "Kept", d));
  EXPECT_EQ(d, 1u);

  // Files are still exchanged.
  std::string file = settingsenv::root() + "/ro.reg";
  ASSERT_TRUE(user->ExportFile(file.c_str(), kQyvu));
  GetSettingsManager()->SetReadOnly(FALSE);
  // Writing needs the switch off for a moment. The file still holds 1, so finding 1 again after
  // the import proves that the import wrote it.
  ASSERT_TRUE(user->SetDWORD(kGeneral, "Kept", 5));
  GetSettingsManager()->SetReadOnly(TRUE);
  ASSERT_TRUE(user->ImportFile(file.c_str(), kQyvu));
  ASSERT_TRUE(user->GetDWORD(kGeneral, "Kept", d));
  EXPECT_EQ(d, 1u);
}

TEST_F(SettingsStore, DeleteAndEnumerate) {
  ASSERT_TRUE(user->SetDWORD("Software\\T\\A\\B", "v", 1));  // missing keys are created
  ASSERT_TRUE(user->SetDWORD("Software\\T\\A", "w", 2));
  ASSERT_TRUE(user->SetDWORD("Software\\T", "x", 3));
  // Puts every visit into one string, which lets a single comparison check order, paths and depths
  // together.
  struct Recorder : CSettingsVisitor {
    std::string log;
    bool VisitValue(const char *path, const char *name, const CSettingsValue &,
                    int depth) override {
      log += "V(" + std::string(path) + "," + name + "," + std::to_string(depth) + ")";
      return true;
    }
    bool VisitKey(const char *path, const char *name, int depth) override {
      log += "K(" + std::string(path) + "," + name + "," + std::to_string(depth) + ")";
      return true;
    }
  };
  Recorder r;
  EXPECT_TRUE(user->Enumerate(r, "Software\\T", SETTINGS_ENUM_VALUES | SETTINGS_ENUM_KEYS));
  // Values of a key come before its sub-keys, and a sub-key is reported before the walk enters it.
  // The depth counts from the start: x and the key A both have 0, the contents of A have 1, those
  // of B have 2.
  EXPECT_EQ(r.log,
            "V(Software\\T,x,0)K(Software\\T\\A,A,0)V(Software\\T\\A,w,1)K(Software\\T\\A\\B,B,1)"
            "V(Software\\T\\A\\B,v,2)");
  Recorder shallow;
  EXPECT_TRUE(
      user->EnumerateDepth(shallow, "Software\\T", 0, SETTINGS_ENUM_VALUES | SETTINGS_ENUM_KEYS));
  // Depth 0 still reports the sub-key A but does not enter it.
  EXPECT_EQ(shallow.log, "V(Software\\T,x,0)K(Software\\T\\A,A,0)");

  // A path only the XML parent has enumerates the parent's content.
  Recorder fromFile;
  EXPECT_TRUE(
      user->Enumerate(fromFile, "Software\\KORVENT\\Qyvu\\Copy\\Inner", SETTINGS_ENUM_VALUES));
  EXPECT_EQ(fromFile.log,
            "V(Software\\KORVENT\\Qyvu\\Copy\\Inner,b,0)V("
            "Software\\KORVENT\\Qyvu\\Copy\\Inner\\Deepest,c,1)");

  // A value this key cannot read ends the walk and is not returned as a string.
  HKEY k;
  // Written through the registry API, to get a value type into the key that the settings classes
  // do not read.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\T", 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  // Four bytes: the three characters and the terminating zero.
  ASSERT_EQ(RegSetValueExA(k, "exp", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>("%P%"), 4),
            ERROR_SUCCESS);
  RegCloseKey(k);
  std::string s;
  EXPECT_FALSE(user->GetString("Software\\T", "exp", s));
  Recorder stopped;
  // The walk reports failure, so a caller can tell an incomplete listing from a full one.
  EXPECT_FALSE(user->Enumerate(stopped, "Software\\T", SETTINGS_ENUM_VALUES));

  EXPECT_TRUE(user->Delete("Software\\T", "x"));
  // Deleting a value that is already gone is a failure, and so is deleting a missing key below.
  EXPECT_FALSE(user->Delete("Software\\T", "x"));
  EXPECT_TRUE(user->Delete("Software\\T", nullptr));  // two levels below go too
  DWORD gone;
  EXPECT_FALSE(user->GetDWORD("Software\\T\\A\\B", "v", gone));
  EXPECT_FALSE(user->Delete("Software\\T", nullptr));
  EXPECT_FALSE(user->Delete(nullptr, nullptr));  // never the whole root
}

TEST_F(SettingsStore, EnumerationEndsWhenTheKeyIsDeletedUnderIt) {
  // The visitor deletes the key being walked at its first value or sub-key.
  struct Deleter : CSettingsVisitor {
    // Chooses the callback that deletes: the value visit if true, the key visit if false.
    bool atValue;
    bool done = false;
    explicit Deleter(bool v) : atValue(v) {}
    // Deletes the tree on the first call only. done also tells the test that the walk got as far
    // as the callback.
    void once() {
      if (!done) RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\T");
      done = true;
    }
    bool VisitValue(const char *, const char *, const CSettingsValue &, int) override {
      if (atValue) once();
      return true;
    }
    bool VisitKey(const char *, const char *, int) override {
      if (!atValue) once();
      return true;
    }
  };
  for (bool atValue : {true, false}) {
    // Several values and two sub-keys, so the walk still has entries ahead of it when the key
    // vanishes.
    for (const char *name : {"a", "b", "c"}) ASSERT_TRUE(user->SetDWORD("Software\\T", name, 1));
    ASSERT_TRUE(user->SetDWORD("Software\\T\\A", "v", 1));
    ASSERT_TRUE(user->SetDWORD("Software\\T\\B", "v", 1));
    // Runs in a child process, so that a crash in the walk shows up as a result and does not take
    // the test program down.
    ChildResult r = runInChild(20, [&] {
      // Both conditions count: Enumerate has to report failure, and the deletion must really have
      // happened, or a walk that failed at once would pass.
      Deleter d(atValue);
      return !user->Enumerate(d, "Software\\T", SETTINGS_ENUM_VALUES | SETTINGS_ENUM_KEYS) &&
             d.done;
    });
    EXPECT_EQ(r, ChildResult::Passed) << (atValue ? "deleted at a value" : "deleted at a key");
  }
}

TEST_F(SettingsStore, CopyFromWritesValuesUnderTheirPaths) {
  CSettingsKey *file = GetSettingsManager()->GetUserXmlKey();
  ASSERT_TRUE(user->CopyFrom(file, "Software\\KORVENT\\Qyvu\\Copy",
                             SETTINGS_ENUM_VALUES | SETTINGS_ENUM_KEYS));
  int subKeys, values;
  // Asks for the registry's own content, because HasContent could be answered by the XML parent,
  // which holds the same section.
  ASSERT_TRUE(user->HasOwnContent("Software\\KORVENT\\Qyvu\\Copy", subKeys, values));
  EXPECT_EQ(values, 1);
  DWORD d;
  EXPECT_TRUE(
      user->HasOwnContent("Software\\KORVENT\\Qyvu\\Copy\\Inner\\Deepest", subKeys, values));
  EXPECT_TRUE(user->OwnGetDWORD("Software\\KORVENT\\Qyvu\\Copy", "a", d));
  std::string s;
  EXPECT_TRUE(user->OwnGetString("Software\\KORVENT\\Qyvu\\Copy\\Inner", "b", s));
  EXPECT_EQ(s, "two");
  unsigned char b[2];
  // The file's "0aff" is hexadecimal text for two bytes, hence the size of 2.
  EXPECT_TRUE(user->OwnGetBinary("Software\\KORVENT\\Qyvu\\Copy\\Inner\\Deepest", "c", b, 2));
}

// Takes a key through export and import, first by file name and then through the scripted dialog.
// It also tries a broken file, a file for another key, a cancelled dialog and an export from the
// machine root.
TEST_F(SettingsStore, ExportImportAndDialogs) {
  ASSERT_TRUE(user->SetDWORD(kGeneral, "A", 1));
  ASSERT_TRUE(user->SetString(kGeneral, "B", "text"));
  std::string file = settingsenv::root() + "/settings.reg";
  ASSERT_TRUE(user->ExportFile(file.c_str(), kQyvu));
  EXPECT_FALSE(user->ExportFile(nullptr, kQyvu));

  ScriptedDialog dialog;
  SetSettingsFileDialog(&dialog);
  // Added after the export, so it is not in the file and has to be gone after the import.
  ASSERT_TRUE(user->SetDWORD(kGeneral, "Extra", 9));
  dialog.answer = file.c_str();
  ASSERT_TRUE(user->ImportWithDialog(kQyvu, "All (*.*)|*.*|"));
  ASSERT_EQ(dialog.asked.size(), 1u);
  EXPECT_TRUE(dialog.asked[0].open);
  EXPECT_STREQ(dialog.asked[0].defaultExt, "reg");
  // The caller's filter comes first, the registration file entry is added behind it, and "||"
  // closes the list.
  EXPECT_EQ(dialog.filters[0], "All (*.*)|*.*|Registration Files (*.reg)|*.REG||");
  EXPECT_EQ(dialog.asked[0].flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT |
                                                      OFN_NOCHANGEDIR | OFN_LONGNAMES));
  EXPECT_EQ(dialog.waits, 0);
  DWORD d;
  EXPECT_FALSE(user->OwnGetDWORD(kGeneral, "Extra", d));  // the key was replaced
  EXPECT_TRUE(user->GetDWORD(kGeneral, "A", d));

  // A file that does not parse leaves the key as it was.
  std::string bad = settingsenv::root() + "/bad.reg";
  // The header and the key are fine but the number is not. The import must find this out before it
  // removes the existing key, as A is still expected below.
  settingsenv::writeFile(
      bad,
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\KORVENT\\Qyvu]\n"
      "\"x\"=dword:nothex\n");
  dialog.answer = bad.c_str();
  EXPECT_FALSE(user->ImportWithDialog(kQyvu, nullptr));
  EXPECT_TRUE(user->GetDWORD(kGeneral, "A", d));
  // A file naming another key is refused.
  std::string foreign = settingsenv::root() + "/foreign.reg";
  // The file is well formed but its key lies outside the one being imported, so nothing of it may
  // reach the registry.
  settingsenv::writeFile(foreign, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Evil]\n\"x\"=dword:1\n");
  EXPECT_FALSE(user->ImportFile(foreign.c_str(), kQyvu));
  int sub, vals;
  // Asks the registry itself, to be sure the refused file left no trace.
  EXPECT_FALSE(user->HasOwnContent("Software\\Evil", sub, vals));

  dialog.confirm = false;
  // A cancelled dialog makes the export return false, the same as a failure.
  EXPECT_FALSE(user->ExportWithDialog(kQyvu, nullptr));
  dialog.confirm = true;
  // The temporary string lives until the end of the statement, and CString makes its own copy.
  dialog.answer = (settingsenv::root() + "/out.reg").c_str();
  EXPECT_TRUE(user->ExportWithDialog(kQyvu, nullptr));
  EXPECT_FALSE(dialog.asked.back().open);
  EXPECT_FALSE(settingsenv::readFile(settingsenv::root() + "/out.reg").empty());

  SetSettingsFileDialog(nullptr);  // the platform's dialogs: settings_dialog_test.cpp

  // The machine root exports under its own name.
  ASSERT_TRUE(machine->SetDWORD("Software\\KORVENT", "M", 1));
  ASSERT_TRUE(machine->ExportFile(file.c_str(), "Software"));
  std::string bytes = settingsenv::readFile(file);
  std::string ascii;
  // The export is UTF-16 with a two-byte mark in front. Starting at 2 and taking every second byte
  // keeps the low halves, so FF FE 5B 00 48 00 becomes "[H". That is enough for the plain ASCII
  // key name searched for.
  for (size_t i = 2; i < bytes.size(); i += 2) ascii += bytes[i];
  EXPECT_NE(ascii.find("[HKEY_LOCAL_MACHINE\\Software]"), std::string::npos);

  CString n1, n2;
  // Nothing is stored under the first name before the second is asked for, yet the two must
  // differ.
  user->MakeUniqueName(n1);
  user->MakeUniqueName(n2);
  EXPECT_NE(n1, n2);
}
