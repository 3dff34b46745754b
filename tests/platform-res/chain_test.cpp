// The class library's resource chain: the current resource handle, then
// the extension modules in the order they joined, then the library's own
// resources; and the library's ids with their strings.
#include "data/platform-res/fixture_ids.h"
#include "platform-res/fixture.h"
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxres.h"

using fixture::Library;

namespace {

CString chainString(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

}  // namespace

TEST(ResourceChain, SearchOrder) {
  Library first("Fixture.DLL"), second("Fixture2.DLL");
  ASSERT_NE(first.get(), nullptr);
  ASSERT_NE(second.get(), nullptr);
  AFX_EXTENSION_MODULE a, b;
  ASSERT_TRUE(AfxInitExtensionModule(a, first));
  ASSERT_TRUE(AfxInitExtensionModule(b, second));
  EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleA(nullptr));
  // Before the libraries join, only the program and the class library answer.
  EXPECT_EQ(chainString(IDS_CHAIN_FIXTURE), "");
  auto *libA = new CDynLinkLibrary(a);
  auto *libB = new CDynLinkLibrary(b);

  struct Case {
    UINT id;
    const char *text;
  };
  const Case cases[] = {
      {IDS_CHAIN_PROGRAM, "program"},    // the program first
      {IDS_CHAIN_FIXTURE, "fixture"},    // then the libraries in the order they joined
      {IDS_CHAIN_FIXTURE2, "fixture2"},  // a later library
      {AFX_IDS_HIDE, "&Hide"},           // the class library last
      {IDS_PLAIN, "A plain string"},
  };
  for (const Case &c : cases) EXPECT_EQ(chainString(c.id), c.text) << c.id;
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(IDB_EIGHT), RT_BITMAP), first.get());
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(IDI_PICTURE + 1), RT_GROUP_ICON), second.get());
  EXPECT_EQ(AfxFindStringResourceHandle(AFX_IDP_COMMAND_FAILURE), AfxGetFrameworkResourceHandle());
  // Nothing holds it: the current handle, where FindResource then fails.
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(999), RT_BITMAP), AfxGetResourceHandle());
  EXPECT_FALSE(chainString(12345).GetLength());

  // A current resource handle is searched first.
  AfxSetResourceHandle(second);
  EXPECT_EQ(chainString(IDS_CHAIN_FIXTURE), "fixture2");
  EXPECT_EQ(chainString(IDS_CHAIN_PROGRAM), "fixture");  // the program is no longer first
  AfxSetResourceHandle(nullptr);
  EXPECT_EQ(chainString(IDS_CHAIN_PROGRAM), "program");

  // A library that leaves the chain is no longer searched.
  delete libA;
  EXPECT_EQ(chainString(IDS_CHAIN_FIXTURE), "fixture2");
  AfxTermExtensionModule(b);
  EXPECT_EQ(chainString(IDS_CHAIN_FIXTURE2), "");
  EXPECT_FALSE(b.bInitialized);
  (void)libB;  // deleted by AfxTermExtensionModule
}

TEST(ResourceChain, ExtensionModuleRecords) {
  AFX_EXTENSION_MODULE m;
  EXPECT_FALSE(AfxInitExtensionModule(m, nullptr));
  HMODULE gone = LoadLibraryA("Fixture2.DLL");
  ASSERT_NE(gone, nullptr);
  FreeLibrary(gone);
  EXPECT_FALSE(AfxInitExtensionModule(m, gone));
  Library lib("Fixture.DLL"), other("Fixture2.DLL");
  EXPECT_TRUE(AfxInitExtensionModule(m, lib));
  EXPECT_TRUE(AfxInitExtensionModule(m, lib));     // again: the same module
  EXPECT_FALSE(AfxInitExtensionModule(m, other));  // not another one
  EXPECT_EQ(m.hResource, lib.get());
  // Libraries of every module go with AfxTermExtensionModule(all).
  new CDynLinkLibrary(m);
  new CDynLinkLibrary(other, other);
  EXPECT_EQ(chainString(IDS_CHAIN_FIXTURE2), "fixture2");
  AfxTermExtensionModule(m, TRUE);
  EXPECT_EQ(chainString(IDS_CHAIN_FIXTURE2), "");
  EXPECT_EQ(chainString(IDS_PLAIN), "");
}

TEST(FrameworkIds, ValuesAndStrings) {
  struct Case {
    UINT id, value;
    const char *text;  // null: an id without a string
  };
  const Case cases[] = {
      {ID_FILE_PAGE_SETUP, 57605, "Change the page layout and printing options\nPage Setup"},
      {ID_FILE_PRINT, 57607, "Print the current view\nPrint"},
      {ID_EDIT_COPY, 57634, "Copy the selection to the clipboard\nCopy"},
      {AFX_IDW_PANE_FIRST, 0xE900, nullptr},
      {ID_INDICATOR_CAPS, 59137, "CAP"},
      {ID_INDICATOR_NUM, 59138, "NUM"},
      {ID_INDICATOR_SCRL, 59139, "SCRL"},
      {AFX_IDS_HIDE, 61457, "&Hide"},
      {AFX_IDS_PRINTONPORT, 61508, "on %1"},
      {AFX_IDP_FAILED_TO_OPEN_DOC, 61697, "The document could not be opened."},
      {AFX_IDP_FAILED_TO_CREATE_DOC, 61700, "A new document could not be created."},
      {AFX_IDP_FAILED_TO_START_PRINT, 61702, "Printing could not be started."},
      {AFX_IDP_COMMAND_FAILURE, 61705, "The command could not be carried out."},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.id, c.value);
    CString s;
    EXPECT_EQ(s.LoadString(c.id), c.text ? TRUE : FALSE) << c.value;
    if (c.text) {
      EXPECT_EQ(s, c.text) << c.value;
    }
  }
}
