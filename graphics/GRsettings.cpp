/*
 * Holds the library's process-wide state in one structure: drawing settings, shared pens and
 * brushes, the shape clipboard, a cursor cache and the host's callback. GRinitLibrary sets up the
 * message, the default pen and brush and the stored user setting; the other objects appear on
 * first use. GRexitLibrary destroys them and clears the pointers. View keys get their image, id
 * and orientation by querying the callback, so it must be set before keys are filled.
 */
#include "graphics/GRsettings.h"

#include <cstdio>

#include "base/BAappConfig.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resource.h"
#include "platform/win/user/winuser.h"

namespace {

// AppConfig.ini table entries, section "GRAPHIC".
enum { kConfigWidth0 = 0, kConfigSize0 = 3 };
const int kWidthMin = 0, kWidthMax = 100;
const int kSizeMin = 1, kSizeMax = 1000;

const char kUserRoot[] = "Software\\KORVENT\\Qyvu";
const char kSettingsKey[] = "GR";
const char kAllImagesValue[] = "CreateObjectForAllImages";
const char kResourceLibrary[] = "GRextRes.DLL";
const char kChangedMessage[] = "WM_GREXTGRAPHICSCHANGED";
// The list's allocation step, not a limit on the shapes it holds.
const int kClipboardBlock = 10;

// The raw pointers own their objects, yet nothing is deleted when the structure itself goes away;
// that is left to GRexitLibrary.
struct Library {
  GRdrawingSettings settings;
  GRqueryCallback callback = nullptr;
  UINT changedMessage = 0;
  int32_t lastId = 0;
  COLORREF trackerColor = RGB(0, 0, 0);
  CPen *defaultPen = nullptr;
  CBrush *defaultBrush = nullptr;
  CPen *trackerPen = nullptr;
  CPen *trackerDotPen = nullptr;
  CBrush *trackerBrush = nullptr;
  CObList *clipboard = nullptr;
  CMap<int, int, HCURSOR, HCURSOR> *cursors = nullptr;
};

Library &lib() {
  static Library l;  // plain data: no platform object is touched here
  return l;
}

// Creates only the wrapper object. A tracker pen fetched before GRsetTrackerColor therefore has no
// GDI handle yet.
template <class T>
T &made(T *&p) {
  if (!p) p = new T;
  return *p;
}

template <class T>
void freed(T *&p) {
  delete p;
  p = nullptr;
}

// A value out of range is dropped, not clamped: 150 against limits 0 to 100 with current 2 returns
// 2.
int readTableEntry(int index, int current, int low, int high) {
  int v = GetAppConfig()->GetInt(index, current);
  return v < low || v > high ? current : v;
}

}  // namespace

GRdrawingSettings &GRsettings() { return lib().settings; }

BOOL GRlistHasKey(const GRviewKeyList &keys, const GRviewKey &key) {
  for (POSITION p = keys.GetHeadPosition(); p;)
    if (keys.GetNext(p) == key) return TRUE;
  return FALSE;
}

void GRsetViewKeyCallback(GRqueryCallback callback) { lib().callback = callback; }

void GRviewKey::Set(void *displayObject) {
  display = displayObject;
  if (!display) {
    id = 0;
    return;
  }
  GRqueryCallback cb = lib().callback;
  if (!cb) {
    id = 0;
    return;
  }
  void *img = image;
  // The image is queried first, so the key already carries it when the callback is asked for the
  // id. An id the callback does not fill in stays 0.
  cb(this, GRqueryImage, &img, 0);
  image = img;
  int32_t number = 0;
  cb(this, GRqueryImageId, &number, 0);
  id = number;
}

int GRviewKey::GetOrientation() const {
  if (!display || !lib().callback) return 0;
  int32_t orientation = 0;
  lib().callback(const_cast<GRviewKey *>(this), GRqueryOrientation, &orientation, 0);
  // Callers can index by the result: anything outside 0 to 7 becomes 0, as when there is no
  // display or callback.
  return orientation < 0 || orientation > 7 ? 0 : orientation;
}

int GRinitLibrary() {
  GRchangedMessage();
  GRcreateDefaultGdi();
  GRreadSettings();
  return 1;
}

BOOL GRcreateDefaultGdi() {
  Library &l = lib();
  CPen &pen = made(l.defaultPen);
  CBrush &brush = made(l.defaultBrush);
  // Only the handles are replaced, so references from GRdefaultPen and GRdefaultBrush stay valid
  // when this runs again.
  pen.DeleteObject();
  brush.DeleteObject();
  BOOL penMade = pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  BOOL brushMade = brush.CreateSolidBrush(RGB(255, 255, 255));
  return penMade && brushMade;
}

void GRreadSettings() {
  CSettingsKeyPtr root;
  GetSettingsManager()->OpenUserRoot(root);
  if (!root) return;
  char path[64];
  snprintf(path, sizeof path, "%s\\%s", kUserRoot, kSettingsKey);
  DWORD value = 0;
  // A missing value leaves the present setting alone; any nonzero number turns it on.
  if (root->GetDWORD(path, kAllImagesValue, value)) lib().settings.createForAllImages = value != 0;
}

