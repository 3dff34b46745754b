// Item id lists over paths of any length, and the folder browser driven by
// injected input from its owner's WM_ENTERIDLE, as its callers use it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform-shell/dialog_script.h"
#include "platform/win/kernel/error.h"
#include "platform/win/shell/shlobj.h"

namespace fs = std::filesystem;
using namespace harness;

namespace {

class FolderTest : public DialogScriptTest {};

// Parses a path as the callers do: allocator, desktop folder, list.
LPITEMIDLIST parse(const std::string &path, HRESULT *result = nullptr) {
  IShellFolder *desktop = nullptr;
  EXPECT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  LPITEMIDLIST list = nullptr;
  ULONG eaten = 0;
  std::string text = path;
  HRESULT hr = desktop->ParseDisplayName(nullptr, nullptr, text.data(), &eaten, &list, nullptr);
  desktop->Release();
  if (result) *result = hr;
  if (SUCCEEDED(hr)) {
    EXPECT_EQ(eaten, path.size());
  }
  return list;
}

std::string pathOf(LPCITEMIDLIST list) {
  std::vector<char> buffer(100000);
  if (!SHGetPathFromIDListEx(list, buffer.data(), static_cast<DWORD>(buffer.size()),
                             GPFIDL_DEFAULT))
    return "(none)";
  return buffer.data();
}

TEST_F(FolderTest, ListsCarryWholePathsAndTheMaxPathFormFailsRatherThanCut) {
  IMalloc *malloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
  // A folder deeper than MAX_PATH, with UTF-8 names.
  fs::path deep = root;
  for (int i = 0; i < 4; ++i) deep /= std::string(90, static_cast<char>('a' + i)) + "\xC3\xA9";
  fs::create_directories(deep);
  ASSERT_GT(deep.string().size(), static_cast<size_t>(MAX_PATH));
  LPITEMIDLIST list = parse(deep.string());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(pathOf(list), deep.string());
  char path[MAX_PATH];
  std::memset(path, 'x', sizeof path);
  EXPECT_FALSE(SHGetPathFromIDListA(list, path));
  EXPECT_EQ(path[0], '\0');
  // The sized form: exactly the path and its terminator, or nothing.
  std::vector<char> exact(deep.string().size() + 1);
  EXPECT_TRUE(SHGetPathFromIDListEx(list, exact.data(), static_cast<DWORD>(exact.size()), 0));
  EXPECT_EQ(std::string(exact.data()), deep.string());
  SetLastError(0);
  EXPECT_FALSE(SHGetPathFromIDListEx(list, exact.data(), static_cast<DWORD>(exact.size() - 1), 0));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(exact[0], '\0');
  malloc->Free(list);

  // Short paths fit the MAX_PATH form; separators and "." are tidied.
  struct Case {
    std::string given, named;
  } cases[] = {
      {"/", "/"},
      {root.string() + "//alpha/./", (root / "alpha").string()},
      {(root / "beta" / ".." / "alpha").string(), (root / "beta" / ".." / "alpha").string()},
      {(root / "file.txt").string(), (root / "file.txt").string()},
  };
  for (const Case &c : cases) {
    LPITEMIDLIST l = parse(c.given);
    ASSERT_NE(l, nullptr) << c.given;
    EXPECT_TRUE(SHGetPathFromIDListA(l, path)) << c.given;
    EXPECT_EQ(std::string(path), c.named);
    malloc->Free(l);
  }
  // Refusals leave no list behind.
  HRESULT hr = S_OK;
  EXPECT_EQ(parse("relative/name", &hr), nullptr);
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(parse("", &hr), nullptr);
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(parse((root / "missing").string(), &hr), nullptr);
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(parse("/" + std::string(70000, 'n'), &hr), nullptr);
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
  // A hand-made item with a separator inside names nothing.
  const unsigned char forged[] = {5, 0, 'a', '/', 'b', 0, 0};
  EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(forged), path));
  malloc->Release();
}

// The callers' browse callback: the initial folder by path, on
// BFFM_INITIALIZED only.
struct Initial {
  std::string path;
  int initialized = 0;
};
INT browseCallback(HWND dlg, UINT msg, LPARAM, LPARAM data) {
  auto *initial = reinterpret_cast<Initial *>(data);
  if (msg == BFFM_INITIALIZED) {
    ++initial->initialized;
    if (!initial->path.empty())
      SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(initial->path.c_str()));
  }
  return 0;
}

