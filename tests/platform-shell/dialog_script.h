// What the file and folder dialog suites share: a headless screen with an
// owner window whose WM_ENTERIDLE runs the next step of a script against the
// open dialog, a scratch folder tree, and row clicks on list boxes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform-user/harness.h"

class DialogScriptTest : public harness::UserTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Run one per idle turn of the dialog; when they run out the dialog is
  // cancelled (a script never hangs) and the test fails.
  std::vector<std::function<void(HWND dialog)>> steps;
  size_t next = 0;
  HWND owner = nullptr;
  // root/alpha, root/beta/"inner ★", root/.hidden, root/file.txt
  std::filesystem::path root;
};

std::vector<std::string> rows(HWND listOrCombo);
std::string itemText(HWND dialog, int id);
// Injected clicks on the row of a list box showing `text`.
void clickRow(HWND dialog, int id, const std::string &text);
void doubleClickRow(HWND dialog, int id, const std::string &text);
