// The desktop settings.
#include "Sl/SLdesktopSettings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLcolumns.h"
#include "Sl/SLdate.h"
#include "Sl/SLrecords.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "base/MMutil.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/resource.h"

namespace {

// Holds no reference of its own: GetDesktopSettings fills it and the last ReleaseDesktopSettings
// clears it, so a later call builds a new object and reads the stored settings again.
SLdesktopSettings *gSettings = nullptr;

// Pixels of this colour in the icon and status bitmaps become transparent when ImageList_AddMasked
// builds the mask.
constexpr COLORREF kMaskColour = RGB(255, 255, 255);
constexpr int kPointsPerInch = 72;
const char kDefaultFace[] = "MS Sans Serif";
const char kFontSeparator = '^';
constexpr BYTE kDefaultCharset = 1;

// Image index -> bitmap id of the node icons.
constexpr unsigned kIconBitmaps[SLdesktopSettings::kIconCount] = {
    3025, 3024, 3018, 3019, 3027, 3026, 3023, 3015, 3022, 3014, 3020, 3021,
    3016, 3017, 3032, 3183, 3185, 3194, 3196, 3198, 3203, 3204, 3214, 3216,
    3296, 3297, 3299, 3303, 3304, 3375, 3380, 3378, 3539, 3539};

// Icon indices.
enum Icon {
  // Each value is a position in kIconBitmaps, since LoadIconImages adds the bitmaps in that order:
  // kSeriesClosed = 10 shows bitmap 3020. Moving an entry of the table shifts the meaning of these
  // numbers and of the literal ones in GetPatientIcon.
  kSeriesClosed = 10,
  kSeriesOpen = 11,
  kStudyClosed = 8,
  kStudyOpen = 9,
  kImageClosed = 12,
  kImageOpen = 13,
  kImageFailed = 14,
  kImageTagged = 28,
  kTextClosed = 20,
  kTextOpen = 21,
  kSoundClosed = 29,
  kSoundOpen = 30,
  kKeyImageNote = 32,
  kSeriesBusy = 24,
  kImageBusy = 25,
  kTextBusy = 26,
  kSoundBusy = 31,
  kSeriesTaggedFailed = 27,
};

// Status flags in the order they are tested, with their status image.
struct StatusRule {
  uint32_t flag;
  int image;
};
// The first flag found decides, so the order of the rows is the priority, not the size of the
// flags. Flags 0x30 hit 0x20 before 0x10 and give -1, no image, although 0x10 alone would give 4.
constexpr StatusRule kStatusRules[] = {{0x1000, 1}, {0x800, 2}, {0x400, 3}, {0x200, 0}, {0x80, 5},
                                       {0x2000, 1}, {0x100, 5}, {0x20, -1}, {0x10, 4},  {0x40, 5}};

bool openRoot(CSettingsKeyPtr &root) {
  GetSettingsManager()->OpenUserRoot(root);
  return (bool)root;
}

// Call this only with a DB_Text or DB_Sound record: whatever is not DB_Sound is cast to textOB to
// ask whether the text holds sound.
bool isSound(DBobject *r) {
  return r->objectType == DB_Sound || OBtextIsSound(static_cast<textOB *>(r));
}

// The type is tested before the cast, so members of the list that are not images are passed over.
bool seriesHasTaggedImage(seriesOB *series) {
  for (DBobject *i = series->images; i; i = i->next)
    if (i->objectType == DB_Image && OBimageIsTagged(static_cast<imageOB *>(i))) return true;
  return false;
}

}  // namespace

// With room for two, "a^b^c" gives "a" and "b", drops the rest and still returns true. Empty text
// gives one empty piece, and a separator at the end gives a last empty piece. Null text gives no
// pieces and true. After a failed copy, count still tells how many pieces the caller has to free.
bool SLsplitText(const char *text, char separator, char **pieces, int *count) {
  if (!count) return false;
  int size = *count;
  *count = 0;
  if (!text || !pieces) return true;
  const char *p = text;
  while (*count < size) {
    const char *end = std::strchr(p, separator);
    size_t n = end ? (size_t)(end - p) : std::strlen(p);
    char *copy = strndup(p, n);
    if (!copy) return false;
    pieces[(*count)++] = copy;
    if (!end) break;
    p = end + 1;
  }
  return true;
}

// The count is raised without a lock, and every call must be matched by one
// ReleaseDesktopSettings.
SLdesktopSettings *GetDesktopSettings() {
  if (!gSettings) gSettings = new SLdesktopSettings;
  ++gSettings->m_refCount;
  return gSettings;
}

void ReleaseDesktopSettings(SLdesktopSettings *settings) {
  if (!settings || --settings->m_refCount > 0) return;
  // Cleared before the delete, so the global pointer does not outlive the object.
  if (settings == gSettings) gSettings = nullptr;
  delete settings;
}

