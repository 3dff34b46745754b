// Sending, posting and retrieving messages; timers; hooks; registered
// message names.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win/kernel/asciitext.h"
#include "platform/win/kernel/error.h"
#include "platform/win/kernel/thread.h"
#include "platform/win/user/window.h"

namespace user {

namespace {

struct Hook {
  HHOOK handle = nullptr;
  INT id = 0;
  HOOKPROC proc = nullptr;
  DWORD thread = 0;  // 0: every thread
  bool alive = true;
};

struct Hooks {
  std::vector<std::shared_ptr<Hook>> chain;  // most recent first
  uintptr_t next = 0x100;
};

Hooks &hooks() {
  static auto *h = new Hooks();
  return *h;
}

// The hook being called on this thread, for CallNextHookEx.
thread_local int hookDepth = 0;

void callRetHooks(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT result) {
  auto &chain = hooks().chain;
  if (chain.empty()) return;
  DWORD me = GetCurrentThreadId();
  for (size_t i = 0; i < chain.size(); ++i) {
    std::shared_ptr<Hook> h = chain[i];
    if (!h->alive || h->id != WH_CALLWNDPROCRET || (h->thread && h->thread != me)) continue;
    CWPRETSTRUCT ret{result, lParam, wParam, msg, wnd};
    ++hookDepth;
    // The first matching hook runs; it passes on with CallNextHookEx.
    h->proc(HC_ACTION, TRUE, reinterpret_cast<LPARAM>(&ret));
    --hookDepth;
    return;
  }
}

bool matchesWindow(HWND msgWnd, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return msgWnd == nullptr;
  return msgWnd == filter || IsChild(filter, msgWnd);
}

bool inRange(UINT msg, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  if (first <= last) return msg >= first && msg <= last;
  return msg >= first || msg <= last;  // a reversed range takes both ends
}

bool peekTimer(ThreadQueue &q, MSG *out, HWND filter, UINT first, UINT last, bool remove) {
  if (!inRange(WM_TIMER, first, last)) return false;
  uint32_t t = now();
  Timer *best = nullptr;
  for (Timer &tm : q.timers) {
    if (static_cast<int32_t>(t - tm.due) < 0) continue;
    if (!matchesWindow(tm.wnd, filter)) continue;
    if (!best || static_cast<int32_t>(tm.due - best->due) < 0) best = &tm;
  }
  if (!best) return false;
  *out = MSG{best->wnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), t, {}};
  GetCursorPos(&out->pt);
  if (remove) best->due = t + best->elapse;
  return true;
}

}  // namespace

LRESULT callProc(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(wnd, msg, wParam, lParam) : 0;
}

LRESULT send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = get(wnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->thread != GetCurrentThreadId()) {
    std::fprintf(stderr,
                 "SendMessage: window %p belongs to another thread; message 0x%04X refused\n", wnd,
                 msg);
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  LRESULT r = callProc(w->proc, wnd, msg, wParam, lParam);
  callRetHooks(wnd, msg, wParam, lParam, r);
  return r;
}

void purgeWindow(Window *w) {
  // Called with the table lock held.
  ThreadQueue &q = *w->queue;
  std::lock_guard<std::mutex> g(q.lock);
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                [w](const MSG &m) { return m.hwnd == w->handle; }),
                 q.posted.end());
}

void killTimers(HWND wnd) {
  WindowPtr w = get(wnd);
  if (!w) return;
  auto &ts = w->queue->timers;
  ts.erase(std::remove_if(ts.begin(), ts.end(), [wnd](const Timer &t) { return t.wnd == wnd; }),
           ts.end());
}

namespace {

// Work other threads handed over, run on this thread outside the lock.
void runCalls(ThreadQueue &q) {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> g(q.lock);
      if (q.calls.empty()) return;
      fn = std::move(q.calls.front());
      q.calls.pop_front();
    }
    fn();
  }
}

