// The selection window over a scripted connection: a tree of patients,
// studies, series, images, texts and key image notes that the connection
// hands out level by level (fresh records each time, as a DICOMDIR does), a
// node factory that plays the viewer (hooks recorded) and the study list's
// resource library in the resource chain.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Sl/SLcolumns.h"
#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLdesktop.h"
#include "Sl/SLentry.h"
#include "Sl/SLmanager.h"
#include "Sl/SLmedia.h"
#include "Sl/SLresources.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "connection_fixture.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/kernel/module.h"
#include "ui/QyUITreeList.h"

namespace sltest {

using Strings = std::vector<std::string>;
// The desktop's icon of an image whose file could not be read.
constexpr int kFailedImageIcon = 14;

// One record of the scripted tree: its kind, key and texts.
struct Entry {
  int32_t type;
  std::string key;   // patient id or instance UID
  std::string text;  // patient name, modality, text title
  std::string date = "";
};

// Hands out the children of each parent key, as fresh records.
class TreeConnection : public FakeConnection {
 public:
  using FakeConnection::FakeConnection;
  std::vector<Entry> patients;
  std::map<std::string, std::vector<Entry>> children;  // by parent key
  int reopenCode = 0;
  int reopens = 0;
  // Patients the medium holds past those handed out (a search counts them).
  int32_t morePatients = 0;
  // Runs inside a fetch (before the records are handed out).
  std::function<void(const std::string &op, const std::string &parent)> during;

  // Hands out "KO" series too, as the DICOMDIR connection does.
  bool IsDisplayableModality(const char *modality) override {
    return (modality && std::string(modality) == "KO") ||
           SLconnection::IsDisplayableModality(modality);
  }
  using SLconnection::Reopen;
  int Reopen(HWND, const std::function<void(int code)> &whenRead) override {
    ++reopens;
    if (whenRead) whenRead(reopenCode);
    return reopenCode;
  }
  int count(const std::string &name) const {
    int n = 0;
    for (const Call &c : calls) n += c.name == name;
    return n;
  }

  static DBobject *make(const Entry &e) {
    DBobject *r = makeRecord(e);
    // An image's key text is its file's path.
    if (r && e.type == DB_Image)
      SLsetImageFilePath(static_cast<imageOB *>(r), ("/media/cd/" + e.key).c_str());
    return r;
  }
  static DBobject *makeRecord(const Entry &e) {
    switch (e.type) {
      case DB_Patient:
        return patient(e.key.c_str(), e.text.c_str(), "");
      case DB_Study:
        return study(e.key.c_str(), e.date.c_str());
      case DB_Series:
        return series(e.key.c_str(), e.text.c_str());
      case DB_Image:
        return image(e.key.c_str(), std::atoi(e.text.c_str()));
      case DB_Text: {
        SourceScope s;
        textOB *t = DBcreateText();
        key(t, 5);
        OBtextVaSet(t, IoNtextTitle, e.text.c_str(), 0);
        std::snprintf(t->instanceUid, sizeof t->instanceUid, "%s", e.key.c_str());
        return t;
      }
      case DB_KeyImageNote: {
        SourceScope s;
        auto *k = static_cast<keyImageNoteOB *>(DBallocObject(DB_KeyImageNote));
        key(k, 6);
        std::snprintf(k->instanceUid, sizeof k->instanceUid, "%s", e.key.c_str());
        return k;
      }
    }
    return nullptr;
  }
  static std::string keyOf(DBobject *record) {
    switch (record->objectType) {
      case DB_Patient:
        return SLgetTextField(record, IoNpatientID).GetString();
      case DB_Study:
        return SLgetTextField(record, IoNstudyInstanceUID).GetString();
      case DB_Series:
        return SLgetTextField(record, IoNseriesInstanceUID).GetString();
    }
    return "";
  }