// The results of the loads are ignored: whatever cannot be read keeps its default. SLsetDateFormat
// has to follow LoadDateFormat, which changes only the member. The search type is not read here
// but on the first GetSearchType.
SLdesktopSettings::SLdesktopSettings() : m_dateFormat(SL_DEFAULT_DATE_FORMAT) {
  LoadIconImages();
  LoadStatusImages();
  LoadFont();
  LoadDateFormat();
  SLsetDateFormat(m_dateFormat);
  LoadHeaderFlags();
  LoadOrders();
  LoadNewSelect();
}

SLdesktopSettings::~SLdesktopSettings() {
  m_listFont.DeleteObject();
  if (m_iconImages) ImageList_Destroy(m_iconImages);
  if (m_statusImages) ImageList_Destroy(m_statusImages);
}

// Rebuilds the list from the start. It stops at the first bitmap that cannot be added, because
// skipping one would move the later icons to wrong indices; the icons added before it stay in the
// list.
bool SLdesktopSettings::LoadIconImages() {
  if (m_iconImages) ImageList_Destroy(m_iconImages);
  m_iconImages = ImageList_Create(kIconWidth, kIconHeight, ILC_MASK | ILC_COLOR24, kIconCount, 1);
  if (!m_iconImages) return false;
  HMODULE module = SLgetResourceModule();
  for (unsigned id : kIconBitmaps) {
    HBITMAP bitmap = module ? LoadBitmapA(module, MAKEINTRESOURCEA(id)) : nullptr;
    int index = bitmap ? ImageList_AddMasked(m_iconImages, bitmap, kMaskColour) : -1;
    // The image list keeps its own copy of the pixels, so the bitmap can go at once, added or not.
    if (bitmap) DeleteObject(bitmap);
    if (index < 0) return false;
  }
  return true;
}

bool SLdesktopSettings::LoadStatusImages() {
  if (m_statusImages) ImageList_Destroy(m_statusImages);
  // Reset before the early return below, or the destructor would destroy the old list a second
  // time.
  m_statusImages = nullptr;
  HMODULE module = SLgetResourceModule();
  HBITMAP bitmap = module ? LoadBitmapA(module, MAKEINTRESOURCEA(IDB_SL_STATUS)) : nullptr;
  if (!bitmap) return false;
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  // The bitmap is a strip cut into images 14 pixels wide, as high as the bitmap itself; the list
  // starts with room for one image and grows as the strip is added.
  m_statusImages = ImageList_Create(kStatusWidth, info.bmHeight, ILC_MASK | ILC_COLOR24, 1, 1);
  bool ok = m_statusImages && ImageList_AddMasked(m_statusImages, bitmap, kMaskColour) >= 0;
  DeleteObject(bitmap);
  return ok;
}

// Reads "face^size": "Arial^10" gives that face at 10 points. A value without exactly two pieces
// is ignored whole, while a bad size alone keeps the face and takes the default size.
bool SLdesktopSettings::LoadFont() {
  CString face;
  int size = 0;
  CSettingsKeyPtr root;
  std::string value;
  if (openRoot(root) && root->GetString(SL_SETTINGS_KEY, "Font1", value)) {
    // Three places: a third piece means the value is not "face^size".
    char *pieces[3] = {nullptr, nullptr, nullptr};
    int count = 3;
    SLsplitText(value.c_str(), kFontSeparator, pieces, &count);
    if (count == 2) {
      // strtol reports overflow only through errno, which it does not clear itself. No digits,
      // overflow or a size outside 1 to kMaxFontSize all become 0, replaced by the default further
      // down.
      errno = 0;
      char *end = nullptr;
      long v = std::strtol(pieces[1], &end, 10);
      face = pieces[0];
      size = (end != pieces[1] && errno == 0 && v >= 1 && v <= kMaxFontSize) ? (int)v : 0;
    }
    // Places that were not filled are still null, which free accepts.
    for (char *p : pieces) std::free(p);
  }
  if (face.IsEmpty()) face = kDefaultFace;
  if (size == 0) size = kDefaultFontSize;
  // The main window's resolution, else the screen's.
  CWnd *main = AfxGetMainWnd();
  HWND window = main ? main->GetSafeHwnd() : nullptr;
  HDC dc = GetDC(window);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(window, dc);
  // The old font must be gone before CreateFont attaches a new handle to the same CFont.
  m_listFont.DeleteObject();
  m_fontFace = face;
  m_fontSize = size;
  // A negative height asks for the character height without internal leading. Points become pixels
  // in integer arithmetic: 10 points at 96 dpi is 960 / 72, cut to 13.
  return m_listFont.CreateFont(-(size * dpi / kPointsPerInch), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                               FALSE, MMgetFontCharacterSet(kDefaultCharset), OUT_CHARACTER_PRECIS,
                               CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                               face) != FALSE;
}

// A missing or invalid format returns false and leaves the current one in place.
bool SLdesktopSettings::LoadDateFormat() {
  CSettingsKeyPtr root;
  std::string value;
  if (!openRoot(root) || !root->GetString(SL_SETTINGS_KEY, "Date Format", value)) return false;
  if (!SLisDateFormat(value.c_str())) return false;
  m_dateFormat = value.c_str();
  return true;
}