void GRexitLibrary() {
  Library &l = lib();
  // Must come before the list is freed, because a CObList does not delete the objects it points
  // to.
  GRclearClipboard();
  freed(l.clipboard);
  freed(l.defaultPen);
  freed(l.defaultBrush);
  freed(l.trackerPen);
  freed(l.trackerDotPen);
  freed(l.trackerBrush);
  if (l.cursors) {
    POSITION p = l.cursors->GetStartPosition();
    while (p) {
      int id;
      HCURSOR c;
      l.cursors->GetNextAssoc(p, id, c);
      if (c) DestroyIcon(c);
    }
    freed(l.cursors);
  }
}

void GRsetCurrentColor(COLORREF color) { lib().settings.color = color; }

void GRsetLineWidthIndex(int index) {
  if (index >= 0 && index < GRtableSize) lib().settings.lineWidthIndex = index;
}

void GRsetTextSizeIndex(int index) {
  if (index >= 0 && index < GRtableSize) lib().settings.textSizeIndex = index;
}

void GRsetArrowStyle(int style) { lib().settings.arrowStyle = style; }

// Returns the new value, not the previous one.
BOOL GRsetMouseDisabled(BOOL flag) { return lib().settings.mouseDisabled = flag; }
BOOL GRgetMouseDisabled() { return lib().settings.mouseDisabled; }
void GRsetCreateForAllImages(BOOL flag) { lib().settings.createForAllImages = flag; }
BOOL GRgetCreateForAllImages() { return lib().settings.createForAllImages; }
BOOL GRsetDropToolAfterShape(BOOL flag) { return lib().settings.dropToolAfterShape = flag; }
BOOL GRgetDropToolAfterShape() { return lib().settings.dropToolAfterShape; }

void GRclearClipboard() {
  CObList *list = lib().clipboard;
  if (!list) return;
  // A shape's destruction may reach the list again: take each out first.
  while (!list->IsEmpty()) delete list->RemoveHead();
}

int GRgetClipboardCount() {
  CObList *list = lib().clipboard;
  return list ? static_cast<int>(list->GetCount()) : 0;
}

BOOL GRsetTrackerColor(COLORREF color) {
  Library &l = lib();
  l.trackerColor = color;
  CBrush &brush = made(l.trackerBrush);
  // Made once, since a null brush ignores its colour; the pens below carry the colour and are made
  // anew each time.
  if (!brush.GetSafeHandle()) {
    LOGBRUSH hollow = {BS_NULL, color, 0};
    brush.CreateBrushIndirect(&hollow);
  }
  CPen &dot = made(l.trackerDotPen);
  CPen &solid = made(l.trackerPen);
  dot.DeleteObject();
  solid.DeleteObject();
  BOOL solidMade = solid.CreatePen(PS_SOLID, 1, color);
  BOOL dotMade = dot.CreatePen(PS_DOT, 1, color);
  return solidMade && dotMade && brush.GetSafeHandle() != nullptr;
}

void GRreloadTables() {
  GRdrawingSettings &s = lib().settings;
  // Widths start at entry 0 and sizes at entry 3, so a table of more than three entries would make
  // the two overlap.
  for (int i = 0; i < GRtableSize; ++i)
    s.lineWidths[i] = readTableEntry(kConfigWidth0 + i, s.lineWidths[i], kWidthMin, kWidthMax);
  for (int i = 0; i < GRtableSize; ++i)
    s.textSizes[i] = readTableEntry(kConfigSize0 + i, s.textSizes[i], kSizeMin, kSizeMax);
}

UINT GRchangedMessage() {
  UINT &m = lib().changedMessage;
  // Registering the same string gives the same number in every process of the session. A failure
  // leaves 0, so the next call tries again.
  if (!m) m = RegisterWindowMessageA(kChangedMessage);
  return m;
}

int32_t GRnextShapeId() { return ++lib().lastId; }

CPen &GRdefaultPen() { return made(lib().defaultPen); }
CBrush &GRdefaultBrush() { return made(lib().defaultBrush); }
CPen &GRtrackerPen() { return made(lib().trackerPen); }
CPen &GRtrackerDotPen() { return made(lib().trackerDotPen); }
CBrush &GRtrackerBrush() { return made(lib().trackerBrush); }
COLORREF GRtrackerColor() { return lib().trackerColor; }

CObList &GRshapeClipboard() {
  CObList *&list = lib().clipboard;
  if (!list) list = new CObList(kClipboardBlock);
  return *list;
}

HCURSOR GRloadCursor(int id) {
  Library &l = lib();
  HCURSOR cursor = nullptr;
  // The result is cached even when null, so each id is tried once. GetModuleHandleA does not load
  // the library; it must already be in the process by then.
  if (!made(l.cursors).Lookup(id, cursor)) {
    if (HMODULE module = GetModuleHandleA(kResourceLibrary))
      cursor = LoadCursorA(module, MAKEINTRESOURCEA(id));
    (*l.cursors)[id] = cursor;
  }
  if (cursor) return cursor;
  // Stand-ins, shared and never destroyed.
  return LoadCursorA(nullptr, id == GRcursorTool ? IDC_CROSS : IDC_SIZEALL);
}
