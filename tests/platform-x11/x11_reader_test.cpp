// The X11 presenter's reader and the calls other threads make: a call that
// waits for the server's reply reads every event that came before it off the
// connection into Xlib's queue, where the reader's poll cannot see them. Each
// row holds the reader somewhere (inside a delivery, or where it found its
// queue empty and is about to sleep), has another program send an event,
// makes one call on the test thread while the event waits on the connection,
// lets the reader go, and expects the event without any further traffic (no
// window manager, no other client sends anything more).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform-x11/x11_suite.h"
#include "platform/win/display/x11/x11.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others declare.
#include <X11/Xlib.h>

namespace {

constexpr auto kWait = std::chrono::seconds(5);
constexpr int kSide = 300;  // a surface this big goes through the shared strip

// Stands for the window manager: counts the close requests it is handed and,
// while holding, keeps the reader inside the delivery of the first.
class HoldingSink : public display::InputSink {
 public:
  void input(const display::InputEvent &e) override {
    if (e.kind != display::InputKind::Close) return;
    std::unique_lock<std::mutex> g(lock_);
    ++closes_;
    changed_.notify_all();
    changed_.wait(g, [&] { return !holding_; });
  }
  void hold() {
    std::lock_guard<std::mutex> g(lock_);
    holding_ = true;
  }
  void release() {
    std::lock_guard<std::mutex> g(lock_);
    holding_ = false;
    changed_.notify_all();
  }
  // Whether `n` close requests arrived within the wait.
  bool closesReach(int n) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, kWait, [&] { return closes_ >= n; });
  }
  int closes() {
    std::lock_guard<std::mutex> g(lock_);
    return closes_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int closes_ = 0;
  bool holding_ = false;
};

// Stops one presenter's reader once, where it found its queue empty and is
// about to sleep until something comes, until let go. The reader itself
// then has no more chance to look at the queue: only the waking of the
// calls made meanwhile gets it out of its sleep.
class SleepGate {
 public:
  static void hook(const display::X11Presenter *p, int waitMs) { gate().at(p, waitMs); }
  static SleepGate &gate() {
    static SleepGate g;
    return g;
  }
  void arm(const display::X11Presenter *p) {
    std::lock_guard<std::mutex> g(lock_);
    armedFor_ = p;
  }
  // Whether the reader stopped at the gate within the wait.
  bool reached() {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, kWait, [&] { return holding_; });
  }
  void release() {
    std::lock_guard<std::mutex> g(lock_);
    armedFor_ = nullptr;
    holding_ = false;
    changed_.notify_all();
  }

 private:
  void at(const display::X11Presenter *p, int waitMs) {
    std::unique_lock<std::mutex> g(lock_);
    // A timed sleep would end by itself and find the event: not stopped there.
    if (p != armedFor_ || waitMs >= 0) return;
    armedFor_ = nullptr;
    holding_ = true;
    changed_.notify_all();
    changed_.wait(g, [&] { return !holding_; });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  const display::X11Presenter *armedFor_ = nullptr;
  bool holding_ = false;
};

struct Call {
  const char *name;
  std::function<void(display::X11Presenter &, display::WindowId)> make;
};

// Calls that wait for a reply, and calls that only flush (a flush reads what
// the connection holds too).
std::vector<Call> callsFromAnotherThread() {
  using P = display::X11Presenter;
  using W = display::WindowId;
  return {
      {"capture", [](P &p, W w) { p.capture(w); }},
      {"hide",
       [](P &p, W w) {
         display::WindowDesc d;
         d.rect = RECT{20, 30, 20 + kSide, 30 + kSide};
         d.title = "reader";
         p.updateWindow(w, d);
       }},
      {"cursor shape", [](P &p, W) { p.setCursorShape(32513); }},
      {"another window made and destroyed",
       [](P &p, W) {
         display::WindowDesc d;
         d.rect = RECT{0, 0, 10, 10};
         d.visible = true;
         p.destroyWindow(p.createWindow(d));
       }},
      {"clipboard given up", [](P &p, W) { p.offerClipboard({}, nullptr); }},
      {"compose", [](P &p, W) { p.compose(); }},
      {"present through the strip",
       [](P &p, W w) {
         p.present(w, RECT{0, 0, kSide, kSide});
       }},
      {"activate", [](P &p, W w) { p.activate(w); }},
      {"sync", [](P &p, W) { p.sync(); }},
  };
}

class X11Reader : public X11Suite {
 protected:
  void SetUp() override {
    if (!onServer() && !unreached().empty()) FAIL() << "the X display: " << unreached();
    if (!onServer()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    previous_ = display::setInputSink(&sink_);
  }
  void TearDown() override {
    display::setX11ReaderSleepHook(nullptr);
    SleepGate::gate().release();
    sink_.release();
    presenter_.reset();
    if (onServer()) display::setInputSink(previous_);
  }

  // A presenter of its own (a stranded event stays with the one that read
  // it) showing one window with pixels.
  void start() {
    sink_.release();
    presenter_.reset();
    std::string why;
    presenter_ = display::makeX11(nullptr, &why);
    ASSERT_TRUE(presenter_) << why;
    display::WindowDesc desc;
    desc.rect = RECT{20, 30, 20 + kSide, 30 + kSide};
    desc.visible = true;
    desc.title = "reader";
    window_ = presenter_->createWindow(desc);
    pixels_.assign(static_cast<size_t>(kSide) * kSide, 0x336699);
    presenter_->setSurface(
        window_, display::SurfaceView{pixels_.data(), kSide, kSide, kSide * sizeof(uint32_t)});
    presenter_->sync();
  }

  // Another program asks the window to close (WM_DELETE_WINDOW); returns
  // once the server has put the request on the presenter's connection.
  void sendClose() {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = presenter_->xWindow(window_);
    ev.xclient.message_type = XInternAtom(other_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(other_, "WM_DELETE_WINDOW", False));
    XSendEvent(other_, ev.xclient.window, False, NoEventMask, &ev);
    XSync(other_, False);
  }

  HoldingSink sink_;
  display::InputSink *previous_ = nullptr;
  std::unique_ptr<display::X11Presenter> presenter_;
  display::WindowId window_ = 0;
  std::vector<uint32_t> pixels_;
};

TEST_F(X11Reader, AnEventReadByAnotherThreadsCallReachesTheReader) {
  for (const Call &c : callsFromAnotherThread()) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(start());
    const int before = sink_.closes();
    sink_.hold();
    sendClose();
    ASSERT_TRUE(sink_.closesReach(before + 1));  // the reader is held in it
    sendClose();
    c.make(*presenter_, window_);
    sink_.release();
    EXPECT_TRUE(sink_.closesReach(before + 2));
  }
}

// The reader looked at its queue, found it empty, and is on its way to sleep
// when the call reads the event: the call's own waking is all that brings
// the event to it.
TEST_F(X11Reader, AnEventReadJustBeforeTheReaderSleepsReachesIt) {
  display::setX11ReaderSleepHook(&SleepGate::hook);
  for (const Call &c : callsFromAnotherThread()) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(start());
    const int before = sink_.closes();
    SleepGate::gate().arm(presenter_.get());
    sendClose();  // the reader takes it and stops before its next sleep
    ASSERT_TRUE(SleepGate::gate().reached());
    sendClose();
    c.make(*presenter_, window_);
    SleepGate::gate().release();
    EXPECT_TRUE(sink_.closesReach(before + 2));
  }
}

}  // namespace
