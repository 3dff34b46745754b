// The clipboard: an in-process store by format, opened by one window (or
// thread) at a time. When it is closed after a change, a snapshot of its
// CF_DIB and CF_TEXT is handed to the presenter, which offers it to other
// programs of a shared desktop; the snapshot is taken on the user-interface
// thread and read by the presenter's thread only, so the two never share
// the store.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/display/display.h"
#include "platform/win/display/png.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/kernel/asciitext.h"
#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/error.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/kernel/thread.h"
#include "platform/win/kernel/widechar.h"
#include "platform/win/user/window.h"

namespace {

constexpr UINT kRegisteredFirst = 0xC000, kRegisteredLast = 0xFFFF;

// The types another program may ask for.
constexpr char kTypePng[] = "image/png";
constexpr char kTypeBmp[] = "image/bmp";
constexpr char kTypeUtf8[] = "UTF8_STRING";

constexpr size_t kBmpFileHeader = 14;
constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"

struct Store {
  std::mutex lock;
  std::map<UINT, HANDLE> data;
  bool open = false;
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  bool changed = false;
  std::vector<std::string> registered;  // format kRegisteredFirst + index
};

Store &store() {
  static Store s;
  return s;
}

bool isGdiFormat(UINT format) {
  return format == CF_BITMAP || format == CF_PALETTE ||
         (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
}

// Private formats carry whatever their owner puts there (a number in the
// place of a handle included): the clipboard keeps it and never frees it.
bool isPrivateFormat(UINT format) { return format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST; }

void release(UINT format, HANDLE h) {
  if (isPrivateFormat(format)) return;
  if (isGdiFormat(format))
    DeleteObject(static_cast<HGDIOBJ>(h));
  else
    GlobalFree(h);
}

bool openedByCaller(const Store &s) { return s.open && s.openThread == GetCurrentThreadId(); }

// What other programs get: made once at close, then read-only.
struct Offer {
  std::vector<uint8_t> dib;  // the packed DIB as placed
  size_t bitsOffset = 0;
  std::vector<uint8_t> bgra;  // its pixels, top-down
  int width = 0, height = 0;
  std::string utf8;
  bool hasText = false;
};

// The pixels of a packed DIB drawn into a 32-bit top-down section; false
// for a DIB the drawing core refuses.
bool decodeDib(Offer &o) {
  const auto *info = reinterpret_cast<const BITMAPINFO *>(o.dib.data());
  const LONG width = info->bmiHeader.biWidth;
  const LONG height =
      info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  BITMAPINFO out{};
  out.bmiHeader =
      BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &out, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    return false;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  INT rows = SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0,
                               0, 0, static_cast<UINT>(height), o.dib.data() + o.bitsOffset, info,
                               DIB_RGB_COLORS);
  GdiFlush();
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  if (rows == height) {
    const auto *p = static_cast<const uint8_t *>(bits);
    o.bgra.assign(p, p + bytes);
    o.width = width;
    o.height = height;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(section);
  return rows == height;
}

// CF_TEXT is in the program's code page, up to its terminator or the end
// of the block; other programs get UTF-8.
std::string textToUtf8(const char *p, size_t size) {
  size_t n = strnlen(p, size);
  if (n == 0 || GetACP() == CP_UTF8) return std::string(p, n);
  const int len = static_cast<int>(std::min<size_t>(n, INT32_MAX / 4));
  int wide = MultiByteToWideChar(CP_ACP, 0, p, len, nullptr, 0);
  if (wide <= 0) return std::string();
  std::vector<WCHAR> w(static_cast<size_t>(wide));
  MultiByteToWideChar(CP_ACP, 0, p, len, w.data(), wide);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, out.data(), bytes, nullptr, nullptr);
  return out;
}

// Copies of CF_DIB and CF_TEXT while the store is locked by the caller.
std::shared_ptr<Offer> snapshot(const Store &s) {
  auto o = std::make_shared<Offer>();
  auto dib = s.data.find(CF_DIB);
  if (dib != s.data.end()) {
    const SIZE_T size = GlobalSize(dib->second);
    const void *p = GlobalLock(dib->second);
    if (p && (o->bitsOffset = PackedDibBitsOffset(p, size)) != 0) {
      const auto *b = static_cast<const uint8_t *>(p);
      o->dib.assign(b, b + size);
    }
    if (p) GlobalUnlock(dib->second);
  }
  auto text = s.data.find(CF_TEXT);
  if (text != s.data.end()) {
    const SIZE_T size = GlobalSize(text->second);
    const void *p = GlobalLock(text->second);
    if (p) {
      o->utf8 = textToUtf8(static_cast<const char *>(p), size);
      o->hasText = true;
      GlobalUnlock(text->second);
    }
  }
  return o;
}

// The bytes of one offered type, on the presenter's thread.
bool render(const Offer &o, const std::string &type, std::vector<uint8_t> *out) {
  if (type == kTypeUtf8 && o.hasText) {
    out->assign(o.utf8.begin(), o.utf8.end());
    return true;
  }
  if (o.bgra.empty()) return false;
  if (type == kTypePng)
    return PngEncodeBgra(o.bgra.data(), o.width, o.height, static_cast<size_t>(o.width) * 4, *out);
  if (type == kTypeBmp) {
    // A BMP file is the file header before the packed DIB.
    const uint32_t total = static_cast<uint32_t>(kBmpFileHeader + o.dib.size());
    const uint32_t offBits = static_cast<uint32_t>(kBmpFileHeader + o.bitsOffset);
    uint8_t header[kBmpFileHeader] = {};
    std::memcpy(header, &kBmpMagic, 2);
    std::memcpy(header + 2, &total, 4);
    std::memcpy(header + 10, &offBits, 4);
    out->assign(header, header + kBmpFileHeader);
    out->insert(out->end(), o.dib.begin(), o.dib.end());
    return true;
  }
  return false;
}

// Hands the presenter what other programs may have now (nothing withdraws
// the offer). Called without the store's lock: the presenter takes its own.
void offer(const std::shared_ptr<Offer> &o) {
  std::vector<std::string> types;
  if (!o->dib.empty() && decodeDib(*o)) {
    types.push_back(kTypePng);
    types.push_back(kTypeBmp);
  }
  if (o->hasText) types.push_back(kTypeUtf8);
  if (types.empty()) {
    display::current().offerClipboard({}, nullptr);
    return;
  }
  display::current().offerClipboard(types, [o](const std::string &type, std::vector<uint8_t> *out) {
    return render(*o, type, out);
  });
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  if (owner && !user::get(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Store &s = store();
  std::lock_guard<std::mutex> g(s.lock);
  // A window that opened the clipboard and was destroyed leaves it closed.
  if (s.open && s.openWindow && !user::get(s.openWindow)) s.open = false;
  if (s.open && (s.openThread != GetCurrentThreadId() || s.openWindow != owner)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.open = true;
  s.openThread = GetCurrentThreadId();
  s.openWindow = owner;
  return TRUE;
}

BOOL CloseClipboard(void) {
  Store &s = store();
  std::shared_ptr<Offer> changed;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!openedByCaller(s)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    s.open = false;
    s.openThread = 0;
    s.openWindow = nullptr;
    if (s.changed) changed = snapshot(s);
    s.changed = false;
  }
  if (changed) offer(changed);
  return TRUE;
}

BOOL EmptyClipboard(void) {
  Store &s = store();
  std::map<UINT, HANDLE> old;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!openedByCaller(s)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    old.swap(s.data);
    s.owner = s.openWindow;
    s.changed = true;
  }
  for (auto &kv : old) release(kv.first, kv.second);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  const bool gdiObject = isGdiFormat(format);
  if (!format || !data ||
      (!isPrivateFormat(format) &&
       (gdiObject ? GetObjectType(static_cast<HGDIOBJ>(data)) == 0 : GlobalHandle(data) != data))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Store &s = store();
  HANDLE old = nullptr;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!openedByCaller(s)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    auto it = s.data.find(format);
    if (it != s.data.end()) old = it->second;
    s.data[format] = data;
    s.changed = true;
  }
  if (old && old != data) release(format, old);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Store &s = store();
  std::lock_guard<std::mutex> g(s.lock);
  if (!openedByCaller(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  auto it = s.data.find(format);
  return it == s.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Store &s = store();
  std::lock_guard<std::mutex> g(s.lock);
  return s.data.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner(void) {
  Store &s = store();
  std::lock_guard<std::mutex> g(s.lock);
  return s.owner && user::get(s.owner) ? s.owner : nullptr;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Store &s = store();
  std::lock_guard<std::mutex> g(s.lock);
  for (size_t i = 0; i < s.registered.size(); ++i)
    if (ascii::equalNoCase(s.registered[i], name)) return kRegisteredFirst + static_cast<UINT>(i);
  if (s.registered.size() > kRegisteredLast - kRegisteredFirst) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  s.registered.emplace_back(name);
  return kRegisteredFirst + static_cast<UINT>(s.registered.size() - 1);
}
