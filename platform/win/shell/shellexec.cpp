// ShellExecute through the desktop's launcher. The launcher is started from
// an argument vector (no shell reads the name), in the caller's working
// folder; a file that would run instead of open is refused before anything
// starts, so a medium's content never runs.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win/kernel/asciitext.h"
#include "platform/win/shell/shellapi.h"
#include "platform/win/shell/shellpath.h"

extern char **environ;

namespace {

// The launcher's exit statuses (xdg-utils).
constexpr int kOpenerOk = 0, kOpenerFileMissing = 2;

constexpr char kDesktopLauncher[] = ".desktop";
constexpr char kLauncherGroup[] = "[Desktop Entry]";
constexpr size_t kSniffBytes = 4096;
constexpr mode_t kAnyExecute = S_IXUSR | S_IXGRP | S_IXOTH;
constexpr char kFileScheme[] = "file";

HINSTANCE result(INT code) { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code)); }

bool endsWithNoCase(const std::string &s, const char *tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && ascii::equalNoCase(std::string_view(s).substr(s.size() - n), tail);
}

// A desktop launcher whatever its name: its group header at the start of
// a line near the top of the file.
bool looksLikeLauncher(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(kSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  for (size_t at = head.find(kLauncherGroup); at != std::string::npos;
       at = head.find(kLauncherGroup, at + 1))
    if (at == 0 || head[at - 1] == '\n') return true;
  return false;
}

// What may be opened at a path: 0 when it may, else the error.
INT checkFile(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno == ENOTDIR ? SE_ERR_PNF : SE_ERR_FNF;
  if (S_ISREG(st.st_mode) && (st.st_mode & kAnyExecute)) return SE_ERR_ACCESSDENIED;
  if (endsWithNoCase(path, kDesktopLauncher)) return SE_ERR_ACCESSDENIED;
  if (S_ISREG(st.st_mode) && looksLikeLauncher(path)) return SE_ERR_ACCESSDENIED;
  return 0;
}

// Starts the launcher with one argument; SE_ERR_NOASSOC when it cannot start.
INT launch(const std::string &target, const char *directory) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (directory && *directory) posix_spawn_file_actions_addchdir_np(&actions, directory);
  std::string program = SHELL_OPENER;
  char *argv[] = {program.data(), const_cast<char *>(target.c_str()), nullptr};
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, SHELL_OPENER, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return SE_ERR_NOASSOC;

  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(SHELL_OPENER_WAIT_MS);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (!WIFEXITED(status)) return SE_ERR_NOASSOC;
      switch (WEXITSTATUS(status)) {
        case kOpenerOk:
          return SE_OPEN_STARTED;
        case kOpenerFileMissing:
          return SE_ERR_FNF;
        default:
          return SE_ERR_NOASSOC;  // no program for it, or it failed
      }
    }
    if (done < 0 && errno != EINTR) return SE_OPEN_STARTED;  // reaped elsewhere
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still busy (some launchers wait for the program): it started; reap it
  // when it ends.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return SE_OPEN_STARTED;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR directory, INT) {
  if (verb && *verb && !ascii::equalNoCase(verb, "open")) return result(SE_ERR_NOASSOC);
  if (!file || !*file) return result(SE_ERR_FNF);
  if (directory && *directory) {
    struct stat st {};
    if (stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)) return result(SE_ERR_PNF);
  }
  std::string target;
  const std::string scheme = shell::urlScheme(file);
  if (!scheme.empty() && !ascii::equalNoCase(scheme, kFileScheme)) {
    target = file;  // an address: the launcher finds its program
  } else {
    target = scheme.empty() ? shell::absolutePath(file, directory) : shell::fileUrlPath(file);
    if (target.empty()) return result(SE_ERR_FNF);
    if (INT refused = checkFile(target)) return result(refused);
  }
  return result(launch(target, directory));
}
