// The display: one presenter shows the program's top-level surfaces on a
// screen. This layer holds the presenter interface, its headless
// implementation (a virtual screen of a configured size whose composed
// picture can be read back and written as PNG), and the screen's fixed
// properties that tests may switch: size, work area, depth (true colour by
// default; 16 bits, a 256-colour palette device or a 16-colour device on
// request), the common controls' version and whether a visual theme is on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

struct DISPLAY_CONFIG {
  int32_t width = 1280;
  int32_t height = 1024;
  RECT workArea = {0, 0, 1280, 994};  // above a 30-pixel task bar
  int32_t bitsPerPixel = 32;          // 32, 16, 8 (palette device) or 4
  int32_t comctlVersion = 600;        // major * 100 + minor: 600, 471, 470
  BOOL themed = FALSE;                // "UxTheme.dll" present and IsAppThemed TRUE
  COLORREF desktopColor = RGB(58, 110, 165);
  // Mouse settings a test may change.
  uint32_t doubleClickTime = 500;  // milliseconds
  int32_t doubleClickSize = 4;     // SM_CXDOUBLECLK and SM_CYDOUBLECLK
  int32_t dragSize = 4;            // SM_CXDRAG and SM_CYDRAG
  int32_t mouseButtons = 3;        // SM_CMOUSEBUTTONS
};

// Registers the layer's built-in modules ("comctl32.dll", and "UxTheme.dll"
// when themed). The program calls it at start-up; reading the configuration
// (every metric, every device context) makes sure it ran.
void DisplayInit(void);
// Replaces the configuration (tests; the screen is composed anew). FALSE for
// an unsupported depth or a size outside 1..16384.
BOOL DisplayConfigure(const DISPLAY_CONFIG *config);
void DisplayGetConfig(DISPLAY_CONFIG *config);
// The composed screen written as a PNG file.
BOOL DisplayWriteScreenPng(LPCSTR path);

namespace display {

// The composed screen: 32-bit pixels (blue, green, red, 0), rows top-down.
struct ScreenBuffer {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// A top-level window as the presenter shows it. Its pixels belong to the
// window manager: 32-bit (blue, green, red, 0), rows top-down, valid until
// the next setSurface or destroyWindow for the window.
using WindowId = uint64_t;
struct SurfaceView {
  const uint32_t *pixels = nullptr;
  int32_t width = 0, height = 0;
  size_t stride = 0;  // bytes
};
struct WindowDesc {
  RECT rect{};  // screen coordinates
  bool visible = false;
  bool popup = false;  // menus, tooltips, drop-downs: no window-manager decoration or focus
  // A box of its owner's (a dialog): a desktop keeps it above the owner.
  bool box = false;
  // A window of its owner's that never takes the keys (a wait box): a
  // desktop stacks it with the owner's boxes, in the order they came, and
  // never focuses it.
  bool keyless = false;
  WindowId owner = 0;  // 0: none
  std::string title;   // UTF-8
};

// Input as the presenter delivers it: screen coordinates, virtual keys. The
// window events come from a desktop the program shares: its window `window`
// was moved or sized by someone else (Configure, to `rect`), asked to close
// (Close) or given the keyboard (Activate).
enum class InputKind {
  MouseMove,
  ButtonDown,
  ButtonUp,
  Wheel,
  KeyDown,
  KeyUp,
  Char,
  Configure,
  Close,
  Activate,
  Locks,
  KeysTaken
};
// Locks: the lock keys the keyboard itself shows on (its indicators), which
// may have changed while another program had the keyboard.
// KeysTaken: another program took the keyboard for a while (a desktop's own
// key, its Alt+F4 or Alt+Tab): keys pressed meanwhile went there.
enum LockBits : uint32_t { kCapsLockOn = 1u << 0, kNumLockOn = 1u << 1, kScrollLockOn = 1u << 2 };
enum class MouseButton { Left = 0, Right = 1, Middle = 2 };
struct InputEvent {
  InputKind kind = InputKind::MouseMove;
  int32_t x = 0, y = 0;                    // mouse events
  MouseButton button = MouseButton::Left;  // button events
  int32_t wheelDelta = 0;                  // 120 a notch, positive away from the user
  uint32_t vk = 0;                         // key events: the virtual key
  uint32_t scan = 0;                       // key events: the scan code
  bool extended = false;                   // key events: an extended key
  uint32_t ch = 0;                         // Char: one byte of UTF-8 text
  uint32_t time = 0;                       // milliseconds on the presenter's clock
  uint64_t window = 0;                     // window events: the presenter's window
  RECT rect{};                             // Configure: the new rectangle on the screen
  uint32_t locks = 0;                      // Locks: LockBits of the keys now on
  uint64_t serial = 0;  // Activate: the presenter's request count when the focus moved
};

// A cursor's picture: pixels 0xAARRGGBB (alpha 0: the screen shows through),
// rows top-down, and the hot spot.
struct CursorPicture {
  std::vector<uint32_t> argb;
  int32_t width = 0, height = 0;
  int32_t hotX = 0, hotY = 0;
};

// The window manager's end of input; called on any thread.
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void input(const InputEvent &event) = 0;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual const DISPLAY_CONFIG &config() const = 0;
  virtual bool configure(const DISPLAY_CONFIG &config) = 0;
  // Composes the screen now (the program's windows over a plain desktop) and
  // hands out its picture, which stays valid while it is held.
  virtual std::shared_ptr<ScreenBuffer> compose() = 0;