// Posted, input, quit, paint, timers: the first message the filters take.
bool peekOne(MSG *out, HWND filter, UINT first, UINT last, bool remove) {
  flushPresents();  // what painted so far shows before anything waits or runs
  ThreadQueue &q = myQueue();
  runCalls(q);
  // Other threads only append, and only this thread removes, so an index
  // stays good while the lock is dropped to look at the message's window
  // (which takes the table lock: never under a queue's lock).
  for (size_t i = 0;; ++i) {
    MSG m;
    {
      std::lock_guard<std::mutex> g(q.lock);
      if (i >= q.posted.size()) break;
      m = q.posted[i];
    }
    if (!inRange(m.message, first, last) || !matchesWindow(m.hwnd, filter)) continue;
    *out = m;
    if (remove) {
      {
        std::lock_guard<std::mutex> g(q.lock);
        q.posted.erase(q.posted.begin() + static_cast<ptrdiff_t>(i));
      }
      noteRetrieved(*out);
    }
    return true;
  }
  if (peekInput(out, filter, first, last, remove)) return true;
  {
    std::lock_guard<std::mutex> g(q.lock);
    if (q.quit && inRange(WM_QUIT, first, last)) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, now(), {}};
      GetCursorPos(&out->pt);
      if (remove) q.quit = false;
      return true;
    }
  }
  if (inRange(WM_PAINT, first, last)) {
    if (Window *p = findPaintWindow(q.thread, filter)) {
      *out = MSG{p->handle, WM_PAINT, 0, 0, now(), {}};
      GetCursorPos(&out->pt);
      if (remove) noteRetrieved(*out);
      return true;
    }
  }
  if (peekTimer(q, out, filter, first, last, remove)) {
    if (remove) noteRetrieved(*out);
    return true;
  }
  return false;
}

// Runs a task's step, marked running meanwhile.
void runStep(ThreadQueue &q, ThreadQueue::StepWork &work) {
  void *context = work.context;
  USERSTEPPROC step = work.step;
  work.running = true;
  const bool more = step(context) != FALSE;
  // The step may have begun or ended tasks: found again by its context.
  for (ThreadQueue::StepWork &w : q.stepWork)
    if (w.context == context) {
      w.running = false;
      w.done = !more;
    }
}

// The innermost long task's next step, when one is due: true when it ran
// (what it did may have queued messages, so the caller looks again). A task
// done whose caller has not ended it yet (its loop lies under the one that
// waits) leaves the turn to the task outside it; one whose step runs now
// keeps it (a box its step shows never steps the tasks outside).
bool runStepWork(ThreadQueue &q) {
  auto due = std::find_if(q.stepWork.rbegin(), q.stepWork.rend(),
                          [](const ThreadQueue::StepWork &w) { return !w.done; });
  if (due == q.stepWork.rend() || due->running) return false;
  runStep(q, *due);
  return true;
}

// Waits until something may have arrived. A virtual clock jumps to the next
// timer instead of sleeping, so tests never wait in real time. A long task's
// step runs instead of the wait.
void waitForMessages() {
  ThreadQueue &q = myQueue();
  if (runStepWork(q)) return;
  bool haveTimer = false;
  uint32_t due = 0, t = now();
  for (const Timer &tm : q.timers)
    if (!haveTimer || static_cast<int32_t>(tm.due - due) < 0) {
      due = tm.due;
      haveTimer = true;
    }
  std::unique_lock<std::mutex> g(q.lock);
  if (!q.posted.empty() || !q.calls.empty() || q.quit || inputWaiting()) return;
  display::Presenter &p = display::current();
  if (haveTimer && p.clockIsVirtual()) {
    g.unlock();
    if (static_cast<int32_t>(due - t) > 0) p.advanceClock(due - t);
    return;
  }
  if (haveTimer) {
    int32_t left = static_cast<int32_t>(due - t);
    if (left > 0) q.wake.wait_for(g, std::chrono::milliseconds(left));
    return;
  }
  q.wake.wait(g);
}

}  // namespace

}  // namespace user

using namespace user;

LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return send(wnd, msg, wParam, lParam);
}

