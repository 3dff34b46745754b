// The annotation library's process-wide state: the drawing settings new
// shapes take, the view key that names one displayed image, the key
// callback the application installs, the shared drawing objects, the shape
// clipboard and the shape id counter. UI thread only.
//
// Nothing here is made by a static initialiser: objects are created by
// GRinitLibrary or on first use and freed by GRexitLibrary.
#pragma once

#include <cstdint>

#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxgdi.h"

// Handle squares: half the size (rounded down) before the point, the rest
// after it.
enum {
  GRhandleSize = 7,
  GRhandleBefore = GRhandleSize / 2,
  GRhandleAfter = GRhandleSize - GRhandleBefore
};

// Cursor resources of "GRextRes.DLL".
enum { GRcursorTool = 12000, GRcursorSpecialHandle = 12001 };

// Codes of the key callback.
enum { GRqueryImage = 1, GRqueryImageId = 2, GRqueryOrientation = 3 };

// The three selectable entries of the width and text-size tables.
enum { GRtableSize = 3 };

struct GRdrawingSettings {
  COLORREF color = RGB(255, 0, 0);
  int lineWidths[GRtableSize] = {1, 3, 6};
  int lineWidthIndex = 0;
  int textSizes[GRtableSize] = {12, 24, 36};
  int textSizeIndex = 0;
  int arrowStyle = 0;
  BOOL mouseDisabled = FALSE;
  BOOL createForAllImages = FALSE;
  BOOL dropToolAfterShape = TRUE;

  int CurrentLineWidth() const { return lineWidths[lineWidthIndex]; }
  int CurrentTextSize() const { return textSizes[textSizeIndex]; }
};

// The one instance.
GRdrawingSettings &GRsettings();

// One displayed image of a view. Keys are equal when their ids are; the
// display and image objects are the viewer's and opaque here.
struct GRviewKey {
  void *display = nullptr;
  void *image = nullptr;
  int32_t id = 0;

  // Stores the display and asks the key callback for its image and id; a
  // null display sets the id to 0 and keeps the image.
  void Set(void *displayObject);
  // 0..7; 0 without a display, without a callback or for an answer out of
  // range.
  int GetOrientation() const;
  bool operator==(const GRviewKey &other) const { return id == other.id; }
  bool operator!=(const GRviewKey &other) const { return id != other.id; }
};

template <>
inline UINT HashKey<const GRviewKey &>(const GRviewKey &key) {
  return static_cast<UINT>(key.id);
}

using GRviewKeyList = CList<GRviewKey, const GRviewKey &>;

// The first entry of a map keyed by view keys that `match` accepts: true
// with its key and value. Callers that delete values find again after each
// one (a death may change the map).
template <class Value, class Match>
bool GRfindEntry(const CMap<GRviewKey, const GRviewKey &, Value, Value> &map, Match match,
                 GRviewKey &key, Value &value) {
  POSITION p = map.GetStartPosition();
  while (p) {
    map.GetNextAssoc(p, key, value);
    if (match(key, value)) return true;
  }
  return false;
}
BOOL GRlistHasKey(const GRviewKeyList &keys, const GRviewKey &key);

// The application's key callback: (key, code, out, 0). Codes 1 and 2 store a
// pointer and an int, code 3 an int; a callback may store nothing.
using GRqueryCallback = void (*)(GRviewKey *key, int code, void *out, int end);
void GRsetViewKeyCallback(GRqueryCallback callback);

// Start-up and exit.
int GRinitLibrary();
BOOL GRcreateDefaultGdi();
void GRreadSettings();
// Frees the drawing objects, cached cursors and the clipboard.
void GRexitLibrary();

void GRsetCurrentColor(COLORREF color);
// Values outside 0..2 are ignored.
void GRsetLineWidthIndex(int index);
void GRsetTextSizeIndex(int index);
void GRsetArrowStyle(int style);
BOOL GRsetMouseDisabled(BOOL flag);
BOOL GRgetMouseDisabled();
void GRsetCreateForAllImages(BOOL flag);
BOOL GRgetCreateForAllImages();
BOOL GRsetDropToolAfterShape(BOOL flag);
BOOL GRgetDropToolAfterShape();
void GRclearClipboard();
// Shapes held by the shape clipboard (the paste command's update).
int GRgetClipboardCount();
BOOL GRsetTrackerColor(COLORREF color);

// Reloads the width and text-size tables from "AppConfig.ini"; entries that
// are missing or out of range keep the current values.
void GRreloadTables();

// "WM_GREXTGRAPHICSCHANGED", registered on first use.
UINT GRchangedMessage();
enum { GRchangeCreated = 1, GRchangeChanged = 2, GRchangeDeleted = 3 };

// Next shape id: 1, 2, ... never reused.
int32_t GRnextShapeId();

// Shared drawing objects (created by GRcreateDefaultGdi / GRsetTrackerColor;
// may be empty).
CPen &GRdefaultPen();
CBrush &GRdefaultBrush();
CPen &GRtrackerPen();
CPen &GRtrackerDotPen();
CBrush &GRtrackerBrush();
COLORREF GRtrackerColor();

// Unattached shape copies (owned).
CObList &GRshapeClipboard();

// A cursor of "GRextRes.DLL", loaded once; a standard one when the library
// or its cursor is missing.
HCURSOR GRloadCursor(int id);