  // Top-level windows: made, changed, restacked (front to back) and dropped
  // by the window manager; present says which part of a surface changed.
  virtual WindowId createWindow(const WindowDesc &desc) = 0;
  virtual void updateWindow(WindowId id, const WindowDesc &desc) = 0;
  virtual void destroyWindow(WindowId id) = 0;
  virtual void restack(const std::vector<WindowId> &frontToBack) = 0;
  virtual void setSurface(WindowId id, const SurfaceView &surface) = 0;
  virtual void present(WindowId id, const RECT &dirty) = 0;
  // The pointer's shape: a standard cursor id (IDC_ values), 0 for none.
  virtual void setCursorShape(uint32_t standardId) = 0;
  // A cursor of the program's own (from a resource): its picture replaces
  // the shape until the next call of either. A presenter that draws no
  // pictures shows no cursor.
  virtual void setCursorPicture(const CursorPicture &) { setCursorShape(0); }
  // The active top-level window (0: none of the program's): it gets the
  // keyboard of a shared desktop.
  virtual void activate(WindowId) {}
  // False for an Activate the program's own later activate() overtook: it
  // reports a focus the program has moved since, and acting on it would undo
  // that move (two windows would take the focus from each other for ever).
  virtual bool activationCurrent(const InputEvent &) { return true; }
  // The window holding the mouse capture (0: none): a shared desktop sends
  // it the pointer wherever the pointer goes.
  virtual void capture(WindowId) {}
  // The CLIPBOARD selection of a shared desktop: the program offers its
  // clipboard in these MIME types, and `render` makes one type's bytes
  // (false: none) when another program asks. It runs on the presenter's own
  // thread and must not call the presenter. An empty list withdraws the offer.
  using ClipboardRender = std::function<bool(const std::string &type, std::vector<uint8_t> *out)>;
  virtual void offerClipboard(const std::vector<std::string> &, ClipboardRender) {}
  // Which presenter this is: "headless" or "x11".
  virtual const char *name() const = 0;

  // Milliseconds since some start; a virtual clock moves only when told.
  virtual uint32_t now() = 0;
  virtual bool clockIsVirtual() const = 0;
  // Moves a virtual clock forward (nothing for a real one).
  virtual void advanceClock(uint32_t ms) = 0;
};

// The headless presenter's test side: input enters here as if from the
// devices, and the clock is virtual until told otherwise.
class HeadlessPresenter : public Presenter {
 public:
  virtual void inject(const InputEvent &event) = 0;
  virtual void setVirtualClock(bool on) = 0;
  virtual uint32_t cursorShape() const = 0;
};

// The presenter in use; a headless one with the default configuration when
// none was installed.
Presenter &current();
// Installs a presenter (start-up, or a test); the previous one is dropped.
void install(std::unique_ptr<Presenter> presenter);
std::unique_ptr<Presenter> makeHeadless(const DISPLAY_CONFIG &config);
// The presenter in use when it is the headless one, else null.
HeadlessPresenter *headless();
// The name of the presenter in use ("headless", "x11").
const char *presenterName();
// Where presenters deliver input (the window manager installs itself; null:
// input is dropped); the one it replaces is returned. Both are safe from
// any thread.
InputSink *setInputSink(InputSink *sink);
void deliverInput(const InputEvent &event);

}  // namespace display
