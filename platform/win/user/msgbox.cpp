#include "platform/win/user/msgbox.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/win/user/window.h"

namespace {

struct Recorder {
  std::mutex lock;
  std::deque<INT> answers;
  size_t beeps = 0;
  std::vector<USER_PROMPT> records;
  size_t unscripted = 0;
};

Recorder &recorder() {
  static auto *r = new Recorder();
  return *r;
}

// What a box answers when nobody scripted it: its cancelling button.
INT cancelAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}

void recordBeep(UINT type, DWORD frequency) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  USER_PROMPT p;
  p.kind = USER_PROMPT::Kind::Beep;
  p.type = type;
  p.frequency = frequency;
  p.scripted = r.beeps > 0;
  if (p.scripted) {
    --r.beeps;
  } else {
    ++r.unscripted;
    std::fprintf(stderr, "MessageBeep: an unscripted beep\n");
  }
  r.records.push_back(p);
}

}  // namespace

INT MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // The box is modal: whoever holds the capture lets go first.
  if (HWND c = GetCapture()) SendMessageA(c, WM_CANCELMODE, 0, 0);
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  USER_PROMPT p;
  p.owner = owner;
  p.text = text ? text : "";
  p.caption = caption ? caption : "Error";
  p.type = type;
  p.scripted = !r.answers.empty();
  if (p.scripted) {
    p.answer = r.answers.front();
    r.answers.pop_front();
  } else {
    p.answer = cancelAnswer(type);
    ++r.unscripted;
    std::fprintf(stderr, "MessageBox: an unscripted box \"%s\": \"%s\"\n", p.caption.c_str(),
                 p.text.c_str());
  }
  r.records.push_back(p);
  return p.answer;
}

BOOL MessageBeep(UINT type) {
  recordBeep(type, 0);
  return TRUE;
}

BOOL Beep(DWORD frequency, DWORD) {
  recordBeep(0, frequency);
  return TRUE;
}

void UserScriptMessageBox(INT answer) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  r.answers.push_back(answer);
}

void UserScriptBeep(void) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  ++r.beeps;
}

std::vector<USER_PROMPT> UserTakePrompts(void) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  std::vector<USER_PROMPT> out;
  out.swap(r.records);
  return out;
}

size_t UserUnscriptedPrompts(void) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  return r.unscripted;
}

void UserResetPrompts(void) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  r.answers.clear();
  r.beeps = 0;
  r.records.clear();
  r.unscripted = 0;
}
