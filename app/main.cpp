// The workstation's entry: a hand-over to a running instance first, then the
// display (without one the program says so in one line and ends), then the application object's
// start-up and its message loop. The status is 0 after a normal run or a hand-over to a running
// instance, 1 when start-up failed.
#include <malloc.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/QyWinApp.h"
#include "base/BAtraceTimes.h"

namespace {
constexpr int kStartFailed = 1;
// Tests' child processes: close the main window as soon as start-up is done,
// so that a whole run (start, loop, close, exit) ends by itself.
constexpr char kCloseWhenStarted[] = "QY_CLOSE_WHEN_STARTED";
// Blocks from this size on (window surfaces, screen reads, decode work space)
// are mapped apart and go back to the system when freed. Left to itself the
// allocator raises this bound to the largest block freed so far (5 MB after
// the first screen-sized bitmap), and later blocks of that size stay resident
// in the heap after their free.
constexpr int kMappedBlockBytes = 128 * 1024;

void writeFailedOnly(int) {}

// A write to a pipe whose reader is gone, or past the file size limit, is a
// failed write (EPIPE, EFBIG) told like any other, never the program's end.
// Caught rather than ignored, so that programs started from here (lp) get the
// usual default back.
void keepWritesFromEndingTheProgram() {
  struct sigaction caught = {};
  caught.sa_handler = writeFailedOnly;
  sigemptyset(&caught.sa_mask);
  caught.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &caught, nullptr);
  sigaction(SIGXFSZ, &caught, nullptr);
}
}  // namespace

// The application object exists before the entry runs.
CQyWinApp theApp;

int main(int argc, char **argv) {
  BAtraceTimesStart();
  keepWritesFromEndingTheProgram();
  mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
  theApp.SetCommandLineArguments(argc, argv);
  // A second start hands its path over before it connects to the display
  // or reads anything else: the running instance shows it the sooner.
  if (theApp.HandOverToPreviousInstance()) return 0;
  std::string why;
  if (!QyStartDisplay(&why)) {
    std::fprintf(stderr, "qyvu: %s\n", why.c_str());
    return kStartFailed;
  }
  if (!theApp.InitInstance()) {
    if (CWnd *main = theApp.m_pMainWnd) main->DestroyWindow();
    theApp.ExitInstance();
    return theApp.GetStartupExitCode();
  }
  BAtraceTime("started");
  if (std::getenv(kCloseWhenStarted)) theApp.m_pMainWnd->PostMessage(WM_CLOSE);
  return theApp.Run();
}
