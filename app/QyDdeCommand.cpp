/*
 * Sends one command as a DDE execute message and turns the acknowledgement into an outcome. The
 * call blocks its thread: it creates a hidden window as the return address, posts the command in a
 * global memory block and polls for the reply. Failing to create the window, allocate or post, or
 * running out of time, yields kNoAnswer.
 */
#include "app/QyDdeCommand.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/win/kernel/globalmem.h"
#include "platform/win/user/winuser.h"

namespace {

constexpr auto kAnswerWait = std::chrono::seconds(10);
constexpr auto kAnswerPoll = std::chrono::milliseconds(10);
constexpr char kClientClass[] = "QyDdeClient";

static_assert(kQyDdeAckRan == DDE_FACK, "a command run is acknowledged positively");

}  // namespace

QyDdeOutcome QySendDdeCommand(HWND window, const char *command) {
  if (!window || !command) return QyDdeOutcome::kNoAnswer;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kClientClass;
  // The result is not checked: if the class is missing, the window creation below fails and ends
  // the call.
  RegisterClassA(&wc);
  HWND client = CreateWindowExA(0, kClientClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  if (!client) return QyDdeOutcome::kNoAnswer;
  QyDdeOutcome outcome = QyDdeOutcome::kNoAnswer;
  const size_t size = std::strlen(command) + 1;
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size)) {
    std::memcpy(GlobalLock(block), command, size);
    GlobalUnlock(block);
    if (PostMessageA(window, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client),
                     reinterpret_cast<LPARAM>(block))) {
      const auto end = std::chrono::steady_clock::now() + kAnswerWait;
      MSG msg{};
      while (std::chrono::steady_clock::now() < end) {
        // The filter takes only this client's acknowledgement, so messages posted to other windows
        // stay queued.
        if (PeekMessageA(&msg, client, WM_DDE_ACK, WM_DDE_ACK, PM_REMOVE)) {
          UINT_PTR status = 0, answered = 0;
          // Status 0x4010, for example, holds the busy and reading bits and becomes kReading.
          if (UnpackDDElParam(WM_DDE_ACK, msg.lParam, &status, &answered))
            outcome = QyDdeOutcomeOf(static_cast<uint32_t>(status));
          FreeDDElParam(WM_DDE_ACK, msg.lParam);
          break;
        }
        std::this_thread::sleep_for(kAnswerPoll);
      }
    }
    GlobalFree(block);
  }
  DestroyWindow(client);
  UnregisterClassA(kClientClass, nullptr);
  return outcome;
}