 protected:
  int handOut(const std::string &op, DBobject *parent, int32_t type, DBobject **list,
              int32_t *count) {
    const std::string parentKey = parent ? keyOf(parent) : "";
    if (during) during(op, parentKey);
    delivered.clear();
    const std::vector<Entry> &source = parent ? children[parentKey] : patients;
    for (const Entry &e : source)
      if (e.type == type || (type == DB_Series && e.type == DB_Series))
        delivered.push_back(make(e));
    return deliver(op, list, count);
  }
  int DoSearchPatients(const void *, DBobject **list, int32_t *count, HWND) override {
    return handOut("DoSearchPatients", nullptr, DB_Patient, list, count);
  }
  int DoSearchFirstPatients(int32_t most, DBobject **list, int32_t *count, HWND window) override {
    const int code = FakeConnection::DoSearchFirstPatients(most, list, count, window);
    if (code == 0) *count += morePatients;
    return code;
  }
  int DoGetStudies(DBobject *p, DBobject **list, int32_t *count, HWND) override {
    return handOut("DoGetStudies", p, DB_Study, list, count);
  }
  int DoGetSeries(DBobject *p, DBobject **list, int32_t *count, HWND) override {
    return handOut("DoGetSeries", p, DB_Series, list, count);
  }
  int DoGetImages(DBobject *p, DBobject **list, int32_t *count, HWND) override {
    return handOut("DoGetImages", p, DB_Image, list, count);
  }
  int DoGetTexts(DBobject *p, DBobject **list, int32_t *count, HWND) override {
    return handOut("DoGetTexts", p, DB_Text, list, count);
  }
  int DoGetKeyImageNotes(DBobject *p, DBobject **list, int32_t *count, HWND) override {
    return handOut("DoGetKeyImageNotes", p, DB_KeyImageNote, list, count);
  }
};

// The viewer's node: every hook call is logged.
class ViewerNode : public SLnode {
 public:
  static std::vector<std::string> &hooks() {
    static std::vector<std::string> h;
    return h;
  }
  // Run at each removal besides the log (a test's look at the window then).
  static std::function<void(SLnode *)> &onRemoving() {
    static std::function<void(SLnode *)> f;
    return f;
  }
  void OnRemoving() override {
    hooks().push_back("OnRemoving");
    if (onRemoving()) onRemoving()(this);
  }
  void OnExpandChanged(bool expanded, bool) override {
    hooks().push_back(expanded ? "OnExpandChanged+" : "OnExpandChanged-");
  }
};

class ViewerFactory : public SLnodeFactory {
 public:
  SLnode *NewNode() override { return new ViewerNode; }
};

class WindowTest : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    InitCommonControls();
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    resources_ = new CDynLinkLibrary(SLgetResourceModule(), SLgetResourceModule());
    ui_ = LoadLibraryA("QyUIres.DLL");
    if (ui_) uiLibrary_ = new CDynLinkLibrary(ui_, ui_);
    clearSettings();
    SLresetColumnLayouts();
    SLdesktop::SetSortedDesktopForTest(sorted() ? 1 : 0);
    registry = SLgetConnectionRegistry();
    registry->AddUser();
    connection = makeConnection();
    registry->AddConnection(connection);
    ViewerNode::hooks().clear();
    SLsetDicomConnectionOpener([this](const char *folder, HWND) -> SLconnection * {
      opened.push_back(folder);
      return openResult ? openResult : connection;
    });
    main = harness::make("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700);
  }
  void TearDown() override {
    if (window) SLmanagerDestroy(window);
    window = nullptr;
    SLsetDicomConnectionOpener(nullptr);
    SLsetMediaEnumerator(nullptr);
    registry->Release();
    SLdesktop::SetSortedDesktopForTest(-1);
    clearSettings();
    delete uiLibrary_;
    if (ui_) FreeLibrary(ui_);
    delete resources_;
    KernelSetModuleFileName(nullptr);
    harness::UserTest::TearDown();
  }
  virtual bool sorted() const { return false; }
  virtual TreeConnection *makeConnection() { return new TreeConnection; }

  // The window's stored sizes and level, and every column layout, sort
  // column and width list (each window starts from the default columns).
  static void clearSettings() {
    CSettingsKeyPtr root;
    GetSettingsManager()->OpenUserRoot(root);
    if (!root) return;
    for (const char *name : {"Image Level", "Dialog Size"}) root->Delete(SL_SETTINGS_KEY, name);
    for (int i = 0; i < SL_LAYOUT_COUNT; ++i) {
      const std::string layout = SLgetLayoutName(i);
      for (const char *suffix : {"", "W", ".OC", ".OR"})
        root->Delete(SL_SETTINGS_KEY, (layout + suffix).c_str());
    }
  }
  static void setSetting(const char *name, const char *text) {
    CSettingsKeyPtr root;
    GetSettingsManager()->OpenUserRoot(root);
    ASSERT_TRUE(root && root->SetString(SL_SETTINGS_KEY, name, text));
  }
  static void setSetting(const char *name, DWORD value) {
    CSettingsKeyPtr root;
    GetSettingsManager()->OpenUserRoot(root);
    ASSERT_TRUE(root && root->SetDWORD(SL_SETTINGS_KEY, name, value));
  }

