// Keysyms to virtual keys: the keys the program reads by their virtual
// key, as a US keyboard names them.
#include <X11/keysym.h>

#include "platform/win/display/x11/x11.h"
#include "platform/win/display/vkeys.h"

namespace display {

namespace {

// One keysym and the key it stands for; several keysyms may share a virtual key, as a colon and a
// semicolon do.
struct KeyRow {
  unsigned long keysym;
  uint32_t vk;
  // Tells apart keys with the same virtual key: Return and keypad Enter are both VK_RETURN, and
  // only the second is extended.
  bool extended;
};

// Searched from the top by x11KeyOf, after its ranges of letters, digits and function keys, so
// those need no rows here.
const KeyRow kKeys[] = {
    {XK_Return, VK_RETURN, false},
    {XK_KP_Enter, VK_RETURN, true},
    {XK_Escape, VK_ESCAPE, false},
    {XK_Tab, VK_TAB, false},
    {XK_ISO_Left_Tab, VK_TAB, false},
    {XK_space, VK_SPACE, false},
    {XK_BackSpace, VK_BACK, false},
    // The navigation block is extended; the same keys on the keypad are not.
    {XK_Left, VK_LEFT, true},
    {XK_Up, VK_UP, true},
    {XK_Right, VK_RIGHT, true},
    {XK_Down, VK_DOWN, true},
    {XK_Prior, VK_PRIOR, true},
    {XK_Next, VK_NEXT, true},
    {XK_Home, VK_HOME, true},
    {XK_End, VK_END, true},
    {XK_Insert, VK_INSERT, true},
    {XK_Delete, VK_DELETE, true},
    {XK_KP_Left, VK_LEFT, false},
    {XK_KP_Up, VK_UP, false},
    {XK_KP_Right, VK_RIGHT, false},
    {XK_KP_Down, VK_DOWN, false},
    {XK_KP_Prior, VK_PRIOR, false},
    {XK_KP_Next, VK_NEXT, false},
    {XK_KP_Home, VK_HOME, false},
    {XK_KP_End, VK_END, false},
    {XK_KP_Insert, VK_INSERT, false},
    {XK_KP_Delete, VK_DELETE, false},
    {XK_KP_Begin, VK_CLEAR, false},
    {XK_KP_Multiply, VK_MULTIPLY, false},
    {XK_KP_Add, VK_ADD, false},
    {XK_KP_Separator, VK_SEPARATOR, false},
    {XK_KP_Subtract, VK_SUBTRACT, false},
    {XK_KP_Decimal, VK_DECIMAL, false},
    {XK_KP_Divide, VK_DIVIDE, true},
    // Punctuation by its place on a US keyboard, shifted or not.
    {XK_semicolon, VK_OEM_1, false},
    {XK_colon, VK_OEM_1, false},
    {XK_equal, VK_OEM_PLUS, false},
    {XK_plus, VK_OEM_PLUS, false},
    {XK_comma, VK_OEM_COMMA, false},
    {XK_less, VK_OEM_COMMA, false},
    {XK_minus, VK_OEM_MINUS, false},
    {XK_underscore, VK_OEM_MINUS, false},
    {XK_period, VK_OEM_PERIOD, false},
    {XK_greater, VK_OEM_PERIOD, false},
    {XK_slash, VK_OEM_2, false},
    {XK_question, VK_OEM_2, false},
    {XK_grave, VK_OEM_3, false},
    {XK_asciitilde, VK_OEM_3, false},
    {XK_bracketleft, VK_OEM_4, false},
    {XK_braceleft, VK_OEM_4, false},
    {XK_backslash, VK_OEM_5, false},
    {XK_bar, VK_OEM_5, false},
    {XK_bracketright, VK_OEM_6, false},
    {XK_braceright, VK_OEM_6, false},
    {XK_apostrophe, VK_OEM_7, false},
    {XK_quotedbl, VK_OEM_7, false},
    {XK_Menu, VK_APPS, true},
    {XK_Pause, VK_PAUSE, false},
    {XK_Break, VK_CANCEL, true},
    {XK_Print, VK_SNAPSHOT, true},
    {XK_Shift_L, VK_LSHIFT, false},
    {XK_Shift_R, VK_RSHIFT, false},
    {XK_Control_L, VK_LCONTROL, false},
    {XK_Control_R, VK_RCONTROL, true},
    {XK_Alt_L, VK_LMENU, false},
    {XK_Meta_L, VK_LMENU, false},
    {XK_Alt_R, VK_RMENU, true},
    {XK_ISO_Level3_Shift, VK_RMENU, true},
    {XK_Super_L, VK_LWIN, true},
    {XK_Super_R, VK_RWIN, true},
    {XK_Caps_Lock, VK_CAPITAL, false},
    {XK_Num_Lock, VK_NUMLOCK, true},
    {XK_Scroll_Lock, VK_SCROLL, false},
};

// Keysyms of Unicode characters: this offset plus the code point.
constexpr unsigned long kUnicodeKeysym = 0x01000000;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

}  // namespace

// Gives an event a time on the program's clock while keeping the server's spacing between events,
// so a burst read late does not collapse into one instant. The last server time and its local time
// form an anchor that each stamped event moves forward. The result is never later than readAt.
uint32_t X11InputClock::stamp(unsigned long serverTime, uint32_t readAt) {
  // No server time to go by: the anchor stays as it was.
  if (serverTime == 0) return readAt;
  // X times are 32-bit milliseconds that wrap.
  const uint32_t server = uint32_t(serverTime);
  if (have_) {
    // Unsigned subtraction carries over the wrap: from 0xFFFFFFFB to 5 is 10 ms.
    const uint32_t apart = server - uint32_t(lastServer_);
    const uint32_t byServer = last_ + apart;
    // Server time must not run backwards, nor the result pass readAt. With server 1000 anchored at
    // 5000, an event of 1040 read at 5100 gets 5040; read at 5030 it would lie ahead, so the
    // anchor is set anew.
    if (int32_t(apart) >= 0 && int32_t(readAt - byServer) >= 0) {
      lastServer_ = server;
      last_ = byServer;
      return byServer;
    }
  }
  // The first event, or one the anchor does not fit: pair its server time with the moment it was
  // read.
  have_ = true;
  lastServer_ = server;
  last_ = readAt;
  return readAt;
}

// Both cases of a letter give one key, as virtual keys have no case: XK_c and XK_C are both 'C'.
// key() passes the unshifted keysym first and tries the typed one if that finds nothing.
X11Key x11KeyOf(unsigned long keysym) {
  if (keysym >= XK_a && keysym <= XK_z)
    return {static_cast<uint32_t>('A' + (keysym - XK_a)), false};
  if (keysym >= XK_A && keysym <= XK_Z)
    return {static_cast<uint32_t>('A' + (keysym - XK_A)), false};
  if (keysym >= XK_0 && keysym <= XK_9)
    return {static_cast<uint32_t>('0' + (keysym - XK_0)), false};
  // Digits come from the keypad with Num Lock on; without it the keypad sends the navigation
  // keysyms in the table.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
    return {static_cast<uint32_t>(VK_NUMPAD0 + (keysym - XK_KP_0)), false};
  if (keysym >= XK_F1 && keysym <= XK_F24)
    return {static_cast<uint32_t>(VK_F1 + (keysym - XK_F1)), false};
  for (const KeyRow &k : kKeys)
    if (k.keysym == keysym) return {k.vk, k.extended};
  // key() takes a zero vk as no key.
  return {};
}

// The character a keysym types, or 0 for none; key() then sends no Char events.
uint32_t x11KeysymChar(unsigned long keysym) {
  // Latin-1 keysyms are their own code points.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
    return static_cast<uint32_t>(keysym);
  // The first test also keeps the subtraction from wrapping. 0x010003B1 gives 0x3B1.
  if (keysym > kUnicodeKeysym && keysym - kUnicodeKeysym <= kMaxCodePoint) {
    uint32_t cp = static_cast<uint32_t>(keysym - kUnicodeKeysym);
    // Surrogates are halves of UTF-16 pairs, not characters.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return cp;
  }
  // The euro's own keysym lies outside both ranges above.
  if (keysym == XK_EuroSign) return 0x20AC;
  return 0;
}

// Writes the UTF-8 form and returns its length, 1 to 4; for 0, a surrogate or a value past the
// last code point it returns 0 and leaves out untouched.
int x11Utf8(uint32_t ch, uint8_t out[4]) {
  if (ch == 0 || ch > kMaxCodePoint || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
  if (ch < 0x80) {
    out[0] = static_cast<uint8_t>(ch);
    return 1;
  }
  // Two bytes carry 5 + 6 bits: 0xE9 becomes C3 A9.
  if (ch < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (ch >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
    return 2;
  }
  // Three bytes carry 4 + 6 + 6 bits: 0x20AC becomes E2 82 AC.
  if (ch < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (ch >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
    return 3;
  }
  // Four bytes carry 3 + 6 + 6 + 6 bits: 0x1F600 becomes F0 9F 98 80.
  out[0] = static_cast<uint8_t>(0xF0 | (ch >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((ch >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
  return 4;
}

}  // namespace display