void SLdesktopSettings::LoadHeaderFlags() {
  CSettingsKeyPtr root;
  DWORD value = 0;
  if (openRoot(root) && root->GetDWORD(SL_SETTINGS_KEY, "ColHeadDesktop", value))
    m_colHeadDesktop = value != 0;
}

// Each text is compared exactly and only moves its order away from the default; other texts change
// nothing. Both orders are then handed to SLsetRecordOrder, which is not reached when the settings
// cannot be opened.
bool SLdesktopSettings::LoadOrders() {
  CSettingsKeyPtr root;
  if (!openRoot(root)) return false;
  std::string value;
  if (root->GetString(SL_SETTINGS_KEY, "DeskStOrder", value) && value == "CHRONO")
    m_studyNewestFirst = false;
  if (root->GetString(SL_SETTINGS_KEY, "DeskSeOrder", value) && value == "INVERSE CHRONO")
    m_seriesOrderInverse = 1;
  SLsetRecordOrder(m_studyNewestFirst, m_seriesOrderInverse);
  return true;
}

bool SLdesktopSettings::LoadNewSelect() {
  CSettingsKeyPtr root;
  DWORD value = 0;
  if (!openRoot(root) || !root->GetDWORD(SL_SETTINGS_KEY, "NewSelect", value)) return false;
  // Only the lowest bit counts: 3 switches it on, 2 switches it off.
  m_newSelectA = (value & 1) != 0;
  return true;
}

int SLdesktopSettings::GetSearchType() {
  if (m_searchType == -1) {
    // Set before reading, so that a missing value is remembered as 0 and not looked up on every
    // call; -1 means not read yet.
    m_searchType = 0;
    CSettingsKeyPtr root;
    DWORD value = 0;
    if (openRoot(root) && root->GetDWORD(SL_SETTINGS_KEY, "Search Type", value))
      m_searchType = (int)value;
  }
  return m_searchType;
}

// --- mappings ---------------------------------------------------------------------

int SLdesktopSettings::GetPatientIcon(int kind, bool open) {
  // The open icon follows its closed one in the list: kind 2 gives 4 closed and 5 open. Kinds not
  // named share the pair 0 and 1.
  int closed;
  switch (kind) {
    case 1:
    case 6:
      closed = 2;
      break;
    case 2:
      closed = 4;
      break;
    case 3:
      closed = 6;
      break;
    case 4:
      return open ? 16 : 15;
    case 5:
      return open ? 23 : 22;
    default:
      closed = 0;
      break;
  }
  return open ? closed + 1 : closed;
}

// A sound may come as DB_Sound or as a text that holds sound; both get the sound icons. The tagged
// icon appears only on a closed image, as open is tested first.
int SLdesktopSettings::GetIcon(DBobject *record, bool open) {
  if (!record) return -1;
  switch (record->objectType) {
    case DB_Series:
      return open ? kSeriesOpen : kSeriesClosed;
    case DB_Text:
    case DB_Sound:
      if (isSound(record)) return open ? kSoundOpen : kSoundClosed;
      return open ? kTextOpen : kTextClosed;
    case DB_Patient:
      return GetPatientIcon(DBgetSourceKind(record->sourceId), open);
    case DB_Study:
      return open ? kStudyOpen : kStudyClosed;
    case DB_Image:
      if (open) return kImageOpen;
      return OBimageIsTagged(static_cast<imageOB *>(record)) ? kImageTagged : kImageClosed;
    case DB_KeyImageNote:
      return kKeyImageNote;
  }
  return -1;
}

// Patients and studies have no busy icon and give -1.
int SLdesktopSettings::GetBusyIcon(DBobject *record) {
  if (!record) return -1;
  switch (record->objectType) {
    case DB_Series:
      return kSeriesBusy;
    case DB_Text:
    case DB_Sound:
      return isSound(record) ? kSoundBusy : kTextBusy;
    case DB_Image:
      return kImageBusy;
  }
  return -1;
}

int SLdesktopSettings::GetFailedIcon(DBobject *record) {
  if (!record) return -1;
  switch (record->objectType) {
    case DB_Series:
      // The source kind is tested first, so the images are walked only for a series of kind 0.
      // Other record types except images fall back to their closed icon.
      if (DBgetSourceKind(record->sourceId) == 0 &&
          seriesHasTaggedImage(static_cast<seriesOB *>(record)))
        return kSeriesTaggedFailed;
      return kSeriesClosed;
    case DB_Text:
    case DB_Sound:
      return isSound(record) ? kSoundClosed : kTextClosed;
    case DB_Patient:
      return GetPatientIcon(DBgetSourceKind(record->sourceId), false);
    case DB_Study:
      return kStudyClosed;
    case DB_Image:
      return kImageFailed;
  }
  return -1;
}

// Without a matching flag the result is -1, the same as for the rule that asks for no image.
int SLdesktopSettings::GetStatusImage(uint32_t flags) {
  for (const StatusRule &r : kStatusRules)
    if (flags & r.flag) return r.image;
  return -1;
}