TEST_F(FolderTest, BrowserSelectsTheInitialFolderAndFollowsClicksToTheChosenOne) {
  Initial initial{(root / "beta").string()};
  char name[MAX_PATH] = "";
  BROWSEINFOA bi{};
  bi.hwndOwner = owner;
  bi.pszDisplayName = name;
  bi.lpszTitle = "Temporary folder";
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_RETURNFSANCESTORS;
  bi.lpfn = browseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&initial);
  bi.iImage = -1;
  std::vector<std::string> seenRows;
  std::string seenSelected, seenTitle;
  steps = {
      [&](HWND dlg) {
        // Listed beside its siblings, selected, hidden folders and files left out.
        seenRows = rows(GetDlgItem(dlg, SHELL_BROWSE_FOLDERS));
        seenSelected = itemText(dlg, SHELL_BROWSE_SELECTED);
        seenTitle = itemText(dlg, SHELL_BROWSE_TITLE);
        // A file or a missing folder is no selection.
        for (const char *name : {"file.txt", "missing"}) {
          std::string p = (root / name).string();
          SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(p.c_str()));
          EXPECT_EQ(itemText(dlg, SHELL_BROWSE_SELECTED), seenSelected);
        }
        doubleClickRow(dlg, SHELL_BROWSE_FOLDERS, "beta");
      },
      [&](HWND dlg) {
        EXPECT_EQ(rows(GetDlgItem(dlg, SHELL_BROWSE_FOLDERS)),
                  (std::vector<std::string>{"..", "inner \xE2\x98\x85"}));
        clickRow(dlg, SHELL_BROWSE_FOLDERS, "inner \xE2\x98\x85");
      },
      [&](HWND) { key(VK_RETURN); },
  };
  LPITEMIDLIST chosen = SHBrowseForFolderA(&bi);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(initial.initialized, 1);
  EXPECT_EQ(seenTitle, "Temporary folder");
  EXPECT_EQ(seenSelected, (root / "beta").string());
  ASSERT_GE(seenRows.size(), 3u);
  EXPECT_EQ(seenRows[0], "..");
  EXPECT_NE(std::find(seenRows.begin(), seenRows.end(), "alpha"), seenRows.end());
  EXPECT_EQ(std::find(seenRows.begin(), seenRows.end(), ".hidden"), seenRows.end());
  EXPECT_EQ(std::find(seenRows.begin(), seenRows.end(), "file.txt"), seenRows.end());
  char path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListA(chosen, path));
  EXPECT_EQ(std::string(path), (root / "beta" / "inner \xE2\x98\x85").string());
  EXPECT_EQ(std::string(name), "inner \xE2\x98\x85");
  EXPECT_EQ(bi.iImage, SHELL_FOLDER_IMAGE);
  CoTaskMemFree(chosen);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(FolderTest, BrowserKeepsToItsRootAndCancels) {
  LPITEMIDLIST rootList = parse(root.string());
  ASSERT_NE(rootList, nullptr);
  Initial outside{"/"};  // outside the root: ignored
  BROWSEINFOA bi{};
  bi.hwndOwner = owner;
  bi.pidlRoot = rootList;
  bi.lpfn = browseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&outside);
  std::vector<std::string> seenRows;
  std::string seenSelected;
  // The root has no way up; a selection outside it is ignored; the way back
  // up from a sub-folder stops at the root; OK there gives the root.
  steps = {
      [&](HWND dlg) {
        seenRows = rows(GetDlgItem(dlg, SHELL_BROWSE_FOLDERS));
        doubleClickRow(dlg, SHELL_BROWSE_FOLDERS, "alpha");
      },
      [&](HWND dlg) { doubleClickRow(dlg, SHELL_BROWSE_FOLDERS, ".."); },
      [&](HWND dlg) {
        seenSelected = itemText(dlg, SHELL_BROWSE_SELECTED);
        SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
      },
  };
  LPITEMIDLIST chosen = SHBrowseForFolderA(&bi);
  ASSERT_NE(chosen, nullptr);
  ASSERT_FALSE(seenRows.empty());
  EXPECT_NE(seenRows[0], "..");
  EXPECT_EQ(seenSelected, root.string());
  EXPECT_EQ(pathOf(chosen), root.string());
  CoTaskMemFree(chosen);

  // Escape cancels: nothing chosen, the record untouched.
  bi.lpfn = nullptr;
  bi.iImage = -7;
  steps = {[](HWND) { key(VK_ESCAPE); }};
  next = 0;
  EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
  EXPECT_EQ(bi.iImage, -7);
  // A root that went away, or no record: no dialog.
  fs::remove_all(root);
  steps = {};
  next = 0;
  EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
  EXPECT_EQ(SHBrowseForFolderA(nullptr), nullptr);
  CoTaskMemFree(rootList);
}

}  // namespace
