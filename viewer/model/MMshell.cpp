/*
 * Holds the registered shell pointer and hands out its main window, if any.
 */
#include "viewer/model/MMshell.h"

namespace {
MMshell *g_shell = nullptr;
}

void MMsetShell(MMshell *shell) { g_shell = shell; }

MMshell *MMgetShell() { return g_shell; }

HWND MMgetMainWindow() { return g_shell ? g_shell->GetMainWindow() : nullptr; }