void user::runOnThread(DWORD thread, std::function<void()> fn) {
  std::shared_ptr<ThreadQueue> q = queueOf(thread);
  std::lock_guard<std::mutex> g(q->lock);
  q->calls.push_back(std::move(fn));
  q->wake.notify_all();
}

BOOL PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!wnd) return PostThreadMessageA(GetCurrentThreadId(), msg, wParam, lParam);
  if (isRemote(wnd)) return remotePost(wnd, msg, wParam, lParam);
  POINT pt;
  GetCursorPos(&pt);
  uint32_t t = now();
  WindowPtr w = get(wnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    // Under the table lock: a destruction marks the window and purges its
    // queue under the same lock, so nothing slips in after the purge.
    std::lock_guard<std::mutex> g(tableLock());
    if (w->destroyed) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    std::shared_ptr<ThreadQueue> q = w->queue;
    std::lock_guard<std::mutex> g2(q->lock);
    q->posted.push_back(MSG{wnd, msg, wParam, lParam, t, pt});
    q->wake.notify_all();
  }
  return TRUE;
}

BOOL PostThreadMessageA(DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam) {
  POINT pt;
  GetCursorPos(&pt);
  uint32_t t = now();
  std::shared_ptr<ThreadQueue> q = queueOf(thread);
  std::lock_guard<std::mutex> g(q->lock);
  q->posted.push_back(MSG{nullptr, msg, wParam, lParam, t, pt});
  q->wake.notify_all();
  return TRUE;
}

void PostQuitMessage(INT exitCode) {
  ThreadQueue &q = myQueue();
  std::lock_guard<std::mutex> g(q.lock);
  q.quit = true;
  q.quitCode = exitCode;
  q.wake.notify_all();
}

BOOL PeekMessageA(LPMSG msg, HWND wnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  if (wnd && wnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !mine(wnd)) return FALSE;
  return peekOne(msg, wnd, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND wnd, UINT first, UINT last) {
  if (!msg) return -1;
  if (wnd && wnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !mine(wnd)) return -1;
  for (;;) {
    if (peekOne(msg, wnd, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    if (wnd && wnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !get(wnd)) return -1;
    waitForMessages();
  }
}

void UserBeginStepWork(USERSTEPPROC step, void *context) {
  if (!step) return;
  myQueue().stepWork.push_back(ThreadQueue::StepWork{step, context});
}

BOOL UserRunStepWork(void *context) {
  ThreadQueue &q = myQueue();
  auto at =
      std::find_if(q.stepWork.rbegin(), q.stepWork.rend(),
                   [context](const ThreadQueue::StepWork &w) { return w.context == context; });
  if (at == q.stepWork.rend() || at->running || at->done) return FALSE;
  runStep(q, *at);
  return TRUE;
}

void UserEndStepWork(void *context) {
  auto &works = myQueue().stepWork;
  auto at = std::find_if(works.rbegin(), works.rend(), [context](const ThreadQueue::StepWork &w) {
    return w.context == context;
  });
  if (at != works.rend()) works.erase(std::next(at).base());
}

namespace user {

bool loopMessage(MSG *msg) {
  BOOL r = GetMessageA(msg, nullptr, 0, 0);
  if (r > 0) return true;
  if (r == 0) PostQuitMessage(static_cast<INT>(msg->wParam));
  return false;
}

}  // namespace user

BOOL WaitMessage(void) {
  MSG m;
  if (!peekOne(&m, nullptr, 0, 0, false)) waitForMessages();
  return TRUE;
}

LRESULT DispatchMessageA(const MSG *msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a live timer's own procedure is called.
    for (const Timer &t : myQueue().timers)
      if (t.wnd == msg->hwnd && t.id == msg->wParam &&
          reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
        t.proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
      }
    return 0;
  }
  if (!msg->hwnd) return 0;
  WindowPtr w = mine(msg->hwnd);
  if (!w) return 0;
  return callProc(w->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetQueueStatus(UINT flags) {
  ThreadQueue &q = myQueue();
  DWORD now_ = 0;
  {
    std::lock_guard<std::mutex> g(q.lock);
    if (!q.posted.empty()) now_ |= QS_POSTMESSAGE;
    // Another thread waiting for this one, as a sent message does.
    if (!q.calls.empty()) now_ |= QS_SENDMESSAGE;
  }
  if (inputWaiting()) now_ |= QS_INPUT;
  if (findPaintWindow(q.thread, nullptr)) now_ |= QS_PAINT;
  uint32_t t = now();
  for (const Timer &tm : q.timers)
    if (static_cast<int32_t>(t - tm.due) >= 0) now_ |= QS_TIMER;
  now_ &= flags;
  return (now_ << 16) | now_;
}

DWORD GetMessagePos(void) {
  const MSG &m = myQueue().last;
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y)));
}

LONG GetMessageTime(void) { return static_cast<LONG>(myQueue().last.time); }

BOOL InSendMessage(void) { return FALSE; }  // sends never cross threads

LRESULT CallWindowProcA(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return callProc(proc, wnd, msg, wParam, lParam);
}

// --- registered messages -----------------------------------------------------------

UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static auto *lock = new std::mutex();
  static auto *names = new std::vector<std::string>();
  std::lock_guard<std::mutex> g(*lock);
  for (size_t i = 0; i < names->size(); ++i)
    if (ascii::equalNoCase((*names)[i], name)) return MAXINTATOM + static_cast<UINT>(i);
  if (names->size() >= 0x4000) return 0;  // the id range is full
  names->push_back(name);
  return MAXINTATOM + static_cast<UINT>(names->size() - 1);
}