  // Two patients: P1 (two studies: S1 with series CT1 of 3 images and a KO
  // series, S2 with MR1 of 2 images), P2 (one study S3 with one series).
  void script() {
    connection->patients = {{DB_Patient, "P1", "ALPHA"}, {DB_Patient, "P2", "BETA"}};
    connection->children["P1"] = {{DB_Study, "1.1", "", "02-JAN-2024"},
                                  {DB_Study, "1.2", "", "01-JAN-2024"}};
    connection->children["P2"] = {{DB_Study, "2.1", "", "01-JAN-2023"}};
    connection->children["1.1"] = {
        {DB_Series, "1.1.1", "CT"}, {DB_Series, "1.1.9", "KO"}, {DB_Text, "1.1.7", "Report"}};
    connection->children["1.1.1"] = {
        {DB_Image, "1.1.1.1", "1"}, {DB_Image, "1.1.1.2", "2"}, {DB_Image, "1.1.1.3", "3"}};
    connection->children["1.1.9"] = {{DB_KeyImageNote, "1.1.9.1", ""}};
    connection->children["1.2"] = {{DB_Series, "1.2.1", "MR"}};
    connection->children["1.2.1"] = {{DB_Image, "1.2.1.1", "1"}, {DB_Image, "1.2.1.2", "2"}};
    connection->children["2.1"] = {{DB_Series, "2.1.1", "CT"}};
    connection->children["2.1.1"] = {{DB_Image, "2.1.1.1", "1"}};
  }

  void create(bool positioned = true) {
    ASSERT_TRUE(SLmanagerCreate(&window, CWnd::FromHandle(main), positioned ? 1 : 0));
    ASSERT_TRUE(SLmanagerSetNodeFactory(window, &factory));
    desktop = window->GetDesktop();
    tree = desktop->GetTreeList();
  }
  void open() {
    script();
    create();
    ASSERT_TRUE(SLmanagerOpenDicomDir(window, "/media/cd"));
    harness::pump();
  }

  SLnode *top(int index) {
    BAcomposite *c = tree->GetFirstItem();
    for (int i = 0; c && i < index; ++i) c = c->GetNextSibling();
    return static_cast<SLnode *>(c);
  }
  static SLnode *child(SLnode *parent, int index) {
    BAcomposite *c = parent ? parent->GetFirstChild() : nullptr;
    for (int i = 0; c && i < index; ++i) c = c->GetNextSibling();
    return static_cast<SLnode *>(c);
  }
  static int childCount(SLnode *parent) {
    int n = 0;
    for (BAcomposite *c = parent->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
    return n;
  }
  static std::string keyOf(SLnode *node) {
    DBobject *r = node ? node->GetRecord() : nullptr;
    if (!r) return "";
    if (r->objectType == DB_Image) return SLgetTextField(r, IoNimageInstanceUID).GetString();
    if (r->objectType == DB_KeyImageNote) return "KIN";
    if (r->objectType == DB_Text) return "TEXT";
    return TreeConnection::keyOf(r);
  }
  // The keys of a pane's rows, in order.
  std::vector<std::string> rows(int pane) {
    std::vector<std::string> out;
    for (int r = 0; r < tree->GetPaneItemCount(pane); ++r)
      out.push_back(keyOf(static_cast<SLnode *>(tree->GetPaneItem(r, pane))));
    return out;
  }
  // A row's centre in screen coordinates.
  POINT rowPoint(int row, int pane, int x = 40) {
    CQyUITreeListPane *p = tree->GetPane(pane);
    RECT r{};
    r.left = LVIR_BOUNDS;
    ::SendMessageA(p->GetSafeHwnd(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    POINT pt{r.left + x, (r.top + r.bottom) / 2};
    ClientToScreen(p->GetSafeHwnd(), &pt);
    return pt;
  }
  void clickRow(int row, int pane, int x = 40) {
    POINT pt = rowPoint(row, pane, x);
    harness::advance(1000);  // never a double click
    harness::click(pt.x, pt.y);
    harness::pump();
  }
  void press(UINT vk, int pane) {
    ::SetFocus(tree->GetPane(pane)->GetSafeHwnd());
    harness::key(vk);
    harness::pump();
  }

  HWND main = nullptr;
  CSLmanager *window = nullptr;
  SLdesktop *desktop = nullptr;
  CQyUITreeList *tree = nullptr;
  SLconnectionRegistry *registry = nullptr;
  TreeConnection *connection = nullptr;
  SLconnection *openResult = nullptr;
  std::vector<std::string> opened;
  ViewerFactory factory;

 private:
  CDynLinkLibrary *resources_ = nullptr;
  HMODULE ui_ = nullptr;
  CDynLinkLibrary *uiLibrary_ = nullptr;
};

}  // namespace sltest