// --- timers ---------------------------------------------------------------------------

UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (wnd && !mine(wnd)) return 0;
  ThreadQueue &q = myQueue();
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  if (!wnd) {
    // Thread timers get ids of their own, never 0.
    static UINT_PTR nextId = 0x7FF0;
    bool taken = true;
    while (taken) {
      id = ++nextId;
      taken = std::any_of(q.timers.begin(), q.timers.end(),
                          [id](const Timer &t) { return !t.wnd && t.id == id; });
    }
  }
  for (Timer &t : q.timers)
    if (t.wnd == wnd && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = now() + elapse;
      return wnd ? (id ? id : 1) : id;
    }
  q.timers.push_back(Timer{wnd, id, elapse, proc, now() + elapse});
  return wnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND wnd, UINT_PTR id) {
  auto &ts = myQueue().timers;
  auto it = std::find_if(ts.begin(), ts.end(),
                         [wnd, id](const Timer &t) { return t.wnd == wnd && t.id == id; });
  if (it == ts.end()) return FALSE;
  ts.erase(it);
  return TRUE;
}

// --- hooks ---------------------------------------------------------------------------

HHOOK SetWindowsHookExA(INT idHook, HOOKPROC proc, HINSTANCE, DWORD thread) {
  if (idHook != WH_CALLWNDPROCRET) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Hooks &hs = hooks();
  auto h = std::make_shared<Hook>();
  h->handle = reinterpret_cast<HHOOK>(hs.next);
  hs.next += 4;
  h->id = idHook;
  h->proc = proc;
  h->thread = thread;
  hs.chain.insert(hs.chain.begin(), h);
  return h->handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto &chain = hooks().chain;
  for (auto it = chain.begin(); it != chain.end(); ++it)
    if ((*it)->handle == hook) {
      (*it)->alive = false;
      chain.erase(it);
      return TRUE;
    }
  SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, INT code, WPARAM wParam, LPARAM lParam) {
  auto &chain = hooks().chain;
  DWORD me = GetCurrentThreadId();
  auto it = std::find_if(chain.begin(), chain.end(),
                         [hook](const std::shared_ptr<Hook> &h) { return h->handle == hook; });
  if (it == chain.end()) return 0;
  INT id = (*it)->id;
  for (++it; it != chain.end(); ++it) {
    std::shared_ptr<Hook> h = *it;
    if (!h->alive || h->id != id || (h->thread && h->thread != me)) continue;
    ++hookDepth;
    LRESULT r = h->proc(code, wParam, lParam);
    --hookDepth;
    return r;
  }
  return 0;
}
